// Fixed-point mathematics of the scene layer: angles in 16.16 degrees, quaternions in 2.14
// (x, y, z, w), interpolation fractions in 0.16. Every wide product is taken in 64 bits.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::int32_t C3D_DEG_90 = 0x5A0000;
inline constexpr std::int32_t C3D_DEG_180 = 0xB40000;
inline constexpr std::int32_t C3D_DEG_360 = 0x1680000;

using C3dQuat = std::array<std::int16_t, 4>;  // x, y, z, w

std::uint32_t c3d_isqrt(std::uint32_t n);
// Cubic Hermite from p0 to p1 with tangents m0, m1 at t in 0.16.
std::int32_t c3d_hermite(std::int32_t p0, std::int32_t m0, std::int32_t p1, std::int32_t m1, std::int32_t t);
// 16.16 degrees in, 16.16 out (1.0 is about 65534).
std::int32_t c3d_sin(std::int32_t a);
std::int32_t c3d_cos(std::int32_t a);
// 16.16 in, 16.16 degrees out.
std::int32_t c3d_acos(std::int32_t c);
std::int32_t c3d_atan2(std::int32_t y, std::int32_t x);

// Quaternions.
std::int32_t quat_dot(const C3dQuat& a, const C3dQuat& b);  // 16.16
C3dQuat quat_mul(const C3dQuat& a, const C3dQuat& b);
C3dQuat quat_conjugate(const C3dQuat& q);
C3dQuat quat_normalise(const C3dQuat& q);
// b negated when it lies in the other hemisphere from a.
C3dQuat quat_consistent(const C3dQuat& a, const C3dQuat& b);
C3dQuat quat_slerp(const C3dQuat& a, const C3dQuat& b, std::int32_t t);
C3dQuat quat_log(const C3dQuat& q);
C3dQuat quat_exp(const C3dQuat& v);
// 16.16 column-order rotation matrix; translation elements left 0, element 15 1.0.
std::array<std::int32_t, 16> quat_matrix(const C3dQuat& q);
