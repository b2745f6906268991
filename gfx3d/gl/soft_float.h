// Single-precision arithmetic on IEEE bit patterns with integer operations only: the matrix
// code never touches the floating-point unit. Results are truncated toward zero; no infinity,
// NaN or denormal is ever produced, and a magnitude at or below 0x01000000 counts as zero.
#pragma once

#include <cstdint>

using Single = std::uint32_t;  // an IEEE single as its bit pattern

inline constexpr Single kSingleZero = 0;
inline constexpr Single kSingleOne = 0x3F800000;
inline constexpr Single kSingleMinusOne = 0xBF800000;
inline constexpr Single kSingleLargest = 0x7F7FFFFF;
inline constexpr Single kSingleSign = 0x80000000;
// Magnitudes at or below this count as zero.
inline constexpr Single kSingleZeroLimit = 0x01000000;

inline constexpr bool sf_is_zero(Single a) { return (a & 0x7FFFFFFF) <= kSingleZeroLimit; }
inline constexpr Single sf_neg(Single a) { return a ^ kSingleSign; }
inline constexpr int sf_exponent(Single a) { return static_cast<int>((a >> 23) & 0xFF); }

// A sum overflowing the exponent gives the largest finite value of its sign; operands whose
// exponents differ by more than 23 give the larger one.
Single sf_add(Single a, Single b);
Single sf_sub(Single a, Single b);
// A product whose exponent leaves 0..254 gives 0, overflow and underflow alike.
Single sf_mul(Single a, Single b);
// Seed table and two Newton steps; a power of two is exact; underflow and zero give 0.
Single sf_reciprocal(Single a);
// Seed table and one Newton step; inputs of 2^84 or more, zero and negatives give 0.
Single sf_rsqrt(Single a);
// Taylor series to the ninth power after folding into -pi/2 .. pi/2.
Single sf_sin(Single radians);
Single sf_cos(Single radians);
// Exact below 2^24 in magnitude, truncated above.
Single sf_from_int(std::int32_t v);
// 16.16 fixed point, exactly v / 65536 truncated toward zero.
Single sf_from_fixed(std::int32_t v);
// Toward zero, saturating at the int32 limits.
std::int32_t sf_to_int(Single a);
// The integer part, toward zero.
Single sf_trunc(Single a);
bool sf_less(Single a, Single b);
