// The picture editor's drawing core against a small reference written here on a set of
// points (the line as the exact line rounded half up, the circle by its midpoint rule, the
// fill by connectivity), ImageMagick's own lines and circles where they follow the same
// rules, and the store read back after saving.
#include "mmi/apps/pictures/pe_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mmi/apps/messages/msg_test_package.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "platform/pmm/pmm_fixture.h"

namespace {

using Points = std::set<std::pair<int, int>>;

// The black pixels of the picture, in screen positions.
Points black(const PeArea& a) {
  Points p;
  for (int y = 0; y < a.picture->height; ++y)
    for (int x = 0; x < a.picture->width; ++x)
      if (pe_pixel_get(a.x0 + x, a.y0 + y, a) == 1) p.insert({a.x0 + x, a.y0 + y});
  return p;
}

Points screen_black() {
  Points p;
  for (int y = 0; y < GFX_SCREEN_HEIGHT; ++y)
    for (int x = 0; x < GFX_SCREEN_WIDTH; ++x)
      if (scr_pixel_get(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)) != 0) p.insert({x, y});
  return p;
}

Points inside(const Points& p, const PeArea& a) {
  Points out;
  for (const auto& q : p)
    if (q.first >= a.x0 && q.second >= a.y0 && q.first < a.x0 + a.picture->width && q.second < a.y0 + a.picture->height)
      out.insert(q);
  return out;
}

// The exact line, its minor coordinate rounded half up (away from the start).
Points ref_line(int x0, int y0, int x1, int y1) {
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0), sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  const int big = std::max(dx, dy), small = std::min(dx, dy);
  Points p;
  for (int i = 0; i <= big; ++i) {
    const int j = big == 0 ? 0 : (2 * i * small + big) / (2 * big);
    p.insert(dx >= dy ? std::make_pair(x0 + sx * i, y0 + sy * j) : std::make_pair(x0 + sx * j, y0 + sy * i));
  }
  return p;
}

// The circle of radius g, step by step from the top: y stays while the midpoint below the
// next column lies inside the circle shrunk by one (radius squared less 1; for radii of 0
// and 1 not shrunk), which is where the handset's integer start of the decision puts it.
std::vector<Points> ref_circle_steps(int cx, int cy, int g) {
  std::vector<Points> steps;
  const int shrink = g >= 2 ? 4 : 0;
  for (int i = 0, y = g; i <= y;) {
    Points s;
    for (auto [a, b] : {std::pair{i, y}, {y, i}})
      for (int u : {-1, 1})
        for (int v : {-1, 1}) s.insert({cx + u * a, cy + v * b});
    steps.push_back(s);
    // 4 * ((i + 1)^2 + (y - 1/2)^2 - g^2) against the shrink.
    if (4 * (i + 1) * (i + 1) + (2 * y - 1) * (2 * y - 1) - 4 * g * g >= -shrink) --y;
    ++i;
  }
  return steps;
}
Points ref_circle(int cx, int cy, int g) {
  Points p;
  for (const Points& s : ref_circle_steps(cx, cy, g)) p.insert(s.begin(), s.end());
  return p;
}

// ImageMagick's drawing of one primitive on a white w x h canvas (Debian's convert).
Points magick(const std::string& draw, int w, int h) {
  const std::string cmd = "/usr/bin/convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                          " xc:white +antialias -stroke black -fill none -strokewidth 0.5 -draw '" + draw +
                          "' -compress none pbm:-";
  std::FILE* pipe = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n;
  while (pipe != nullptr && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  EXPECT_TRUE(pipe != nullptr && pclose(pipe) == 0) << cmd;
  std::string bits;
  std::size_t pos = out.find('\n');  // "P1"
  pos = out.find('\n', pos + 1);     // size
  for (std::size_t i = pos + 1; i < out.size(); ++i)
    if (out[i] == '0' || out[i] == '1') bits.push_back(out[i]);
  Points p;
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') p.insert({static_cast<int>(i % w), static_cast<int>(i / w)});
  return p;
}

class Draw : public pmm_test::PmmFixture {
 protected:
  static void SetUpTestSuite() {
    msg_test::package_load();
    gfx_init();
  }
  void SetUp() override {
    PmmFixture::SetUp();
    picture = mono_bitmap_new(72, 28);
    area = pe_area_place(picture);
    pe_dot_phase_set(1);
    pe_undo_reset();
    scr_clear();
  }
  void TearDown() override {
    mono_bitmap_free(picture);
    PmmFixture::TearDown();
  }
  MonoBitmap* picture = nullptr;
  PeArea area{};
};

TEST_F(Draw, AreaSitsCentredTwoRowsUp) {
  EXPECT_EQ(area.x0, 12);
  EXPECT_EQ(area.y0, 16);
  MonoBitmap* small = mono_bitmap_new(18, 14);
  const PeArea s = pe_area_place(small);
  EXPECT_EQ(s.x0, 39);
  EXPECT_EQ(s.y0, 23);
  EXPECT_EQ(pe_pixel_get(38, 23, s), PE_PIXEL_OUTSIDE);
  EXPECT_EQ(pe_pixel_get(39, 23, s), 0);
  mono_bitmap_free(small);
}

TEST_F(Draw, LinesInEveryOctantMatchTheRoundedExactLine) {
  const int cx = 48, cy = 30;
  // Ends around the centre: every octant, both directions, the axes and diagonals, a point.
  const std::vector<std::pair<int, int>> ends = {{20, 5},  {20, -5}, {-20, 5}, {-20, -5}, {5, 12},  {-5, 12},
                                                 {5, -12}, {-5, -12}, {20, 0}, {0, -12},  {-12, 12}, {12, 12},
                                                 {7, 2},   {2, 7},   {0, 0},  {30, 13},  {-35, -14}};
  for (auto [ex, ey] : ends) {
    SCOPED_TRACE(std::to_string(ex) + "," + std::to_string(ey));
    mono_bitmap_free(picture);
    picture = mono_bitmap_new(72, 28);
    area = pe_area_place(picture);
    pe_line(cx, cy, cx + ex, cy + ey, area, PE_PEN_BLACK, PE_MODE_PICTURE);
    // Points outside the area are left out, the rest drawn.
    EXPECT_EQ(black(area), inside(ref_line(cx, cy, cx + ex, cy + ey), area));
  }
}

TEST_F(Draw, LinesAndCirclesAgreeWithImageMagickWhereItFollowsTheSameRules) {
  // ImageMagick's thin stroke draws these lines and circles of these radii as the handset does.
  const std::vector<std::array<int, 4>> lines = {{2, 2, 30, 2}, {2, 2, 2, 30}, {2, 2, 30, 30}, {30, 2, 2, 30},
                                                 {3, 3, 33, 13}, {3, 3, 13, 33}};
  MonoBitmap* canvas = mono_bitmap_new(40, 40);
  const PeArea c{canvas, 0, 0};
  for (const auto& l : lines) {
    std::memset(canvas->data, 0, mono_bitmap_bytes(40, 40));
    pe_line(l[0], l[1], l[2], l[3], c, PE_PEN_BLACK, PE_MODE_PICTURE);
    char draw[64];
    std::snprintf(draw, sizeof draw, "line %d,%d %d,%d", l[0], l[1], l[2], l[3]);
    EXPECT_EQ(black(c), magick(draw, 40, 40)) << draw;
  }
  for (int r : {3, 7, 8, 12}) {
    std::memset(canvas->data, 0, mono_bitmap_bytes(40, 40));
    pe_circle(20, 20, 20, 20 + r, c, PE_PEN_BLACK, PE_MODE_PICTURE);
    char draw[64];
    std::snprintf(draw, sizeof draw, "circle 20,20 20,%d", 20 + r);
    EXPECT_EQ(black(c), magick(draw, 40, 40)) << draw;
  }
  mono_bitmap_free(canvas);
}

TEST_F(Draw, CirclesFollowTheMidpointRuleAndRadiusZeroIsOnePixel) {
  EXPECT_EQ(pe_isqrt(0), 0);
  EXPECT_EQ(pe_isqrt(-4), 0);
  // Newton's steps from a guess: the root or, one below a square, the next root up (the
  // steps swing between the two and stop after ten); exact on squares.
  for (int n = 1; n <= 20000; ++n) {
    const int s = pe_isqrt(n);
    const int f = static_cast<int>(std::floor(std::sqrt(static_cast<double>(n))));
    ASSERT_TRUE(s == f || (s == f + 1 && n == s * s - 1)) << n << " -> " << s;
  }
  const int cx = 48, cy = 30;
  // Second points: on the axes, off them (radius from the square root), beyond the area.
  const std::vector<std::pair<int, int>> seconds = {{0, 0}, {0, 1}, {1, 0}, {0, 2},  {2, 1},  {3, 4},
                                                    {0, 6}, {5, 5}, {-9, 0}, {0, -11}, {12, 9}, {0, 20}};
  for (auto [px, py] : seconds) {
    SCOPED_TRACE(std::to_string(px) + "," + std::to_string(py));
    std::memset(picture->data, 0, mono_bitmap_bytes(72, 28));
    pe_circle(cx, cy, cx + px, cy + py, area, PE_PEN_BLACK, PE_MODE_PICTURE);
    const int g = pe_isqrt(px * px + py * py);
    EXPECT_EQ(black(area), inside(ref_circle(cx, cy, g), area));
  }
  std::memset(picture->data, 0, mono_bitmap_bytes(72, 28));
  pe_circle(cx, cy, cx, cy, area, PE_PEN_BLACK, PE_MODE_PICTURE);
  EXPECT_EQ(black(area), (Points{{cx, cy}}));
  // The inverted preview draws each point once, so a second preview wipes it out.
  pe_circle(cx, cy, cx, cy, area, PE_PEN_BLACK, PE_MODE_PREVIEW);
  EXPECT_EQ(screen_black(), (Points{{cx, cy}}));
  pe_circle(cx, cy, cx + 3, cy + 4, area, PE_PEN_BLACK, PE_MODE_PREVIEW);
  pe_circle(cx, cy, cx + 3, cy + 4, area, PE_PEN_BLACK, PE_MODE_PREVIEW);
  EXPECT_EQ(screen_black(), (Points{{cx, cy}}));
}

TEST_F(Draw, DottedPensAlternateByPixelOnLinesAndByStepOnCircles) {
  pe_line(20, 20, 29, 20, area, PE_PEN_DOTTED, PE_MODE_PICTURE);
  Points expected;
  for (int x = 20; x <= 29; x += 2) expected.insert({x, 20});
  EXPECT_EQ(black(area), expected);
  // Over black pixels the white half clears.
  pe_invert(area);
  pe_dot_phase_set(1);
  pe_line(20, 22, 29, 22, area, PE_PEN_DOTTED, PE_MODE_PICTURE);
  for (int x = 20; x <= 29; ++x) EXPECT_EQ(pe_pixel_get(x, 22, area), (x - 20) % 2 == 0 ? 1 : 0) << x;

  std::memset(picture->data, 0, mono_bitmap_bytes(72, 28));
  pe_dot_phase_set(1);
  pe_circle(48, 30, 48, 39, area, PE_PEN_DOTTED, PE_MODE_PICTURE);
  Points even;
  const auto steps = ref_circle_steps(48, 30, 9);
  for (std::size_t k = 0; k < steps.size(); k += 2) even.insert(steps[k].begin(), steps[k].end());
  EXPECT_EQ(black(area), inside(even, area));
}

TEST_F(Draw, RectanglesDrawEachCornerOnce) {
  struct Case {
    int x0, y0, x1, y1;
  };
  for (const Case& c : {Case{20, 20, 30, 25}, Case{30, 25, 20, 20}, Case{20, 25, 30, 20}, Case{20, 20, 30, 20},
                        Case{25, 18, 25, 30}, Case{40, 22, 40, 22}, Case{40, 22, 41, 23}}) {
    SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " " + std::to_string(c.x1) + "," +
                 std::to_string(c.y1));
    Points edge;
    const int l = std::min(c.x0, c.x1), r = std::max(c.x0, c.x1), t = std::min(c.y0, c.y1), b = std::max(c.y0, c.y1);
    for (int x = l; x <= r; ++x)
      for (int y = t; y <= b; ++y)
        if (x == l || x == r || y == t || y == b) edge.insert({x, y});
    std::memset(picture->data, 0, mono_bitmap_bytes(72, 28));
    pe_rectangle(c.x0, c.y0, c.x1, c.y1, area, PE_PEN_BLACK, PE_MODE_PICTURE);
    EXPECT_EQ(black(area), edge);
    // Inverted: the outline exactly; a second preview leaves the screen clear.
    scr_clear();
    pe_rectangle(c.x0, c.y0, c.x1, c.y1, area, PE_PEN_BLACK, PE_MODE_PREVIEW);
    EXPECT_EQ(screen_black(), edge);
    pe_rectangle(c.x0, c.y0, c.x1, c.y1, area, PE_PEN_BLACK, PE_MODE_PREVIEW);
    EXPECT_TRUE(screen_black().empty());
  }
}

// Connectivity by a plain search: the pixels of the start's colour joined to it.
Points ref_region(const PeArea& a, int x, int y) {
  Points seen;
  const int c = pe_pixel_get(x, y, a);
  std::vector<std::pair<int, int>> todo = {{x, y}};
  while (!todo.empty()) {
    auto [px, py] = todo.back();
    todo.pop_back();
    if (pe_pixel_get(px, py, a) != c || !seen.insert({px, py}).second) continue;
    todo.push_back({px + 1, py});
    todo.push_back({px - 1, py});
    todo.push_back({px, py + 1});
    todo.push_back({px, py - 1});
  }
  return seen;
}

TEST_F(Draw, FillsTurnTheJoinedRegionAndNothingElse) {
  // A closed rectangle, an open one and a diagonal wall that a 4-way fill does not cross.
  pe_rectangle(14, 18, 30, 30, area, PE_PEN_BLACK, PE_MODE_PICTURE);
  pe_line(40, 16, 60, 36, area, PE_PEN_BLACK, PE_MODE_PICTURE);
  const Points before = black(area);

  struct Case {
    const char* name;
    int x, y;
    std::uint8_t pen;
    bool changes;
  };
  for (const Case& c : {Case{"inside the box", 20, 24, PE_PEN_BLACK, true},
                        Case{"outside everything", 70, 20, PE_PEN_BLACK, true},
                        Case{"on the pen's colour", 14, 18, PE_PEN_BLACK, false},
                        Case{"white pen on white", 20, 24, PE_PEN_WHITE, false},
                        Case{"white pen on the wall", 40, 16, PE_PEN_WHITE, true},
                        Case{"outside the area", 5, 5, PE_PEN_BLACK, false}}) {
    SCOPED_TRACE(c.name);
    std::memset(picture->data, 0, mono_bitmap_bytes(72, 28));
    for (const auto& p : before) pe_pixel_set(p.first, p.second, area, PE_PEN_BLACK);
    const Points region = pe_pixel_get(c.x, c.y, area) == PE_PIXEL_OUTSIDE ? Points{} : ref_region(area, c.x, c.y);
    EXPECT_EQ(pe_flood_fill(c.x, c.y, area, c.pen), c.changes);
    Points expected = before;
    if (c.changes) {
      for (const auto& p : region) {
        if (c.pen == PE_PEN_BLACK)
          expected.insert(p);
        else
          expected.erase(p);
      }
    }
    EXPECT_EQ(black(area), expected);
  }
}

TEST_F(Draw, PatternFillWritesOnlyTheRegionAndBothColours) {
  pe_rectangle(14, 18, 30, 30, area, PE_PEN_BLACK, PE_MODE_PICTURE);
  const Points wall = black(area);
  const Points region = ref_region(area, 20, 24);
  ASSERT_TRUE(pe_pattern_fill(20, 24, area));
  const Points after = black(area);
  // The wall stays; outside the region nothing changes; inside both colours are written.
  for (const auto& p : wall) EXPECT_TRUE(after.count(p)) << p.first << "," << p.second;
  std::size_t set_inside = 0;
  for (const auto& p : after) {
    if (region.count(p))
      ++set_inside;
    else
      EXPECT_TRUE(wall.count(p)) << p.first << "," << p.second;
  }
  EXPECT_GT(set_inside, 0u);
  EXPECT_LT(set_inside, region.size());
  // Outside the area: nothing.
  EXPECT_FALSE(pe_pattern_fill(5, 5, area));
}

TEST_F(Draw, InvertMirrorUndoAndRegions) {
  pe_line(12, 16, 40, 30, area, PE_PEN_BLACK, PE_MODE_PICTURE);
  pe_circle(60, 28, 60, 33, area, PE_PEN_BLACK, PE_MODE_PICTURE);
  const Points original = black(area);

  pe_mirror(area);
  Points mirrored;
  for (const auto& p : original) mirrored.insert({2 * area.x0 + 72 - p.first - 1, p.second});
  EXPECT_EQ(black(area), mirrored);
  pe_mirror(area);
  EXPECT_EQ(black(area), original);

  pe_invert(area);
  EXPECT_EQ(black(area).size(), 72u * 28u - original.size());
  for (const auto& p : original) EXPECT_EQ(pe_pixel_get(p.first, p.second, area), 0);
  pe_invert(area);
  EXPECT_EQ(black(area), original);

  // Three pushes, three undos: only the two most recent states come back.
  std::vector<Points> states;
  for (int k = 0; k < 3; ++k) {
    pe_undo_push(area);
    states.push_back(black(area));
    pe_pixel_set(20 + k, 20, area, PE_PEN_BLACK);
  }
  EXPECT_EQ(pe_undo_count(), 2);
  ASSERT_TRUE(pe_undo_pop(area));
  EXPECT_EQ(black(area), states[2]);
  ASSERT_TRUE(pe_undo_pop(area));
  EXPECT_EQ(black(area), states[1]);
  const Points last = black(area);
  EXPECT_FALSE(pe_undo_pop(area));
  EXPECT_EQ(black(area), last);

  // Region copy from screen position (20, 20) and paste as a small picture elsewhere.
  MonoBitmap* cut = pe_region_copy(area, 20, 20, 18, 14);
  ASSERT_NE(cut, nullptr);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 18; ++x) EXPECT_EQ(mono_bitmap_pixel(cut, x, y), pe_pixel_get(20 + x, 20 + y, area));
  std::memset(picture->data, 0xFF, mono_bitmap_bytes(72, 28));
  pe_region_paste(area, PeArea{cut, 70, 30});
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 72; ++x) {
      const int sx = area.x0 + x, sy = area.y0 + y;
      const bool pasted = sx >= 70 && sy >= 30 && sx < 88 && sy < 44;
      EXPECT_EQ(pe_pixel_get(sx, sy, area), pasted ? mono_bitmap_pixel(cut, sx - 70, sy - 30) : 1);
    }
  mono_bitmap_free(cut);

  // Text stamp: the picture becomes what the screen shows in its place.
  scr_clear();
  scr_pixel_set(13, 17, GFX_OP_SET);
  scr_pixel_set(83, 43, GFX_OP_SET);
  scr_pixel_set(5, 5, GFX_OP_SET);
  pe_text_stamp(area);
  EXPECT_EQ(black(area), (Points{{13, 17}, {83, 43}}));
}

TEST_F(Draw, CursorStaysOnTheAreaAndAPenLineSavesAsDrawn) {
  MonoBitmap* fresh = nullptr;
  ASSERT_TRUE(pe_picture_load(-1, PE_CLASS_PICTURE, &fresh));
  const PeArea a = pe_area_place(fresh);
  EXPECT_EQ(pe_size_class(fresh), PE_CLASS_PICTURE);
  // Pen down at the top left pixel, then ten steps right.
  PeCursor c{a.x0 - 1, a.y0 - 1};
  EXPECT_FALSE(pe_cursor_move(c, '4', a));
  EXPECT_FALSE(pe_cursor_move(c, '1', a));
  EXPECT_FALSE(pe_cursor_move(c, '2', a));
  pe_pixel_set(c.cx + 1, c.cy + 1, a, PE_PEN_BLACK);
  for (int k = 0; k < 10; ++k) {
    ASSERT_TRUE(pe_cursor_move(c, '6', a));
    pe_pixel_set(c.cx + 1, c.cy + 1, a, PE_PEN_BLACK);
  }
  ASSERT_TRUE(pe_picture_save(0, fresh));
  mono_bitmap_free(fresh);

  // The store's row-major picture against ImageMagick's line.
  PictureMessageRecord* r = picture_read(0);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->picture, nullptr);
  EXPECT_EQ(r->text, nullptr);
  Points stored;
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 72; ++x) {
      const std::size_t n = static_cast<std::size_t>(y) * 72 + x;
      if (r->picture->pixels[n / 8] >> (7 - n % 8) & 1) stored.insert({x, y});
    }
  EXPECT_EQ(stored, magick("line 0,0 10,0", 72, 28));
  picture_record_free(&r);

  // Loaded back as the edit picture, the same pixels; the next free slot is 1.
  MonoBitmap* back = nullptr;
  ASSERT_TRUE(pe_picture_load(0, PE_CLASS_PICTURE, &back));
  const PeArea b = pe_area_place(back);
  Points shown;
  for (const auto& p : black(b)) shown.insert({p.first - b.x0, p.second - b.y0});
  EXPECT_EQ(shown, stored);
  mono_bitmap_free(back);
  EXPECT_EQ(pe_free_slot(PE_CLASS_PICTURE), 1);
  EXPECT_EQ(pe_free_slot(PE_CLASS_SMALL), 8);
  MonoBitmap* small = nullptr;
  ASSERT_TRUE(pe_picture_load(-1, PE_CLASS_SMALL, &small));
  EXPECT_EQ(pe_size_class(small), PE_CLASS_SMALL);
  for (std::uint8_t i = 8; i < 14; ++i) ASSERT_TRUE(pe_picture_save(i, small));
  EXPECT_EQ(pe_free_slot(PE_CLASS_SMALL), PE_NO_FREE_SLOT);
  EXPECT_EQ(pe_free_slot(PE_CLASS_PICTURE), 1);
  mono_bitmap_free(small);
  EXPECT_FALSE(pe_picture_load(5, PE_CLASS_PICTURE, &small));
  EXPECT_EQ(small, nullptr);
}

}  // namespace
