// The string helpers against an independent converter: the C library's iconv.
#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "port/byte_order.h"
#include "platform/lib/codepage.h"
#include "platform/lib/ucs2.h"

namespace {

std::string iconv_bytes(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  const std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return "<invalid>";
  out.resize(out.size() - dst_left);
  return out;
}

std::string ucs2le(const std::vector<Ucs2Char>& text) {
  std::string s;
  for (Ucs2Char c : text) s += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return s;
}

// Random BMP texts without surrogates (UCS-2 has none), plus the edges of each UTF-8 length.
std::vector<std::vector<Ucs2Char>> texts() {
  std::vector<std::vector<Ucs2Char>> all = {{'a', 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF}, {0x20AC}};
  std::mt19937 rng(11);
  for (int n = 0; n < 200; ++n) {
    std::vector<Ucs2Char> t;
    for (int i = 0; i < 1 + static_cast<int>(rng() % 20); ++i) {
      Ucs2Char c;
      do c = static_cast<Ucs2Char>(1 + rng() % 0xFFFF);
      while (c >= 0xD800 && c <= 0xDFFF);
      t.push_back(c);
    }
    all.push_back(t);
  }
  return all;
}

TEST(IconvAgreement, Ucs2ToUtf8AndBack) {
  for (const auto& text : texts()) {
    const std::string want = iconv_bytes("UTF-8", "UTF-16LE", ucs2le(text));
    std::vector<std::uint8_t> out(3 * text.size() + 1);
    const Ucs2Char* src = text.data();
    std::uint8_t* dst = out.data();
    ASSERT_EQ(ucs2_to_utf8(&src, text.data() + text.size(), &dst, out.data() + out.size()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), dst - out.data()), want);

    std::vector<Ucs2Char> back(text.size() + 1);
    const std::uint8_t* bs = reinterpret_cast<const std::uint8_t*>(want.data());
    Ucs2Char* bd = back.data();
    ASSERT_EQ(utf8_decode_n(&bs, bs + want.size(), &bd, back.data() + back.size(), 0xFFFF), 0);
    back.pop_back();
    EXPECT_EQ(back, text);
  }
}

// The package's code page (data/codepage.txt) is Windows-1252: every byte iconv knows
// converts alike both ways through it.
TEST(IconvAgreement, PackageCodePageMatchesWindows1252) {
  std::array<std::uint8_t, 512> table{};
  std::ifstream in(Z7K4_CODEPAGE_SOURCE);
  ASSERT_TRUE(in) << Z7K4_CODEPAGE_SOURCE;
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    unsigned byte = 0, value = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%x %x", &byte, &value), 2) << line;
    ASSERT_LT(byte, 256u);
    store_le16(&table[2 * byte], static_cast<std::uint16_t>(value));
    ++rows;
  }
  ASSERT_EQ(rows, 256);
  codepage_table_set(table.data());
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::vector<Ucs2Char> wide(all.size() + 1);
  local_to_ucs2_n(wide.data(), reinterpret_cast<const std::uint8_t*>(all.c_str()), 0xFFFF);
  std::vector<std::uint8_t> bytes(wide.size());
  ucs2_to_local(bytes.data(), wide.data(), static_cast<std::uint16_t>(wide.size()));
  int checked = 0;
  for (int b = 1; b < 256; ++b) {
    const std::string want = iconv_bytes("UTF-16LE", "WINDOWS-1252", std::string(1, static_cast<char>(b)));
    if (want == "<invalid>") continue;  // the five bytes Windows leaves unassigned
    EXPECT_EQ(wide[b - 1], load_le16(want.data())) << b;
    EXPECT_EQ(bytes[b - 1], b) << "back to the byte: " << b;
    ++checked;
  }
  EXPECT_GE(checked, 250);
  codepage_table_set(nullptr);
}

}  // namespace
