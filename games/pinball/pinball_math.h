// The pinball game's integer arithmetic: square root, degree trigonometry from tables, and the
// line helpers of the collision code (slopes in 1/64, cross values). Products are taken in 64
// bits and truncated toward zero, so table data far outside the built-in tables cannot
// overflow. Pure functions.
#pragma once
#include <cstdint>

inline constexpr std::int32_t PINBALL_ISQRT_MAX_ARG = 67108863;
inline constexpr std::int32_t PINBALL_ISQRT_CAP = 8192;

std::int32_t pinball_isqrt(std::int64_t a);
std::int32_t pinball_cos(std::int32_t degrees);
std::int32_t pinball_sin(std::int32_t degrees);
std::int32_t pinball_arccos(std::int32_t v);

// ((y2 - y1) * 64) / (x2 - x1); callers never pass x1 == x2 (tables with such segments where a
// slope is taken are refused when built).
std::int32_t pinball_slope(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
std::int32_t pinball_intercept(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// (h - f)(c - a) - (g - e)(d - b)
std::int64_t pinball_cross(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t e,
                           std::int64_t f, std::int64_t g, std::int64_t h);
// (a - e)(h - f) - (b - f)(g - e) and (c - e)(h - f) - (d - f)(g - e)
void pinball_cross_pair(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t e,
                        std::int64_t f, std::int64_t g, std::int64_t h, std::int64_t* first, std::int64_t* second);
