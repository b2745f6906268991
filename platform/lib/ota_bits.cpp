/*
 * Writes and reads bit fields one bit at a time, so a field may start at any bit and span bytes.
 * The write position lives in the caller's OtaBitWriter, the read position in two caller
 * variables.
 */
#include "platform/lib/ota_bits.h"

void ota_bits_put(std::uint32_t value, unsigned width, OtaBitWriter* w) {
  for (unsigned i = width; i-- > 0;) {
    if (w->pos >= w->capacity) {
      w->overflow = true;
      return;
    }
    if (w->bit == 0) w->out[w->pos] = 0;
    // From bit 6, value 5 in width 3 ends this byte with 1, 0 and opens the next as 0x80.
    if ((value >> i) & 1U) w->out[w->pos] |= static_cast<std::uint8_t>(0x80U >> w->bit);
    if (++w->bit == 8) {
      w->bit = 0;
      ++w->pos;
    }
  }
}

void ota_bits_align(OtaBitWriter* w) {
  if (w->bit != 0) {
    w->bit = 0;
    ++w->pos;
  }
}

std::uint32_t ota_bits_get(const std::uint8_t* stream, std::size_t* byte_pos, unsigned* bit_offset,
                           std::size_t length, unsigned width) {
  if (width == 0) {
    if (*bit_offset != 0) {
      *bit_offset = 0;
      ++*byte_pos;
    }
    return 0;
  }
  if (width > 32) width = 32;
  std::uint32_t v = 0;
  for (unsigned i = 0; i < width; ++i) {
    unsigned b = 0;
    if (*byte_pos < length) b = (stream[*byte_pos] >> (7 - *bit_offset)) & 1U;
    v = (v << 1) | b;
    if (++*bit_offset == 8) {
      *bit_offset = 0;
      ++*byte_pos;
    }
  }
  return v;
}
