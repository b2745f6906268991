/*
 * Turns the primitives sent to it into queued events, which pump later gives to the adapter in the
 * order of sending. Session set-up, abort and release get fixed answers; a method request gets an
 * armed error or abort first, then a page from the table, then one from the folder, then not
 * found. A page with a realm is replaced by a challenge unless the request carries an
 * authorization header. Folder files are read at the moment of the call, so the folder must be set
 * before anything that relies on it.
 */
#include "browser/loader/fake_wsp_service.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "browser/loader/wsp_header_block.h"

namespace {

constexpr std::uint8_t kNotFound = 0x44;
constexpr std::uint8_t kTextPlain = 0x83;
constexpr std::uint8_t kServiceIndication = 0xAE;

constexpr std::uint8_t kUnauthorized = 0x41;
constexpr std::uint8_t kWwwAuthenticate = 0xAD;

bool has_authorization(const ByteBuffer& headers) {
  WspHeaderBlock r;
  wsp_hdr_reader_init(&r, headers.data(), static_cast<std::uint32_t>(headers.size()), 1);
  return wsp_hdr_find(&r, 0x87, 0) != WSP_FIND_NONE;
}

// Request ids are even, from HTTP_GET up to 18; wsp_send answers with the id one higher, so an odd
// id is not a request.
bool is_method(std::uint8_t id) { return id >= HTTP_GET && id <= 18 && id % 2 == 0; }

// Fails when the file cannot be opened; an empty file succeeds with an empty body.
bool read_file(const std::string& path, ByteBuffer* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  out->assign(text.begin(), text.end());
  return true;
}

// The "type T" and "status N" lines of NAME.hdr (hexadecimal values); a type that is not a
// number is a media type sent as text, for the types without a well-known code. "realm R" (a
// word) makes the page ask for Basic credentials.
void read_meta(const std::string& path, std::uint8_t* status, ByteBuffer* headers, std::string* realm = nullptr,
               std::string* from = nullptr) {
  ByteBuffer meta;
  // Without a .hdr file the caller's defaults stand.
  if (!read_file(path, &meta)) return;
  std::istringstream lines(std::string(meta.begin(), meta.end()));
  std::string key, word;
  // Words are read in pairs, line ends counting as plain space, so a value must be a single word.
  while (lines >> key >> word) {
    if (key == "realm") {
      if (realm) *realm = word;
      continue;
    }
    if (key == "from") {
      if (from) *from = word;
      continue;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
    // The whole word must be hexadecimal: "application/xml" starts with a valid digit, a, but
    // parsing stops at p, so it counts as text.
    const bool number = error == std::errc{} && end == word.data() + word.size();
    if (key == "status" && number) *status = static_cast<std::uint8_t>(value);
    // Type 14 becomes 0x94 and overwrites the default type, so the callers pass headers that
    // already hold one byte.
    if (key == "type" && number) (*headers)[0] = static_cast<std::uint8_t>(0x80 | value);
    if (key == "type" && !number && static_cast<unsigned char>(word[0]) >= 32 && static_cast<unsigned char>(word[0]) < 128) {
      ByteBuffer type(word.begin(), word.end());
      // A type sent as text ends in a zero byte; the whole string takes the place of the one-byte
      // default.
      type.push_back(0);
      headers->erase(headers->begin());
      headers->insert(headers->begin(), type.begin(), type.end());
    }
  }
}

// The page of url in a folder: the path after the host names the file; ".." never leaves it.
bool folder_page(const std::string& folder, const std::string& url, FakeWspPage* page) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  const std::size_t slash = url.find('/', scheme + 3);
  std::string name = slash == std::string::npos ? "index" : url.substr(slash + 1);
  if (name.empty()) name = "index";
  const std::size_t query = name.find_first_of("?#");
  if (query != std::string::npos) name.erase(query);
  if (name.find("..") != std::string::npos) return false;
  for (char& c : name)
    if (c == '/') c = '_';
  if (!read_file(folder + "/" + name, &page->body)) return false;
  page->status = HTTP_STATUS_OK;
  page->headers = {kTextPlain};
  read_meta(folder + "/" + name + ".hdr", &page->status, &page->headers, &page->realm);
  return true;
}

}  // namespace

bool FakeWspService::serve_folder(const std::string& folder) {
  folder_ = folder;
  return !folder.empty();
}

std::vector<FakeWspPush> FakeWspService::folder_pushes() const {
  std::vector<FakeWspPush> out;
  if (folder_.empty()) return out;
  std::error_code ec;
  std::vector<std::string> names;
  // With the error code given, a missing push folder yields no entries instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/push", ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && !name.ends_with(".hdr")) names.push_back(entry.path().string());
  }
  // Directory order is unspecified, so the names are sorted as text: 10-x comes before 2-x.
  std::sort(names.begin(), names.end());
  for (const std::string& path : names) {
    FakeWspPush push{{kServiceIndication}, {}, {}};
    if (!read_file(path, &push.body)) continue;
    std::uint8_t status = 0;
    read_meta(path + ".hdr", &status, &push.headers, nullptr, &push.originator);
    out.push_back(std::move(push));
  }
  return out;
}

void FakeWspService::wsp_send(const WspPrimitive& p) {
  // Recorded before any decision, so primitives that get no answer are kept too.
  sent_.push_back(p);
  WspEvent e;
  if (p.id == WSP_INIT_REQ) {
    e.id = WSP_INIT_OK_RESP;
    queue_.push_back(e);
    return;
  }
  if (p.id == WSP_HTTP_ABORT_REQ) {
    e.id = WSP_HTTP_ABORT_IND;
    e.transaction = p.transaction;
    e.reason = WSP_ABORT_USER;
    queue_.push_back(e);
    return;
  }
  if (p.id == WSP_DEINIT_REQ) {
    e.id = WSP_SESSION_RELEASED;
    queue_.push_back(e);
    return;
  }
  if (!is_method(p.id)) return;
  e.transaction = p.transaction;
  // An armed error or abort serves one request; with both armed, the error goes first and the
  // following request is aborted.
  if (fail_.on) {
    fail_.on = false;
    e.id = WSP_ERROR_IND;
    e.code1 = fail_.a;
    e.code2 = fail_.b;
    queue_.push_back(e);
    return;
  }
  if (abort_.on) {
    abort_.on = false;
    e.id = WSP_HTTP_ABORT_IND;
    e.reason = abort_.a;
    queue_.push_back(e);
    return;
  }
  e.id = static_cast<std::uint8_t>(p.id + 1);
  FakeWspPage page;
  auto it = pages_.find(p.url);
  if (it != pages_.end()) {
    // A copy, so the challenge below does not change the page in the table.
    page = it->second;
  } else if (folder_.empty() || !folder_page(folder_, p.url, &page)) {
    page = FakeWspPage{kNotFound, {kTextPlain}, {}, {}};
  }
  if (!page.realm.empty() && !has_authorization(p.headers)) {
    // Scheme byte, realm and a closing zero: "zone" gives six bytes, and 6 is the length put
    // before them.
    ByteBuffer challenge{0x80};
    challenge.insert(challenge.end(), page.realm.begin(), page.realm.end());
    challenge.push_back(0);
    page.status = kUnauthorized;
    page.headers = {kTextPlain, kWwwAuthenticate, static_cast<std::uint8_t>(challenge.size())};
    page.headers.insert(page.headers.end(), challenge.begin(), challenge.end());
    page.body.clear();
  }
  e.status = page.status;
  e.headers = page.headers;
  e.body = page.body;
  queue_.push_back(e);
}

bool FakeWspService::pump() {
  if (queue_.empty()) return false;
  while (!queue_.empty()) {
    // Taken off the queue before the call, so if the adapter sends again from inside receive, the
    // new answer lands at the back and this same loop delivers it.
    WspEvent e = std::move(queue_.front());
    queue_.pop_front();
    if (adapter_) adapter_->receive(e);
  }
  return true;
}

std::vector<WspPrimitive> FakeWspService::requests() const {
  std::vector<WspPrimitive> out;
  for (const WspPrimitive& p : sent_)
    if (is_method(p.id)) out.push_back(p);
  return out;
}
