#include "wap/wsp/wsp_hdr.h"

#include <array>
#include <cstring>
#include <string_view>
#include <strings.h>
#include <vector>

#include "platform/kernel/os_mem.h"
#include "wap/wsp/wsp_browser.h"
#include "wap/wsp/wsp_hdr_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kWellKnownTypes = 42;
constexpr std::array<const char*, kWellKnownTypes> kContentTypes = {
    "*/*", "text/*", "text/html", "text/plain", "text/x-hdml", "text/x-ttml", "text/x-vCalendar",
    "text/x-vCard", "text/vnd.wap.wml", "text/vnd.wap.wmlscript", "application/vnd.wap.catc",
    "multipart/*", "multipart/mixed", "multipart/form-data", "multipart/byteranges",
    "multipart/alternative", "application/*", "application/java-vm",
    "application/x-www-form-urlencoded", "application/x-hdmlc", "application/vnd.wap.wmlc",
    "application/vnd.wap.wmlscriptc", "application/vnd.wap.wsic", "application/vnd.wap.uaprof",
    "application/vnd.wap.wtls-ca-certificate", "application/vnd.wap.wtls-user-certificate",
    "application/x-x509-ca-cert", "application/x-x509-user-cert", "image/*", "image/gif",
    "image/jpeg", "image/tiff", "image/png", "image/vnd.wap.wbmp", "application/vnd.wap.multipart.*",
    "application/vnd.wap.multipart.mixed", "application/vnd.wap.multipart.form-data",
    "application/vnd.wap.multipart.byteranges", "application/vnd.wap.multipart.alternative",
    "application/xml", "text/xml", "application/vnd.wap.wbxml"};

struct MediaType {
  const char* text;
  std::uint16_t code;
};
constexpr std::size_t kHandsetMediaTypes = 12;
constexpr std::array<MediaType, kHandsetMediaTypes> kHandsetTypes = {{
    {"application/x-OrvelGameData", 257},
    {"application/x-mrm-text", 267},
    {"audio/vnd.orv-ringingtone", 268},
    {"image/vnd.orv-picturemessage", 269},
    {"image/vnd.orv-3Dscreensaver", 270},
    {"image/vnd.orv-oplogo", 271},
    {"text/x-co-desc", 262},
    {"application/octet-stream", 258},
    {"text/vnd.sun.j2me.app-descriptor", 259},
    {"application/java-archive", 260},
    {"application/x-java-archive", 261},
    {"application/java", 264},
}};

constexpr std::array<const char*, 4> kLanguageTexts = {"en-US", "es-US", "pt-BR", "fr-CA"};
constexpr std::uint32_t kLanguageTextFirst = 256;

constexpr std::uint8_t kCtWtlsCaCertificate = 24;
constexpr std::uint8_t kCcNoCache = 0, kCcNoStore = 1, kCcMustRevalidate = 9;
constexpr std::uint8_t kBasic = 0x80;
constexpr std::uint8_t kQMaxHundredths = 99;

void put_text(Bytes& b, const char* s) {
  if (s) b.insert(b.end(), s, s + std::strlen(s));
  b.push_back(0);
}
void put_long(Bytes& b, std::uint32_t v) {
  std::uint8_t octets[4];
  int n = 0;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (n || (v >> shift) & 0xFF || shift == 0) octets[n++] = static_cast<std::uint8_t>(v >> shift);
  b.push_back(static_cast<std::uint8_t>(n));
  b.insert(b.end(), octets, octets + n);
}
// WSP's Integer-value: a short integer below 128, else a long integer.
void put_integer(Bytes& b, std::uint32_t v) {
  if (v < 128) b.push_back(static_cast<std::uint8_t>(0x80 | v));
  else put_long(b, v);
}
void put_value_length(Bytes& b, std::size_t n) {
  if (n <= 30) {
    b.push_back(static_cast<std::uint8_t>(n));
  } else {
    b.push_back(WSP_LENGTH_QUOTE);
    std::uint8_t u[WSP_UINTVAR_MAX_OCTETS];
    const std::size_t k = wsp_uintvar_encode(static_cast<std::uint32_t>(n), u);
    b.insert(b.end(), u, u + k);
  }
}
// The general form these fields take above 127: a value length and a long integer.
void put_integer_general(Bytes& b, std::uint32_t v) {
  if (v < 128) {
    b.push_back(static_cast<std::uint8_t>(0x80 | v));
    return;
  }
  Bytes l;
  put_long(l, v);
  put_value_length(b, l.size());
  b.insert(b.end(), l.begin(), l.end());
}

// Makes room for n more bytes with the spare, growing by whole steps; the block is unchanged
// when memory runs out.
bool ensure(WspHdrBlock* block, std::size_t n) {
  std::size_t capacity = block->capacity;
  while (block->used + n + WSP_HDR_BLOCK_SPARE > capacity) capacity += WSP_HDR_BLOCK_STEP;
  if (capacity == block->capacity) return true;
  auto* grown = static_cast<std::uint8_t*>(mem_try_alloc(capacity));
  if (!grown) return false;
  std::memset(grown, 0, capacity);
  if (block->buffer && block->used) std::memcpy(grown, block->buffer, block->used);
  os_mem_free(block->buffer);
  block->buffer = grown;
  block->capacity = static_cast<std::uint32_t>(capacity);
  return true;
}

// Replaces [at, at + old) by the new bytes.
bool splice(WspHdrBlock* block, std::size_t at, std::size_t old, const Bytes& with) {
  if (with.size() > old && !ensure(block, with.size() - old)) return false;
  std::memmove(block->buffer + at + with.size(), block->buffer + at + old, block->used - at - old);
  if (!with.empty()) std::memcpy(block->buffer + at, with.data(), with.size());
  block->used = static_cast<std::uint32_t>(block->used - old + with.size());
  return true;
}

int append_header(WspHdrBlock* block, const Bytes& header) {
  if (!ensure(block, header.size())) return WSP_HDR_NO_MEMORY;
  const std::uint32_t at = block->used;
  std::memcpy(block->buffer + at, header.data(), header.size());
  block->used += static_cast<std::uint32_t>(header.size());
  block->last_added = at;
  return WSP_HDR_OK;
}

bool expects_leading(const WspHdrBlock* block) { return block->plain == 0 && block->used == 0; }

int add_leading(WspHdrBlock* block, const Bytes& value) {
  if (!expects_leading(block)) return WSP_HDR_OK;  // nothing is added
  return append_header(block, value);
}

// Removing bytes moves the offsets that lie after them.
void removed(WspHdrBlock* block, std::size_t at, std::size_t n) {
  if (block->last_added != WSP_HDR_NONE) {
    if (block->last_added >= at + n) block->last_added -= static_cast<std::uint32_t>(n);
    else if (block->last_added >= at) block->last_added = WSP_HDR_NONE;
  }
  if (block->cursor >= at + n) block->cursor -= static_cast<std::uint32_t>(n);
  else if (block->cursor > at) block->cursor = static_cast<std::uint32_t>(at);
}

bool same_kind(const std::uint8_t* a_data, const WspHeader& a, const std::uint8_t* b_data, const WspHeader& b) {
  if (a.code || b.code) return a.code == b.code;
  return a.name_size == b.name_size &&
         strncasecmp(reinterpret_cast<const char*>(a_data + a.name), reinterpret_cast<const char*>(b_data + b.name),
                     a.name_size) == 0;
}

// Removes every header of the block matching the given one.
void remove_matching(WspHdrBlock* block, const std::uint8_t* h_data, const WspHeader& h) {
  WspHdrReader r;
  wsp_hdr_reader_init(&r, block->buffer, block->used, block->plain);
  std::size_t pos = r.pos;
  WspHeader cur;
  while (wsp_hdr_next(block->buffer, block->used, &pos, &cur)) {
    if (same_kind(block->buffer, cur, h_data, h)) {
      const std::size_t n = cur.end - cur.start;
      Bytes none;
      splice(block, cur.start, n, none);
      removed(block, cur.start, n);
      pos = cur.start;
    }
  }
}

std::int64_t header_int(const std::uint8_t* data, std::size_t length, std::uint8_t plain, std::uint8_t code,
                        bool* found) {
  WspHdrReader r;
  wsp_hdr_reader_init(&r, data, length, plain);
  std::uint32_t v = 0;
  *found = wsp_hdr_find(&r, code) && wsp_hdr_int_value(&r, &v);
  return v;
}

}  // namespace

int wsp_hdr_block_new(WspHdrBlock* block, std::uint8_t plain) {
  auto* buffer = static_cast<std::uint8_t*>(mem_try_alloc(WSP_HDR_BLOCK_STEP));
  if (!buffer) return WSP_HDR_NO_MEMORY;
  std::memset(buffer, 0, WSP_HDR_BLOCK_STEP);
  *block = WspHdrBlock{buffer, 0, WSP_HDR_BLOCK_STEP, 0, WSP_HDR_NONE, plain};
  return WSP_HDR_OK;
}

void wsp_hdr_block_free(WspHdrBlock* block, bool free_buffer, bool free_record) {
  if (!block) return;
  if (free_buffer) {
    os_mem_free(block->buffer);
    block->buffer = nullptr;
    block->used = block->capacity = 0;
  }
  if (free_record) os_mem_free(block);
}

int wsp_hdr_add(WspHdrBlock* block, std::uint16_t field, const WspHdrValue& value) {
  Bytes h;
  switch (field) {
    case WSP_HDR_ACCEPT:
    case WSP_HDR_ACCEPT_CHARSET:
    case WSP_HDR_ACCEPT_ENCODING:
      h.push_back(static_cast<std::uint8_t>(field));
      put_integer_general(h, value.number);
      break;
    case WSP_HDR_CONTENT_LENGTH:
      h.push_back(static_cast<std::uint8_t>(field));
      put_integer(h, value.number);
      break;
    case WSP_HDR_ACCEPT_LANGUAGE:
      if (value.number >= kLanguageTextFirst + kLanguageTexts.size()) return WSP_HDR_OK;  // nothing written
      h.push_back(static_cast<std::uint8_t>(field));
      if (value.number < kLanguageTextFirst) put_integer_general(h, value.number);
      else put_text(h, kLanguageTexts[value.number - kLanguageTextFirst]);
      break;
    case WSP_HDR_AUTHORIZATION:
    case WSP_HDR_PROXY_AUTHORIZATION: {
      Bytes credentials;
      credentials.push_back(kBasic);
      put_text(credentials, value.text);
      put_text(credentials, value.text2);
      h.push_back(static_cast<std::uint8_t>(field));
      put_value_length(h, credentials.size());
      h.insert(h.end(), credentials.begin(), credentials.end());
      break;
    }
    case WSP_HDR_CONTENT_TYPE: {
      Bytes v;
      put_integer_general(v, value.number);
      return add_leading(block, v);
    }
    case WSP_HDR_LEADING_TEXT: {
      Bytes v;
      put_text(v, value.text);
      return add_leading(block, v);
    }
    case WSP_HDR_DATE:
    case WSP_HDR_EXPIRES:
    case WSP_HDR_IF_MODIFIED_SINCE:
    case WSP_HDR_IF_UNMODIFIED_SINCE:
      h.push_back(static_cast<std::uint8_t>(field));
      put_long(h, value.number);
      break;
    case WSP_HDR_ETAG:
    case WSP_HDR_HOST:
    case WSP_HDR_LOCATION:
    case WSP_HDR_REFERER:
    case WSP_HDR_USER_AGENT:
      h.push_back(static_cast<std::uint8_t>(field));
      put_text(h, value.text);
      break;
    case WSP_HDR_APPLICATION:
      if (!value.text || !*value.text) return WSP_HDR_UNSUPPORTED;
      put_text(h, value.text);
      put_text(h, value.text2);
      break;
    case WSP_HDR_FIELD_TEXT:
      if (value.code < 0x80) return WSP_HDR_UNSUPPORTED;
      h.push_back(value.code);
      put_text(h, value.text);
      break;
    default:
      return WSP_HDR_UNSUPPORTED;
  }
  return append_header(block, h);
}

int wsp_hdr_add_named(WspHdrBlock* block, std::uint16_t field, const char* text) {
  const int code = wsp_content_type_code(text);
  if (code >= 0) {
    WspHdrValue v;
    v.number = static_cast<std::uint32_t>(code);
    return wsp_hdr_add(block, field, v);
  }
  WspHdrValue v;
  v.text = text ? text : "";
  if (field == WSP_HDR_CONTENT_TYPE) return wsp_hdr_add(block, WSP_HDR_LEADING_TEXT, v);
  if (field > 0xFF) return WSP_HDR_UNSUPPORTED;
  v.code = static_cast<std::uint8_t>(field);
  return wsp_hdr_add(block, WSP_HDR_FIELD_TEXT, v);
}

int wsp_hdr_add_pair(WspHdrBlock* block, const char* name, const char* value) {
  if (!name || !*name) return WSP_HDR_UNSUPPORTED;
  WspHdrValue v;
  v.text = name;
  v.text2 = value ? value : "";
  return wsp_hdr_add(block, WSP_HDR_APPLICATION, v);
}

int wsp_hdr_param_add(WspHdrBlock* block, std::uint8_t param, const WspHdrValue& value) {
  if (block->last_added == WSP_HDR_NONE || block->last_added >= block->used) return WSP_HDR_UNSUPPORTED;
  Bytes p;
  p.push_back(param);
  switch (param) {
    case WSP_PARAM_Q:
      if (value.number > kQMaxHundredths) return WSP_HDR_UNSUPPORTED;
      p.push_back(static_cast<std::uint8_t>(value.number + 1));
      break;
    case WSP_PARAM_CHARSET:
      // Well-known-charset is an Integer-value: a long integer has no value length before it.
      put_integer(p, value.number);
      break;
    case WSP_PARAM_84: {
      if (!value.text) return WSP_HDR_UNSUPPORTED;
      const auto first = static_cast<std::uint8_t>(value.text[0]);
      if (first >= 32 && first <= 127) put_text(p, value.text);
      else p.insert(p.end(), value.text, value.text + value.number);
      break;
    }
    default:
      return WSP_HDR_UNSUPPORTED;
  }
  // The value of the last header: after its code or name, or at once for a leading value.
  std::size_t at = block->last_added;
  const bool leading = block->plain == 0 && at == 0;
  if (!leading) {
    if (block->buffer[at] >= 0x80) {
      ++at;
    } else {
      while (at < block->used && block->buffer[at]) ++at;
      ++at;
    }
  }
  WspValue v;
  if (!wsp_value_read(block->buffer, block->used, at, &v)) return WSP_HDR_UNSUPPORTED;
  Bytes contents;
  if (v.kind == WspValueKind::kLength) contents.assign(block->buffer + v.contents, block->buffer + v.end);
  else contents.assign(block->buffer + v.start, block->buffer + v.end);
  contents.insert(contents.end(), p.begin(), p.end());
  Bytes general;
  put_value_length(general, contents.size());
  general.insert(general.end(), contents.begin(), contents.end());
  return splice(block, v.start, v.end - v.start, general) ? WSP_HDR_OK : WSP_HDR_NO_MEMORY;
}

int wsp_hdr_remove_same(WspHdrBlock* block, const std::uint8_t* header, std::size_t header_length) {
  std::size_t pos = 0;
  WspHeader h;
  if (!wsp_hdr_next(header, header_length, &pos, &h)) return WSP_HDR_UNSUPPORTED;
  if (h.code == WSP_HDR_CONTENT_TYPE && block->plain == 0) {
    WspValue lead;
    if (block->used && wsp_value_read(block->buffer, block->used, 0, &lead)) {
      const std::size_t n = lead.end;
      splice(block, 0, n, Bytes{});
      removed(block, 0, n);
    }
    block->plain = 1;
    return WSP_HDR_OK;
  }
  remove_matching(block, header, h);
  return WSP_HDR_OK;
}

WspHdrBlock* wsp_hdr_merge(const std::uint8_t* base, std::size_t base_length, const std::uint8_t* extra,
                           std::size_t extra_length, bool extra_has_content_type) {
  auto* block = static_cast<WspHdrBlock*>(mem_try_alloc(sizeof(WspHdrBlock)));
  if (!block) return nullptr;
  if (wsp_hdr_block_new(block, 1) != WSP_HDR_OK) {
    os_mem_free(block);
    return nullptr;
  }
  if (!extra) extra_length = 0;
  if (!base) base_length = 0;
  bool ok = ensure(block, base_length);
  if (ok && base_length) {
    std::memcpy(block->buffer, base, base_length);
    block->used = static_cast<std::uint32_t>(base_length);
  }
  WspHdrReader r;
  wsp_hdr_reader_init(&r, extra, extra_length, extra_has_content_type ? 0 : 1);
  const std::size_t list_start = r.pos;
  std::size_t pos = list_start, list_end = list_start;
  WspHeader h;
  while (ok && wsp_hdr_next(extra, extra_length, &pos, &h)) {
    remove_matching(block, extra, h);
    if (h.code == WSP_HDR_DATE) {
      const std::uint8_t age[] = {WSP_HDR_AGE, 0x80};
      WspHeader a;
      std::size_t ap = 0;
      wsp_hdr_next(age, sizeof age, &ap, &a);
      remove_matching(block, age, a);
    }
    list_end = pos;
  }
  // A malformed tail of the extra block is left out.
  const std::size_t n = list_end - list_start;
  ok = ok && ensure(block, n);
  if (ok && n) {
    std::memcpy(block->buffer + block->used, extra + list_start, n);
    block->used += static_cast<std::uint32_t>(n);
  }
  if (ok && extra_has_content_type && list_start > 0) {
    ok = splice(block, 0, 0, Bytes(extra, extra + list_start));
    block->plain = 0;
  }
  if (!ok) {
    wsp_hdr_block_free(block, true, true);
    return nullptr;
  }
  block->last_added = WSP_HDR_NONE;
  block->cursor = 0;
  return block;
}

int wsp_hdr_copy(const WspHdrBlock* from, WspHdrBlock* to) {
  const std::uint32_t used_before = to->used;
  to->used = 0;
  if (!ensure(to, from->used)) {
    to->used = used_before;
    return WSP_HDR_NO_MEMORY;
  }
  if (from->used) std::memcpy(to->buffer, from->buffer, from->used);
  to->used = from->used;
  to->plain = from->plain;
  to->cursor = 0;
  to->last_added = WSP_HDR_NONE;
  return WSP_HDR_OK;
}

void wsp_hdr_content_type_get(const std::uint8_t* data, std::size_t length, std::uint8_t plain,
                              std::uint16_t* type, std::uint16_t* charset) {
  *type = WSP_CT_ABSENT;
  *charset = WSP_CT_ABSENT;
  WspHdrReader r;
  wsp_hdr_reader_init(&r, data, length, plain);
  WspValue v;
  if (!wsp_hdr_leading_value(&r, &v)) {
    if (!wsp_hdr_find(&r, WSP_HDR_CONTENT_TYPE)) return;
    v = r.current.value;
  }
  const auto media_of = [&](std::size_t at, std::size_t end) -> std::uint16_t {
    if (at >= end) return WSP_CT_UNKNOWN;
    if (data[at] >= 128) return data[at] & 0x7F;
    if (data[at] < 32) {
      std::uint32_t code = 0;
      return wsp_integer_read(data, end, at, &code) && code < WSP_CT_ABSENT ? static_cast<std::uint16_t>(code)
                                                                             : WSP_CT_UNKNOWN;
    }
    std::size_t e = at;
    while (e < end && data[e]) ++e;
    const std::string_view text(reinterpret_cast<const char*>(data + at), e - at);
    for (const MediaType& m : kHandsetTypes)
      if (text.size() == std::strlen(m.text) && strncasecmp(text.data(), m.text, text.size()) == 0) return m.code;
    return WSP_CT_UNKNOWN;
  };
  if (v.kind != WspValueKind::kLength) {
    *type = media_of(v.start, v.end);
    return;
  }
  const std::size_t end = v.contents + v.size;
  *type = media_of(v.contents, end);
  std::size_t pos = v.contents;
  if (!wsp_value_skip(data, end, &pos)) return;
  // Parameters: a token and its value, or a text name and a text value.
  while (pos < end) {
    const std::uint8_t token = data[pos];
    if (token >= 128) {
      ++pos;
      if (token == WSP_PARAM_CHARSET) {
        std::uint32_t cs = 0;
        if (pos < end && data[pos] >= 32 && data[pos] < 128) *charset = WSP_CT_UNKNOWN;
        else *charset = wsp_integer_read(data, end, pos, &cs) && cs < 0xFFFF ? static_cast<std::uint16_t>(cs) : WSP_CT_UNKNOWN;
        return;
      }
      if (token == WSP_PARAM_Q) {
        std::uint32_t q;
        if (!uintvar_decode(data, end, &pos, &q)) return;
        continue;
      }
      if (!wsp_value_skip(data, end, &pos)) return;
    } else {
      if (!wsp_value_skip(data, end, &pos) || !wsp_value_skip(data, end, &pos)) return;
    }
  }
}

const char* wsp_content_type_name(std::uint32_t code) {
  return code < kContentTypes.size() ? kContentTypes[code] : nullptr;
}

int wsp_content_type_code(const char* text) {
  if (!text) return -1;
  for (std::size_t i = 0; i < kContentTypes.size(); ++i)
    if (strcasecmp(text, kContentTypes[i]) == 0) return static_cast<int>(i);
  return -1;
}

std::int64_t wsp_hdr_cache_expiry(const std::uint8_t* data, std::size_t length, std::uint8_t plain,
                                  std::int64_t request_time, std::int64_t response_time) {
  const std::int64_t now = browser_time_now();
  const std::int64_t delay = response_time - request_time;
  const std::int64_t gateway_offset = browser_gateway_clock_offset();
  const std::int64_t offset = gateway_offset ? gateway_offset - delay / 2 : 0;
  bool found = false;
  std::int64_t date = header_int(data, length, plain, WSP_HDR_DATE, &found);
  if (!found) date = response_time;

  // Freshness lifetime: max-age, else Expires - Date, else a tenth of the time since
  // Last-Modified, else a day.
  std::int64_t freshness = -1;
  bool known = false;
  WspHdrReader r;
  wsp_hdr_reader_init(&r, data, length, plain);
  while (!known && wsp_hdr_find(&r, WSP_HDR_CACHE_CONTROL)) {
    freshness = wsp_hdr_max_age(&r);
    known = freshness >= 0;
  }
  if (!known) {
    const std::int64_t expires = header_int(data, length, plain, WSP_HDR_EXPIRES, &known);
    if (known) freshness = expires - date;
  }
  if (!known) {
    const std::int64_t modified = header_int(data, length, plain, WSP_HDR_LAST_MODIFIED, &known);
    if (known) freshness = static_cast<std::uint32_t>(now - offset - modified) / 10;
  }
  if (!known) freshness = WSP_DEFAULT_LIFETIME;

  std::int64_t age = header_int(data, length, plain, WSP_HDR_AGE, &found);
  if (!found) age = 0;
  std::int64_t apparent = response_time - offset - date;
  if (apparent < 0) apparent = 0;
  if (apparent > age) age = apparent;
  const std::int64_t current_age = (now - response_time) + delay + age;
  if (current_age > freshness) return now;
  return now - current_age + freshness;
}

bool wsp_hdr_cacheable(const std::uint8_t* data, std::size_t length, std::uint8_t plain) {
  std::uint16_t type = 0, charset = 0;
  wsp_hdr_content_type_get(data, length, plain, &type, &charset);
  if (type == kCtWtlsCaCertificate) return false;
  WspHdrReader r;
  wsp_hdr_reader_init(&r, data, length, plain);
  if (wsp_hdr_find(&r, WSP_HDR_VARY)) return false;
  wsp_hdr_reader_init(&r, data, length, plain);
  while (wsp_hdr_find(&r, WSP_HDR_CACHE_CONTROL)) {
    const WspValue& v = r.current.value;
    if (v.kind != WspValueKind::kShortInteger) continue;
    const std::uint8_t directive = data[v.start] & 0x7F;
    if (directive == kCcNoCache || directive == kCcNoStore || directive == kCcMustRevalidate) return false;
  }
  return true;
}

bool url_is_http(const char* url) {
  const int scheme = url_scheme_index(url);
  return scheme == 0 || scheme == 1;
}
