#include "gfx3d/raster/fixed_math.h"

#include "gfx3d/gl/gl_context.h"
#include "gfx3d/gl/math_tables.h"

namespace {
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;
}  // namespace

std::uint64_t reciprocal32(std::uint32_t v) {
  if (v == 0) return UINT64_MAX;
  // 2^63 fits the dividend: one exact division. (A Newton estimate scaled up by 2^(n - 1) left
  // errors that the final correction walked off one step at a time, for most of a frame's time.)
  return (std::uint64_t{1} << 63) / v;
}

std::uint32_t fraction_divide(std::uint32_t a, std::uint32_t b) {
  if (a >= b) return UINT32_MAX;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(a) << 32) / b);
}

std::int32_t edge_divide(std::int32_t a, std::int32_t b) {
  GlContext& c = gl_context();
  ++c.stats.quotients;
  if (b == 1) return a;
  if (b > 1 && b < kSmallDivisorEntries) {
    ++c.stats.table_quotients;
    std::uint64_t mag = a < 0 ? 0ull - static_cast<std::uint64_t>(static_cast<std::int64_t>(a)) : static_cast<std::uint64_t>(a);
    std::uint64_t q = (mag * kSmallDivisorTable[b]) >> 32;
    if (q * static_cast<std::uint64_t>(b) > mag) --q;  // the one correction step
    auto sq = static_cast<std::int64_t>(q);
    return static_cast<std::int32_t>(a < 0 ? -sq : sq);
  }
  return static_cast<std::int32_t>(static_cast<std::int64_t>(a) / b);
}

std::int32_t saturate32(std::int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}
