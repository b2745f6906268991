// The 3D text effects: the fixed-point sines against the C library, the outline font's tables
// and walls against their grid source, frames of the ring, swing and drop-in against
// projections of the glyphs worked out here, the atlas against the MMI font's own glyph
// bitmaps, hostile texts, and the saver's text-effect kinds.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gfx3d/effects/outline_font.h"
#include "gfx3d/effects/ss3d.h"
#include "gfx3d/effects/text_effect.h"
#include "gfx3d/gl/gl_api.h"
#include "host/services/phone_heap.h"
#include "mmi/framework/gfx/gfx_font.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The bitmap font draws into bitmaps from the phone heap.
class PhoneHeap : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    gfx_font_table_load();  // no package here: the built-in font
  }
  void TearDown() override { PhoneHeapDestroy(); }
};
[[maybe_unused]] ::testing::Environment* const g_heap_environment = ::testing::AddGlobalTestEnvironment(new PhoneHeap);
using Frame = std::vector<std::uint8_t>;

TEST(TextEffectMaths, SinesFollowTheCLibrary) {
  for (std::int32_t a = -0x30000; a <= 0x30000; a += 0x123) {
    const double want = std::sin(a * kPi / 65536.0) * 65536.0;
    EXPECT_NEAR(text_effect_sine(a), want, 400) << a;  // a fifth-order series: worst near 90 degrees
    // The parabolic sine takes 65536 as a whole turn and is within 7% of the peak.
    EXPECT_NEAR(text_effect_parabolic_sine(a), 16384.0 * std::sin(2 * kPi * (a & 0xFFFF) / 65536.0), 1150) << a;
  }
}

// ---- The outline font against its source ----------------------------------------------

struct SourceGlyph {
  std::string kind;
  int code;
  std::vector<std::string> rows;
};

std::vector<SourceGlyph> read_source() {
  std::ifstream in(Z7K4_OUTLINE_FONT_SOURCE);
  std::vector<SourceGlyph> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("glyph ", 0) && line.rfind("extra ", 0) && line.rfind("mark ", 0)) continue;
    SourceGlyph g;
    g.kind = line.substr(0, line.find(' '));
    g.code = std::stoi(line.substr(line.find(' ') + 1), nullptr, 0);
    for (int r = 0; r < 10 && std::getline(in, line); ++r) g.rows.push_back(line);
    out.push_back(g);
  }
  return out;
}

bool in_triangle(double px, double py, const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& c) {
  auto cross = [](double ax, double ay, double bx, double by, double x, double y) { return (bx - ax) * (y - ay) - (by - ay) * (x - ax); };
  const double d1 = cross(a.x, a.y, b.x, b.y, px, py), d2 = cross(b.x, b.y, c.x, c.y, px, py), d3 = cross(c.x, c.y, a.x, a.y, px, py);
  return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

TEST(OutlineFont, StripsCoverExactlyTheSourceCells) {
  const auto source = read_source();
  ASSERT_EQ(source.size(), static_cast<std::size_t>(OUTLINE_GLYPHS));
  std::size_t n;
  const OutlinePoint* pts = outline_points(&n);
  int extra = 0;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const SourceGlyph& s = source[i];
    const OutlineGlyph& g = kOutlineGlyphs[i];
    if (s.kind == "glyph") { EXPECT_EQ(g.code, s.code); }
    if (s.kind == "extra") { EXPECT_EQ(kOutlineExtraCharacters[static_cast<std::size_t>(extra++)], s.code); }
    // Every source cell is 12 units square; rows 0-7 stand above the baseline.
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 6; ++c) {
        const double px = c * 12 + 6, py = (7 - r) * 12 + 6;
        bool covered = false;
        int k = 0;
        for (int st = 0; st < g.strips; ++st) {
          for (int j = 0; j + 2 < g.lengths[st]; ++j)
            covered |= in_triangle(px, py, pts[g.points[k + j]], pts[g.points[k + j + 1]], pts[g.points[k + j + 2]]);
          k += g.lengths[st];
        }
        EXPECT_EQ(covered, s.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#')
            << s.kind << " " << s.code << " row " << r << " column " << c;
      }
  }
}

TEST(OutlineFont, CompositesFollowTheDecompositions) {
  std::map<int, std::pair<int, int>> rows;
  for (std::size_t i = 0; i < kOutlineComposites.size(); ++i) {
    rows[kOutlineComposites[i].character] = {kOutlineComposites[i].base, kOutlineComposites[i].mark};
    if (i) { EXPECT_LT(kOutlineComposites[i - 1].character, kOutlineComposites[i].character); }
  }
  const std::map<int, std::pair<int, int>> want = {
      {0xC0, {'A', 0}},  {0xC9, {'E', 1}},   {0xD1, {'N', 3}},   {0xE7, {'c', 5}},    {0xEC, {0x7F, 0}},
      {0x12D, {0x7F, 6}}, {0x135, {0x80, 2}}, {0x122, {'G', 13}}, {0x123, {'g', 14}},  {0x157, {'r', 13}},
      {0x130, {'I', 7}},  {0x150, {'O', 11}}, {0x16F, {'u', 10}}, {0x17E, {'z', 12}},  {0x104, {'A', 9}},
      {0x101, {'a', 4}},  {0xFF, {'y', 8}}};
  for (const auto& [ch, row] : want) EXPECT_EQ(rows[ch], row) << std::hex << ch;
}

// ---- Frames against a pinhole projection -----------------------------------------------

class TextEffect : public ::testing::Test {
 protected:
  void TearDown() override { text_effect_end(); }
  Frame frame_after(std::uint32_t elapsed, int expect = TEXT_EFFECT_OK) {
    Frame f(96 * 64, 0x33);
    EXPECT_EQ(text_effect_frame(f.data(), elapsed), expect);
    EXPECT_EQ(glGetError(), 0u);
    return f;
  }
  void start(const std::u16string& text, int effect, int inverse, int font, bool callbacks = true) {
    ASSERT_EQ(text_effect_init(callbacks ? ss3d_glyph_metrics : nullptr, callbacks ? ss3d_glyph_render : nullptr), 0);
    ASSERT_EQ(text_effect_set_text(reinterpret_cast<const std::uint16_t*>(text.data()), static_cast<int>(text.size())), 0);
    ASSERT_EQ(text_effect_set_effect(effect), 0);
    ASSERT_EQ(text_effect_set_inverse(inverse), 0);
    ASSERT_EQ(text_effect_set_font(font), 0);
  }
};

// Window position of an eye-space point under glFrustum(-1.5, 1.5, -1, 1, 3, f) over 96 x 64,
// row 0 at the top.
void project(double x, double y, double z, double* col, double* row) {
  *col = (2.0 * x / -z + 1.0) * 48.0;
  *row = 64.0 - (3.0 * y / -z + 1.0) * 32.0;
}

// Compares only where the reference is the same over a pixel's 3 x 3 neighbourhood; where the
// reference has no front face, the grey of a side wall seen in perspective may show, and with
// `walls_cover` also over a face (a nearer character's wall in front of a farther one).
int mismatches(const Frame& ours, const std::vector<int>& ref, bool walls_cover = false) {
  int bad = 0;
  std::string pic;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) pic += " .:-=+*#%@"[ours[static_cast<std::size_t>(y * 96 + x)] * 10 / 256];
    pic += "|";
    for (int x = 0; x < 96; ++x) pic += ref[static_cast<std::size_t>(y * 96 + x)] ? '@' : ' ';
    pic += "|\n";
  }
  SCOPED_TRACE(pic);
  for (int y = 1; y < 63; ++y)
    for (int x = 1; x < 95; ++x) {
      bool uniform = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) uniform &= ref[static_cast<std::size_t>((y + dy) * 96 + x + dx)] == ref[static_cast<std::size_t>(y * 96 + x)];
      const int v = ours[static_cast<std::size_t>(y * 96 + x)], want = ref[static_cast<std::size_t>(y * 96 + x)];
      if (uniform && v != want && !(v == 127 && (want == 0 || walls_cover))) ++bad;
    }
  if (bad) ADD_FAILURE() << pic;
  return bad;
}

TEST_F(TextEffect, SwingShowsTheOutlineGlyphFaceOn) {
  // At phase 0 the swing looks straight at the line from 2H away; "L" tells up from down and
  // left from right.
  start(u"L", 2, 0, 0);
  const Frame f = frame_after(0);
  const auto source = read_source();
  const SourceGlyph& l = source['L' - 0x21];
  // Extent of the glyph's cells, in font units.
  int min_c = 6, max_c = -1, min_r = 10, max_r = -1;
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 6; ++c)
      if (l.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#') {
        min_c = std::min(min_c, c), max_c = std::max(max_c, c), min_r = std::min(min_r, r), max_r = std::max(max_r, r);
      }
  const double left = min_c * 12, right = (max_c + 1) * 12, top = (8 - min_r) * 12, bottom = (7 - max_r) * 12;
  const double h = top - bottom, cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double eye_z = -2 * h + 12;  // the front cap
  std::vector<int> ref(96 * 64, 0);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 6; ++c) {
      if (l.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != '#') continue;
      double c0, r0, c1, r1;
      project(c * 12 - cx, (8 - r) * 12 - cy, eye_z, &c0, &r0);
      project((c + 1) * 12 - cx, (7 - r) * 12 - cy, eye_z, &c1, &r1);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
          if (x + 0.5 > c0 && x + 0.5 < c1 && y + 0.5 > r0 && y + 0.5 < r1) ref[static_cast<std::size_t>(y * 96 + x)] = 255;
    }
  EXPECT_EQ(mismatches(f, ref), 0);
  int lit = 0, wall = 0;
  for (auto v : f) lit += v == 255, wall += v == 127;
  EXPECT_GT(lit, 100);
  // The inner sides of the L face the eye.
  EXPECT_GT(wall, 20);
}

// The ring at its start, worked out here from the ring's geometry: the characters stand on a
// circle of circumference D = A + H * 200 / 256 about the vertical axis, character i turned by
// the angle of its centre along the line (360 degrees per D), its face pushed out to the
// radius; the eye looks at the nearest point of the circle from 1.8 H before it. Only the
// characters that face the eye are drawn into the reference.
TEST_F(TextEffect, RingStandsTheLineOnACircle) {
  const std::u16string text = u"ORVEL ORVEL";
  start(text, 1, 0, 0);
  const Frame f = frame_after(0);
  const auto source = read_source();
  struct Box {
    int x0 = 1000, x1 = -1000, y0 = 1000, y1 = -1000;
  };
  std::vector<Box> boxes;
  double total = 0;
  int low = 1000, high = -1000;
  for (char16_t ch : text) {
    Box b;
    if (ch != u' ') {
      const SourceGlyph& g = source[static_cast<std::size_t>(ch - 0x21)];
      for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 6; ++c)
          if (g.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#') {
            b.x0 = std::min(b.x0, 12 * c), b.x1 = std::max(b.x1, 12 * (c + 1));
            b.y0 = std::min(b.y0, 12 * (7 - r)), b.y1 = std::max(b.y1, 12 * (8 - r));
          }
      low = std::min(low, b.y0), high = std::max(high, b.y1);
    }
    boxes.push_back(b);
    total += ch == u' ' ? 80 : b.x1 - b.x0 + 20;
  }
  const int h = high - low;
  const double d = total + (h * 200 >> 8), radius = std::trunc(d / (2 * kPi)), eye = std::trunc(1.8 * h);
  std::vector<int> ref(96 * 64, 0);
  double pen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Box& b = boxes[i];
    const double advance = text[i] == u' ' ? 80 : b.x1 - b.x0 + 20;
    const double a = (pen + advance / 2) / d * 2 * kPi;
    pen += advance;
    if (text[i] == u' ' || std::cos(a) < 0.5) continue;
    const SourceGlyph& g = source[static_cast<std::size_t>(text[i] - 0x21)];
    // A point of the glyph's front face, centred on its box and on the line's mid-height, in
    // the eye's coordinates.
    auto eye_point = [&](double x, double y, double* col, double* row) {
      x -= (b.x0 + b.x1) / 2.0;
      y -= (low + high) / 2.0;
      const double z = radius + 12;
      const double ex = x * std::cos(a) + z * std::sin(a), ez = -x * std::sin(a) + z * std::cos(a) - (eye + radius);
      project(ex, y, ez, col, row);
    };
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 6; ++c) {
        if (g.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != '#') continue;
        double px[4], py[4];
        eye_point(12 * c, 12 * (8 - r), &px[0], &py[0]);
        eye_point(12 * (c + 1), 12 * (8 - r), &px[1], &py[1]);
        eye_point(12 * (c + 1), 12 * (7 - r), &px[2], &py[2]);
        eye_point(12 * c, 12 * (7 - r), &px[3], &py[3]);
        for (int y = 0; y < 64; ++y)
          for (int x = 0; x < 96; ++x) {
            int sign = 0;
            bool inside = true;
            for (int k = 0; k < 4 && inside; ++k) {
              const int n = (k + 1) % 4;
              const double cross = (px[n] - px[k]) * (y + 0.5 - py[k]) - (py[n] - py[k]) * (x + 0.5 - px[k]);
              const int sg = cross > 0 ? 1 : -1;
              inside = sign == 0 || sg == sign;
              sign = sg;
            }
            if (inside) ref[static_cast<std::size_t>(y * 96 + x)] = 255;
          }
      }
  }
  EXPECT_EQ(mismatches(f, ref), 0);
  int lit = 0, want = 0;
  for (std::size_t i = 0; i < f.size(); ++i) lit += f[i] == 255, want += ref[i] == 255;
  EXPECT_GT(want, 300);
  EXPECT_GT(lit, want / 2);
}

// 4 x 4 matrices in column order, for the drop-in's reference.
using Mat = std::array<double, 16>;
Mat mat_mul(const Mat& a, const Mat& b) {
  Mat r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) r[static_cast<std::size_t>(c * 4 + row)] += a[static_cast<std::size_t>(k * 4 + row)] * b[static_cast<std::size_t>(c * 4 + k)];
  return r;
}
Mat mat_translate(double x, double y, double z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }
Mat mat_scale(double x, double y, double z) { return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}; }
Mat mat_rotate_x(double deg) {
  const double c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
  return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}
Mat mat_rotate_z(double deg) {
  const double c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
  return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// One glyph's front face under a modelview, its cells filled into the reference frame.
void fill_glyph(const SourceGlyph& g, const Mat& m, double front_z, std::vector<int>* ref) {
  auto place = [&](double x, double y, double* col, double* row) {
    const double ex = m[0] * x + m[4] * y + m[8] * front_z + m[12];
    const double ey = m[1] * x + m[5] * y + m[9] * front_z + m[13];
    const double ez = m[2] * x + m[6] * y + m[10] * front_z + m[14];
    project(ex, ey, ez, col, row);
  };
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 6; ++c) {
      if (g.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != '#') continue;
      double px[4], py[4];
      place(12 * c, 12 * (8 - r), &px[0], &py[0]);
      place(12 * (c + 1), 12 * (8 - r), &px[1], &py[1]);
      place(12 * (c + 1), 12 * (7 - r), &px[2], &py[2]);
      place(12 * c, 12 * (7 - r), &px[3], &py[3]);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
          int sign = 0;
          bool inside = true;
          for (int k = 0; k < 4 && inside; ++k) {
            const int n = (k + 1) % 4;
            const double cross = (px[n] - px[k]) * (y + 0.5 - py[k]) - (py[n] - py[k]) * (x + 0.5 - px[k]);
            const int sg = cross > 0 ? 1 : -1;
            inside = sign == 0 || sg == sign;
            sign = sg;
          }
          if (inside) (*ref)[static_cast<std::size_t>(y * 96 + x)] = 255;
        }
    }
}

// The drop-in while its two characters hop in: each one's place along the line h (in units
// of the text scaled to 6.5 units high), its hop, squash and rock about z (the second one
// rocking the other way), all from the effect's description, in floating point.
TEST_F(TextEffect, DropInHopsTheCharactersIn) {
  const auto source = read_source();
  const SourceGlyph& l = source['L' - 0x21];
  const double height = 84, advance = 80, centre_x = 30;  // each L's cells: 5 wide, 7 high
  for (std::uint32_t clock : {2500u, 2800u, 3000u}) {
    SCOPED_TRACE(::testing::Message() << "clock " << clock);
    start(u"LL", 3, 0, 0);
    frame_after(0);
    const Frame f = frame_after(clock);
    const double e = std::floor(0x68000 / height) / 65536;  // units per font unit
    double h = 2 * e * 2 * advance - (clock * 0.01 - 20);
    const Mat k = mat_mul(mat_mul(mat_translate(0, -1, 0), mat_rotate_x(4)), mat_translate(0, -e * height, 0));
    std::vector<int> ref(96 * 64, 0);
    for (int i = 1; i >= 0; --i) {
      h -= e * advance;
      ASSERT_GT(h, 0);
      const double o = h / 4, frac = o - std::floor(o);
      const double hop = 16 * frac * (1 - frac);
      const int whole = static_cast<int>(std::floor(o));
      double u = whole < 1 ? frac : whole % 2 ? 1 - 2 * frac : 2 * frac - 1;
      if (i % 2) u = -u;
      const double t = 1 - std::cos(2 * kPi * frac);
      Mat m = mat_mul(mat_translate(0, 0, -24), mat_translate(0, hop, 0));
      m = mat_mul(m, k);
      m = mat_mul(m, mat_translate(h + 3 * o - 2, 0, -8 * o));
      m = mat_mul(m, mat_scale(1, 3 * t / 16 + 0.8125, 1));
      m = mat_mul(m, mat_rotate_z(16 * u));
      m = mat_mul(m, mat_scale(2 * e, 2 * e, 2 * e));
      m = mat_mul(m, mat_translate(-centre_x, 0, 0));
      fill_glyph(l, m, 12, &ref);
    }
    EXPECT_EQ(mismatches(f, ref, true), 0);
    int want = 0;
    for (int v : ref) want += v == 255;
    EXPECT_GT(want, 80);
    text_effect_end();
  }
}

// Every glyph's side walls stand exactly on the edges of its source cells that border an empty
// cell: all of them, so no side is open, and nothing inside, where its strips meet.
TEST_F(TextEffect, WallsCloseEveryGlyphAndStayOutOfSharedEdges) {
  const auto source = read_source();
  std::size_t n;
  const OutlinePoint* pts = outline_points(&n);
  for (int code = 0x21; code <= 0x80; ++code) {
    SCOPED_TRACE(::testing::Message() << "glyph 0x" << std::hex << code);
    const std::u16string text(1, static_cast<char16_t>(code));
    start(text, 2, 0, 0);
    frame_after(0);
    const std::uint16_t* const* strips = nullptr;
    const std::uint8_t* lengths = nullptr;
    const int count = text_effect_wall_strips(0, &strips, &lengths);
    // Wall quads as segments between two places of the grid, in font units.
    std::vector<std::array<int, 4>> walls;
    for (int w = 0; w < count; ++w) {
      ASSERT_GE(lengths[w], 4) << "a wall of a single point pair";
      for (int k = 0; k + 3 < lengths[w]; k += 2) {
        const OutlinePoint& a = pts[strips[w][k] / 2];
        const OutlinePoint& b = pts[strips[w][k + 2] / 2];
        EXPECT_EQ(strips[w][k] / 2, strips[w][k + 1] / 2) << "a wall pair is one point, back and front";
        walls.push_back({a.x, a.y, b.x, b.y});
      }
    }
    auto covered = [&](int x0, int y0, int x1, int y1) {
      for (const auto& w : walls) {
        const int wx0 = std::min(w[0], w[2]), wx1 = std::max(w[0], w[2]), wy0 = std::min(w[1], w[3]), wy1 = std::max(w[1], w[3]);
        if (x0 == x1 && w[0] == w[2] && w[0] == x0 && wy0 <= std::min(y0, y1) && wy1 >= std::max(y0, y1)) return true;
        if (y0 == y1 && w[1] == w[3] && w[1] == y0 && wx0 <= std::min(x0, x1) && wx1 >= std::max(x0, x1)) return true;
      }
      return false;
    };
    const SourceGlyph& g = source[static_cast<std::size_t>(code - 0x21)];
    auto full = [&](int r, int c) {
      return r >= 0 && r < 10 && c >= 0 && c < 6 && g.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#';
    };
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 6; ++c) {
        if (!full(r, c)) continue;
        const int left = 12 * c, right = 12 * (c + 1), top = 12 * (8 - r), bottom = 12 * (7 - r);
        if (!full(r, c - 1)) {
          EXPECT_TRUE(covered(left, bottom, left, top)) << "row " << r << " column " << c << " left";
        }
        if (!full(r, c + 1)) {
          EXPECT_TRUE(covered(right, bottom, right, top)) << "row " << r << " column " << c << " right";
        }
        if (!full(r - 1, c)) {
          EXPECT_TRUE(covered(left, top, right, top)) << "row " << r << " column " << c << " top";
        }
        if (!full(r + 1, c)) {
          EXPECT_TRUE(covered(left, bottom, right, bottom)) << "row " << r << " column " << c << " bottom";
        }
      }
    // And every wall stands on that boundary: each 12-unit stretch of it has a full cell on
    // one side only.
    for (const auto& w : walls) {
      const bool vertical = w[0] == w[2];
      ASSERT_TRUE(vertical || w[1] == w[3]) << "walls run along the grid";
      const int from = vertical ? std::min(w[1], w[3]) : std::min(w[0], w[2]);
      const int to = vertical ? std::max(w[1], w[3]) : std::max(w[0], w[2]);
      for (int u = from; u < to; u += 12) {
        // The cells on either side of the stretch from u to u + 12.
        bool one, other;
        if (vertical) {
          const int r = 7 - u / 12, c = w[0] / 12;
          one = full(r, c - 1), other = full(r, c);
        } else {
          const int r = 8 - w[1] / 12, c = u / 12;
          one = full(r - 1, c), other = full(r, c);
        }
        EXPECT_NE(one, other) << "a wall inside or outside the glyph at (" << w[0] << ", " << w[1] << ")-(" << w[2] << ", " << w[3] << ")";
      }
    }
    text_effect_end();
  }
}

// The MMI font's own bitmap of a glyph, row by row.
std::vector<std::vector<int>> glyph_bitmap(std::uint16_t ch) {
  const FontRecord* font = nullptr;
  gfx_font_find("large", "bold", &font);
  GlyphInfo g{};
  gfx_glyph_find(font, &g, ch);
  std::vector<std::vector<int>> out(g.height, std::vector<int>(g.width));
  for (int r = 0; r < g.height; ++r)
    for (int x = 0; x < g.width; ++x) {
      const std::uint32_t row = g.first_row + static_cast<std::uint32_t>(r);
      out[static_cast<std::size_t>(r)][static_cast<std::size_t>(x)] = (g.strip[(row / 8) * g.width + static_cast<std::size_t>(x)] >> (row % 8)) & 1;
    }
  return out;
}

TEST(TextEffectAtlas, CellsHoldTheFontsGlyphBitmaps) {
  for (std::uint16_t ch : {u'A', u'g', u'?', u'Z', u'0', u'\u4E00'}) {
    TextEffectGlyphMetrics m{};
    ASSERT_TRUE(ss3d_glyph_metrics(ch, &m));
    const auto want = glyph_bitmap(ch);
    ASSERT_EQ(static_cast<int>(want.size()), m.height);
    // A guard frame around the cell stays untouched.
    const int stride = m.width + 4;
    std::vector<std::uint8_t> area(static_cast<std::size_t>(stride * (m.height + 4)), 0x77);
    ss3d_glyph_render(ch, area.data() + 2 * stride + 2, stride);
    for (int r = 0; r < m.height + 4; ++r)
      for (int x = 0; x < stride; ++x) {
        const bool inside = r >= 2 && r < m.height + 2 && x >= 2 && x < m.width + 2;
        const int v = area[static_cast<std::size_t>(r * stride + x)];
        if (!inside) { EXPECT_EQ(v, 0x77) << ch << " guard " << r << "," << x; }
        else EXPECT_EQ(v, want[static_cast<std::size_t>(r - 2)][static_cast<std::size_t>(x - 2)]) << ch << " " << r - 2 << "," << x - 2;
      }
  }
}

TEST_F(TextEffect, SwingShowsTheAtlasGlyphsFaceOn) {
  // Two different characters take two cells of the atlas; each glyph pixel is seen as a block.
  const std::u16string text = u"AZ";
  start(text, 2, 0, 1);
  const Frame f = frame_after(0);
  ASSERT_EQ(text_effect_font_in_use(), 1);
  std::vector<TextEffectGlyphMetrics> m(text.size());
  int advance = 0, hi = -1000, lo = 1000;
  for (std::size_t i = 0; i < text.size(); ++i) {
    ss3d_glyph_metrics(text[i], &m[i]);
    advance += m[i].width;
    hi = std::max(hi, m[i].offset);
    lo = std::min(lo, m[i].offset - m[i].height);
  }
  const double h = hi - lo, eye_z = -2 * h, mid = (hi + lo) / 2.0;
  std::vector<int> ref(96 * 64, 0);
  double start_x = -advance / 2.0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto bits = glyph_bitmap(text[i]);
    const double x0 = start_x + 0.5;  // the quad's half-unit nudge
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 96; ++x) {
        // Back from the pixel centre to the glyph's plane.
        const double gx = ((x + 0.5) / 48.0 - 1.0) * -eye_z / 2.0, gy = (1.0 - (y + 0.5) / 32.0) * -eye_z / 3.0;
        const double u = gx - x0, v = (m[i].offset - mid) - gy;
        if (u < 0 || v < 0 || u >= m[i].width || v >= m[i].height) continue;
        if (bits[static_cast<std::size_t>(v)][static_cast<std::size_t>(u)]) ref[static_cast<std::size_t>(y * 96 + x)] = 255;
      }
    start_x += m[i].width;
  }
  EXPECT_EQ(mismatches(f, ref), 0);
}

// ---- Hostile inputs and the failure rules ------------------------------------------------

TEST_F(TextEffect, HostileTextsNeverBreakTheFrame) {
  std::u16string all_composites;
  for (const auto& c : kOutlineComposites) all_composites += static_cast<char16_t>(c.character);
  const std::vector<std::pair<std::u16string, int>> cases = {
      {u"", 0},
      {std::u16string(80, u'W'), 0},
      {std::u16string(80, u'\u4E00'), 1},
      {all_composites.substr(0, 80), 0},
      {all_composites.substr(80, 80), 0},
      {u"\u00C6\u00D8\u00DF\u00E6\u00F8 \u0131\u0237", 1},  // dotless i and j are not characters of the font
      {std::u16string(u"a\u0000b\uFFFF", 4), 1},
  };
  for (const auto& [text, font] : cases)
    for (int effect = 1; effect <= 4; ++effect)
      for (int inverse = 0; inverse <= (text.size() > 20 ? 0 : 1); ++inverse) {
        SCOPED_TRACE(::testing::Message() << "effect " << effect << " length " << text.size());
        start(text, effect, inverse, 0);
        // Long lines are slow to draw under the sanitizers: one long step each.
        const std::vector<std::uint32_t> steps = text.size() > 20 ? std::vector<std::uint32_t>{65535}
                                                                  : std::vector<std::uint32_t>{0, 24, 480, 3000, 5000, 12000, 65535};
        for (std::uint32_t t : steps) frame_after(t);
        EXPECT_EQ(text_effect_font_in_use(), text.empty() ? 0 : font);
      }
}

TEST_F(TextEffect, OnlySpacesClearTheFrame) {
  for (int inverse = 0; inverse <= 1; ++inverse) {
    start(u"     ", 1, inverse, 0);
    EXPECT_EQ(frame_after(100), Frame(96 * 64, inverse ? 255 : 0));
  }
}

TEST_F(TextEffect, FailuresLatch) {
  const std::u16string long_text(81, u'A');
  struct Case {
    const char* name;
    int (*act)();
  };
  static const std::u16string* text = &long_text;
  const Case cases[] = {
      {"81 characters", [] { return text_effect_set_text(reinterpret_cast<const std::uint16_t*>(text->data()), 81); }},
      {"null text", [] { return text_effect_set_text(nullptr, 0); }},
      {"effect 0", [] { return text_effect_set_effect(0); }},
      {"effect 5", [] { return text_effect_set_effect(5); }},
      {"inverse 2", [] { return text_effect_set_inverse(2); }},
      {"font -1", [] { return text_effect_set_font(-1); }},
      {"null frame", [] { return text_effect_frame(nullptr, 0); }},
  };
  for (const Case& c : cases) {
    start(u"AB", 1, 0, 0);
    EXPECT_EQ(c.act(), TEXT_EFFECT_FAILED) << c.name;
    // Failed for good: nothing is drawn any more.
    EXPECT_EQ(frame_after(24, TEXT_EFFECT_FAILED), Frame(96 * 64, 0x33)) << c.name;
    EXPECT_EQ(text_effect_set_effect(1), TEXT_EFFECT_FAILED) << c.name;
  }
  // A character neither font has, with no bitmap font to fall back on.
  start(u"A\u4E00", 1, 0, 0, false);
  frame_after(0, TEXT_EFFECT_FAILED);
  text_effect_end();
  EXPECT_EQ(text_effect_frame(nullptr, 0), TEXT_EFFECT_NO_CONTEXT);
}

TEST_F(TextEffect, BurstHoldsStillThenFliesForAboutSeventeenSeconds) {
  start(u"BURST", 4, 0, 0);
  const Frame still = frame_after(0);
  // Still while its clock stays at 3000 ms or below.
  for (int t = 0; t < 3000; t += 500) EXPECT_EQ(frame_after(500), still) << t;
  frame_after(100);  // past 3000: the flight starts with a fresh clock
  bool moved = false;
  std::uint32_t flown = 0;
  while (flown + 1000 <= 13000) {
    moved |= frame_after(1000) != still;
    flown += 1000;
  }
  EXPECT_TRUE(moved);
  // The step whose clock plus elapsed time passes 14000 ms sets the line up again.
  EXPECT_EQ(frame_after(1000), still);
}

// ---- The saver's text-effect kinds -------------------------------------------------------

std::vector<std::uint8_t> g_item_data;
std::array<std::uint8_t, 24> g_item_name;
int g_blocks = 0;

Ss3dServices text_services() {
  Ss3dServices s;
  s.item_get = [](int) -> Saver3dItem* { return new Saver3dItem{g_item_name, static_cast<std::uint16_t>(g_item_data.size()), g_item_data.data()}; };
  s.item_free = [](Saver3dItem* item) { delete item; };
  s.alloc = [](std::size_t n) -> void* { ++g_blocks; return ::operator new(n); };
  s.free = [](void* p) { --g_blocks; ::operator delete(p); };
  s.timer_start = [](std::uint16_t, std::uint16_t) {};
  s.timer_remaining = [](std::uint16_t) -> std::uint16_t { return SS3D_TIMER_TICKS; };  // elapsed 0: the line face-on
  s.timer_stop = [](std::uint16_t) -> std::uint16_t { return 0; };
  s.trace = [](const char*) {};
  return s;
}

void set_name(std::initializer_list<std::uint16_t> units) {
  g_item_name.fill(0);
  std::size_t i = 0;
  for (std::uint16_t u : units) {
    g_item_name[i++] = static_cast<std::uint8_t>(u);
    g_item_name[i++] = static_cast<std::uint8_t>(u >> 8);
  }
}

TEST(SaverText, KindsFiveToEightPickInverseAndFont) {
  ss3d_services_set(text_services());
  struct Case {
    int kind, inverse, font;
  };
  for (const Case c : {Case{5, 0, 0}, Case{6, 1, 0}, Case{7, 0, 1}, Case{8, 1, 1}, Case{9, 1, 1}}) {
    for (bool marked : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "kind " << c.kind << (marked ? " marked" : ""));
      if (marked) set_name({SS3D_NAME_MARK, 'H', 'I'});
      else set_name({'H', 'I'});
      g_item_data = {2};
      g_blocks = 0;
      ASSERT_TRUE(ss3d_start(c.kind));
      const Ss3dImage img = ss3d_next_frame();
      ASSERT_NE(img.bitmap, nullptr);
      EXPECT_EQ(text_effect_font_in_use(), c.font);
      const std::uint8_t* f = ss3d_frame();
      EXPECT_EQ(f[0], c.inverse ? 255 : 0);
      int lit = 0;
      for (int i = 0; i < 96 * 64; ++i) lit += f[i] == (c.inverse ? 0 : 255);
      EXPECT_GT(lit, 20);
      // The LCD image is the dither of the frame's first 64 rows.
      std::vector<std::uint8_t> want(768);
      glFrameToLcd(want.data(), f, 96, 64, 96);
      EXPECT_EQ(std::vector<std::uint8_t>(img.bitmap, img.bitmap + 768), want);
      ss3d_stop();
      EXPECT_EQ(g_blocks, 0);
    }
  }
  // A bad effect byte: the saver runs and keeps its cleared frame.
  set_name({'X'});
  g_item_data = {9};
  ASSERT_TRUE(ss3d_start(5));
  ss3d_next_frame();
  ss3d_stop();
  EXPECT_EQ(g_blocks, 0);
  ss3d_services_set({});
}

}  // namespace
