// Test helper: zip archives built in memory, stored or deflated.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace jvm::testutil {

inline void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(x & 0xFF);
  v.push_back((x >> 8) & 0xFF);
}
inline void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

inline std::vector<uint8_t> deflate_raw(const std::string& s) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(s.size() + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
  z.avail_in = static_cast<uInt>(s.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Entry {
  std::string name, data;
  bool deflated;
};

// A zip archive built by hand: local headers, data, central directory, end record.
inline std::vector<uint8_t> make_zip(const std::vector<Entry>& entries) {
  std::vector<uint8_t> z, cd;
  for (const Entry& e : entries) {
    std::vector<uint8_t> body = e.deflated ? deflate_raw(e.data) : std::vector<uint8_t>(e.data.begin(), e.data.end());
    uint32_t local = static_cast<uint32_t>(z.size());
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    put32(z, 0x04034b50); put16(z, 20); put16(z, 0); put16(z, e.deflated ? 8 : 0);
    put32(z, 0); put32(z, crc); put32(z, static_cast<uint32_t>(body.size()));
    put32(z, static_cast<uint32_t>(e.data.size())); put16(z, static_cast<uint32_t>(e.name.size())); put16(z, 0);
    z.insert(z.end(), e.name.begin(), e.name.end());
    z.insert(z.end(), body.begin(), body.end());
    put32(cd, 0x02014b50); put16(cd, 20); put16(cd, 20); put16(cd, 0); put16(cd, e.deflated ? 8 : 0);
    put32(cd, 0); put32(cd, crc); put32(cd, static_cast<uint32_t>(body.size()));
    put32(cd, static_cast<uint32_t>(e.data.size())); put16(cd, static_cast<uint32_t>(e.name.size()));
    put16(cd, 0); put16(cd, 0); put16(cd, 0); put16(cd, 0); put32(cd, 0); put32(cd, local);
    cd.insert(cd.end(), e.name.begin(), e.name.end());
  }
  uint32_t cd_off = static_cast<uint32_t>(z.size());
  z.insert(z.end(), cd.begin(), cd.end());
  put32(z, 0x06054b50); put16(z, 0); put16(z, 0);
  put16(z, static_cast<uint32_t>(entries.size())); put16(z, static_cast<uint32_t>(entries.size()));
  put32(z, static_cast<uint32_t>(cd.size())); put32(z, cd_off); put16(z, 0);
  return z;
}

}  // namespace jvm::testutil
