// 32-bit words to and from bytes, most significant byte first (digests, check values).
#pragma once

#include <cstddef>
#include <cstdint>

#include "port/byte_order.h"

inline void be32_store_words(std::uint8_t* out, const std::uint32_t* words, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) store_be32(out + 4 * i, words[i]);
}
inline void be32_load_words(std::uint32_t* words, std::size_t count, const std::uint8_t* bytes) {
  for (std::size_t i = 0; i < count; ++i) words[i] = load_be32(bytes + 4 * i);
}
