// Test helpers: TEXT and code-page records built byte by byte, as a language package holds
// them, and the text hooks pointing at them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/lib/text_id.h"

namespace text_test {

struct TextRecordLayout {
  std::uint32_t language;
  std::uint8_t flags;
  std::uint8_t group;
  std::uint16_t count;  // texts in the table, as the reader must derive them
  std::map<std::uint16_t, std::vector<std::uint8_t>> texts;  // stored bytes by text number
  std::uint8_t unit = 1;  // bytes per stored length unit (2 for 16-bit storage)
};

inline void put_le16(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x) {
  v[at] = static_cast<std::uint8_t>(x);
  v[at + 1] = static_cast<std::uint8_t>(x >> 8);
}
inline void put_le32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}

inline std::vector<std::uint8_t> text_record(const TextRecordLayout& s) {
  const std::size_t groups = (s.count - 1u) / s.group;
  std::vector<std::uint8_t> data;
  std::vector<std::uint16_t> group_start;
  std::vector<std::uint8_t> lengths(s.count, 0);
  for (std::uint16_t k = 0; k < s.count; ++k) {
    if (k % s.group == 0 && k != 0) group_start.push_back(static_cast<std::uint16_t>(data.size()));
    auto it = s.texts.find(k);
    if (it == s.texts.end()) continue;
    lengths[k] = static_cast<std::uint8_t>(it->second.size() / s.unit);
    data.insert(data.end(), it->second.begin(), it->second.end());
  }
  std::vector<std::uint8_t> r(16 + 2 * groups + s.count + data.size(), 0);
  put_le32(r, 0, s.language);
  put_le32(r, 4, static_cast<std::uint32_t>(r.size()));
  r[12] = s.flags;
  r[13] = s.group;
  for (std::size_t g = 0; g < groups; ++g) put_le16(r, 16 + 2 * g, group_start[g]);
  for (std::size_t k = 0; k < s.count; ++k) r[16 + 2 * groups + k] = lengths[k];
  std::copy(data.begin(), data.end(), r.begin() + static_cast<std::ptrdiff_t>(16 + 2 * groups + s.count));
  return r;
}

inline std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
inline std::vector<std::uint8_t> wide_bytes(const std::u16string& s) {
  std::vector<std::uint8_t> v;
  for (char16_t c : s) {
    v.push_back(static_cast<std::uint8_t>(c));
    v.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return v;
}

// A code page: Latin-1 identity except byte 0x80, the euro sign.
inline std::vector<std::uint8_t> codepage_record() {
  std::vector<std::uint8_t> r(16 + 512, 0);
  put_le32(r, 0, 1);
  put_le32(r, 4, static_cast<std::uint32_t>(r.size()));
  for (int b = 0; b < 256; ++b) put_le16(r, 16 + 2 * b, static_cast<std::uint16_t>(b == 0x80 ? 0x20AC : b));
  return r;
}

// The package the hooks serve: records by language, in insertion order, and the code page.
struct Package {
  std::vector<std::vector<std::uint8_t>> records;
  std::vector<std::uint8_t> codepage;
};
inline Package*& package() {
  static Package* p = nullptr;
  return p;
}

// The UI's state words the hooks serve.
inline std::array<std::uint16_t, 256>& words() {
  static std::array<std::uint16_t, 256> w{};
  return w;
}

inline void install(Package& p) {
  package() = &p;
  words() = {};
  TextHooks h;
  h.ui_word_get = [](int n) { return words()[static_cast<std::size_t>(n)]; };
  h.ui_word_set = [](int n, std::uint16_t v) { words()[static_cast<std::size_t>(n)] = v; };
  h.text_record = [](std::uint32_t language) -> const std::uint8_t* {
    for (auto& r : package()->records)
      if (r[0] == static_cast<std::uint8_t>(language) && r[1] == 0) return r.data();
    return nullptr;
  };
  h.codepage_record = []() -> const std::uint8_t* {
    return package()->codepage.empty() ? nullptr : package()->codepage.data();
  };
  text_hooks_set(h);
  codepage_load();
}

}  // namespace text_test
