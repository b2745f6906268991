/*
 * Integer arithmetic for the ball: a square root by Newton's iteration, trigonometry read from
 * tables, and line helpers. Sines and cosines are scaled so that 128 stands for 1, angles are
 * whole degrees, and slopes are in 1/64. The trigonometric functions fold an angle into the first
 * quadrant and read one cosine table. No state is kept between calls.
 */
#include "games/pinball/pinball_math.h"

#include <array>

namespace {

constexpr std::array<std::uint8_t, 91> kCos = {
    128, 127, 127, 127, 127, 127, 127, 127, 126, 126, 126, 125, 125, 124, 124, 123, 123, 122, 121, 121, 120, 119, 118,
    117, 116, 116, 115, 114, 113, 111, 110, 109, 108, 107, 106, 104, 103, 102, 100, 99,  98,  96,  95,  93,  92,  90,
    88,  87,  85,  83,  82,  80,  78,  77,  75,  73,  71,  69,  67,  65,  63,  62,  60,  58,  56,  54,  52,  50,  47,
    45,  43,  41,  39,  37,  35,  33,  30,  28,  26,  24,  22,  20,  17,  15,  13,  11,  8,   6,   4,   2,   0};

// Indexed by the cosine times 128, so entry 64 is 60 degrees.
constexpr std::array<std::uint8_t, 129> kArccos = {
    90, 89, 89, 88, 88, 87, 87, 86, 86, 85, 85, 85, 84, 84, 83, 83, 82, 82, 81, 81, 81, 80, 80, 79, 79, 78,
    78, 77, 77, 76, 76, 75, 75, 75, 74, 74, 73, 73, 72, 72, 71, 71, 70, 70, 69, 69, 68, 68, 67, 67, 67, 66,
    66, 65, 65, 64, 64, 63, 63, 62, 62, 61, 61, 60, 60, 59, 58, 58, 57, 57, 56, 56, 55, 55, 54, 54, 53, 53,
    52, 51, 51, 50, 50, 49, 48, 48, 47, 47, 46, 45, 45, 44, 44, 43, 42, 42, 41, 40, 40, 39, 38, 37, 37, 36,
    35, 34, 34, 33, 32, 31, 30, 29, 28, 28, 27, 26, 25, 23, 22, 21, 20, 19, 17, 16, 14, 12, 10, 7,  0};

std::int32_t t(std::int32_t d) { return kCos[static_cast<std::size_t>(d)]; }

// Folds into 1-360 and not 0-359, so full turns stay at 360: 370 gives 10 and 720 gives 360.
std::int32_t reduce_above(std::int32_t d) { return d > 360 ? (d - 1) % 360 + 1 : d; }

}  // namespace

std::int32_t pinball_isqrt(std::int64_t a) {
  if (a <= 0) return 0;
  if (a > PINBALL_ISQRT_MAX_ARG) return PINBALL_ISQRT_CAP;
  std::int64_t b = 1024;
  for (int i = 0; i < 100; ++i) {
    // The divisor cannot become 0: for a >= 1 and b >= 1 the quotient is at least 1. Just below a
    // square the values swing without settling (a = 3 goes 1, 2, 1), which is why the loop has a
    // limit.
    const std::int64_t c = (a + b * b) / (2 * b);
    if (c == b) break;
    b = c;
  }
  return static_cast<std::int32_t>(b);
}

std::int32_t pinball_cos(std::int32_t d) {
  d = reduce_above(d);
  // Adds as many full turns as needed: -10 gives 350, and -360 gives 0.
  if (d < 0) d += 360 * ((359 - d) / 360);
  if (d <= 90) return t(d);
  if (d <= 180) return -t(180 - d);
  if (d <= 270) return -t(d - 180);
  return t(360 - d);
}

std::int32_t pinball_sin(std::int32_t d) {
  d = reduce_above(d);
  // Unlike the cosine, negative angles are not folded but give 0.
  if (d < 0) return 0;
  if (d <= 90) return t(90 - d);
  if (d <= 180) return t(d - 90);
  if (d <= 270) return -t(270 - d);
  return -t(d - 270);
}

std::int32_t pinball_arccos(std::int32_t value) {
  // Only the low 16 bits count, so 0x10000 + 64 is read as 64.
  const auto v = static_cast<std::int16_t>(value);
  if (v >= 0 && v <= 128) return kArccos[static_cast<std::size_t>(v)];
  // arccos(-v) = 180 - arccos(v): -64 gives 120. Anything outside -127 to 128 gives 0.
  if (v >= -127 && v <= -1) return 180 - kArccos[static_cast<std::size_t>(-v)];
  return 0;
}

std::int32_t pinball_slope(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  const std::int64_t dx = static_cast<std::int64_t>(x2) - x1;
  if (dx == 0) return 0;  // never reached from checked tables
  return static_cast<std::int32_t>((static_cast<std::int64_t>(y2 - y1) * 64) / dx);
}

std::int32_t pinball_intercept(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  return static_cast<std::int32_t>(y1 - static_cast<std::int64_t>(x1) * pinball_slope(x1, y1, x2, y2) / 64);
}

// Cross product of the vectors (a,b)-(c,d) and (e,f)-(g,h); it is 0 when they are parallel.
std::int64_t pinball_cross(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t e,
                           std::int64_t f, std::int64_t g, std::int64_t h) {
  return (h - f) * (c - a) - (g - e) * (d - b);
}

// The signs tell on which side of the line (e,f)-(g,h) the points (a,b) and (c,d) lie. Opposite
// signs mean the line runs between them, 0 means a point is on it.
void pinball_cross_pair(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t e,
                        std::int64_t f, std::int64_t g, std::int64_t h, std::int64_t* first, std::int64_t* second) {
  *first = (a - e) * (h - f) - (b - f) * (g - e);
  *second = (c - e) * (h - f) - (d - f) * (g - e);
}
