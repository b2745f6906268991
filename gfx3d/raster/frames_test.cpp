// Small scenes drawn by this engine and by OSMesa agree pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "gfx3d/gl/gl_api.h"
#include "gfx3d/raster/frames_test.h"
#include "gfx3d/raster/gl_draw.h"
#include "gfx3d/jit/program_cache.h"

namespace {

using Frame = std::array<std::uint8_t, kFrameWidth * kFrameHeight>;

std::array<float, 16> ortho(float l, float r, float b, float t, float n, float f) {
  return {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -2 / (f - n), 0, -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1};
}

std::array<float, 16> frustum(float l, float r, float b, float t, float n, float f) {
  return {2 * n / (r - l), 0, 0, 0, 0, 2 * n / (t - b), 0, 0, (r + l) / (r - l), (t + b) / (t - b), -(f + n) / (f - n), -1,
          0, 0, -2 * f * n / (f - n), 0};
}

// The whole frame as 96 x 64 units, y up, for the flat scenes.
const std::array<float, 16> kScreen = ortho(0, 96, 0, 64, -100, 100);

void draw_with_engine(const FrameScene& s, Frame& frame) {
  alignas(8) static std::array<std::uint8_t, kContextMemoryMinimum> memory;
  static std::array<std::uint16_t, kFrameWidth * kFrameHeight> depth;
  static TextureObject texture;
  glContextInit(memory.data(), memory.size());
  glTargetSize(GL_LUMINANCE8, kFrameWidth, kFrameHeight);
  glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_LUMINANCE8, frame.data(), kFrameWidth);
  glSetBufferMemory(GL_DEPTH_BUFFER_BIT, 4, depth.data(), 2 * kFrameWidth);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(s.projection.data());
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(s.texture_matrix.data());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(s.modelview.data());
  if (s.depth_test) glEnable(GL_DEPTH_TEST);
  if (s.blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (s.alpha_test) {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, s.alpha_ref);
  }
  if (s.fog) glEnable(GL_FOG);
  if (s.cull) glEnable(GL_CULL_FACE);
  if (s.nicest) glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_SHORT, 0, s.positions.data());
  if (!s.colours.empty()) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, s.colours.data());
  }
  if (s.lighting) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    auto fx = [](float v) { return static_cast<GLfixed>(std::lround(v * 65536)); };
    GLfixed pos[4] = {fx(s.light_position[0]), fx(s.light_position[1]), fx(s.light_position[2]), fx(s.light_position[3])};
    glLightxv(GL_LIGHT0, GL_POSITION, pos);
    GLfixed dir[3] = {fx(s.spot_direction[0]), fx(s.spot_direction[1]), fx(s.spot_direction[2])};
    glLightxv(GL_LIGHT0, GL_SPOT_DIRECTION, dir);
    GLfixed cutoff = fx(s.spot_cutoff), exponent = fx(s.spot_exponent), linear = fx(s.linear_attenuation);
    glLightxv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff);
    glLightxv(GL_LIGHT0, GL_SPOT_EXPONENT, &exponent);
    glLightxv(GL_LIGHT0, GL_LINEAR_ATTENUATION, &linear);
    GLfixed spec[4] = {fx(s.specular), fx(s.specular), fx(s.specular), 65536};
    glMaterialxv(GL_FRONT_AND_BACK, GL_SPECULAR, spec);
    GLfixed shine = fx(s.shininess);
    glMaterialxv(GL_FRONT_AND_BACK, GL_SHININESS, &shine);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_SHORT, 0, s.normals.data());
    if (!s.colours.empty()) glEnable(GL_COLOR_MATERIAL);
  }
  if (s.texture_size) {
    glEnable(GL_TEXTURE_2D);
    TextureObject* list[] = {&texture};
    glGenTextures(1, list);
    glBindTexture(GL_TEXTURE_2D, &texture);
    const void* levels[] = {s.texels.data()};
    glTexImageLevels(GL_TEXTURE_2D, 1, GL_LUMINANCE8, s.texture_size, s.texture_size, levels, nullptr);
    GLfixed linear = GL_LINEAR;
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &linear);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &linear);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_SHORT, 0, s.texcoords.data());
  }
  glDrawElements(s.mode, static_cast<GLsizei>(s.indices.size()), GL_UNSIGNED_SHORT, s.indices.data());
  EXPECT_EQ(glGetError(), GL_NO_ERROR) << s.name;
  glContextRelease();
}

std::string picture(const Frame& f) {
  std::string s;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) s += f[y * kFrameWidth + x] ? " .:-=+*#%@"[f[y * kFrameWidth + x] * 10 / 256] : ' ';
    s += "|\n";
  }
  return s;
}

// Coverage must agree wherever the reference's 3 x 3 neighbourhood is all inside or all
// outside; colours must agree within the tolerance where both frames' neighbourhoods are inside.
void compare(const FrameScene& s, const Frame& ours, const Frame& ref) {
  int checked = 0, bad = 0;
  for (int y = 1; y + 1 < kFrameHeight; ++y) {
    for (int x = 1; x + 1 < kFrameWidth; ++x) {
      int in_ref = 0, in_ours = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          in_ref += ref[(y + dy) * kFrameWidth + x + dx] != 0;
          in_ours += ours[(y + dy) * kFrameWidth + x + dx] != 0;
        }
      const int i = y * kFrameWidth + x;
      if (in_ref == 0 && ours[i] != 0) {
        if (++bad <= 5) ADD_FAILURE() << s.name << ": drawn outside at " << x << "," << y;
      } else if (in_ref == 9 && in_ours == 9) {
        ++checked;
        bool near = std::abs(ours[i] - ref[i]) <= s.tolerance;
        for (int dy = -1; dy <= 1 && s.inner_edges && !near; ++dy)
          for (int dx = -1; dx <= 1; ++dx) near |= std::abs(ours[i] - ref[(y + dy) * kFrameWidth + x + dx]) <= s.tolerance;
        if (!near && ++bad <= 5)
          ADD_FAILURE() << s.name << ": at " << x << "," << y << " ours " << int(ours[i]) << " reference " << int(ref[i]);
      } else if (in_ref == 9 && ours[i] == 0) {
        if (++bad <= 5) ADD_FAILURE() << s.name << ": not drawn at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(checked, 100) << s.name << " covers too little to compare";
  if (bad) ADD_FAILURE() << s.name << ": " << bad << " pixels differ\nours:\n" << picture(ours) << "reference:\n" << picture(ref);
}

void add_quad(FrameScene& s, std::array<std::array<std::int16_t, 3>, 4> corners, std::array<std::uint8_t, 4> rgba) {
  auto base = static_cast<std::uint16_t>(s.positions.size() / 3);
  for (auto& c : corners) {
    s.positions.insert(s.positions.end(), c.begin(), c.end());
    s.colours.insert(s.colours.end(), rgba.begin(), rgba.end());
  }
  for (int k : {0, 1, 2, 0, 2, 3}) s.indices.push_back(static_cast<std::uint16_t>(base + k));
}

FrameScene lit_sphere() {
  FrameScene s;
  s.name = "lit sphere";
  s.lighting = true;
  s.depth_test = true;
  s.projection = ortho(-36, 36, -24, 24, -100, 100);
  const int rings = 12, segments = 24;
  const double r = 21;
  for (int i = 0; i <= rings; ++i) {
    double th = M_PI * i / rings;
    for (int j = 0; j <= segments; ++j) {
      double ph = 2 * M_PI * j / segments;
      double n[3] = {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
      for (double c : n) {
        s.positions.push_back(static_cast<std::int16_t>(std::lround(c * r)));
        s.normals.push_back(static_cast<std::int16_t>(std::lround(c * 32767)));
      }
    }
  }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      auto at = [&](int a, int b) { return static_cast<std::uint16_t>(a * (segments + 1) + b); };
      for (auto k : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)}) s.indices.push_back(k);
    }
  s.tolerance = 6;
  return s;
}

// A positional spot light with distance attenuation and a specular highlight on the sphere.
FrameScene spot_lit_sphere() {
  FrameScene s = lit_sphere();
  s.name = "spot-lit sphere";
  s.light_position = {-10, 12, 40, 1};
  s.spot_direction = {0.2f, -0.25f, -1};
  s.spot_cutoff = 30;
  s.spot_exponent = 4;
  s.linear_attenuation = 0.02f;
  s.specular = 0.7f;
  s.shininess = 16;
  s.tolerance = 10;
  return s;
}

FrameScene textured_floor() {
  FrameScene s;
  s.name = "textured quad under perspective";
  s.nicest = true;
  s.projection = frustum(-1, 1, -2.0f / 3, 2.0f / 3, 1, 20);
  s.positions = {-3, -1, -2, 3, -1, -2, 3, -1, -12, -3, -1, -12};
  s.texcoords = {0, 0, 1, 0, 1, 2, 0, 2};
  s.indices = {0, 1, 2, 0, 2, 3};
  s.texture_size = 8;
  s.inner_edges = true;
  for (int t = 0; t < 8; ++t)
    for (int u = 0; u < 8; ++u)
      s.texels.push_back(static_cast<std::uint8_t>(130 + 90 * std::sin(u * M_PI / 4) * std::cos(t * M_PI / 4)));
  // Perspective comes from splitting triangles until they are small; what is left is affine,
  // a few texture levels off in the most distant rows.
  s.tolerance = 24;
  return s;
}

FrameScene fogged_strip() {
  FrameScene s;
  s.name = "fog";
  s.fog = true;
  s.projection = frustum(-1, 1, -2.0f / 3, 2.0f / 3, 1, 20);
  s.modelview = {0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1};
  // A wall receding from 1 to 2.5 units, tessellated so per-vertex fog follows the distance.
  for (int k = 0; k <= 8; ++k) {
    auto z = static_cast<std::int16_t>(-100 - k * 150 / 8);
    auto x = static_cast<std::int16_t>(-150 + k * 300 / 8);
    for (std::int16_t y : {-60, 60}) {
      s.positions.insert(s.positions.end(), {x, y, z});
      s.colours.insert(s.colours.end(), {255, 255, 255, 255});
    }
  }
  for (std::uint16_t i = 0; i < 18; ++i) s.indices.push_back(i);
  s.mode = 5;
  s.tolerance = 10;
  return s;
}

FrameScene blended_quads() {
  FrameScene s;
  s.name = "blending";
  s.blend = true;
  s.projection = kScreen;
  add_quad(s, {{{10, 10, 0}, {60, 10, 0}, {60, 50, 0}, {10, 50, 0}}}, {200, 200, 200, 255});
  add_quad(s, {{{35, 20, 0}, {85, 20, 0}, {85, 60, 0}, {35, 60, 0}}}, {60, 60, 60, 100});
  // The engine's blend divides by 256 where the reference divides by 255.
  s.tolerance = 4;
  return s;
}

FrameScene alpha_tested() {
  FrameScene s;
  s.name = "alpha test";
  s.alpha_test = true;
  s.alpha_ref = 100;
  s.projection = kScreen;
  s.positions = {8, 8, 0, 88, 8, 0, 88, 56, 0, 8, 56, 0};
  s.colours = {90, 90, 90, 0, 170, 170, 170, 255, 250, 250, 250, 255, 40, 40, 40, 40};
  s.indices = {0, 1, 2, 0, 2, 3};
  s.tolerance = 3;
  return s;
}

FrameScene depth_tested() {
  FrameScene s;
  s.name = "depth test";
  s.inner_edges = true;
  s.depth_test = true;
  s.projection = kScreen;
  // Two triangles crossing in depth: each is in front over part of the other.
  s.positions = {10, 10, -50, 86, 20, 50, 30, 58, -50, 86, 10, -50, 10, 30, 50, 70, 58, -50};
  s.colours = {60, 60, 60, 255, 60, 60, 60, 255, 60, 60, 60, 255, 220, 220, 220, 255, 220, 220, 220, 255, 220, 220, 220, 255};
  s.indices = {0, 1, 2, 3, 4, 5};
  s.tolerance = 2;
  return s;
}

FrameScene clipped() {
  FrameScene s;
  s.name = "clipped triangles";
  s.depth_test = true;
  // Perspective-correct colours across the triangle cut at the near plane come from splitting.
  s.nicest = true;
  s.inner_edges = true;
  s.projection = frustum(-1, 1, -2.0f / 3, 2.0f / 3, 1, 20);
  // One triangle with a vertex behind the eye, one reaching far past the guard band.
  s.positions = {-2, -1, -3, 2, -1, -3, 0, -1, 5, -40, 30, -4, 60, 2, -4, 1, -20, -4};
  s.colours = {250, 250, 250, 255, 150, 150, 150, 255, 50, 50, 50, 255, 100, 100, 100, 255, 180, 180, 180, 255, 240, 240, 240, 255};
  s.indices = {0, 1, 2, 3, 4, 5};
  s.tolerance = 8;
  return s;
}

TEST(Frames, SmallScenesAgreeWithOsMesa) {
  for (const FrameScene& s : {lit_sphere(), spot_lit_sphere(), textured_floor(), fogged_strip(), blended_quads(), alpha_tested(), depth_tested(), clipped()}) {
    Frame ours{}, ref{};
    ASSERT_TRUE(draw_with_osmesa(s, ref)) << "OSMesa cannot make a context";
    draw_with_engine(s, ours);
    compare(s, ours, ref);
  }
}

// The mapping holding p: its permissions as /proc/self/maps lists them ("r-xp").
std::string permissions(const void* p) {
  std::ifstream maps("/proc/self/maps");
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  for (std::string line; std::getline(maps, line);) {
    unsigned long from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) == 3 && at >= from && at < to) return perms;
  }
  return "unmapped";
}

TEST(Frames, CompiledProgramsDrawTheInterpretersFrames) {
  for (const FrameScene& s : {lit_sphere(), spot_lit_sphere(), textured_floor(), fogged_strip(), blended_quads(), alpha_tested(), depth_tested(), clipped()}) {
    SCOPED_TRACE(s.name);
    Frame compiled{}, interpreted{};
    force_pixel_interpreter(true);
    draw_with_engine(s, interpreted);
    force_pixel_interpreter(false);
    draw_with_engine(s, compiled);
    EXPECT_EQ(picture(compiled), picture(interpreted));
    EXPECT_EQ(compiled, interpreted);
    EXPECT_GT(program_cache().count(), 0);
    EXPECT_EQ(permissions(program_cache().area()), "r-xp");
  }
}

}  // namespace
