// The dictionary tables: the built package's pinyin table against Unihan read here, its
// big-endian twin, the stroke table against the hand-written list, the lookup rules on small
// tables written here, and refused tables.
#include "objui/input/ciit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/shell_files.h"
#include "objui/input/ciit_oracle_test.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "port/byte_order.h"

namespace {

using namespace ciit_oracle;
namespace fs = std::filesystem;
using Chars = std::vector<Ucs2Char>;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::string>& reports() {
  static std::vector<std::string> r;
  return r;
}
void record_report(const char* text) { reports().push_back(text); }

Chars candidates(const CiitTable* table, const std::u16string& typed) {
  CiitLookup l;
  ciit_attach(&l, table);
  if (!ciit_set_symbols(&l, reinterpret_cast<const Ucs2Char*>(typed.data()), static_cast<std::uint32_t>(typed.size())))
    return {};
  const std::uint32_t n = ciit_count(&l);
  Chars out(n + 1, 0);
  EXPECT_EQ(ciit_fetch(&l, n + 1, out.data()), n);
  out.resize(n);
  return out;
}

std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class Dictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    reports().clear();
    ciit_report_set(record_report);
    ciit_tables_reset();
    ASSERT_NE(ppm_test::built_package_load(), nullptr);
  }
  void TearDown() override {
    ciit_tables_reset();
    ciit_report_set(nullptr);
    ppm_test::built_package_use();
    ppm_load(nullptr);
  }
};

TEST_F(Dictionary, PinyinCandidatesAreUnihansReadings) {
  const CiitTable* pinyin = ciit_table(CIIT_PINYIN);
  ASSERT_NE(pinyin, nullptr) << (reports().empty() ? "" : reports()[0]);
  ASSERT_NE(ciit_table(CIIT_STROKE), nullptr);
  EXPECT_TRUE(reports().empty());
  const auto& syllables = unihan_syllables();
  ASSERT_GT(syllables.size(), 300u);
  // Whole syllables, prefixes spanning many syllables, u-umlaut, the longest syllables.
  for (const std::string typed : {"zhong", "ma", "m", "zh", "lv", "nv", "a", "shuang", "zhuang", "guo", "x", "ren"}) {
    const Chars expected = expected_for_prefix(syllables, typed);
    EXPECT_FALSE(expected.empty()) << typed;
    EXPECT_EQ(candidates(pinyin, u16(typed)), expected) << typed;
  }
  // Unknown spellings, letters out of table, longer than any syllable.
  for (const std::string typed : {"q", "zhongg", "mg", "xyz", "zhuangz", "A", ""})
    EXPECT_EQ(candidates(pinyin, u16(typed)), expected_for_prefix(syllables, typed.empty() ? "#" : typed)) << typed;
  // Bopomofo spellings find the same characters as their letter syllables (as sets: the tones
  // order them differently). The initial alone covers every syllable it begins, zhi included.
  struct Spelled {
    std::u16string bopomofo;
    std::vector<std::string> syllables;  // "zh*": every syllable beginning so
  } spelled[] = {
      {u"\u3113\u3128\u3125", {"zhong"}},
      {u"\u3107\u311A", {"ma"}},
      {u"\u3112\u3129\u311D", {"xue"}},
      {u"\u310B\u3129", {"nv", "nve"}},
      {u"\u3113", {"zh*"}},
      {u"\u3127\u3125", {"ying"}},
      {u"\u3127", {"y*"}},  // yu, yue, yuan, yun and yong are spelled with U+3129
  };
  for (const Spelled& sp : spelled) {
    std::set<Ucs2Char> expected;
    for (const auto& want : sp.syllables)
      for (const auto& [syl, chars] : syllables) {
        const bool prefix = want.back() == '*';
        const std::string stem = prefix ? want.substr(0, want.size() - 1) : want;
        const bool y_u = stem == "y" && (syl.rfind("yu", 0) == 0 || syl == "yong");
        if (prefix ? syl.rfind(stem, 0) == 0 && !y_u : syl == stem) expected.insert(chars.begin(), chars.end());
      }
    const Chars got = candidates(pinyin, sp.bopomofo);
    EXPECT_EQ(std::set<Ucs2Char>(got.begin(), got.end()), expected) << sp.syllables[0];
  }
  // A tone mark narrows: the third-tone ma holds 马 and nothing outside ma.
  const Chars ma3 = candidates(pinyin, u"\u3107\u311A\u02C7");
  const Chars ma = candidates(pinyin, u"\u3107\u311A");
  EXPECT_NE(std::find(ma3.begin(), ma3.end(), 0x9A6C), ma3.end());
  EXPECT_LT(ma3.size(), ma.size());
  for (Ucs2Char c : ma3) EXPECT_NE(std::find(ma.begin(), ma.end(), c), ma.end()) << c;
  // Letters and Bopomofo never mix in one sequence.
  EXPECT_TRUE(candidates(pinyin, u"m\u311A").empty());
  // Familiar characters where they belong.
  const Chars zhong = candidates(pinyin, u"zhong");
  EXPECT_NE(std::find(zhong.begin(), zhong.end(), 0x4E2D), zhong.end());  // 中
  const Chars ren = candidates(pinyin, u"ren");
  ASSERT_FALSE(ren.empty());
  EXPECT_EQ(ren[0], 0x4EBA);  // 人, frequency class 1
}

TEST_F(Dictionary, BigEndianTwinGivesTheSameCandidates) {
  const CiitTable* little = ciit_table(CIIT_PINYIN);
  ASSERT_NE(little, nullptr);
  std::ifstream in(Z7K4_CIIT_PINYIN_BE, std::ios::binary);
  const Bytes twin{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(twin.size(), little->size);
  ASSERT_NE(load_le32(twin.data() + 4), CIIT_BYTE_ORDER_MARK);
  CiitTable big{};
  char why[160] = "";
  ASSERT_TRUE(ciit_table_check(twin.data(), twin.size(), &big, why, sizeof why)) << why;
  EXPECT_TRUE(big.big_endian);
  // Every sequence of one and two letters, and a few longer.
  std::vector<std::string> typed = {"zhuang", "shang", "zhong", "xiong"};
  for (char a = 'a'; a <= 'z'; ++a) {
    typed.push_back(std::string(1, a));
    for (char b = 'a'; b <= 'z'; ++b) typed.push_back(std::string{a, b});
  }
  std::size_t found = 0;
  for (const auto& t : typed) {
    const Chars expected = candidates(little, u16(t));
    found += !expected.empty();
    EXPECT_EQ(candidates(&big, u16(t)), expected) << t;
  }
  EXPECT_GT(found, 100u);
}

TEST_F(Dictionary, StrokeCandidatesFollowTheHandTable) {
  const CiitTable* strokes = ciit_table(CIIT_STROKE);
  ASSERT_NE(strokes, nullptr);
  // The hand table read here: strokes 1 to 5 are the symbols U+4E00, U+4E28, U+4E3F, U+4E36, U+4E5B.
  std::ifstream in(std::string(Z7K4_SOURCE_DIR) + "/data/ciit/strokes.txt");
  ASSERT_TRUE(in);
  std::vector<std::pair<std::string, Ucs2Char>> listed;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    listed.push_back({line.substr(space + 1), static_cast<Ucs2Char>(utf8(line.substr(0, space))[0])});
  }
  ASSERT_GT(listed.size(), 40u);
  const char16_t stroke[] = {0, 0x4E00, 0x4E28, 0x4E3F, 0x4E36, 0x4E5B};
  auto typed_of = [&](const std::string& digits) {
    std::u16string t;
    for (char d : digits) t += stroke[d - '0'];
    return t;
  };
  for (const std::string seq : {"1", "34", "35", "121", "2511", "531521", "251112134", "3", "5"}) {
    std::vector<std::pair<std::string, Ucs2Char>> matching;
    for (const auto& e : listed)
      if (e.first.rfind(seq, 0) == 0) matching.push_back(e);
    std::stable_sort(matching.begin(), matching.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Chars stream;
    for (const auto& e : matching) stream.push_back(e.second);
    EXPECT_EQ(candidates(strokes, typed_of(seq)), skip_recent(stream)) << seq;
  }
  EXPECT_EQ(candidates(strokes, typed_of("34")), (Chars{0x4EBA, 0x5165, 0x516B, 0x4E2A}));  // 人入八个
  EXPECT_TRUE(candidates(strokes, typed_of("55")).empty());
  EXPECT_TRUE(candidates(strokes, u"a").empty());
}

// ---- small tables written here ----

// A table over the symbols 'a', 'b', 'c' (codes 1 to 3, two bits a position, three positions)
// with index entries {sequence, characters} and phrase entries {character, index}.
struct Fixture {
  std::vector<std::pair<std::string, std::vector<std::int16_t>>> entries;
  std::vector<std::pair<Ucs2Char, std::uint16_t>> phrases;
  bool big = false;
  std::uint32_t zero_row_of = 0;  // a symbol whose row at position 0 has value 0

  Bytes build() const {
    Bytes t(CIIT_HEADER_BYTES, 0);
    auto p16 = [&](std::uint16_t v) {
      t.resize(t.size() + 2);
      big ? store_be16(&t[t.size() - 2], v) : store_le16(&t[t.size() - 2], v);
    };
    auto p32 = [&](std::uint32_t v) {
      t.resize(t.size() + 4);
      big ? store_be32(&t[t.size() - 4], v) : store_le32(&t[t.size() - 4], v);
    };
    auto s32 = [&](std::size_t at, std::uint32_t v) { big ? store_be32(&t[at], v) : store_le32(&t[at], v); };
    s32(4, CIIT_BYTE_ORDER_MARK);
    s32(0x90, 3);
    big ? store_be16(&t[0x94], 0x4E00) : store_le16(&t[0x94], 0x4E00);
    s32(0x98, static_cast<std::uint32_t>(t.size()));
    s32(0x9C, 3);
    for (int pos = 0; pos < 3; ++pos)
      for (std::uint32_t code = 1; code <= 3; ++code) {
        const int shift = 2 * (2 - pos);
        p32(pos == 0 && code == zero_row_of ? 0 : code << shift);
        p32(3u << shift);
        p16(static_cast<std::uint16_t>('a' + code - 1));
        p16(0);
      }
    s32(0xA0, static_cast<std::uint32_t>(t.size()));
    s32(0xA4, static_cast<std::uint32_t>(entries.size() - 1));
    std::uint16_t at = 0;
    for (const auto& [seq, chars] : entries) {
      std::uint32_t key = 0;
      for (std::size_t i = 0; i < seq.size(); ++i) key |= std::uint32_t(seq[i] - 'a' + 1) << (2 * (2 - i));
      p32(key);
      p16(at);
      p16(static_cast<std::uint16_t>(chars.size()));
      at = static_cast<std::uint16_t>(at + chars.size());
    }
    s32(0xA8, static_cast<std::uint32_t>(t.size()));
    for (const auto& e : entries)
      for (std::int16_t v : e.second) p16(static_cast<std::uint16_t>(v));
    s32(0xB0, static_cast<std::uint32_t>(t.size()));
    s32(0xB4, static_cast<std::uint32_t>(phrases.size()));
    for (const auto& [c, index] : phrases) {
      p16(c);
      p16(index);
    }
    return t;
  }
};

CiitTable checked(const Bytes& t) {
  CiitTable table{};
  char why[160] = "";
  EXPECT_TRUE(ciit_table_check(t.data(), t.size(), &table, why, sizeof why)) << why;
  return table;
}

TEST(DictionaryRules, PhrasesFirstGapsSkippedRecentRepeatsOfferedOnce) {
  Fixture f;
  // Indices: a 0-1, ab 2-8, b 9-10, c 11.
  f.entries = {{"a", {1, -1}}, {"ab", {2, 1, 3, 4, 5, 6, 1}}, {"b", {6, 2}}, {"c", {7}}};
  f.phrases = {{0x4E03, 3}, {0x4E01, 0}, {0x9F99, 11}};
  for (bool big : {false, true}) {
    f.big = big;
    const Bytes bytes = f.build();
    const CiitTable t = checked(bytes);
    struct Case {
      std::u16string typed;
      Chars expected;
    };
    const Case cases[] = {
        // The phrases of indices 3 and 0 first; then index 0 (just offered), the gap, 2, index 3
        // (one back: skipped), index 4 (the phrase three back: skipped), 5, 6, 7, and index 8
        // (0x4E01 again, five back: offered).
        {u"a", {0x4E03, 0x4E01, 0x4E02, 0x4E04, 0x4E05, 0x4E06, 0x4E01}},
        {u"ab", {0x4E03, 0x4E02, 0x4E01, 0x4E04, 0x4E05, 0x4E06}},  // the last 0x4E01 is four back
        {u"b", {0x4E06, 0x4E02}},
        {u"c", {0x9F99, 0x4E07}},
        {u"ba", {}},      // no such entry
        {u"abc", {}},     // no such entry, though every symbol is listed
        {u"abca", {}},    // longer than the table allows
        {u"ad", {}},      // 'd' is not a symbol of position 1
        {u"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(candidates(&t, c.typed), c.expected) << std::string(c.typed.begin(), c.typed.end()) << (big ? " big" : " little");
  }
  // Fetching in windows continues after what was delivered.
  const Bytes bytes = f.build();
  const CiitTable t = checked(bytes);
  CiitLookup l;
  ciit_attach(&l, &t);
  ASSERT_TRUE(ciit_set_symbols(&l, reinterpret_cast<const Ucs2Char*>(u"a"), 1));
  ASSERT_EQ(ciit_count(&l), 7u);
  Ucs2Char out[4] = {};
  EXPECT_EQ(ciit_fetch(&l, 3, out), 3u);
  EXPECT_EQ(ciit_fetch(&l, 4, out), 4u);
  EXPECT_EQ(Chars(out, out + 4), (Chars{0x4E04, 0x4E05, 0x4E06, 0x4E01}));
  EXPECT_EQ(ciit_fetch(&l, 4, out), 0u);
  l.delivered = 1;
  EXPECT_EQ(ciit_fetch(&l, 1, out), 1u);
  EXPECT_EQ(out[0], 0x4E01);
  // A row of value 0 makes its symbol invalid; no table means no candidates.
  f.zero_row_of = 2;
  const Bytes zero = f.build();
  const CiitTable tz = checked(zero);
  EXPECT_TRUE(candidates(&tz, u"b").empty());
  EXPECT_EQ(candidates(&tz, u"a").size(), 7u);
  EXPECT_TRUE(candidates(nullptr, u"a").empty());
}

TEST(DictionaryRules, DamagedTablesAreRefusedWithTheirReason) {
  Fixture f;
  f.entries = {{"a", {1, 2}}, {"b", {3}}};
  f.phrases = {{0x4E09, 0}};
  const Bytes good = f.build();
  const std::uint32_t index_at = load_le32(&good[0xA0]);
  struct Case {
    const char* what;
    std::size_t at;  // a 32-bit field to set, or a 16-bit one when wide is false
    std::uint32_t value;
    bool wide;
    std::size_t size;  // the size handed over, 0 for the whole
  };
  const Case cases[] = {
      {"shorter than its header", 0, 0, true, CIIT_HEADER_BYTES - 1},
      {"longest sequence out of range", 0x90, 0, true, 0},
      {"longest sequence out of range", 0x90, 33, true, 0},
      {"symbol table past the end", 0x98, 0xFFFFFF00, true, 0},
      {"symbol table past the end", 0x9C, 0x40000000, true, 0},
      {"index table past the end", 0xA0, static_cast<std::uint32_t>(good.size()) - 4, true, 0},
      {"index table past the end", 0xA4, 0xFFFFFFFF, true, 0},
      {"character table past the end", 0xA8, 0xFFFFFFF0, true, 0},
      {"character table past the end", index_at + 8 + 6, 0xFFFF, false, 0},  // entry 1's count
      {"phrase table past the end", 0xB4, 0x40000001, true, 0},
      {"phrase table past the end", 0xB0, static_cast<std::uint32_t>(good.size()) - 2, true, 0},
      {"index table not sorted", index_at, 0x30, true, 0},  // entry 0's key above entry 1's
      {"phrase table past the end", 0, 0, true, good.size() - 2},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    if (c.wide) store_le32(&bad[c.at], c.value);
    else store_le16(&bad[c.at], static_cast<std::uint16_t>(c.value));
    CiitTable t{};
    char why[160] = "";
    EXPECT_FALSE(ciit_table_check(bad.data(), c.size ? c.size : bad.size(), &t, why, sizeof why)) << c.what;
    EXPECT_NE(std::string(why).find(c.what), std::string::npos) << why;
  }
  CiitTable t{};
  char why[160] = "";
  EXPECT_TRUE(ciit_table_check(good.data(), good.size(), &t, why, sizeof why)) << why;
}

// A copy of the package with the pinyin table's index table pointed past the chunk (its
// checksum mended, so the package itself loads): the table is refused once with the reason,
// no lookup yields candidates, and the stroke table still works.
TEST_F(Dictionary, CorruptedPackageChunkGivesNoCandidates) {
  std::ifstream in(Z7K4_LANGUAGE_PACKAGE, std::ios::binary);
  Bytes pkg{std::istreambuf_iterator<char>(in), {}};
  std::size_t off = PPM_HEADER_BYTES, found = 0;
  while (off + PPM_CHUNK_HEAD_BYTES <= pkg.size() && load_le32(&pkg[off + 4]) >= PPM_CHUNK_HEAD_BYTES) {
    if (load_le32(&pkg[off + 8]) == PPM_TAG_CIIT) {
      found = off;
      break;
    }
    off += load_le32(&pkg[off + 4]);
  }
  ASSERT_NE(found, 0u) << "no CIIT chunk in the built package";
  const std::size_t table = found + PPM_CHUNK_HEAD_BYTES + CIIT_DATA_OFFSET;
  store_le32(&pkg[table + 0xA0], 0x7FFFFFF0);
  std::uint32_t sum = 0;
  for (std::size_t w = found + 4; w < found + load_le32(&pkg[found + 4]); w += 4) sum += load_le32(&pkg[w]);
  store_le32(&pkg[found], sum);
  const fs::path dir = fs::path(::testing::TempDir()) / "ciit_corrupt";
  fs::create_directories(dir);
  {
    std::ofstream o(dir / "A_package.ppm", std::ios::binary);
    o.write(reinterpret_cast<const char*>(pkg.data()), static_cast<std::streamsize>(pkg.size()));
  }
  ShellSetWorkingDirectory(dir.string());
  ShellSetPackageName("A_package.ppm");
  ASSERT_NE(ppm_load(nullptr), nullptr);
  ASSERT_EQ(ppm_package_check(), 0u);
  ciit_tables_reset();
  EXPECT_EQ(ciit_table(CIIT_PINYIN), nullptr);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].rfind("Chinese input: dictionary table 1 refused: index table past the end", 0), 0u)
      << reports()[0];
  EXPECT_EQ(ciit_table(CIIT_PINYIN), nullptr);
  EXPECT_EQ(reports().size(), 1u);  // located and reported once
  EXPECT_TRUE(candidates(ciit_table(CIIT_PINYIN), u"ma").empty());
  const CiitTable* strokes = ciit_table(CIIT_STROKE);
  ASSERT_NE(strokes, nullptr);
  EXPECT_FALSE(candidates(strokes, u"\u4E00").empty());
  fs::remove_all(dir);
}

}  // namespace
