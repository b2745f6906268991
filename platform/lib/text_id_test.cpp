/*
 * Checks lookups by id and by reference against language records built in memory: which language
 * an id reads, how each storage form converts, what missing or damaged tables give, and how the
 * language, script and code page settings react. The fixture serves a common record (51) and an
 * 8-bit one (7). Tests may add records to the same package, and the hooks find them at the next
 * uncached lookup.
 */
#include "platform/lib/text_id.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/lib/codepage.h"
#include "platform/lib/text_test_package.h"

namespace {

using text_test::bytes;
using text_test::wide_bytes;

std::u16string str(const Ucs2Char* s) {
  std::u16string out;
  // Null reads as empty here, so tests that must tell the two apart compare the pointer itself.
  if (s)
    for (; *s; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}
std::u16string str(const void* s) { return str(static_cast<const Ucs2Char*>(s)); }

class TextId : public ::testing::Test {
 protected:
  void SetUp() override {
    text_reset();
    pkg_.codepage = text_test::codepage_record();
    // Language 51: the common texts; language 7: 8-bit texts in groups of 4.
    pkg_.records.push_back(text_test::text_record({51, 0, 8, 36, {{0, bytes("OK")}, {35, bytes("Last")}}}));
    // Text 1965 is the last of a plain table, so finding it exercises the whole offset table; its
    // byte 0x80 must come out as the euro sign.
    pkg_.records.push_back(text_test::text_record(
        {7, 0, 4, 1966,
         {{0, bytes("English")}, {3, bytes("three")}, {4, bytes("four")}, {9, bytes("nine")},
          {1965, bytes("end\x80")}}}));
    text_test::install(pkg_);
    text_language_set(7);
  }
  void TearDown() override {
    // The hooks and the code page hold pointers into pkg_, which is destroyed after this.
    text_reset();
    codepage_table_set(nullptr);
  }
  text_test::Package pkg_;
};

TEST_F(TextId, IdsBelow36AreCommonOthersTheCurrentLanguage) {
  struct {
    std::uint16_t id;
    std::u16string want;
  } cases[] = {{0, u"OK"},        {35, u"Last"},     {36, u"English"}, {39, u"three"},
               {40, u"four"},     {45, u"nine"},     {37, u""},        {36 + 1965, u"end\u20AC"}};
  // Id 37 is text 1, present in the table with length 0, so it reads as empty.
  for (auto c : cases) EXPECT_EQ(str(text_resolve(text_ref(c.id), 7, true)), c.want) << c.id;
}

// A text by its id, cut to the caller's room: the id maps to its language as a reference does.
TEST_F(TextId, TextsByIdCutToTheRoomGiven) {
  struct {
    std::uint16_t id;
    std::size_t chars;
    std::u16string want;
  } cases[] = {{39, 16, u"three"}, {35, 16, u"Last"}, {39, 3, u"th"}, {37, 16, u""}, {2006, 16, u""}};
  for (auto c : cases) {
    Ucs2Char out[16];
    // A leftover 'x' would show if an empty result were not written.
    out[0] = 'x';
    text_get_cut(c.id, out, c.chars);
    EXPECT_EQ(str(out), c.want) << c.id << " in " << c.chars;
  }
}

TEST_F(TextId, TextsBeyondTheTableAreNull) {
  Ucs2Char buf[TEXT_WIDE_CHARS];
  EXPECT_NE(text_get(buf, 7, 1965), nullptr);
  EXPECT_EQ(text_get(buf, 7, 1966), nullptr);  // no extended table
  EXPECT_EQ(text_get(buf, 51, 36), nullptr);
  // A missing language is an empty text, not a failure.
  ASSERT_NE(text_get(buf, 9, 3), nullptr);
  EXPECT_EQ(buf[0], 0);
  // Id 2006 is text 1970, beyond the 1966 of this table: text_get gives null and text_resolve
  // turns that into an empty text.
  EXPECT_EQ(str(text_resolve(text_ref(2006), 7, true)), u"");
}

TEST_F(TextId, StorageKinds) {
  struct Case {
    std::uint8_t flags;
    std::uint16_t count;
    std::uint8_t unit;
    std::vector<std::uint8_t> stored;
    std::u16string want;
    std::string local;
  } cases[] = {
      {0x80, 1966, 2, wide_bytes(u"Gr\u00FC\u00DF"), u"Gr\u00FC\u00DF", "Gr\xFC\xDF"},
      {0x84, 1966, 1, bytes("\xE2\x82\xAC" "5"), u"\u20AC" "5", "\x80" "5"},
      {0x08, 1972, 1, bytes("ext"), u"ext", "ext"},  // extended: 1971 texts, padded to 1972
      {0x48, 1971, 1, bytes("np"), u"np", "np"},     // extended without padding
  };
  for (const Case& c : cases) {
    // 1970 is the last real text of an extended table; the padded one has an empty entry 1971
    // after it.
    const std::uint16_t k = c.count >= 1971 ? 1970 : 1;  // text numbers above 1965 need the extended table
    // Language 12 is not the current one, so its record is never cached and each case can replace
    // it under the same number.
    pkg_.records.push_back(text_test::text_record({12, c.flags, 5, c.count, {{k, c.stored}}, c.unit}));
    Ucs2Char wide[TEXT_WIDE_CHARS];
    std::uint8_t local[TEXT_LOCAL_BYTES];
    EXPECT_EQ(str(text_get(wide, 12, k)), c.want) << int(c.flags);
    ASSERT_NE(text_get_local(local, 12, k), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(local)), c.local) << int(c.flags);
    // The count is the first number past the table, so a wrong padding rule would show here.
    EXPECT_EQ(text_get(wide, 12, c.count) == nullptr, true) << int(c.flags);
    pkg_.records.pop_back();
  }
}

TEST_F(TextId, RecordsThatDoNotHoldTheirTableGiveNothing) {
  // A group size of 0, and a table cut short by the record's length.
  auto bad_group = text_test::text_record({13, 0, 4, 1966, {{0, bytes("a")}}});
  // The builder divides by the group size, so the 0 is written in after the record is built.
  bad_group[13] = 0;
  auto cut = text_test::text_record({14, 0, 4, 1966, {{0, bytes("abc")}}});
  // The tables end at 2964 and still fit, but the three bytes of text end at 2967, past the new
  // length of 2965.
  text_test::put_le32(cut, 4, static_cast<std::uint32_t>(cut.size() - 2));
  pkg_.records.push_back(bad_group);
  pkg_.records.push_back(cut);
  Ucs2Char wide[TEXT_WIDE_CHARS];
  EXPECT_EQ(text_get(wide, 13, 0), nullptr);
  EXPECT_EQ(text_get(wide, 14, 0), nullptr);
}

TEST_F(TextId, ReferencesOfEveryForm) {
  EXPECT_EQ(text_resolve(nullptr, 7, true), nullptr);
  // Inline: the address of its text.
  alignas(2) std::uint8_t inline_ref[8] = {kTextRefMark, kTextRefInline};
  const Ucs2Char hi[] = {'h', 'i', 0};
  // Three UCS-2 units, terminator included, fill bytes 2 to 7.
  std::memcpy(inline_ref + 2, hi, sizeof hi);
  EXPECT_EQ(text_resolve(inline_ref, 7, true), inline_ref + 2);
  EXPECT_EQ(text_resolve_local(inline_ref, 7), inline_ref + 2);
  // Plain 8-bit text: widened, or passed through.
  const std::uint8_t plain[] = {'a', 0x80, 0};
  EXPECT_EQ(str(text_resolve(plain, 7, true)), u"a\u20AC");
  EXPECT_EQ(text_resolve(plain, 7, false), plain);
  EXPECT_EQ(text_resolve_local(plain, 7), plain);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text_resolve_local(text_ref(36), 7))), "English");

  // The checked form only trusts the static table's own references.
  const std::uint8_t copy[] = {kTextRefMark, 0, 36};
  const std::uint8_t too_big[] = {kTextRefMark, 0x07, 0xD7};  // 2007
  // The copy matches text_ref(36) byte for byte and is told apart by its address alone; 2007 is
  // already out of range.
  EXPECT_EQ(text_resolve_checked(copy, true), copy);
  EXPECT_EQ(text_resolve_checked(too_big, true), too_big);
  EXPECT_EQ(str(text_resolve_checked(text_ref(36), true)), u"English");
  EXPECT_EQ(text_ref(2007), nullptr);
}

TEST_F(TextId, LanguageCheckFallsBackWhenThePackageLacksIt) {
  text_language_set(7);
  lang_text_check();
  EXPECT_EQ(text_language(), 7);
  // The package has no record for 22, so the check must change both the language and the choice.
  text_language_set(22);
  lang_text_check();
  EXPECT_EQ(text_language(), LANG_FALLBACK);
  EXPECT_EQ(text_test::words()[UI_WORD_LANGUAGE_CHOICE], LANG_AUTOMATIC);
}

TEST_F(TextId, ScriptByLanguage) {
  struct {
    std::uint16_t language, result;
  } cases[] = {{25, 40}, {16, 40}, {48, 40}, {49, 1}, {7, 1}, {0, 1}};
  for (auto c : cases) {
    // Neither word is ever set to 9 by the code, so a word left unwritten would show.
    text_test::words()[UI_WORD_SCRIPT_A] = 9;
    text_test::words()[UI_WORD_SCRIPT_B] = 9;
    text_language_set(c.language);
    EXPECT_EQ(lang_script_select(), c.result) << c.language;
    EXPECT_EQ(text_test::words()[UI_WORD_SCRIPT_A], 3);
    EXPECT_EQ(text_test::words()[UI_WORD_SCRIPT_B], 0);
  }
}

TEST_F(TextId, CodePageLoadFindsTheTableOrNone) {
  // The fixture's install has already loaded the code page; its table starts 16 bytes into the
  // record.
  EXPECT_EQ(codepage_table(), pkg_.codepage.data() + 16);
  pkg_.codepage.resize(100);
  // The stored length is what the loader checks, and 100 is below the 528 bytes it needs.
  text_test::put_le32(pkg_.codepage, 4, 100);
  codepage_load();
  EXPECT_EQ(codepage_table(), nullptr);
  // With an empty vector the hook returns null, the case of a package without a code page.
  pkg_.codepage.clear();
  codepage_load();
  EXPECT_EQ(codepage_table(), nullptr);
}

TEST_F(TextId, TheCurrentLanguagesRecordIsCachedUntilTheLanguageChanges) {
  Ucs2Char wide[TEXT_WIDE_CHARS];
  EXPECT_EQ(str(text_get(wide, 7, 0)), u"English");
  pkg_.records.push_back(text_test::text_record({8, 0, 4, 1966, {{0, bytes("Deutsch")}}}));
  // Language 7 is cached by now. The change of language alone must make the lookup go back to the
  // hooks.
  text_language_set(8);
  EXPECT_EQ(str(text_get(wide, 8, 0)), u"Deutsch");
  // The cache now holds language 8, so 7 has to be looked up again.
  text_language_set(7);
  EXPECT_EQ(str(text_get(wide, 7, 0)), u"English");
}

}  // namespace
