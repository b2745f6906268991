#include <algorithm>
#include <cstdlib>

#include "gfx3d/gl/gl_api.h"
#include "gfx3d/gl/gl_internal.h"

namespace {

constexpr GLfixed kFixedOne = 65536;
constexpr GLfixed kMaxExponent = 128 * kFixedOne;  // spot exponent and shininess
constexpr GLfixed kCutoff90 = 90 * kFixedOne;
constexpr GLfixed kCutoff180 = 180 * kFixedOne;
constexpr Single kDegreesToRadians = 0x3C8EFA35;
constexpr Single kTwoTo16 = 0x47800000;

const Matrix& modelview() { return *gl_context().stack[0].top; }

std::uint64_t isqrt64(std::uint64_t v) {
  if (v == 0) return 0;
  std::uint64_t x = static_cast<std::uint64_t>(1) << ((64 - __builtin_clzll(v)) / 2 + 1);
  for (;;) {
    std::uint64_t y = (x + v / x) / 2;
    if (y >= x) return x;
    x = y;
  }
}

std::int32_t cutoff_cosine(GLfixed cutoff) {
  if (cutoff == kCutoff180) return -kFixedOne;
  Single rad = sf_mul(sf_from_fixed(cutoff), kDegreesToRadians);
  return sf_to_int(sf_mul(sf_cos(rad), kTwoTo16));
}

void mark_light(int i) {
  GlContext& c = gl_context();
  c.memory->lights[i].flags |= LIGHT_CHANGED;
  c.lights_to_recompute |= static_cast<std::uint8_t>(1u << i);
}

void set_material(MaterialRecord& m, GLenum name, const GLfixed* v) {
  auto store4 = [&](std::array<std::int32_t, 4>& dst) {
    for (int i = 0; i < 4; ++i) {
      if (dst[i] != v[i]) m.flags |= 0x8000;
      dst[i] = v[i];
    }
  };
  switch (name) {
    case GL_AMBIENT: store4(m.ambient); break;
    case GL_DIFFUSE: store4(m.diffuse); break;
    case GL_SPECULAR: store4(m.specular); break;
    case GL_EMISSION: store4(m.emission); break;
    case GL_AMBIENT_AND_DIFFUSE:
      store4(m.ambient);
      store4(m.diffuse);
      break;
    case GL_SHININESS:
      if (m.shininess != v[0]) m.flags |= 0x8000;
      m.shininess = v[0];
      break;
  }
}

void material(GLenum face, GLenum name, const GLfixed* values) {
  if (!values || (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK)) return gl_set_error(GL_INVALID_VALUE);
  switch (name) {
    case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_EMISSION: case GL_AMBIENT_AND_DIFFUSE: break;
    case GL_SHININESS:
      if (values[0] < 0 || values[0] > kMaxExponent) return gl_set_error(GL_INVALID_VALUE);
      break;
    default: return gl_set_error(GL_INVALID_ENUM);
  }
  GlContext& c = gl_context();
  if (face != GL_BACK) set_material(c.material[0], name, values);
  if (face != GL_FRONT) set_material(c.material[1], name, values);
}

bool array_type_ok(GLenum type) { return type == GL_BYTE || type == GL_SHORT; }
GLsizei packed_stride(GLint size, GLenum type) { return size * (type == GL_SHORT ? 2 : 1); }

void set_array(VertexArray& a, GLint size, GLenum type, GLsizei stride, const void* pointer) {
  a = {size, stride ? stride : packed_stride(size, type), static_cast<const std::uint8_t*>(pointer), type};
}

}  // namespace

void normalise_exact(const std::int64_t* v, std::int32_t length, std::int32_t* out) {
  // Components are 32-bit values: the squares sum below 2^64.
  std::uint64_t sq = 0;
  for (int i = 0; i < 3; ++i) sq += static_cast<std::uint64_t>(v[i] * v[i]);
  auto len = static_cast<std::int64_t>(isqrt64(sq));
  for (int i = 0; i < 3; ++i) out[i] = len ? static_cast<std::int32_t>(v[i] * length / len) : 0;
}

void gl_light_derive_eye_position(int i) {
  LightRecord& l = gl_context().memory->lights[i];
  const Matrix& m = modelview();
  Single p[4];
  for (int k = 0; k < 4; ++k) p[k] = sf_from_fixed(l.position[k]);
  for (int r = 0; r < 3; ++r) {
    Single sum = 0;
    for (int k = 0; k < 4; ++k) sum = sf_add(sum, sf_mul(m.m[4 * k + r], p[k]));
    l.eye_position[r] = sum;
  }
}

void gl_light_derive_spot_direction(int i) {
  LightRecord& l = gl_context().memory->lights[i];
  const Matrix& m = modelview();
  Single d[3], e[3];
  for (int k = 0; k < 3; ++k) d[k] = sf_from_fixed(l.spot_direction[k]);
  for (int r = 0; r < 3; ++r) {
    Single sum = 0;
    for (int k = 0; k < 3; ++k) sum = sf_add(sum, sf_mul(m.m[4 * k + r], d[k]));
    e[r] = sum;
  }
  // Normalised in integers: the default (0, 0, -1) stays exactly (0, 0, -16384).
  std::int64_t v[3];
  for (int r = 0; r < 3; ++r) v[r] = sf_to_int(sf_mul(e[r], kTwoTo16));
  normalise_exact(v, 16384, l.spot_direction.data());
}

void gl_lights_reset() {
  GlContext& c = gl_context();
  for (int i = 0; i < kMaxLights; ++i) {
    LightRecord& l = c.memory->lights[i];
    l = LightRecord{};
    l.position = {0, 0, 16384, 0};
    l.ambient = {0, 0, 0, kFixedOne};
    std::int32_t on = i == 0 ? kFixedOne : 0;
    l.diffuse = {on, on, on, i == 0 ? kFixedOne : 0};
    l.specular = l.diffuse;
    l.attenuation = {kFixedOne, 0, 0};
    l.spot_cutoff = kCutoff180;
    l.spot_cos = -kFixedOne;
    l.flags = 0x803F;
    gl_light_derive_eye_position(i);
    // The default direction (0, 0, -1) in 2.14, carried through the modelview as a set would.
    l.spot_direction = {0, 0, -kFixedOne};
    gl_light_derive_spot_direction(i);
  }
}

void glLightxv(GLenum light, GLenum name, const GLfixed* values) {
  if (light < GL_LIGHT0 || light > GL_LIGHT7) return gl_set_error(GL_INVALID_ENUM);
  if (!values) return gl_set_error(GL_INVALID_VALUE);
  if (!gl_have_context()) return;
  int i = static_cast<int>(light - GL_LIGHT0);
  LightRecord& l = gl_context().memory->lights[i];
  switch (name) {
    case GL_AMBIENT: std::copy_n(values, 4, l.ambient.begin()); break;
    case GL_DIFFUSE: std::copy_n(values, 4, l.diffuse.begin()); break;
    case GL_SPECULAR: std::copy_n(values, 4, l.specular.begin()); break;
    case GL_POSITION:
      std::copy_n(values, 4, l.position.begin());
      gl_light_derive_eye_position(i);
      break;
    case GL_SPOT_DIRECTION:
      std::copy_n(values, 3, l.spot_direction.begin());
      gl_light_derive_spot_direction(i);
      break;
    case GL_SPOT_EXPONENT:
      if (values[0] < 0 || values[0] > kMaxExponent) return gl_set_error(GL_INVALID_VALUE);
      l.spot_exponent = values[0];
      break;
    case GL_SPOT_CUTOFF:
      if (values[0] != kCutoff180 && (values[0] < 0 || values[0] > kCutoff90)) return gl_set_error(GL_INVALID_VALUE);
      if (values[0] != l.spot_cutoff) l.spot_cos = cutoff_cosine(values[0]);
      l.spot_cutoff = values[0];
      break;
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
      if (values[0] < 0) return gl_set_error(GL_INVALID_VALUE);
      l.attenuation[name - GL_CONSTANT_ATTENUATION] = values[0];
      break;
    default:
      return gl_set_error(GL_INVALID_ENUM);
  }
  mark_light(i);
}

void glLightModelx(GLenum name, GLfixed value) {
  GlContext& c = gl_context();
  switch (name) {
    case GL_LIGHT_MODEL_LOCAL_VIEWER: c.local_viewer = value != 0; break;
    case GL_LIGHT_MODEL_TWO_SIDE:
      c.two_sided = value != 0;
      gl_update_cull_sign();
      break;
    default: return gl_set_error(GL_INVALID_ENUM);
  }
}

void glMaterialxv(GLenum face, GLenum name, const GLfixed* values) { material(face, name, values); }

void glMateriali(GLenum face, GLenum name, GLint value) {
  if (name != GL_SHININESS) return gl_set_error(GL_INVALID_ENUM);
  if (value < 0 || value > 128) return gl_set_error(GL_INVALID_VALUE);
  GLfixed v = value * kFixedOne;
  material(face, name, &v);
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  if (size < 1 || size > 3 || stride < 0) return gl_set_error(GL_INVALID_VALUE);
  if (!array_type_ok(type)) return gl_set_error(GL_INVALID_ENUM);
  set_array(gl_context().vertex_array, size, type, stride, pointer);
}

void glNormalPointer(GLenum type, GLsizei stride, const void* pointer) {
  if (stride < 0) return gl_set_error(GL_INVALID_VALUE);
  if (!array_type_ok(type)) return gl_set_error(GL_INVALID_ENUM);
  set_array(gl_context().normal_array, 3, type, stride, pointer);
}

void glColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  if (size < 1 || size > 4 || stride < 0) return gl_set_error(GL_INVALID_VALUE);
  if (type != GL_UNSIGNED_BYTE) return gl_set_error(GL_INVALID_ENUM);
  gl_context().colour_array = {size, stride ? stride : size, static_cast<const std::uint8_t*>(pointer), type};
}

void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  if (size < 1 || size > 3 || stride < 0) return gl_set_error(GL_INVALID_VALUE);
  if (!array_type_ok(type)) return gl_set_error(GL_INVALID_ENUM);
  set_array(gl_context().texcoord_array, size, type, stride, pointer);
}

void glNormal3x(GLfixed x, GLfixed y, GLfixed z) {
  std::int64_t v[3] = {x, y, z};
  std::int32_t n[3];
  normalise_exact(v, 2 * 16384, n);
  gl_context().current_normal = {n[0], n[1], n[2]};
}
