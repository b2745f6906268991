// glDrawElements: validation, early rejection, preparation and primitive assembly.
#include <algorithm>
#include <cstring>

#include "gfx3d/gl/gl_api.h"
#include "gfx3d/raster/gl_draw.h"
#include "gfx3d/raster/raster.h"

namespace {

constexpr int kBoxTestMinimum = 50;  // indices from which the whole value range's box is tried
constexpr int kRepeatSlots = 64;

// True when the state can draw nothing at all; the answer is kept until a relevant change.
bool rejected_by_state(GlContext& c) {
  if (c.validation_needed) {
    const Rect& r = c.clip_rect;
    c.draw_rejected = r.x1 <= r.x0 || r.y1 <= r.y0 || (c.cap[CAP_CULL_FACE] && c.cull_face_mode == GL_FRONT_AND_BACK) ||
                      (c.cap[CAP_ALPHA_TEST] && c.alpha_function == 0) ||
                      (c.cap[CAP_DEPTH_TEST] && c.depth_function == 0 && !c.cap[CAP_STENCIL_TEST]);
    c.validation_needed = 0;
  }
  return c.draw_rejected;
}

void rebuild_transforms(GlContext& c) {
  if (c.matrix_changed[1]) c.projection_fixed = matrix_common_exponent(*c.stack[1].top);
  if (c.matrix_changed[0] || c.matrix_changed[1]) c.combined = combine_transform(c.projection_fixed, *c.stack[0].top);
}

std::int32_t index_at(const void* indices, GLenum type, int i) {
  if (type == GL_UNSIGNED_BYTE) return static_cast<const std::uint8_t*>(indices)[i];
  std::uint16_t v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(indices) + 2 * i, 2);
  return v;
}

std::int32_t array_value(const VertexArray& a, std::int32_t index, int k) {
  if (k >= a.size) return 0;
  const std::uint8_t* p = a.pointer + static_cast<std::ptrdiff_t>(index) * a.stride;
  if (a.type == GL_BYTE) return static_cast<std::int8_t>(p[k]);
  std::int16_t v;
  std::memcpy(&v, p + 2 * k, 2);
  return v;
}

// All eight corners outside one frustum plane.
bool box_outside(const std::int32_t* lo, const std::int32_t* hi, GLenum type) {
  std::uint32_t all = 0x3F;
  for (int corner = 0; corner < 8 && all; ++corner) {
    std::int32_t p[3] = {(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1], (corner & 4) ? hi[2] : lo[2]};
    all &= position_outcodes(p, type);
  }
  return all != 0;
}

bool rejected_early(const GlContext& c, GLsizei count, GLenum type, const void* indices) {
  const VertexArray& a = c.vertex_array;
  std::int32_t first[3];
  for (int k = 0; k < 3; ++k) first[k] = array_value(a, index_at(indices, type, 0), k);
  if (position_outcodes(first, a.type) == 0) return false;
  if (count >= kBoxTestMinimum) {
    std::int32_t limit = a.type == GL_BYTE ? 127 : 32767;
    std::int32_t lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      lo[k] = k < a.size ? -limit - 1 : 0;
      hi[k] = k < a.size ? limit : 0;
    }
    if (box_outside(lo, hi, a.type)) return true;
  }
  std::array<std::int32_t, kRepeatSlots> seen;
  seen.fill(-1);
  std::int32_t lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
  for (GLsizei i = 0; i < count; ++i) {
    std::int32_t idx = index_at(indices, type, i);
    if (seen[idx & (kRepeatSlots - 1)] == idx) continue;
    seen[idx & (kRepeatSlots - 1)] = idx;
    for (int k = 0; k < 3; ++k) {
      std::int32_t v = array_value(a, idx, k);
      lo[k] = std::min(lo[k], v);
      hi[k] = std::max(hi[k], v);
    }
  }
  return box_outside(lo, hi, a.type);
}

void prepare(GlContext& c) {
  vertex_cache_clear();
  prepare_lighting();
  if (c.matrix_changed[2]) {
    Matrix t = *c.stack[2].top;
    for (int col = 0; col < 4; ++col) t.m[4 * col + 2] = t.m[4 * col + 3] = 0;
    c.texture_fixed = matrix_common_exponent(t);
  }
  c.matrix_changed = {0, 0, 0};
}

}  // namespace

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  GlContext& c = gl_context();
  if (!c.memory) return gl_set_error(GL_INVALID_OPERATION);
  if (!indices) return gl_set_error(GL_INVALID_VALUE);
  if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT) return gl_set_error(GL_INVALID_ENUM);
  static constexpr int kMinimum[7] = {1, 2, 2, 2, 3, 3, 3};
  if (mode > GL_TRIANGLE_FAN) return gl_set_error(GL_INVALID_ENUM);
  if (count < 0) return gl_set_error(GL_INVALID_VALUE);
  if (count < kMinimum[mode] || !c.cap[CAP_VERTEX_ARRAY] || !c.vertex_array.pointer) return;
  if (rejected_by_state(c)) return;
  rebuild_transforms(c);
  if (c.matrix_changed[0]) c.lighting_transforms_valid = 0;
  if (count > 3 && rejected_early(c, count, type, indices)) {
    c.matrix_changed[1] = 0;
    if (c.matrix_changed[0]) c.matrix_changed[0] = 0;
    return;
  }
  prepare(c);

  // The span table and the clipper's records live in this call's frame: drawing allocates nothing.
  std::array<SpanEntry, kSpanRows> spans;
  std::array<RasterVertex, 9> scratch;
  c.span_table = spans.data();
  c.clip_scratch = scratch.data();
  auto at = [&](int i) { return index_at(indices, type, i); };
  switch (mode) {
    case GL_POINTS:
      for (int i = 0; i < count; ++i) draw_primitive(at(i), at(i), at(i), 1);
      break;
    case GL_LINES:
      for (int i = 0; i + 1 < count; i += 2) draw_primitive(at(i + 1), at(i), at(i), 2);
      break;
    case GL_LINE_LOOP:
    case GL_LINE_STRIP:
      for (int i = 0; i + 1 < count; ++i) draw_primitive(at(i + 1), at(i), at(i), 2);
      if (mode == GL_LINE_LOOP) draw_primitive(at(count - 1), at(0), at(0), 2);
      break;
    case GL_TRIANGLES:
      for (int i = 0; i + 2 < count; i += 3) draw_primitive(at(i + 2), at(i), at(i + 1), 3);
      break;
    case GL_TRIANGLE_STRIP:
      for (int j = 0; j + 2 < count; ++j) {
        if (j % 2 == 0) draw_primitive(at(j + 2), at(j), at(j + 1), 3);
        else draw_primitive(at(j + 2), at(j + 1), at(j), 3);
      }
      break;
    default:
      for (int j = 0; j + 2 < count; ++j) draw_primitive(at(j + 2), at(0), at(j + 1), 3);
      break;
  }
  c.span_table = nullptr;
  c.clip_scratch = nullptr;
}
