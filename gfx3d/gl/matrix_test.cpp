// Matrix stacks and products against a double-precision reference.
#include "gfx3d/gl/matrix.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "gfx3d/gl/gl_test_context.h"

namespace {

using MatrixStacks = GlContextTest;

std::array<float, 16> top(GLenum which) {
  std::array<float, 16> m;
  glGetFloatv(which, m.data());
  return m;
}

// a x b in column order, in doubles.
std::array<double, 16> product(const std::array<double, 16>& a, const std::array<double, 16>& b) {
  std::array<double, 16> r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) r[4 * c + row] += a[4 * k + row] * b[4 * c + k];
  return r;
}

std::array<double, 16> as_double(const std::array<float, 16>& m) {
  std::array<double, 16> d;
  for (int i = 0; i < 16; ++i) d[i] = m[i];
  return d;
}

void expect_near(const std::array<float, 16>& got, const std::array<double, 16>& want, double tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tol * (1 + std::fabs(want[i]))) << "element " << i;
}

TEST_F(MatrixStacks, PushAndPopStopAtTheEnds) {
  const std::array<float, 16> m = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
  glLoadMatrixf(m.data());
  for (int i = 0; i < 16; ++i) glPushMatrix();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  glLoadIdentity();
  glPushMatrix();
  EXPECT_EQ(glGetError(), GL_STACK_OVERFLOW);
  for (int i = 0; i < 16; ++i) glPopMatrix();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_EQ(top(GL_MODELVIEW_MATRIX), m);
  glPopMatrix();
  EXPECT_EQ(glGetError(), GL_STACK_UNDERFLOW);
  EXPECT_EQ(top(GL_MODELVIEW_MATRIX), m);

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glPushMatrix();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  glPushMatrix();
  EXPECT_EQ(glGetError(), GL_STACK_OVERFLOW);
  glMatrixMode(0x1703);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
}

TEST_F(MatrixStacks, IdentityThenMultiplyTakesTheMatrixExactly) {
  std::array<float, 16> m;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> v(-100, 100);
  for (float& e : m) e = v(rng);
  m[1] = 1.0f;
  m[2] = -1.0f;
  m[3] = 0.0f;
  glLoadIdentity();
  glMultMatrixf(m.data());
  EXPECT_EQ(top(GL_MODELVIEW_MATRIX), m);
  EXPECT_EQ(gl_current_matrix().cls, kClassUnknown);
}

TEST_F(MatrixStacks, ZeroTranslationLeavesTheClassAlone) {
  glLoadIdentity();
  glTranslatef(0, 0, 0);
  EXPECT_EQ(gl_current_matrix().cls, kClassIdentity);
  glTranslatef(0, 0, -0.0f);
  EXPECT_EQ(gl_current_matrix().cls, kClassIdentity);
  glTranslatef(1, 0, 0);
  EXPECT_EQ(gl_current_matrix().cls, kClassTranslation);
}

TEST_F(MatrixStacks, RotationAboutMinusZIsTheNegativeAngleAboutZ) {
  glRotatef(90, 0, 0, -1);
  auto a = top(GL_MODELVIEW_MATRIX);
  glLoadIdentity();
  glRotatef(-90, 0, 0, 1);
  auto b = top(GL_MODELVIEW_MATRIX);
  EXPECT_EQ(a, b);
  // Clockwise: x goes to -y (the series stops at the ninth power, a few millionths high).
  EXPECT_NEAR(a[1], -1.0f, 1e-5);
  EXPECT_NEAR(a[4], 1.0f, 1e-5);
  EXPECT_NEAR(a[0], 0.0f, 1e-6);
}

// Each builder multiplied onto a general matrix agrees with the product in doubles, whichever
// short path the classes select.
TEST_F(MatrixStacks, ProductsAgreeWithTheReference) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> v(-4, 4);
  for (int round = 0; round < 200; ++round) {
    std::array<float, 16> start;
    for (float& e : start) e = v(rng);
    if (round % 2) start[3] = start[7] = start[11] = 0, start[15] = 1;
    float x = v(rng), y = v(rng), z = v(rng), angle = v(rng) * 40;
    struct Step {
      void (*apply)(float, float, float, float);
      std::array<double, 16> (*reference)(double, double, double, double);
    };
    auto translation = [](double x, double y, double z, double) {
      return std::array<double, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    };
    auto scaling = [](double x, double y, double z, double) {
      return std::array<double, 16>{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
    };
    auto rotation = [](double x, double y, double z, double deg) {
      double len = std::sqrt(x * x + y * y + z * z);
      x /= len, y /= len, z /= len;
      double c = std::cos(deg * M_PI / 180), s = std::sin(deg * M_PI / 180), k = 1 - c;
      return std::array<double, 16>{x * x * k + c, y * x * k + z * s, x * z * k - y * s, 0,
                                    x * y * k - z * s, y * y * k + c, y * z * k + x * s, 0,
                                    x * z * k + y * s, y * z * k - x * s, z * z * k + c, 0, 0, 0, 0, 1};
    };
    const Step steps[] = {
        {[](float x, float y, float z, float) { glTranslatef(x, y, z); }, translation},
        {[](float x, float y, float z, float) { glScalef(x, y, z); }, scaling},
        {[](float x, float y, float z, float a) { glRotatef(a, x, y, z); }, rotation},
        {[](float x, float, float, float a) { glRotatef(a, x, 0, 0); }, [](double x, double, double, double a) {
           return std::array<double, 16>{1, 0, 0, 0, 0, std::cos(a * M_PI / 180) , (x < 0 ? -1 : 1) * std::sin(a * M_PI / 180), 0,
                                         0, -(x < 0 ? -1 : 1) * std::sin(a * M_PI / 180), std::cos(a * M_PI / 180), 0, 0, 0, 0, 1};
         }},
        {[](float, float y, float, float a) { glRotatef(a, 0, y, 0); }, [](double, double y, double, double a) {
           double s = (y < 0 ? -1 : 1) * std::sin(a * M_PI / 180), c = std::cos(a * M_PI / 180);
           return std::array<double, 16>{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
         }},
        {[](float, float, float z, float a) { glRotatef(a, 0, 0, z); }, [](double, double, double z, double a) {
           double s = (z < 0 ? -1 : 1) * std::sin(a * M_PI / 180), c = std::cos(a * M_PI / 180);
           return std::array<double, 16>{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
         }},
    };
    for (const Step& step : steps) {
      glLoadMatrixf(start.data());
      step.apply(x, y, z, angle);
      expect_near(top(GL_MODELVIEW_MATRIX), product(as_double(start), step.reference(x, y, z, angle)), 1e-4);
      // The same from the identity: the short path that takes the builder's own matrix.
      glLoadIdentity();
      step.apply(x, y, z, angle);
      glMultMatrixf(start.data());
      expect_near(top(GL_MODELVIEW_MATRIX), product(step.reference(x, y, z, angle), as_double(start)), 1e-4);
    }
  }
}

TEST_F(MatrixStacks, FrustumAndItsRefusals) {
  glMatrixMode(GL_PROJECTION);
  glFrustumf(-1, 2, -0.5f, 1.5f, 1, 10);
  std::array<double, 16> want{2.0 / 3, 0, 0, 0, 0, 1, 0, 0, 1.0 / 3, 0.5, -11.0 / 9, -1, 0, 0, -20.0 / 9, 0};
  expect_near(top(GL_PROJECTION_MATRIX), want, 1e-6);
  struct { float l, r, b, t, n, f; } bad[] = {{1, 1, 0, 1, 1, 2}, {0, 1, 2, 2, 1, 2}, {0, 1, 0, 1, 2, 2},
                                             {0, 1, 0, 1, 0, 2}, {0, 1, 0, 1, 1, -2}};
  for (auto c : bad) {
    glFrustumf(c.l, c.r, c.b, c.t, c.n, c.f);
    EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  }
  expect_near(top(GL_PROJECTION_MATRIX), want, 1e-6);
  glGetFloatv(0x0BA9, nullptr);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
}

TEST_F(MatrixStacks, FixedPointEntriesConvertTheirArguments) {
  glTranslatex(65536, -32768, 3 << 16);
  glScalex(2 << 16, 2 << 16, 2 << 16);
  glRotatex(90 << 16, 0, 0, 65536);
  auto m = top(GL_MODELVIEW_MATRIX);
  EXPECT_NEAR(m[12], 1.0, 1e-6);
  EXPECT_NEAR(m[13], -0.5, 1e-6);
  EXPECT_NEAR(m[14], 3.0, 1e-6);
  EXPECT_NEAR(m[1], 2.0, 1e-5);
  EXPECT_NEAR(m[4], -2.0, 1e-5);
}

// The combined transform reproduces projection x modelview up to its one shared scale.
TEST_F(MatrixStacks, CombinedTransformKeepsTheProductsRatios) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> v(-3, 3);
  for (int round = 0; round < 50; ++round) {
    std::array<float, 16> p, mv;
    for (float& e : p) e = v(rng);
    for (float& e : mv) e = v(rng);
    Matrix P{}, MV{};
    for (int i = 0; i < 16; ++i) P.m[i] = std::bit_cast<Single>(p[i]), MV.m[i] = std::bit_cast<Single>(mv[i]);
    FixedTransform t = combine_transform(matrix_common_exponent(P), MV);
    auto want = product(as_double(p), as_double(mv));
    double biggest = 0;
    int at = 0;
    for (int i = 0; i < 16; ++i)
      if (std::fabs(want[i]) > biggest) biggest = std::fabs(want[i]), at = i;
    double unit = want[at] / std::ldexp(t.mantissa[at], -t.shift[at]);
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(std::ldexp(t.mantissa[i], -t.shift[i]) * unit, want[i], 1e-5 * biggest) << i;
  }
}

}  // namespace
