// Bit fields of the over-the-air ringing-tone stream (read by the ringing-tone converter, written
// by the Java notes): most significant bit first, running on
// across byte boundaries. Any task; no state of their own.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the next field goes. Fields that would pass the capacity are dropped and counted in
// overflow, so a short buffer is never written past.
struct OtaBitWriter {
  std::uint8_t* out = nullptr;
  std::size_t capacity = 0;
  std::size_t pos = 0;    // byte being written
  unsigned bit = 0;       // bits of it used, 0-7
  bool overflow = false;
  // Bytes started so far.
  std::size_t length() const { return pos + (bit != 0 ? 1 : 0); }
};

// ORs the low `width` (1-8) bits of value into the stream; each new byte is cleared when it
// is started.
void ota_bits_put(std::uint32_t value, unsigned width, OtaBitWriter* writer);
// Pads the current byte with zero bits.
void ota_bits_align(OtaBitWriter* writer);

// The next field of `width` bits (0-32) at *byte_pos / *bit_offset, advancing both. Width 0
// skips to the next byte boundary when inside a byte. Bytes at or beyond length read as 0.
std::uint32_t ota_bits_get(const std::uint8_t* stream, std::size_t* byte_pos, unsigned* bit_offset,
                           std::size_t length, unsigned width);
