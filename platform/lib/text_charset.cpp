#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/lib/ucs2.h"

std::uint8_t text_charset_detect(const Ucs2Char* s) {
  if (!s) return kCharsetNone;
  std::uint8_t kind = kCharsetAscii;
  for (; *s; ++s) {
    if (*s > 0xFF) return kCharsetUtf8;
    if (*s > 0x7F) kind = kCharsetEightBit;
  }
  return kind;
}

std::uint8_t* text_encode_charset(std::uint8_t kind, const Ucs2Char* s) {
  if (!s || (kind != kCharsetAscii && kind != kCharsetEightBit && kind != kCharsetUtf8)) return nullptr;
  const std::uint16_t len = ucs2_strlen(s);
  if (kind == kCharsetUtf8) {
    const std::uint32_t size = 3u * len + 1;
    auto* out = static_cast<std::uint8_t*>(os_mem_alloc_nowait(size));
    if (!out) return nullptr;
    const Ucs2Char* src = s;
    std::uint8_t* dst = out;
    if (ucs2_to_utf8(&src, s + len, &dst, out + size) != 0) {
      os_mem_free(out);
      return nullptr;
    }
    return out;
  }
  auto* out = static_cast<std::uint8_t*>(os_mem_alloc_nowait(len + 1u));
  if (!out) return nullptr;
  for (std::uint16_t i = 0; i < len; ++i) out[i] = static_cast<std::uint8_t>(s[i]);
  out[len] = 0;
  return out;
}

Ucs2Char* text_decode_charset(std::uint8_t kind, const std::uint8_t* bytes, std::uint16_t len) {
  if (!bytes || !bytes[0] || len == 0) return nullptr;
  if (kind != kCharsetAscii && kind != kCharsetEightBit && kind != kCharsetUtf8) return nullptr;
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc_nowait(2u * (len + 1u)));
  if (!out) return nullptr;
  if (kind == kCharsetUtf8) {
    const std::uint8_t* src = bytes;
    Ucs2Char* dst = out;
    if (utf8_decode_n(&src, bytes + std::strlen(reinterpret_cast<const char*>(bytes)), &dst, out + len + 1, len) != 0) {
      os_mem_free(out);
      return nullptr;
    }
    return out;
  }
  std::uint16_t i = 0;
  for (; i < len && bytes[i]; ++i) out[i] = bytes[i];
  out[i] = 0;
  return out;
}

std::uint8_t text_charset_room(std::uint16_t max, const Ucs2Char* s, std::uint16_t* out) {
  if (!s) return 1;
  std::uint32_t measure = 0;
  if (text_charset_detect(s) == kCharsetUtf8) {
    for (; *s; ++s) measure += *s < 0x80 ? 1 : *s < 0x800 ? 2 : 3;
  } else {
    measure = ucs2_strlen(s);
  }
  if (measure > max) {
    *out = static_cast<std::uint16_t>(measure - max);
    return 0;
  }
  *out = static_cast<std::uint16_t>(max - measure);
  return 1;
}
