// One vertex on its way from the arrays to the rasteriser, and the small cache of them that
// lives at the start of the context memory.
#pragma once

#include <array>
#include <cstdint>

enum : std::uint32_t {
  RV_OUTCODES = 0x3F,
  RV_TRANSFORMED = 0x40,
  RV_PROJECTED = 0x80,
  RV_ATTRIBUTES = 0x100,
  RV_MADE = 0x200,
};
inline constexpr std::int32_t kMadeVertexIndex = 0x7FFFFFFF;
inline constexpr std::int32_t kWeightOne = 0x40000000;  // 1.0 in 2.30

struct RasterVertex {
  std::uint32_t flags;
  std::int32_t source;
  std::int32_t x, y;  // window position, 22.10
  std::int32_t z;     // 28-bit fraction of the depth range
  std::array<std::uint8_t, 4> front, back;
  std::int32_t s, t;  // 2^24 = the whole texture
  std::array<std::int32_t, 4> clip;
  std::array<std::int32_t, 3> object;
  std::int32_t weight_b, weight_c;  // 2.30, relative to the submitted triangle
  std::uint8_t fog;
  std::uint8_t guard;
  std::uint8_t w_exponent;
  std::uint32_t w_mantissa;
};

inline constexpr int kVertexCacheSets = 4;
inline constexpr int kVertexCacheWays = 4;

struct VertexCache {
  std::uint32_t lock_mask;  // bit 4 * set + way
  std::array<std::array<RasterVertex, kVertexCacheWays>, kVertexCacheSets> way;
  std::array<std::uint8_t, kVertexCacheSets> round_robin;
};
