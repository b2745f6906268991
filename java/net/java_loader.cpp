/*
 * Runs one HTTP exchange at a time as a state machine. Written bytes gather in `request`, and the
 * first read after them turns the text into a URL and a request record and sends it. The answers
 * arrive as messages: on_recv passes them to the URL loader, whose own messages end in on_reply,
 * on_content, on_failed or on_cancelled, and these fill `head` and `body` or mark the request
 * dropped. Later reads give out the head, then the body, then reset to idle. The pointer in `url`
 * is also the key that ties an answer to its request, so each path must settle who frees it.
 */
#include "java/net/java_loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "browser/loader/http_text.h"
#include "browser/loader/load_result.h"
#include "browser/loader/wsp_header_block.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "wap/wsp/wsp_hdr.h"

namespace {

JavaLoader* self_of(Object* o) { return obj_cast<JavaLoader>(o); }

// ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97), and bytes outside A to Z
// pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Header names compare without regard to case.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Headers whose values go into the block as decimal seconds instead of date text; add_header
// converts them.
constexpr const char* kDateHeaders[] = {"Date", "If-Modified-Since", "If-Unmodified-Since", "Last-Modified", "Expires"};

void append(java_net::ByteBuffer* b, std::string_view text) {
  b->append(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// `body` points into the reply's memory, so the view and its counters are cleared together with
// the record. With both counts at 0 a read in the body state sees the end.
void drop_reply(JavaLoader* l) {
  http_reply_free(l->reply);
  l->reply = nullptr;
  l->body = nullptr;
  l->body_length = l->body_read = 0;
}

void drop_url(JavaLoader* l) {
  os_mem_free(l->url);
  l->url = nullptr;
}

// The three buffers emptied, the reply released: idle.
void reset(JavaLoader* l) {
  drop_reply(l);
  drop_url(l);
  if (l->head) l->head->clear();
  if (l->request) l->request->clear();
  l->state = JAVA_LOADER_IDLE;
}

// While send() is still running the caller is inside java_loader_read, which looks at the state
// right after, so a callback then would announce the same answer twice.
void ready(JavaLoader* l, std::int32_t dropped) {
  if (!l->sending && l->callback) l->callback(dropped);
}

// The reply is dropped first, which sets the body length to 0: the reader gets this head and then
// the end. The URL is left alone, because the callers differ in who owns it at this point.
void failure_head(JavaLoader* l) {
  drop_reply(l);
  l->head->clear();
  append(l->head, "HTTP/1.1 503 Service Unavailable\r\n\r\n");
  l->state = JAVA_LOADER_HEAD;
}

// A header line of the request into the block (after its leading content type).
void add_header(WspHdrBlock* block, std::string_view name, std::string_view value) {
  // The header name table spells each name one way.
  std::string spelled(name);
  // A name found in the table takes the table's spelling, so "user-agent" and "User-Agent" end up
  // the same; an unknown name keeps the spelling of the request.
  for (const HttpHeaderName& row : HttpHeaderNames)
    if (row.name && same_name(name, row.name)) spelled = row.name;
  std::string text(value);
  // A date is replaced by its seconds: "Sun, 06 Nov 1994 08:49:37 GMT" becomes "784111777". A
  // value that is already a plain number comes out as the same number.
  for (const char* date : kDateHeaders) {
    if (!same_name(name, date)) continue;
    std::uint32_t seconds = 0;
    if (!java_loader_http_date(text.c_str(), &seconds)) return;  // an unreadable date is left out
    text = std::to_string(seconds);
  }
  wsp_hdr_add_text(block, spelled.c_str(), text.c_str());
}

// The request text to a request record and the URL; false when it cannot be sent.
bool build(JavaLoader* l, HttpRequest** out) {
  // A view on the request buffer, as are the target and the header names and values cut from it
  // below; the buffer must not change until build returns.
  const std::string_view text(reinterpret_cast<const char*>(l->request->data()), l->request->length());
  const std::size_t line_end = text.find("\r\n");
  if (line_end == std::string_view::npos) return false;
  const std::string_view line = text.substr(0, line_end);
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  const std::size_t second = line.find(' ', first + 1);
  const std::string_view target = line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);

  // "http:" + the host + the target.
  std::u16string url = u"http:";
  for (const Ucs2Char* h = l->host; h && *h; ++h) url.push_back(static_cast<char16_t>(*h));
  // Through unsigned char, so that a byte of 0x80 or more widens to the same value and not to
  // 0xFFxx.
  for (char c : target) url.push_back(static_cast<unsigned char>(c));
  // Equal is already too long, since the terminating zero counts: 255 characters is the longest
  // URL that passes.
  if (url.size() >= JAVA_LOADER_NAME_MAX) return false;
  drop_url(l);
  l->url = static_cast<Ucs2Char*>(os_mem_alloc((url.size() + 1) * sizeof(Ucs2Char)));
  if (!l->url) return false;
  // Runs one step past the text to write the terminating zero.
  for (std::size_t i = 0; i <= url.size(); ++i) l->url[i] = i < url.size() ? url[i] : 0;

  std::vector<std::pair<std::string_view, std::string_view>> headers;
  std::size_t at = line_end + 2;
  // Without a blank line the body start stays at the end of the text, so the request has no body.
  std::size_t body = text.size();
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    const std::string_view header = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 2;
    // The blank line: `at` is already past its line break, so the body begins right there.
    if (header.empty()) {
      body = at;
      break;
    }
    const std::size_t colon = header.find(':');
    // A line with no colon or with nothing before it is skipped; the rest of the request still
    // goes out.
    if (colon == std::string_view::npos || colon == 0) continue;
    std::string_view value = header.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    headers.emplace_back(header.substr(0, colon), value);
  }

  // The block begins with the content type, as request records with one do: the request's
  // own, else text/plain (3).
  WspHdrBlock block{};
  if (wsp_hdr_block_new(&block, 0) != WSP_HDR_OK) return false;
  bool accept = false, type = false;
  for (const auto& [name, value] : headers) {
    // The first Content-Type wins. It needs a pass of its own because it must lead the block
    // wherever it stands in the request.
    if (!same_name(name, "Content-Type") || type) continue;
    type = true;
    wsp_hdr_add_named(&block, WSP_HDR_CONTENT_TYPE, std::string(value).c_str());
  }
  if (!type) {
    WspHdrValue plain_text;
    plain_text.number = 3;
    wsp_hdr_add(&block, WSP_HDR_CONTENT_TYPE, plain_text);
  }
  for (const auto& [name, value] : headers) {
    // The type is in the block already, and the body's length travels in the record's own field,
    // so neither is added here.
    if (same_name(name, "Content-Type") || same_name(name, "Content-Length")) continue;
    accept = accept || same_name(name, "Accept");
    add_header(&block, name, value);
  }
  // Any type (0) when the request names none.
  if (!accept) wsp_hdr_add(&block, WSP_HDR_ACCEPT, WspHdrValue{});

  HttpRequest* r = http_request_new(1, java_loader_method(l->request->data(), l->request->length()));
  if (!r) {
    // The block is not yet attached to a record, so it has to be freed by itself here.
    wsp_hdr_block_free(&block, true, false);
    return false;
  }
  // From here the record holds the block's buffer, which is why the failure path below frees only
  // the record.
  r->headers = block.buffer;
  r->header_length = static_cast<std::uint16_t>(block.used);
  const std::size_t body_length = text.size() - body;
  if (body_length > 0) {
    r->body = static_cast<std::uint8_t*>(os_mem_alloc(body_length));
    if (!r->body) {
      post_data_free(r);
      return false;
    }
    std::memcpy(r->body, text.data() + body, body_length);
    r->body_length = static_cast<std::uint16_t>(body_length);
  }
  *out = r;
  return true;
}

void send(JavaLoader* l) {
  HttpRequest* r = nullptr;
  // State and flag are set before the request is handed over: a reply that comes back inside
  // Object_Send passes stale() only in the sent state, and ready() must know not to call back.
  l->state = JAVA_LOADER_SENT;
  l->sending = true;
  const bool built = build(l, &r);
  // The text can go now, sent or not: build has copied the URL, headers and body out of it. The
  // next request starts with an empty buffer.
  l->request->clear();
  if (!built) {
    // What cannot be asked for is answered as a failed load would be.
    failure_head(l);
  } else {
    // The URL comes back with the reply; the record is copied.
    Object_Send(&l->loader.head, URLLOADER_HTTP_REQUEST, obj_word(l->url), obj_word(r), 1);
    post_data_free(r);
  }
  l->sending = false;
}

// Starts the head afresh, so it must run before any header line is appended.
void head_of(JavaLoader* l, int status, const char* reason) {
  l->head->clear();
  char line[64];
  std::snprintf(line, sizeof line, "HTTP/1.1 %d %s\r\n", status, reason);
  append(l->head, line);
}

void head_end(JavaLoader* l, bool has_length) {
  // A body of 3 bytes gives "Content-Length: 3", an empty one "Content-Length: -1". A length the
  // reply itself named is kept as it came.
  if (!has_length) append(l->head, "Content-Length: " + std::to_string(l->body_length ? static_cast<long>(l->body_length) : -1L) + "\r\n");
  append(l->head, "\r\n");
  l->state = JAVA_LOADER_HEAD;
}

// A reply for anything but the request in flight (one closed meanwhile) is only released.
bool stale(JavaLoader* l, ObjWord url) {
  // Compares pointers, not text: two requests for the same address have different URL blocks, so a
  // late answer to the first is not taken for the second. When this returns false the URL stays
  // with the object until the next reset.
  if (url != 0 && word_ptr<Ucs2Char>(url) == l->url && l->state == JAVA_LOADER_SENT) return false;
  // The block is about to be freed, so the object must forget it first, or drop_url would free it
  // a second time.
  if (word_ptr<Ucs2Char>(url) == l->url) l->url = nullptr;
  os_mem_free(word_ptr<Ucs2Char>(url));
  // This was the answer a close with abort was waiting for; the object can take requests again.
  if (l->state == JAVA_LOADER_CLOSING) reset(l);
  return true;
}

ObjWord on_reply(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  JavaLoader* l = self_of(o);
  auto* reply = word_ptr<HttpReply>(b);
  if (stale(l, a)) {
    http_reply_free(reply);
    return 0;
  }
  drop_reply(l);
  // An answer without a record still ends the wait: the reader gets the 503 head.
  if (!reply) {
    failure_head(l);
    ready(l, 0);
    return 0;
  }
  l->reply = reply;
  l->body = reply->body;
  l->body_length = reply->body_length;
  const int code = http_status_code(reply->status);
  // A status without an HTTP code is reported as 500. By the tests, 0x20 reads as 200 and 0x44 as
  // 404.
  head_of(l, code < 0 ? 500 : code, http_reason_phrase(reply->status));
  bool has_length = false, has_type = false;
  WspHeaderBlock reader;
  wsp_hdr_reader_init(&reader, reply->headers, reply->header_length, 0);
  char name[JAVA_LOADER_HEADER_NAME_MAX], value[JAVA_LOADER_HEADER_VALUE_MAX];
  // A reply may have no header block at all, as those built by on_content do; then the loop does
  // not run.
  for (bool more = reply->headers && wsp_hdr_first_text(&reader, name, value, sizeof name, sizeof value); more;
       more = wsp_hdr_next_text(&reader, name, value, sizeof name, sizeof value)) {
    has_length = has_length || same_name(name, "Content-Length");
    has_type = has_type || same_name(name, "Content-Type");
    append(l->head, std::string(name) + ": " + value + "\r\n");
  }
  // The type is taken from the record's own field only when no header line named one, and is left
  // out if that code has no name.
  if (!has_type)
    if (const char* t = wsp_content_type_name(reply->content_type)) append(l->head, std::string("Content-Type: ") + t + "\r\n");
  head_end(l, has_length);
  ready(l, 0);
  return 0;
}

// A load result (the loader's answer to a plain load): status, type and body, no headers.
ObjWord on_content(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  // The result is repacked as a reply record so that on_reply handles both kinds. The body changes
  // owner without a copy; if the record cannot be allocated the body is freed, and the null reply
  // becomes the 503 head.
  auto* r = word_ptr<LoadResult>(b);
  auto* reply = static_cast<HttpReply*>(r ? os_mem_alloc(sizeof(HttpReply)) : nullptr);
  if (r) {
    if (reply) *reply = HttpReply{nullptr, r->body, nullptr, 0, r->length, r->content_type, r->charset, r->status};
    else os_mem_free(r->body);
    // When the result carries the same URL block as the message, it is left for on_reply, which
    // keeps or releases it; only a separate one is freed here.
    if (r->url != word_ptr<Ucs2Char>(a)) os_mem_free(r->url);
    os_mem_free(r);
  }
  return on_reply(o, LOADER_REPLY, a, obj_word(reply), 0);
}

ObjWord on_failed(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  JavaLoader* l = self_of(o);
  // Without a URL every load failed, the one in flight too.
  if (a != 0 && stale(l, a)) return 0;
  // The loader has released the URL, so it is forgotten before the reset below could free it
  // again.
  if (a == 0 && l->state == JAVA_LOADER_CLOSING) l->url = nullptr;
  if (a == 0 && l->state != JAVA_LOADER_SENT) {
    if (l->state == JAVA_LOADER_CLOSING) reset(l);
    return 0;
  }
  if (a == 0) l->url = nullptr;  // released by the loader with every other load
  failure_head(l);
  ready(l, 0);
  return 0;
}

ObjWord on_cancelled(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  JavaLoader* l = self_of(o);
  // In other states nothing is outstanding, for instance after a close without abort, and a late
  // cancellation must not disturb them.
  if (l->state != JAVA_LOADER_SENT && l->state != JAVA_LOADER_CLOSING) return 0;
  l->url = nullptr;  // the loader released it
  if (l->state == JAVA_LOADER_CLOSING) {
    reset(l);
    return 0;
  }
  // No response is made up here: reads fail in this state until a write or a close resets the
  // object.
  l->state = JAVA_LOADER_DROPPED;
  ready(l, 1);
  return 0;
}

// The loader server's answers come to this object and go on to the URL loader.
ObjWord on_recv(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  // The high bits of c hold the resource and the low 8 the kind of answer. Messages of other
  // resources are not passed on, but their payload is freed all the same.
  auto* payload = word_ptr<std::uint8_t>(b);
  if (payload && (c >> 8) == LOADER_RESOURCE)
    Object_Send(&self_of(o)->loader.head, URLLOADER_SERVER_MESSAGE, a, b, c & 0xFF);
  ComMgr_FreeMessage(payload);
  return 0;
}

ObjWord on_init(Object* o, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  // The parent class sets up its part before the fields here are filled.
  Object_SendSuper(&JavaLoader_Class, o, id, a, b, c);
  JavaLoader* l = self_of(o);
  l->reply = nullptr;
  l->state = JAVA_LOADER_IDLE;
  l->body = nullptr;
  l->body_length = l->body_read = 0;
  l->url = nullptr;
  l->callback = nullptr;
  l->sending = false;
  // A failed allocation leaves a null pointer and is not reported from here; java_loader_new
  // checks for it.
  l->head = new (std::nothrow) java_net::ByteBuffer;
  l->request = new (std::nothrow) java_net::ByteBuffer;
  l->host = static_cast<Ucs2Char*>(os_mem_alloc(JAVA_LOADER_NAME_MAX * sizeof(Ucs2Char)));
  if (l->host) l->host[0] = 0;
  URLLoader_Construct(&l->loader);
  ComMgr_RegisterObject(o, JAVA_LOADER_ID, JAVA_LOADER_RESOURCE);
  Object_Send1(&l->loader.head, URLLOADER_SET_CLIENT, obj_word(o));
  Object_Send1(&l->loader.head, URLLOADER_SET_KIND, 1);
  Object_Send1(&l->loader.head, URLLOADER_SET_MODE, 0);
  return obj_word(o);
}

ObjWord on_dispose(Object* o, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  // Also runs for an object whose buffers were only partly allocated. The embedded loader is
  // disposed before the reply, URL and buffers go, and the parent class comes last.
  JavaLoader* l = self_of(o);
  // Loads still pending are aborted and their URLs released by the loader itself.
  if (l->state == JAVA_LOADER_SENT || l->state == JAVA_LOADER_CLOSING) l->url = nullptr;
  Object_Send0(&l->loader.head, OBJ_DISPOSE);
  drop_reply(l);
  drop_url(l);
  delete l->head;
  delete l->request;
  l->head = l->request = nullptr;
  os_mem_free(l->host);
  l->host = nullptr;
  ComMgr_UnregisterObject(o);
  return Object_SendSuper(&JavaLoader_Class, o, id, a, b, c);
}

// Both failure messages share one handler. The zero row ends the map.
constexpr MessageMapEntry kMap[] = {
    {CL_RECV_MESSAGE, on_recv},     {LOADER_CONTENT, on_content}, {LOADER_REPLY, on_reply},
    {LOADER_CANCELLED, on_cancelled}, {LOADER_FAILED, on_failed},  {LOADER_FAILED_2, on_failed},
    {OBJ_INIT, on_init},            {OBJ_DISPOSE, on_dispose},    {0, nullptr}};

// n must be above 0, as a negative one would turn into a huge size; java_loader_read checks it
// first.
int read_from(java_net::ByteBuffer* b, std::uint8_t* out, int n) {
  return static_cast<int>(b->read(out, static_cast<std::size_t>(n)));
}

}  // namespace

// The 8 is the number of rows in kMap before the zero row; keep the two in step when adding a
// handler.
const ClassDescriptor JavaLoader_Class = {&JavaLoader_Class, &ConnLayer_Class, kMap, 8, sizeof(JavaLoader), "JavaLoader"};

JavaLoader* java_loader_new() {
  auto* l = obj_cast<JavaLoader>(Object_New(&JavaLoader_Class));
  // The other functions use these three without a null check, so an object lacking one is not
  // given out.
  if (l && (!l->head || !l->request || !l->host)) {
    java_loader_delete(l);
    return nullptr;
  }
  return l;
}

void java_loader_delete(JavaLoader* loader) {
  if (loader) Object_Delete(&loader->cl.head);
}

void java_loader_set_callback(JavaLoader* loader, JavaLoaderCallback callback) { loader->callback = callback; }

void java_loader_set_host(JavaLoader* loader, const char* host) {
  std::size_t i = 0;
  // Stops at 255 characters to leave room for the zero; a null host gives an empty one.
  for (; host && host[i] && i + 1 < JAVA_LOADER_NAME_MAX; ++i) loader->host[i] = static_cast<unsigned char>(host[i]);
  loader->host[i] = 0;
}

JavaNetStatus java_loader_write(JavaLoader* l, const std::uint8_t* bytes, std::size_t n) {
  switch (l->state) {
    case JAVA_LOADER_IDLE:
    case JAVA_LOADER_DROPPED:
      // Clears what a dropped request left behind. It sets the state to idle, so the writing state
      // has to be set after it.
      reset(l);
      l->state = JAVA_LOADER_WRITING;
      break;
    case JAVA_LOADER_WRITING:
      break;
    default:
      return JavaNetStatus::Failed;
  }
  // The state stays at writing even when the bytes do not fit.
  return l->request->append(bytes, n) ? JavaNetStatus::Ok : JavaNetStatus::TooLong;
}

int java_loader_read(JavaLoader* l, std::uint8_t* out, int n, JavaNetStatus* status) {
  *status = JavaNetStatus::Ok;
  // Reading is what marks the request as complete. If it was answered within send(), by the
  // failure head for instance, this same call goes on to deliver the first bytes.
  if (l->state == JAVA_LOADER_WRITING) {
    send(l);
    if (l->state == JAVA_LOADER_SENT) return 0;  // the callback follows
  }
  switch (l->state) {
    case JAVA_LOADER_SENT:
      return 0;
    case JAVA_LOADER_HEAD:
      // Without this a read of 0 bytes would look like an emptied head and move on to the body too
      // early.
      if (n <= 0) return 0;
      // One read returns head bytes or body bytes, never both; once the head is empty the same
      // call falls through to the body.
      if (const int got = read_from(l->head, out, n); got > 0) return got;
      l->state = JAVA_LOADER_BODY;
      [[fallthrough]];
    case JAVA_LOADER_BODY: {
      if (n <= 0) return 0;
      const std::uint32_t left = l->body_length - l->body_read;
      if (left == 0) {
        // The end is reported once: the reset makes the object idle, and a further read here fails
        // until a new request is written.
        reset(l);
        return -1;
      }
      const std::uint32_t take = std::min<std::uint32_t>(left, static_cast<std::uint32_t>(n));
      std::memcpy(out, l->body + l->body_read, take);
      l->body_read += take;
      return static_cast<int>(take);
    }
    default:
      *status = JavaNetStatus::Failed;
      return 0;
  }
}

int java_loader_available(const JavaLoader* l) {
  // Counts body bytes alone, so the head text still to be read is not included.
  if (l->state != JAVA_LOADER_HEAD && l->state != JAVA_LOADER_BODY) return 0;
  return static_cast<int>(l->body_length - l->body_read);
}

void java_loader_close(JavaLoader* l, bool abort) {
  if (l->state == JAVA_LOADER_CLOSING) return;
  if (l->state == JAVA_LOADER_SENT) {
    // Sent while the URL is still held, since the pointer names the load to abort.
    Object_Send(&l->loader.head, URLLOADER_ABORT, obj_word(l->url), 0, 0);
    // The loader's answer to the abort (a cancellation or a late reply) is awaited.
    if (abort) {
      l->state = JAVA_LOADER_CLOSING;
      return;
    }
    // Cleared before the reset, which would otherwise free it too.
    l->url = nullptr;  // the loader releases it with the cancelled load
  }
  reset(l);
}

std::uint8_t java_loader_method(const std::uint8_t* request, std::size_t n) {
  const std::string_view text(reinterpret_cast<const char*>(request), n);
  // Case and the following space matter. Other methods go out as GET, so "PUT /x" does too.
  if (text.starts_with("POST ")) return HTTP_METHOD_POST;
  if (text.starts_with("HEAD ")) return HTTP_METHOD_HEAD;
  return HTTP_METHOD_GET;
}

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long days_from_civil(long y, unsigned m, unsigned d) {
  // Years are counted from March, which puts a leap day at the end of its year; January and
  // February belong to the year before.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // 6 November 1994 is day 250 of its March-based year, year 394 of era 4, so doe is 144155 and
  // the result 4 * 146097 + 144155 - 719468 = 9075 days.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// Case-sensitive, 1 to 12; the 0 for an unknown name is refused by the caller.
int month_of(std::string_view m) {
  constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i)
    if (m == kMonths[i]) return i + 1;
  return 0;
}

bool number(std::string_view s, long* out) {
  // Ten digits are enough for the largest 32-bit value, 4294967295. No sign or space is accepted,
  // and *out is written only on success.
  if (s.empty() || s.size() > 10) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

bool clock_of(std::string_view s, long* h, long* m, long* sec) {
  // Exactly "hh:mm:ss". The size is tested first, so the fixed positions exist; second 60 is let
  // through for leap seconds.
  return s.size() == 8 && s[2] == ':' && s[5] == ':' && number(s.substr(0, 2), h) && number(s.substr(3, 2), m) &&
         number(s.substr(6, 2), sec) && *h < 24 && *m < 60 && *sec < 61;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < s.size()) {
    while (at < s.size() && s[at] == ' ') ++at;
    // find gives npos for the last word, hence the cut to the size. Runs of spaces yield no empty
    // words, so "Nov  6" is two words.
    const std::size_t end = std::min(s.find(' ', at), s.size());
    if (end > at) out.push_back(s.substr(at, end - at));
    at = end;
  }
  return out;
}

}  // namespace

// Tries a plain number first, then picks the form by its word count and punctuation. *seconds is
// written only on success.
bool java_loader_http_date(const char* text, std::uint32_t* seconds) {
  const std::string_view s = text ? text : "";
  long plain = 0;
  if (number(s, &plain)) {
    if (plain > 0xFFFFFFFFL) return false;
    *seconds = static_cast<std::uint32_t>(plain);
    return true;
  }
  const std::vector<std::string_view> w = words(s);
  long day = 0, year = 0, h = 0, m = 0, sec = 0;
  int month = 0;
  if (w.size() == 6 && w[0].size() == 4 && w[0][3] == ',' && w[5] == "GMT") {
    // Sun, 06 Nov 1994 08:49:37 GMT
    month = month_of(w[2]);
    if (!number(w[1], &day) || w[1].size() != 2 || !number(w[3], &year) || w[3].size() != 4 || !clock_of(w[4], &h, &m, &sec))
      return false;
  } else if (w.size() == 4 && w[0].ends_with(',') && w[3] == "GMT" && w[1].size() == 9 && w[1][2] == '-' && w[1][6] == '-') {
    // Sunday, 06-Nov-94 08:49:37 GMT: two-digit years from 70 are of the 1900s
    month = month_of(w[1].substr(3, 3));
    if (!number(w[1].substr(0, 2), &day) || !number(w[1].substr(7, 2), &year) || !clock_of(w[2], &h, &m, &sec)) return false;
    // 94 becomes 1994 and 05 becomes 2005.
    year += year < 70 ? 2000 : 1900;
  } else if (w.size() == 5 && w[0].size() == 3) {
    // Sun Nov  6 08:49:37 1994
    month = month_of(w[1]);
    if (!number(w[2], &day) || w[2].size() > 2 || !clock_of(w[3], &h, &m, &sec) || !number(w[4], &year) || w[4].size() != 4)
      return false;
  } else {
    return false;
  }
  // A bad month name is caught here for all three forms.
  if (month == 0 || day < 1 || day > 31 || year < 1970) return false;
  // For 6 November 1994, 08:49:37: 9075 * 86400 + 31777 = 784111777.
  const long total = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + h * 3600 + m * 60 + sec;
  if (total < 0 || total > 0xFFFFFFFFL) return false;
  *seconds = static_cast<std::uint32_t>(total);
  return true;
}
