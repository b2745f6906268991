#include "gfx3d/gl/soft_float.h"

#include <utility>

#include "gfx3d/gl/math_tables.h"

namespace {

constexpr std::uint32_t kImplicit = 0x800000;
constexpr std::uint32_t kMantissa = 0x7FFFFF;

constexpr Single pack(std::uint32_t sign, int exponent, std::uint32_t mantissa24) {
  return sign | (static_cast<std::uint32_t>(exponent) << 23) | (mantissa24 & kMantissa);
}

int leading_zeros32(std::uint32_t v) {
  if (v >> 24) return kLeadingZeroTable[v >> 24];
  if (v >> 16) return 8 + kLeadingZeroTable[v >> 16];
  if (v >> 8) return 16 + kLeadingZeroTable[v >> 8];
  return 24 + kLeadingZeroTable[v];
}

// Mantissa with its implicit bit and 7 guard bits; the lowest guard bit is sticky, so the
// final truncation is exactly a rounding toward zero of the true result.
std::uint32_t aligned(Single a, int shift) {
  std::uint32_t m = ((a & kMantissa) | kImplicit) << 7;
  if (shift == 0) return m;
  std::uint32_t lost = m & ((1u << shift) - 1);
  return (m >> shift) | (lost ? 1u : 0u);
}

Single normalised(std::uint32_t sign, int exponent, std::uint32_t m) {
  // m carries 7 guard bits; its leading one belongs at bit 30.
  int shift = leading_zeros32(m) - 1;
  exponent -= shift;
  if (exponent <= 0) return 0;
  m <<= shift;
  Single r = pack(sign, exponent, m >> 7);
  return sf_is_zero(r) ? 0 : r;
}

}  // namespace

Single sf_add(Single a, Single b) {
  if (sf_is_zero(b)) return sf_is_zero(a) ? 0 : a;
  if (sf_is_zero(a)) return b;
  if ((a & 0x7FFFFFFF) < (b & 0x7FFFFFFF)) std::swap(a, b);
  int ea = sf_exponent(a), eb = sf_exponent(b);
  int d = ea - eb;
  if (d > 23) return a;
  std::uint32_t ma = aligned(a, 0), mb = aligned(b, d);
  std::uint32_t sign = a & kSingleSign;
  if ((a ^ b) & kSingleSign) {
    std::uint32_t diff = ma - mb;
    if (diff == 0) return 0;
    return normalised(sign, ea, diff);
  }
  std::uint32_t sum = ma + mb;
  if (sum & 0x80000000u) {
    sum >>= 1;  // the sticky bit may fall off here; it was below the kept bits anyway
    if (++ea >= 255) return sign | kSingleLargest;
  }
  return pack(sign, ea, sum >> 7);
}

Single sf_sub(Single a, Single b) { return sf_add(a, sf_neg(b)); }

Single sf_mul(Single a, Single b) {
  if (sf_is_zero(a) || sf_is_zero(b)) return 0;
  std::uint64_t p = static_cast<std::uint64_t>((a & kMantissa) | kImplicit) * ((b & kMantissa) | kImplicit);
  auto high = static_cast<std::uint32_t>(p >> 16);
  int e = sf_exponent(a) + sf_exponent(b) - 127;
  std::uint32_t m;
  if (high & 0x80000000u) {
    m = high >> 8;
    ++e;
  } else {
    m = high >> 7;
  }
  if (e < 0 || e > 254) return 0;
  Single r = pack((a ^ b) & kSingleSign, e, m);
  return sf_is_zero(r) ? 0 : r;
}

Single sf_reciprocal(Single a) {
  if (sf_is_zero(a)) return 0;
  int e = sf_exponent(a);
  std::uint32_t sign = a & kSingleSign;
  std::uint32_t frac = a & kMantissa;
  if (frac == 0) {
    int r = 254 - e;
    if (r <= 0) return 0;
    Single v = pack(sign, r, 0);
    return sf_is_zero(v) ? 0 : v;
  }
  // m in 1.23, y ~ 1/m in 2.30.
  std::uint64_t m = frac | kImplicit;
  std::uint64_t y = static_cast<std::uint64_t>(kReciprocalSeedTable[frac >> 15]) << 14;
  for (int step = 0; step < 2; ++step) {
    std::uint64_t p = (m * y) >> 23;  // m y in 2.30, about 1.0
    y = (y * ((std::uint64_t{2} << 30) - p)) >> 30;
  }
  // 1/m lies in (0.5, 1): its mantissa is y doubled, one exponent lower than 254 - e.
  int r = 253 - e;
  if (r <= 0) return 0;
  std::uint32_t m24 = static_cast<std::uint32_t>(y >> 6);
  if (m24 >= (kImplicit << 1)) {  // y reached 1.0: keep the largest mantissa below it
    m24 = (kImplicit << 1) - 1;
  }
  if (m24 < kImplicit) m24 = kImplicit;
  Single v = pack(sign, r, m24);
  return sf_is_zero(v) ? 0 : v;
}

Single sf_rsqrt(Single a) {
  if (sf_is_zero(a) || (a & kSingleSign)) return 0;
  if (a >= 0x69800000) return 0;  // 2^84
  int k = sf_exponent(a) - 127;
  bool odd = k & 1;
  std::uint32_t frac = a & kMantissa;
  // x = m 2^(k - odd), m in [1, 4) as 2.30; y ~ 1/sqrt(m) in 1.31 ... kept in 2.30.
  std::uint64_t m = static_cast<std::uint64_t>(frac | kImplicit) << (7 + (odd ? 1 : 0));
  std::uint64_t y = static_cast<std::uint64_t>(kRsqrtSeedTable[(odd ? 64 : 0) | (frac >> 17)]) << 14;
  // y (3 - m y^2) / 2
  std::uint64_t y2 = (y * y) >> 30;
  std::uint64_t my2 = (m * y2) >> 30;
  std::int64_t t = static_cast<std::int64_t>(std::uint64_t{3} << 30) - static_cast<std::int64_t>(my2);
  if (t < 0) t = 0;
  y = (y * static_cast<std::uint64_t>(t)) >> 31;
  // result = y 2^(-(k - odd) / 2), y in (0.5, 1]
  int half = -((k - (odd ? 1 : 0)) / 2);
  if (y == 0) return 0;
  int e = 127 + half;
  // normalise y (2.30) to 1.23 with the exponent
  while (y < (std::uint64_t{1} << 30)) {
    y <<= 1;
    --e;
  }
  while (y >= (std::uint64_t{2} << 30)) {
    y >>= 1;
    ++e;
  }
  if (e <= 0 || e > 254) return 0;
  Single v = pack(0, e, static_cast<std::uint32_t>(y >> 7));
  return sf_is_zero(v) ? 0 : v;
}

Single sf_trunc(Single a) {
  int e = sf_exponent(a) - 127;
  if (e < 0 || sf_is_zero(a)) return 0;
  if (e >= 23) return a;
  return a & ~(kMantissa >> e);
}

bool sf_less(Single a, Single b) {
  if (sf_is_zero(a)) a = 0;
  if (sf_is_zero(b)) b = 0;
  bool na = a & kSingleSign, nb = b & kSingleSign;
  if (na != nb) return na && ((a | b) & 0x7FFFFFFF);
  if (na) return (a & 0x7FFFFFFF) > (b & 0x7FFFFFFF);
  return a < b;
}

namespace {

constexpr Single kTwoPi = 0x40C90FDA;
constexpr Single kInvTwoPi = 0x3E22F983;
constexpr Single kPi = 0x40490FDB;
constexpr Single kHalfPi = 0x3FC90FDB;
constexpr Single kThreeHalfPi = 0x4096CBE4;
constexpr Single kSmallAngle = 0x3BA3D70A;
// -1/6, -1/20, -1/42, -1/72
constexpr Single kTaylorRatios[] = {0xBE2AAAAB, 0xBD4CCCCD, 0xBCC30C31, 0xBC638E39};

}  // namespace

Single sf_sin(Single x) {
  if (sf_is_zero(x)) return 0;
  if (x & kSingleSign) return sf_neg(sf_sin(sf_neg(x)));
  if (x > kTwoPi) {
    Single turns = sf_mul(x, kInvTwoPi);
    x = sf_mul(sf_sub(turns, sf_trunc(turns)), kTwoPi);
    if (sf_is_zero(x)) return 0;
  }
  if (x > kHalfPi) {
    x = (x <= kThreeHalfPi) ? sf_sub(kPi, x) : sf_sub(x, kTwoPi);
  }
  if ((x & 0x7FFFFFFF) < kSmallAngle) return x;
  Single x2 = sf_mul(x, x);
  Single term = x, sum = x;
  for (Single ratio : kTaylorRatios) {
    term = sf_mul(sf_mul(term, x2), ratio);
    sum = sf_add(sum, term);
  }
  return sum;
}

// Through |x|, so cos(-x) is exactly cos(x).
Single sf_cos(Single x) { return sf_sin(sf_add(x & 0x7FFFFFFF, kHalfPi)); }

Single sf_from_int(std::int32_t v) {
  if (v == 0) return 0;
  std::uint32_t sign = v < 0 ? kSingleSign : 0;
  std::uint32_t mag = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  int top = 31 - leading_zeros32(mag);
  std::uint32_t m = top >= 23 ? mag >> (top - 23) : mag << (23 - top);
  return pack(sign, 127 + top, m);
}

Single sf_from_fixed(std::int32_t v) {
  Single s = sf_from_int(v);
  if (s == 0) return 0;
  Single r = s - (16u << 23);
  return sf_is_zero(r) ? 0 : r;
}

std::int32_t sf_to_int(Single a) {
  if (sf_is_zero(a)) return 0;
  int e = sf_exponent(a) - 127;
  if (e < 0) return 0;
  bool neg = a & kSingleSign;
  if (e >= 31) return neg ? INT32_MIN : INT32_MAX;
  std::uint32_t m = (a & kMantissa) | kImplicit;
  std::uint32_t v = e >= 23 ? m << (e - 23) : m >> (23 - e);
  return neg ? -static_cast<std::int32_t>(v) : static_cast<std::int32_t>(v);
}
