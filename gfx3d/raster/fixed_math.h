// Integer helpers of the draw path: reciprocals, fractions and exact small quotients.
#pragma once

#include <cstdint>

// 2^31 / v as 32.32 (that is, 2^63 / v), exact; all ones for 0.
std::uint64_t reciprocal32(std::uint32_t v);
// a / b as a 0.32 fraction for 0 <= a < b; all ones when a >= b.
std::uint32_t fraction_divide(std::uint32_t a, std::uint32_t b);
// The truncating quotient a / b (b > 0); small divisors go through the reciprocal table.
std::int32_t edge_divide(std::int32_t a, std::int32_t b);
// Saturates a 64-bit value to 32 bits.
std::int32_t saturate32(std::int64_t v);
