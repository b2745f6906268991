// Bounded byte access for the primitive packers and unpackers. A writer fills a block whose
// size was computed first; a reader never reads past the end of the block it was given:
// a read beyond it yields zeros and marks the reader short, so an unpacker can tell a
// truncated block from a whole one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "port/byte_order.h"

namespace wap_prim {

class Writer {
 public:
  Writer(std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  void u8(std::uint32_t v) {
    if (room(1)) p_[pos_] = static_cast<std::uint8_t>(v);
    pos_ += 1;
  }
  void be16(std::uint32_t v) {
    if (room(2)) store_be16(p_ + pos_, static_cast<std::uint16_t>(v));
    pos_ += 2;
  }
  void be32(std::uint32_t v) {
    if (room(4)) store_be32(p_ + pos_, v);
    pos_ += 4;
  }
  void le16(std::uint32_t v) {
    if (room(2)) store_le16(p_ + pos_, static_cast<std::uint16_t>(v));
    pos_ += 2;
  }
  void le32(std::uint32_t v) {
    if (room(4)) store_le32(p_ + pos_, v);
    pos_ += 4;
  }
  // In-process only: a pointer travels as the machine holds it.
  void ptr(const void* v) {
    const std::uintptr_t w = reinterpret_cast<std::uintptr_t>(v);
    if (room(sizeof w)) std::memcpy(p_ + pos_, &w, sizeof w);
    pos_ += sizeof w;
  }
  void bytes(const void* src, std::size_t count) {
    if (count && src && room(count)) std::memcpy(p_ + pos_, src, count);
    else if (count && room(count)) std::memset(p_ + pos_, 0, count);
    pos_ += count;
  }
  void zeros(std::size_t count) { bytes(nullptr, count); }
  std::size_t pos() const { return pos_; }

 private:
  bool room(std::size_t k) const { return pos_ + k <= n_; }
  std::uint8_t* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

class Reader {
 public:
  Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  std::uint8_t u8() { return take(1) ? p_[pos_ - 1] : 0; }
  std::uint16_t be16() { return take(2) ? load_be16(p_ + pos_ - 2) : 0; }
  std::uint32_t be32() { return take(4) ? load_be32(p_ + pos_ - 4) : 0; }
  std::uint16_t le16() { return take(2) ? load_le16(p_ + pos_ - 2) : 0; }
  std::uint32_t le32() { return take(4) ? load_le32(p_ + pos_ - 4) : 0; }
  void* ptr() {
    std::uintptr_t w = 0;
    if (take(sizeof w)) std::memcpy(&w, p_ + pos_ - sizeof w, sizeof w);
    return reinterpret_cast<void*>(w);
  }
  // Copies count bytes (zeros for what the block lacks).
  void bytes(void* dst, std::size_t count) {
    const std::size_t have = pos_ < n_ ? n_ - pos_ : 0;
    const std::size_t k = count < have ? count : have;
    if (k) std::memcpy(dst, p_ + pos_, k);
    if (k < count) {
      std::memset(static_cast<std::uint8_t*>(dst) + k, 0, count - k);
      short_ = true;
    }
    pos_ = (pos_ + count < n_) ? pos_ + count : n_;
  }
  void skip(std::size_t count) {
    if (count > remaining()) {
      short_ = true;
      pos_ = n_;
    } else {
      pos_ += count;
    }
  }
  const std::uint8_t* here() const { return p_ + pos_; }
  std::size_t remaining() const { return pos_ < n_ ? n_ - pos_ : 0; }
  bool whole() const { return !short_; }
  void mark_short() { short_ = true; }

 private:
  bool take(std::size_t k) {
    if (k > remaining()) {
      short_ = true;
      pos_ = n_;
      return false;
    }
    pos_ += k;
    return true;
  }
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  bool short_ = false;
};

}  // namespace wap_prim
