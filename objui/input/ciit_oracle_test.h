// Test support of the Chinese input suites: the characters Unihan (Debian's unicode-data)
// gives each toneless pinyin syllable, read here independently of the table generator, and
// the rule that skips a candidate equal to one of the four before it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/lib/ucs2.h"

namespace ciit_oracle {

using Chars = std::vector<Ucs2Char>;

// The candidates a stream gives after the rule that skips one equal to any of the four before.
inline Chars skip_recent(const Chars& stream) {
  Chars out;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    bool recent = false;
    for (std::size_t k = out.size() >= 4 ? out.size() - 4 : 0; k < out.size(); ++k) recent |= out[k] == stream[i];
    if (!recent) out.push_back(stream[i]);
  }
  return out;
}

inline std::vector<std::uint32_t> utf8(const std::string& s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    std::uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

// A kMandarin reading without its tone, u-umlaut as 'v'; empty when it is not plain letters.
inline std::string toneless(const std::string& reading) {
  static const std::map<std::uint32_t, char> base = {
      {0x101, 'a'}, {0xE1, 'a'},  {0x1CE, 'a'}, {0xE0, 'a'},  {0x113, 'e'}, {0xE9, 'e'},  {0x11B, 'e'},
      {0xE8, 'e'},  {0xEA, 'e'},  {0x12B, 'i'}, {0xED, 'i'},  {0x1D0, 'i'}, {0xEC, 'i'},  {0x14D, 'o'},
      {0xF3, 'o'},  {0x1D2, 'o'}, {0xF2, 'o'},  {0x16B, 'u'}, {0xFA, 'u'},  {0x1D4, 'u'}, {0xF9, 'u'},
      {0xFC, 'v'},  {0x1D6, 'v'}, {0x1D8, 'v'}, {0x1DA, 'v'}, {0x1DC, 'v'}, {0x1E3F, 'm'}, {0x144, 'n'},
      {0x148, 'n'}, {0x1F9, 'n'}};
  std::string out;
  const auto cps = utf8(reading);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const std::uint32_t c = cps[i];
    if (c >= 0x300 && c <= 0x36F) continue;  // combining marks
    if (c == 'u' && i + 1 < cps.size() && cps[i + 1] == 0x308) {
      out += 'v';
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c);
    } else if (base.count(c)) {
      out += base.at(c);
    } else {
      return "";
    }
  }
  return out.size() <= 6 ? out : "";
}

inline std::map<std::uint32_t, std::string> unihan(const std::string& file, const std::string& field) {
  std::map<std::uint32_t, std::string> out;
  const std::string cmd = "bzcat " + std::string(Z7K4_UNIHAN_DIR) + "/" + file;
  FILE* p = ::popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr) << cmd;
  if (!p) return out;
  std::string text;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  ::pclose(p);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("U+", 0) != 0) continue;
    const std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    if (t2 == std::string::npos || line.compare(t1 + 1, t2 - t1 - 1, field) != 0) continue;
    out[std::stoul(line.substr(2, t1 - 2), nullptr, 16)] = line.substr(t2 + 1);
  }
  return out;
}

// Syllable -> its characters, the more frequent first, then by code; read once.
inline std::map<std::string, Chars> read_unihan_syllables() {
  const auto mandarin = unihan("Unihan_Readings.txt.bz2", "kMandarin");
  const auto frequency = unihan("Unihan_DictionaryLikeData.txt.bz2", "kFrequency");
  std::map<std::string, std::vector<std::pair<int, Ucs2Char>>> by;
  for (const auto& [cp, freq] : frequency) {
    if (cp < 0x4E00 || cp > 0x9FFF || !mandarin.count(cp)) continue;
    std::istringstream readings(mandarin.at(cp));
    for (std::string r; readings >> r;) {
      const std::string s = toneless(r);
      if (s.empty()) continue;
      auto& v = by[s];
      if (std::none_of(v.begin(), v.end(), [&](const auto& e) { return e.second == cp; }))
        v.push_back({std::stoi(freq), static_cast<Ucs2Char>(cp)});
    }
  }
  std::map<std::string, Chars> out;
  for (auto& [s, v] : by) {
    std::sort(v.begin(), v.end());
    for (const auto& e : v) out[s].push_back(e.second);
  }
  return out;
}

inline Chars expected_for_prefix(const std::map<std::string, Chars>& syllables, const std::string& prefix) {
  Chars stream;
  for (const auto& [s, chars] : syllables)  // a std::map walks them in key order
    if (s.rfind(prefix, 0) == 0) stream.insert(stream.end(), chars.begin(), chars.end());
  return skip_recent(stream);
}

inline const std::map<std::string, Chars>& unihan_syllables() {
  static const std::map<std::string, Chars> s = read_unihan_syllables();
  return s;
}

}  // namespace ciit_oracle
