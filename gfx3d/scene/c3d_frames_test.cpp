// Scenes drawn by this engine through c3dGLRenderer and by OSMesa through the same commands
// agree pixel by pixel within the rasteriser's tolerance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gfx3d/gl/gl_api.h"
#include "gfx3d/scene/c3d.h"
#include "gfx3d/scene/c3d_gl_renderer.h"
#include "gfx3d/scene/osmesa_renderer_test.h"

namespace {

std::string picture(const SceneFrame& f) {
  std::string s;
  for (int y = 0; y < kSceneFrameHeight; ++y) {
    for (int x = 0; x < kSceneFrameWidth; ++x) s += " .:-=+*#%@"[f[static_cast<std::size_t>(y * kSceneFrameWidth + x)] * 10 / 256];
    s += "|\n";
  }
  return s;
}

// Where the reference's 3 x 3 neighbourhood is one colour, ours must match it within the
// tolerance at the pixel or a neighbour (edges and depth crossings may move by a pixel).
int compare(const SceneFrame& ours, const SceneFrame& ref, int tolerance, std::uint8_t background) {
  int bad = 0, checked = 0;
  auto at = [](const SceneFrame& f, int x, int y) { return static_cast<int>(f[static_cast<std::size_t>(y * kSceneFrameWidth + x)]); };
  for (int y = 1; y + 1 < kSceneFrameHeight; ++y)
    for (int x = 1; x + 1 < kSceneFrameWidth; ++x) {
      int lo = 255, hi = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          lo = std::min(lo, at(ref, x + dx, y + dy));
          hi = std::max(hi, at(ref, x + dx, y + dy));
        }
      if (hi - lo > 2 * tolerance) continue;  // an edge of the reference
      ++checked;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near |= std::abs(at(ours, x + dx, y + dy) - at(ref, x, y)) <= tolerance;
      if (!near) ++bad;
    }
  EXPECT_GT(checked, 2000);
  return bad;
}

class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    c3dExit();
    c3dGetError();
    ASSERT_TRUE(c3dInit(C3D_MEM_HEAP, 400000, nullptr));
  }
  void TearDown() override { c3dExit(); }

  // This engine, set up as the screen saver sets it up.
  void draw_ours(std::uint32_t time, const C3dColour& bg, SceneFrame& frame) {
    alignas(8) static std::array<std::uint8_t, kContextMemoryMinimum> memory;
    static std::array<std::uint16_t, kSceneFrameWidth * kSceneFrameHeight> depth;
    glContextInit(memory.data(), memory.size());
    glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_LUMINANCE8, frame.data(), kSceneFrameWidth);
    glSetBufferMemory(GL_DEPTH_BUFFER_BIT, 4, depth.data(), 2 * kSceneFrameWidth);
    glTargetSize(GL_LUMINANCE8, kSceneFrameWidth, kSceneFrameHeight);
    c3dSetRenderer(c3dGLRenderer);
    glClearColor(bg[0], bg[1], bg[2], 0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glViewport(0, 0, kSceneFrameWidth, kSceneFrameHeight);
    c3dDrawScene(time);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    EXPECT_EQ(c3dGetError(), C3D_ERR_NONE);
  }
  // The same scene at the same time (elapsed 0, so the same pose) through OSMesa.
  bool draw_reference(std::uint32_t time, const C3dColour& bg, SceneFrame& frame) {
    if (!osmesa_begin(bg[0], bg[1], bg[2])) return false;
    forget_handles();
    c3dSetRenderer(osmesa_renderer);
    c3dDrawScene(time);
    osmesa_end(frame);
    forget_handles();
    c3dSetRenderer(c3dGLRenderer);
    glContextRelease();
    return true;
  }
  static void forget_handles() {
    for (std::int32_t i = 0; i < c3d_node_count(); ++i)
      if (C3dMaterial* m = c3d_node(i)->material) {
        m->handle = 0;
        if (m->texture) m->texture->handle = 0;
      }
  }
};

TEST_F(Frames, LitMeshesAgreeWithOsMesa) {
  c3d_create_scene(8);
  c3d_start_build();
  c3d_add_camera(64, 48, 64, 4000);
  const std::int32_t light = c3d_add_light({255, 255, 255, 255}, 230);
  const C3dQuat tilt = {-3000, 4000, 0, 15600};
  c3d_set_transform(light, nullptr, &tilt, nullptr);
  const C3dColour grey{200, 200, 200, 255}, dark{40, 40, 40, 255}, black{0, 0, 0, 255};
  C3dMaterial* flat = c3d_create_material(grey, black, dark, black, 1, nullptr, C3D_MAT_FLAT);
  C3dMaterial* smooth = c3d_create_material(grey, black, dark, {30, 30, 30, 255}, 1, nullptr, 0);
  const std::int32_t box = c3d_add_mesh_node(c3d_box(50, 50, 50), flat, false);
  const std::array<std::int16_t, 3> box_at = {-60, 0, -330};
  const C3dQuat turn = {4000, 6000, 1000, 14900};
  c3d_set_transform(box, &box_at, &turn, nullptr);
  // The sphere turns about y over a track: drawn at two times.
  const std::int32_t ball = c3d_add_mesh_node(c3d_sphere(55, 18, 9), smooth, false);
  const std::array<std::int16_t, 3> ball_at = {75, 10, -360};
  c3d_set_transform(ball, &ball_at, nullptr, nullptr);
  C3dTrack* spin = c3d_create_track(C3D_PROP_ROTATION, 2);
  const std::int16_t q0[4] = {0, 0, 0, 16384}, q1[4] = {0, 11585, 0, 11585};
  c3d_set_key(spin, 0, 1000, q0, nullptr);
  c3d_set_key(spin, 1, 1000, q1, nullptr);
  c3d_bind(ball, spin, 1);
  c3d_finish_build();
  ASSERT_EQ(c3dGetError(), C3D_ERR_NONE);
  const C3dColour bg{0, 0, 0, 255};
  for (std::uint32_t time : {0u, 700u}) {
    SceneFrame ours{}, ref{};
    draw_ours(time, bg, ours);
    ASSERT_TRUE(draw_reference(time, bg, ref)) << "OSMesa cannot make a context";
    const int bad = compare(ours, ref, 12, bg[0]);
    EXPECT_LE(bad, 10) << "at " << time << " ms\nours:\n" << picture(ours) << "reference:\n" << picture(ref);
  }
}

}  // namespace
