// Pixel programs compiled and interpreted: the same scenes drawn both ways, the frames checked
// bit-identical, frames per second reported for each. The goal is compiled code at five times
// the interpreter's speed or more.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx3d/effects/ss3d.h"
#include "gfx3d/gl/gl_api.h"
#include "gfx3d/gl/gl_context.h"
#include "gfx3d/jit/program_cache.h"
#include "gfx3d/raster/gl_draw.h"

namespace {

constexpr int kW = 96, kH = 64;
using Frame = std::array<std::uint32_t, kW * kH>;

// A scene: a grid of triangles over the whole frame and the fragment state drawing them.
struct Scene {
  const char* name;
  bool depth, blend, alpha_test, fog, texture, smooth;
};
constexpr Scene kScenes[] = {
    {"flat fill", false, false, false, false, false, false},
    {"smooth depth-tested", true, false, false, false, false, true},
    {"textured bilinear", true, false, false, false, true, true},
    {"blended alpha-tested", false, true, true, false, false, true},
    {"fogged textured", true, false, false, true, true, true},
};

struct Mesh {
  std::vector<std::int16_t> positions, texcoords;
  std::vector<std::uint8_t> colours;
  std::vector<std::uint16_t> indices;
};

Mesh grid() {
  Mesh m;
  constexpr int kCells = 6;
  for (int y = 0; y <= kCells; ++y)
    for (int x = 0; x <= kCells; ++x) {
      m.positions.insert(m.positions.end(), {static_cast<std::int16_t>(x * kW / kCells), static_cast<std::int16_t>(y * kH / kCells),
                                             static_cast<std::int16_t>(-10 - (x * 7 + y * 3) % 20)});
      m.texcoords.insert(m.texcoords.end(), {static_cast<std::int16_t>(x * 2), static_cast<std::int16_t>(y * 2)});
      m.colours.insert(m.colours.end(), {static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(35 * y),
                                         static_cast<std::uint8_t>(200 - 20 * x), static_cast<std::uint8_t>(60 + 30 * y)});
    }
  for (int y = 0; y < kCells; ++y)
    for (int x = 0; x < kCells; ++x) {
      auto v = static_cast<std::uint16_t>(y * (kCells + 1) + x);
      m.indices.insert(m.indices.end(), {v, static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(v + kCells + 1),
                                         static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(v + kCells + 2),
                                         static_cast<std::uint16_t>(v + kCells + 1)});
    }
  return m;
}

const Mesh kMesh = grid();

// Makes a context drawing into frame with the scene's state.
void begin(const Scene& s, Frame& frame) {
  alignas(8) static std::array<std::uint8_t, kContextMemoryMinimum> memory;
  static std::array<std::uint16_t, kW * kH> depth;
  static TextureObject texture;
  static std::array<std::uint8_t, 16 * 16> texels = [] {
    std::array<std::uint8_t, 16 * 16> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(((i / 16 + i % 16) & 1) ? 230 : 40 + i);
    return t;
  }();
  glContextInit(memory.data(), memory.size());
  glTargetSize(GL_RGBA8, kW, kH);
  glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_RGBA8, frame.data(), 4 * kW);
  glSetBufferMemory(GL_DEPTH_BUFFER_BIT, 4, depth.data(), 2 * kW);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const float ortho[16] = {2.0f / kW, 0, 0, 0, 0, -2.0f / kH, 0, 0, 0, 0, -0.02f, 0, -1, 1, 0, 1};
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(ortho);
  glMatrixMode(GL_MODELVIEW);
  if (s.depth) glEnable(GL_DEPTH_TEST);
  if (s.blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (s.alpha_test) {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 90);
  }
  if (s.fog) glEnable(GL_FOG);
  glShadeModel(s.smooth ? GL_SMOOTH : GL_FLAT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_SHORT, 0, kMesh.positions.data());
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, kMesh.colours.data());
  if (s.texture) {
    glEnable(GL_TEXTURE_2D);
    TextureObject* list[] = {&texture};
    glGenTextures(1, list);
    glBindTexture(GL_TEXTURE_2D, &texture);
    const void* levels[] = {texels.data()};
    glTexImageLevels(GL_TEXTURE_2D, 1, GL_LUMINANCE8, 16, 16, levels, nullptr);
    GLfixed linear = GL_LINEAR;
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &linear);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &linear);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_SHORT, 0, kMesh.texcoords.data());
  }
}

// One frame: cleared, then several passes over the grid, as overlapping objects would draw.
void frame_once() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (int pass = 0; pass < 4; ++pass)
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(kMesh.indices.size()), GL_UNSIGNED_SHORT, kMesh.indices.data());
}

void draw(const Scene& s, Frame& frame) {
  begin(s, frame);
  frame_once();
  glContextRelease();
}

void BM_Frame(benchmark::State& state) {
  const Scene& s = kScenes[state.range(0)];
  const bool compiled = state.range(1) != 0;
  // Both ways must give one frame before either is timed.
  Frame a{}, b{};
  force_pixel_interpreter(true);
  draw(s, a);
  force_pixel_interpreter(false);
  draw(s, b);
  if (a != b) {
    state.SkipWithError("compiled and interpreted frames differ");
    return;
  }
  force_pixel_interpreter(!compiled);
  Frame frame{};
  begin(s, frame);
  for (auto _ : state) {
    frame_once();
    benchmark::DoNotOptimize(frame.data());
  }
  glContextRelease();
  force_pixel_interpreter(false);
  state.SetLabel(std::string(s.name) + (compiled ? ", compiled" : ", interpreted"));
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}});

// The screen saver's default gallery scenes, each frame 120 ms of scene time after the last.
std::uint16_t g_remaining = SS3D_TIMER_TICKS;

bool saver_start(int kind) {
  Ss3dServices s;
  s.alloc = [](std::size_t n) { return std::malloc(n); };
  s.free = [](void* p) { std::free(p); };
  s.timer_start = [](std::uint16_t, std::uint16_t) {};
  s.timer_remaining = [](std::uint16_t) { return g_remaining; };
  s.timer_stop = [](std::uint16_t) -> std::uint16_t { return 0; };
  s.trace = [](const char*) {};
  ss3d_services_set(s);
  g_remaining = static_cast<std::uint16_t>(SS3D_TIMER_TICKS - 120 / SS3D_MS_PER_TICK);
  return ss3d_start(kind);
}

std::vector<std::uint8_t> saver_frames(int kind, bool interpreted) {
  force_pixel_interpreter(interpreted);
  std::vector<std::uint8_t> all;
  if (saver_start(kind)) {
    for (int k = 0; k < 20; ++k) {
      ss3d_next_frame();
      all.insert(all.end(), ss3d_frame(), ss3d_frame() + SS3D_WIDTH * SS3D_HEIGHT);
    }
    ss3d_stop();
  }
  force_pixel_interpreter(false);
  return all;
}

void BM_GalleryScene(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const bool compiled = state.range(1) != 0;
  const std::vector<std::uint8_t> a = saver_frames(kind, true), b = saver_frames(kind, false);
  if (a.empty() || a != b) {
    state.SkipWithError(a.empty() ? "the scene does not start" : "compiled and interpreted frames differ");
    return;
  }
  force_pixel_interpreter(!compiled);
  if (!saver_start(kind)) {
    state.SkipWithError("the scene does not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ss3d_next_frame().bitmap);
  ss3d_stop();
  force_pixel_interpreter(false);
  state.SetLabel("gallery scene " + std::to_string(kind) + (compiled ? ", compiled" : ", interpreted"));
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GalleryScene)->ArgsProduct({{1, 2, 3}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
