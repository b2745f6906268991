// The decoder's view of the caller's bytes: reads never pass the end (a read there gives 0),
// so an early end is found from the position, never from the bytes read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

class PngSource {
 public:
  PngSource(const std::uint8_t* start, std::size_t length) : start_(start), length_(start ? length : 0) {}

  std::uint8_t read_byte() { return pos_ < length_ ? start_[pos_++] : 0; }
  // Copies up to n bytes, fewer at the end; returns how many.
  std::size_t read(std::uint8_t* out, std::size_t n) {
    n = std::min(n, left());
    if (n) std::memcpy(out, start_ + pos_, n);
    pos_ += n;
    return n;
  }
  std::uint32_t read_be32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | read_byte();
    return v;
  }
  void skip(std::size_t n) { pos_ += std::min(n, left()); }
  std::size_t position() const { return pos_; }
  void seek(std::size_t pos) { pos_ = std::min(pos, length_); }
  void reset() { pos_ = 0; }
  std::size_t left() const { return length_ - pos_; }
  const std::uint8_t* at(std::size_t pos) const { return start_ + pos; }

 private:
  const std::uint8_t* start_;
  std::size_t length_;
  std::size_t pos_ = 0;
};
