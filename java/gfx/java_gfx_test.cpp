// The MIDP drawing rules against pictures computed in the test from the same rules.
#include "java/gfx/java_gfx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <string>

#include "host/services/shell_files.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/gfx/ppm_test_built.h"

namespace {

using gfx_test::Image;
using gfx_test::plane_fill;
using gfx_test::plane_of;
using gfx_test::same;

// Draws with the java_* functions into a 96 x 65 bitmap, reads plane 0 back as an Image and
// compares it with a reference built from rectangles and points, or checks selected pixels where
// the exact shape is not spelled out. A set pixel is black, which is pen pixel 0. Each test gets a
// new bitmap, while the heap, the font package and the graphics setup are shared by the suite. A
// test that draws twice must clear the bitmap in between. The last tests look at font choice,
// metrics and text fitting without drawing.
class JavaGfx : public ::testing::Test {
 protected:
  // Runs once, before the first SetUp, so that the heap is ready when bitmaps are created and the
  // package is in use when fonts are looked up.
  static void SetUpTestSuite() {
    gfx_test::heap_once();
    ppm_test::built_package_use();
    gfx_init();
  }
  void SetUp() override { b_ = gfx_bitmap_create(96, 65, GFX_BITMAP_MASK); }
  void TearDown() override { gfx_bitmap_free(b_); }
  JavaPen pen(int pixel = 0, bool dotted = false) { return java_pen(b_, pixel, dotted); }
  // The corners are inclusive and replace those from java_pen without an intersection, so they
  // must lie inside the bitmap. clipped(10, 10, 20, 20) leaves 11 x 11 pixels.
  JavaPen clipped(int x0, int y0, int x1, int y1) {
    JavaPen p = pen();
    p.cx0 = x0, p.cy0 = y0, p.cx1 = x1, p.cy1 = y1;
    return p;
  }
  Image got() const { return plane_of(b_, 0); }
  GfxBitmap* b_ = nullptr;
};

// Horizontal, vertical and diagonal lines crossing each clip edge: only the part inside stays.
TEST_F(JavaGfx, LinesAreCutAtEachEdgeOfTheClip) {
  struct Case {
    int x0, y0, x1, y1;
  };
  // The lines run in both directions along each axis. In the last case the end points are
  // 4000000000 apart, more than an int holds, so the clipping arithmetic must not overflow.
  const Case cases[] = {{-10, 30, 200, 30}, {200, 31, -10, 31}, {40, -50, 40, 300}, {41, 300, 41, -50},
                        {-100, -100, 200, 200}, {-2000000000, 20, 2000000000, 20}};
  for (const Case& c : cases) {
    gfx_bitmap_clear(b_);
    java_draw_line(clipped(10, 5, 60, 50), c.x0, c.y0, c.x1, c.y1);
    Image want;
    // Only the signs matter, to pick the reference. On the diagonal x equals y, so the clip of
    // columns 10 to 60 and rows 5 to 50 leaves points 10 to 50.
    const int dx = (c.x1 > c.x0) - (c.x1 < c.x0), dy = (c.y1 > c.y0) - (c.y1 < c.y0);
    // Walk the line's own points (these lines are axis-aligned or at 45 degrees).
    if (dy == 0)
      for (int x = 10; x <= 60; ++x) want.set(x, c.y0);
    else if (dx == 0)
      for (int y = 5; y <= 50; ++y) want.set(c.x0, y);
    else
      for (int t = 10; t <= 50; ++t) want.set(t, t);
    EXPECT_TRUE(same(got(), want)) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
  }
}

// An outline covers w + 1 by h + 1 pixels and a fill exactly w by h. So an outline of 95 x 64
// reaches every edge of the 96 x 65 bitmap and one of 0 x 0 is a single point, while a fill of
// width 0 draws nothing.
TEST_F(JavaGfx, RectanglesFollowTheirSizeRules) {
  struct Case {
    const char* name;
    bool fill;
    int x, y, w, h;
    int rx, ry, rw, rh;  // the reference: a frame or a block
  };
  // The far cases check that coordinates are not cut to a byte or overflowed. A fill from -300
  // with width 310 ends at column 9, so ten columns show; the huge one ends near 100000000 and
  // covers the bitmap.
  const Case cases[] = {
      {"outline of the screen", false, 0, 0, 95, 64, 0, 0, 96, 65},
      {"one point", false, 10, 10, 0, 0, 10, 10, 1, 1},
      {"fill w 0", true, 10, 10, 0, 20, 0, 0, 0, 0},
      {"fill negative h", true, 10, 10, 5, -3, 0, 0, 0, 0},
      {"fill across the top left", true, -5, -5, 10, 10, 0, 0, 5, 5},
      {"fill far right never wraps", true, 250, 10, 20, 5, 0, 0, 0, 0},
      {"fill far left never wraps", true, -300, 10, 310, 5, 0, 10, 10, 5},
      {"fill huge", true, -2000000000, -2000000000, 2100000000, 2100000000, 0, 0, 96, 65},
  };
  for (const Case& c : cases) {
    gfx_bitmap_clear(b_);
    if (c.fill)
      java_fill_rect(pen(), c.x, c.y, c.w, c.h);
    else
      java_draw_rect(pen(), c.x, c.y, c.w, c.h);
    Image want;
    if (c.fill) {
      want.rect(c.rx, c.ry, c.rw, c.rh);
    } else {
      // A frame is a block with its inside cleared again. For the single point the inner size is
      // -1 by -1, which must clear nothing.
      want.rect(c.rx, c.ry, c.rw, c.rh);
      want.rect(c.rx + 1, c.ry + 1, c.rw - 2, c.rh - 2, false);
    }
    EXPECT_TRUE(same(got(), want)) << c.name;
  }
}

// The bitmap starts all black, because on an empty one clearing pixels would leave no trace.
TEST_F(JavaGfx, WhiteDrawsByClearing) {
  Image black;
  black.rect(0, 0, 96, 65);
  plane_fill(b_, 0, black);
  java_fill_rect(pen(1), 5, 6, 7, 8);
  Image want = black;
  want.rect(5, 6, 7, 8, false);
  EXPECT_TRUE(same(got(), want));
}

// A dotted line changes the pixels between its dots too: the checkerboard on both colours.
TEST_F(JavaGfx, DottedLinesAlternateOverAnyBackground) {
  Image black;
  black.rect(0, 0, 96, 65);
  plane_fill(b_, 0, black);
  // Sixteen pixels are touched: even columns 0 to 14 stay black and odd columns 1 to 15 turn
  // white. On a white background the gaps could not be told from pixels left alone.
  java_draw_line(pen(0, true), 0, 3, 15, 3);
  Image want = black;
  for (int x = 0; x <= 15; ++x) want.set(x, 3, x % 2 == 0);
  EXPECT_TRUE(same(got(), want));
}

// The round rectangle takes its full size where java_draw_rect adds one pixel, so 20 x 12 here
// matches 19 x 11 there.
TEST_F(JavaGfx, RoundRectanglesBelowArcFiveAreRectangles) {
  java_draw_round_rect(pen(), 10, 10, 20, 12, 4, 4);
  const Image round = got();
  gfx_bitmap_clear(b_);
  java_draw_rect(pen(), 10, 10, 19, 11);
  EXPECT_TRUE(same(round, got()));

  gfx_bitmap_clear(b_);
  // One small arc side is enough: width 3 gives square corners although the arc height is 30.
  java_fill_round_rect(pen(), 10, 10, 20, 12, 3, 30);
  Image want;
  want.rect(10, 10, 20, 12);
  EXPECT_TRUE(same(got(), want));
}

TEST_F(JavaGfx, RoundRectanglesAboveArcFiveCutTheCornersOnly) {
  java_fill_round_rect(pen(), 10, 10, 30, 20, 10, 10);
  const Image img = got();
  // The block spans columns 10 to 39 and rows 10 to 29. Two opposite corner pixels must be missing
  // while points on all four edges are present, so the rounding does not shrink the shape.
  EXPECT_FALSE(img.get(10, 10));
  EXPECT_FALSE(img.get(39, 29));
  EXPECT_TRUE(img.get(25, 10));
  EXPECT_TRUE(img.get(10, 20));
  EXPECT_TRUE(img.get(39, 20));
  EXPECT_TRUE(img.get(25, 29));
  // Nothing may spill outside the 30 x 20 block.
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 96; ++x)
      if (img.get(x, y)) {
        EXPECT_TRUE(x >= 10 && x < 40 && y >= 10 && y < 30) << x << "," << y;
      }
}

// The full ellipse over 21 x 11 pixels: closed (its four extremes drawn) and mirror-symmetric.
TEST_F(JavaGfx, AFullArcClosesTheEllipse) {
  java_draw_arc(pen(), 0, 0, 20, 10, 0, 360);
  const Image img = got();
  // A size of 20 x 10 puts the centre at (10, 5), so the extremes lie at columns 0 and 20 and rows
  // 0 and 10.
  EXPECT_TRUE(img.get(0, 5));
  EXPECT_TRUE(img.get(20, 5));
  EXPECT_TRUE(img.get(10, 0));
  EXPECT_TRUE(img.get(10, 10));
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x <= 20; ++x) {
      // Column x mirrors to 20 - x and row y to 10 - y. An error in only one quadrant would show
      // here.
      EXPECT_EQ(img.get(x, y), img.get(20 - x, y)) << x << "," << y;
      EXPECT_EQ(img.get(x, y), img.get(x, 10 - y)) << x << "," << y;
    }
  for (int y = 0; y < 65; ++y)
    for (int x = 21; x < 96; ++x) EXPECT_FALSE(img.get(x, y));
}

// An arc of -90 degrees from 0 is the quarter from 270 to 360: below right of the centre.
TEST_F(JavaGfx, ANegativeArcRunsBackwards) {
  java_draw_arc(pen(), 0, 0, 20, 10, 0, -90);
  const Image img = got();
  // Angle 0 is the right-hand extreme, and a negative sweep goes downwards on the screen to the
  // lowest point, (10, 10).
  EXPECT_TRUE(img.get(20, 5));
  EXPECT_TRUE(img.get(10, 10));
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 96; ++x)
      if (img.get(x, y)) {
        EXPECT_TRUE(x >= 10 && y >= 5) << x << "," << y;
      }
  // The same quarter asked the other way round.
  gfx_bitmap_clear(b_);
  // 270 + 90 ends at 360, the same span as 0 down to -90, so the pictures must be identical pixel
  // by pixel.
  java_draw_arc(pen(), 0, 0, 20, 10, 270, 90);
  EXPECT_TRUE(same(got(), img));
}

// An arc wrapping past 0 degrees covers both sides of the right-hand axis.
TEST_F(JavaGfx, AnArcWrapsPastZero) {
  // From 315 the arc runs to 405, which is 45 degrees on either side of the axis. The centre is
  // (20, 10), and 20 + 20 cos 45 is about 34.1, so nothing may lie left of column 34.
  java_draw_arc(pen(), 0, 0, 40, 20, 315, 90);
  const Image img = got();
  EXPECT_TRUE(img.get(40, 10));
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 96; ++x)
      if (img.get(x, y)) {  // 20 + 20 cos 45
        EXPECT_GE(x, 34) << x << "," << y;
      }
  // The ends lie about 10 sin 45 = 7.1 rows from the centre row 10, near rows 3 and 17. Looking at
  // three rows on each side allows for rounding.
  bool above = false, below = false;
  for (int x = 34; x <= 40; ++x) {
    above = above || img.get(x, 3) || img.get(x, 4) || img.get(x, 5);
    below = below || img.get(x, 15) || img.get(x, 16) || img.get(x, 17);
  }
  EXPECT_TRUE(above && below);
}

// A filled arc of even size spans exactly w x h pixels; one of odd size w x h too.
TEST_F(JavaGfx, FilledArcsSpanTheirSize) {
  // An even width has its centre between two pixels and an odd one on a pixel, so both are tried.
  for (int w : {20, 21}) {
    gfx_bitmap_clear(b_);
    java_fill_arc(pen(), 5, 5, w, 11, 0, 360);
    const Image img = got();
    // The limits start inverted, so the first set pixel replaces all four, and an empty picture
    // fails the checks below.
    int left = 96, right = -1, top = 65, bottom = -1;
    for (int y = 0; y < 65; ++y)
      for (int x = 0; x < 96; ++x)
        if (img.get(x, y)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_EQ(left, 5) << w;
    EXPECT_EQ(right, 5 + w - 1) << w;
    EXPECT_EQ(top, 5) << w;
    // Row 10 is the middle of rows 5 to 15; a set pixel there shows that the arc is filled and not
    // just outlined.
    EXPECT_TRUE(img.get(5 + w / 2, 10)) << w;
  }
}

TEST_F(JavaGfx, PolygonsFillFromScanLinesAtPixelCentres) {
  const std::int32_t xs[] = {2, 12, 12, 2}, ys[] = {3, 3, 8, 8};
  java_fill_polygon(pen(), xs, ys, 4);
  Image want;
  // The fill takes columns 2 to 12 with both edges included, 11 in all, but rows 3 to 7 only: the
  // centre of row 8 lies below the lower edge at y 8.
  want.rect(2, 3, 11, 5);
  EXPECT_TRUE(same(got(), want));
  // Fewer than three points draw nothing; far points stay within the clip.
  gfx_bitmap_clear(b_);
  java_fill_polygon(pen(), xs, ys, 2);
  EXPECT_TRUE(same(got(), Image()));
  // Near the clip this triangle is still about 4000000 pixels wide, so all 11 x 11 clip pixels
  // must be filled without overflow on the way.
  const std::int32_t fx[] = {-4000000, 4000000, 0}, fy[] = {-4000000, -4000000, 4000000};
  java_fill_polygon(clipped(10, 10, 20, 20), fx, fy, 3);
  Image block;
  block.rect(10, 10, 11, 11);
  EXPECT_TRUE(same(got(), block));
}

TEST_F(JavaGfx, AnchorsNeedOneBitOfEachKind) {
  struct Case {
    int anchor, forbidden;
    bool valid;
  };
  // Anchor 0 is accepted on its own, and 20 is top with left. Refused are a missing direction (16
  // or 4 alone), two bits of one direction, the unknown bit 128, and a bit named as forbidden even
  // when the pair is otherwise complete.
  const Case cases[] = {{0, JAVA_VCENTER, true},       {20, JAVA_VCENTER, true},  {2 | 4, JAVA_VCENTER, false},
                        {16 | 1, JAVA_VCENTER, true},  {64 | 8, JAVA_VCENTER, true}, {16, 0, false},
                        {4, 0, false},                 {16 | 32 | 4, 0, false},  {16 | 4 | 8, 0, false},
                        {128 | 20, 0, false},          {-1, 0, false},            {64 | 4, JAVA_BASELINE, false}};
  for (const Case& c : cases) EXPECT_EQ(java_anchor_valid(c.anchor, c.forbidden), c.valid) << c.anchor;
}

std::u16string repeat(const char16_t* s, int n) {
  std::u16string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A text wider than 255 pixels at a negative x drops what lies left of the screen and draws the
// rest where it would have been.
TEST_F(JavaGfx, AWideTextLeftOfTheScreenDropsItsHiddenCharacters) {
  const FontRecord* font = java_font_choose(0, JAVA_SIZE_MEDIUM);
  const std::u16string text = repeat(u"ABCDEFGHIJ", 6);
  const auto* t = reinterpret_cast<const std::uint16_t*>(text.data());
  const int w = java_text_width(font, t, text.size());
  // Makes sure the text is past the 256-column limit, and that after starting at -100 at least 200
  // pixels remain, enough to reach the right edge.
  ASSERT_GE(w, 300);
  ASSERT_TRUE(java_text_draw(pen(), false, font, t, text.size(), -100, 20, 20));
  const Image wide = got();
  // The reference: the characters from the first one reaching past x 0, drawn at their place.
  std::size_t from = 0;
  // The loop drops characters whose right end is at or before column 0, adding their widths to x.
  // A character that is partly visible is kept, so x may still be negative when it stops.
  int x = -100;
  while (x + java_text_width(font, t + from, 1) <= 0) x += java_text_width(font, t + from++, 1);
  gfx_bitmap_clear(b_);
  ASSERT_TRUE(java_text_draw(pen(), true, font, t + from, text.size() - from, x, 20, 20));
  EXPECT_TRUE(same(wide, got()));
  // JAVA_VCENTER is not accepted for text, so the call reports false.
  EXPECT_FALSE(java_text_draw(pen(), false, font, t, 3, 0, 0, JAVA_VCENTER | JAVA_LEFT));
}

// Text against a clip is the unclipped text cut to the clip.
TEST_F(JavaGfx, TextAgainstAClipIsCut) {
  const FontRecord* font = java_font_choose(1, JAVA_SIZE_LARGE);
  const std::u16string text = u"Hello";
  const auto* t = reinterpret_cast<const std::uint16_t*>(text.data());
  java_text_draw(pen(), false, font, t, text.size(), 5, 5, 20);
  Image want = got();
  // Without this, two empty pictures would compare equal and the test would prove nothing.
  ASSERT_NE(want.px, Image().px) << "nothing drawn";
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 96; ++x)
      if (x < 12 || x > 20 || y < 8 || y > 12) want.set(x, y, false);
  // The second drawing must start from an empty bitmap. Its clip, columns 12 to 20 and rows 8 to
  // 12, is the same inclusive window that was kept in the reference.
  gfx_bitmap_clear(b_);
  java_text_draw(clipped(12, 8, 20, 12), true, font, t, text.size(), 5, 5, 20);
  EXPECT_TRUE(same(got(), want));
}

// Each Java size and style has a face of its own in the package.
TEST_F(JavaGfx, EveryJavaFontIsItsOwnFace) {
  const char* const faces[][2] = {{"small", "plain"}, {"small", "bold"},     {"medium", "bold"},
                                  {"medium", "boldbold"}, {"large", "bold"}, {"large", "boldbold"}};
  for (const auto& f : faces) {
    // First the six faces must exist in the package under these names; a result of 0 means found.
    const FontRecord* font = nullptr;
    EXPECT_EQ(gfx_font_find(f[0], f[1], &font), 0) << f[0] << " " << f[1];
  }
  // Then the six style and size pairs must give six different records. If two shared a fallback,
  // the second would already be in the list and its count would be 1.
  std::vector<const FontRecord*> seen;
  for (int size : {JAVA_SIZE_SMALL, JAVA_SIZE_MEDIUM, JAVA_SIZE_LARGE})
    for (int style : {0, 1}) {
      const FontRecord* font = java_font_choose(style, size);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), font), 0) << size << " " << style;
      seen.push_back(font);
    }
}

TEST_F(JavaGfx, FontMetricsComeFromTheGlyphOfA) {
  for (int size : {JAVA_SIZE_SMALL, JAVA_SIZE_MEDIUM, JAVA_SIZE_LARGE})
    for (int style : {0, 1}) {
      int a = 0, d = 0, l = 0;
      java_font_metrics(0, style, size, &a, &d, &l);
      GlyphInfo g{};
      gfx_glyph_find(java_font_choose(style, size), &g, 'A');
      // For a glyph of "A" with ascent 8 and height 11 the metrics are ascent 9, descent 2 and
      // leading 2, so Font_init would store a height of 13.
      EXPECT_EQ(a, g.ascent + 1);
      EXPECT_EQ(a + d, g.height);
      EXPECT_EQ(l, 2);
    }
}

TEST_F(JavaGfx, TextFitAddsDotsOnlyWhenNeeded) {
  const std::u16string text = u"A long soft key label";
  std::u16string out;
  const auto* t = reinterpret_cast<const std::uint16_t*>(text.data());
  // At 1000 pixels the whole text fits, so its own length comes back and out stays empty, which
  // tells the caller to use the original.
  EXPECT_EQ(java_text_fit(t, text.size(), 0, 1, 8, 1000, &out), text.size());
  EXPECT_TRUE(out.empty());
  // When the text is cut, the returned length counts the three dots, and the 48 pixels must hold
  // them too.
  const std::size_t n = java_text_fit(t, text.size(), 0, 1, 8, 48, &out);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out.substr(out.size() - 3), u"...");
  EXPECT_EQ(n, out.size());
  const FontRecord* font = java_font_choose(1, 8);
  EXPECT_LE(java_text_width(font, reinterpret_cast<const std::uint16_t*>(out.data()), out.size()), 48);
  // What stands before the dots must be the unchanged beginning of the text.
  EXPECT_EQ(text.compare(0, out.size() - 3, out, 0, out.size() - 3), 0);
}

}  // namespace
