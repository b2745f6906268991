#include "mmi/framework/text/bidi.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"

namespace {

using U16 = std::vector<std::uint16_t>;

std::uint16_t g_language = 0;
std::uint8_t g_set = 1;

U16 shape(const U16& in) {
  U16 z = in;
  z.push_back(0);
  U16 out(z.size() + 1);
  const std::size_t n = arabic_shape(z.data(), out.data(), in.size());
  out.resize(n);
  return out;
}
U16 visual(const U16& in) {
  U16 z = in;
  z.push_back(0);
  std::uint16_t* v = bidi_visual_text(z.data(), in.size());
  if (v == nullptr) return {};
  U16 out;
  for (const std::uint16_t* p = v; *p != 0; ++p) out.push_back(*p);
  os_mem_free(v);
  return out;
}
U16 ascii(const char* s) {
  U16 out;
  for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
  return out;
}

// The presentation forms of Unicode's own data, read here on their own: base -> kind -> form.
std::map<std::uint16_t, std::map<std::string, std::uint16_t>> unicode_forms() {
  std::map<std::uint16_t, std::map<std::string, std::uint16_t>> forms;
  std::ifstream in(Z7K4_UNICODE_DATA);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string x; std::getline(ss, x, ';');) f.push_back(x);
    if (f.size() < 6) continue;
    const unsigned code = std::stoul(f[0], nullptr, 16);
    if (code < 0xFB50 || code > 0xFEFC || f[5].empty() || f[5][0] != '<') continue;
    std::stringstream d(f[5]);
    std::string kind, base, extra;
    d >> kind >> base;
    if (d >> extra) continue;  // ligatures
    forms[static_cast<std::uint16_t>(std::stoul(base, nullptr, 16))][kind.substr(1, kind.size() - 2)] =
        static_cast<std::uint16_t>(code);
  }
  return forms;
}

class Bidi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  void SetUp() override {
    g_language = 0;
    g_set = 1;
    BidiHooks h;
    h.ui_language = [] { return g_language; };
    h.multitap_set = [] { return g_set; };
    bidi_hooks_set(h);
  }
  void TearDown() override { bidi_hooks_set({}); }
};

// Every letter of the handset's list in each joining context, against Unicode's forms.
TEST_F(Bidi, EveryLetterTakesUnicodesFormInEachContext) {
  const std::vector<std::pair<unsigned, unsigned>> ranges = {
      {0x0621, 0x063A}, {0x0641, 0x064A}, {0x0671, 0x0671}, {0x0677, 0x0677}, {0x0679, 0x067B}, {0x067E, 0x0680},
      {0x0683, 0x0684}, {0x0686, 0x0688}, {0x068C, 0x068E}, {0x0691, 0x0691}, {0x0698, 0x0698}, {0x06A4, 0x06A4},
      {0x06A6, 0x06A6}, {0x06A9, 0x06A9}, {0x06AD, 0x06AD}, {0x06AF, 0x06AF}, {0x06B1, 0x06B1}, {0x06B3, 0x06B3},
      {0x06BA, 0x06BB}, {0x06BE, 0x06BE}, {0x06C0, 0x06C1}, {0x06C5, 0x06C9}, {0x06CB, 0x06CC}, {0x06D0, 0x06D0},
      {0x06D2, 0x06D3}};
  const auto forms = unicode_forms();
  ASSERT_FALSE(forms.empty()) << "no Unicode data at " << Z7K4_UNICODE_DATA;
  constexpr std::uint16_t beh = 0x0628;  // dual-joining
  int letters = 0;
  for (auto [a, b] : ranges)
    for (unsigned c = a; c <= b; ++c) {
      const auto& f = forms.at(static_cast<std::uint16_t>(c));
      auto form = [&](const char* k) { return f.count(k) ? f.at(k) : std::uint16_t{0}; };
      const bool dual = form("initial") && form("medial"), right = !dual && form("final");
      const std::uint16_t ch = static_cast<std::uint16_t>(c);
      SCOPED_TRACE(std::to_string(c));
      EXPECT_EQ(shape({ch}), U16{form("isolated")});
      EXPECT_EQ(shape({ch, beh})[0], dual ? form("initial") : form("isolated"));
      EXPECT_EQ(shape({beh, ch})[1], dual || right ? form("final") : form("isolated"));
      EXPECT_EQ(shape({beh, ch, beh})[1], dual ? form("medial") : right ? form("final") : form("isolated"));
      ++letters;
    }
  EXPECT_EQ(letters, 76);
}

TEST_F(Bidi, LigaturesMarksAndDigits) {
  struct Case {
    const char* name;
    std::uint16_t language;
    U16 in, want;
  } cases[] = {
      {"lam-alef alone", 0, {0x0644, 0x0627}, {0xFEFB}},
      {"lam-alef after a joining letter", 0, {0x0628, 0x0644, 0x0627}, {0xFE91, 0xFEFC}},
      {"lam with madda, hamza above, hamza below", 0, {0x0644, 0x0622, 0x0644, 0x0623, 0x0644, 0x0625},
       {0xFEF5, 0xFEF7, 0xFEF9}},
      {"a vowel mark between lam and alef", 0, {0x0644, 0x064E, 0x0627}, {0xFEFB}},
      {"a vowel mark neither shows nor breaks the joining", 0, {0x0628, 0x064E, 0x0628}, {0xFE91, 0xFE90}},
      {"directional marks disappear", 0, {0x0628, 0x0628, 0x200F, 0x200E}, {0xFE91, 0xFE90}},
      {"embedding marks and presentation forms are dropped", 0, {0x202A, 0xFE70, 0x0628, 0x202B}, {0xFE8F}},
      {"Arabic digits in language 16", 16, ascii("123"), {0x0661, 0x0662, 0x0663}},
      {"Persian digits in language 48", 48, ascii("90"), {0x06F9, 0x06F0}},
      {"digits elsewhere unchanged", 1, ascii("12"), ascii("12")},
      {"tatweel keeps its own form", 0, {0x0628, 0x0640, 0x0628}, {0xFE91, 0x0640, 0xFE90}},
      {"a letter without a row is removed", 0, {0x063B}, {}},
  };
  for (const Case& c : cases) {
    g_language = c.language;
    EXPECT_EQ(shape(c.in), c.want) << c.name;
  }
}

TEST_F(Bidi, ClassesSetsAndScriptFlags) {
  EXPECT_EQ(bidi_char_class('*'), BIDI_NEUTRAL) << "neutral, although a digit";
  EXPECT_TRUE(bidi_is_digit('*'));
  EXPECT_EQ(bidi_char_class('@'), BIDI_LTR);
  EXPECT_EQ(bidi_char_class(0x066E), BIDI_LTR);
  EXPECT_EQ(bidi_char_class(0x05D0), BIDI_RTL);
  EXPECT_EQ(bidi_char_class('%'), BIDI_WEAK);
  EXPECT_EQ(bidi_mirror('<'), '>');
  EXPECT_EQ(bidi_mirror('a'), 'a');
  EXPECT_EQ(bidi_script_flags(0x0628), BIDI_SCRIPT_ARABIC);
  EXPECT_EQ(bidi_script_flags(0x05D0), BIDI_SCRIPT_HEBREW);
  EXPECT_EQ(bidi_script_flags('5'), 0);
  g_language = 16;
  EXPECT_EQ(bidi_script_flags('5'), BIDI_SCRIPT_ARABIC);
}

// Display order of mixed texts, each worked out by hand from the placement rules.
TEST_F(Bidi, MixedTextsInDisplayOrder) {
  const std::uint16_t A = 0x05D0, B = 0x05D1, G = 0x05D2;  // Hebrew letters
  const std::uint16_t beh = 0xFE8F;                        // an Arabic letter, isolated
  struct Case {
    const char* name;
    U16 in, want;
  } cases[] = {
      {"Latin stays", ascii("ab (c) 12"), ascii("ab (c) 12")},
      {"a Hebrew word is reversed", {A, B, G}, {G, B, A}},
      {"a Hebrew run keeps its bracket facing the text", {'(', A}, {A, ')'}},
      {"digits in an Arabic paragraph stay in order", {0x0628, ' ', '1', '2', '3'}, {'1', '2', '3', ' ', beh}},
      {"a Hebrew word inside Latin", {'a', ' ', A, B, ' ', 'b'}, {'a', ' ', B, A, ' ', 'b'}},
      {"a number with separators stays whole", {A, ' ', '1', '.', '5'}, {'1', '.', '5', ' ', A}},
      {"Latin inside Hebrew", {A, ' ', 'x', 'y', ' ', B}, {B, ' ', 'x', 'y', ' ', A}},
      {"layout codes stay where they are", {1, 'a', 'b'}, {1, 'a', 'b'}},
  };
  for (const Case& c : cases) EXPECT_EQ(visual(c.in), c.want) << c.name;
  EXPECT_TRUE(visual({0x200F}).empty()) << "nothing left after shaping";
}

TEST_F(Bidi, ParagraphDirection) {
  const U16 hebrew = {' ', 0x05D0, 0};
  EXPECT_EQ(bidi_text_direction(hebrew.data(), BIDI_LTR, 0), BIDI_RTL);
  const U16 number = {'1', '2', 0};
  EXPECT_EQ(bidi_text_direction(number.data(), BIDI_RTL, 0), BIDI_LTR) << "ending in a digit";
  const U16 blank = {' ', 0};
  g_set = 4;
  EXPECT_EQ(bidi_text_direction(blank.data(), BIDI_LTR, 2), BIDI_RTL);
  EXPECT_EQ(bidi_text_direction(blank.data(), BIDI_RTL, 1), BIDI_RTL);
  g_set = 1;
  EXPECT_EQ(bidi_text_direction(blank.data(), BIDI_RTL, 1), BIDI_LTR);
  EXPECT_EQ(bidi_text_direction(blank.data(), BIDI_RTL, 0), BIDI_RTL);
  // A tag's text is stepped over.
  const U16 tag = {2, 'a', 'b', '>', 0x05D0, 0};
  EXPECT_EQ(bidi_text_direction(tag.data(), BIDI_LTR, 0), BIDI_RTL);
}

TEST_F(Bidi, WindowsTakeTheDirectionOfTheirText) {
  WinInstance w{};
  const U16 hebrew = {0x05D0, 'a', 0};
  w.style.extra = BIDI_DIR_AUTOMATIC;
  w.style.word = WIN_STYLE_LEFT;
  w.state = WIN_ST_PLACED;
  EXPECT_EQ(bidi_window_text_scan(&w, hebrew.data(), 2), BIDI_SCRIPT_HEBREW);
  EXPECT_EQ(w.style.word & (WIN_STYLE_LEFT | WIN_STYLE_RIGHT), WIN_STYLE_RIGHT);
  EXPECT_TRUE(w.style.extra & BIDI_DIR_RTL);
  EXPECT_FALSE(w.state & WIN_ST_PLACED);
  const U16 digits = {'1', 0};
  g_set = 5;
  EXPECT_EQ(bidi_window_text_scan(&w, digits.data(), 1), BIDI_SCRIPT_ARABIC) << "the Arabic set decides";
  g_set = 1;
  bidi_window_text_scan(&w, digits.data(), 1);
  EXPECT_EQ(w.style.word & (WIN_STYLE_LEFT | WIN_STYLE_RIGHT), WIN_STYLE_LEFT);
  WinInstance fixed{};
  fixed.style.word = WIN_STYLE_LEFT;
  bidi_window_text_scan(&fixed, hebrew.data(), 2);
  EXPECT_EQ(fixed.style.word, WIN_STYLE_LEFT) << "no automatic direction: unchanged";
}

// Single right-to-left runs of letters agree with Debian's fribidi (its lam-alef filler dropped).
TEST_F(Bidi, SingleRightToLeftRunsAgreeWithFribidi) {
  const std::vector<U16> texts = {
      {0x05E9, 0x05DC, 0x05D5, 0x05DD},                  // Hebrew
      {0x0628, 0x064A, 0x062A},                          // Arabic, three joined letters
      {0x0645, 0x0631, 0x062D, 0x0628, 0x0627},          // with a right-joining letter inside
      {0x0644, 0x0627, 0x0633, 0x0644, 0x0627, 0x0645},  // lam-alef twice
      {0x0639, 0x0631, 0x0628, 0x064A},
  };
  for (const U16& t : texts) {
    std::string utf8;
    for (std::uint16_t c : t) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    const std::string command = "printf '%s\\n' '" + utf8 + "' | timeout 10 fribidi --nopad --charset UTF-8";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    for (int ch; (ch = std::fgetc(p)) != EOF;) out += static_cast<char>(ch);
    ASSERT_EQ(pclose(p), 0) << "fribidi failed";
    U16 want;
    for (std::size_t i = 0; i < out.size();) {
      const unsigned char b = static_cast<unsigned char>(out[i]);
      std::uint16_t c;
      if (b < 0x80) c = b, i += 1;
      else if (b < 0xE0) c = static_cast<std::uint16_t>(((b & 0x1F) << 6) | (out[i + 1] & 0x3F)), i += 2;
      else c = static_cast<std::uint16_t>(((b & 0x0F) << 12) | ((out[i + 1] & 0x3F) << 6) | (out[i + 2] & 0x3F)), i += 3;
      if (c != '\n' && c != 0xFEFF) want.push_back(c);
    }
    EXPECT_EQ(visual(t), want);
  }
}

}  // namespace
