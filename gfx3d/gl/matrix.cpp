#include "gfx3d/gl/matrix.h"

#include <algorithm>

namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

enum : std::uint32_t { kAny = 0, kZero = 1, kOne = 2, kMinusOne = 3 };

std::uint32_t element_class(std::uint32_t cls, int i) { return (cls >> (2 * i)) & 3; }

Single class_constant(std::uint32_t c) {
  return c == kOne ? kSingleOne : c == kMinusOne ? kSingleMinusOne : kSingleZero;
}

// a x b where the classes of the factors are known: a zero factor is skipped (returns 0 with
// `skip` set), +-1 passes the other factor through.
Single product(Single a, std::uint32_t ca, Single b, std::uint32_t cb, bool& skip) {
  skip = false;
  if (ca == kZero || cb == kZero) {
    skip = true;
    return 0;
  }
  if (ca == kOne) return b;
  if (ca == kMinusOne) return sf_neg(b);
  if (cb == kOne) return a;
  if (cb == kMinusOne) return sf_neg(a);
  return sf_mul(a, b);
}

// Sum of the products of two element lists, in order, skipping zero terms.
Single dot(const Single* a, const std::uint32_t* ca, const Single* b, const std::uint32_t* cb, int n) {
  Single sum = 0;
  bool first = true;
  for (int k = 0; k < n; ++k) {
    bool skip;
    Single p = product(a[k], ca[k], b[k], cb[k], skip);
    if (skip) continue;
    sum = first ? p : sf_add(sum, p);
    first = false;
  }
  return sum;
}

int top_bit64(std::uint64_t v) { return v ? 63 - __builtin_clzll(v) : -1; }

}  // namespace

std::uint32_t classify_element(Single v) {
  if (v & 0xFFFFF) return kAny;
  if ((v & 0x7FFFFFFF) == 0) return kZero;
  if (v == kSingleOne) return kOne;
  if (v == kSingleMinusOne) return kMinusOne;
  return kAny;
}

std::uint32_t classify_matrix(const Matrix& m) {
  std::uint32_t cls = 0;
  for (int i = 0; i < kMatrixElements; ++i) cls |= classify_element(m.m[i]) << (2 * i);
  return cls;
}

Matrix matrix_identity() {
  Matrix id{};
  id.m[0] = id.m[5] = id.m[10] = id.m[15] = kSingleOne;
  id.cls = kClassIdentity;
  return id;
}

void matrix_multiply(Matrix& top, const Matrix& mat) {
  Matrix m = mat;
  if (top.cls == kClassIdentity) {
    for (int i = 0; i < kMatrixElements; ++i) {
      std::uint32_t c = element_class(m.cls, i);
      top.m[i] = c == kAny ? m.m[i] : class_constant(c);
    }
    top.cls = m.cls;
    return;
  }
  if (m.cls == kClassUnknown) m.cls = classify_matrix(m);
  if (m.cls == kClassIdentity) return;
  if (top.cls == kClassUnknown) top.cls = classify_matrix(top);
  auto& t = top.m;
  auto col = [&](int c, int r) -> Single& { return t[4 * c + r]; };
  switch (m.cls) {
    case kClassTranslation: {
      bool row3_plain = t[3] == 0 && t[7] == 0 && t[11] == 0 && t[15] == kSingleOne;
      int rows = row3_plain ? 3 : 4;
      for (int i = 0; i < 3; ++i) {
        Single ti = m.m[12 + i];
        if (sf_is_zero(ti)) continue;
        for (int r = 0; r < rows; ++r) col(3, r) = sf_add(col(3, r), sf_mul(col(i, r), ti));
      }
      break;
    }
    case kClassScale:
      for (int i = 0; i < 3; ++i) {
        Single si = m.m[5 * i];
        if (si == kSingleOne) continue;
        for (int r = 0; r < 4; ++r)
          if (!sf_is_zero(col(i, r))) col(i, r) = sf_mul(col(i, r), si);
      }
      break;
    case kClassRotateX:
    case kClassRotateY:
    case kClassRotateZ: {
      // The two columns a, b of the rotation plane: new a = a m[aa] + b m[ab], new b = a m[ba] + b m[bb].
      int a = m.cls == kClassRotateX ? 1 : 0;
      int b = m.cls == kClassRotateZ ? 1 : 2;
      for (int r = 0; r < 4; ++r) {
        Single ea = col(a, r), eb = col(b, r);
        col(a, r) = sf_add(sf_mul(ea, m.m[4 * a + a]), sf_mul(eb, m.m[4 * a + b]));
        col(b, r) = sf_add(sf_mul(ea, m.m[4 * b + a]), sf_mul(eb, m.m[4 * b + b]));
      }
      break;
    }
    default: {
      // The full product (the general rotation leaves column 3 as it is: its column 3 is (0, 0, 0, 1)).
      std::array<std::uint32_t, 16> tc, mc;
      for (int i = 0; i < kMatrixElements; ++i) {
        tc[i] = element_class(top.cls, i);
        mc[i] = element_class(m.cls, i);
      }
      int columns = m.cls == kClassRotation ? 3 : 4;
      Matrix out = top;
      for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < 4; ++r) {
          Single row[4];
          std::uint32_t rc[4];
          for (int k = 0; k < 4; ++k) {
            row[k] = t[4 * k + r];
            rc[k] = tc[4 * k + r];
          }
          out.m[4 * c + r] = dot(row, rc, &m.m[4 * c], &mc[4 * c], 4);
        }
      }
      top.m = out.m;
      break;
    }
  }
  top.cls = kClassUnknown;
}

CommonExponentMatrix matrix_common_exponent(const Matrix& mat) {
  CommonExponentMatrix out{};
  int big = 0;
  for (Single v : mat.m) big = std::max(big, sf_exponent(v));
  out.exponent = big;
  for (int i = 0; i < kMatrixElements; ++i) {
    Single v = mat.m[i];
    if (sf_is_zero(v)) continue;
    std::int64_t sig = (v & 0x7FFFFF) | 0x800000;
    if (v & kSingleSign) sig = -sig;
    int down = big - sf_exponent(v);
    if (down > 30) {
      out.mantissa[i] = sig < 0 ? -1 : 0;
    } else if (down <= 7) {
      out.mantissa[i] = static_cast<std::int32_t>(sig * (std::int64_t{1} << (7 - down)));
    } else {
      out.mantissa[i] = static_cast<std::int32_t>(sig >> (down - 7));
    }
  }
  return out;
}

FixedTransform combine_transform(const CommonExponentMatrix& p, const Matrix& mv) {
  FixedTransform out{};
  std::array<int, 16> exponent{};
  for (int c = 0; c < 4; ++c) {
    int emax = 0;
    for (int j = 0; j < 4; ++j) emax = std::max(emax, sf_exponent(mv.m[4 * c + j]));
    for (int r = 0; r < 4; ++r) {
      Int128 sum = 0;
      for (int j = 0; j < 4; ++j) {
        Single v = mv.m[4 * c + j];
        if (sf_is_zero(v)) continue;
        std::int64_t mm = static_cast<std::int64_t>((v & 0x7FFFFF) | 0x800000) << 7;
        if (v & kSingleSign) mm = -mm;
        Int128 term = static_cast<Int128>(p.mantissa[4 * j + r]) * mm;
        int down = emax - sf_exponent(v);
        sum += down >= 127 ? (term < 0 ? -1 : 0) : term >> down;
      }
      // A 32-bit mantissa with two bits of headroom: its highest set bit at bit 29.
      UInt128 mag = sum < 0 ? -static_cast<UInt128>(sum) : static_cast<UInt128>(sum);
      std::uint64_t hi = static_cast<std::uint64_t>(mag >> 64), lo = static_cast<std::uint64_t>(mag);
      int top = hi ? 64 + top_bit64(hi) : top_bit64(lo);
      int i = 4 * c + r;
      if (top < 0) {
        out.mantissa[i] = 0;
        exponent[i] = -100000;
        continue;
      }
      int move = top - 29;
      Int128 mant = move >= 0 ? sum >> move : sum * (static_cast<Int128>(1) << -move);
      out.mantissa[i] = static_cast<std::int32_t>(mant);
      exponent[i] = emax + move;
    }
  }
  int xmax = *std::max_element(exponent.begin(), exponent.end());
  for (int i = 0; i < kMatrixElements; ++i) {
    if (out.mantissa[i] == 0) {
      out.shift[i] = 31;
      continue;
    }
    int shift = xmax - exponent[i];
    if (shift >= 32) {
      int excess = shift - 31;
      out.mantissa[i] = excess >= 31 ? (out.mantissa[i] < 0 ? -1 : 0) : out.mantissa[i] >> excess;
      shift = 31;
    }
    out.shift[i] = static_cast<std::uint8_t>(shift);
  }
  return out;
}
