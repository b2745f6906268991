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
  // A count, length or index in the file: where it is and how wide (2 or 4 bytes).
  struct Number {
    std::size_t at;
    uint8_t width;
  };
  std::vector<std::size_t> cp_offset;  // offset of each constant's tag byte (0: none)
  std::vector<std::string> utf8;
  std::vector<Method> methods;
  // Every count, length and constant-pool index outside the code bytes.
  std::vector<Number> numbers;
  bool ok = false;
};

// Walks a well-formed class file (the fixtures ecj made).
inline ClassMap walk(const std::vector<uint8_t>& d) {
  ClassMap m;
  std::size_t p = 8;
  auto u2 = [&](std::size_t at) { return static_cast<uint32_t>((d[at] << 8) | d[at + 1]); };
  auto u4 = [&](std::size_t at) { return (u2(at) << 16) | u2(at + 2); };
  auto num = [&](std::size_t at, uint8_t width) { m.numbers.push_back({at, width}); };
  num(p, 2);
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
        num(p + 1, 2);
        m.utf8[i].assign(reinterpret_cast<const char*>(&d[p + 3]), len);
        p += 3 + len;
        break;
      }
      case 9: case 10: case 11: case 12: num(p + 1, 2); num(p + 3, 2); p += 5; break;
      case 3: case 4: p += 5; break;
      case 5: case 6: p += 9; i++; break;
      case 7: case 8: num(p + 1, 2); p += 3; break;
      default: return m;
    }
  }
  num(p + 2, 2);  // this_class
  num(p + 4, 2);  // super_class
  p += 6;
  num(p, 2);
  for (uint32_t i = 0, ni = u2(p); i < ni; i++) num(p + 2 + 2 * i, 2);
  p += 2 + 2 * u2(p);
  // An attribute table at p: its count, each name and length, and inside a Code attribute
  // the frame sizes, the code length, the handlers and the nested table.
  auto attributes = [&](auto& self, std::size_t at, ClassMap::Method* me) -> std::size_t {
    num(at, 2);
    uint32_t na = u2(at);
    at += 2;
    for (uint32_t a = 0; a < na; a++) {
      num(at, 2);
      num(at + 2, 4);
      uint32_t len = u4(at + 2);
      const std::string& name = m.utf8[u2(at)];
      std::size_t body = at + 6;
      if (me && name == "Code") {
        me->max_stack = body;
        me->code_len = u4(body + 4);
        me->code = body + 8;
        num(body, 2);
        num(body + 2, 2);
        num(body + 4, 4);
        std::size_t h = me->code + me->code_len;
        num(h, 2);
        uint32_t nh = u2(h);
        for (uint32_t k = 0; k < nh * 4; k++) num(h + 2 + 2 * k, 2);
        self(self, h + 2 + 8 * nh, nullptr);
      } else if (name == "LineNumberTable" || name == "LocalVariableTable" || name == "SourceFile" ||
                 name == "ConstantValue" || name == "Exceptions" || name == "InnerClasses") {
        for (uint32_t k = 0; k + 2 <= len; k += 2) num(body + k, 2);
      }
      at = body + len;
    }
    return at;
  };
  for (int kind = 0; kind < 2; kind++) {
    num(p, 2);
    uint32_t count = u2(p);
    p += 2;
    for (uint32_t i = 0; i < count; i++) {
      ClassMap::Method me;
      me.name = m.utf8[u2(p + 2)];
      num(p + 2, 2);
      num(p + 4, 2);
      p = attributes(attributes, p + 6, kind == 1 ? &me : nullptr);
      if (kind == 1) m.methods.push_back(me);
    }
  }
  attributes(attributes, p, nullptr);
  m.ok = true;
  return m;
}

}  // namespace jvm::testutil
