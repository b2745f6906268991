// Test helper: a language package put together byte by byte, independently of the generator.
#pragma once

#include <cstdint>
#include <vector>

#include "mmi/framework/gfx/ppm.h"
#include "port/byte_order.h"

namespace ppm_test {

using Bytes = std::vector<std::uint8_t>;

inline void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Record {
  std::uint32_t kind;
  Bytes data;
  std::uint32_t length_override = 0;  // 0: 8 + data
};

struct PackageBuilder {
  Bytes file;
  PackageBuilder(std::uint32_t magic = PPM_MAGIC, bool with_id = true) {
    put32(file, magic);
    for (int i = 0; i < 36; ++i) file.push_back(with_id ? (i < 4 ? "test"[i] : 0) : 0xFF);
    for (int i = 0; i < 4; ++i) file.push_back(with_id ? "v1\0\0"[i] : 0xFF);
  }
  std::size_t chunk(std::uint32_t tag, const std::vector<Record>& records, bool break_checksum = false) {
    const std::size_t at = file.size();
    Bytes c(4, 0);
    put32(c, 0);
    put32(c, tag);
    for (int i = 0; i < 8; ++i) c.push_back(static_cast<std::uint8_t>("CHUNK\0\0\0"[i]));
    for (const auto& r : records) {
      put32(c, r.kind);
      put32(c, r.length_override ? r.length_override : static_cast<std::uint32_t>(8 + r.data.size()));
      c.insert(c.end(), r.data.begin(), r.data.end());
      while (c.size() % 4) c.push_back(0xEE);
    }
    put32(c, 0);
    put32(c, 8);
    store_le32(&c[4], static_cast<std::uint32_t>(c.size()));
    std::uint32_t sum = 0;
    for (std::size_t i = 4; i < c.size(); i += 4) sum += load_le32(&c[i]);
    store_le32(&c[0], sum + (break_checksum ? 1 : 0));
    file.insert(file.end(), c.begin(), c.end());
    return at;
  }
  void filler(const char* name = "DUMFILE") {
    put32(file, 0);
    put32(file, 36);
    put32(file, 0);
    for (int i = 0; i < 8; ++i) file.push_back(static_cast<std::uint8_t>(i < 7 ? name[i] : 0));
    put32(file, 0);
    put32(file, 16);
    put32(file, 0);
    put32(file, 0);
  }
};

}  // namespace ppm_test
