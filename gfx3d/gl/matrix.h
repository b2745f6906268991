// 4x4 matrices of singles in column order with a classification word, the specialised
// multiplications and the fixed-point forms the draw path transforms with.
#pragma once

#include <array>
#include <cstdint>

#include "gfx3d/gl/soft_float.h"

// Two bits per element, element 0 lowest: 0 any value, 1 zero, 2 one, 3 minus one; 0 means
// not classified.
enum : std::uint32_t {
  kClassUnknown = 0,
  kClassIdentity = 0x95655956,
  kClassTranslation = 0x80655956,
  kClassScale = 0x95455154,
  kClassRotateX = 0x95414156,
  kClassRotateY = 0x95445944,
  kClassRotateZ = 0x95655050,
  kClassRotation = 0x95404040,
  kClassFrustum = 0x45C05154,
};

struct Matrix {
  std::array<Single, 16> m;  // element 4 * column + row
  std::uint32_t cls;
};

inline constexpr int kMatrixElements = 16;

std::uint32_t classify_element(Single v);
std::uint32_t classify_matrix(const Matrix& m);
Matrix matrix_identity();
// top = top x m.
void matrix_multiply(Matrix& top, const Matrix& m);

// Projection and texture matrices as 32-bit mantissas sharing the largest exponent:
// element value = mantissa x 2^(exponent - 157).
struct CommonExponentMatrix {
  std::array<std::int32_t, 16> mantissa;
  int exponent;
};
CommonExponentMatrix matrix_common_exponent(const Matrix& m);

// projection x modelview as 16 mantissas with right shifts: element value is
// (mantissa >> shift) times one scale shared by all sixteen.
struct FixedTransform {
  std::array<std::int32_t, 16> mantissa;
  std::array<std::uint8_t, 16> shift;
};
FixedTransform combine_transform(const CommonExponentMatrix& projection, const Matrix& modelview);
