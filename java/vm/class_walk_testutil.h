// Test helper: where things are in a class file, so tests can damage them on purpose.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace jvm::testutil {

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& d) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
}

struct ClassMap {
  struct Method {
    std::string name;
    std::size_t max_stack = 0;  // offset of max_stack; max_locals follows, then the length
    std::size_t code = 0;       // offset of the first code byte
    uint32_t code_len = 0;
  };
  std::vector<std::size_t> cp_offset;  // offset of each constant's tag byte (0: none)
  std::vector<std::string> utf8;
  std::vector<Method> methods;
  bool ok = false;
};

// Walks a well-formed class file (the fixtures ecj made).
inline ClassMap walk(const std::vector<uint8_t>& d) {
  ClassMap m;
  std::size_t p = 8;
  auto u2 = [&](std::size_t at) { return static_cast<uint32_t>((d[at] << 8) | d[at + 1]); };
  auto u4 = [&](std::size_t at) { return (u2(at) << 16) | u2(at + 2); };
  uint32_t n = u2(p);
  p += 2;
  m.cp_offset.assign(n, 0);
  m.utf8.assign(n, "");
  for (uint32_t i = 1; i < n; i++) {
    m.cp_offset[i] = p;
    uint8_t tag = d[p];
    switch (tag) {
      case 1: {
        uint32_t len = u2(p + 1);
        m.utf8[i].assign(reinterpret_cast<const char*>(&d[p + 3]), len);
        p += 3 + len;
        break;
      }
      case 3: case 4: case 9: case 10: case 11: case 12: p += 5; break;
      case 5: case 6: p += 9; i++; break;
      case 7: case 8: p += 3; break;
      default: return m;
    }
  }
  p += 6;
  p += 2 + 2 * u2(p);
  for (int kind = 0; kind < 2; kind++) {
    uint32_t count = u2(p);
    p += 2;
    for (uint32_t i = 0; i < count; i++) {
      ClassMap::Method me;
      me.name = m.utf8[u2(p + 2)];
      uint32_t na = u2(p + 6);
      p += 8;
      for (uint32_t a = 0; a < na; a++) {
        uint32_t len = u4(p + 2);
        if (kind == 1 && m.utf8[u2(p)] == "Code") {
          me.max_stack = p + 6;
          me.code_len = u4(p + 10);
          me.code = p + 14;
        }
        p += 6 + len;
      }
      if (kind == 1) m.methods.push_back(me);
    }
  }
  m.ok = true;
  return m;
}

}  // namespace jvm::testutil
