#include "platform/lib/char_class.h"

#include <gtest/gtest.h>

namespace {

TEST(CharClass, CaseTestsFollowTheTables) {
  struct {
    Ucs2Char ch;
    bool upper, lower;
  } cases[] = {
      {'A', true, false},   {'z', false, true},   {0xDF, false, true},  {0xD7, false, false},
      {0x130, true, false}, {0x131, false, true}, {0x138, false, true}, {0x139, true, false},
      {0x17F, false, true}, {0x390, false, true}, {0x386, true, false}, {0x3AC, false, true},
      {0x410, true, false}, {0x44F, false, true}, {0x4C0, true, false}, {0x4F9, false, true},
      {'5', false, false},  {0x4E00, false, false},
  };
  for (auto c : cases) {
    EXPECT_EQ(uc_is_upper(c.ch), c.upper) << std::hex << c.ch;
    EXPECT_EQ(uc_is_lower(c.ch), c.lower) << std::hex << c.ch;
  }
}

TEST(CharClass, SingleClassTablesHonourParity) {
  EXPECT_TRUE(uc_is_decimal_mark(','));
  EXPECT_TRUE(uc_is_decimal_mark('.'));
  EXPECT_FALSE(uc_is_decimal_mark('-'));
  EXPECT_TRUE(uc_is_sign('+'));
  EXPECT_TRUE(uc_is_sign('-'));
  EXPECT_FALSE(uc_is_sign(','));
  for (Ucs2Char ch : {'!', '/', ':', '@', '[', '`', '{', '~'}) EXPECT_TRUE(uc_is_punctuation(ch)) << ch;
  for (Ucs2Char ch : {Ucs2Char{'0'}, Ucs2Char{'A'}, Ucs2Char{' '}, Ucs2Char{0x7F}}) EXPECT_FALSE(uc_is_punctuation(ch)) << ch;
  for (int ch : {0xA1, 0xA3, 0xA4, 0xA5, 0xA7, 0xBF, 0x20AC}) EXPECT_TRUE(uc_is_symbol(ch)) << ch;
  for (int ch : {0xA2, 0xA6, 0xA8}) EXPECT_FALSE(uc_is_symbol(ch)) << ch;
}

TEST(CharClass, DigitRecordIsReachedOnlyThroughTheCaseIndex) {
  EXPECT_FALSE(uc_class_test('5', kLetterTable, 0x1024));
  const CharCaseIndexRow* row = kCharCaseIndex;
  while (row->records && !(row->first <= '5' && '5' <= row->last)) ++row;
  ASSERT_NE(row->records, nullptr);
  CharClassBlock digits[] = {{row->records, 6, 0}, {nullptr, 0, 0}};
  EXPECT_TRUE(uc_class_test('5', digits, 0x1024));
}

}  // namespace
