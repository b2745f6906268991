// The scene layer's fixed-point mathematics against the C library.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx3d/scene/c3d_math.h"

namespace {

double deg(std::int32_t a) { return a / 65536.0; }
std::int32_t fixed_deg(double d) { return static_cast<std::int32_t>(std::lround(d * 65536)); }
double unit(const C3dQuat& q) {
  double n = 0;
  for (auto c : q) n += (c / 16384.0) * (c / 16384.0);
  return std::sqrt(n);
}

TEST(SceneMath, SquareRootRoundsDown) {
  for (std::uint64_t n : {0ull, 1ull, 2ull, 3ull, 4ull, 15ull, 16ull, 17ull, 65535ull, 65536ull, 268435456ull, 268435455ull,
                          4294967295ull, 4294836225ull, 4294836224ull}) {
    const auto r = c3d_isqrt(static_cast<std::uint32_t>(n));
    EXPECT_LE(std::uint64_t{r} * r, n) << n;
    EXPECT_GT((std::uint64_t{r} + 1) * (r + 1), n) << n;
  }
  for (std::uint32_t n = 0; n < 200000; n += 7) {
    const auto r = c3d_isqrt(n);
    ASSERT_TRUE(std::uint64_t{r} * r <= n && (std::uint64_t{r} + 1) * (r + 1) > n) << n;
  }
}

// Each function over its whole domain, in steps, against the C library; the bounds are the
// accuracy the tables give (sine about 1/4000, the angles a few hundredths of a degree).
TEST(SceneMath, TrigonometryAgreesWithTheCLibrary) {
  struct Case {
    const char* name;
    double lo, hi, step, tolerance;
    double (*ours)(double);
    double (*reference)(double);
  };
  const Case cases[] = {
      {"sin", -800, 800, 0.37, 0.0004, [](double d) { return c3d_sin(fixed_deg(d)) / 65536.0; },
       [](double d) { return std::sin(d * M_PI / 180); }},
      {"cos", -400, 400, 0.41, 0.0004, [](double d) { return c3d_cos(fixed_deg(d)) / 65536.0; },
       [](double d) { return std::cos(d * M_PI / 180); }},
      {"acos", -0.98, 0.98, 0.0007, 0.16, [](double c) { return deg(c3d_acos(static_cast<std::int32_t>(std::lround(c * 65536)))); },
       [](double c) { return std::acos(c) * 180 / M_PI; }},
  };
  for (const Case& c : cases) {
    double worst = 0;
    for (double x = c.lo; x <= c.hi; x += c.step) worst = std::max(worst, std::abs(c.ours(x) - c.reference(x)));
    EXPECT_LT(worst, c.tolerance) << c.name;
  }
  // The last table segment bends toward the square-root shape of acos near 1 only roughly.
  for (double c = 0.98; c < 1; c += 0.0001)
    EXPECT_LT(std::abs(deg(c3d_acos(static_cast<std::int32_t>(std::lround(c * 65536)))) - std::acos(c) * 180 / M_PI), 1.0) << c;
  double worst = 0;
  for (double a = -179.9; a < 180; a += 0.61)
    for (double r : {1000.0, 30000.0}) {
      const auto y = static_cast<std::int32_t>(std::lround(r * std::sin(a * M_PI / 180) * 64));
      const auto x = static_cast<std::int32_t>(std::lround(r * std::cos(a * M_PI / 180) * 64));
      worst = std::max(worst, std::abs(deg(c3d_atan2(y, x)) - std::atan2(y, x) * 180 / M_PI));
    }
  EXPECT_LT(worst, 0.05) << "atan2";
  EXPECT_EQ(c3d_atan2(-5, 0), -C3D_DEG_90);
  EXPECT_EQ(c3d_atan2(5, 0), C3D_DEG_90);
  EXPECT_EQ(c3d_acos(65536), 0);
  EXPECT_EQ(c3d_atan2(7000, 7000), C3D_DEG_90 / 2);
}

TEST(SceneMath, HermiteEnds) {
  EXPECT_EQ(c3d_hermite(100, 5, 900, -7, 0), 100);
  EXPECT_EQ(c3d_hermite(300, 5000, 300, -7000, 40000), 300);
  EXPECT_NEAR(c3d_hermite(0, 0, 1000, 0, 65535), 1000, 1);
  EXPECT_NEAR(c3d_hermite(0, 0, 1000, 0, 32768), 500, 1);
}

TEST(SceneMath, SlerpBetweenOppositesTakesThePerpendicularAndStaysUnit) {
  const C3dQuat q = {3000, -8000, 5000, 12000};
  const C3dQuat n = quat_normalise(q);
  const C3dQuat m = {static_cast<std::int16_t>(-n[0]), static_cast<std::int16_t>(-n[1]), static_cast<std::int16_t>(-n[2]), static_cast<std::int16_t>(-n[3])};
  // The path runs from q to a quaternion perpendicular to it: a quarter of the way round at the end.
  for (int t : {16384, 32768, 65535}) {
    const C3dQuat r = quat_slerp(n, m, t);
    EXPECT_NEAR(unit(r), 1.0, 0.01) << t;
    EXPECT_NEAR(quat_dot(r, n) / 65536.0, std::cos(M_PI / 2 * t / 65536.0), 0.02) << t;
  }
  // And slerp between two rotations follows the C library's great circle.
  const double ang = 1.2;
  const C3dQuat a = {0, 0, 0, 16384};
  const C3dQuat b = {0, static_cast<std::int16_t>(std::lround(16384 * std::sin(ang / 2))), 0, static_cast<std::int16_t>(std::lround(16384 * std::cos(ang / 2)))};
  for (int t : {0, 16384, 32768, 49152, 65535}) {
    const C3dQuat r = quat_slerp(a, b, t);
    const double want = ang / 2 * t / 65536.0;
    EXPECT_NEAR(r[1] / 16384.0, std::sin(want), 0.003) << t;
    EXPECT_NEAR(r[3] / 16384.0, std::cos(want), 0.003) << t;
  }
}

TEST(SceneMath, NormaliseLeavesUnitQuaternionsAndNegatesTheRest) {
  const C3dQuat unit_q = {0, 0, 0, 16384};
  EXPECT_EQ(quat_normalise(unit_q), unit_q);
  const C3dQuat r = quat_normalise({0, 0, 0, 8000});
  EXPECT_NEAR(r[3], -16384, 2);
  EXPECT_EQ(quat_normalise({0, 0, 0, 0}), (C3dQuat{0, 0, 0, 0}));
  const C3dQuat big = quat_normalise({-32768, -32768, -32768, -32768});
  EXPECT_NEAR(unit(big), 1.0, 0.001);
}

TEST(SceneMath, LogAndExpAreInverse) {
  for (double ang : {0.3, 1.0, 2.0}) {
    const C3dQuat q = {static_cast<std::int16_t>(std::lround(16384 * std::sin(ang / 2) * 0.6)),
                       static_cast<std::int16_t>(std::lround(16384 * std::sin(ang / 2) * 0.8)), 0,
                       static_cast<std::int16_t>(std::lround(16384 * std::cos(ang / 2)))};
    const C3dQuat back = quat_exp(quat_log(q));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], q[i], 120) << ang << " " << i;
  }
}

TEST(SceneMath, RotationMatrixOfAQuarterTurn) {
  // 90 degrees about z: x goes to y.
  const C3dQuat q = {0, 0, 11585, 11585};
  const auto m = quat_matrix(q);
  EXPECT_NEAR(m[0], 0, 40);
  EXPECT_NEAR(m[1], 65536, 40);
  EXPECT_NEAR(m[4], -65536, 40);
  EXPECT_NEAR(m[10], 65536, 40);
  EXPECT_EQ(m[15], 65536);
}

}  // namespace
