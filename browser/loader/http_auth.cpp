#include "browser/loader/http_auth.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "browser/loader/wsp_header_block.h"
#include "browser/url/url.h"
#include "platform/kernel/os_mem.h"

namespace {

constexpr std::uint8_t kBasic = 0x80;
constexpr std::uint8_t kTextQuote = 127;

// The Basic value after a header's field: value length, the Basic token, then the first text
// (the realm of a challenge, the user id of credentials). False for another scheme or bad bytes.
bool basic_text(const std::uint8_t* p, const std::uint8_t* end, std::string* text) {
  if (p >= end) return false;
  std::uint32_t length = 0;
  if (*p <= WSP_SHORT_LENGTH_MAX) {
    length = *p++;
  } else if (*p == WSP_LENGTH_QUOTE_BYTE) {
    p = wsp_uintvar_read(p + 1, end, &length);
    if (!p) return false;
  } else {
    return false;
  }
  if (length > static_cast<std::uint32_t>(end - p)) return false;
  const std::uint8_t* value_end = p + length;
  if (p >= value_end || *p != kBasic) return false;
  ++p;
  if (p < value_end && *p == kTextQuote) ++p;
  const auto* zero = static_cast<const std::uint8_t*>(std::memchr(p, 0, static_cast<std::size_t>(value_end - p)));
  if (!zero) return false;
  text->assign(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(zero));
  return true;
}

// The value of the header a find stopped at.
const std::uint8_t* value_of(const WspHeaderBlock& r) {
  return wsp_field_skip(r.data + r.current, r.data + r.length);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string narrow(const Ucs2Char* begin, const Ucs2Char* end) {
  std::string s;
  for (const Ucs2Char* p = begin; p < end; ++p) s.push_back(static_cast<char>(*p & 0xFF));
  return s;
}

std::string narrow(const Ucs2Char* text) {
  std::string s;
  for (; *text; ++text) s.push_back(static_cast<char>(*text & 0xFF));
  return s;
}

void remove_kind(WspHdrBlock* block, std::uint8_t kind) {
  const std::uint8_t header[] = {kind, kBasic};
  wsp_hdr_remove_same(block, header, sizeof header);
}

bool block_has(const WspHdrBlock* block, std::uint8_t code) {
  WspHeaderBlock r;
  wsp_hdr_reader_init(&r, block->buffer, block->used, block->plain == 0 ? 0 : 1);
  return wsp_hdr_find(&r, code, 0) != WSP_FIND_NONE;
}

int add_basic(WspHdrBlock* block, std::uint8_t kind, const std::string& user, const std::string& password) {
  WspHdrValue v;
  v.text = user.c_str();
  v.text2 = password.c_str();
  return wsp_hdr_add(block, kind, v);
}

}  // namespace

HttpAuth::~HttpAuth() {
  forget();
  for (Challenge& c : queue_) {
    owner_->auth_result(c.block, AUTH_CANCELLED, c.key);
  }
  queue_.clear();
  if (has_current_) wsp_hdr_block_free(current_.block, true, true);
  wipe(user_);
  wipe(password_);
}

void HttpAuth::wipe(std::string& s) {
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}

void HttpAuth::wipe(Ucs2Char* buffer) { std::fill(buffer, buffer + AUTH_ANSWER_CHARS, Ucs2Char{0}); }

// Host and path as the loader has always compared them; scheme and port from the URL's parse, so
// credentials never go to another server that happens to share the host name.
bool HttpAuth::place_of(const char* url, Place* out) {
  *out = Place{};
  if (!url) return false;
  const char* sep = std::strstr(url, "://");
  if (!sep) return false;
  const char* host = sep + 3;
  const char* host_end = host;
  while (*host_end && *host_end != '/' && !std::isspace(static_cast<unsigned char>(*host_end))) ++host_end;
  out->host = lower(std::string(host, host_end));
  const char* slash = std::strchr(host, '/');
  if (slash) {
    const char* last = std::strrchr(url, '/');
    out->path.assign(slash, last);
    out->has_path = true;
  }
  // The URL library wants 16-bit text.
  std::vector<Ucs2Char> wide;
  for (const char* p = url; *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
  wide.push_back(0);
  UrlParts parts;
  if (url_parse(wide.data(), &parts)) {
    if (parts.scheme.present()) out->scheme = lower(narrow(parts.scheme.begin, parts.scheme.end));
    if (parts.port.present()) out->port = narrow(parts.port.begin, parts.port.end);
  }
  if (out->port.empty()) out->port = out->scheme == "https" ? "443" : "80";
  // The host part without a port or user, as the comparison of servers wants it.
  const std::size_t at = out->host.rfind('@');
  if (at != std::string::npos) out->host.erase(0, at + 1);
  const std::size_t colon = out->host.rfind(':');
  if (colon != std::string::npos) out->host.erase(colon);
  return true;
}

bool HttpAuth::same_server(const Place& a, const Place& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

bool HttpAuth::same_server_urls(const char* a, const char* b) {
  Place pa, pb;
  return place_of(a, &pa) && place_of(b, &pb) && same_server(pa, pb);
}

bool HttpAuth::leading_part(const std::string& part, const std::string& whole) {
  return whole.compare(0, part.size(), part) == 0;
}

void HttpAuth::drop(std::uint8_t kind, const std::string& realm) {
  for (auto it = credentials_.begin(); it != credentials_.end();) {
    if (it->kind == kind && it->realm == realm) {
      wipe(it->password);
      it = credentials_.erase(it);
    } else {
      ++it;
    }
  }
}

int HttpAuth::challenge(const WspHdrBlock& request, const std::uint8_t* reply, std::uint32_t reply_length,
                        std::uint8_t reply_plain, const char* url, const void* key) {
  WspHeaderBlock r;
  wsp_hdr_reader_init(&r, reply, reply_length, reply_plain);
  std::uint8_t kind = 0, code = 0;
  if (wsp_hdr_find(&r, WSP_HDR_WWW_AUTHENTICATE, 0) != WSP_FIND_NONE) {
    kind = WSP_HDR_AUTHORIZATION;
    code = WSP_HDR_WWW_AUTHENTICATE;
  } else if (wsp_hdr_reader_init(&r, reply, reply_length, reply_plain),
             wsp_hdr_find(&r, WSP_HDR_PROXY_AUTHENTICATE, 0) != WSP_FIND_NONE) {
    kind = WSP_HDR_PROXY_AUTHORIZATION;
    code = WSP_HDR_PROXY_AUTHENTICATE;
  } else {
    return AUTH_NO_CHALLENGE;
  }
  std::string realm;
  bool basic = false;
  do {
    const std::uint8_t* v = value_of(r);
    basic = v && basic_text(v, r.data + r.length, &realm);
  } while (!basic && wsp_hdr_find(&r, code, 1) != WSP_FIND_NONE);
  if (!basic) return AUTH_NOT_BASIC;

  Challenge c{};
  c.kind = kind;
  c.realm = realm;
  c.url = url ? url : "";
  c.key = key;
  WspHeaderBlock q;
  wsp_hdr_reader_init(&q, request.buffer, request.used, request.plain == 0 ? 0 : 1);
  const bool carried = wsp_hdr_find(&q, kind, 0) != WSP_FIND_NONE;
  if (carried) {
    const std::uint8_t* v = value_of(q);
    if (v) basic_text(v, q.data + q.length, &c.previous_user);
  }
  c.block = static_cast<WspHdrBlock*>(os_mem_alloc(sizeof(WspHdrBlock)));
  if (!c.block) return AUTH_NO_CHALLENGE;
  if (wsp_hdr_block_new(c.block, request.plain) != WSP_HDR_OK || wsp_hdr_copy(&request, c.block) != WSP_HDR_OK) {
    wsp_hdr_block_free(c.block, true, true);
    return AUTH_NO_CHALLENGE;
  }
  remove_kind(c.block, kind);

  Place place;
  place_of(c.url.c_str(), &place);
  Credential* cred = nullptr;
  for (Credential& s : credentials_)
    if (s.kind == kind && s.realm == realm && (kind != WSP_HDR_AUTHORIZATION || same_server(s.place, place))) {
      cred = &s;
      break;
    }
  if (carried || !cred) {
    drop(kind, realm);
    if (state_ != 0) {
      queue_.insert(queue_.begin(), std::move(c));
    } else {
      start(std::move(c));
    }
    return AUTH_TAKEN;
  }
  answer_with(c, *cred);
  return AUTH_TAKEN;
}

void HttpAuth::answer_with(Challenge& c, const Credential& cred_in) {
  Credential& cred = const_cast<Credential&>(cred_in);
  Place place;
  place_of(c.url.c_str(), &place);
  if (cred.kind == WSP_HDR_AUTHORIZATION) {
    if (cred.place.has_path && place.has_path && leading_part(place.path, cred.place.path)) cred.place.path = place.path;
  } else if (cred.place.host != place.host) {
    cred.place = place;
  }
  const int result = add_basic(c.block, cred.kind, cred.user, cred.password);
  owner_->auth_result(c.block, result, c.key);
  c.block = nullptr;
}

void HttpAuth::start(Challenge c) {
  current_ = std::move(c);
  has_current_ = true;
  state_ = 1;
  wipe(user_);
  for (std::size_t i = 0; i < current_.previous_user.size() && i < AUTH_ANSWER_LIMIT; ++i)
    user_[i] = static_cast<unsigned char>(current_.previous_user[i]);
  owner_->auth_ask({AUTH_PROMPT_USER, user_, AUTH_ANSWER_LIMIT, AUTH_INPUT_USER});
}

void HttpAuth::end_current() {
  has_current_ = false;
  current_ = Challenge{};
  state_ = 0;
  wipe(user_);
  wipe(password_);
}

void HttpAuth::serve_queue() {
  for (auto it = queue_.begin(); it != queue_.end();) {
    Place place;
    place_of(it->url.c_str(), &place);
    const Credential* cred = nullptr;
    for (const Credential& s : credentials_)
      if (s.kind == it->kind && s.realm == it->realm &&
          (s.kind != WSP_HDR_AUTHORIZATION || same_server(s.place, place))) {
        cred = &s;
        break;
      }
    if (cred) {
      Challenge c = std::move(*it);
      it = queue_.erase(it);
      answer_with(c, *cred);
    } else {
      ++it;
    }
  }
  if (!queue_.empty() && state_ == 0) {
    Challenge c = std::move(queue_.front());
    queue_.erase(queue_.begin());
    start(std::move(c));
  }
}

void HttpAuth::dialog_result(std::uint8_t result) {
  if (!has_current_) return;
  if (result == DLG_CANCELLED || result == DLG_ABORTED || (state_ == 1 && user_[0] == 0)) {
    wsp_hdr_block_free(current_.block, true, true);
    current_.block = nullptr;
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (it->kind == current_.kind && it->realm == current_.realm) {
        owner_->auth_result(it->block, AUTH_CANCELLED, it->key);
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
    const void* key = current_.key;
    end_current();
    owner_->auth_result(nullptr, AUTH_CANCELLED, key);
    serve_queue();
    return;
  }
  if (state_ == 1) {
    state_ = 2;
    wipe(password_);
    owner_->auth_ask({AUTH_PROMPT_PASSWORD, password_, AUTH_ANSWER_LIMIT, AUTH_INPUT_PASSWORD});
    return;
  }
  Credential cred;
  cred.kind = current_.kind;
  cred.realm = current_.realm;
  cred.user = narrow(user_);
  cred.password = narrow(password_);
  place_of(current_.url.c_str(), &cred.place);
  if (cred.kind != WSP_HDR_AUTHORIZATION) cred.place.has_path = false;
  credentials_.insert(credentials_.begin(), cred);
  wipe(cred.password);
  Challenge c = std::move(current_);
  end_current();
  const int r = add_basic(c.block, credentials_.front().kind, credentials_.front().user, credentials_.front().password);
  owner_->auth_result(c.block, r, c.key);
  serve_queue();
}

int HttpAuth::add_credentials(const char* url, WspHdrBlock* headers) {
  Place place;
  if (!place_of(url, &place)) return AUTH_NO_PROXY;
  for (const Credential& c : credentials_) {
    if (c.kind != WSP_HDR_AUTHORIZATION || !same_server(c.place, place)) continue;
    if (c.place.has_path && !(place.has_path && leading_part(c.place.path, place.path))) continue;
    if (!block_has(headers, WSP_HDR_AUTHORIZATION)) add_basic(headers, c.kind, c.user, c.password);
    break;
  }
  for (const Credential& c : credentials_)
    if (c.kind == WSP_HDR_PROXY_AUTHORIZATION && c.place.host == place.host)
      return add_basic(headers, c.kind, c.user, c.password);
  return AUTH_NO_PROXY;
}

void HttpAuth::forget() {
  for (Credential& c : credentials_) wipe(c.password);
  credentials_.clear();
}
