// The software singles against the machine's own singles in round-toward-zero mode.
#include "gfx3d/gl/soft_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <random>

namespace {

float f(Single s) { return std::bit_cast<float>(s); }
Single s(float v) { return std::bit_cast<Single>(v); }

// Hardware arithmetic in round-toward-zero, kept out of the compiler's constant folding.
struct TowardZero {
  int saved = std::fegetround();
  TowardZero() { std::fesetround(FE_TOWARDZERO); }
  ~TowardZero() { std::fesetround(saved); }
};
Single hw_add(Single a, Single b) {
  volatile float x = f(a), y = f(b);
  volatile float r = x + y;
  return s(r);
}
Single hw_mul(Single a, Single b) {
  volatile float x = f(a), y = f(b);
  volatile float r = x * y;
  return s(r);
}
Single hw_div(Single a, Single b) {
  volatile float x = f(a), y = f(b);
  volatile float r = x / y;
  return s(r);
}

// Random normal singles with exponent fields in [lo, hi].
Single random_single(std::mt19937& rng, int lo, int hi) {
  std::uniform_int_distribution<int> e(lo, hi);
  std::uniform_int_distribution<std::uint32_t> m(0, 0x7FFFFF), sign(0, 1);
  return sign(rng) << 31 | static_cast<std::uint32_t>(e(rng)) << 23 | m(rng);
}

// Beyond the largest finite single (the machine gives that value in this rounding mode).
bool overflows(double exact) { return std::fabs(exact) >= std::ldexp(1.0, 128); }

// What the engine's sum must be: the machine's, except where the engine's own rules differ.
Single expected_sum(Single a, Single b) {
  if (sf_is_zero(a)) return sf_is_zero(b) ? 0 : b;
  if (sf_is_zero(b)) return a;
  Single big = (a & 0x7FFFFFFF) >= (b & 0x7FFFFFFF) ? a : b, small = big == a ? b : a;
  if (sf_exponent(big) - sf_exponent(small) > 23) return big;
  Single r = hw_add(a, b);
  if (overflows(static_cast<double>(f(a)) + f(b))) return (r & kSingleSign) | kSingleLargest;
  if (sf_is_zero(r)) return 0;
  return r;
}

Single expected_product(Single a, Single b) {
  if (sf_is_zero(a) || sf_is_zero(b)) return 0;
  Single r = hw_mul(a, b);
  if (overflows(static_cast<double>(f(a)) * f(b)) || sf_is_zero(r)) return 0;
  return r;
}

TEST(SoftFloat, AdditionCases) {
  TowardZero rz;
  struct { Single a, b, want; } cases[] = {
      {kSingleOne, kSingleOne, 0x40000000},
      {kSingleOne, kSingleMinusOne, 0},                  // equal magnitudes give +0
      {0x7F7FFFFF, 0x7F7FFFFF, kSingleLargest},          // overflow: largest finite
      {0xFF7FFFFF, 0xFF000000, 0xFF7FFFFF},
      {kSingleOne, 0x33000000, kSingleOne},              // 24 octaves apart: the larger
      {kSingleOne, 0xB3000000, kSingleOne},              // even when the truncated sum would be lower
      {0x01000000, kSingleOne, kSingleOne},              // at the zero limit: counts as zero
      {0x01000001, 0x81000000, 0x01000001},
      {0x3F800001, 0xBF800000, 0x34000000},              // cancellation renormalises
      {0x40400000, 0xBF7FFFFF, 0x40000000},              // 3 - 0.99999994 truncates to 2.0000000
  };
  for (auto c : cases) EXPECT_EQ(sf_add(c.a, c.b), c.want) << std::hex << c.a << " + " << c.b;
}

TEST(SoftFloat, AdditionAgreesWithTheMachine) {
  TowardZero rz;
  std::mt19937 rng(11);
  for (int i = 0; i < 200000; ++i) {
    // Mostly close exponents, where the alignment and renormalisation matter.
    int base = std::uniform_int_distribution<int>(3, 254)(rng);
    int spread = i % 4 == 0 ? 40 : 3;
    Single a = random_single(rng, base, base);
    Single b = random_single(rng, std::max(3, base - spread), std::min(254, base + spread));
    ASSERT_EQ(sf_add(a, b), expected_sum(a, b)) << std::hex << a << " + " << b;
  }
}

TEST(SoftFloat, MultiplicationCases) {
  TowardZero rz;
  struct { Single a, b, want; } cases[] = {
      {0x40000000, 0x40400000, 0x40C00000},
      {0x7F000000, 0x40000000, 0},             // overflow gives 0
      {0x7F7FFFFF, 0x7F7FFFFF, 0},
      {0x00800000, 0x3F000000, 0},             // underflow gives 0
      {0x01000000, 0x7F000000, 0},             // at the zero limit: zero
      {kSingleMinusOne, 0x40490FDB, 0xC0490FDB},
  };
  for (auto c : cases) EXPECT_EQ(sf_mul(c.a, c.b), c.want) << std::hex << c.a << " * " << c.b;
}

TEST(SoftFloat, MultiplicationAgreesWithTheMachine) {
  TowardZero rz;
  std::mt19937 rng(12);
  for (int i = 0; i < 200000; ++i) {
    Single a = random_single(rng, 3, 254), b = random_single(rng, 3, 254);
    ASSERT_EQ(sf_mul(a, b), expected_product(a, b)) << std::hex << a << " * " << b;
  }
}

int ulps(Single a, Single b) { return std::abs(static_cast<int>(a & 0x7FFFFFFF) - static_cast<int>(b & 0x7FFFFFFF)); }

TEST(SoftFloat, ReciprocalWithinTwoUnitsBelowTheMachine) {
  TowardZero rz;
  struct { Single a, want; } exact[] = {
      {kSingleOne, kSingleOne}, {0x40000000, 0x3F000000}, {0xC1000000, 0xBE000000},
      {0x7F000000, 0x00800000 /* counts as zero */}, {0x7F400000, 0}, {0, 0},
  };
  for (auto c : exact) {
    Single r = sf_reciprocal(c.a);
    if (sf_is_zero(c.want)) EXPECT_TRUE(sf_is_zero(r)) << std::hex << c.a;
    else EXPECT_EQ(r, c.want) << std::hex << c.a;
  }
  std::mt19937 rng(13);
  for (int i = 0; i < 100000; ++i) {
    Single a = random_single(rng, 4, 250);
    Single want = hw_div(kSingleOne, a);
    Single got = sf_reciprocal(a);
    ASSERT_EQ(got & kSingleSign, want & kSingleSign) << std::hex << a;
    ASSERT_LE(ulps(got, want), 2) << std::hex << a << " got " << got << " want " << want;
  }
}

TEST(SoftFloat, ReciprocalSquareRootWithinOneStepOfTheSeed) {
  TowardZero rz;
  struct { Single a, want; } cases[] = {{0x69800000, 0}, {0x7F000000, 0}, {0, 0}, {0xBF800000, 0}};
  for (auto c : cases) EXPECT_EQ(sf_rsqrt(c.a), c.want) << std::hex << c.a;
  std::mt19937 rng(14);
  for (int i = 0; i < 100000; ++i) {
    Single a = random_single(rng, 4, 210) & 0x7FFFFFFF;
    double want = 1.0 / std::sqrt(static_cast<double>(f(a)));
    double got = f(sf_rsqrt(a));
    // One Newton step from a 64-entry seed per octave leaves about 15 good bits.
    ASSERT_NEAR(got / want, 1.0, 1.0 / 8192) << std::hex << a;
  }
}

TEST(SoftFloat, SineFollowsTheSeries) {
  TowardZero rz;
  struct { Single a, want; } cases[] = {
      {0, 0},
      {0x3B000000, 0x3B000000},  // below 0.005 the argument itself
      {0xBB000000, 0xBB000000},
  };
  for (auto c : cases) EXPECT_EQ(sf_sin(c.a), c.want) << std::hex << c.a;
  std::mt19937 rng(15);
  std::uniform_real_distribution<float> angle(-20.0f, 20.0f);
  for (int i = 0; i < 100000; ++i) {
    Single a = s(angle(rng));
    double x = f(a);
    ASSERT_NEAR(f(sf_sin(a)), std::sin(x), 2e-5) << x;
    ASSERT_NEAR(f(sf_cos(a)), std::cos(x), 2e-5) << x;
    ASSERT_EQ(sf_sin(sf_neg(a)), sf_neg(sf_sin(a)));
    ASSERT_EQ(sf_cos(sf_neg(a)), sf_cos(a));
  }
}

TEST(SoftFloat, IntegerAndFixedConversions) {
  TowardZero rz;
  struct { std::int32_t v; Single from_int, from_fixed; } cases[] = {
      {0, 0, 0},
      {1, 0x3F800000, 0x37800000},
      {-65536, 0xC7800000, 0xBF800000},
      {16777215, 0x4B7FFFFF, 0x437FFFFF},
      {16777217, 0x4B800000, 0x43800000},  // truncated
      {-16777219, 0xCB800001, 0xC3800001},
      {INT32_MIN, 0xCF000000, 0xC7000000},
  };
  for (auto c : cases) {
    EXPECT_EQ(sf_from_int(c.v), c.from_int) << c.v;
    EXPECT_EQ(sf_from_fixed(c.v), c.from_fixed) << c.v;
    volatile float hw = static_cast<float>(c.v);  // the machine truncates too in this mode
    EXPECT_EQ(sf_from_int(c.v), s(hw)) << c.v;
  }
}

}  // namespace
