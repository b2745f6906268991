#include "mmi/framework/paint/painter_text.h"

#include <gtest/gtest.h>

#include "mmi/framework/paint/painter.h"

#include <cstring>
#include <string>
#include <vector>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/paint/painter_test_package.h"
#include "mmi/framework/win/layout_tags.h"
#include "mmi/framework/win/layout_text.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"
#include "platform/lib/text_test_package.h"

namespace {

using gfx_test::Image;
using gfx_test::same;

std::vector<std::uint16_t> wide(const std::string& s) {
  std::vector<std::uint16_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

int advance(std::uint8_t font, std::uint16_t c) {
  GlyphInfo g{};
  gfx_glyph_find(layout_font(font), &g, c);
  return g.width + g.extra_advance;
}
int width_of(std::uint8_t font, const std::string& s) {
  int w = 0;
  for (char c : s) w += advance(font, static_cast<unsigned char>(c));
  return w;
}
struct Extent {
  int ascent, descent;
};
Extent extent_of(std::uint8_t font, const std::string& s) {
  Extent e{0, 0};
  for (char c : s) {
    GlyphInfo g{};
    gfx_glyph_find(layout_font(font), &g, static_cast<unsigned char>(c));
    e.ascent = std::max<int>(e.ascent, g.ascent);
    e.descent = std::max<int>(e.descent, g.height - g.ascent);
  }
  return e;
}

constexpr std::uint8_t kFont = 3;

class PainterTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx_test::heap_once();
    gfx_screen_create();
    scr_clear();
    reference_ = gfx_bitmap_create(GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, 0);
    ASSERT_NE(reference_, nullptr);
    ASSERT_GT(advance(kFont, 'A'), 0);
  }
  void TearDown() override { gfx_bitmap_free(reference_); }

  // A UCS-2 window of the given inner size with the style's rows, line height and flags.
  WinInstance window(const std::vector<std::uint16_t>& text, int width, int height, int rows, std::uint8_t flags,
                     std::uint16_t word = WIN_STYLE_LEFT | WIN_STYLE_TOP) {
    WinInstance w{};
    w.id = WIN_MENU_TEXT;
    w.def_flags = WIN_DEF_UCS2;
    w.content = text.data();
    w.width = static_cast<std::int16_t>(width);
    w.height = static_cast<std::int16_t>(height);
    w.style.font = kFont;
    w.style.line = static_cast<std::uint16_t>(10 | rows << 5);
    w.style.flags = flags;
    w.style.word = word;
    return w;
  }
  // After measuring, the window placed at (x, y) as the layout would.
  static void place(WinInstance& w, int x, int y) {
    w.x = w.content_x = static_cast<std::int16_t>(x);
    w.y = w.text_y = static_cast<std::int16_t>(y);
  }
  // The reference: the string drawn by the text call alone.
  void expect_text(const std::string& s, int x, int baseline, std::uint8_t flags = GFX_TEXT_REPLACE) {
    const auto t = wide(s);
    const TextPlacement p{layout_font(kFont), t.data(), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(baseline),
                          static_cast<std::uint8_t>(s.size()), 1, 0, flags, 0, 0};
    gfx_text_draw(reference_, &p);
  }
  ::testing::AssertionResult screen_matches() {
    return same(gfx_test::plane_of(gfx_screen_get(), 0), gfx_test::plane_of(reference_, 0));
  }
  GfxBitmap* reference_ = nullptr;
};

TEST_F(PainterTextTest, OneWrappedRowShowsOnlyTheFirstLine) {
  const auto text = wide("AB CD EFG HI");
  WinInstance w = window(text, width_of(kFont, "AB CD E"), 40, 1, LAYOUT_FLAG_WRAP);
  paint_text(0, &w, WIN_PAINT_MEASURE, 0);
  EXPECT_EQ(w.content_width, width_of(kFont, "AB CD"));
  EXPECT_NE(w.state & WIN_ST_OVERFLOW, 0);
  place(w, 5, 7);
  paint_text(0, &w, WIN_PAINT_DRAW, 0);
  expect_text("AB CD", 5, 7 + extent_of(kFont, "AB CD").ascent);
  EXPECT_TRUE(screen_matches());
}

// The window ends just after a word, where the next space would overflow: the line takes that
// word rather than breaking at the space before it.
TEST_F(PainterTextTest, AWordThatFitsUpToTheOverflowingSpaceStaysOnItsLine) {
  const auto text = wide("AB CD EFG HI");
  WinInstance w = window(text, width_of(kFont, "AB CD"), 40, 1, LAYOUT_FLAG_WRAP);
  paint_text(0, &w, WIN_PAINT_MEASURE, 0);
  EXPECT_EQ(w.content_width, width_of(kFont, "AB CD"));
}

TEST_F(PainterTextTest, WithoutWrapALineEndsAfterTheLastCharacterThatFits) {
  const auto text = wide("AB CD EFG");
  WinInstance w = window(text, width_of(kFont, "AB CD E"), 60, 0, 0);
  EXPECT_EQ(text_render(&w, TEXT_RENDER_MEASURE), 2);
  const Extent a = extent_of(kFont, "AB CD E"), b = extent_of(kFont, "FG");
  EXPECT_EQ(w.content_width, width_of(kFont, "AB CD E"));
  EXPECT_EQ(w.content_height, a.ascent + a.descent + b.ascent + b.descent);
  EXPECT_EQ(w.state & WIN_ST_OVERFLOW, 0);
  EXPECT_EQ(text_render(&w, TEXT_RENDER_COUNT), 9);
}

TEST_F(PainterTextTest, LineBreaksAndLineSpacingStackTheLines) {
  const auto text = wide("AB\nCDE");
  WinInstance w = window(text, 90, 60, 0, LAYOUT_FLAG_WRAP);
  w.style.line = static_cast<std::uint16_t>(w.style.line | 2 << 13);  // TLS2
  paint_text(0, &w, WIN_PAINT_MEASURE, 0);
  const Extent a = extent_of(kFont, "AB"), b = extent_of(kFont, "CDE");
  EXPECT_EQ(w.content_height, a.ascent + a.descent + 2 + b.ascent + b.descent);
  place(w, 0, 3);
  paint_text(0, &w, WIN_PAINT_DRAW, 0);
  expect_text("AB", 0, 3 + a.ascent);
  expect_text("CDE", 0, 3 + a.ascent + a.descent + 2 + b.ascent);
  EXPECT_TRUE(screen_matches());
}

TEST_F(PainterTextTest, AnOverlongSingleRowIsCutWithDots) {
  const auto text = wide("ABCDEFGHIJ");
  const int room = width_of(kFont, "ABCD...");
  WinInstance w = window(text, room + advance(kFont, 'E') - 1, 30, 1, LAYOUT_FLAG_TT);
  paint_text(0, &w, WIN_PAINT_MEASURE, 0);
  EXPECT_EQ(w.content_width, room);
  place(w, 2, 2);
  paint_text(0, &w, WIN_PAINT_DRAW, 0);
  expect_text("ABCD...", 2, 2 + extent_of(kFont, "ABCD").ascent);
  EXPECT_TRUE(screen_matches());
}

TEST_F(PainterTextTest, LinesAreAlignedInTheContentWidth) {
  const auto text = wide("ABCDEF\nAB");
  for (const std::uint16_t word : {std::uint16_t{WIN_STYLE_RIGHT}, std::uint16_t{0}}) {
    scr_clear();
    gfx_bitmap_clear(reference_);
    WinInstance w = window(text, 90, 60, 0, LAYOUT_FLAG_WRAP, word);
    paint_text(0, &w, WIN_PAINT_MEASURE, 0);
    place(w, 10, 0);
    paint_text(0, &w, WIN_PAINT_DRAW, 0);
    const int full = width_of(kFont, "ABCDEF"), part = width_of(kFont, "AB");
    const Extent a = extent_of(kFont, "ABCDEF"), b = extent_of(kFont, "AB");
    expect_text("ABCDEF", 10, a.ascent);
    expect_text("AB", word == WIN_STYLE_RIGHT ? 10 + full - part : 10 + (full - part) / 2,
                a.ascent + a.descent + b.ascent);
    EXPECT_TRUE(screen_matches()) << "word " << word;
  }
}

TEST_F(PainterTextTest, AnOverflowWithFontDownIsMeasuredInFontFour) {
  const auto text = wide("ABCDEFGHIJKLMNOP");
  WinInstance w = window(text, 20, 60, 1, 0, WIN_STYLE_LEFT | LAYOUT_STYLE_FD);
  paint_text(0, &w, WIN_PAINT_MEASURE, 0);
  EXPECT_EQ(w.style.font, PAINTER_OVERFLOW_FONT);
  WinInstance plain = window(text, 20, 60, 1, 0, WIN_STYLE_LEFT);
  paint_text(0, &plain, WIN_PAINT_MEASURE, 0);
  EXPECT_EQ(plain.style.font, kFont);
}

TEST_F(PainterTextTest, InlineMarkUpSwitchesTheDrawingStateAndTakesNoWidth) {
  const auto text = wide("AB\x02<ATI>CD\x02<ATI>E\x01");
  WinInstance w = window(text, 90, 30, 0, LAYOUT_FLAG_WRAP);
  paint_text(0, &w, WIN_PAINT_MEASURE, 0);
  EXPECT_EQ(w.content_width, width_of(kFont, "ABCDE"));
  place(w, 1, 1);
  paint_text(0, &w, WIN_PAINT_DRAW, 0);
  const int baseline = 1 + extent_of(kFont, "ABCDE").ascent;
  expect_text("AB", 1, baseline);
  expect_text("CD", 1 + width_of(kFont, "AB"), baseline, GFX_TEXT_REPLACE | GFX_TEXT_INVERSE);
  expect_text("E", 1 + width_of(kFont, "ABCD"), baseline);
  EXPECT_TRUE(screen_matches());
}

TEST_F(PainterTextTest, AnEighthRunBeginsTheNextLine) {
  std::string s;
  for (int run = 0; run < 8; ++run) s += std::string(1, static_cast<char>('A' + run)) + "\x02<ATI>";
  const auto text = wide(s);
  WinInstance w = window(text, 90, 60, 0, 0);
  EXPECT_EQ(text_render(&w, TEXT_RENDER_MEASURE), 2);
  EXPECT_EQ(w.content_width, width_of(kFont, "ABCDEFG"));
}

TEST_F(PainterTextTest, TheCursorWindowFillsItsLineTableAndDrawsItsPageWithTheCursor) {
  const auto text = wide("AB\fCD\nEF\nGH");
  const Extent e = extent_of(kFont, "ABCDEFGH");
  const int line = e.ascent + e.descent;
  WinInstance w = window(text, 90, 2 * line + 1, 0, LAYOUT_FLAG_WRAP);
  WinMan = {};
  WinMan.cursor.window = w.id;
  paint_text(0, &w, WIN_PAINT_MEASURE, 0);
  EXPECT_EQ(WinMan.cursor.lines, (std::vector<std::uint8_t>{WIN_LINE_PAGE, WIN_LINE_BREAK, WIN_LINE_PAGE, WIN_LINE_OTHER,
                                                             WIN_LINE_PAGE}));
  EXPECT_EQ(WinMan.cursor.lines_per_screen, 1);
  // The second page, with the cursor before 'D'.
  WinMan.cursor.first_line = 1;
  WinMan.cursor.position = 4;
  WinMan.cursor.blink = 1;
  w.content_width = static_cast<std::int16_t>(width_of(kFont, "CD"));
  place(w, 0, 0);
  paint_text(0, &w, WIN_PAINT_DRAW, 0);
  const Extent cd = extent_of(kFont, "CD"), ef = extent_of(kFont, "EF");
  expect_text("CD", 0, cd.ascent);
  expect_text("EF", 0, cd.ascent + cd.descent + ef.ascent);
  Image want = gfx_test::plane_of(reference_, 0);
  const int edge = width_of(kFont, "C");
  for (int y = 0; y < cd.ascent + cd.descent; ++y) want.set(edge, y, !want.get(edge, y));
  for (int x = edge + 1; x < edge + 4; ++x) want.set(x, 0, !want.get(x, 0));
  EXPECT_TRUE(same(gfx_test::plane_of(gfx_screen_get(), 0), want));
  WinMan = {};
}

TEST_F(PainterTextTest, TheCharacterGridSpreadsItsCellsAndInvertsTheHighlightedOne) {
  const auto text = wide("ABC\x02<ATI>D\x02<ATI>E");
  int cell_w = 0;
  for (char c : std::string("ABCDE")) cell_w = std::max(cell_w, advance(kFont, static_cast<unsigned char>(c)));
  cell_w += 2;
  const Extent e = extent_of(kFont, "ABCDE");
  const int cell_h = e.ascent + e.descent + 2;
  WinInstance w = window(text, 90, 60, 0, 0);
  place(w, 3, 2);
  w.content_width = static_cast<std::int16_t>(2 * cell_w + 4);  // two columns, 4 pixels over
  w.content_height = static_cast<std::int16_t>(2 * cell_h);     // two rows: E has no cell
  paint_char_grid(PAINTER_CHAR_GRID, &w, WIN_PAINT_DRAW, 0);
  const int xs[2] = {3, 3 + cell_w + 4}, ys[2] = {2, 2 + cell_h};
  const std::string chars = "ABCD";
  for (int i = 0; i < 4; ++i) expect_text(chars.substr(static_cast<std::size_t>(i), 1), xs[i % 2] + 1, ys[i / 2] + 1 + e.ascent);
  Image want = gfx_test::plane_of(reference_, 0);
  for (int y = ys[1]; y < ys[1] + cell_h; ++y)
    for (int x = xs[1]; x < xs[1] + cell_w; ++x) want.set(x, y, !want.get(x, y));
  EXPECT_TRUE(same(gfx_test::plane_of(gfx_screen_get(), 0), want));
}

TEST_F(PainterTextTest, TextsResolveFromEveryContentForm) {
  std::array<std::uint16_t, PAINTER_TEXT_MAX> out{};
  WinInstance w{};
  const char plain[] = "Menu";
  w.content = plain;
  EXPECT_EQ(painter_text_resolve(&w, out.data()), 4u);
  EXPECT_EQ(out[3], 'u');
  // An inline UCS-2 text after 4, 255, at an odd address.
  alignas(2) std::uint8_t ref[9] = {0, 4, 255};
  const std::uint16_t units[] = {0x41, 0x3A9, 0};
  std::memcpy(ref + 3, units, sizeof units);
  w.content = ref + 1;
  EXPECT_EQ(painter_text_resolve(&w, out.data()), 2u);
  EXPECT_EQ(out[1], 0x3A9);
  EXPECT_EQ(out[2], 0);
  // An overlong UCS-2 text is cut, still ended.
  std::vector<std::uint16_t> longer(PAINTER_TEXT_MAX + 20, 'x');
  longer.back() = 0;
  w.content = longer.data();
  w.def_flags = WIN_DEF_UCS2;
  EXPECT_EQ(painter_text_resolve(&w, out.data()), PAINTER_TEXT_MAX - 1);
  EXPECT_EQ(out[PAINTER_TEXT_MAX - 1], 0);
}

TEST_F(PainterTextTest, ATextIdReadsTheCommonOrTheCurrentLanguagesText) {
  text_test::Package package;
  text_test::TextRecordLayout common{LANG_COMMON, 0, 16, 36, {}};
  common.texts[3] = text_test::bytes("OK");
  text_test::TextRecordLayout english{1, 0, 16, 1966, {}};
  english.texts[4] = text_test::bytes("Mon");
  package.records = {text_test::text_record(common), text_test::text_record(english)};
  package.codepage = text_test::codepage_record();
  text_test::install(package);
  text_chunk_cache_clear();
  ui_word(UI_WORD_LANGUAGE) = 1;
  std::array<std::uint16_t, PAINTER_TEXT_MAX> out{};
  WinInstance w{};
  w.content = text_ref(40);  // the current language's text 4
  EXPECT_EQ(painter_text_resolve(&w, out.data()), 3u);
  EXPECT_EQ(out[0], 'M');
  w.content = text_ref(3);  // the common language's text 3
  EXPECT_EQ(painter_text_resolve(&w, out.data()), 2u);
  EXPECT_EQ(out[0], 'O');
  text_reset();
}

// Through the layout: a window with a border is measured inside margins and border, and its
// lines must break the same way when it is drawn.
class BorderedTextTest : public ::testing::Test {
 protected:
  // Text is drawn once a font table is loaded: the package the build makes.
  static void SetUpTestSuite() { painter_test::package_fonts_load(); }
  static void TearDownTestSuite() { painter_test::package_fonts_unload(); }
  void SetUp() override {
    gfx_screen_create();
    scr_clear();
    UiWords = {};
    ui_word(UI_WORD_DISPLAY_MODE) = 0x01;
    ui_services() = ui_services_default();
    win_reset();
    painters_install(WinPainterTable);
  }
  void TearDown() override {
    win_reset();
    WinPainterTable.fill(nullptr);
    painter_image_source_set(nullptr);
  }
};

TEST_F(BorderedTextTest, MeasuredAndDrawnLineBreaksAgree) {
  // Tag 122: font 5 (not in the package: the built-in font, 6 columns a character), right
  // margin 5, border style 1 (1 pixel, 1 more above), aligned bottom. In the 96-wide menu
  // area that leaves 89 columns for the text: its 15 characters (90 columns) take two lines,
  // though they would fit the 91 columns inside the margins alone.
  const char text[] = "aaaaaaa bbbbbbb";
  ASSERT_TRUE(win_show(WIN_UI_PE, text));
  ASSERT_TRUE(win_tag_set(WIN_UI_PE, 0, 122));
  win_refresh();
  const WinInstance* w = win_lookup(WIN_UI_PE, 0);
  ASSERT_NE(w, nullptr);
  const FontRecord* font = layout_font(5);
  GlyphInfo g{};
  gfx_glyph_find(font, &g, 'a');
  ASSERT_EQ(g.width + g.extra_advance, 6);
  const int line = g.height;  // both lines: one glyph cell high, 1 row apart
  EXPECT_EQ(w->content_height, 2 * line + 1 + 2 + 1);  // lines, spacing, border above and below

  GfxBitmap* ref = gfx_bitmap_create(GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, 0);
  ASSERT_NE(ref, nullptr);
  const int left = w->content_x + 1, top = w->text_y + 2;
  const std::uint16_t first[] = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 0}, second[] = {'b', 'b', 'b', 'b', 'b', 'b', 'b', 0};
  const TextPlacement a{font, first, static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(top + g.ascent), 7, 1, 0,
                        GFX_TEXT_REPLACE, 0, 0};
  const TextPlacement b{font, second, static_cast<std::uint8_t>(left),
                        static_cast<std::uint8_t>(top + line + 1 + g.ascent), 7, 1, 0, GFX_TEXT_REPLACE, 0, 0};
  gfx_text_draw(ref, &a);
  gfx_text_draw(ref, &b);
  ASSERT_NE(gfx_test::plane_of(ref, 0).px, Image().px);
  const BoxPlacement box{nullptr, nullptr, 1, static_cast<std::uint8_t>(w->x), static_cast<std::uint8_t>(w->y),
                         static_cast<std::uint8_t>(w->width), static_cast<std::uint8_t>(w->height), GFX_OP_OR};
  gfx_box_draw(ref, &box);
  EXPECT_TRUE(same(gfx_test::plane_of(gfx_screen_get(), 0), gfx_test::plane_of(ref, 0)));
  gfx_bitmap_free(ref);
}

}  // namespace
