// The context's state, buffers and error latch.
#include "gfx3d/gl/gl_context.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx3d/gl/gl_test_context.h"

namespace {

using GlState = GlContextTest;

TEST_F(GlState, ShortMemoryFailsAndKeepsTheContext) {
  glClearColor(1, 2, 3, 4);
  std::vector<std::uint8_t> small(8191);
  glContextInit(small.data(), small.size());
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  glContextInit(nullptr, 100000);
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  EXPECT_EQ(gl_context().memory, reinterpret_cast<ContextRegions*>(memory_.data()));
  EXPECT_EQ(gl_context().clear_colour, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  // Any start address works: the regions are aligned inside the block.
  std::vector<std::uint8_t> odd(kContextMemoryMinimum + 1);
  glContextInit(odd.data() + 1, kContextMemoryMinimum);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  glPushMatrix();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(GlState, AReleasedContextRefusesWhatLivesInItsMemory) {
  glContextRelease();
  GLfixed v[4] = {};
  float m[16] = {};
  glPushMatrix();
  EXPECT_EQ(glGetError(), GL_INVALID_OPERATION);
  glRotatef(30, 0, 0, 1);
  EXPECT_EQ(glGetError(), GL_INVALID_OPERATION);
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_EQ(glGetError(), GL_INVALID_OPERATION);
  glLightxv(GL_LIGHT0, GL_AMBIENT, v);
  EXPECT_EQ(glGetError(), GL_INVALID_OPERATION);
}

TEST_F(GlState, DefaultsAfterInit) {
  const GlContext& c = gl_context();
  EXPECT_EQ(c.cap[CAP_DITHER], 1);
  EXPECT_EQ(c.alpha_function, 7);
  EXPECT_EQ(c.depth_function, 1);
  EXPECT_EQ(c.cull_face_mode, GL_BACK);
  EXPECT_EQ(c.depth_clear, -1);
  EXPECT_EQ(c.current_normal, (std::array<std::int32_t, 3>{0, 0, 32768}));
  EXPECT_EQ(c.colour_material_count, 4);  // ambient and diffuse of both sides
  EXPECT_EQ(c.memory->lights[0].diffuse[0], 65536);
  EXPECT_EQ(c.memory->lights[1].diffuse[0], 0);
  EXPECT_EQ(c.memory->lights[3].spot_direction, (std::array<std::int32_t, 3>{0, 0, -16384}));
  EXPECT_EQ(c.regs.word(REG_C_256), 256u);
  EXPECT_EQ(c.regs.word(REG_C_BILINEARMASK2), 0xFF00FF00u);
  EXPECT_EQ(c.texture, &c.default_texture);
}

// One case per failing call: the error it latches, and that a second error keeps the first.
TEST_F(GlState, EachFailureLatchesItsError) {
  struct Case {
    const char* what;
    void (*call)();
    GLenum error;
  };
  static TextureObject tex;
  static std::array<std::uint8_t, 16 * 4> texels;
  const Case cases[] = {
      {"enable of a client state", [] { glEnable(GL_VERTEX_ARRAY); }, GL_INVALID_ENUM},
      {"enable of the index array", [] { glEnable(GL_INDEX_ARRAY); }, GL_INVALID_ENUM},
      {"client state of a capability", [] { glEnableClientState(GL_BLEND); }, GL_INVALID_ENUM},
      {"second target size", [] { glTargetSize(GL_LUMINANCE8, 4, 4); }, GL_INVALID_OPERATION},
      {"clear of an unknown bit", [] { glClear(0x8000); }, GL_INVALID_VALUE},
      {"negative viewport", [] { glViewport(0, 0, -1, 4); }, GL_INVALID_VALUE},
      {"alpha function", [] { glAlphaFunc(0x0208, 0); }, GL_INVALID_ENUM},
      {"source colour factor", [] { glBlendFunc(GL_SRC_COLOR, GL_ZERO); }, GL_INVALID_ENUM},
      {"saturate as destination", [] { glBlendFunc(GL_ONE, GL_SRC_ALPHA_SATURATE); }, GL_INVALID_ENUM},
      {"hint target", [] { glHint(0x0C55, GL_NICEST); }, GL_INVALID_ENUM},
      {"colour material face", [] { glColorMaterial(0x0406, GL_AMBIENT); }, GL_INVALID_ENUM},
      {"front face", [] { glFrontFace(0x0902); }, GL_INVALID_ENUM},
      {"negative scissor", [] { glScissor(0, 0, 4, -1); }, GL_INVALID_VALUE},
      {"shade model", [] { glShadeModel(0x1D02); }, GL_INVALID_ENUM},
      {"buffer kind", [] { glSetBufferMemory(0x0800, GL_LUMINANCE8, texels.data(), 16); }, GL_INVALID_ENUM},
      {"colour buffer format", [] { glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_ALPHA8, texels.data(), 16); }, GL_INVALID_ENUM},
      {"odd depth stride", [] { glSetBufferMemory(GL_DEPTH_BUFFER_BIT, 4, texels.data(), 15); }, GL_INVALID_VALUE},
      {"odd depth memory", [] { glSetBufferMemory(GL_DEPTH_BUFFER_BIT, 4, texels.data() + 1, 16); }, GL_INVALID_VALUE},
      {"negative stride", [] { glSetBufferMemory(GL_STENCIL_BUFFER_BIT, GL_LUMINANCE8, texels.data(), -16); }, GL_INVALID_VALUE},
      {"image on the default texture",
       [] {
         const void* levels[] = {texels.data()};
         glTexImageLevels(GL_TEXTURE_2D, 1, GL_LUMINANCE8, 4, 4, levels, nullptr);
       },
       GL_INVALID_OPERATION},
      {"texture 512 wide",
       [] {
         TextureObject* list[] = {&tex};
         glGenTextures(1, list);
         glBindTexture(GL_TEXTURE_2D, &tex);
         const void* levels[] = {texels.data()};
         glTexImageLevels(GL_TEXTURE_2D, 1, GL_LUMINANCE8, 512, 4, levels, nullptr);
       },
       GL_INVALID_VALUE},
      {"texture of 3 texels",
       [] {
         TextureObject* list[] = {&tex};
         glGenTextures(1, list);
         glBindTexture(GL_TEXTURE_2D, &tex);
         const void* levels[] = {texels.data()};
         glTexImageLevels(GL_TEXTURE_2D, 1, GL_LUMINANCE8, 3, 4, levels, nullptr);
       },
       GL_INVALID_VALUE},
      {"ten levels",
       [] {
         TextureObject* list[] = {&tex};
         glGenTextures(1, list);
         glBindTexture(GL_TEXTURE_2D, &tex);
         const void* levels[10] = {};
         glTexImageLevels(GL_TEXTURE_2D, 10, GL_LUMINANCE8, 4, 4, levels, nullptr);
       },
       GL_INVALID_VALUE},
      {"texture format", [] { glTexImageLevels(GL_TEXTURE_2D, 1, GL_ALPHA8 + 1, 4, 4, nullptr, nullptr); }, GL_INVALID_ENUM},
      {"trilinear filter",
       [] {
         GLfixed v = GL_LINEAR_MIPMAP_LINEAR;
         glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
       },
       GL_INVALID_ENUM},
      {"mipmapped magnification",
       [] {
         GLfixed v = GL_NEAREST_MIPMAP_NEAREST;
         glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
       },
       GL_INVALID_ENUM},
      {"texture environment colour", [] { glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, 0); }, GL_INVALID_ENUM},
      {"null texture list", [] { glGenTextures(1, nullptr); }, GL_INVALID_VALUE},
      {"vertex size", [] { glVertexPointer(4, GL_SHORT, 0, nullptr); }, GL_INVALID_VALUE},
      {"vertex type", [] { glVertexPointer(3, GL_UNSIGNED_BYTE, 0, nullptr); }, GL_INVALID_ENUM},
      {"colour type", [] { glColorPointer(4, GL_BYTE, 0, nullptr); }, GL_INVALID_ENUM},
      {"light number", [] { glLightxv(0x4008, GL_AMBIENT, nullptr); }, GL_INVALID_ENUM},
      {"null light values", [] { glLightxv(GL_LIGHT1, GL_AMBIENT, nullptr); }, GL_INVALID_VALUE},
      {"spot cutoff of 91",
       [] {
         GLfixed v = 91 << 16;
         glLightxv(GL_LIGHT1, GL_SPOT_CUTOFF, &v);
       },
       GL_INVALID_VALUE},
      {"negative attenuation",
       [] {
         GLfixed v = -1;
         glLightxv(GL_LIGHT1, GL_LINEAR_ATTENUATION, &v);
       },
       GL_INVALID_VALUE},
      {"light model ambient", [] { glLightModelx(GL_LIGHT_MODEL_AMBIENT, 0); }, GL_INVALID_ENUM},
      {"material face",
       [] {
         GLfixed v[4] = {};
         glMaterialxv(GL_LIGHT0, GL_AMBIENT, v);
       },
       GL_INVALID_VALUE},
      {"shininess above 128", [] { glMateriali(GL_FRONT, GL_SHININESS, 129); }, GL_INVALID_VALUE},
      {"integer material colour", [] { glMateriali(GL_FRONT, GL_AMBIENT, 1); }, GL_INVALID_ENUM},
  };
  for (const Case& c : cases) {
    SetUp();
    c.call();
    glEnable(0x1234);  // a second error, which must not replace the first
    EXPECT_EQ(glGetError(), c.error) << c.what;
    EXPECT_EQ(glGetError(), GL_NO_ERROR) << c.what;
  }
}

TEST_F(GlState, ClearHonoursFormatsMasksAndTheScissor) {
  std::array<std::uint8_t, kWidth * kHeight> colour{};
  std::array<std::uint16_t, kWidth * kHeight> depth{};
  std::array<std::uint8_t, kWidth * kHeight> stencil{};
  glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_LUMINANCE8, colour.data(), kWidth);
  glSetBufferMemory(GL_DEPTH_BUFFER_BIT, 4, depth.data(), 2 * kWidth);
  glSetBufferMemory(GL_STENCIL_BUFFER_BIT, GL_LUMINANCE8, stencil.data(), kWidth);
  glClearColor(200, 10, 10, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (auto b : colour) ASSERT_EQ(b, 200);
  for (auto d : depth) ASSERT_EQ(d, 0xFFFF);
  for (auto s : stencil) ASSERT_EQ(s, 0);

  // Scissor (2, 1, 3, 2) in GL rows from the bottom: window rows 5 and 6, columns 2 to 4.
  glScissor(2, 1, 3, 2);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(7, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      EXPECT_EQ(colour[y * kWidth + x], (y >= 5 && y <= 6 && x >= 2 && x <= 4) ? 7 : 200) << x << "," << y;
}

TEST_F(GlState, RgbaClearKeepsMaskedChannels) {
  std::array<std::uint32_t, kWidth * kHeight> colour;
  colour.fill(0x44332211);
  glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_RGBA8, colour.data(), 4 * kWidth);
  gl_context().colour_write_mask = 0b1010;  // green and alpha
  gl_update_effective_colour_mask();
  glClearColor(0xA1, 0xB2, 0xC3, 0xD4);
  glClear(GL_COLOR_BUFFER_BIT);
  for (auto p : colour) ASSERT_EQ(p, 0xD433B211u);
}

TEST_F(GlState, ViewportIsClampedAndCentred) {
  glViewport(0, 0, 2000, 4);
  const GlContext& c = gl_context();
  EXPECT_EQ(c.viewport_scale_x, 4096 * 1024);
  EXPECT_EQ(c.viewport_box.x1, 1024);
  glViewport(2, 1, 4, 2);
  EXPECT_EQ(c.viewport_centre_x, (2 * 2 + 4 + 1) * 512);
  EXPECT_EQ(c.viewport_centre_y, (2 * kHeight - 2 - 2 + 1) * 512);
  EXPECT_EQ(c.viewport_scale_y, -4096 * 2);
  // Window rows 5 and 6, columns 2 to 5.
  EXPECT_EQ(c.clip_rect.x0, 2);
  EXPECT_EQ(c.clip_rect.x1, 6);
  EXPECT_EQ(c.clip_rect.y0, 5);
  EXPECT_EQ(c.clip_rect.y1, 7);
}

TEST_F(GlState, TextureLevelsAndParameters) {
  static TextureObject tex;
  TextureObject* list[] = {&tex};
  glGenTextures(1, list);
  glBindTexture(GL_TEXTURE_2D, &tex);
  std::array<std::uint8_t, 64> texels{};
  const void* levels[9];
  for (auto& l : levels) l = texels.data();
  glTexImageLevels(GL_TEXTURE_2D, 9, GL_LUMINANCE8, 16, 4, levels, nullptr);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_EQ(tex.level_count, 5);
  EXPECT_EQ(tex.log2_width, 4);
  EXPECT_EQ(tex.log2_height, 2);
  EXPECT_EQ(tex.flags & TEX_SQUARE, 0);
  gl_context().pipeline_changed = 0;
  GLfixed v = GL_LINEAR_MIPMAP_NEAREST;
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
  v = GL_CLAMP;
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
  EXPECT_EQ(tex.flags, TEX_CREATED | TEX_MIN_LINEAR | TEX_MIPMAP | TEX_CLAMP_T);
  EXPECT_EQ(gl_context().pipeline_changed, 1);
  // Binding back to the default object, whose flags differ, changes the pipeline.
  gl_context().pipeline_changed = 0;
  glBindTexture(GL_TEXTURE_2D, nullptr);
  EXPECT_EQ(gl_context().pipeline_changed, 1);
}

TEST_F(GlState, LightsTakeTheModelviewInForceWhenSet) {
  glTranslatef(1, 2, 3);
  GLfixed pos[4] = {65536, 0, 0, 65536};
  glLightxv(GL_LIGHT2, GL_POSITION, pos);
  const LightRecord& l = gl_context().memory->lights[2];
  EXPECT_EQ(l.eye_position[0], 0x40000000u);  // 2.0
  EXPECT_EQ(l.eye_position[1], 0x40000000u);
  EXPECT_EQ(l.eye_position[2], 0x40400000u);
  EXPECT_TRUE(gl_context().lights_to_recompute & 4);
  glLoadIdentity();
  glRotatef(90, 0, 1, 0);
  GLfixed dir[3] = {0, 0, -5 << 16};
  glLightxv(GL_LIGHT2, GL_SPOT_DIRECTION, dir);
  EXPECT_NEAR(l.spot_direction[0], -16384, 2);
  EXPECT_NEAR(l.spot_direction[2], 0, 2);
  GLfixed cutoff = 60 << 16;
  glLightxv(GL_LIGHT2, GL_SPOT_CUTOFF, &cutoff);
  EXPECT_NEAR(l.spot_cos, 32768, 4);
}

}  // namespace
