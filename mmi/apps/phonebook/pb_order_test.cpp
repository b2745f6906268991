// Number matching, names by number, alphabetical order under the language package's table,
// the name search and the location front door.
#include "mmi/apps/phonebook/pb_order.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "mmi/apps/phonebook/pb_fixture.h"

namespace {

TEST(PbNumber, NormalizeAndMatchKeys) {
  const struct {
    const char* number;
    const char* normalized;  // "" when nothing is left
    const char* key;         // null: no key
  } cases[] = {
      {"+441234567890", "441234567890", "4567890"},
      {"01234567890", "01234567890", "4567890"},
      {"*31#+441234567890", "441234567890", "4567890"},
      {"#31#0123", "0123", "0123"},
      {"1234567", "1234567", "1234567"},  // 7 characters: the whole text
      {"12345678", "12345678", "2345678"},
      {"0123p456", "0123", "0123"},
      {"0123w9", "0123", "0123"},
      {"++44", "", ""},       // a second '+' cuts the text
      {"*21#", "", nullptr},  // still holds '*' and '#'
      {"12#", "", nullptr},
      {"123*", "", nullptr},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    char text[PB_NUMBER_CHARS] = {};
    std::strcpy(text, c.number);
    EXPECT_EQ(pb_number_normalize(text), c.normalized[0] != 0);
    EXPECT_STREQ(text, c.normalized);
    char key[PB_NUMBER_CHARS] = {};
    EXPECT_EQ(pb_number_match_key(c.number, key), c.key != nullptr);
    if (c.key != nullptr) EXPECT_STREQ(key, c.key);
  }
}

class PbLookup : public PbFixture {
 protected:
  void put(std::uint8_t memory, std::uint16_t location, const char* number, const std::u16string& name) {
    ASSERT_EQ(pb_entry_write(memory, location, number, u(name)), PB_OK);
  }
  std::u16string by_number(const char* number, std::uint8_t* memory = nullptr, std::uint16_t* location = nullptr) {
    Ucs2Char name[PB_NAME_CHARS] = {0xEEEE};
    std::uint8_t m = 0;
    std::uint16_t l = 0;
    const std::uint8_t r = pb_name_by_number_where(number, name, &m, &l);
    if (memory) *memory = m;
    if (location) *location = l;
    EXPECT_EQ(r, name[0] != 0 ? 1 : 0);
    return text(name);
  }
  // Every used entry in name order, walked forwards from nothing.
  std::vector<std::u16string> walk(std::uint8_t direction) {
    std::vector<std::u16string> out;
    PbOrderEntry at{};
    Ucs2Char empty[1] = {0};
    at.name = empty;
    Ucs2Char keep[PB_NAME_CHARS];
    for (int guard = 0; guard < 500; ++guard) {
      PbOrderEntry next;
      pb_name_order_find(direction, at, &next);
      if (next.memory == 0) break;
      ucs2_strcpy(keep, next.name);
      out.push_back(text(keep) + u"@" + static_cast<char16_t>(u'0' + next.memory) + std::u16string(u"/") +
                    static_cast<char16_t>(u'0' + next.location));
      at = {next.memory, next.location, keep};
    }
    return out;
  }
};

TEST_F(PbLookup, NamesByNumberMatchOnTheLastSevenDigits) {
  put(PB_MEM_PHONE, 3, "01234567890", u"Anna");
  put(PB_MEM_SIM, 4, "+4479460001", u"Bert");
  put(PB_MEM_PHONE, 5, "0201234555", u"Cara");
  put(PB_MEM_SIM, 6, "0201234555", u"Dora");  // the same number under another name
  put(PB_MEM_PHONE, 7, "*31#0777123456", u"Eve");
  put(PB_MEM_PHONE, 8, "12#3456789", u"Hash");  // no match key: never found
  put(PB_MEM_PHONE, 9, "0300000099", u"Finn");
  put(PB_MEM_SIM, 10, "0300000099", u"Finn");  // the same name twice is still that name
  std::uint8_t m = 0;
  std::uint16_t l = 0;
  EXPECT_EQ(by_number("+441234567890", &m, &l), u"Anna");
  EXPECT_EQ(m, PB_MEM_PHONE);
  EXPECT_EQ(l, 3);
  EXPECT_EQ(by_number("07979460001"), u"Bert");  // national prefix against country code
  EXPECT_EQ(by_number("0201234555"), u"");       // two names: none is given
  EXPECT_EQ(by_number("0777123456"), u"Eve");
  EXPECT_EQ(by_number("3456789"), u"");
  EXPECT_EQ(by_number("+44300000099", &m, &l), u"Finn");
  EXPECT_EQ(m, PB_MEM_PHONE);
  EXPECT_EQ(by_number("9"), u"");  // too short to look for
  EXPECT_EQ(by_number("1234567891"), u"");
  // An erased entry is no longer found.
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 3, "", nullptr), PB_OK);
  EXPECT_EQ(by_number("+441234567890"), u"");
  // Without the SIM memory only the phone answers.
  ui_word(PB_WORD_SIM_STATE) = 1;
  EXPECT_EQ(by_number("07979460001"), u"");
}

TEST_F(PbLookup, CollationChunkIsTheOneTheGeneratorWroteFromTheData) {
  pb_collation_load();
  // Read the package file as bytes and find the English table by its own head.
  std::ifstream in(Z7K4_LANGUAGE_PACKAGE, std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  const std::uint8_t head[] = {'A', 'O', 'R', 'D', 1, 0, 0, 0};
  const auto at = std::search(file.begin(), file.end(), std::begin(head), std::end(head));
  ASSERT_NE(at, file.end());
  const std::uint8_t* map = &*at + PB_COLLATION_HEADER;
  EXPECT_EQ(at[12], 0);  // English needs no sequences
  // What data/collation_en.txt says, character by character (code page 1252).
  const struct {
    std::uint8_t byte;
    std::uint8_t weight;
  } expect[] = {{'!', 2},   {'0', 3},   {'9', 12}, {'A', 13},  {'a', 13},
                {0xC5, 13}, {0xE9, 17}, {'Z', 38}, {0xDF, 31}, {0x01, 255}};
  for (const auto& e : expect) EXPECT_EQ(map[e.byte], e.weight) << int(e.byte);
  std::uint8_t text[] = {'a', 'B', ' ', ' ', 'c', 0};
  std::size_t pos = 0;
  std::vector<int> weights;
  for (std::uint8_t w; (w = pb_collation_next(text, &pos)) != 0;) weights.push_back(w);
  EXPECT_EQ(weights, (std::vector<int>{13, 14, 1, 15}));
}

TEST_F(PbLookup, NameOrderFollowsTheTableThenMemoryAndLocation) {
  pb_collation_load();
  put(PB_MEM_SIM, 2, "1", u"anna");
  put(PB_MEM_PHONE, 9, "2", u"Zoe");
  put(PB_MEM_PHONE, 4, "3", u"  Carl");
  put(PB_MEM_PHONE, 7, "4", u"Annabel");   // ties with "anna" over four characters
  put(PB_MEM_PHONE, 8, "5", u"\u00C5sa");  // Å weighs as A
  put(PB_MEM_PHONE, 2, "6", u"bob");
  put(PB_MEM_PHONE, 3, "7", u"12 Taxi");
  put(PB_MEM_SIM, 1, "8", u"Anna");
  const std::vector<std::u16string> forward = {u"12 Taxi@1/3",  u"Annabel@1/7", u"Anna@2/1",   u"anna@2/2",
                                               u"\u00C5sa@1/8", u"bob@1/2",     u"  Carl@1/4", u"Zoe@1/9"};
  EXPECT_EQ(walk(1), forward);
  // Backwards from a name past the last.
  PbOrderEntry last;
  const Ucs2Char after[] = {u'z', u'z', u'z', 0};
  pb_name_order_find(2, PbOrderEntry{0, 0, after}, &last);
  ASSERT_EQ(last.memory, PB_MEM_PHONE);
  EXPECT_EQ(last.location, 9);
  // Stepping through the entries as the list does.
  std::uint8_t m = PB_MEM_PHONE;
  std::uint16_t l = 7;
  char number[PB_NUMBER_CHARS];
  Ucs2Char name[PB_NAME_CHARS] = {};
  ASSERT_EQ(pb_name_order_next(&m, &l, number, name), PB_OK);
  EXPECT_EQ(text(name), u"Anna");
  EXPECT_EQ(m, PB_MEM_SIM);
  ASSERT_EQ(pb_name_order_prev(&m, &l, number, name), PB_OK);
  EXPECT_EQ(text(name), u"Annabel");
  // Kept to the SIM only.
  m = PB_MEM_SIM + PB_MEM_ONLY;
  l = 0;
  name[0] = 0;
  ASSERT_EQ(pb_name_order_next(&m, &l, number, name), PB_OK);
  EXPECT_EQ(text(name), u"Anna");
  EXPECT_EQ(m, PB_MEM_SIM);
}

TEST_F(PbLookup, ScriptClassesDecideFirstByLanguage) {
  pb_collation_load();
  const std::u16string hebrew = u"\u05D0\u05D1", arabic = u"\u0627\u0628", syriac = u"\u0710";
  const std::u16string latin = u"Zed", euro = u"\u20AC5";
  const struct {
    std::uint16_t language;
    std::u16string a, b;
    std::uint8_t result;
  } cases[] = {
      {1, latin, hebrew, PB_CMP_BEFORE},
      {1, hebrew, arabic, PB_CMP_BEFORE},
      {1, arabic, syriac, PB_CMP_BEFORE},
      {1, euro, hebrew, PB_CMP_BEFORE},  // the euro sign is no other script
      {25, hebrew, latin, PB_CMP_BEFORE},
      {25, syriac, arabic, PB_CMP_BEFORE},
      {25, arabic, latin, PB_CMP_BEFORE},
      {16, arabic, hebrew, PB_CMP_BEFORE},
      {16, hebrew, latin, PB_CMP_BEFORE},
      {22, syriac, hebrew, PB_CMP_BEFORE},
      {23, hebrew, latin, PB_CMP_BEFORE},
      {1, hebrew, u"\u05D0\u05D2", PB_CMP_BEFORE},                                    // same class: plain comparison
      {1, u"\u05D0\u05D1\u05D2\u05D3x", u"\u05D0\u05D1\u05D2\u05D3y", PB_CMP_EQUAL},  // over 4 characters
      {1, u"", latin, PB_CMP_AFTER},
      {1, u"   ", u"", PB_CMP_EQUAL},
      {1, u"Anna", u"An", PB_CMP_CONTINUES},
      {1, u"An", u"Anna", PB_CMP_BEFORE},
      {1, u"An na", u"An", PB_CMP_CONTINUES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << " " << testing::PrintToString(c.a));
    ui_word(UI_WORD_LANGUAGE) = c.language;
    EXPECT_EQ(pb_name_compare(PbOrderEntry{0, 0, u(c.a)}, PbOrderEntry{0, 0, u(c.b)}), c.result);
    if (c.result == PB_CMP_BEFORE) {
      // The other way round: after, or (for a prefix) continuing, which counts as after.
      const std::uint8_t back = pb_name_compare(PbOrderEntry{0, 0, u(c.b)}, PbOrderEntry{0, 0, u(c.a)});
      EXPECT_TRUE(back == PB_CMP_AFTER || back == PB_CMP_CONTINUES) << int(back);
    }
  }
}

TEST_F(PbLookup, WithoutATableWeightsAreCharacterCodes) {
  pb_collation_set(nullptr, 0);
  EXPECT_EQ(pb_name_compare(PbOrderEntry{0, 0, u(u"B")}, PbOrderEntry{0, 0, u(u"a")}), PB_CMP_BEFORE);
  // A language without a table of its own takes English's.
  ui_word(UI_WORD_LANGUAGE) = 7;
  pb_collation_load();
  EXPECT_EQ(pb_name_compare(PbOrderEntry{0, 0, u(u"B")}, PbOrderEntry{0, 0, u(u"a")}), PB_CMP_AFTER);
}

TEST_F(PbLookup, SequencesWeighSeveralCharactersAsOne) {
  // A table of the test's own: "ch" between 'h' and 'i', a lone 'c' ends the text; a
  // sequence that runs to the table's end is never read past it.
  std::vector<std::uint8_t> table(PB_COLLATION_HEADER + PB_COLLATION_MAP, 0);
  for (int c = 'a'; c <= 'z'; ++c)
    table[PB_COLLATION_HEADER + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(10 + 2 * (c - 'a'));
  table[PB_COLLATION_HEADER + 'c'] = 0;
  table[12] = 2;
  for (std::uint8_t b : {std::uint8_t(10 + 2 * ('h' - 'a') + 1), std::uint8_t('c'), std::uint8_t('h'), std::uint8_t(0),
                         std::uint8_t(99), std::uint8_t('c'), std::uint8_t('x')})
    table.push_back(b);
  auto copy = std::make_unique<std::uint8_t[]>(table.size());
  std::copy(table.begin(), table.end(), copy.get());
  pb_collation_set(copy.get(), table.size());
  const struct {
    std::u16string a, b;
    std::uint8_t result;
  } cases[] = {
      {u"ha", u"cha", PB_CMP_BEFORE},
      {u"cha", u"ia", PB_CMP_BEFORE},
      {u"chb", u"cha", PB_CMP_AFTER},
      {u"ca", u"cx", PB_CMP_EQUAL},  // both end at the lone 'c'
  };
  for (const auto& c : cases)
    EXPECT_EQ(pb_name_compare(PbOrderEntry{0, 0, u(c.a)}, PbOrderEntry{0, 0, u(c.b)}), c.result)
        << testing::PrintToString(c.a);
  pb_collation_set(nullptr, 0);
}

TEST_F(PbLookup, NameSearchFindsTheFirstOrLastBeginningWithTheText) {
  pb_collation_load();
  put(PB_MEM_PHONE, 5, "1", u"Anton");
  put(PB_MEM_SIM, 3, "2", u"Anna");
  put(PB_MEM_PHONE, 6, "3", u"Bob");
  put(PB_MEM_PHONE, 7, "4", u"Annabel Lee");
  put(PB_MEM_PHONE, 8, "5", u"Bo");
  const struct {
    std::u16string text;
    std::uint8_t mode;
    std::uint8_t status;
    std::u16string name;
  } cases[] = {
      {u"A", 1, PB_OK, u"Annabel Lee"},  // first in order: "Anna" ties, phone first
      {u"a", 2, PB_OK, u"Anton"},
      {u"Anna", 1, PB_OK, u"Anna"},  // equal beats beginning
      {u"Annabel", 1, PB_OK, u"Annabel Lee"},
      {u"bo", 1, PB_OK, u"Bo"},
      {u"Bob", 1, PB_OK, u"Bob"},
      {u"C", 1, PB_NO_MATCH, u""},
      {u"", 1, PB_NO_MATCH, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::uint8_t m = 0;
    std::uint16_t l = 0;
    char number[PB_NUMBER_CHARS] = {};
    Ucs2Char name[PB_NAME_CHARS] = {};
    EXPECT_EQ(pb_name_search(u(c.text), &m, &l, c.mode, number, name), c.status);
    EXPECT_EQ(text(name), c.name);
  }
  std::uint16_t l = 0;
  EXPECT_EQ(pb_find_by_name(PB_MEM_PHONE, u(u"Bob"), &l), PB_OK);
  EXPECT_EQ(l, 6);
  EXPECT_EQ(pb_find_by_name(PB_MEM_PHONE, u(u"Anna"), &l), PB_NO_MATCH);
}

TEST_F(PbLookup, LocationDiallingSelectsMemoryAndLocation) {
  put(PB_MEM_PHONE, 5, "555", u"Five");
  put(PB_MEM_PHONE, 12, "1212", u"Twelve");
  put(PB_MEM_SIM, 7, "777", u"Seven");
  const struct {
    const char* digits;
    std::uint8_t mode, memory_in;
    std::uint8_t status;
    std::uint16_t location;
  } cases[] = {
      {"", 1, 0, PB_OK, 5},   // the first used entry
      {"", 2, 0, PB_OK, 12},  // the last
      {"5", 10, 0, PB_OK, 5},
      {"005", 10, 0, PB_OK, 5},
      {"12", 1, 0, PB_OK, 12},  // from the typed location itself
      {"6", 1, 0, PB_OK, 12},
      {"6", 2, 0, PB_OK, 5},
      {"7", 10, 10, PB_OK, 7},  // the SIM memory asked for
      {"", 1, 11, PB_OK, 7},
      {"6", 10, 0, PB_ENTRY_EMPTY, 0},
      {"201", 10, 0, PB_LOCATION_TEXT_BAD, 0},
      {"300", 10, 0, PB_LOCATION_TEXT_BAD, 0},
      {"1234", 10, 0, PB_LOCATION_TEXT_BAD, 0},
      {"1a", 10, 0, PB_LOCATION_TEXT_BAD, 0},
      {"0", 10, 0, PB_LOCATION_TEXT_BAD, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.digits << " mode " << int(c.mode));
    PbEntryRequest r;
    r.mode = c.mode;
    std::strcpy(r.number, c.digits);
    r.memory = c.memory_in;
    EXPECT_EQ(pb_entry_get(&r), c.status);
    if (c.status == PB_OK) EXPECT_EQ(r.location, c.location);
  }
  // In name order the front door searches by the name buffer.
  ui_word(PB_WORD_ORDER_MODE) = 1;
  PbEntryRequest r;
  r.mode = 0;
  const Ucs2Char tw[] = {u'T', 0};
  ucs2_strcpy(r.name, tw);
  ASSERT_EQ(pb_entry_get(&r), PB_OK);
  EXPECT_EQ(text(r.name), u"Twelve");
  EXPECT_STREQ(r.number, "1212");
}

}  // namespace
