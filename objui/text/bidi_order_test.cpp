#include "objui/text/bidi_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/task/ui_words.h"

namespace {

using U16 = std::u16string;

constexpr char16_t A = u'\u05D0', B = u'\u05D1', C = u'\u05D2', D = u'\u05D3';

// The reference: the four-class rules written out directly, for texts without Arabic and
// without the two marks (shaping leaves those unchanged). Returns the display order and the
// classes.
struct Ref {
  U16 display;
  std::u16string classes;  // 'L', 'R', 'N'; empty when the text is left alone
};

bool strong_rtl(char16_t c) { return (c >= 0x0590 && c <= 0x065F); }
bool neutral(char16_t c) {
  return (c >= 0x0A && c <= 0x22) || (c >= '&' && c <= '*') || (c >= ';' && c <= '?') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= 0x80);
}
bool digit(char16_t c) { return (c >= '0' && c <= '9') || c == '*' || c == '#'; }
bool weak(char16_t c) { return digit(c) || c == '.' || c == '/' || c == '$' || c == '%' || c == '+' || c == ',' || c == '-' || c == ':'; }
bool separator(char16_t c) { return c == '.' || c == '/' || c == ',' || c == ':'; }

Ref reference(const U16& t, int language) {
  const bool rtl_language = language == 16 || language == 25 || language == 48;
  bool hebrew = false, strong = false, digits = false;
  for (char16_t c : t) {
    hebrew = hebrew || (c >= 0x0590 && c <= 0x0700);
    strong = strong || strong_rtl(c) || (!neutral(c) && !weak(c));
    digits = digits || digit(c);
  }
  const bool rtl_content = hebrew || (rtl_language && !strong);
  if (!rtl_content && !digits) return {t, u""};
  int paragraph = (language == 16 || language == 48) ? 2 : 0;
  for (char16_t c : t) {
    if (strong_rtl(c)) { paragraph = 2; break; }
    if (!neutral(c) && !weak(c)) { paragraph = 1; break; }
  }
  const char16_t e = paragraph == 2 ? 'R' : 'L';
  const std::size_t n = t.size();
  std::u16string k(n, '-');
  for (std::size_t i = 0; i < n; ++i)
    k[i] = digit(t[i]) ? 'N' : strong_rtl(t[i]) ? 'R' : (neutral(t[i]) || weak(t[i])) ? '-' : 'L';
  char16_t last_fill = 'L';
  std::size_t i = 0;
  while (i < n) {
    if (k[i] != '-') { ++i; continue; }
    std::size_t j = i;
    while (j < n && k[j] == '-') ++j;
    char16_t fill;
    if (i == 0) {
      fill = (j + 1 < n && k[j + 1] == 'N') ? 'N' : e;
    } else {
      const char16_t before = k[i - 1];
      const char16_t after = (j == n || i == n - 1) ? e : k[j];
      if (before == 'N' && after == 'N')
        fill = (separator(t[i]) && j == i + 1) ? 'N' : last_fill;
      else if (before == 'N')
        fill = e;
      else
        fill = before == after ? before : e;
    }
    for (std::size_t m = i; m < j; ++m) k[m] = fill;
    last_fill = fill;
    i = j;
  }
  for (std::size_t s = 0; s < n; ++s) {
    if (k[s] != 'L') continue;
    std::size_t m = s + 1;
    while (m < n && k[m] == 'N') ++m;
    if (m > s + 1 && (m == n || k[m] == 'L'))
      for (std::size_t q = s + 1; q < m; ++q) k[q] = 'L';
  }
  U16 out = t;
  if (rtl_content)
    for (std::size_t s = 0; s < n; ++s)
      if (k[s] == 'R') {
        char16_t& c = out[s];
        c = c == '(' ? ')' : c == ')' ? '(' : c == '<' ? '>' : c == '>' ? '<' : c == '[' ? ']' : c == ']' ? '[' : c == '{' ? '}' : c == '}' ? '{' : c;
      }
  // Runs: R runs reversed; in a right-to-left paragraph the runs' order too.
  std::vector<U16> runs;
  for (std::size_t s = 0; s < n;) {
    std::size_t m = s;
    while (m < n && k[m] == k[s]) ++m;
    U16 run = out.substr(s, m - s);
    if (k[s] == 'R') run = U16(run.rbegin(), run.rend());
    runs.push_back(run);
    s = m;
  }
  if (paragraph == 2) runs = std::vector<U16>(runs.rbegin(), runs.rend());
  U16 display;
  for (const U16& r : runs) display += r;
  return {display, k};
}

U16 prepared_display(U16 t) {
  std::vector<std::uint16_t> buf(t.begin(), t.end());
  buf.push_back(0);
  const std::size_t n = bidi_prepare(buf.data(), t.size());
  bidi_line_reorder(nullptr, buf.data(), 0, n);
  return U16(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
}

class BidiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gfx_test::heap_once(); }
  void TearDown() override { ui_word(UI_WORD_LANGUAGE) = 1; }
};

TEST_F(BidiTest, NamedMixesTakeTheirDisplayOrder) {
  struct Case {
    const char* what;
    int language;
    U16 text, display, classes;
  } cases[] = {
      {"Latin, a space, Hebrew", 1, U16{'a', 'b', ' ', A, B}, U16{'a', 'b', ' ', B, A}, u"LLLRR"},
      {"Hebrew, digits, Hebrew", 25, U16{A, B, ' ', '1', '2', ' ', C, D}, U16{D, C, ' ', '1', '2', ' ', B, A},
       u"RRRNNRRR"},
      {"a decimal point keeps the number", 25, U16{A, ' ', '1', '.', '5'}, U16{'1', '.', '5', ' ', A}, u"RRNNN"},
      {"two separators are no number", 25, U16{A, '1', '.', '.', '5'}, U16{'.', '.', '5', '1', A}, u"RNLLL"},
      {"brackets of class R mirror", 25, U16{A, '(', 'b', ')'}, U16{'(', 'b', ')', A}, u"RRLR"},
      {"digits after Latin count as Latin", 25, U16{A, ' ', 'x', '7', '7'}, U16{'x', '7', '7', ' ', A}, u"RRLLL"},
  };
  for (const Case& c : cases) {
    ui_word(UI_WORD_LANGUAGE) = static_cast<std::uint16_t>(c.language);
    EXPECT_EQ(prepared_display(c.text), c.display) << c.what;
    EXPECT_EQ(U16(bidi_classes(), bidi_classes() + bidi_classes_length()), c.classes) << c.what;
    EXPECT_EQ(reference(c.text, c.language).display, c.display) << c.what << " (the reference itself)";
  }
}

TEST_F(BidiTest, LatinWithoutDigitsIsLeftAloneAndDigitsOnlyCountsAsRightToLeftInLanguage16) {
  ui_word(UI_WORD_LANGUAGE) = 25;
  prepared_display(U16{A, '1'});
  const std::uint16_t* before = bidi_classes();
  ui_word(UI_WORD_LANGUAGE) = 1;
  EXPECT_EQ(prepared_display(u"plain text"), u"plain text");
  EXPECT_EQ(bidi_classes(), before);  // not rebuilt
  EXPECT_EQ(bidi_has_rtl(), 0);
  ui_word(UI_WORD_LANGUAGE) = 16;
  for (const U16& t : {U16{}, U16{'1', ' ', '2'}}) {
    std::vector<std::uint16_t> buf(t.begin(), t.end());
    buf.push_back(0);
    EXPECT_EQ(bidi_analyse(buf.data(), t.size()), 1);
    EXPECT_EQ(bidi_digits_only(), 1);
    EXPECT_EQ(bidi_paragraph_direction(buf.data(), t.size()), BIDI_PARA_RTL);
  }
  // Shaping turns the digits into Arabic-Indic ones in language 16.
  EXPECT_EQ(prepared_display(u"12"), (U16{0x0661, 0x0662}));
}

TEST_F(BidiTest, EveryShortMixAgreesWithTheReference) {
  const char16_t alphabet[] = {'a', A, '1', ' ', '.', '(', '-'};
  constexpr int kSymbols = 7, kLongest = 5;
  int checked = 0;
  for (int language : {1, 25}) {
    ui_word(UI_WORD_LANGUAGE) = static_cast<std::uint16_t>(language);
    for (int len = 1; len <= kLongest; ++len) {
      int total = 1;
      for (int i = 0; i < len; ++i) total *= kSymbols;
      for (int code = 0; code < total; ++code) {
        U16 t;
        for (int i = 0, c = code; i < len; ++i, c /= kSymbols) t += alphabet[c % kSymbols];
        const Ref want = reference(t, language);
        ASSERT_EQ(prepared_display(t), want.display) << "language " << language << " case " << code << " len " << len;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 30000);
}

TEST_F(BidiTest, LayoutControlsAreStrippedUnlessTheLineIsNothingElse) {
  std::vector<std::uint16_t> line = {'a', 0x200E, 'b', 0x00AD, 'c'};
  EXPECT_EQ(bidi_strip_controls(line.data(), line.size()), 3u);
  EXPECT_EQ(line, (std::vector<std::uint16_t>{'a', 'b', 'c', ' ', ' '}));
  std::vector<std::uint16_t> only = {0x0A, 0x0C, 0x0A};
  EXPECT_EQ(bidi_strip_controls(only.data(), only.size()), 3u);
  EXPECT_EQ(only, (std::vector<std::uint16_t>{0x0A, 0x0C, 0x0A}));
}

}  // namespace
