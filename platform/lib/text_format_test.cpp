/*
 * Formats plain strings, a text by id and earlier results, then compares the UCS-2 text in the
 * format buffer with the expected words. The fixture serves one record, under language 3, holding
 * a placeholder text for the id lookup. Each result is read before the next format call overwrites
 * the buffer.
 */
#include "platform/lib/text_format.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/lib/codepage.h"
#include "platform/lib/text_test_package.h"

namespace {

std::u16string str(const Ucs2Char* s) {
  std::u16string out;
  for (; *s; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}

const std::uint8_t* plain(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }

class TextFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    text_reset();
    pkg_.codepage = text_test::codepage_record();
    pkg_.records.push_back(text_test::text_record({3, 0, 8, 1966, {{4, text_test::bytes("%0N of %1N")}}}));
    text_test::install(pkg_);
    // Installing clears the words the hooks serve, so the language has to be set after it.
    text_language_set(3);
  }
  void TearDown() override {
    // The hooks and the code page both point into pkg_, so both are dropped before it is
    // destroyed.
    text_reset();
    codepage_table_set(nullptr);
  }
  text_test::Package pkg_;
};

TEST_F(TextFormat, PlaceholdersArgumentsAndWidths) {
  const Ucs2Char wide_arg[] = {0x3042, 'x', 0};
  struct Case {
    const char* text;
    std::initializer_list<TextFormatArg> args;
    std::u16string want;
  } cases[] = {
      {"%1S: %0N", {7, "abc"}, u"abc: 7"},
      {"%0N %1N %2N", {1, 2, 5}, u"1 2  5"},
      {"%N3", {5}, u"  5"},
      {"%3N", {0, 0, 0, 42}, u" 42"},
      {"%C", {12}, u"\uFF11\uFF12"},
      {"%C3", {7}, u"  \uFF17"},
      {"100%%", {}, u"100%"},
      {"%N", {0x12345}, u"9029"},  // the low 16 bits
      {"<%U>", {wide_arg}, u"<\u3042x>"},
      {"%S", {"\x80" "1"}, u"\u20AC" "1"},
      {"a%Qb", {1}, u"ab"},       // an unknown letter writes nothing
      {"%2N|%1S", {1}, u"|"},     // placeholders without their arguments
      {"end%", {}, u"end"},
  };
  // With no width digit the index is the width, so %2N writes 5 in two columns. 0x12345 keeps
  // 0x2345, which is 9029.
  for (const Case& c : cases) {
    const std::uint8_t* ref = text_format(plain(c.text), c.args);
    ASSERT_EQ(ref[0], kTextRefMark);
    ASSERT_EQ(ref[1], kTextRefInline);
    EXPECT_EQ(str(text_format_result()), c.want) << c.text;
  }
}

TEST_F(TextFormat, TextsByIdAndTheirOwnResults) {
  // Ids from 36 up belong to the current language, so this is text 4 of language 3.
  text_format(text_ref(36 + 4), {3, 10});
  EXPECT_EQ(str(text_format_result()), u"3 of 10");
  // A formatted result is itself an inline reference and may be formatted again.
  const std::uint8_t* again = text_format(plain("[%0U]"), {text_format_result()});
  EXPECT_EQ(str(text_format_result()), u"[3 of 10]");
  // Formatting the buffer's own reference reads it before writing.
  text_format(again, {});
  EXPECT_EQ(str(text_format_result()), u"[3 of 10]");
}

TEST_F(TextFormat, LongResultsAreCutAtTheBuffer) {
  // Of the 260 characters that fit, two go to "ab", which leaves room for 258 of the 400.
  std::string long_arg(400, 'z');
  text_format(plain("ab%0S"), {long_arg.c_str()});
  const std::u16string out = str(text_format_result());
  EXPECT_EQ(out.size(), TEXT_FORMAT_CHARS - 1);
  EXPECT_EQ(out.substr(0, 3), u"abz");
}

}  // namespace
