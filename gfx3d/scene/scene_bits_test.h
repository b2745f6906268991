// Bit writers for hand-made scene files and packed meshes in the tests.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

// Most significant bit first, as scene files are.
struct MsbWriter {
  std::vector<std::uint8_t> bytes;
  std::uint64_t bits = 0;
  MsbWriter& put(std::uint64_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if ((bits & 7) == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<std::uint8_t>(0x80 >> (bits & 7));
      ++bits;
    }
    return *this;
  }
  MsbWriter& putf(float f) { return put(std::bit_cast<std::uint32_t>(f), 32); }
  MsbWriter& align() {
    bits = (bits + 7) & ~std::uint64_t{7};
    return *this;
  }
  MsbWriter& raw(const std::vector<std::uint8_t>& b) {
    align();
    bytes.insert(bytes.end(), b.begin(), b.end());
    bits += 8 * b.size();
    return *this;
  }
};

// Least significant bit first, as packed meshes are.
struct LsbWriter {
  std::vector<std::uint8_t> bytes;
  std::uint64_t bits = 0;
  LsbWriter& put(std::uint64_t value, int n) {
    for (int i = 0; i < n; ++i) {
      if ((bits & 7) == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<std::uint8_t>(1u << (bits & 7));
      ++bits;
    }
    return *this;
  }
  LsbWriter& putf(float f) { return put(std::bit_cast<std::uint32_t>(f), 32); }
};
