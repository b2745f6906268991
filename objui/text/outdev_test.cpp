// The output device: frames of line breaking, shortening and tabs compared with the goldens
// that tools/images/objui_frames.py computes from the BDF fonts and the layout rules, and the
// measured extents, limits and scroll commands checked by number.
#include "objui/text/outdev.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mmi/framework/gfx/gfx_font.h"
#include "mmi/framework/task/ui_services.h"
#include "objui/panels/objui_test_support.h"

namespace {

using objui_test::screen;

const std::u16string kHello = u"Hello world";

// The device's default face ("small" "plain"): the heights below are lines of it, 2 rows apart.
int line_height() {
  const FontRecord* font = nullptr;
  scr_font_find("small", "plain", &font);
  GlyphInfo g{};
  if (font) scr_glyph_find(font, &g, u' ');
  return g.height;
}
std::uint8_t lines(int n) { return static_cast<std::uint8_t>(n * line_height() + (n - 1) * 2); }

struct Drawn {
  ByteRect rect;
  std::uint8_t status;
  std::uint16_t start;
};

class OutDevTest : public objui_test::ObjUiTest {
 protected:
  // One text through the device, bracketed as widgets do.
  Drawn text(const std::u16string& t, ByteRect rect, const std::function<void(OutDev*, TextAttr*)>& setup = {},
             bool draw = true) {
    Object* o = &outdev_instance->head;
    auto* dev = word_ptr<OutDev>(Object_Send0(o, OUTDEV_BEGIN));
    TextAttr attr = dev->attr;
    attr.command = 0;
    if (setup) setup(dev, &attr);
    text_ = t;
    const auto* r = word_ptr<const ByteRect>(
        Object_Send(o, draw ? OUTDEV_DRAW_TEXT : OUTDEV_MEASURE_TEXT, obj_word(text_.c_str()), obj_word(&rect), obj_word(&attr)));
    Drawn d{*r, dev->status, attr.start};
    Object_Send0(o, OUTDEV_END);
    return d;
  }
  void expect_golden(const char* name) {
    const auto path = std::filesystem::path(Z7K4_SOURCE_DIR) / "tests/golden" / name;
    const gfx_test::Image want = objui_test::read_pbm(path);
    ASSERT_EQ(want.width, GFX_SCREEN_WIDTH) << path;
    const gfx_test::Image got = screen();
    if (got.px != want.px) {
      objui_test::write_pbm(name, got);
      ADD_FAILURE() << name << " differs; the frame drawn is written beside the test";
    }
  }
  std::u16string text_;
};

TEST_F(OutDevTest, LinesBreakAfterSpacesAndHyphensCutLongWordsAndEndWithTheEllipsis) {
  text(kHello, {0, 0, 40, 22});
  text(u"long-word", {48, 0, 30, 22});
  text(u"abcdefghij", {0, 24, 30, 22});
  text(u"ab\ncd", {48, 24, 48, 22});
  const Drawn one = text(kHello, {0, 46, 48, 10}, [](OutDev* d, TextAttr*) { d->max_lines = 1; });
  const Drawn tail = text(kHello, {48, 46, 48, 10}, [](OutDev* d, TextAttr*) {
    d->max_lines = 1;
    d->tail_mode = 1;
  });
  expect_golden("objui_text_cases.pbm");
  EXPECT_EQ(one.rect.w, 48);  // the line and its ellipsis
  EXPECT_EQ(one.status & 1, 0);
  EXPECT_EQ(tail.rect.x, 48);  // the ellipsis goes first
}

TEST_F(OutDevTest, ATabSplitsALineBetweenTheLeftEdgeAndTheRectanglesWidth) {
  const Drawn d = text(u"ab\tcd", {0, 0, 96, 10});
  expect_golden("objui_text_tab.pbm");
  EXPECT_EQ(d.rect.x, 0);
  EXPECT_EQ(d.rect.w, 96);
}

TEST_F(OutDevTest, ExtentsLimitsAndTheMoreMarker) {
  struct Case {
    const char* what;
    std::u16string text;
    ByteRect rect;
    std::function<void(OutDev*, TextAttr*)> setup;
    ByteRect want;
    std::uint8_t status, overflow;
  } cases[] = {
      {"two lines and a gap", kHello, {4, 5, 40, 30}, {}, {4, 5, 40, lines(2)}, 1, 0},
      {"one line, its width", u"abc", {4, 5, 40, 30}, {}, {4, 5, 18, lines(1)}, 1, 0},
      {"a first line too tall, with the marker", kHello, {4, 5, 40, 6}, {}, {0, 0, 0, 0}, 0, 1},
      {"a first line too tall, no marker", kHello, {4, 5, 40, 6}, [](OutDev* d, TextAttr*) { d->more_marker = nullptr; },
       {4, 5, 0, 0}, 0, 0},
      {"the line limit", u"aa bb cc dd", {0, 0, 12, 60}, [](OutDev* d, TextAttr*) { d->max_lines = 2; },
       {0, 0, 12, lines(2)}, 0, 0},
      {"room for one line makes it the last", u"aa bb cc", {0, 0, 12, static_cast<std::uint8_t>(lines(2) - 1)},
       [](OutDev* d, TextAttr*) { d->max_lines = 3; }, {0, 0, 12, lines(1)}, 0, 0},
      {"no limit: the last gap comes off", u"aa bb cc", {0, 0, 12, static_cast<std::uint8_t>(lines(2) - 1)}, {},
       {0, 0, 12, lines(1)}, 0, 0},
      {"a form feed ends the page", u"ab\n\f\ncd", {0, 0, 40, 60}, {}, {0, 0, 40, lines(2)}, 0, 0},
      {"the alternate font when a line is too tall", u"ab", {0, 0, 40, 12},
       [](OutDev* d, TextAttr* a) {
         d->more_marker = nullptr;  // with a marker a first line too tall is an overflow
         scr_font_find("large", "bold", &a->font);
         scr_font_find("small", "bold", &a->alt_font);
       },
       {0, 0, 12, lines(1)}, 1, 0},
  };
  for (const Case& c : cases) {
    outdev_overflow = 0;
    const Drawn d = text(c.text, c.rect, c.setup, false);
    EXPECT_EQ(d.rect.x, c.want.x) << c.what;
    EXPECT_EQ(d.rect.y, c.want.y) << c.what;
    EXPECT_EQ(d.rect.w, c.want.w) << c.what;
    EXPECT_EQ(d.rect.h, c.want.h) << c.what;
    EXPECT_EQ(d.status & 1, c.status) << c.what;
    EXPECT_EQ(outdev_overflow, c.overflow) << c.what;
  }
  // A single word cut by the width allows two lines with the first-word rule.
  const Drawn word = text(u"abcdefghijklmnopqrstuvwx", {0, 0, 30, 60}, [](OutDev* d, TextAttr*) {
    d->first_word_two_lines = 1;
  }, false);
  EXPECT_EQ(word.rect.h, lines(2));
}

TEST_F(OutDevTest, ScrollCommandsMoveTheStartByPageLineAndCharacter) {
  // Five characters a line, two lines a page: pages start at 0, 12, 24.
  const std::u16string t = u"aaaa bbbb cccc dddd eeee ffff";
  const ByteRect page{0, 0, 30, 22};
  struct Case {
    std::uint32_t command;
    std::uint16_t start;
    std::uint16_t want;
  } cases[] = {
      {2, 0, 10}, {2, 20, 20}, {1, 17, 10}, {3, 17, 15}, {3, 0, 0}, {4, 0, 5},
      {5, 0, 0},  {5, 7, 6},   {6, 28, 28}, {6, 3, 4},   {7, 9, 0}, {8, 4, 20},
  };
  for (const Case& c : cases) {
    const Drawn d = text(t, page, [&](OutDev*, TextAttr* a) {
      a->command = c.command;
      a->start = c.start;
    }, false);
    EXPECT_EQ(d.start, c.want) << "command " << c.command << " from " << c.start;
  }
  const Drawn short_text = text(u"ab", page, [](OutDev*, TextAttr* a) { a->command = 8; }, false);
  EXPECT_EQ(short_text.start, 0);
}

TEST_F(OutDevTest, BottomAnchoredTextFillsLinesFromTheEndAndStandsOnTheRectanglesBottom) {
  // Five characters a line counted from the end: "aa" / "aa bb" / "bb cc", the block of three
  // lines moved down to end at row 59.
  const auto bottom = [](OutDev* d, TextAttr*) { d->fill_from_bottom = 1; };
  const Drawn measured = text(u"aaaa bbbb cc", {0, 0, 30, 60}, bottom, false);
  EXPECT_EQ(measured.rect.h, lines(3));
  EXPECT_EQ(measured.status & 1, 1);
  const Drawn drawn = text(u"aaaa bbbb cc", {0, 0, 30, 60}, bottom);
  const int top = 60 - lines(3), step = line_height() + 2;
  EXPECT_EQ(drawn.rect.y, top);
  EXPECT_EQ(drawn.rect.h, lines(3));
  const gfx_test::Image img = screen();
  // Ink per character cell of each text band: '#' inked, '.' blank.
  auto cells = [&](int top) {
    std::string s;
    for (int cell = 0; cell < 5; ++cell) {
      bool ink = false;
      for (int y = top; y < top + line_height(); ++y)
        for (int x = cell * 6; x < cell * 6 + 6; ++x) ink = ink || img.get(x, y);
      s += ink ? '#' : '.';
    }
    return s;
  };
  EXPECT_EQ(cells(0), ".....");
  EXPECT_EQ(cells(top - step), ".....");
  EXPECT_EQ(cells(top), "##...");
  EXPECT_EQ(cells(top + step), "##.##");
  EXPECT_EQ(cells(top + 2 * step), "##.##");
}

TEST_F(OutDevTest, NothingIsDrawnOrFlushedWhileGuardedDrawingIsOff) {
  static int updates = 0;
  updates = 0;
  ui_services().dev_display_update_req = [] { ++updates; };
  scr_guard_off();
  scr_rect_fill(0, 0, 96, 65, GFX_OP_SET);
  Object_Send0(&outdev_instance->head, OUTDEV_CLEAR);
  Object_Send0(&outdev_instance->head, OUTDEV_FLUSH);
  text(kHello, {0, 0, 96, 20});
  EXPECT_TRUE(screen().get(50, 30));
  EXPECT_EQ(updates, 0);
  scr_guard_on();
  Object_Send0(&outdev_instance->head, OUTDEV_CLEAR);
  Object_Send0(&outdev_instance->head, OUTDEV_FLUSH);
  EXPECT_FALSE(screen().get(50, 30));
  EXPECT_EQ(updates, 1);
  ui_services().dev_display_update_req = nullptr;
}

}  // namespace
