#include <bit>

#include "gfx3d/gl/gl_api.h"
#include "gfx3d/gl/gl_internal.h"

namespace {

constexpr Single kDegreesToRadians = 0x3C8EFA35;

Single bits(float f) { return std::bit_cast<Single>(f); }
bool exact_zero(Single v) { return (v & 0x7FFFFFFF) == 0; }

void changed() { gl_context().matrix_changed[gl_context().matrix_mode] = 1; }

void multiply(const Matrix& m) {
  if (!gl_have_context()) return;
  matrix_multiply(gl_current_matrix(), m);
  changed();
}

Matrix rotation(Single angle, Single x, Single y, Single z) {
  Single rad = sf_mul(angle, kDegreesToRadians);
  Single c = sf_cos(rad), s = sf_sin(rad);
  Matrix r = matrix_identity();
  int axis = -1;
  Single sign = 0;
  if (exact_zero(y) && exact_zero(z)) axis = 0, sign = x;
  else if (exact_zero(x) && exact_zero(z)) axis = 1, sign = y;
  else if (exact_zero(x) && exact_zero(y)) axis = 2, sign = z;
  if (axis >= 0) {
    if (sign & kSingleSign) s = sf_neg(s);
    // The two columns of the rotation plane: (a, b) = (1, 2) about x, (2, 0) about y, (0, 1) about z.
    int a = (axis + 1) % 3, b = (axis + 2) % 3;
    r.m[4 * a + a] = c;
    r.m[4 * a + b] = s;
    r.m[4 * b + a] = sf_neg(s);
    r.m[4 * b + b] = c;
    static constexpr std::uint32_t kAxisClass[3] = {kClassRotateX, kClassRotateY, kClassRotateZ};
    r.cls = kAxisClass[axis];
    return r;
  }
  Single inv = sf_rsqrt(sf_add(sf_add(sf_mul(x, x), sf_mul(y, y)), sf_mul(z, z)));
  x = sf_mul(x, inv);
  y = sf_mul(y, inv);
  z = sf_mul(z, inv);
  Single k = sf_sub(kSingleOne, c);
  Single xs = sf_mul(x, s), ys = sf_mul(y, s), zs = sf_mul(z, s);
  Single xy = sf_mul(sf_mul(x, y), k), yz = sf_mul(sf_mul(y, z), k), xz = sf_mul(sf_mul(x, z), k);
  r.m[0] = sf_add(sf_mul(sf_mul(x, x), k), c);
  r.m[1] = sf_add(xy, zs);
  r.m[2] = sf_sub(xz, ys);
  r.m[4] = sf_sub(xy, zs);
  r.m[5] = sf_add(sf_mul(sf_mul(y, y), k), c);
  r.m[6] = sf_add(yz, xs);
  r.m[8] = sf_add(xz, ys);
  r.m[9] = sf_sub(yz, xs);
  r.m[10] = sf_add(sf_mul(sf_mul(z, z), k), c);
  r.cls = kClassRotation;
  return r;
}

void rotate(Single angle, Single x, Single y, Single z) {
  if (exact_zero(angle)) return;
  // No axis, no rotation (normalising it would scale by the cosine instead).
  if (exact_zero(x) && exact_zero(y) && exact_zero(z)) return;
  GlContext& c = gl_context();
  std::array<Single, 4> args = {angle, x, y, z};
  if (!gl_have_context()) return;
  if (c.last_rotation.cls == kClassUnknown || args != c.last_rotation_args) {
    c.last_rotation = rotation(angle, x, y, z);
    c.last_rotation_args = args;
  }
  multiply(c.last_rotation);
}

void translate(Single x, Single y, Single z) {
  if (exact_zero(x) && exact_zero(y) && exact_zero(z)) return;
  Matrix t = matrix_identity();
  t.m[12] = x;
  t.m[13] = y;
  t.m[14] = z;
  t.cls = kClassTranslation;
  multiply(t);
}

void scale(Single x, Single y, Single z) {
  Matrix s = matrix_identity();
  s.m[0] = x;
  s.m[5] = y;
  s.m[10] = z;
  s.cls = kClassScale;
  multiply(s);
}

bool positive(Single v) { return !(v & kSingleSign) && !sf_is_zero(v); }

void frustum(Single l, Single r, Single b, Single t, Single n, Single f) {
  if (l == r || b == t || n == f || !positive(n) || !positive(f)) return gl_set_error(GL_INVALID_VALUE);
  Single n2 = sf_add(n, n);
  Single rl = sf_reciprocal(sf_sub(r, l)), tb = sf_reciprocal(sf_sub(t, b)), nf = sf_reciprocal(sf_sub(n, f));
  Matrix m{};
  m.m[0] = sf_mul(n2, rl);
  m.m[5] = sf_mul(n2, tb);
  m.m[8] = sf_mul(sf_add(r, l), rl);
  m.m[9] = sf_mul(sf_add(t, b), tb);
  m.m[10] = sf_mul(sf_add(f, n), nf);
  m.m[11] = kSingleMinusOne;
  m.m[14] = sf_mul(sf_mul(n2, f), nf);
  m.cls = kClassFrustum;
  multiply(m);
}

Matrix from_floats(const float* m) {
  Matrix out{};
  for (int i = 0; i < kMatrixElements; ++i) out.m[i] = bits(m[i]);
  out.cls = kClassUnknown;
  return out;
}

}  // namespace

Matrix& gl_current_matrix() {
  GlContext& c = gl_context();
  return *c.stack[c.matrix_mode].top;
}

void glMatrixMode(GLenum mode) {
  if (mode < GL_MODELVIEW || mode > GL_TEXTURE) return gl_set_error(GL_INVALID_ENUM);
  gl_context().matrix_mode = static_cast<std::uint8_t>(mode - GL_MODELVIEW);
}

void glPushMatrix() {
  if (!gl_have_context()) return;
  MatrixStack& s = gl_context().stack[gl_context().matrix_mode];
  if (s.top == s.last) return gl_set_error(GL_STACK_OVERFLOW);
  s.top[1] = s.top[0];
  ++s.top;
}

void glPopMatrix() {
  if (!gl_have_context()) return;
  MatrixStack& s = gl_context().stack[gl_context().matrix_mode];
  if (s.top == s.first) return gl_set_error(GL_STACK_UNDERFLOW);
  --s.top;
  changed();
}

void glLoadIdentity() {
  if (!gl_have_context()) return;
  gl_current_matrix() = matrix_identity();
  changed();
}

void glLoadMatrixf(const float* m) {
  if (!m) return gl_set_error(GL_INVALID_VALUE);
  if (!gl_have_context()) return;
  gl_current_matrix() = from_floats(m);
  changed();
}

void glGetFloatv(GLenum which, float* out) {
  if (which < GL_MODELVIEW_MATRIX || which > GL_TEXTURE_MATRIX) return gl_set_error(GL_INVALID_ENUM);
  if (!out) return gl_set_error(GL_INVALID_VALUE);
  if (!gl_have_context()) return;
  const Matrix& m = *gl_context().stack[which - GL_MODELVIEW_MATRIX].top;
  for (int i = 0; i < kMatrixElements; ++i) out[i] = std::bit_cast<float>(m.m[i]);
}

void glMultMatrixf(const float* m) {
  if (!m) return gl_set_error(GL_INVALID_VALUE);
  multiply(from_floats(m));
}

void glTranslatef(float x, float y, float z) { translate(bits(x), bits(y), bits(z)); }
void glScalef(float x, float y, float z) { scale(bits(x), bits(y), bits(z)); }
void glRotatef(float angle, float x, float y, float z) { rotate(bits(angle), bits(x), bits(y), bits(z)); }
void glFrustumf(float l, float r, float b, float t, float n, float f) {
  frustum(bits(l), bits(r), bits(b), bits(t), bits(n), bits(f));
}

Single fixed_to_float(GLfixed v) { return sf_from_fixed(v); }

void matrix_fixed_to_float(const GLfixed* in, Single* out) {
  for (int i = 0; i < kMatrixElements; ++i) out[i] = fixed_to_float(in[i]);
}

void glMultMatrixx(const GLfixed* m) {
  if (!m) return gl_set_error(GL_INVALID_VALUE);
  Matrix out{};
  matrix_fixed_to_float(m, out.m.data());
  multiply(out);
}

void glTranslatex(GLfixed x, GLfixed y, GLfixed z) { translate(fixed_to_float(x), fixed_to_float(y), fixed_to_float(z)); }
void glScalex(GLfixed x, GLfixed y, GLfixed z) { scale(fixed_to_float(x), fixed_to_float(y), fixed_to_float(z)); }
void glRotatex(GLfixed angle, GLfixed x, GLfixed y, GLfixed z) {
  rotate(fixed_to_float(angle), fixed_to_float(x), fixed_to_float(y), fixed_to_float(z));
}
void glFrustumx(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f) {
  frustum(fixed_to_float(l), fixed_to_float(r), fixed_to_float(b), fixed_to_float(t), fixed_to_float(n), fixed_to_float(f));
}
