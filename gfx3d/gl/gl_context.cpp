#include <algorithm>
#include <cstring>
#include <memory>

#include "gfx3d/gl/gl_api.h"
#include "gfx3d/gl/gl_internal.h"

namespace {

GlContext g_context;

// A viewport origin further out than this is moved to it, so window positions stay in 22.10.
constexpr std::int32_t kMaxViewportOffset = 1 << 16;

// Texels of the default texture object.
alignas(4) constexpr std::uint8_t kDefaultTexels[4] = {255, 255, 255, 255};
// Stands in for a palette the caller did not give: 256 white entries, as a palette index may be any byte.
alignas(4) constexpr std::array<std::uint8_t, 1024> kDummyPalette = [] {
  std::array<std::uint8_t, 1024> p{};
  for (auto& b : p) b = 255;
  return p;
}();

int cap_slot(GLenum cap) {
  switch (cap) {
    case GL_ALPHA_TEST: return CAP_ALPHA_TEST;
    case GL_BLEND: return CAP_BLEND;
    case GL_COLOR_LOGIC_OP: return CAP_COLOR_LOGIC_OP;
    case GL_CULL_FACE: return CAP_CULL_FACE;
    case GL_DEPTH_TEST: return CAP_DEPTH_TEST;
    case GL_DITHER: return CAP_DITHER;
    case GL_FOG: return CAP_FOG;
    case GL_LIGHTING: return CAP_LIGHTING;
    case GL_NORMALIZE: return CAP_NORMALIZE;
    case GL_RESCALE_NORMAL: return CAP_RESCALE_NORMAL;
    case GL_POLYGON_OFFSET_POINT: return CAP_POLYGON_OFFSET_POINT;
    case GL_POLYGON_OFFSET_LINE: return CAP_POLYGON_OFFSET_LINE;
    case GL_POLYGON_OFFSET_FILL: return CAP_POLYGON_OFFSET_FILL;
    case GL_SCISSOR_TEST: return CAP_SCISSOR_TEST;
    case GL_STENCIL_TEST: return CAP_STENCIL_TEST;
    case GL_TEXTURE_2D: return CAP_TEXTURE_2D;
    case GL_COLOR_MATERIAL: return CAP_COLOR_MATERIAL;
    case GL_COLOR_ARRAY: return CAP_COLOR_ARRAY;
    case GL_NORMAL_ARRAY: return CAP_NORMAL_ARRAY;
    case GL_TEXTURE_COORD_ARRAY: return CAP_TEXTURE_COORD_ARRAY;
    case GL_VERTEX_ARRAY: return CAP_VERTEX_ARRAY;
    default:
      if (cap >= GL_LIGHT0 && cap <= GL_LIGHT7) return CAP_LIGHT0 + static_cast<int>(cap - GL_LIGHT0);
      return 0;
  }
}

bool is_client_slot(int slot) { return slot >= CAP_COLOR_ARRAY && slot <= CAP_VERTEX_ARRAY; }

bool slot_changes_pipeline(int slot) {
  switch (slot) {
    case CAP_ALPHA_TEST: case CAP_BLEND: case CAP_COLOR_LOGIC_OP: case CAP_DEPTH_TEST: case CAP_FOG:
    case CAP_POLYGON_OFFSET_POINT: case CAP_POLYGON_OFFSET_LINE: case CAP_POLYGON_OFFSET_FILL:
    case CAP_STENCIL_TEST: case CAP_TEXTURE_2D:
      return true;
    default:
      return false;
  }
}

void set_capability(GLenum cap, std::uint8_t value) {
  GlContext& c = g_context;
  int slot = cap_slot(cap);
  if (slot == 0 || is_client_slot(slot)) return gl_set_error(GL_INVALID_ENUM);
  if (c.cap[slot] == value) return;
  c.cap[slot] = value;
  // Every capability can change whether a draw is visible (culling included), so the draw
  // validation runs again after any of them.
  c.validation_needed = 1;
  if (slot >= CAP_LIGHT0 && slot < CAP_LIGHT0 + kMaxLights) c.lights_changed = 1;
  if (slot == CAP_SCISSOR_TEST) gl_update_clip_rect();
  if (slot_changes_pipeline(slot)) c.pipeline_changed = 1;
}

void set_client_state(GLenum array, std::uint8_t value) {
  int slot = cap_slot(array);
  if (!is_client_slot(slot)) return gl_set_error(GL_INVALID_ENUM);
  g_context.cap[slot] = value;
}

void set_viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  GlContext& c = g_context;
  width = std::min(width, kMaxTargetSide);
  height = std::min(height, kMaxTargetSide);
  x = std::clamp(x, -kMaxViewportOffset, kMaxViewportOffset);
  y = std::clamp(y, -kMaxViewportOffset, kMaxViewportOffset);
  c.viewport_centre_x = (2 * x + width + 1) * 512;
  c.viewport_centre_y = (2 * c.target_height - 2 * y - height + 1) * 512;
  c.viewport_scale_x = 4096 * width;
  c.viewport_scale_y = -4096 * height;
  c.viewport_box = {x, y, x + width, y + height};
  gl_update_clip_rect();
}

void set_scissor(GLint x, GLint y, GLsizei w, GLsizei h) {
  GlContext& c = g_context;
  // In window rows, row 0 at the top; wide arithmetic, as the caller's values may be anything.
  const std::int64_t H = c.target_height, W = c.target_width;
  const std::int64_t bottom = H - y;
  std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t{x} + w, 0, W);
  std::int64_t y1 = std::clamp<std::int64_t>(bottom, 0, H);
  std::int64_t x0 = std::min(std::max<std::int64_t>(x, 0), x1);
  std::int64_t y0 = std::min(std::max<std::int64_t>(bottom - h, 0), y1);
  c.scissor = {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1),
               static_cast<std::int32_t>(y1)};
  gl_update_clip_rect();
}

void set_program_constants() {
  ProgramRegisterFile& r = g_context.regs;
  const std::uint32_t values[] = {0, 1, 2, 4, 7, 8, 15, 16, 23, 24, 128, 255, 256, 0xFFFFFFFF, 0x00FF00FF, 0xFF00FF00};
  for (int i = 0; i < 16; ++i) r.set_word(REG_C_0 + i, values[i]);
}

template <typename T>
void fill_rect(std::uint8_t* base, std::int32_t stride, const Rect& rect, T value) {
  int width = rect.x1 - rect.x0;
  for (int y = rect.y0; y < rect.y1; ++y) {
    std::uint8_t* row = base + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(rect.x0) * sizeof(T);
    for (int x = 0; x < width; ++x) std::memcpy(row + x * sizeof(T), &value, sizeof(T));
  }
}

}  // namespace

GlContext& gl_context() { return g_context; }

bool gl_have_context() {
  if (g_context.memory) return true;
  gl_set_error(GL_INVALID_OPERATION);
  return false;
}

void gl_set_error(GLenum err) {
  if (g_context.error == GL_NO_ERROR) g_context.error = err;
}

GLenum glGetError() {
  GLenum e = g_context.error;
  g_context.error = GL_NO_ERROR;
  return e;
}

PixelFormat pixel_format_index(GLenum format) {
  switch (format) {
    case GL_LUMINANCE8: return PF_LUMINANCE8;
    case GL_ALPHA8: return PF_ALPHA8;
    case GL_INTENSITY8: return PF_INTENSITY8;
    case GL_LUMINANCE4_ALPHA4: return PF_LUMINANCE4_ALPHA4;
    case GL_RGBA8: return PF_RGBA8;
    default:
      if (format >= 3 && format <= 8) return static_cast<PixelFormat>(format + 1);
      return PF_INVALID;
  }
}

int pixel_format_bytes(PixelFormat f) {
  static constexpr std::array<std::uint8_t, 12> kBytes = {1, 1, 1, 1, 1, 2, 4, 2, 8, 1, 4, 0};
  return kBytes[f];
}

void gl_update_effective_colour_mask() {
  GlContext& c = g_context;
  std::uint8_t m = c.colour_write_mask;
  if (c.buffer[BUF_COLOUR].format != PF_RGBA8) m &= ~0x06;
  c.effective_colour_mask = m;
}

void gl_update_clip_rect() {
  GlContext& c = g_context;
  Rect target{0, 0, c.target_width, c.target_height};
  c.clear_rect = c.cap[CAP_SCISSOR_TEST] ? c.scissor : target;
  Rect vp{c.viewport_box.x0, c.target_height - c.viewport_box.y1, c.viewport_box.x1, c.target_height - c.viewport_box.y0};
  Rect& r = c.clip_rect;
  r.x0 = std::max(c.clear_rect.x0, vp.x0);
  r.y0 = std::max(c.clear_rect.y0, vp.y0);
  r.x1 = std::min(c.clear_rect.x1, vp.x1);
  r.y1 = std::min(c.clear_rect.y1, vp.y1);
  r.x1 = std::max(r.x1, r.x0);
  r.y1 = std::max(r.y1, r.y0);
  c.validation_needed = 1;
}

void gl_update_cull_sign() {
  GlContext& c = g_context;
  c.cull_sign = static_cast<std::uint8_t>((c.cull_face_mode != GL_BACK) ^ (c.front_face == 1));
  c.lit_sides = c.two_sided ? 3 : 1;
  c.validation_needed = 1;
}

void gl_reset_pipeline_caches() {
  g_context.program_length = 0;
  g_context.compiled_program = nullptr;
  g_context.program_cache_stale = 1;
  g_context.pipeline_changed = 1;
}

void glContextInit(void* memory, std::size_t size) {
  if (!memory || size < kContextMemoryMinimum) return gl_set_error(GL_INVALID_VALUE);
  auto start = reinterpret_cast<std::uintptr_t>(memory);
  std::uintptr_t aligned = (start + kContextAlignment - 1) & ~(kContextAlignment - 1);
  std::memset(memory, 0, size);
  auto* regions = std::construct_at(reinterpret_cast<ContextRegions*>(aligned));

  GlContext& c = g_context;
  c = GlContext{};
  c.memory = regions;
  c.cap[CAP_DITHER] = 1;
  c.lights_changed = 1;
  c.depth_write_mask = 1;
  c.pipeline_changed = 1;
  c.alpha_function = 7;
  c.colour_write_mask = 15;
  c.depth_function = 1;
  c.blend_dst = 0;
  c.front_face = 1;
  c.lights_to_recompute = 255;
  c.logic_op = 3;
  c.polygon_mode = {2, 2};
  c.shade_model = 1;
  c.blend_src = 1;
  c.stencil_fail = 1;
  c.stencil_function = 7;
  c.stencil_zfail = 1;
  c.stencil_zpass = 1;
  c.stencil_test_mask = 0xFF;
  c.stencil_write_mask = 0xFF;
  c.cull_face_mode = GL_BACK;
  c.depth_clear = -1;
  c.current_colour = {255, 255, 255, 255};
  c.line_width = 1;
  c.point_size = 1;
  c.fog_mode = 0x0800;  // GL_EXP
  c.fog_density = 65536;
  c.fog_start = 0;
  c.fog_end = 1;
  c.fog_scale = 0x7FFFFFFF;
  c.light_model_ambient = {13107, 13107, 13107, 65536};
  for (MaterialRecord& m : c.material) {
    m.ambient = {13107, 13107, 13107, 65536};
    m.diffuse = {52428, 52428, 52428, 65536};
    m.specular = {0, 0, 0, 65536};
    m.emission = {0, 0, 0, 65536};
    m.flags = 0x803F;
    m.diffuse_alpha = 255;
  }
  c.default_texture.flags = TEX_SQUARE | TEX_CREATED;
  c.default_texture.format = PF_LUMINANCE8;
  c.default_texture.level_count = 1;
  c.default_texture.palette = kDummyPalette.data();
  c.default_texture.levels[0] = kDefaultTexels;
  c.texture = &c.default_texture;
  set_program_constants();

  Matrix* bases[3] = {regions->modelview.data(), regions->projection.data(), regions->texture.data()};
  int depths[3] = {kModelviewDepth, kProjectionDepth, kTextureStackDepth};
  for (int i = 0; i < 3; ++i) {
    c.stack[i] = {bases[i], bases[i] + depths[i], bases[i]};
    *bases[i] = matrix_identity();
    c.matrix_changed[i] = 1;
  }
  gl_update_cull_sign();
  gl_update_effective_colour_mask();
  glDepthRange(0, 65535);
  c.current_normal = {0, 0, 32768};
  gl_reset_pipeline_caches();
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  gl_lights_reset();
  gl_update_clip_rect();
}

void glContextRelease() { g_context.memory = nullptr; }

void glTargetSize(GLenum, GLsizei width, GLsizei height) {
  GlContext& c = g_context;
  if (c.target_size_set) return gl_set_error(GL_INVALID_OPERATION);
  if (width < 0 || height < 0 || width > kMaxTargetSide || height > kMaxTargetSide) return gl_set_error(GL_INVALID_VALUE);
  c.target_width = width;
  c.target_height = height;
  c.target_size_set = 1;
  set_scissor(0, 0, width, height);
  set_viewport(0, 0, width, height);
}

void glTargetRelease() { g_context.target_size_set = 0; }

void glSetBufferMemory(GLbitfield kind, GLenum format, void* memory, GLsizei stride) {
  GlContext& c = g_context;
  int k;
  switch (kind) {
    case GL_COLOR_BUFFER_BIT: k = BUF_COLOUR; break;
    case GL_DEPTH_BUFFER_BIT: k = BUF_DEPTH; break;
    case GL_STENCIL_BUFFER_BIT: k = BUF_STENCIL; break;
    case GL_ACCUM_BUFFER_BIT: k = BUF_ACCUM; break;
    default: return gl_set_error(GL_INVALID_ENUM);
  }
  PixelFormat f = pixel_format_index(format);
  bool accepted = false;
  switch (k) {
    case BUF_COLOUR: accepted = f == PF_LUMINANCE8 || f == PF_RGBA8; break;
    case BUF_DEPTH: accepted = f == PF_3 || f == PF_4 || f == PF_5; break;
    case BUF_STENCIL: accepted = f == PF_LUMINANCE8; break;
    case BUF_ACCUM: accepted = f == PF_6 || f == PF_7; break;
  }
  if (!accepted) return gl_set_error(GL_INVALID_ENUM);
  int bytes = pixel_format_bytes(f);
  if (reinterpret_cast<std::uintptr_t>(memory) % bytes != 0 || stride < 0 || stride % bytes != 0)
    return gl_set_error(GL_INVALID_VALUE);
  BufferBinding& b = c.buffer[k];
  auto* mem = static_cast<std::uint8_t*>(memory);
  if (k != BUF_ACCUM) {
    if (b.format != f || b.stride != stride || (b.memory == nullptr) != (mem == nullptr) || mem == nullptr) {
      if (b.format != f || b.stride != stride) gl_reset_pipeline_caches();
      c.pipeline_changed = 1;
    }
    c.regs.set_sword(REG_C_FRAMEBUFFERSTRIDE + k, stride);
  }
  b = {f, mem, stride};
  gl_update_effective_colour_mask();
}

void glEnable(GLenum cap) { set_capability(cap, 1); }
void glDisable(GLenum cap) { set_capability(cap, 0); }
void glEnableClientState(GLenum array) { set_client_state(array, 1); }
void glDisableClientState(GLenum array) { set_client_state(array, 0); }

void glClearColor(GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha) {
  g_context.clear_colour = {red, green, blue, alpha};
}

void glClear(GLbitfield mask) {
  GlContext& c = g_context;
  constexpr GLbitfield kAll = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT;
  if (mask & ~kAll) return gl_set_error(GL_INVALID_VALUE);
  const Rect& r = c.clear_rect;
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
  if ((mask & GL_COLOR_BUFFER_BIT) && c.buffer[BUF_COLOUR].memory && c.effective_colour_mask) {
    const BufferBinding& b = c.buffer[BUF_COLOUR];
    if (b.format == PF_RGBA8) {
      std::uint32_t word = c.clear_colour[0] | c.clear_colour[1] << 8 | c.clear_colour[2] << 16 |
                           static_cast<std::uint32_t>(c.clear_colour[3]) << 24;
      std::uint32_t keep = 0;
      for (int i = 0; i < 4; ++i)
        if (!(c.effective_colour_mask & (1 << i))) keep |= 0xFFu << (8 * i);
      int width = r.x1 - r.x0;
      for (int y = r.y0; y < r.y1; ++y) {
        std::uint8_t* row = b.memory + static_cast<std::ptrdiff_t>(y) * b.stride + r.x0 * 4;
        for (int x = 0; x < width; ++x) {
          std::uint32_t old;
          std::memcpy(&old, row + 4 * x, 4);
          std::uint32_t v = (old & keep) | (word & ~keep);
          std::memcpy(row + 4 * x, &v, 4);
        }
      }
    } else if (c.effective_colour_mask & 1) {
      fill_rect<std::uint8_t>(b.memory, b.stride, r, c.clear_colour[0]);
    }
  }
  if ((mask & GL_DEPTH_BUFFER_BIT) && c.buffer[BUF_DEPTH].memory && c.depth_write_mask) {
    const BufferBinding& b = c.buffer[BUF_DEPTH];
    auto v = static_cast<std::uint32_t>(c.depth_clear);
    if (b.format == PF_3) fill_rect<std::uint8_t>(b.memory, b.stride, r, static_cast<std::uint8_t>(v >> 24));
    else if (b.format == PF_4) fill_rect<std::uint16_t>(b.memory, b.stride, r, static_cast<std::uint16_t>(v >> 16));
    else fill_rect<std::uint32_t>(b.memory, b.stride, r, v);
  }
  if ((mask & GL_STENCIL_BUFFER_BIT) && c.buffer[BUF_STENCIL].memory) {
    const BufferBinding& b = c.buffer[BUF_STENCIL];
    fill_rect<std::uint8_t>(b.memory, b.stride, r, static_cast<std::uint8_t>(c.stencil_clear));
  }
  if ((mask & GL_ACCUM_BUFFER_BIT) && c.buffer[BUF_ACCUM].memory) {
    const BufferBinding& b = c.buffer[BUF_ACCUM];
    if (b.format == PF_6) {
      fill_rect<std::int16_t>(b.memory, b.stride, r, c.accum_clear[0]);
    } else {
      std::uint64_t v = 0;
      for (int i = 0; i < 4; ++i) v |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(c.accum_clear[i])) << (16 * i);
      fill_rect<std::uint64_t>(b.memory, b.stride, r, v);
    }
  }
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (width < 0 || height < 0) return gl_set_error(GL_INVALID_VALUE);
  set_viewport(x, y, width, height);
}

void glDepthRange(GLint near_value, GLint far_value) {
  GlContext& c = g_context;
  near_value = std::clamp(near_value, 0, 65535);
  far_value = std::clamp(far_value, 0, 65535);
  c.depth_centre = (4096 * near_value + 4096 * far_value + 1) / 2;
  c.depth_scale = 4096 * (far_value - near_value);
}

void glAlphaFunc(GLenum func, GLubyte ref) {
  GlContext& c = g_context;
  if (func < GL_NEVER || func > GL_ALWAYS) return gl_set_error(GL_INVALID_ENUM);
  auto f = static_cast<std::uint8_t>(func - GL_NEVER);
  if (f != c.alpha_function || ref != c.alpha_ref) {
    c.pipeline_changed = 1;
    c.validation_needed = 1;
  }
  c.alpha_function = f;
  c.alpha_ref = ref;
  c.regs.set_word(REG_ALPHAREF, ref);
}

namespace {

int blend_index(GLenum factor) {
  if (factor == GL_ZERO) return 0;
  if (factor == GL_ONE) return 1;
  if (factor >= GL_SRC_COLOR && factor <= GL_SRC_ALPHA_SATURATE) return 2 + static_cast<int>(factor - GL_SRC_COLOR);
  return -1;
}

}  // namespace

void glBlendFunc(GLenum source, GLenum destination) {
  GlContext& c = g_context;
  int s = blend_index(source), d = blend_index(destination);
  if (s < 0 || d < 0 || s == 2 || s == 3 || d == 8 || d == 9 || d == 10) return gl_set_error(GL_INVALID_ENUM);
  if (s != c.blend_src || d != c.blend_dst) c.pipeline_changed = 1;
  c.blend_src = static_cast<std::uint8_t>(s);
  c.blend_dst = static_cast<std::uint8_t>(d);
}

void glHint(GLenum target, GLenum mode) {
  if (target < 0x0C50 || target > 0x0C54 || mode < GL_FASTEST || mode > GL_NICEST) return gl_set_error(GL_INVALID_ENUM);
  if (target == GL_PERSPECTIVE_CORRECTION_HINT) g_context.perspective_nicest = mode == GL_NICEST;
}

void glColorMaterial(GLenum face, GLenum mode) {
  GlContext& c = g_context;
  if (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) return gl_set_error(GL_INVALID_ENUM);
  if (mode != GL_AMBIENT && mode != GL_DIFFUSE && mode != GL_SPECULAR && mode != GL_EMISSION && mode != GL_AMBIENT_AND_DIFFUSE)
    return gl_set_error(GL_INVALID_ENUM);
  c.colour_material_sides = face == GL_FRONT ? 1 : face == GL_BACK ? 2 : 3;
  c.colour_material_target = {};
  int n = 0;
  for (int side = 0; side < 2; ++side) {
    if (!(c.colour_material_sides & (1 << side))) continue;
    MaterialRecord& m = c.material[side];
    switch (mode) {
      case GL_AMBIENT: c.colour_material_target[n++] = m.ambient.data(); break;
      case GL_DIFFUSE: c.colour_material_target[n++] = m.diffuse.data(); break;
      case GL_SPECULAR: c.colour_material_target[n++] = m.specular.data(); break;
      case GL_EMISSION: c.colour_material_target[n++] = m.emission.data(); break;
      default:
        c.colour_material_target[n++] = m.ambient.data();
        c.colour_material_target[n++] = m.diffuse.data();
        break;
    }
    m.flags |= 0x8000;
  }
  c.colour_material_count = n;
}

void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) { g_context.current_colour = {r, g, b, a}; }

void glFrontFace(GLenum mode) {
  if (mode != GL_CW && mode != GL_CCW) return gl_set_error(GL_INVALID_ENUM);
  g_context.front_face = mode == GL_CCW;
  gl_update_cull_sign();
}

void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (width < 0 || height < 0) return gl_set_error(GL_INVALID_VALUE);
  set_scissor(x, y, width, height);
}

void glShadeModel(GLenum mode) {
  if (mode != GL_FLAT && mode != GL_SMOOTH) return gl_set_error(GL_INVALID_ENUM);
  auto m = static_cast<std::uint8_t>(mode - GL_FLAT);
  if (m != g_context.shade_model) g_context.pipeline_changed = 1;
  g_context.shade_model = m;
}
