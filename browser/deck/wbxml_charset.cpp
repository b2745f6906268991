#include "browser/deck/wbxml_charset.h"

std::uint32_t utf8_decode_char(const std::uint8_t* b, std::uint32_t avail, Ucs2Char* out) {
  if (avail == 0) return 0;
  const std::uint8_t lead = b[0];
  const auto cont = [](std::uint8_t c) { return (c & 0xC0) == 0x80; };
  if (lead < 0x80) {
    *out = lead;
    return 1;
  }
  if (lead >= 0xC0 && lead <= 0xDF) {
    if (avail < 2 || !cont(b[1])) return 0;
    *out = static_cast<Ucs2Char>((lead & 0x1F) << 6 | (b[1] & 0x3F));
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (avail < 3 || !cont(b[1]) || !cont(b[2])) return 0;
    *out = static_cast<Ucs2Char>(lead << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F));
    return 3;
  }
  return 0;
}

std::uint32_t charset_decode_char(const std::uint8_t* bytes, std::uint32_t avail, Ucs2Char* out,
                                  std::uint16_t mib) {
  switch (mib) {
    case MIB_ISO_8859_1:
      if (avail < 1) return 0;
      *out = bytes[0];
      return 1;
    case MIB_UTF_8:
      return utf8_decode_char(bytes, avail, out);
    case MIB_UCS_2:
      if (avail < 2) return 0;
      *out = static_cast<Ucs2Char>(bytes[0] << 8 | bytes[1]);
      return 2;
    default:
      return 0;
  }
}

std::uint32_t utf8_encode_char(Ucs2Char ch, std::uint8_t* out) {
  if (ch < 0x80) {
    out[0] = static_cast<std::uint8_t>(ch);
    return 1;
  }
  if (ch < 0x800) {
    out[0] = static_cast<std::uint8_t>(0xC0 | ch >> 6);
    out[1] = static_cast<std::uint8_t>(0x80 | (ch & 0x3F));
    return 2;
  }
  out[0] = static_cast<std::uint8_t>(0xE0 | ch >> 12);
  out[1] = static_cast<std::uint8_t>(0x80 | (ch >> 6 & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | (ch & 0x3F));
  return 3;
}

std::uint32_t ucs2_utf8_length(const Ucs2Char* text) {
  std::uint32_t n = 0;
  for (; text && *text; ++text) n += *text < 0x80 ? 1 : *text < 0x800 ? 2 : 3;
  return n;
}

namespace {

bool walk_terminated(const std::uint8_t* bytes, std::uint32_t avail, std::uint16_t mib, std::uint32_t* chars,
                     std::uint32_t* used_bytes) {
  std::uint32_t pos = 0, count = 0;
  for (;;) {
    Ucs2Char ch;
    const std::uint32_t used = charset_decode_char(bytes + pos, avail - pos, &ch, mib);
    if (used == 0) return false;
    pos += used;
    if (ch == 0) break;
    ++count;
  }
  *chars = count;
  *used_bytes = pos;
  return true;
}

}  // namespace

std::uint32_t text_byte_length(const std::uint8_t* bytes, std::uint32_t avail, std::uint16_t mib) {
  std::uint32_t chars, used;
  return bytes && walk_terminated(bytes, avail, mib, &chars, &used) ? used : 0;
}

std::uint32_t text_char_count(const std::uint8_t* bytes, std::uint32_t avail, std::uint16_t mib) {
  std::uint32_t chars, used;
  return bytes && walk_terminated(bytes, avail, mib, &chars, &used) ? chars : 0;
}

std::uint32_t text_char_count_in(const WbxmlReader* r, std::uint32_t n, std::uint16_t mib) {
  if (!r->data) return 0;
  const std::uint32_t avail = wbxml_remaining(r);
  const std::uint8_t* p = r->data + r->position;
  std::uint32_t pos = 0, count = 0;
  while (pos < n && pos < avail) {
    Ucs2Char ch;
    const std::uint32_t used = charset_decode_char(p + pos, avail - pos, &ch, mib);
    if (used == 0) break;
    pos += used;
    ++count;
  }
  return count;
}
