// The draw path's edge cases: set-up and spans, dispatch and clipping, indexed drawing and the
// vertex attributes. Coverage follows the engine's sampling rule: the pixel centre (c + 1/2,
// r + 1/2) is inside when yT < y <= yB and xl < x <= xr.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gfx3d/raster/raster.h"
#include "gfx3d/raster/raster_test_context.h"

namespace {

// Exact coverage of one triangle given in eighths, by the rule above.
std::array<bool, RasterTest::kW * RasterTest::kH> expected_coverage(std::array<std::array<double, 2>, 3> v) {
  std::array<bool, RasterTest::kW * RasterTest::kH> out{};
  std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a[1] < b[1]; });
  for (int r = 0; r < RasterTest::kH; ++r) {
    double sy = (r + 0.5) * 8;
    if (!(v[0][1] < sy && sy <= v[2][1])) continue;
    auto at = [&](const std::array<double, 2>& a, const std::array<double, 2>& b) {
      return a[0] + (b[0] - a[0]) * (sy - a[1]) / (b[1] - a[1]);
    };
    double x_long = at(v[0], v[2]);
    double x_short = sy <= v[1][1] ? at(v[0], v[1]) : at(v[1], v[2]);
    double xl = std::min(x_long, x_short), xr = std::max(x_long, x_short);
    for (int c = 0; c < RasterTest::kW; ++c) {
      double sx = (c + 0.5) * 8;
      out[r * RasterTest::kW + c] = xl < sx && sx <= xr;
    }
  }
  return out;
}

using TriangleSetup = RasterTest;

TEST_F(TriangleSetup, CoverageFollowsTheSamplingRule) {
  struct Case {
    const char* what;
    std::array<std::array<std::int16_t, 2>, 3> v;
  } cases[] = {
      {"between two rows of centres", {{{8, 29}, {200, 31}, {100, 34}}}},  // 3.6 to 4.25 pixels: no centre
      {"top on a pixel boundary", {{{40, 32}, {200, 100}, {10, 110}}}},  // y & 7 == 0
      {"centres on the top and bottom", {{{20, 36}, {180, 36}, {90, 92}}}},
      {"narrow sliver between centres", {{{37, 4}, {38, 4}, {38, 120}}}},
      {"wide flat", {{{1, 60}, {255, 61}, {128, 70}}}},
      {"general", {{{13, 7}, {251, 43}, {77, 127}}}},
      {"off the right edge", {{{201, 10}, {400, 60}, {221, 121}}}},
      {"above the top", {{{10, -90}, {250, -40}, {120, 50}}}},
  };
  for (const Case& c : cases) {
    SetUp();
    positions({c.v[0][0], c.v[0][1], 0, c.v[1][0], c.v[1][1], 0, c.v[2][0], c.v[2][1], 0});
    draw(GL_TRIANGLES, {0, 1, 2});
    auto want = expected_coverage({{{double(c.v[0][0]), double(c.v[0][1])}, {double(c.v[1][0]), double(c.v[1][1])},
                                    {double(c.v[2][0]), double(c.v[2][1])}}});
    std::string want_picture;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) want_picture += want[y * kW + x] ? '#' : '.';
      want_picture += '\n';
    }
    EXPECT_EQ(picture(), want_picture) << c.what;
  }
}

TEST_F(TriangleSetup, DegenerateRowsAndSpansEndQuietly) {
  positions({8, 29, 0, 200, 31, 0, 100, 34, 0, 37, 4, 0, 38, 4, 0, 38, 120, 0});
  draw(GL_TRIANGLES, {0, 1, 2});
  draw(GL_TRIANGLES, {3, 4, 5});
  EXPECT_EQ(covered(), 0);
  EXPECT_EQ(gl_context().stats.empty_spans, 2u);
  EXPECT_EQ(gl_context().stats.drawn, 0u);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(TriangleSetup, FlatShadingTakesTheProvokingVertexAfterClipping) {
  glShadeModel(GL_FLAT);
  // The last vertex of the triangle provokes; the first lies far outside and is clipped away.
  positions({-3000, 10, 0, 250, 10, 0, 100, 120, 0});
  const std::uint8_t colours[] = {10, 10, 10, 255, 90, 90, 90, 255, 170, 170, 170, 255};
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
  glEnableClientState(GL_COLOR_ARRAY);
  draw(GL_TRIANGLES, {0, 1, 2});
  EXPECT_GT(gl_context().stats.clip_passes, 0u);
  EXPECT_GT(covered(), 20);
  for (auto b : frame_) EXPECT_TRUE(b == 0 || b == 170) << int(b);
}

using Dispatch = RasterTest;

TEST_F(Dispatch, GuardBandAtExactlyFourW) {
  // x = 4w lies 2.5 window widths right of the centre: 640 eighths. On the plane is inside; one
  // eighth beyond is clipped.
  positions({8, 8, 0, 640, 64, 0, 8, 120, 0});
  draw(GL_TRIANGLES, {0, 1, 2});
  EXPECT_EQ(gl_context().stats.clip_passes, 0u);
  EXPECT_GT(covered(), 0);
  positions({8, 8, 0, 641, 64, 0, 8, 120, 0});
  draw(GL_TRIANGLES, {0, 1, 2});
  EXPECT_EQ(gl_context().stats.clip_passes, 1u);
}

TEST_F(Dispatch, AVertexBehindTheEyeIsClippedAgainstAllSixPlanes) {
  const float perspective[16] = {1, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, -1.1f, -1, 0, 0, -2.1f, 0};
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(perspective);
  glMatrixMode(GL_MODELVIEW);
  positions({-2, -1, -3, 2, -1, -3, 0, -1, 5});
  draw(GL_TRIANGLES, {0, 1, 2});
  EXPECT_EQ(gl_context().stats.clip_passes, 6u);
  EXPECT_GT(covered(), 30);
}

TEST_F(Dispatch, StripTrianglesRepeatingAnIndexAreDroppedFirst) {
  positions({8, 8, 0, 200, 8, 0, 8, 120, 0, 200, 120, 0});
  draw(GL_TRIANGLE_STRIP, {0, 1, 1, 2, 3});
  const RasterStats& st = gl_context().stats;
  EXPECT_EQ(st.primitives, 3u);
  EXPECT_EQ(st.degenerate, 2u);
  EXPECT_EQ(st.drawn, 1u);
}

TEST_F(Dispatch, SplittingOnlyWithTheNicestHintAndWithinItsLimits) {
  const float perspective[16] = {1, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, -1.1f, -1, 0, 0, -2.1f, 0};
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(perspective);
  glMatrixMode(GL_MODELVIEW);
  positions({-3, -1, -2, 3, -1, -2, 0, -1, -20});
  draw(GL_TRIANGLES, {0, 1, 2});
  EXPECT_EQ(gl_context().stats.splits, 0u);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  draw(GL_TRIANGLES, {0, 1, 2});
  EXPECT_GE(gl_context().stats.splits, 1u);
  EXPECT_GT(gl_context().stats.triangles, 3u);

  // The test itself: no area, under two pixels, and a real depth ratio.
  RasterVertex a{}, b{}, c{};
  for (RasterVertex* v : {&a, &b, &c}) v->w_exponent = 10, v->w_mantissa = 1 << 20;
  a.x = 1024, a.y = 1024, b.x = 3 * 1024, b.y = 1024, c.x = 1024, c.y = 1024 + 500;
  EXPECT_EQ(split_test(a, b, c), 0);  // under one pixel tall
  c.y = 2 * 1024 + 1000;
  EXPECT_EQ(split_test(a, b, c), 1);  // under two pixels across
  b.x = 20 * 1024;
  EXPECT_EQ(split_test(a, b, c), 1);  // equal depths
  b.w_mantissa = 1 << 24;
  EXPECT_EQ(split_test(a, b, c), 2);
}

TEST_F(Dispatch, APointOfSizeOneDrawsOneTriangleOfItsSquare) {
  for (std::int16_t dx = 0; dx < 8; ++dx) {
    for (std::int16_t dy = 0; dy < 8; ++dy) {
      SetUp();
      positions({static_cast<std::int16_t>(80 + dx), static_cast<std::int16_t>(40 + dy), 0});
      draw(GL_POINTS, {0});
      EXPECT_EQ(gl_context().stats.triangles, 1u);
      EXPECT_LE(covered(), 1);
    }
  }
}

using IndexedDrawing = RasterTest;

TEST_F(IndexedDrawing, CallsThatDrawNothing) {
  positions({8, 8, 0, 200, 8, 0, 8, 120, 0});
  struct Case {
    const char* what;
    void (*call)(const std::uint8_t*);
    GLenum error;
  } cases[] = {
      {"two triangle indices", [](const std::uint8_t* i) { glDrawElements(GL_TRIANGLES, 2, GL_UNSIGNED_BYTE, i); }, GL_NO_ERROR},
      {"one line index", [](const std::uint8_t* i) { glDrawElements(GL_LINES, 1, GL_UNSIGNED_BYTE, i); }, GL_NO_ERROR},
      {"null indices", [](const std::uint8_t*) { glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, nullptr); }, GL_INVALID_VALUE},
      {"index type", [](const std::uint8_t* i) { glDrawElements(GL_TRIANGLES, 3, 0x1405, i); }, GL_INVALID_ENUM},
      {"mode", [](const std::uint8_t* i) { glDrawElements(7, 3, GL_UNSIGNED_BYTE, i); }, GL_INVALID_ENUM},
      {"negative count", [](const std::uint8_t* i) { glDrawElements(GL_TRIANGLES, -3, GL_UNSIGNED_BYTE, i); }, GL_INVALID_VALUE},
      {"vertex array off",
       [](const std::uint8_t* i) {
         glDisableClientState(GL_VERTEX_ARRAY);
         glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, i);
         glEnableClientState(GL_VERTEX_ARRAY);
       },
       GL_NO_ERROR},
  };
  const std::uint8_t idx[] = {0, 1, 2};
  for (const Case& c : cases) {
    c.call(idx);
    EXPECT_EQ(glGetError(), c.error) << c.what;
    EXPECT_EQ(covered(), 0) << c.what;
  }
}

TEST_F(IndexedDrawing, CullingBothFacesRejectsUntilTheStateChanges) {
  positions({8, 8, 0, 8, 120, 0, 200, 8, 0});
  gl_context().cull_face_mode = GL_FRONT_AND_BACK;
  glEnable(GL_CULL_FACE);
  draw(GL_TRIANGLES, {0, 1, 2});
  EXPECT_EQ(covered(), 0);
  EXPECT_EQ(gl_context().draw_rejected, 1);
  gl_context().cull_face_mode = GL_BACK;  // not through the interface: the rejection stands
  draw(GL_TRIANGLES, {0, 1, 2});
  EXPECT_EQ(covered(), 0);
  glDisable(GL_CULL_FACE);
  draw(GL_TRIANGLES, {0, 1, 2});
  EXPECT_GT(covered(), 0);
}

TEST_F(IndexedDrawing, AStripAlternatesItsOrderSoCullingKeepsEveryTriangle) {
  // Five vertices zig-zagging along the window: three triangles, all facing the viewer.
  positions({8, 8, 0, 8, 120, 0, 100, 8, 0, 100, 120, 0, 200, 8, 0});
  glEnable(GL_CULL_FACE);
  draw(GL_TRIANGLE_STRIP, {0, 1, 2, 3, 4});
  EXPECT_EQ(gl_context().stats.primitives, 3u);
  EXPECT_EQ(gl_context().stats.drawn, 3u);
  EXPECT_EQ(gl_context().stats.clip_culled, 0u);
}

TEST_F(IndexedDrawing, DrawsBeyondOnePlaneAreRejectedBeforeAnyVertexIsTransformed) {
  std::vector<std::int16_t> p;
  std::vector<std::uint8_t> idx;
  for (int i = 0; i < 100; ++i) {
    p.insert(p.end(), {static_cast<std::int16_t>(400 + i), static_cast<std::int16_t>(i), 0});
    idx.push_back(static_cast<std::uint8_t>(i));
  }
  positions(p);
  draw(GL_TRIANGLES, idx);
  EXPECT_EQ(gl_context().stats.primitives, 0u);
  EXPECT_EQ(gl_context().stats.vertices, 0u);
  for (auto& set : gl_context().memory->vertex_cache.way)
    for (const RasterVertex& v : set) EXPECT_EQ(v.flags & RV_TRANSFORMED, 0u);
}

using Attributes = RasterTest;

TEST_F(Attributes, OneComponentColoursAreGreyAndOpaque) {
  std::array<std::uint32_t, kW * kH> rgba{};
  glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_RGBA8, rgba.data(), 4 * kW);
  positions({8, 8, 0, 8, 120, 0, 200, 8, 0});
  const std::uint8_t grey[] = {77, 77, 77};
  glColorPointer(1, GL_UNSIGNED_BYTE, 0, grey);
  glEnableClientState(GL_COLOR_ARRAY);
  draw(GL_TRIANGLES, {0, 1, 2});
  int n = 0;
  for (auto p : rgba) {
    if (!p) continue;
    EXPECT_EQ(p, 0xFF4D4D4Du);
    ++n;
  }
  EXPECT_GT(n, 50);
}

TEST_F(Attributes, FogAtTheEyeLeavesTheColourAndEmptyLinearFogGivesTheFogColour) {
  positions({8, 8, 0, 8, 120, 0, 200, 8, 0});
  glColor4ub(200, 200, 200, 255);
  glEnable(GL_FOG);
  draw(GL_TRIANGLES, {0, 1, 2});
  for (auto b : frame_) EXPECT_TRUE(b == 0 || b == 200) << int(b);
  EXPECT_GT(covered(), 50);
  glClear(GL_COLOR_BUFFER_BIT);
  gl_context().fog_mode = GL_LINEAR;
  gl_context().fog_start = gl_context().fog_end = 65536;
  gl_context().fog_scale = 0;
  gl_context().fog_colour = {9, 9, 9, 9};
  gl_context().pipeline_changed = 1;
  draw(GL_TRIANGLES, {0, 1, 2});
  for (auto b : frame_) EXPECT_TRUE(b == 0 || b == 9) << int(b);
}

TEST_F(Attributes, TwoSidedLightingLightsTheBackWithTheFarSide) {
  // Normal (0, 0, -1) away from the default light at (0, 0, 1).
  const std::int16_t normals[] = {0, 0, -32767, 0, 0, -32767, 0, 0, -32767};
  glNormalPointer(GL_SHORT, 0, normals);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glLightModelx(GL_LIGHT_MODEL_TWO_SIDE, 1);
  positions({8, 8, 0, 8, 120, 0, 200, 8, 0});
  // Counter-clockwise on the screen (y grows downwards here): the front face, ambient only.
  draw(GL_TRIANGLES, {0, 1, 2});
  int front = frame_[5 * kW + 3];
  glClear(GL_COLOR_BUFFER_BIT);
  draw(GL_TRIANGLES, {0, 2, 1});
  int back = frame_[5 * kW + 3];
  // 0.2 x 0.2 ambient: 10; the back side adds the 0.8 diffuse: 214 or so.
  EXPECT_NEAR(front, 10, 2);
  EXPECT_NEAR(back, 214, 4);
}

TEST_F(Attributes, ASpotLightExactlyAtItsCutoffAddsNothing) {
  const std::int16_t normals[] = {0, 0, 32767, 0, 0, 32767, 0, 0, 32767};
  glNormalPointer(GL_SHORT, 0, normals);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  // A spot in the plane of the triangle pointing away from the viewer: 90 degrees from every vertex.
  GLfixed position[4] = {128 << 16, 64 << 16, 0, 65536}, direction[3] = {0, 0, -65536}, cutoff = 90 << 16;
  glLightxv(GL_LIGHT0, GL_POSITION, position);
  glLightxv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
  glLightxv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff);
  positions({8, 8, 0, 8, 120, 0, 200, 8, 0});
  draw(GL_TRIANGLES, {0, 1, 2});
  EXPECT_NEAR(frame_[5 * kW + 3], 10, 2);  // the ambient 0.2 x 0.2 alone
  // The same triangle a little in front of the light's plane is inside the cone.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  positions({8, 8, -40, 8, 120, -40, 200, 8, -40});
  draw(GL_TRIANGLES, {0, 1, 2});
  EXPECT_GT(frame_[5 * kW + 3], 20);
}

// Random state and random draws, valid and not, stay inside the buffers (the sanitizers watch).
TEST_F(Attributes, RandomCallsStayInsideTheBuffers) {
  std::mt19937 rng(77);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  static TextureObject tex;
  std::vector<std::uint8_t> texels(256 * 256 * 4);
  std::array<std::uint32_t, 256> palette{};
  std::array<std::uint8_t, kW * kH> stencil{};
  std::uint32_t drawn = 0, rejected = 0;
  for (int round = 0; round < 300; ++round) {
    drawn += gl_context().stats.drawn;
    rejected += gl_context().draw_rejected;
    SetUp();
    glSetBufferMemory(GL_STENCIL_BUFFER_BIT, GL_LUMINANCE8, stencil.data(), kW);
    std::vector<std::int16_t> p(3 * 32);
    for (auto& v : p) v = static_cast<std::int16_t>(pick(3) ? pick(600) - 200 : static_cast<int>(rng()));
    positions(p);
    std::vector<std::uint8_t> colours(4 * 32), normals(3 * 32), coords(3 * 32);
    for (auto& v : colours) v = static_cast<std::uint8_t>(rng());
    for (auto& v : normals) v = static_cast<std::uint8_t>(rng());
    for (auto& v : coords) v = static_cast<std::uint8_t>(rng());
    glColorPointer(1 + pick(4), GL_UNSIGNED_BYTE, 0, colours.data());
    glNormalPointer(GL_BYTE, 0, normals.data());
    glTexCoordPointer(1 + pick(3), GL_BYTE, 0, coords.data());
    for (GLenum cap : {GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
      if (pick(2)) glEnableClientState(cap);
    for (GLenum cap : {GL_ALPHA_TEST, GL_BLEND, GL_COLOR_LOGIC_OP, GL_CULL_FACE, GL_DEPTH_TEST, GL_FOG, GL_LIGHT0, GL_LIGHTING,
                       GL_NORMALIZE, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_TEXTURE_2D, GL_COLOR_MATERIAL})
      if (pick(3) == 0) glEnable(cap);
    glScissor(pick(40) - 4, pick(20) - 4, pick(40) - 2, pick(20) - 2);
    glViewport(pick(40) - 20, pick(20) - 10, pick(3000) - 10, pick(40) - 2);
    glDepthRange(pick(70000) - 100, pick(70000));
    if (pick(2)) glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    if (pick(2)) glShadeModel(GL_FLAT);
    if (pick(3) == 0) glLightModelx(GL_LIGHT_MODEL_TWO_SIDE, 1);
    if (pick(2)) {
      const float persp[16] = {1, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, -1.1f, -1, 0, 0, -2.1f, 0};
      glMatrixMode(GL_PROJECTION);
      glLoadMatrixf(persp);
      glMatrixMode(GL_MODELVIEW);
      glTranslatef(0, 0, -static_cast<float>(2 + pick(12)));
      glRotatef(static_cast<float>(pick(360)), 1, 2, 3);
      glScalef(1.0f / 64, 1.0f / 64, 1.0f / 64);
    }
    if (pick(2)) {
      TextureObject* list[] = {&tex};
      glGenTextures(1, list);
      glBindTexture(GL_TEXTURE_2D, &tex);
      static constexpr GLenum kFormats[] = {GL_LUMINANCE8, GL_ALPHA8, GL_INTENSITY8, GL_LUMINANCE4_ALPHA4, 8, GL_RGBA8, 0x1234};
      const void* levels[9];
      int lw = pick(10), lh = pick(10);  // up to 512: refused above 256
      for (int l = 0; l < 9; ++l) {
        int w = std::max(1, (1 << lw) >> l), h = std::max(1, (1 << lh) >> l);
        levels[l] = (w * h * 4 <= static_cast<int>(texels.size())) ? texels.data() : nullptr;
      }
      glTexImageLevels(GL_TEXTURE_2D, 1 + pick(9), kFormats[pick(7)], 1 << lw, 1 << lh, levels, pick(2) ? palette.data() : nullptr);
      static constexpr GLfixed kFilters[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST};
      GLfixed f = kFilters[pick(4)], g = pick(2) ? GL_LINEAR : GL_NEAREST, w = pick(2) ? GL_CLAMP : GL_REPEAT;
      glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &f);
      glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &g);
      glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &w);
      static constexpr GLenum kEnv[] = {GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE};
      glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kEnv[pick(4)]);
    }
    std::vector<std::uint8_t> idx(pick(60));
    for (auto& i : idx) i = static_cast<std::uint8_t>(pick(32));
    indices_ = idx;
    static constexpr GLenum kModes[] = {GL_POINTS, GL_LINES, GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, 9};
    glDrawElements(kModes[pick(8)], static_cast<GLsizei>(indices_.size()) - (pick(10) == 0 ? 50 : 0), GL_UNSIGNED_BYTE,
                   indices_.empty() ? nullptr : indices_.data());
  }
  // Enough of them reach the pixels to mean something.
  EXPECT_GT(drawn, 300u) << rejected << " rejected by state";
}

}  // namespace
