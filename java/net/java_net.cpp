/*
 * Runs one HTTP exchange at a time as a byte pipe: open picks the path, writes collect the
 * request, the first read sends it and later reads drain the response. These steps share g_conn,
 * whose loader pointer tells whether the browser's loader or the relay serves the open connection.
 * The natives near the end pop their arguments, call the java_net functions and turn the status
 * into a pushed result or an IOException. An open that needs the user's answer, or a read with
 * nothing ready, parks its thread on an async cell until permission_answer() or completion() posts
 * to it.
 */
#include "java/net/java_net.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "host/services/direct_http.h"
#include "java/editors/java_editors.h"
#include "java/net/java_loader.h"
#include "java/port/java_port.h"
#include "java/vm/native_api.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"

java_net::ByteBuffer::~ByteBuffer() { clear(); }

bool java_net::ByteBuffer::append(const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return true;
  // length_ never passes the limit, so this subtraction cannot wrap, while length_ + n could for a
  // huge n.
  if (n > JAVA_NET_BUFFER_MAX - length_) return false;
  if (length_ + n > capacity_) {
    // Capacity grows in whole steps: 513 bytes held plus 1500 more need 2013, which gives 2048.
    // The limit is a multiple of the step, so capacity never passes it either.
    std::size_t grown = capacity_;
    while (grown < length_ + n) grown += JAVA_NET_BUFFER_STEP;
    // The result goes to a separate pointer because a failed realloc leaves the old block alive,
    // and data_ must go on owning it.
    auto* data = static_cast<std::uint8_t*>(std::realloc(data_, grown));
    if (data == nullptr) return false;
    data_ = data;
    capacity_ = grown;
  }
  std::memcpy(data_ + length_, bytes, n);
  length_ += n;
  return true;
}

std::size_t java_net::ByteBuffer::read(std::uint8_t* out, std::size_t n) {
  // position_ never passes length_, so a drained buffer yields 0. Bytes already read stay stored
  // and still count towards the limit until clear().
  const std::size_t take = std::min(n, length_ - position_);
  if (take > 0) std::memcpy(out, data_ + position_, take);
  position_ += take;
  return take;
}

void java_net::ByteBuffer::clear() {
  std::free(data_);
  // A null pointer with zero capacity lets the next append start over, since realloc of null
  // allocates a new block.
  data_ = nullptr;
  length_ = position_ = capacity_ = 0;
}

bool java_net_host_valid(const std::string& name) {
  std::string_view host = name;
  if (host.starts_with("//")) host.remove_prefix(2);
  // Only the first colon splits, so "host:80:81" leaves "80:81" as the port and fails the digit
  // check.
  const std::size_t colon = host.find(':');
  const std::string_view part = host.substr(0, colon);
  if (part.empty() || part.size() > 253) return false;
  for (char c : part) {
    // Slashes, '@', blanks and line ends are all refused here, so none of them reaches the connect
    // string built from this name.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  if (colon == std::string_view::npos) return true;
  const std::string_view digits = host.substr(colon + 1);
  // Five digits keep the sum at 99999 or less, so it cannot overflow before the range check below.
  if (digits.empty() || digits.size() > 5) return false;
  unsigned port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  return port >= 1 && port <= 65535;
}

// Checks the first line only; headers and body are not looked at. An empty request fails because
// it has no CR LF.
bool java_net_request_line_valid(const std::uint8_t* bytes, std::size_t n) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), n);
  const std::size_t end = text.find("\r\n");
  if (end == std::string_view::npos) return false;
  const std::string_view line = text.substr(0, end);
  const std::size_t blank = line.find(' ');
  if (blank == 0 || blank == std::string_view::npos) return false;
  for (char c : line.substr(0, blank))
    if (c < 'A' || c > 'Z') return false;
  std::string_view rest = line.substr(blank + 1);
  const std::size_t second = rest.find(' ');
  // Without a second blank the target runs to the line's end, so "GET /a" passes with no version.
  const std::string_view target = rest.substr(0, second);
  if (target.empty() || target[0] != '/') return false;
  for (char c : target)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  if (second == std::string_view::npos) return true;
  const std::string_view version = rest.substr(second + 1);
  // An extra word fails by length: "GET /a b HTTP/1.1" leaves "b HTTP/1.1", ten characters instead
  // of eight.
  return version.size() == 8 && version.starts_with("HTTP/") && version[5] >= '0' && version[5] <= '9' &&
         version[6] == '.' && version[7] >= '0' && version[7] <= '9';
}

namespace {

constexpr const char* kIo = "java/io/IOException";
constexpr std::uint16_t kTextAskNetwork = 207;

int g_default_access = 1;
// Points at the suite's cell once one is set. The fallback cell starts at 1, so the user is asked.
int* g_access = &g_default_access;

struct Connection {
  bool open = false;
  JavaLoader* loader = nullptr;  // the connection goes through the browser's loader (Direct HTTP off)
  // Set by the first read that passes on the request; from then on java_net_write refuses more
  // bytes.
  bool sent = false;
  // Used on the loader path only; body_read, head_match and request serve the relay path only.
  bool at_end = false;
  int body_read = 0;
  int head_match = 0;  // how much of the head's closing "\r\n\r\n" has been read; 4 past it
  std::string host;
  java_net::ByteBuffer request;
};
Connection g_conn;
JavaLoader* g_loader = nullptr;  // created by the first connection without Direct HTTP, kept for the run
// Atomic because the relay's worker thread sets it while the Java task reads it.
std::atomic<int> g_failed{0};
void (*g_completion_hook)(std::int32_t) = nullptr;

// The thread waiting for the user's answer and the one waiting for the relay.
JavaAsyncCell g_ask_cell;
JavaAsyncCell g_read_cell;

// The relay's worker thread (or the fiber, for a request that does not parse): only the
// flag and a resume record, which makes the waiting read retry.
void completion(std::int32_t failed) {
  // The flag is set before the resume is posted, so the read that is tried again finds it.
  if (failed != 0) g_failed = 1;
  if (g_completion_hook) {
    g_completion_hook(failed);
    return;
  }
  java_async_post_int(&g_read_cell, 0);
}

// Only forgets the state and closes nothing, so java_net_close() must pick and close the path
// before calling it.
void reset() {
  g_conn.open = false;
  g_conn.loader = nullptr;
  g_conn.sent = false;
  g_conn.at_end = false;
  g_conn.body_read = 0;
  g_conn.head_match = 0;
  g_conn.host.clear();
  g_conn.request.clear();
  g_failed = 0;
}

}  // namespace

void java_net_access_cell_set(int* cell) { g_access = cell ? cell : &g_default_access; }
void java_net_completion_hook_set(void (*hook)(std::int32_t)) { g_completion_hook = hook; }

JavaNetStatus java_net_open(const std::string& name) {
  // Checked first because a parked thread still depends on the current connection, which the steps
  // below would replace.
  if (g_ask_cell.busy() || g_read_cell.busy()) return JavaNetStatus::Busy;
  if (!java_net_host_valid(name)) return JavaNetStatus::BadHost;
  // Any value other than 0 and 1 counts as refused, not just 2.
  if (*g_access != 0 && *g_access != 1) return JavaNetStatus::Refused;
  if (g_conn.open) java_net_close();
  // Stored without the slashes, so the "//" added below appears exactly once and the user's
  // question shows the bare host.
  const std::string host = name.starts_with("//") ? name.substr(2) : name;
  if (DirectHttpEnabled()) {
    if (DirectHttpOpen(completion) != 1) return JavaNetStatus::Busy;
    // Clears an earlier exchange's failure flag before the connect starts the new one.
    reset();
    DirectHttpConnect(("//" + host).c_str());
  } else {
    if (!g_loader) g_loader = java_loader_new();
    if (!g_loader) return JavaNetStatus::NoPath;
    reset();
    g_conn.loader = g_loader;
    java_loader_set_callback(g_loader, completion);
    java_loader_set_host(g_loader, ("//" + host).c_str());
  }
  g_conn.open = true;
  g_conn.host = host;
  // The connection is already open at this point, so a yes needs no second open before the write.
  if (*g_access == 1) return JavaNetStatus::Ask;
  return JavaNetStatus::Ok;
}

// The UI task: only the access changes here; a refused connection is closed by the next
// open or the run's end, in the Java task.
void java_net_answer(int accepted) { *g_access = accepted ? 0 : 2; }

JavaNetStatus java_net_write(const std::uint8_t* bytes, std::size_t n) {
  if (!g_conn.open || g_conn.sent) return JavaNetStatus::Failed;
  if (g_conn.loader) return java_loader_write(g_conn.loader, bytes, n);
  return g_conn.request.append(bytes, n) ? JavaNetStatus::Ok : JavaNetStatus::TooLong;
}

int java_net_read(std::uint8_t* out, int n, JavaNetStatus* status) {
  *status = JavaNetStatus::Ok;
  if (!g_conn.open) {
    *status = JavaNetStatus::Failed;
    return 0;
  }
  if (g_conn.loader) {
    if (!g_conn.sent && !java_net_request_line_valid(g_conn.loader->request->data(), g_conn.loader->request->length())) {
      *status = JavaNetStatus::Failed;
      return 0;
    }
    g_conn.sent = true;
    // The loader is idle again after the body's end: later reads see the end again.
    if (g_conn.at_end) return -1;
    const int got = java_loader_read(g_conn.loader, out, n, status);
    g_conn.at_end = got < 0;
    return got;
  }
  if (!g_conn.sent) {
    g_conn.sent = true;
    // Validation waits until the first read because the request may arrive in several writes. A
    // short write to the relay counts as a failure too.
    if (!java_net_request_line_valid(g_conn.request.data(), g_conn.request.length()) ||
        DirectHttpWrite(g_conn.request.data(), static_cast<int>(g_conn.request.length())) !=
            static_cast<int>(g_conn.request.length())) {
      *status = JavaNetStatus::Failed;
      return 0;
    }
    g_conn.request.clear();
  }
  if (n <= 0) return 0;
  const int got = DirectHttpRead(out, n);
  // Follows the head's end across reads, since "\r\n\r\n" may be split between them. Even match
  // counts expect CR and odd ones LF; a stray CR restarts at 1. If a 7-byte read starts with those
  // four bytes, the match is complete at i = 4 and 7 - 4 = 3 body bytes are counted.
  for (int i = 0; i < got; ++i) {
    if (g_conn.head_match == 4) {
      g_conn.body_read += got - i;
      break;
    }
    const char want = (g_conn.head_match % 2 == 0) ? '\r' : '\n';
    g_conn.head_match = out[i] == want ? g_conn.head_match + 1 : (out[i] == '\r' ? 1 : 0);
  }
  // A failure is reported only when the relay has no bytes to hand over, so data that did arrive
  // is delivered first.
  if (got == 0 && g_failed) *status = JavaNetStatus::Failed;
  return got;
}

int java_net_available() {
  if (!g_conn.open) return 0;
  if (g_conn.loader) return java_loader_available(g_conn.loader);
  const int state = DirectHttpState();
  if (state != kDirectHttpHead && state != kDirectHttpBody) return 0;
  const int length = DirectHttpContentLength();
  // With a length of 13 and 4 body bytes read this gives 9. An unknown or exceeded length gives 0,
  // never a negative count.
  return length > g_conn.body_read ? length - g_conn.body_read : 0;
}

void java_net_close() {
  if (g_conn.open && g_conn.loader) java_loader_close(g_conn.loader, false);
  else if (g_conn.open) DirectHttpClose();
  reset();
}

JavaLoader* java_net_loader() { return g_loader; }

void java_net_close_all() {
  // Must come before the delete, because g_conn.loader may point to the same loader.
  java_net_close();
  java_loader_delete(g_loader);
  g_loader = nullptr;
  // The machine is ending: its threads are gone with it.
  g_ask_cell.thread = 0;
  g_read_cell.thread = 0;
}

// ---- the natives of com/sun/cldc/io/j2me/socket/Protocol (static) ----
namespace {

using jvm::Ref;

std::string latin_string(Ref s) {
  const std::int32_t n = s ? jvm::native_string_length(s) : 0;
  std::u16string chars(static_cast<std::size_t>(n), u'\0');
  if (n > 0) jvm::native_string_chars(s, reinterpret_cast<std::uint16_t*>(chars.data()), n);
  std::string out;
  // A '?' is not a valid host character, so a non-ASCII name ends as "bad host" instead of
  // reaching a different host. A null string becomes empty and is refused likewise.
  for (char16_t c : chars) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// The UI task: the answer of application 148.
void permission_answer(int accepted) {
  // The access is settled before the waiting thread is resumed; the posted 0 becomes the result of
  // open0.
  java_net_answer(accepted);
  if (accepted)
    java_async_post_int(&g_ask_cell, 0);
  else
    java_async_post_exception(&g_ask_cell, kIo, "network access refused");
}

void Socket_open0() {
  const std::string name = latin_string(jvm::native_pop_ref());
  switch (java_net_open(name)) {
    case JavaNetStatus::Ok:
      return jvm::native_push_int(0);
    case JavaNetStatus::Ask: {
      // The longest valid name is 253 characters, a colon and five digits, 259 in all, so it fits
      // with its closing zero.
      std::array<Ucs2Char, 264> host{};
      for (std::size_t i = 0; i < g_conn.host.size() && i + 1 < host.size(); ++i)
        host[i] = static_cast<Ucs2Char>(static_cast<unsigned char>(g_conn.host[i]));
      text_format(text_ref(kTextAskNetwork), {host.data()});
      const Ucs2Char* text = text_format_result();
      std::size_t n = 0;
      while (text[n] != 0) ++n;
      // The thread is parked before the question is put, so the answer finds a waiting cell. No
      // result is pushed here; the cell delivers it.
      if (!java_async_suspend(&g_ask_cell)) return jvm::native_raise(kIo, "busy");
      if (!java_permission_ask(permission_answer, text, n)) {
        java_net_close();
        java_async_resume_exception(&g_ask_cell, kIo, "network access refused");
      }
      return;
    }
    case JavaNetStatus::Refused:
      return jvm::native_raise(kIo, "network access refused");
    case JavaNetStatus::BadHost:
      return jvm::native_raise(kIo, "bad host");
    case JavaNetStatus::NoPath:
      return jvm::native_raise(kIo, "no connection path");
    default:
      return jvm::native_raise(kIo, "connection busy");
  }
}

void Socket_read0() {
  // Arguments come off the stack in reverse order: length, offset, then the array.
  const std::int32_t length = jvm::native_pop_int();
  const std::int32_t offset = jvm::native_pop_int();
  std::uint8_t* at = jvm::native_array_range(jvm::native_pop_ref(), offset, length);
  if (at == nullptr) return;
  JavaNetStatus status;
  const int got = java_net_read(at, length, &status);
  if (status != JavaNetStatus::Ok) return jvm::native_raise(kIo, "read failed");
  // The end, -1, goes to Java unchanged. A zero-length read returns 0 at once, as it would
  // otherwise wait for bytes it cannot take.
  if (got != 0 || length == 0) return jvm::native_push_int(got);
  // Nothing yet: the completion resumes the thread with 0 and it reads again.
  if (!java_async_suspend(&g_read_cell)) jvm::native_raise(kIo, "read busy");
}

void Socket_write0() {
  const std::int32_t length = jvm::native_pop_int();
  const std::int32_t offset = jvm::native_pop_int();
  std::uint8_t* at = jvm::native_array_range(jvm::native_pop_ref(), offset, length);
  if (at == nullptr) return;
  switch (java_net_write(at, static_cast<std::size_t>(length))) {
    case JavaNetStatus::Ok:
      // A write is taken whole or not at all, so the full length is the only count reported.
      return jvm::native_push_int(length);
    case JavaNetStatus::TooLong:
      return jvm::native_raise(kIo, "request too long");
    default:
      return jvm::native_raise(kIo, "write failed");
  }
}

void Socket_available0() { jvm::native_push_int(java_net_available()); }

void Socket_close0() {
  java_net_close();
  // A reader parked on the closed connection would otherwise wait for a completion that may not
  // come.
  if (g_read_cell.busy()) java_async_resume_exception(&g_read_cell, kIo, "closed");
  jvm::native_push_int(0);
}

// Does nothing: a connection left open is closed by the next open or by java_net_close_all().
void Socket_registerCleanup() {}

constexpr const char* kSocket = "com/sun/cldc/io/j2me/socket/Protocol";
const jvm::NativeEntry kNatives[] = {
    {kSocket, "open0", "(Ljava/lang/String;)I", Socket_open0},
    {kSocket, "read0", "([BII)I", Socket_read0},
    {kSocket, "write0", "([BII)I", Socket_write0},
    {kSocket, "available0", "()I", Socket_available0},
    {kSocket, "close0", "()I", Socket_close0},
    {kSocket, "registerCleanup", "()V", Socket_registerCleanup},
};

}  // namespace

void java_net_natives_register() { jvm::native_register(kNatives, sizeof kNatives / sizeof kNatives[0]); }
