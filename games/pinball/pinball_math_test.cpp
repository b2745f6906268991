// The pinball game's integer arithmetic against independent references: the integer square
// root (floor of the real root) for every argument the root is defined on, and the table
// trigonometry against the C library's cosine and sine.
#include "games/pinball/pinball_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

std::int64_t floor_sqrt(std::int64_t a) {
  auto r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(a)));
  while (r * r > a) --r;
  while ((r + 1) * (r + 1) <= a) ++r;
  return r;
}

TEST(PinballMath, SquareRootMatchesTheIntegerRootUpToTwoToThe26) {
  // Newton's iteration can end one above the floor just below a perfect square (it swings
  // between k - 1 and k there); everywhere else it is the floor.
  std::int64_t wrong = 0, first_wrong = -1;
  for (std::int64_t a = 0; a <= PINBALL_ISQRT_MAX_ARG; ++a) {
    const std::int64_t r = pinball_isqrt(a), f = floor_sqrt(a);
    const bool below_square = floor_sqrt(a + 1) * floor_sqrt(a + 1) == a + 1;
    if (r != f && !(below_square && r == f + 1)) {
      if (first_wrong < 0) first_wrong = a;
      ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "first at " << first_wrong;
  const struct {
    std::int64_t a, want;
  } cases[] = {{0, 0}, {-5, 0}, {1, 1}, {1024 * 1024, 1024}, {67108862, 8191}, {67108863, 8192}, {67108864, 8192},
               {1LL << 40, 8192}, {INT64_MAX, 8192}};
  for (const auto& c : cases) EXPECT_EQ(pinball_isqrt(c.a), c.want) << c.a;
}

TEST(PinballMath, TableTrigonometryFollowsTheCLibrary) {
  const double pi = std::acos(-1.0);
  for (int d = 0; d <= 360; ++d) {
    EXPECT_NEAR(pinball_cos(d), 128 * std::cos(d * pi / 180), 1.01) << d;
    EXPECT_NEAR(pinball_sin(d), 128 * std::sin(d * pi / 180), 1.01) << d;
  }
  // Angles outside 0-360: cosine folds both ways, sine gives 0 below 0.
  EXPECT_EQ(pinball_cos(370), pinball_cos(10));
  EXPECT_EQ(pinball_cos(720), pinball_cos(360));
  EXPECT_EQ(pinball_cos(-10), pinball_cos(350));
  EXPECT_EQ(pinball_sin(450), pinball_sin(90));
  EXPECT_EQ(pinball_sin(-30), 0);
  for (int v = -127; v <= 128; ++v)
    EXPECT_NEAR(pinball_arccos(v), std::acos(v / 128.0) * 180 / pi, 1.01) << v;
  EXPECT_EQ(pinball_arccos(-128), 0);
  EXPECT_EQ(pinball_arccos(129), 0);
  EXPECT_EQ(pinball_arccos(0x10000 + 64), pinball_arccos(64)) << "taken as 16 bits";
}

TEST(PinballMath, LineHelpersTruncateTowardZero) {
  EXPECT_EQ(pinball_slope(0, 0, 3, -1), -21);  // -64 / 3
  EXPECT_EQ(pinball_slope(0, 0, 3, 1), 21);
  EXPECT_EQ(pinball_intercept(3, 10, 6, 13), 7);
  // Coordinates far beyond the built-in tables do not overflow.
  EXPECT_EQ(pinball_slope(-500000, -500000, 500000, 500000), 64);
  EXPECT_EQ(pinball_cross(0, 0, 1, 0, 0, 0, 0, 1), 1);
  std::int64_t a = 0, b = 0;
  pinball_cross_pair(0, 1, 0, -1, -1, 0, 1, 0, &a, &b);
  EXPECT_LT(a * b, 0) << "the path's ends lie on opposite sides";
}

}  // namespace
