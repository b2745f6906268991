/*
 * Converts between UTF-8 and UCS-2 and counts UTF-8 characters. utf8_to_ucs2 and utf8_length know
 * sequences of one to three bytes, while utf8_decode_n also steps over longer ones and stores
 * 0xFFFD for values beyond 16 bits. The two functions with an output limit advance the caller's
 * pointers even when they stop early. Continuation bytes are not checked, only masked.
 */
#include "platform/lib/ucs2.h"

// dst needs len + 1 units: plain ASCII gives one per byte, and the terminator follows.
std::uint16_t utf8_to_ucs2(Ucs2Char* dst, const std::uint8_t* src, std::uint16_t len) {
  std::uint16_t out = 0;
  std::uint16_t i = 0;
  while (i < len) {
    std::uint8_t lead = src[i];
    // Bounded by len: a sequence cut by it is not read past the end.
    int bytes = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : 2;
    if (i + bytes > len) break;
    if (lead < 0x80) {
      dst[out++] = lead;
      i += 1;
    } else if (lead >= 0xE0) {
      // The cast drops the lead's marker bits: 0xE2 << 12 is 0xE2000, of which 0x2000 stays.
      dst[out++] = static_cast<Ucs2Char>((lead << 12) | ((src[i + 1] & 0x3F) << 6) | (src[i + 2] & 0x3F));
      i += 3;
    } else {
      dst[out++] = static_cast<Ucs2Char>(((lead & 0x1F) << 6) | (src[i + 1] & 0x3F));
      i += 2;
    }
  }
  dst[out] = 0;
  return out;
}

std::uint16_t utf8_length(const std::uint8_t* s) {
  std::uint16_t count = 0;
  while (*s) {
    std::uint8_t lead = *s;
    ++count;
    if (lead < 0x80) {
      s += 1;
    } else if (lead < 0xE0) {
      // If the second byte is the terminator, only the lead is stepped over, so the loop still
      // sees the end.
      s += s[1] ? 2 : 1;
    } else {
      ++s;
      for (int k = 0; k < 2 && *s; ++k) ++s;
    }
  }
  return count;
}

std::uint8_t ucs2_to_utf8(const Ucs2Char** src, const Ucs2Char* src_end, std::uint8_t** dst,
                          const std::uint8_t* dst_limit) {
  const Ucs2Char* s = *src;
  std::uint8_t* d = *dst;
  std::uint8_t result = 0;
  for (; s < src_end; ++s) {
    Ucs2Char c = *s;
    int bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    // The limit is exclusive and the terminator needs its byte too.
    if (d + bytes >= dst_limit) {
      result = 255;
      break;
    }
    if (bytes == 1) {
      *d++ = static_cast<std::uint8_t>(c);
    } else if (bytes == 2) {
      *d++ = static_cast<std::uint8_t>(0xC0 | (c >> 6));
      *d++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    } else {
      *d++ = static_cast<std::uint8_t>(0xE0 | (c >> 12));
      *d++ = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
      *d++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    }
  }
  // Each stored character left at least one byte below the limit, so this is skipped only if dst
  // started at or beyond it.
  if (d < dst_limit) *d = 0;
  *src = s;
  *dst = d;
  return result;
}

std::uint8_t utf8_decode_n(const std::uint8_t** src, const std::uint8_t* src_end, Ucs2Char** dst,
                           const Ucs2Char* dst_limit, std::uint16_t n) {
  const std::uint8_t* s = *src;
  Ucs2Char* d = *dst;
  std::uint8_t result = 0;
  for (std::uint16_t count = 0; count < n && s < src_end; ++count) {
    std::uint8_t lead = *s;
    int more = lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
    if (s + 1 + more > src_end || d + 1 >= dst_limit) {
      result = 255;
      break;
    }
    // The mask shrinks as the sequence grows: 0x1F for one further byte, 0x0F for two, 0x07 for
    // three.
    std::uint32_t value = more ? (lead & (0x3Fu >> more)) : lead;
    for (int k = 1; k <= more; ++k) value = (value << 6) | (s[k] & 0x3F);
    *d++ = value > 0xFFFF ? 0xFFFD : static_cast<Ucs2Char>(value);
    s += 1 + more;
  }
  if (d < dst_limit) *d = 0;
  *src = s;
  *dst = d;
  return result;
}
