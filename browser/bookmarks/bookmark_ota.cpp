#include <cstring>

#include "browser/bookmarks/bookmark_exchange.h"
#include "browser/deck/wbxml_reader.h"
#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"

namespace {

// Token values of the over-the-air settings and bookmarks language.
constexpr std::uint8_t kEnd = 0x01, kStrI = 0x03;
constexpr std::uint8_t kCharList = 0x05, kChar = 0x06, kParm = 0x07;
constexpr std::uint8_t kHasAttrs = 0x80, kHasContent = 0x40, kTagMask = 0x3F;
constexpr std::uint8_t kAttrName = 0x15, kAttrUrl = 0x17, kAttrValue = 0x11, kTypeBookmark = 0x7F;
// Global tokens that carry data of their own.
constexpr std::uint8_t kSwitchPage = 0x00, kEntity = 0x02, kLiteral = 0x04, kExtI0 = 0x40, kExtI2 = 0x42,
                       kPi = 0x43, kExtT0 = 0x80, kExtT2 = 0x82, kStrT = 0x83, kOpaque = 0xC3;

constexpr std::uint8_t kPushHead[] = {0x01, 0x06, 0x2D, 0x1F, 0x2B};
constexpr std::uint8_t kPushCharsetUtf8[] = {0x81, 0xEA};
constexpr std::uint8_t kWbxml8[] = {0x00, 0x01, 0x00};
constexpr std::uint8_t kWbxmlUcs2[] = {0x01, 0x01, 0x87, 0x68, 0x00};
constexpr std::uint8_t kOpenBookmark[] = {0x45, 0xC6, kTypeBookmark, kEnd, 0x87, kAttrName, kAttrValue, kStrI};
constexpr std::uint8_t kToUrl[] = {kEnd, 0x87, kAttrUrl, kAttrValue, kStrI};
constexpr std::uint8_t kClose[] = {kEnd, kEnd, kEnd};

std::uint8_t* put(std::uint8_t* p, const std::uint8_t* b, std::size_t n) {
  std::memcpy(p, b, n);
  return p + n;
}

std::uint8_t* put_text(std::uint8_t* p, const Ucs2Char* t, std::uint16_t n, bool wide) {
  for (std::uint16_t i = 0; i < n; ++i) {
    if (wide) {
      store_be16(p, t[i]);
      p += 2;
    } else {
      *p++ = static_cast<std::uint8_t>(t[i]);
    }
  }
  if (wide) *p++ = 0;
  *p++ = 0;
  return p;
}

// The reading side: one document's reader, its charset and the two values found.
struct Decoder {
  WbxmlReader r;
  std::uint16_t charset;
  Ucs2Char* url = nullptr;
  Ucs2Char* name = nullptr;
};

bool byte(Decoder& d, std::uint8_t* b) { return wbxml_read_byte(&d.r, b); }

// An inline string in the document's charset as a new text into *out, unless out is null or
// *out holds a value already (only the first value of each kind counts). Charsets other than
// UTF-8 and UCS-2 are read as 8-bit text.
bool read_string(Decoder& d, Ucs2Char** out) {
  const std::uint32_t start = wbxml_get_pos(&d.r);
  std::uint32_t units = 0;
  for (;;) {
    Ucs2Char c = 0;
    if (!wbxml_read_char(&d.r, &c, d.charset)) return false;
    if (c == 0) break;
    if (++units > 0xFFFE) return false;
  }
  if (!out || *out) return true;
  auto* t = static_cast<Ucs2Char*>(os_mem_alloc((units + 1) * sizeof(Ucs2Char)));
  WbxmlReader again = d.r;
  wbxml_set_pos(&again, start);
  for (std::uint32_t i = 0; i < units; ++i) wbxml_read_char(&again, &t[i], d.charset);
  t[units] = 0;
  *out = t;
  return true;
}

bool skip_string(Decoder& d) { return read_string(d, nullptr); }

// Skips the data a global token carries; false on a truncated one.
bool skip_global_data(Decoder& d, std::uint8_t t) {
  std::uint32_t n = 0;
  switch (t) {
    case kSwitchPage: {
      std::uint8_t b;
      return byte(d, &b);
    }
    case kStrI:
    case kExtI0:
    case kExtI0 + 1:
    case kExtI2:
      return skip_string(d);
    case kEntity:
    case kLiteral:
    case kStrT:
    case kExtT0:
    case kExtT0 + 1:
    case kExtT2:
      return wbxml_read_mb_u_int32(&d.r, &n);
    case kOpaque:
      if (!wbxml_read_mb_u_int32(&d.r, &n) || n > wbxml_remaining(&d.r)) return false;
      wbxml_skip(&d.r, n);
      return true;
    default:
      return true;
  }
}

// An attribute list up to its END: the first token decides what the list holds. Values are
// kept only when keep is set (inside a bookmark, or at the top).
bool read_attributes(Decoder& d, bool* bookmark, bool keep = true) {
  std::uint8_t t = 0;
  if (!byte(d, &t)) return false;
  if (t == kAttrName || t == kAttrUrl) {
    std::uint8_t v = 0, s = 0;
    if (!byte(d, &v) || !byte(d, &s) || v != kAttrValue || s != kStrI) return false;
    if (!read_string(d, !keep ? nullptr : t == kAttrName ? &d.name : &d.url)) return false;
    if (!byte(d, &t)) return false;
  } else if (t == kTypeBookmark) {
    if (bookmark) *bookmark = true;
    if (!byte(d, &t)) return false;
  }
  while (t != kEnd) {
    if (t == kPi) return false;
    if (!skip_global_data(d, t) || !byte(d, &t)) return false;
  }
  return true;
}

bool skip_content(Decoder& d, std::uint16_t depth);

// A token that is not an element of ours: global data, a processing instruction, or an
// element (a literal one too) skipped with its attributes and content.
bool skip_token(Decoder& d, std::uint8_t t, std::uint16_t depth) {
  const std::uint8_t tag = t & kTagMask;
  if (t == kPi) return read_attributes(d, nullptr, false);
  if (tag < kLiteral) return skip_global_data(d, t);
  if (tag == kLiteral) {
    std::uint32_t index = 0;
    if (!wbxml_read_mb_u_int32(&d.r, &index)) return false;
  }
  if (depth + 1 >= BOOKMARK_OTA_DEPTH_MAX) return false;
  if ((t & kHasAttrs) && !read_attributes(d, nullptr, false)) return false;
  if ((t & kHasContent) && !skip_content(d, depth + 1)) return false;
  return true;
}

// Content up to the END of the element whose tag was read.
bool skip_content(Decoder& d, std::uint16_t depth) {
  std::uint8_t t = 0;
  for (;;) {
    if (!byte(d, &t)) return false;
    if (t == kEnd) return true;
    if (!skip_token(d, t, depth)) return false;
  }
}

// Elements until END; at the top, the end of the document ends them too (after one at least).
bool read_elements(Decoder& d, std::uint16_t depth) {
  if (depth >= BOOKMARK_OTA_DEPTH_MAX) return false;
  for (bool any = false;; any = true) {
    std::uint8_t t = 0;
    if (!byte(d, &t)) return depth == 0 && any;
    const std::uint8_t tag = t & kTagMask;
    if (t == kEnd) return true;
    const bool attrs = t & kHasAttrs, content = t & kHasContent;
    if (tag == kCharList) {
      if (!content || attrs) return false;
      if (!read_elements(d, depth + 1)) return false;
    } else if (tag == kChar) {
      if (!attrs) return false;
      bool bookmark = false;
      if (!read_attributes(d, &bookmark)) return false;
      if (content && !(bookmark ? read_elements(d, depth + 1) : skip_content(d, depth + 1))) return false;
    } else if (tag == kParm) {
      if (!attrs || content) return false;
      if (!read_attributes(d, nullptr)) return false;
    } else if (!skip_token(d, t, depth)) {
      return false;
    }
  }
}

Ucs2Char* empty_text() {
  auto* t = static_cast<Ucs2Char*>(os_mem_alloc(sizeof(Ucs2Char)));
  t[0] = 0;
  return t;
}

}  // namespace

bool bookmark_ota_encode(const Ucs2Char* url, const Ucs2Char* name, BookmarkDocument* out) {
  const std::uint16_t u = url ? ucs2_strlen(url) : 0, n = name ? ucs2_strlen(name) : 0;
  bool wide = false;
  for (std::uint16_t i = 0; i < n; ++i) wide = wide || name[i] > 0xFF;
  const std::uint32_t length = wide ? 73u + 2u * (n + u) : 69u + n + u;
  if (length > 0xFFFF) return false;
  auto* doc = static_cast<std::uint8_t*>(os_mem_alloc(length));
  std::uint8_t* p = put(doc, kPushHead, sizeof kPushHead);
  p = put(p, reinterpret_cast<const std::uint8_t*>(BOOKMARK_CONTENT_TYPE), sizeof BOOKMARK_CONTENT_TYPE);
  p = put(p, kPushCharsetUtf8, sizeof kPushCharsetUtf8);
  p = wide ? put(p, kWbxmlUcs2, sizeof kWbxmlUcs2) : put(p, kWbxml8, sizeof kWbxml8);
  p = put(p, kOpenBookmark, sizeof kOpenBookmark);
  p = put_text(p, name, n, wide);
  p = put(p, kToUrl, sizeof kToUrl);
  p = put_text(p, url, u, wide);
  p = put(p, kClose, sizeof kClose);
  out->bytes = doc;
  out->length = static_cast<std::uint16_t>(p - doc);
  return true;
}

bool bookmark_ota_decode(const std::uint8_t* body, std::uint32_t length, Ucs2Char** url, Ucs2Char** name) {
  *url = *name = nullptr;
  if (!body) return false;
  Decoder d;
  wbxml_reader_init(&d.r, body, length, MIB_ISO_8859_1);
  std::uint8_t version = 0;
  std::uint32_t public_id = 0, value = 0;
  bool ok = byte(d, &version) && wbxml_read_mb_u_int32(&d.r, &public_id);
  if (ok && public_id == 0) ok = wbxml_read_mb_u_int32(&d.r, &value);
  std::uint32_t charset = MIB_ISO_8859_1;
  if (ok && version != 0) ok = wbxml_read_mb_u_int32(&d.r, &charset);
  d.charset = charset == MIB_UCS_2 || charset == MIB_UTF_8 ? static_cast<std::uint16_t>(charset) : MIB_ISO_8859_1;
  std::uint32_t table = 0;
  if (ok) ok = wbxml_read_mb_u_int32(&d.r, &table) && table <= wbxml_remaining(&d.r);
  if (ok) {
    wbxml_skip(&d.r, table);
    ok = read_elements(d, 0);
  }
  if (!ok) {
    os_mem_free(d.url);
    os_mem_free(d.name);
    return false;
  }
  *url = d.url ? d.url : empty_text();
  *name = d.name ? d.name : empty_text();
  return true;
}
