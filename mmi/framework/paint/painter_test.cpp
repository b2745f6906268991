#include "mmi/framework/paint/painter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/win/layout_text.h"
#include "mmi/framework/paint/painter_test_package.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/paint/ui_image.h"
#include "mmi/framework/task/ui_words.h"

namespace {

using gfx_test::Image;
using gfx_test::same;

// Test images: a pattern that differs per id, row and column, so a wrong source rectangle shows.
bool test_pixel(std::uint16_t id, int x, int y) { return ((x * 3 + y * 5 + id) % 7) < 3; }

struct TestImage {
  std::vector<std::uint8_t> data;
  GfxImage image;
};
std::map<std::uint16_t, TestImage>& images() {
  static std::map<std::uint16_t, TestImage> m;
  return m;
}
void add_image(std::uint16_t id, int w, int h) {
  TestImage& t = images()[id];
  t.data.assign(static_cast<std::size_t>(w * ((h + 7) / 8)), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (test_pixel(id, x, y)) t.data[static_cast<std::size_t>((y / 8) * w + x)] |= static_cast<std::uint8_t>(1u << (y % 8));
  t.image = {t.data.data(), nullptr, static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(h)};
}
const GfxImage* source(std::uint16_t id) {
  auto it = images().find(id);
  return it == images().end() ? nullptr : &it->second.image;
}

// Puts image id's rectangle (sx, sy, w, h) into the reference at (x, y).
void ref_image(Image& img, std::uint16_t id, int x, int y, int sx, int sy, int w, int h) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) img.set(x + i, y + j, test_pixel(id, sx + i, sy + j));
}

std::vector<std::pair<int, int>> g_anim_calls;

class PainterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { painter_test::package_fonts_load(); }
  static void TearDownTestSuite() { painter_test::package_fonts_unload(); }
  void SetUp() override {
    gfx_test::heap_once();
    gfx_screen_create();
    scr_clear();
    images().clear();
    for (std::uint16_t id = 295; id <= 314; ++id) add_image(id, 10, 32);
    painter_image_source_set(source);
    g_anim_calls.clear();
    painter_anim_window_set_fn([](std::uint8_t slot, std::uint8_t window) { g_anim_calls.emplace_back(slot, window); });
    ui_word(UI_WORD_DISPLAY_MODE) = 0x02;
  }
  void TearDown() override {
    painter_image_source_set(nullptr);
    painter_anim_window_set_fn(nullptr);
  }
  // A placed window: its rectangle, and its content at (cx, cy) of the measured size.
  static WinInstance placed(int x, int y, int w, int h, int cx, int cy, int cw, int ch, const void* content) {
    WinInstance win{};
    win.x = static_cast<std::int16_t>(x);
    win.y = static_cast<std::int16_t>(y);
    win.width = static_cast<std::int16_t>(w);
    win.height = static_cast<std::int16_t>(h);
    win.content_x = static_cast<std::int16_t>(cx);
    win.text_y = static_cast<std::int16_t>(cy);
    win.content_width = static_cast<std::int16_t>(cw);
    win.content_height = static_cast<std::int16_t>(ch);
    win.content = content;
    return win;
  }
  static Image screen() { return gfx_test::plane_of(gfx_screen_get(), 0); }
};

TEST_F(PainterTest, TheLevelBarRowFollowsTheDisplayMode) {
  ui_word(UI_WORD_DISPLAY_MODE) = 0x04;  // in 0x56
  EXPECT_EQ(level_bar_row(0), &LevelBarRows[0]);
  EXPECT_EQ(level_bar_row(1), &LevelBarRows[2]);
  ui_word(UI_WORD_DISPLAY_MODE) = 0x01;  // only the catch-all rows
  EXPECT_EQ(level_bar_row(0), &LevelBarRows[1]);
  EXPECT_EQ(level_bar_row(1), &LevelBarRows[3]);
  EXPECT_EQ(level_bar_row(2), nullptr);
  EXPECT_EQ(LevelBarRows[3].segments[9].image, 314);
}

TEST_F(PainterTest, ALevelBarDrawsItsSegmentsBottomAlignedUntilTheRightEdge) {
  struct Case {
    std::uint8_t kind, count;
    int content_width, content_height, drawn;
  };
  for (const Case c : {Case{0, 3, 60, 32, 3}, Case{1, 6, 50, 20, 5}, Case{0, 0, 60, 32, 0}, Case{1, 10, 29, 32, 2}}) {
    scr_clear();
    const LevelBar bar{c.kind, c.count};
    WinInstance w = placed(4, 10, 80, 40, 6, 12, c.content_width, c.content_height, &bar);
    paint_level_bar(PAINTER_LEVEL_BAR, &w, WIN_PAINT_DRAW, 0);
    Image want;
    const std::uint16_t first = c.kind == 0 ? 295 : 305;
    const int cut = 32 - std::min(32, c.content_height);
    for (int i = 0; i < c.drawn; ++i)
      ref_image(want, static_cast<std::uint16_t>(first + i), 6 + 10 * i, 12, 0, cut, 10, 32 - cut);
    EXPECT_TRUE(same(screen(), want)) << "kind " << int(c.kind) << " count " << int(c.count);
  }
}

TEST_F(PainterTest, ALevelBarMeasuresTheSegmentsThatFitTheWindow) {
  const LevelBar bar{0, 4};
  WinInstance w = placed(0, 0, 35, 20, 0, 0, 0, 0, &bar);
  paint_level_bar(PAINTER_LEVEL_BAR, &w, WIN_PAINT_MEASURE, 0);
  EXPECT_EQ(w.content_width, 30);
  EXPECT_EQ(w.content_height, 20);  // the images' 32 rows, cut to the window
  w = placed(0, 0, 80, 40, 0, 0, 0, 0, &bar);
  paint_level_bar(PAINTER_LEVEL_BAR, &w, WIN_PAINT_MEASURE, 0);
  EXPECT_EQ(w.content_width, 40);
  EXPECT_EQ(w.content_height, 32);
}

TEST_F(PainterTest, AnIconWithoutContentDrawsNothingAndTakesTheWindowsSize) {
  WinInstance w = placed(3, 4, 20, 11, 3, 4, 20, 11, nullptr);
  paint_icon(PAINTER_ICON, &w, WIN_PAINT_DRAW, 0);
  EXPECT_TRUE(same(screen(), Image()));
  paint_icon(PAINTER_ICON, &w, WIN_PAINT_MEASURE, 0);
  EXPECT_EQ(w.content_width, 20);
  EXPECT_EQ(w.content_height, 11);
}

TEST_F(PainterTest, AnIconIsItsImageAtTheContentPosition) {
  add_image(40, 13, 9);
  const void* content = reinterpret_cast<const void*>(std::uintptr_t{0x50000 | 40});  // high bits ignored
  WinInstance w = placed(0, 0, 96, 30, 7, 5, 13, 9, content);
  w.style.margin_left = 2;
  w.style.margin_top = 1;
  paint_icon(PAINTER_ICON, &w, WIN_PAINT_DRAW, 0);
  Image want;
  ref_image(want, 40, 9, 6, 0, 0, 13, 9);
  EXPECT_TRUE(same(screen(), want));
  paint_icon(PAINTER_ICON, &w, WIN_PAINT_MEASURE, 0);
  EXPECT_EQ(w.content_width, 13);
  EXPECT_EQ(w.content_height, 9);
}

TEST_F(PainterTest, AProgressImageIsCutAtItsLevel) {
  add_image(50, 40, 8);
  struct Case {
    std::uint8_t level, flags;
    int columns;  // drawn from the left; -1: nothing, the animation let go
  };
  for (const Case c : {Case{255, PROGRESS_SCALED, 40}, Case{51, PROGRESS_SCALED, 8}, Case{12, 0, 12},
                       Case{12, PROGRESS_DRAW_REST, 40}, Case{41, 0, -1}, Case{0, 0, 0}}) {
    scr_clear();
    g_anim_calls.clear();
    const ProgressImage d{50, c.level, c.flags, 3};
    WinInstance w = placed(0, 0, 96, 20, 20, 30, 40, 8, &d);
    paint_progress(PAINTER_PROGRESS, &w, WIN_PAINT_REDRAW, 0);
    Image want;
    if (c.columns > 0) ref_image(want, 50, 20, 30, 0, 0, c.columns, 8);
    EXPECT_TRUE(same(screen(), want)) << "level " << int(c.level) << " flags " << int(c.flags);
    if (c.columns < 0) {
      ASSERT_EQ(g_anim_calls.size(), 1u);
      EXPECT_EQ(g_anim_calls[0], std::make_pair(3, int(WIN_NONE)));
    } else {
      EXPECT_TRUE(g_anim_calls.empty());
    }
  }
}

TEST_F(PainterTest, APictureIsClippedToItsWindow) {
  MonoBitmap* bitmap = mono_bitmap_new(30, 20);
  ASSERT_NE(bitmap, nullptr);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      if (test_pixel(7, x, y)) bitmap->data[(y / 8) * 30 + x] |= static_cast<std::uint8_t>(1u << (y % 8));
  WinInstance w = placed(10, 5, 25, 15, 12, 6, 30, 20, bitmap);
  paint_picture(PAINTER_PICTURE, &w, WIN_PAINT_DRAW, 0);
  Image want;
  ref_image(want, 7, 12, 6, 0, 0, 23, 14);  // to x 35 and y 20, the window's far edges
  EXPECT_TRUE(same(screen(), want));
  paint_picture(PAINTER_PICTURE, &w, WIN_PAINT_MEASURE, 0);
  EXPECT_EQ(w.content_width, 30);
  EXPECT_EQ(w.content_height, 20);
  mono_bitmap_free(bitmap);
}

TEST_F(PainterTest, ATabIsDrawnAtItsOffsetInTheWindow) {
  add_image(60, 6, 5);
  const TabImage tab{60, 4, 2};
  WinInstance w = placed(30, 20, 40, 20, 30, 20, 6, 5, &tab);
  paint_tab(PAINTER_TAB, &w, WIN_PAINT_DRAW, 0);
  Image want;
  ref_image(want, 60, 34, 22, 0, 0, 6, 5);
  EXPECT_TRUE(same(screen(), want));
}

TEST_F(PainterTest, TheJavaScreensWindowClearsFromTheScreensCorner) {
  scr_rect_fill(0, 0, 96, 65, GFX_OP_SET);
  WinInstance w = placed(5, 5, 50, 30, 5, 5, 50, 30, nullptr);
  paint_clear(PAINTER_CLEAR, &w, WIN_PAINT_DRAW, 0);
  Image want;
  want.rect(0, 0, 96, 65);
  want.rect(0, 0, 50, 30, false);
  EXPECT_TRUE(same(screen(), want));
}

TEST_F(PainterTest, ABoxIsMovedByTheWindowsPosition) {
  const BoxPlacement box{nullptr, nullptr, 1, 2, 3, 10, 6, GFX_OP_SET};
  WinInstance w = placed(20, 10, 40, 20, 20, 10, 0, 0, &box);
  paint_box(PAINTER_BOX, &w, WIN_PAINT_DRAW, 0);
  Image want;
  want.rect(22, 13, 10, 6);
  want.rect(23, 14, 8, 4, false);
  EXPECT_TRUE(same(screen(), want));
  paint_box(PAINTER_BOX, &w, WIN_PAINT_MEASURE, 0);
  EXPECT_EQ(w.content_width, 10);
  EXPECT_EQ(w.content_height, 6);
}

TEST_F(PainterTest, TheAnalogClockIsCentredWithItsDateBandAndItsFaceFreedOnClose) {
  const DateTime time{2051, 3, 7, 10, 8, 0};
  painter_clock_source_set([] { return DateTime{2051, 3, 7, 10, 8, 0}; });
  MonoBitmap* face = clock_face_compose(ClockTime{10, 8});
  ASSERT_NE(face, nullptr);
  struct Case {
    const void* content;  // a clock record, or none for the clock source
  };
  for (const Case c : {Case{nullptr}, Case{&time}}) {
    scr_clear();
    WinInstance w = placed(0, 0, 96, 65, 0, 2, 96, 60, c.content);
    paint_analog_clock(PAINTER_ANALOG_CLOCK, &w, WIN_PAINT_DRAW, 0);
    paint_analog_clock(PAINTER_ANALOG_CLOCK, &w, WIN_PAINT_REDRAW, 0);  // the first face is not leaked

    // The reference: the face, the date at (4, 61) in the small font, the band inverted.
    GfxBitmap* ref = gfx_bitmap_create(GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, 0);
    ASSERT_NE(ref, nullptr);
    const FontRecord* font = nullptr;
    gfx_font_find("small", "plain", &font);
    const std::uint16_t date[] = {'0', '7', '.', '0', '3', '.', '5', '1', 0};
    const TextPlacement text{font, date, 4, 61, 8, 1, 0, GFX_TEXT_REPLACE, 0, 0};
    gfx_text_draw(ref, &text);
    int ascent = 0, descent = 0;
    for (const std::uint16_t* ch = date; *ch != 0; ++ch) {
      GlyphInfo g{};
      gfx_glyph_find(font, &g, *ch);
      ascent = std::max<int>(ascent, g.ascent);
      descent = std::max<int>(descent, g.height - g.ascent);
    }
    Image want = gfx_test::plane_of(ref, 0);
    gfx_bitmap_free(ref);
    const int x0 = face->width < 96 ? (96 - face->width) / 2 : 0;
    for (int y = 0; y < face->height; ++y)
      for (int x = 0; x < face->width; ++x)
        if (mono_bitmap_pixel(face, x, y)) want.set(x0 + x, 2 + y);
    const int height = ascent + descent;
    for (int y = 60 - height; y < 65 && y < 60 - height + height + 5; ++y)
      for (int x = 0; x < 96; ++x) want.set(x, y, !want.get(x, y));
    EXPECT_TRUE(same(screen(), want)) << (c.content ? "record" : "source");
  }
  WinInstance w = placed(0, 0, 96, 65, 0, 2, 96, 60, nullptr);
  paint_analog_clock(PAINTER_ANALOG_CLOCK, &w, WIN_PAINT_CLOSE, 0);
  paint_analog_clock(PAINTER_ANALOG_CLOCK, &w, WIN_PAINT_MEASURE, 0);
  const GfxImage* face_image = clock_image_get(CLOCK_IMAGE_FACE);
  ASSERT_NE(face_image, nullptr);
  EXPECT_EQ(w.content_width, face_image->width);
  EXPECT_EQ(w.content_height, face_image->height);
  mono_bitmap_free(face);
  painter_clock_source_set(nullptr);
}

TEST_F(PainterTest, TheDigitalClockShowsTheHourBySettingCentredAboveTheDate) {
  struct Case {
    std::uint8_t hour, minute, twelve_hour;
    const char* time;
  };
  for (const Case c : {Case{0, 5, 0, "00:05"}, Case{0, 5, 1, "12:05"}, Case{12, 30, 1, "12:30"}, Case{13, 30, 1, "01:30"},
                       Case{23, 59, 0, "23:59"}}) {
    scr_clear();
    ui_word(17) = c.twelve_hour;
    const DateTime t{2027, 11, 9, c.hour, c.minute, 0};
    WinInstance w = placed(0, 0, 96, 65, 0, 0, 96, 65, &t);
    paint_digital_clock(PAINTER_DIGITAL_CLOCK, &w, WIN_PAINT_DRAW, 0);

    GfxBitmap* ref = gfx_bitmap_create(GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, 0);
    ASSERT_NE(ref, nullptr);
    auto put = [&](std::uint8_t font_index, const char* text, bool centred, int x, int top) {
      const FontRecord* font = layout_font(font_index);
      std::vector<std::uint16_t> wide(text, text + std::strlen(text));
      wide.push_back(0);
      int width = 0, ascent = 0;
      for (std::uint16_t ch : wide) {
        if (ch == 0) break;
        GlyphInfo g{};
        gfx_glyph_find(font, &g, ch);
        width += g.width + g.extra_advance;
        ascent = std::max<int>(ascent, g.ascent);
      }
      if (centred) x = (96 - width) / 2;
      const TextPlacement p{font, wide.data(), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(top + ascent),
                            static_cast<std::uint8_t>(wide.size() - 1), 1, 0, GFX_TEXT_REPLACE, 0, 0};
      gfx_text_draw(ref, &p);
    };
    put(8, c.time, true, 0, 8);
    put(9, "09.11.2027", false, 13, 43);
    EXPECT_TRUE(same(screen(), gfx_test::plane_of(ref, 0))) << c.time;
    gfx_bitmap_free(ref);
  }
  ui_word(17) = 0;
  WinInstance w = placed(0, 0, 10, 10, 0, 0, 0, 0, nullptr);
  w.area = AREA_MAIN_FULL;
  paint_digital_clock(PAINTER_DIGITAL_CLOCK, &w, WIN_PAINT_MEASURE, 0);
  EXPECT_EQ(w.content_width, 96);  // the area's size
  EXPECT_EQ(w.content_height, 65);
}

TEST_F(PainterTest, TheStatusLineDrawsItsEntriesUpToTheEnd) {
  add_image(70, 8, 6);
  add_image(71, 8, 6);
  std::array<StatusEntry, STATUS_ENTRIES + 1> entries{};
  for (StatusEntry& e : entries) e = StatusEntry{{}, 0, STATUS_NO_IMAGE, 0, 0};
  entries[0].text[0] = 'A';
  entries[0].text[1] = 'B';
  entries[0].length = 2;
  entries[0].x = 2;
  entries[1].length = 10;  // a line
  entries[1].x = 30;
  entries[2].image = 70;
  entries[2].x = 50;
  entries[2].flag = 1;
  entries[4].image = 71;  // after the end entry: not drawn
  entries[4].x = 70;
  WinInstance w = placed(0, 4, 96, 10, 0, 4, 96, 10, entries.data());
  paint_status(PAINTER_STATUS, &w, WIN_PAINT_DRAW, 0);

  GfxBitmap* ref = gfx_bitmap_create(GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, 0);
  ASSERT_NE(ref, nullptr);
  const FontRecord* font = layout_font(StatusArea.font);
  GlyphInfo g{};
  gfx_glyph_find(font, &g, 'A');
  const std::uint16_t ab[] = {'A', 'B', 0};
  const TextPlacement text{font, ab, 2, static_cast<std::uint8_t>(4 + g.ascent), 2, 1, 0, GFX_TEXT_REPLACE, 0, 0};
  gfx_text_draw(ref, &text);
  Image want = gfx_test::plane_of(ref, 0);
  gfx_bitmap_free(ref);
  want.rect(30, 7, 10, 1);
  ref_image(want, 70, 50, 4, 0, 0, 8, 6);
  EXPECT_TRUE(same(screen(), want));
  // Only the blinking image marks the second plane, over its rectangle.
  const Image second = gfx_test::plane_of(gfx_screen_get(), 1);
  Image blink;
  blink.rect(50, 4, 8, 6);
  EXPECT_TRUE(same(second, blink));
}

TEST_F(PainterTest, InstallFillsOnlyTheFrameworksSlotsAndPointsTheImagesAtTheTable) {
  std::array<WinPainterFn, WIN_PAINTER_SLOTS> table{};
  painters_install(table);
  EXPECT_EQ(painter_image(334), ui_image_get(334));
  EXPECT_EQ(table[PAINTER_LEVEL_BAR], &paint_level_bar);
  EXPECT_EQ(table[PAINTER_DIGITAL_CLOCK], &paint_digital_clock);
  EXPECT_EQ(table[PAINTER_RF_AREA], &paint_rf_area);
  EXPECT_EQ(table[13], nullptr);
  EXPECT_EQ(table[17], nullptr);
  EXPECT_EQ(table[20], nullptr);
}

}  // namespace
