/*
 * Checks the format functions with tables of chosen cases and with exhaustive runs over short
 * strings. The exhaustive runs compare the validator and the matcher with regular expressions
 * built here from a grammar and from character classes written out by hand, so the expected
 * results do not come from the code under test. The mask table treats stripping and merging as
 * opposites and runs each case in both directions. Texts returned on the phone heap are held by a
 * small owner that frees them when it goes out of scope.
 */
#include "browser/deck/wml_format.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/kernel/os_heap_test_env.h"
#include "platform/kernel/os_mem.h"

namespace {

using U16 = std::u16string;

// A phone-heap text freed at the end of the test.
struct Heap {
  Ucs2Char* p = nullptr;
  ~Heap() { os_mem_free(p); }
  // Reads up to the closing zero. Null reads as an empty text, so a test that has to tell the two
  // apart looks at p itself.
  U16 str() const { return p ? U16(reinterpret_cast<const char16_t*>(p)) : U16(); }
};

// The result points into s and is valid only as long as s lives. A temporary passed here lasts
// until the end of the full expression, which is enough for a direct call.
const Ucs2Char* u(const U16& s) { return reinterpret_cast<const Ucs2Char*>(s.c_str()); }

// Used for failure messages only, since a unit that does not fit in one byte loses its upper part.
std::string narrow(const U16& s) { return std::string(s.begin(), s.end()); }

TEST(WmlFormat, MatchTable) {
  struct Case {
    const char16_t* format;  // null: no format
    const char16_t* value;
    bool emptyok;
    bool match;
  };
  // The first rows set exact length against upper limit: "NNN" refuses "12", while "3N" takes one
  // to three digits. The rows beyond ASCII check that the classes follow Unicode properties, such
  // as the euro sign counting as a symbol for A.
  const Case kCases[] = {
      {u"NNN", u"123", false, true},      {u"NNN", u"1.5", false, true},
      {u"NNN", u"12", false, false},      {u"NNN", u"5678", false, false},
      {u"3N", u"1", false, true},         {u"3N", u"123", false, true},
      {u"3N", u"5678", false, false},     {u"*N", u"", false, false},
      {u"*N", u"", true, true},           {u"*N", u"+1,5", false, true},
      {u"*N", u"12a", false, false},      {u"\\(NNN\\)", u"(123)", false, true},
      {u"\\(NNN\\)", u"123", false, false}, {u"\\(NNN\\)", u"(123", false, false},
      {u"A*a", u"Hello", false, true},    {u"A*a", u"hello", false, false},
      {u"A*a", u"!?", false, true},       {u"A*a", u"H", false, true},
      {u"X", u"!", false, false},         {u"A", u"!", false, true},
      {u"A", u"\u20AC", false, true},     {u"x", u"\u00E9", false, true},
      {u"X", u"\u00C9", false, true},     {u"x", u"\u00C9", false, false},
      {u"M", u"\u0627", false, true},     {u"m", u" ", false, true},
      {u"N*N", u"1", false, true},        {u"NN\\-NN", u"12-34", false, true},
      {u"NN\\-NN", u"12+34", false, false}, {u"NN", u"", true, true},
      // A null or badly formed format reads as absent and matches anything.
      {nullptr, u"anything", false, true}, {u"*aA", u"x", false, true},
      {u"2*N", u"abc", false, true},      {u"N\\", u"q", false, true},
  };
  for (const Case& c : kCases) {
    const U16 v = c.value;
    const Ucs2Char* f = c.format ? reinterpret_cast<const Ucs2Char*>(c.format) : nullptr;
    EXPECT_EQ(wml_format_match(u(v), f, c.emptyok), c.match)
        << "format " << (c.format ? narrow(c.format) : "null") << " value " << narrow(v) << " emptyok " << c.emptyok;
  }
  // Null values are tested apart from the table, because the loop builds a string from each value
  // and that needs a real pointer.
  EXPECT_FALSE(wml_format_match(nullptr, u(u"N"), false));
  EXPECT_TRUE(wml_format_match(nullptr, u(u"N"), true));
}

// The well-formed formats as a regular expression of the grammar: any run of format letters and
// escaped characters, optionally ended by a count or "*" with its one letter.
const std::wregex kFormatGrammar(LR"(^(?:[AaNXxMm]|\\.)*(?:[1-9*][AaNXxMm])?$)");

// Returns every string over the alphabet from length 0 to max_len, shortest first and with the
// empty string included. Each round extends the strings of the round before by one character, so
// the number grows as a power of the alphabet size: 11 characters and length 4 give 1 + 11 + 121 +
// 1331 + 14641 = 16105 strings.
std::vector<U16> all_strings(const U16& alphabet, std::size_t max_len) {
  std::vector<U16> out{U16()};
  std::vector<U16> layer{U16()};
  for (std::size_t n = 0; n < max_len; ++n) {
    std::vector<U16> next;
    for (const U16& s : layer)
      for (char16_t c : alphabet) next.push_back(s + c);
    out.insert(out.end(), next.begin(), next.end());
    layer = std::move(next);
  }
  return out;
}

TEST(WmlFormat, ValidityAgreesWithTheGrammarForEveryShortFormat) {
  EXPECT_TRUE(wml_format_valid(nullptr));
  // The alphabet mixes format letters, the three kinds of special sign and characters that are
  // allowed only after a backslash, such as the space, 0 and n.
  for (const U16& f : all_strings(u"AaNxM*\\3 0n", 4)) {
    const std::wstring w(f.begin(), f.end());
    // The grammar also matches the empty string, which the validator refuses, so that case is
    // taken out by hand.
    const bool expected = !f.empty() && std::regex_match(w, kFormatGrammar);
    EXPECT_EQ(wml_format_valid(u(f)), expected) << std::string(f.begin(), f.end());
  }
}

// The test alphabet with each character's classes written out by hand.
struct Char {
  char16_t c;
  // A character may be in more than one class: "-" is both a sign for N and punctuation for A and
  // a. The space is in none of them, so only M and m take it.
  bool upper, lower, digitish, punct_or_symbol;
};
constexpr Char kChars[] = {
    {u'B', true, false, false, false}, {u'q', false, true, false, false}, {u'7', false, false, true, false},
    {u'-', false, false, true, true},  {u'#', false, false, false, true}, {u' ', false, false, false, false},
};

// Builds a bracket expression of the test characters that the letter admits; A gives [B\-#] and N
// gives [7\-]. It covers only the characters in kChars, so values have to be made from those.
std::wstring class_of(char16_t letter) {
  std::wstring set;
  for (const Char& ch : kChars) {
    bool in = false;
    switch (letter) {
      case u'A': in = ch.upper || ch.punct_or_symbol; break;
      case u'a': in = ch.lower || ch.punct_or_symbol; break;
      case u'X': in = ch.upper; break;
      case u'x': in = ch.lower; break;
      case u'N': in = ch.digitish; break;
      default: in = true; break;
    }
    if (!in) continue;
    // An unescaped hyphen between two characters would be read as a range.
    if (ch.c == u'-') set += L'\\';
    set += static_cast<wchar_t>(ch.c);
  }
  // The lookahead (?!) never matches, which is the right pattern for a class without members.
  return set.empty() ? L"(?!)" : L"[" + set + L"]";
}

// A well-formed format as a regular expression over values: a letter is one character of its
// class, "nf" one to n of them, "*f" any number, "\c" the character c.
std::wregex value_pattern(const U16& f) {
  std::wstring re;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == u'\\') {
      const wchar_t c = static_cast<wchar_t>(f[++i]);
      // Brackets take away the special meaning of signs such as "*". A backslash keeps its meaning
      // inside brackets, so it is escaped instead.
      re += c == L'\\' ? std::wstring(L"\\\\") : std::wstring(L"[") + c + L"]";
    } else if (f[i] == u'*') {
      re += class_of(f[++i]) + L"*";
    } else if (f[i] >= u'1' && f[i] <= u'9') {
      // The lower limit is 1, not 0: "X2N" takes "B7" and "B77" but not "B" alone.
      re += class_of(f[i + 1]) + L"{1," + std::to_wstring(f[i] - u'0') + L"}";
      ++i;
    } else {
      re += class_of(f[i]);
    }
  }
  return std::wregex(re);
}

TEST(WmlFormat, MatchAgreesWithAPatternOfTheFormatForEveryShortValue) {
  U16 values_alphabet;
  for (const Char& ch : kChars) values_alphabet += ch.c;
  // Six characters up to length 3 give 1 + 6 + 36 + 216 = 259 values for each format.
  const std::vector<U16> values = all_strings(values_alphabet, 3);
  int formats = 0;
  for (const U16& f : all_strings(u"AaXxNM\\*2", 3)) {
    if (f.empty() || !wml_format_valid(u(f))) continue;
    ++formats;
    const std::wregex re = value_pattern(f);
    for (const U16& v : values) {
      const std::wstring w(v.begin(), v.end());
      for (bool emptyok : {false, true}) {
        // The empty value is decided by emptyok alone. The pattern cannot be asked, since that of
        // "*M" would match an empty text.
        const bool expected = v.empty() ? emptyok : std::regex_match(w, re);
        // Stops at the first difference, which keeps one fault from printing a message for each of
        // the many combinations.
        ASSERT_EQ(wml_format_match(u(v), u(f), emptyok), expected)
            << "format " << std::string(f.begin(), f.end()) << " value '" << std::string(v.begin(), v.end())
            << "' emptyok " << emptyok;
      }
    }
  }
  // Guards against a test that passes without testing: if the validator refused nearly everything,
  // the loop above would compare almost nothing.
  EXPECT_GT(formats, 100);
}

TEST(WmlFormat, MaskStripMergeAndLength) {
  struct Case {
    const char16_t* format;
    // Written with the numeric unit values rather than the enum names, so a renumbering of the
    // mask units shows up as a failure.
    U16 mask;
    const char16_t* edited;  // value as edited (stripped)
    const char16_t* stored;  // value with its literals (merged)
    std::uint16_t max_length;  // with a maximum of 20
  };
  // The row with "123" and "12-3" has a value that ends inside the mask: the literal before the
  // last digit is put in and the open place stays empty. In the last row the mask has no open
  // place, so an empty edit still gives both literals.
  const Case kCases[] = {
      {u"\\(NNN\\)", U16{0xFF88, u'(', 0xFF82, 0xFF82, 0xFF82, 0xFF88, u')'}, u"123", u"(123)", 3},
      {u"NN\\-NN", U16{0xFF82, 0xFF82, 0xFF88, u'-', 0xFF82, 0xFF82}, u"1234", u"12-34", 4},
      {u"NN\\-NN", U16{0xFF82, 0xFF82, 0xFF88, u'-', 0xFF82, 0xFF82}, u"123", u"12-3", 4},
      {u"*N", U16{0xFF87, 0xFF82}, u"98765", u"98765", 20},
      {u"A*a", U16{0xFF80, 0xFF87, 0xFF81}, u"Hello", u"Hello", 20},
      {u"3x", U16{0xFF84, 0xFF84, 0xFF84}, u"ab", u"ab", 3},
      {u"Xx2m", U16{0xFF83, 0xFF84, 0xFF86, 0xFF86}, u"Abcd", u"Abcd", 4},
      {u"\\a\\b", U16{0xFF88, u'a', 0xFF88, u'b'}, u"", u"ab", 0},
  };
  for (const Case& c : kCases) {
    const Ucs2Char* f = reinterpret_cast<const Ucs2Char*>(c.format);
    const std::string name = narrow(c.format);
    Heap mask;
    wml_format_mask(f, &mask.p);
    ASSERT_NE(mask.p, nullptr) << name;
    EXPECT_EQ(mask.str(), c.mask) << name;
    Heap stripped{wml_mask_strip(mask.p, u(c.stored))};
    EXPECT_EQ(stripped.str(), U16(c.edited)) << name;
    Heap merged{wml_mask_merge(mask.p, u(c.edited))};
    EXPECT_EQ(merged.str(), U16(c.stored)) << name;
    EXPECT_EQ(wml_format_max_length(f, 20), c.max_length) << name;
  }
}

TEST(WmlFormat, MaskReplacesTheOldBufferAndKeepsWhatAValueHasBeyondIt) {
  Heap mask;
  wml_format_mask(u(u"NNN"), &mask.p);
  wml_format_mask(u(u"\\(N"), &mask.p);  // the first buffer is freed (the leak check sees it)
  EXPECT_EQ(mask.str(), (U16{0xFF88, u'(', 0xFF82}));
  // A value longer than the mask, or stored without its literal, loses no character.
  Heap s1{wml_mask_strip(mask.p, u(u"(12"))};
  EXPECT_EQ(s1.str(), u"12");
  // The value lacks the "(", so the literal is passed over in the mask and 7 fills the digit
  // place.
  Heap s2{wml_mask_strip(mask.p, u(u"7"))};
  EXPECT_EQ(s2.str(), u"7");
  // The mask has one digit place; 1 fills it and 2 is kept after the mask's end.
  Heap m1{wml_mask_merge(mask.p, u(u"12"))};
  EXPECT_EQ(m1.str(), u"(12");
  Heap empty{wml_mask_merge(mask.p, nullptr)};
  EXPECT_EQ(empty.str(), u"(");
  wml_format_mask(nullptr, &mask.p);
  EXPECT_EQ(mask.p, nullptr);
}

TEST(WmlFormat, Queries) {
  struct Case {
    const char16_t* format;
    bool star_only, numeric;
    int star_case;
  };
  // The queries look at the text and do not demand a valid format: "*" alone is numeric though it
  // is not well formed. "*MM" fails the star queries because of its third character, and the
  // backslash makes "\1N" not numeric.
  const Case kCases[] = {
      {u"*N", true, true, 0},   {u"*M", true, false, 1}, {u"*m", true, false, 2}, {u"NNN", false, true, 0},
      {u"3N", false, true, 0},  {u"*", false, true, 0},  {u"A*a", false, false, 0}, {u"*MM", false, false, 0},
      {u"\\1N", false, false, 0}, {u"", false, false, 0},
  };
  for (const Case& c : kCases) {
    const Ucs2Char* f = reinterpret_cast<const Ucs2Char*>(c.format);
    const std::string name = narrow(c.format);
    EXPECT_EQ(wml_format_is_star_only(f), c.star_only) << name;
    EXPECT_EQ(wml_format_is_numeric(f), c.numeric) << name;
    EXPECT_EQ(wml_format_star_case(f), c.star_case) << name;
  }
  EXPECT_FALSE(wml_format_is_numeric(nullptr));
  // The accented letter is one 16-bit unit, so six characters give six stars.
  Heap pw{wml_mask_password(u(u"s3cr\u00E9t"))};
  EXPECT_EQ(pw.str(), u"******");
  Heap none{wml_mask_password(nullptr)};
  EXPECT_EQ(none.str(), u"");
}

}  // namespace
