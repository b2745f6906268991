// The scene player: life cycle, memory modes, the build protocol and the drawing walk, seen
// through a renderer that records the commands it is sent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx3d/scene/c3d.h"

namespace {

std::vector<std::string> g_log;
std::vector<std::int32_t> g_args;

std::int32_t recorder(std::int32_t command, std::int32_t arg, void* ptr) {
  static const char* const kNames[] = {"setup", "release", "texture", "begin", "projection", "material", "mult", "rotate", "scale",
                                       "translate", "save", "load", "push", "pop", "light", "arrays", "strip", "triangles"};
  g_log.push_back(command >= 0 && command < 18 ? kNames[command] : "?");
  g_args.push_back(arg);
  if (command == C3D_CMD_TEXTURE) *static_cast<C3dTextureUpload*>(ptr)->handle = 7;
  return 0;
}

std::string joined(std::size_t from = 0) {
  std::string s;
  for (std::size_t i = from; i < g_log.size(); ++i) s += (s.empty() ? "" : " ") + g_log[i];
  return s;
}

class Scene : public ::testing::Test {
 protected:
  void SetUp() override {
    c3dExit();
    c3dGetError();
    ASSERT_TRUE(c3dInit(C3D_MEM_HEAP, 0, nullptr));
    c3dSetRenderer(recorder);
    g_log.clear();
    g_args.clear();
  }
  void TearDown() override { c3dExit(); }
  void build(std::int32_t capacity) {
    c3d_create_scene(capacity);
    c3d_start_build();
  }
  C3dTrack* track(std::int32_t property, std::vector<std::pair<std::uint32_t, std::int16_t>> keys) {
    C3dTrack* t = c3d_create_track(property, static_cast<std::int32_t>(keys.size()));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::int16_t v[4] = {keys[i].second, keys[i].second, keys[i].second, 16384};
      c3d_set_key(t, static_cast<std::int32_t>(i), keys[i].first, v, nullptr);
    }
    return t;
  }
};

TEST_F(Scene, InitialisationAndErrors) {
  EXPECT_FALSE(c3dInit(C3D_MEM_POOL, 100, nullptr));
  EXPECT_EQ(c3dGetError(), C3D_ERR_STATE);
  EXPECT_EQ(c3dGetError(), C3D_ERR_NONE);  // read clears
  EXPECT_EQ(c3d_aspect(), 90712);
  EXPECT_EQ(c3d_inverse_aspect(), 47346);
  // The first call's renderer and memory are still in force.
  build(2);
  EXPECT_EQ(c3dGetError(), C3D_ERR_NONE);
  EXPECT_EQ(joined(), "setup");
  c3dExit();

  struct Case {
    std::int32_t mode;
    std::intptr_t a;
    bool b;
    std::int32_t error;
  };
  for (const Case& c : {Case{7, 0, false, C3D_ERR_BAD_MODE}, Case{C3D_MEM_POOL, 0, true, C3D_ERR_BAD_ARGUMENT},
                        Case{C3D_MEM_POOL, 64, false, C3D_ERR_BAD_ARGUMENT}, Case{C3D_MEM_HEAP, -1, false, C3D_ERR_BAD_ARGUMENT},
                        Case{C3D_MEM_USER, 0, false, C3D_ERR_BAD_ARGUMENT}}) {
    alignas(8) static std::uint8_t pool[64];
    EXPECT_FALSE(c3dInit(c.mode, c.a, c.b ? pool : nullptr)) << c.mode;
    EXPECT_EQ(c3dGetError(), c.error) << c.mode;
    // The failed call leaves the layer uninitialised: the next one succeeds.
    EXPECT_TRUE(c3dInit(C3D_MEM_NONE, 0, nullptr));
    c3dExit();
  }
  EXPECT_TRUE(c3dInit(C3D_MEM_NONE, 0, nullptr));
  build(1);
  EXPECT_EQ(c3dGetError(), C3D_ERR_NO_MEMORY);
}

TEST_F(Scene, NullRendererIsRefusedAfterTheRelease) {
  c3dSetRenderer(nullptr);
  EXPECT_EQ(c3dGetError(), C3D_ERR_BAD_ARGUMENT);
  EXPECT_EQ(joined(), "release");
  build(1);
  EXPECT_EQ(joined(), "release setup");  // still the recorder
}

TEST_F(Scene, MemoryModes) {
  c3dExit();
  // A pool of 10 bytes holds one 8-byte block (blocks are 8-byte aligned).
  alignas(8) static std::uint8_t pool[10];
  ASSERT_TRUE(c3dInit(C3D_MEM_POOL, sizeof pool, pool));
  EXPECT_EQ(c3d_alloc(4), pool);
  EXPECT_EQ(c3d_alloc(4), nullptr);
  EXPECT_EQ(c3dGetError(), C3D_ERR_NO_MEMORY);
  c3dExit();
  // A pool that starts off alignment gives up the bytes before the first aligned one.
  ASSERT_TRUE(c3dInit(C3D_MEM_POOL, 9, pool + 1));
  EXPECT_EQ(c3d_alloc(1), nullptr);
  c3dExit();

  // The heap mode's limit counts what was asked for.
  ASSERT_TRUE(c3dInit(C3D_MEM_HEAP, 100, nullptr));
  EXPECT_NE(c3d_alloc(64), nullptr);
  EXPECT_EQ(c3d_alloc(64), nullptr);
  EXPECT_EQ(c3d_alloc(std::uint64_t{1} << 40), nullptr);
  c3dExit();

  // The user mode hands (0, n) to the caller and releases with (1, 0), once, at exit.
  static std::vector<std::pair<int, int>> calls;
  static std::uint8_t block[256];
  calls.clear();
  auto user = +[](std::int32_t op, std::int32_t size) -> void* {
    calls.emplace_back(op, size);
    return op == 0 ? block : nullptr;
  };
  ASSERT_TRUE(c3dInit(C3D_MEM_USER, 200, reinterpret_cast<void*>(user)));
  EXPECT_EQ(c3d_alloc(12), block);
  EXPECT_EQ(c3d_alloc(200), nullptr);
  EXPECT_EQ(c3d_memory_used(), 16);
  c3dExit();
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 16}, {1, 0}}));
  // Exit cleared the marker: a new init works.
  EXPECT_TRUE(c3dInit(C3D_MEM_NONE, 0, nullptr));
}

TEST_F(Scene, BuildProtocolLimits) {
  c3dDrawScene(0);
  EXPECT_EQ(c3dGetError(), C3D_ERR_STATE);
  c3d_add_light({255, 255, 255, 255}, 257);
  EXPECT_EQ(c3dGetError(), C3D_ERR_STATE);  // no build
  build(40);
  for (int i = 0; i < C3D_MAX_GROUP_DEPTH; ++i) c3d_begin_group();
  EXPECT_EQ(c3dGetError(), C3D_ERR_NONE);
  c3d_begin_group();
  EXPECT_EQ(c3dGetError(), C3D_ERR_RANGE);
  c3d_add_camera(10, 10, 1, 100);
  EXPECT_EQ(c3dGetError(), C3D_ERR_STATE);  // inside a group
  c3d_end_group();
  EXPECT_EQ(c3dGetError(), C3D_ERR_STATE);  // no child yet: stays open
  EXPECT_EQ(c3d_open_groups(), C3D_MAX_GROUP_DEPTH);
  c3d_finish_build();
  EXPECT_EQ(c3dGetError(), C3D_ERR_RANGE);
  c3dDeleteScene();
  build(10);
  for (int i = 0; i < 4; ++i) c3d_add_light({255, 0, 0, 255}, 257);
  c3d_add_light({255, 0, 0, 255}, 257);
  EXPECT_EQ(c3dGetError(), C3D_ERR_RANGE);
  c3d_add_camera(10, 10, 5, 5);
  EXPECT_EQ(c3dGetError(), C3D_ERR_BAD_ARGUMENT);
  c3d_add_camera(10, 10, 1, 100);
  c3d_add_camera(10, 10, 1, 100);
  EXPECT_EQ(c3dGetError(), C3D_ERR_STATE);
  c3d_create_scene(3);
  EXPECT_EQ(c3dGetError(), C3D_ERR_STATE);
  for (int i = 0; i < 6; ++i) c3d_add_mesh_node(nullptr, nullptr, false);
  EXPECT_EQ(c3dGetError(), C3D_ERR_RANGE);  // the eleventh node
}

TEST_F(Scene, WalkPopsNestedGroupsInnermostFirstAndDefersBlendingMeshes) {
  build(8);
  const C3dColour white{255, 255, 255, 255};
  C3dMaterial* glass = c3d_create_material(white, white, white, white, 1, nullptr, 3);
  C3dMesh* box = c3d_box(10, 10, 10);
  c3d_begin_group();                       // 0
  c3d_add_mesh_node(box, glass, true);     // 1, deferred
  c3d_begin_group();                       // 2
  c3d_add_mesh_node(box, nullptr, false);  // 3
  c3d_end_group();
  c3d_end_group();
  c3d_add_mesh_node(nullptr, nullptr, false);  // 4
  c3d_finish_build();
  ASSERT_EQ(c3dGetError(), C3D_ERR_NONE);
  EXPECT_EQ(c3d_node(0)->child_count, 2);
  g_log.clear();
  g_args.clear();
  c3dDrawScene(0);
  EXPECT_EQ(joined(),
            "begin push push save pop push push scale arrays triangles pop pop pop push pop "
            "push load material scale arrays triangles pop");
  // The deferred node's matrix comes back with its mirrored winding.
  for (std::size_t i = 0; i < g_log.size(); ++i) {
    if (g_log[i] == "load") {
      EXPECT_EQ(g_args[i], 1);
    }
  }
}

TEST_F(Scene, CameraAndLights) {
  build(4);
  const std::int32_t cam = c3d_add_camera(40, 30, 10, 1000);
  const C3dQuat q = {0, 0, 0, 16384};
  const std::array<std::int16_t, 3> t = {1, 2, 3};
  c3d_set_transform(cam, &t, &q, nullptr);
  c3d_add_light({255, 128, 0, 255}, 257);
  c3d_finish_build();
  static C3dProjection projection;
  static std::array<std::int32_t, 4> light;
  static std::array<std::int32_t, 3> translate;
  auto capture = +[](std::int32_t command, std::int32_t arg, void* ptr) -> std::int32_t {
    if (command == C3D_CMD_PROJECTION) projection = *static_cast<C3dProjection*>(ptr);
    if (command == C3D_CMD_LIGHT) std::memcpy(light.data(), ptr, sizeof light);
    if (command == C3D_CMD_TRANSLATE) std::memcpy(translate.data(), ptr, sizeof translate);
    return recorder(command, arg, ptr);
  };
  c3dSetRenderer(capture);
  g_log.clear();
  c3dDrawScene(0);
  EXPECT_EQ(joined(), "begin projection mult translate push light pop push pop");
  // The scene is wider (1.384) than the camera (1.333): fitted to the camera's height.
  EXPECT_EQ(projection.near_plane, 10 * 65536);
  EXPECT_EQ(projection.far_plane, 1000 * 65536);
  EXPECT_EQ(projection.height, 30 * 65536);
  EXPECT_EQ(projection.width, 30 * 90712);
  EXPECT_EQ(light, (std::array<std::int32_t, 4>{255 * 257, 128 * 257, 0, 65536}));
  EXPECT_EQ(translate, (std::array<std::int32_t, 3>{-65536, -2 * 65536, -3 * 65536}));
}

TEST_F(Scene, Animation) {
  build(4);
  const std::int32_t n = c3d_add_mesh_node(nullptr, nullptr, false);
  // All-zero durations would never advance: refused.
  c3d_bind(n, track(C3D_PROP_TRANSLATION, {{0, 5}, {0, 6}}), 1);
  EXPECT_EQ(c3dGetError(), C3D_ERR_BAD_ARGUMENT);
  c3d_bind(n, track(C3D_PROP_LIGHT_INTENSITY, {{10, 5}}), 1);
  EXPECT_EQ(c3dGetError(), C3D_ERR_WRONG_KIND);
  c3d_bind(n, track(C3D_PROP_TRANSLATION, {{10, 5}}), 3);
  EXPECT_EQ(c3dGetError(), C3D_ERR_BAD_MODE);
  c3d_create_track(9, 1);
  EXPECT_EQ(c3dGetError(), C3D_ERR_BAD_ARGUMENT);
  c3d_set_key(track(C3D_PROP_TRANSLATION, {{1, 0}}), 0, 65536, nullptr, nullptr);
  EXPECT_EQ(c3dGetError(), C3D_ERR_BAD_ARGUMENT);

  C3dNode& node = *c3d_node(n);
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::int16_t>> keys;
    std::int32_t mode;
    std::vector<std::pair<std::uint32_t, std::int16_t>> steps;  // elapsed, expected x
  };
  const std::vector<Case> cases = {
      {"single key restarts every 500 ms", {{500, 100}}, 1, {{250, 100}, {500, 100}, {1250, 100}}},
      {"step holds each key", {{100, 10}, {100, 20}}, 0, {{50, 10}, {60, 20}, {90, 10}}},
      {"linear between keys", {{100, 0}, {100, 1000}}, 1, {{50, 500}, {100, 500}, {25, 250}}},
      // A pause longer than whole cycles lands where the same time in small steps would.
      {"long pause walks as many keys", {{100, 0}, {300, 1000}}, 1, {{4000 * 3 + 150, 833}}},
      {"spline through equal keys stays", {{100, 40}, {100, 40}, {100, 40}}, 2, {{30, 40}, {170, 40}}},
  };
  for (const Case& c : cases) {
    c3d_bind(n, track(C3D_PROP_TRANSLATION, c.keys), c.mode);
    ASSERT_EQ(c3dGetError(), C3D_ERR_NONE) << c.name;
    for (auto [elapsed, want] : c.steps) {
      c3d_advance(node, elapsed);
      EXPECT_EQ(node.translation[0], want) << c.name << " after " << elapsed;
    }
  }

  // Morph frames: mode 2 interpolates like mode 1; the blend is the fraction's top byte.
  for (std::int32_t mode : {1, 2}) {
    c3d_bind(n, track(C3D_PROP_MORPH_FRAME, {{256, 1}, {256, 3}}), mode);
    c3d_advance(node, 64);
    EXPECT_EQ(node.frame & 0x7FF, 1u) << mode;
    EXPECT_EQ((node.frame >> 11) & 0x7FF, 3u) << mode;
    EXPECT_EQ((node.frame >> 22) & 0xFF, 64u) << mode;
  }
}

TEST_F(Scene, MeshDrawingChecksFrames) {
  build(4);
  C3dMesh* box = c3d_box(5, 6, 7);
  for (int v = 0; v < 8; ++v)
    for (int c = 0; c < 2; ++c) {
      const auto tc = box->texcoords[2 * v + c];
      EXPECT_TRUE(tc == 0 || tc == 256) << v;
    }
  const std::int32_t n = c3d_add_mesh_node(box, nullptr, false);
  c3d_finish_build();
  // A static mesh has frame 0 only; frame A is checked even without a blend.
  c3d_node(n)->frame = 1;
  g_log.clear();
  c3dDrawScene(0);
  EXPECT_EQ(c3dGetError(), C3D_ERR_RANGE);
  EXPECT_EQ(joined().find("arrays"), std::string::npos);
}

TEST_F(Scene, TimeGoingBackAnimatesByZero) {
  build(2);
  const std::int32_t n = c3d_add_mesh_node(nullptr, nullptr, false);
  c3d_bind(n, track(C3D_PROP_TRANSLATION, {{1000, 0}, {1000, 1000}}), 1);
  c3d_finish_build();
  c3dDrawScene(500);
  EXPECT_EQ(c3d_node(n)->translation[0], 500);
  c3dDrawScene(100);
  EXPECT_EQ(c3d_node(n)->translation[0], 500);
  c3dDrawScene(300);
  EXPECT_EQ(c3d_node(n)->translation[0], 700);
}

TEST_F(Scene, DeleteAndExitReleaseMemory) {
  build(2);
  EXPECT_GT(c3d_memory_used(), 0);
  c3dDeleteScene();
  EXPECT_EQ(c3d_memory_used(), 0);
  EXPECT_FALSE(c3d_scene_exists());
  c3dDeleteScene();
  EXPECT_EQ(c3dGetError(), C3D_ERR_STATE);
  EXPECT_NE(c3d_alloc(100), nullptr);
  c3dExit();
  EXPECT_EQ(c3d_memory_used(), 0);
  EXPECT_TRUE(c3dInit(C3D_MEM_NONE, 0, nullptr));
}

}  // namespace
