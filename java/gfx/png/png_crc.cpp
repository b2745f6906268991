/*
 * Advances a CRC register over a byte range, one table lookup per byte. The caller supplies the
 * start value and complements the final register, so one chunk can be run in several calls.
 */
#include "java/gfx/png/png_crc.h"

#include <array>

namespace {

// Built on first use.
const std::array<std::uint32_t, 256>& table() {
  static const std::array<std::uint32_t, 256> t = [] {
    std::array<std::uint32_t, 256> v{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      v[n] = c;
    }
    return v;
  }();
  return t;
}

}  // namespace

std::uint32_t png_crc_update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t n) {
  const auto& t = table();
  for (std::size_t i = 0; i < n; ++i) crc = t[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}
