#include "platform/lib/codepage.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "port/byte_order.h"

namespace {

// Latin-1 identity, except 0x80 holds the euro sign and 0x20 (the space) is duplicated at
// 0xA0, so searches that start at 64 find the later copy.
struct TableFixture : ::testing::Test {
  std::array<std::uint8_t, 512> table{};
  void SetUp() override {
    for (int b = 0; b < 256; ++b) store_le16(&table[2 * b], static_cast<std::uint16_t>(b));
    store_le16(&table[2 * 0x80], 0x20AC);
    store_le16(&table[2 * 0xA0], 0x20);
    codepage_table_set(table.data());
    local_charset_mode_set(0);
  }
  void TearDown() override {
    codepage_table_set(nullptr);
    local_charset_mode_set(0);
  }
};

TEST_F(TableFixture, BytesToUcs2AndBack) {
  const std::uint8_t bytes[] = {'A', 0x80, 0xE9, 0};
  Ucs2Char wide[8];
  EXPECT_EQ(local_to_ucs2_n(wide, bytes, 0xFFFF), 3);
  EXPECT_EQ(wide[1], 0x20AC);
  EXPECT_EQ(local_to_ucs2_n(wide, bytes, 2), 2);
  EXPECT_EQ(wide[2], 0);
  ucs2_strcpy_local(wide, bytes);
  ucs2_strcat_local(wide, bytes);
  EXPECT_EQ(ucs2_strlen(wide), 6);

  const Ucs2Char text[] = {'A', 0x20AC, ' ', 0x4E00, 'b', 0};
  std::uint8_t out[8];
  EXPECT_EQ(ucs2_to_local(out, text, 10), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), std::string("A\x80\xA0?b"));
  EXPECT_EQ(ucs2_to_local(out, text, 2), 0);
  EXPECT_EQ(out[2], 0);
}

TEST_F(TableFixture, KeyCharactersByScriptMode) {
  struct {
    std::uint8_t mode, byte;
    Ucs2Char want;
  } cases[] = {
      {0, 0x80, 0x80},  {1, 0x80, 0x20AC}, {4, 0xD0, 0x5D0}, {4, 0xC0, 0x5C0},  {4, 0x41, 0x41},
      {5, 0x41, 0x601}, {5, 0x30, 0x30},   {6, 0x40, 0x6FA}, {6, 0x5F, 0x61F},  {6, 0x76, 0x6F0},
      {6, 0x7F, 0x6F9}, {6, 0x41, 0x621},  {6, 0x20, 0x20},  {7, 0xC0, 0x450},  {7, 0x41, 0x41},
      {9, 0x80, 0x80},
  };
  for (auto c : cases) {
    local_charset_mode_set(c.mode);
    EXPECT_EQ(local_char_to_ucs2(c.byte), c.want) << int(c.mode) << " " << int(c.byte);
  }
}

TEST(Codepage, WithoutATableConversionsGiveNothing) {
  codepage_table_set(nullptr);
  const std::uint8_t bytes[] = {'A', 0};
  Ucs2Char wide[4] = {9, 9, 9, 9};
  EXPECT_EQ(local_to_ucs2_n(wide, bytes, 0xFFFF), 0);
  EXPECT_EQ(wide[0], 0);
  const Ucs2Char text[] = {'A', 0};
  std::uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_EQ(ucs2_to_local(out, text, 4), 2);
  EXPECT_EQ(out[0], 0);
  local_charset_mode_set(1);
  EXPECT_EQ(local_char_to_ucs2(0x80), 0x80);
  local_charset_mode_set(0);
}

}  // namespace
