#include "gfx3d/scene/c3d_math.h"

#include <cstdlib>

namespace {

// round(32767 sin(11.25 j)) for j = -1..9.
constexpr std::array<std::int32_t, 11> kSin = {-6393, 0, 6393, 12539, 18204, 23170, 27245, 30273, 32137, 32767, 32137};
// round(512 atan(j / 4) in degrees) for j = -1..5.
constexpr std::array<std::int32_t, 7> kAtan = {-7187, 0, 7187, 13601, 18877, 23040, 26286};
// acos(1 - 2^-k) in 1/512 degree, minus 60 degrees, k = 0..7, then 0 degrees.
constexpr std::array<std::int32_t, 9> kAcos = {15360, 0, -9518, -15895, -20294, -23367, -25527, -27051, -30720};

std::int16_t sat16(std::int64_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<std::int16_t>(v);
}

}  // namespace

std::uint32_t c3d_isqrt(std::uint32_t n) {
  std::uint32_t root = 0, bit = 1u << 30;
  while (bit > n) bit >>= 2;
  while (bit) {
    if (n >= root + bit) {
      n -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return root;
}

std::int32_t c3d_hermite(std::int32_t p0, std::int32_t m0, std::int32_t p1, std::int32_t m1, std::int32_t t) {
  if (t == 0 || p0 == p1) return p0;
  const std::int64_t t2 = (static_cast<std::int64_t>(t) * t) >> 16;
  const std::int64_t t3 = (t * t2) >> 16;
  std::int64_t r = m0 * ((t + t3 - 2 * t2) >> 2) + p1 * ((3 * t2 - 2 * t3) >> 2) +
                   p0 * ((2 * t3 - 3 * t2 + 65536) >> 2) + m1 * ((t3 - t2) >> 2);
  r += r < 0 ? -8192 : 8192;
  return static_cast<std::int32_t>(r >> 14);
}

std::int32_t c3d_sin(std::int32_t a) {
  std::int64_t x = a;
  bool negative = false;
  if (x < 0) {
    x = -x;
    negative = true;
  }
  if (x > C3D_DEG_360) x %= C3D_DEG_360;
  if (x >= C3D_DEG_180) {
    x -= C3D_DEG_180;
    negative = !negative;
  }
  if (x > C3D_DEG_90) x = C3D_DEG_180 - x;
  const std::int64_t u = (x * 364) >> 12;
  const int k = static_cast<int>(u >> 16);
  const auto f = static_cast<std::int32_t>(u & 0xFFFF);
  auto s = [](int j) { return kSin[static_cast<std::size_t>(j + 1)]; };
  const std::int32_t v = c3d_hermite(s(k), (s(k + 1) - s(k - 1)) / 2, s(k + 1), (s(k + 2) - s(k)) / 2, f) * 2;
  return negative ? -v : v;
}

std::int32_t c3d_cos(std::int32_t a) { return c3d_sin(static_cast<std::int32_t>((static_cast<std::int64_t>(a) + C3D_DEG_90) % C3D_DEG_360)); }

std::int32_t c3d_acos(std::int32_t c) {
  if (c >= 65536) return 0;
  if (c < 0) return C3D_DEG_180 - c3d_acos(c == INT32_MIN ? INT32_MAX : -c);
  int k = 0;
  if (c >= 65536 - 512) {
    k = 7;
  } else {
    for (int j = 6; j >= 0; --j)
      if (c >= 65536 - (65536 >> j)) {
        k = j;
        break;
      }
  }
  const std::int64_t step = std::int64_t{1} << (16 - k);
  std::int64_t f = (c - 65536 + step) << (k + 1);
  if (k == 7) f >>= 1;
  const std::int64_t p = 0x5555 - (c >> 4), q = 0x5555 + (c >> 4);
  auto A = [](int j) { return static_cast<std::int64_t>(kAcos[static_cast<std::size_t>(j)]); };
  const std::int64_t m0 = k == 0 ? -14700 : ((A(k) - A(k - 1)) * q + (A(k + 1) - A(k)) * p) >> 16;
  std::int64_t m1;
  if (k <= 5)
    m1 = ((A(k + 2) - A(k + 1)) * p + (A(k + 1) - A(k)) * q) >> 15;
  else if (k == 6)
    m1 = (A(8) - A(6)) >> 2;
  else
    m1 = 2 * (A(8) - A(7));
  const std::int32_t h = c3d_hermite(static_cast<std::int32_t>(A(k)), static_cast<std::int32_t>(m0),
                                     static_cast<std::int32_t>(A(k + 1)), static_cast<std::int32_t>(m1),
                                     static_cast<std::int32_t>(f));
  return (h + 30720) * 128;
}

std::int32_t c3d_atan2(std::int32_t yi, std::int32_t xi) {
  const std::int64_t y = yi, x = xi;
  auto neg = [](std::int64_t v) { return static_cast<std::int32_t>(v < -INT32_MAX ? INT32_MAX : -v); };
  if (x == 0) return y < 0 ? -C3D_DEG_90 : C3D_DEG_90;
  if (x < 0 && y >= 0) return C3D_DEG_180 - c3d_atan2(yi, neg(x));
  if (x < 0 && y < 0) return c3d_atan2(neg(y), neg(x)) - C3D_DEG_180;
  if (y < 0) return -c3d_atan2(neg(y), xi);
  if (x < y) return C3D_DEG_90 - c3d_atan2(xi, yi);
  const std::int64_t r = y * 32768 / ((x + 1) >> 1);
  const int k = static_cast<int>(r >> 14);
  if (k >= 4) return C3D_DEG_90 / 2;
  auto T = [](int j) { return kAtan[static_cast<std::size_t>(j + 1)]; };
  return c3d_hermite(T(k), (T(k + 1) - T(k - 1)) / 2, T(k + 1), (T(k + 2) - T(k)) / 2,
                     static_cast<std::int32_t>((r << 2) & 0xFFFF)) * 128;
}

std::int32_t quat_dot(const C3dQuat& a, const C3dQuat& b) {
  std::int64_t s = 0;
  for (int i = 0; i < 4; ++i) s += static_cast<std::int64_t>(a[i]) * b[i];
  return static_cast<std::int32_t>(s >> 12);
}

C3dQuat quat_mul(const C3dQuat& a, const C3dQuat& b) {
  auto m = [](std::int32_t u, std::int32_t v) { return (static_cast<std::int64_t>(u) * v) >> 14; };
  const std::int32_t ax = a[0], ay = a[1], az = a[2], aw = a[3], bx = b[0], by = b[1], bz = b[2], bw = b[3];
  return {sat16(m(aw, bx) + m(ax, bw) + m(ay, bz) - m(az, by)), sat16(m(aw, by) - m(ax, bz) + m(ay, bw) + m(az, bx)),
          sat16(m(aw, bz) + m(ax, by) - m(ay, bx) + m(az, bw)), sat16(m(aw, bw) - m(ax, bx) - m(ay, by) - m(az, bz))};
}

C3dQuat quat_conjugate(const C3dQuat& q) { return {sat16(-q[0]), sat16(-q[1]), sat16(-q[2]), q[3]}; }

C3dQuat quat_normalise(const C3dQuat& q) {
  std::uint64_t n = 0;
  for (auto c : q) n += static_cast<std::uint64_t>(static_cast<std::int64_t>(c) * c);
  if (n >= 265690000 && n <= 268468225) return q;
  const std::uint32_t root = c3d_isqrt(n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n));
  if (root == 0) return q;  // a zero quaternion has no direction to keep
  const std::int64_t k = -(std::int64_t{1} << 31) / root;
  C3dQuat r;
  for (int i = 0; i < 4; ++i) r[i] = sat16((q[i] * k) >> 17);
  return r;
}

C3dQuat quat_consistent(const C3dQuat& a, const C3dQuat& b) {
  if (quat_dot(a, b) >= 0) return b;
  return {sat16(-b[0]), sat16(-b[1]), sat16(-b[2]), sat16(-b[3])};
}

C3dQuat quat_slerp(const C3dQuat& a, const C3dQuat& b, std::int32_t t) {
  if (t == 0 || &a == &b) return a;
  const std::int32_t c = quat_dot(a, b);
  C3dQuat r;
  if (c > -65376 && c < 65376) {
    const std::int32_t theta = c3d_acos(c);
    const std::int64_t s = c3d_sin(theta);
    int f = 11;
    if (c > -32768) f = 15;
    else if (c > -56360) f = 14;
    else if (c > -63240) f = 13;
    else if (c > -64880) f = 12;
    const std::int32_t phi = static_cast<std::int32_t>((static_cast<std::int64_t>(t) * (theta >> 9)) >> 7);
    const std::int64_t wa = s ? (static_cast<std::int64_t>(c3d_sin(theta - phi)) << f) / s : (std::int64_t{1} << f);
    const std::int64_t wb = s ? (static_cast<std::int64_t>(c3d_sin(phi)) << f) / s : 0;
    for (int i = 0; i < 4; ++i) r[i] = sat16((wa * a[i] + wb * b[i]) >> f);
  } else if (c >= 65376) {
    const std::int64_t wa = 65536 - t, wb = t;
    for (int i = 0; i < 4; ++i) r[i] = sat16((wa * a[i] + wb * b[i]) >> 16);
  } else {
    const C3dQuat p = {sat16(-a[1]), a[0], sat16(-a[3]), a[2]};
    const std::int32_t quarter = static_cast<std::int32_t>((static_cast<std::int64_t>(C3D_DEG_90) * t) >> 16);
    const std::int64_t wa = c3d_sin(C3D_DEG_90 - quarter), wb = c3d_sin(quarter);
    for (int i = 0; i < 4; ++i) r[i] = sat16((wa * a[i] + wb * p[i]) >> 16);
  }
  if (c < -50000) r = quat_normalise(r);
  return r;
}

C3dQuat quat_log(const C3dQuat& q) {
  const std::int64_t vv = static_cast<std::int64_t>(q[0]) * q[0] + static_cast<std::int64_t>(q[1]) * q[1] +
                          static_cast<std::int64_t>(q[2]) * q[2];
  const std::int64_t v = c3d_isqrt(vv > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(vv));
  C3dQuat r{0, 0, 0, 0};
  if (v > 0) {
    const std::int64_t theta = c3d_atan2(static_cast<std::int32_t>(4 * v), 4 * q[3]);
    const std::int64_t k = ((theta * 71 + 2048) & ~std::int64_t{4095}) / (4 * v);
    for (int i = 0; i < 3; ++i) r[i] = sat16((k * q[i]) >> 14);
  }
  return r;
}

C3dQuat quat_exp(const C3dQuat& v) {
  const std::int64_t vv = static_cast<std::int64_t>(v[0]) * v[0] + static_cast<std::int64_t>(v[1]) * v[1] +
                          static_cast<std::int64_t>(v[2]) * v[2];
  const std::int64_t d = c3d_isqrt(vv > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(vv));
  const auto angle = static_cast<std::int32_t>((d * 58672) >> 6);
  const std::int64_t k = d == 0 ? 16384 : static_cast<std::int64_t>(c3d_sin(angle)) * 16384 / (16 * d);
  C3dQuat r;
  for (int i = 0; i < 3; ++i) r[i] = sat16((k * v[i]) >> 12);
  r[3] = sat16(c3d_sin(static_cast<std::int32_t>((static_cast<std::int64_t>(angle) + C3D_DEG_90) % C3D_DEG_360)) >> 2);
  return r;
}

std::array<std::int32_t, 16> quat_matrix(const C3dQuat& q) {
  auto m = [](std::int32_t u, std::int32_t v) { return static_cast<std::int32_t>((static_cast<std::int64_t>(u) * v) >> 11); };
  const std::int32_t x = q[0], y = q[1], z = q[2], w = q[3];
  std::array<std::int32_t, 16> r{};
  r[0] = 65536 - m(y, y) - m(z, z);
  r[1] = m(x, y) + m(z, w);
  r[2] = m(x, z) - m(y, w);
  r[4] = m(x, y) - m(z, w);
  r[5] = 65536 - m(x, x) - m(z, z);
  r[6] = m(y, z) + m(x, w);
  r[8] = m(x, z) + m(y, w);
  r[9] = m(y, z) - m(x, w);
  r[10] = 65536 - m(x, x) - m(y, y);
  r[15] = 65536;
  return r;
}
