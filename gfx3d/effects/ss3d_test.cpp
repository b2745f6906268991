// The 3D screen saver over fake services: the dither against a reference written here, the
// default scenes' frames against OSMesa, the scene writer's files against their sources, and
// start, step and stop giving back everything they take.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gfx3d/effects/bayer_reference.h"
#include "gfx3d/effects/ss3d.h"
#include "gfx3d/jit/program_cache.h"
#include "gfx3d/scene/c3d_gl_renderer.h"
#include "gfx3d/scene/osmesa_renderer_test.h"

namespace {

// How many of the 96 x 64 LCD pixels may differ from the goldens drawn without this engine.
constexpr int kSaverSceneDifferences = 40, kSaverTextDifferences = 20;

// The reference dither: a pixel is black when its luminance is below 4 B + 1, with B the
// matrix entry at the pixel's row and column within the 8 x 8 tile.
std::vector<std::uint8_t> reference_dither(const std::uint8_t* frame, int columns, int rows, int stride) {
  const auto b = gfx3d_test::bayer_reference();
  std::vector<std::uint8_t> out;
  for (int p = 0; p < rows / 8; ++p)
    for (int x = 0; x < columns; ++x) {
      int byte = 0;
      for (int k = 0; k < 8; ++k)
        if (frame[(8 * p + k) * stride + x] < 4 * b[static_cast<std::size_t>(k)][static_cast<std::size_t>(x % 8)] + 1) byte |= 1 << k;
      out.push_back(static_cast<std::uint8_t>(byte));
    }
  return out;
}

TEST(FrameToLcd, EqualsTheOrderedDither) {
  std::mt19937 rng(5);
  std::vector<std::uint8_t> frame(96 * 65);
  for (int round = 0; round < 20; ++round) {
    for (auto& v : frame) v = static_cast<std::uint8_t>(round < 10 ? rng() : (rng() % 4) * 85);
    for (int rows : {64, 65}) {
      std::vector<std::uint8_t> ours(768, 0xAA);
      glFrameToLcd(ours.data(), frame.data(), 96, rows, 96);
      EXPECT_EQ(ours, reference_dither(frame.data(), 96, rows, 96)) << round << " " << rows;
    }
  }
  // Luminance 0 is black everywhere and 253 white everywhere; fewer than 8 rows write nothing.
  std::fill(frame.begin(), frame.end(), 0);
  std::vector<std::uint8_t> out(768);
  glFrameToLcd(out.data(), frame.data(), 96, 64, 96);
  EXPECT_EQ(out, std::vector<std::uint8_t>(768, 0xFF));
  std::fill(frame.begin(), frame.end(), 253);
  glFrameToLcd(out.data(), frame.data(), 96, 64, 96);
  EXPECT_EQ(out, std::vector<std::uint8_t>(768, 0));
  std::vector<std::uint8_t> untouched(8, 0x5A);
  glFrameToLcd(untouched.data(), frame.data(), 8, 7, 96);
  EXPECT_EQ(untouched, std::vector<std::uint8_t>(8, 0x5A));
}

// Fake services: a counted heap and a timer whose remaining ticks the test sets.
std::map<void*, std::size_t> g_blocks;
std::uint16_t g_remaining = SS3D_TIMER_TICKS;
int g_timer_starts = 0;
bool g_timer_armed = false;
bool g_fail_alloc_after = false;
int g_allocs_left = 0;

Ss3dServices fakes() {
  Ss3dServices s;
  s.alloc = [](std::size_t n) -> void* {
    if (g_fail_alloc_after && g_allocs_left-- <= 0) return nullptr;
    void* p = ::operator new(n);
    g_blocks[p] = n;
    return p;
  };
  s.free = [](void* p) {
    ASSERT_EQ(g_blocks.count(p), 1u);
    g_blocks.erase(p);
    ::operator delete(p);
  };
  s.timer_start = [](std::uint16_t id, std::uint16_t ticks) {
    EXPECT_EQ(id, SS3D_TIMER);
    EXPECT_EQ(ticks, SS3D_TIMER_TICKS);
    ++g_timer_starts;
    g_timer_armed = true;
  };
  s.timer_remaining = [](std::uint16_t) { return g_remaining; };
  s.timer_stop = [](std::uint16_t) -> std::uint16_t {
    g_timer_armed = false;
    return 0;
  };
  s.trace = [](const char*) {};
  return s;
}

class Saver : public ::testing::Test {
 protected:
  void SetUp() override {
    ss3d_services_set(fakes());
    g_blocks.clear();
    g_timer_starts = 0;
    g_fail_alloc_after = false;
  }
  void TearDown() override {
    ss3d_stop();
    EXPECT_TRUE(g_blocks.empty()) << "blocks left: " << g_blocks.size();
  }
  // Steps as if `ms` passed since the last step (multiples of 24 ms).
  Ss3dImage step(std::uint32_t ms) {
    g_remaining = static_cast<std::uint16_t>(SS3D_TIMER_TICKS - ms / SS3D_MS_PER_TICK);
    return ss3d_next_frame();
  }
};

std::string picture(const std::uint8_t* f) {
  std::string s;
  for (int y = 0; y < SS3D_HEIGHT; ++y) {
    for (int x = 0; x < SS3D_WIDTH; ++x) s += " .:-=+*#%@"[f[y * SS3D_WIDTH + x] * 10 / 256];
    s += "|\n";
  }
  return s;
}

int differing(const std::uint8_t* ours, const SceneFrame& ref, int tolerance) {
  int bad = 0;
  auto at = [](const std::uint8_t* f, int x, int y) { return static_cast<int>(f[y * SS3D_WIDTH + x]); };
  for (int y = 1; y + 1 < SS3D_HEIGHT; ++y)
    for (int x = 1; x + 1 < SS3D_WIDTH; ++x) {
      int lo = 255, hi = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          lo = std::min(lo, at(ref.data(), x + dx, y + dy));
          hi = std::max(hi, at(ref.data(), x + dx, y + dy));
        }
      if (hi - lo > 2 * tolerance) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near |= std::abs(at(ours, x + dx, y + dy) - at(ref.data(), x, y)) <= tolerance;
      bad += !near;
    }
  return bad;
}

void forget_handles() {
  for (std::int32_t i = 0; i < c3d_node_count(); ++i)
    if (C3dMaterial* m = c3d_node(i)->material) {
      m->handle = 0;
      if (m->texture) m->texture->handle = 0;
    }
}

TEST_F(Saver, DefaultScenesAgreeWithOsMesaAndDitherToTheLcd) {
  for (int kind = 1; kind <= 3; ++kind) {
    g_timer_starts = 0;
    ASSERT_TRUE(ss3d_start(kind)) << kind;
    EXPECT_EQ(g_timer_starts, 1);
    int covered = 0;
    for (std::uint32_t ms : {0u, 480u, 1200u}) {
      const Ss3dImage image = step(ms);
      ASSERT_NE(image.bitmap, nullptr);
      EXPECT_EQ(image.width, 96);
      EXPECT_EQ(image.height, 64);
      const std::uint8_t* frame = ss3d_frame();
      EXPECT_EQ(std::vector<std::uint8_t>(image.bitmap, image.bitmap + SS3D_LCD_BYTES), reference_dither(frame, 96, 64, 96));
      SceneFrame ref{};
      // The same scene at the same time (elapsed 0) through OSMesa.
      static constexpr std::uint8_t kBackground[] = {20, 0, 40};  // the sources' background red
      const std::uint8_t bg = kBackground[kind - 1];
      ASSERT_TRUE(osmesa_begin(bg, bg, bg));
      forget_handles();
      c3dSetRenderer(osmesa_renderer);
      c3dDrawScene(0);  // earlier than the last draw: animates by 0, the same pose
      osmesa_end(ref);
      forget_handles();
      c3dSetRenderer(c3dGLRenderer);
      for (int i = 0; i < SS3D_WIDTH * SS3D_HEIGHT; ++i) covered += frame[i] != frame[0];
      const int bad = differing(frame, ref, 14);
      EXPECT_LE(bad, 12) << "scene " << kind << " at +" << ms << " ms\nours:\n" << picture(frame) << "reference:\n" << picture(ref.data());
    }
    EXPECT_GT(covered, 300) << "scene " << kind << " draws too little";
    ss3d_stop();
    EXPECT_FALSE(g_timer_armed);
    EXPECT_TRUE(g_blocks.empty());
  }
}

// Compiled pixel programs and the interpreter draw every saver frame bit for bit alike.
TEST_F(Saver, FramesAreTheSameWithTheInterpreterForced) {
  auto frames = [&](int kind, bool interpreted) {
    force_pixel_interpreter(interpreted);
    std::vector<std::uint8_t> all;
    if (!ss3d_start(kind)) {
      force_pixel_interpreter(false);
      return all;
    }
    for (std::uint32_t ms : {0u, 240u, 960u, 2400u}) {
      const Ss3dImage image = step(ms);
      if (!image.bitmap) break;
      const std::uint8_t* frame = ss3d_frame();
      all.insert(all.end(), frame, frame + SS3D_WIDTH * SS3D_HEIGHT);
      all.insert(all.end(), image.bitmap, image.bitmap + SS3D_LCD_BYTES);
    }
    ss3d_stop();
    force_pixel_interpreter(false);
    return all;
  };
  int compared = 0;
  for (int kind = 1; kind <= 8; ++kind) {
    program_cache().clear();
    const std::vector<std::uint8_t> compiled = frames(kind, false);
    if (kind <= 3) {
      ASSERT_FALSE(compiled.empty()) << kind;
      EXPECT_GT(program_cache().count(), 0) << "scene " << kind << " ran no compiled program";
    }
    const std::vector<std::uint8_t> interpreted = frames(kind, true);
    EXPECT_EQ(compiled, interpreted) << "scene " << kind;
    compared += !compiled.empty();
  }
  EXPECT_GE(compared, 3);
}

TEST_F(Saver, VersionNineteenStartsAndDrawsNothing) {
  // The loader rejects the header without an error: the saver runs, every step draws nothing.
  ASSERT_TRUE(ss3d_start(4));
  EXPECT_FALSE(c3d_scene_exists());
  const Ss3dImage image = step(240);
  ASSERT_NE(image.bitmap, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(image.bitmap, image.bitmap + SS3D_LCD_BYTES), std::vector<std::uint8_t>(SS3D_LCD_BYTES, 0xFF));
}

TEST_F(Saver, FailedStartsGiveEverythingBack) {
  // With an empty gallery the factory items stand in, the text effects among them.
  for (int kind = 5; kind <= 8; ++kind) {
    EXPECT_TRUE(ss3d_start(kind)) << kind;
    ss3d_stop();
  }
  g_timer_starts = 0;
  EXPECT_FALSE(ss3d_start(9));  // no such item
  EXPECT_TRUE(g_blocks.empty());
  Saver3dItem broken{{}, 3, nullptr};
  std::uint8_t bytes[3] = {0x77, 0x70, 0x16};  // a header cut short: no scene, no error
  broken.data = bytes;
  EXPECT_TRUE(ss3d_start_content(broken));
  ss3d_stop();
  // Memory running out at each allocation in turn.
  for (int n = 0; n < 4; ++n) {
    g_fail_alloc_after = true;
    g_allocs_left = n;
    EXPECT_FALSE(ss3d_start(1)) << n;
    EXPECT_TRUE(g_blocks.empty()) << n;
  }
  g_fail_alloc_after = false;
  EXPECT_EQ(g_timer_starts, 1);
}

TEST_F(Saver, SceneTimeFollowsTheTimerAndWraps) {
  ASSERT_TRUE(ss3d_start(1));
  step(0);
  const std::int32_t group = 2;  // camera, light, then the group
  const C3dQuat start = c3d_node(group)->rotation;
  // 200 ticks animate by 4800 ms; the first key of the group's spin lasts 2000 ms.
  step(4800);
  const C3dAnimation* an = c3d_node(group)->animations;
  ASSERT_NE(an, nullptr);
  EXPECT_EQ(an->key, 2);
  EXPECT_EQ(an->time, 800u);
  EXPECT_NE(c3d_node(group)->rotation, start);
  // 65.5 s on the 16-bit scene time wraps to a small value: that step animates by 0.
  for (int i = 0; i < 12; ++i) step(4800);
  const auto key = an->key;
  const auto time = an->time;
  step(4800 + 2400);
  EXPECT_EQ(an->key, key);
  EXPECT_EQ(an->time, time);
  step(240);
  EXPECT_EQ(an->time, time + 240);
}

// The whole-emulator test's golden frames (written by z7k4_saver_goldens: OSMesa for the
// scene, the font's grid for the text) against the saver's own LCD images at the same times.
// The counts printed calibrate what that test allows.
int lcd_differences(const Ss3dImage& image, const std::string& golden_name) {
  std::ifstream in(std::string(Z7K4_GOLDEN_DIR) + "/" + golden_name);
  std::string magic, token, bits;
  int w = 0, h = 0;
  in >> magic >> w >> h;
  while (in >> token) bits += token;
  if (magic != "P1" || w != 96 || h != 65 || bits.size() != 96u * 65u) return -1;
  int differ = 0;
  for (int y = 0; y < SS3D_HEIGHT; ++y)
    for (int x = 0; x < SS3D_WIDTH; ++x) {
      const bool black = (image.bitmap[(y / 8) * SS3D_WIDTH + x] >> (y % 8)) & 1;
      differ += black != (bits[static_cast<std::size_t>(y * 96 + x)] == '1');
    }
  return differ;
}

TEST_F(Saver, TheEmulatorTestsGoldensAgreeWithTheSaver) {
  struct Case {
    int kind;
    const char* golden;
    int allowed;
  };
  for (const Case c : {Case{1, "saver_3d_1.pbm", kSaverSceneDifferences}, Case{5, "saver_text_5.pbm", kSaverTextDifferences}}) {
    ASSERT_TRUE(ss3d_start(c.kind));
    const Ss3dImage image = step(0);
    ASSERT_NE(image.bitmap, nullptr);
    const int differ = lcd_differences(image, c.golden);
    std::printf("%s: %d pixels differ\n", c.golden, differ);
    EXPECT_GE(differ, 0) << c.golden << " is missing or not a 96 x 65 plain PBM";
    EXPECT_LE(differ, c.allowed) << c.golden;
    // A tick late, as a loaded emulator may be: what the whole-emulator test must allow.
    std::printf("%s one tick later: %d pixels differ\n", c.golden, lcd_differences(step(SS3D_MS_PER_TICK), c.golden));
    ss3d_stop();
  }
}

// The scene writer's files load back to what their sources hold.
TEST(SceneWriter, FilesLoadBackToTheirSources) {
  for (int i = 1; i <= 3; ++i) {
    const std::string source = std::string(Z7K4_SCENE_SOURCES) + "/gallery_" + std::to_string(i) + ".json";
    const std::string command = std::string(Z7K4_PYTHON) + " " + Z7K4_SCENE_WRITER + " --listing " + source;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) listing += buf;
    ASSERT_EQ(pclose(pipe), 0) << command;

    c3dExit();
    ASSERT_TRUE(c3dInit(C3D_MEM_HEAP, 0, nullptr));
    const Saver3dItem* item = ss3d_default_item(i - 1);
    ASSERT_NE(item, nullptr);
    C3dSceneInfo info{};
    c3dLoadScene(item->data, item->length, &info);
    ASSERT_EQ(c3dGetError(), C3D_ERR_NONE) << i;
    std::ostringstream loaded;
    static const std::map<int, std::string> kKind = {{C3D_NODE_GROUP, "group"}, {C3D_NODE_MESH, "mesh"}, {C3D_NODE_CAMERA, "camera"}, {C3D_NODE_LIGHT, "light"}};
    for (std::int32_t n = 0; n < c3d_node_count(); ++n) {
      const C3dNode& node = *c3d_node(n);
      loaded << kKind.at(node.kind) << " T";
      const bool moved = node.translation != std::array<std::int16_t, 3>{};
      const bool turned = node.rotation != C3dQuat{};
      if (moved)
        for (auto v : node.translation) loaded << " " << v;
      loaded << " R";
      if (turned)
        for (auto v : node.rotation) loaded << " " << v;
      if (node.kind == C3D_NODE_MESH && node.mesh && !(node.mesh->attributes & C3D_MESH_TEXCOORDS)) {
        loaded << " V " << node.mesh->vertex_count << " F " << node.mesh->frame_count << " S";
        for (int s = 0; s < node.mesh->strip_count; ++s) loaded << " " << node.mesh->strips[2 * s + 1];
      }
      loaded << " A";
      std::vector<int> keys;
      for (const C3dAnimation* an = node.animations; an; an = an->next) keys.insert(keys.begin(), an->track->key_count);
      for (int k : keys) loaded << " " << k;
      loaded << "\n";
    }
    EXPECT_EQ(loaded.str(), listing) << "gallery " << i;
    c3dExit();
  }
}

}  // namespace
