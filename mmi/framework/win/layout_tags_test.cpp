#include "mmi/framework/win/layout_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mmi/framework/win/layout_text.h"
#include "mmi/framework/task/ui_words.h"

namespace {

class LayoutTagsTest : public ::testing::Test {
 protected:
  void SetUp() override { UiWords = {}; }
  void TearDown() override { layout_report_set(nullptr); }
  static WinStyle defaults() {
    WinStyle s{};
    layout_defaults_apply(&s, nullptr);
    return s;
  }
};

TEST_F(LayoutTagsTest, EveryStringOfTheTableParsesButTheOneWithAnUnknownTag) {
  std::vector<std::size_t> failing;
  for (std::size_t r = 0; r < LAYOUT_TAG_ROWS; ++r) {
    WinStyle s = defaults();
    if (layout_tags_parse(&s, LayoutTagTable[r].tags) == LAYOUT_PARSE_ERROR) failing.push_back(r);
  }
  // Index 4's only variant, "<AR><FS1>".
  EXPECT_EQ(failing, (std::vector<std::size_t>{LayoutTagStart[4]}));
  EXPECT_EQ(LayoutTagStart[LAYOUT_TAG_INDEXES], LAYOUT_TAG_ROWS);
  WinStyle s = defaults();
  layout_tags_parse(&s, LayoutTagTable[LayoutTagStart[4]].tags);
  EXPECT_EQ(s.font, 1);  // the tags after the bad one still apply
}

TEST_F(LayoutTagsTest, TagsSetTheirFields) {
  WinStyle s = defaults();
  EXPECT_EQ(layout_tags_parse(&s, "\xFF<FS2><TR1><MT1><MB1><TW-><TJR>"), LAYOUT_PARSE_DONE);
  EXPECT_EQ(s.font, 2);
  EXPECT_EQ(layout_rows(s), 1);
  EXPECT_EQ(s.margin_top, 1);
  EXPECT_EQ(s.margin_bottom, 1);
  EXPECT_EQ(s.flags & LAYOUT_FLAG_WRAP, 0);
  EXPECT_NE(s.flags & LAYOUT_FLAG_JUSTIFY_RIGHT, 0);
  EXPECT_EQ(s.word & (WIN_STYLE_LEFT | WIN_STYLE_RIGHT), WIN_STYLE_RIGHT);

  s = defaults();
  EXPECT_EQ(layout_tags_parse(&s, "\xFF<ALL><ALCH>"), LAYOUT_PARSE_ALIGNED);
  EXPECT_EQ(s.word & (WIN_STYLE_LEFT | WIN_STYLE_RIGHT), 0);

  s = defaults();
  EXPECT_EQ(layout_tags_parse(&s, "\xFF" "7<B3><TLH13><TLS2><ATI><ATB><EV><FD+><ALFV><ATX>"), LAYOUT_PARSE_DONE);
  EXPECT_EQ(s.word & WIN_STYLE_BORDER_MASK, 3);
  EXPECT_EQ(layout_line_height(s), 13);
  EXPECT_EQ(layout_line_spacing(s), 2);
  EXPECT_EQ(s.word & (WIN_STYLE_HIGHLIGHT | WIN_STYLE_SECOND_PLANE | LAYOUT_STYLE_EV | LAYOUT_STYLE_FD),
            WIN_STYLE_HIGHLIGHT | WIN_STYLE_SECOND_PLANE | LAYOUT_STYLE_EV | LAYOUT_STYLE_FD);
  EXPECT_EQ(s.word & (WIN_STYLE_TOP | WIN_STYLE_BOTTOM), WIN_STYLE_TOP | WIN_STYLE_BOTTOM);
  EXPECT_EQ(s.extra, 4);
}

TEST_F(LayoutTagsTest, ATagOfTwentyNineCharactersParsesAndOneOfThirtyFails) {
  const std::string digits27(27, '0');
  WinStyle s = defaults();
  EXPECT_EQ(layout_tags_parse(&s, ("\xFF<MT" + digits27 + "><FS3>").c_str()), LAYOUT_PARSE_DONE);
  EXPECT_EQ(s.font, 3);
  EXPECT_EQ(layout_tags_parse(&s, ("\xFF<MT" + digits27 + "0><FS4>").c_str()), LAYOUT_PARSE_ERROR);
  EXPECT_EQ(s.font, 3);  // the parse stopped at the long tag
}

TEST_F(LayoutTagsTest, ARightToLeftModeAlignsRightByDefault) {
  ui_word(UI_WORD_DISPLAY_MODE) = 0x08;
  WinStyle s = defaults();
  EXPECT_EQ(s.word & (WIN_STYLE_LEFT | WIN_STYLE_RIGHT | WIN_STYLE_TOP), WIN_STYLE_RIGHT | WIN_STYLE_TOP);
  EXPECT_NE(s.flags & LAYOUT_FLAG_RTL, 0);
  ui_word(UI_WORD_DISPLAY_MODE) = 0x01;
  s = defaults();
  EXPECT_EQ(s.word & (WIN_STYLE_LEFT | WIN_STYLE_RIGHT), WIN_STYLE_LEFT);
}

TEST_F(LayoutTagsTest, TheVariantFollowsTheDisplayModeAndTheWindowsFont) {
  WinInstance w{};
  struct Case {
    std::uint8_t tag;
    std::uint8_t mode;
    std::uint8_t font;
    std::size_t row;  // offset from the index's first row
  };
  const Case cases[] = {
      {8, 0x10, 0, 0}, {8, 0x01, 0, 1},                     // by mask
      {12, 0x02, 5, 0}, {12, 0x02, 1, 1}, {12, 0x01, 5, 3},  // by mask, then font
      {12, 0x01, 1, 4}, {88, 0x01, 2, 3}, {88, 0x01, 6, 4},  // no font matches: the last row
      {0, 0x01, 0, 0},
  };
  for (const Case& c : cases) {
    ui_word(UI_WORD_DISPLAY_MODE) = c.mode;
    w.tag = c.tag;
    w.def_flags = static_cast<std::uint8_t>(c.font << WIN_DEF_FONT_SHIFT);
    EXPECT_EQ(layout_tags_pick(&w), LayoutTagTable[LayoutTagStart[c.tag] + c.row].tags)
        << "tag " << int(c.tag) << " mode " << int(c.mode) << " font " << int(c.font);
  }
}

TEST_F(LayoutTagsTest, ApplyingABadStringReportsItAndStillMarksTheStyleApplied) {
  static std::vector<std::string> reports;
  reports.clear();
  layout_report_set([](const char* text) { reports.push_back(text); });
  WinInstance w{};
  w.tag = 4;
  win_layout_apply(&w.style, &w);
  EXPECT_EQ(reports, (std::vector<std::string>{"\nZUVO_PUTS(bidi_win_drv.c: INTERPETE_EXTENDED_FORMAT_NOT_FOUND)\n"}));
  EXPECT_NE(w.state & WIN_ST_STYLE_APPLIED, 0);
  // A horizontal alignment tag takes the default alignment mark away from text windows.
  w.tag = 73;
  win_layout_apply(&w.style, &w);
  EXPECT_EQ(w.style.flags & LAYOUT_FLAG_DEFAULT_ALIGN, 0);
  w.tag = 19;
  win_layout_apply(&w.style, &w);
  EXPECT_NE(w.style.flags & LAYOUT_FLAG_DEFAULT_ALIGN, 0);
}

TEST(LayoutTextTest, CharacterHelpers) {
  EXPECT_EQ(layout_char_class(0), 1);
  EXPECT_EQ(layout_char_class(13), 1);
  EXPECT_EQ(layout_char_class(5), 18);
  EXPECT_EQ(layout_char_class(0x064B), 10);
  EXPECT_EQ(layout_char_class(0x0653), 18);
  const std::uint16_t text[] = {2, 'a', 'b', '>', 'c', 1, 'd', 0};
  const std::uint16_t* p = text;
  layout_control_skip(&p);
  EXPECT_EQ(p, text + 4);
  layout_control_skip(&p);
  EXPECT_EQ(p, text + 4);
  p = text + 5;
  layout_control_skip(&p);
  EXPECT_EQ(p, text + 6);
  std::uint16_t odd[] = {'a', 'b', 'c', 'd', 'e', 0};
  layout_text_reverse(odd, 5);
  EXPECT_EQ(std::u16string(odd, odd + 5), u"edcba");
  layout_text_reverse(odd, 0);
  layout_text_reverse(nullptr, 3);
  EXPECT_EQ(std::u16string(odd, odd + 5), u"edcba");
}

}  // namespace
