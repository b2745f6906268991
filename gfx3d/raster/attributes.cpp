// Vertex colours, lighting, fog and texture coordinates, computed only for vertices of
// triangles that are actually drawn.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx3d/gl/math_tables.h"
#include "gfx3d/raster/fixed_math.h"
#include "gfx3d/raster/raster.h"

namespace {

constexpr std::int32_t kTermMin = -0x4000000, kTermMax = 0x3FFFFFF;
constexpr std::int32_t kUnit = 16384;  // 1.0 of a unit vector, 2.14
constexpr Single kTwoTo16 = 0x47800000;
constexpr Single kTwoTo14 = 0x46800000;

// 2^(-k/2) in 8.23 for k = 0 .. 16: the exponential fog's table.
constexpr std::array<std::uint32_t, 17> kFogExp = {
    0x7FFFFFFF, 0x5A830CAC, 0x4000CFFE, 0x2D42196A, 0x2000D000, 0x16A15640, 0x10009C01, 0x0B50CFE6, 0x08006801,
    0x05A87A56, 0x04004101, 0x02D4465C, 0x02002701, 0x016A27C7, 0x010016C0, 0x00B51630, 0x00800D00};

std::int32_t term(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, kTermMin, kTermMax)); }
std::int64_t mul16(std::int64_t a, std::int64_t b) { return saturate32((a * b) >> 16); }
int top_bit(std::uint64_t v) { return v ? 63 - __builtin_clzll(v) : -1; }

// Table value at the 6 index bits below the top bit of v, interpolated by the next 10 bits.
std::int64_t octave_lookup(const std::array<std::uint16_t, kOctaveEntries>& t, std::uint64_t v, int top) {
  std::uint64_t idx, frac;
  if (top >= 16) {
    idx = (v >> (top - 6)) & 63;
    frac = (v >> (top - 16)) & 1023;
  } else {
    std::uint64_t w = v << (16 - top);
    idx = (w >> 10) & 63;
    frac = w & 1023;
  }
  std::int64_t a = t[idx], b = t[idx + 1];
  return a + (((b - a) * static_cast<std::int64_t>(frac)) >> 10);
}

}  // namespace

// v scaled to length 16384 (2.14); the length in v's own units when wanted.
void normalize_vector(const std::int64_t* v, std::int32_t* out, std::int64_t* length) {
  std::uint64_t m = 0;
  for (int i = 0; i < 3; ++i) m = std::max(m, static_cast<std::uint64_t>(std::llabs(v[i])));
  if (m == 0) {
    out[0] = out[1] = out[2] = 0;
    if (length) *length = 0;
    return;
  }
  const int k = top_bit(m) - 14;
  std::int64_t u[3];
  for (int i = 0; i < 3; ++i) u[i] = k >= 0 ? v[i] >> k : v[i] * (std::int64_t{1} << -k);
  std::uint64_t s = 0;
  for (std::int64_t c : u) s += static_cast<std::uint64_t>(c * c);
  const int e = top_bit(s);
  const bool odd = e & 1;
  const int half = (odd ? e - 1 : e) / 2;
  std::int64_t inv = octave_lookup(odd ? kInvSqrtOddTable : kInvSqrtTable, s, e);  // 1.15
  for (int i = 0; i < 3; ++i) out[i] = static_cast<std::int32_t>((u[i] * inv) >> (half + 1));
  if (length) {
    std::int64_t root = (octave_lookup(odd ? kSqrtOddTable : kSqrtTable, s, e) << half) >> 14;
    *length = k >= 0 ? root << k : root >> -k;
  }
}

// 2^-x for x in 16.16 below 12, as 0.16 (65535 at most).
std::int32_t power_of_half(std::int64_t x) {
  if (x >= 12 * 65536) return 0;
  int whole = static_cast<int>(x >> 16);
  std::uint64_t frac = static_cast<std::uint64_t>(x & 0xFFFF);
  std::int64_t a = kExp2Table[frac >> 10], b = kExp2Table[(frac >> 10) + 1];
  std::int64_t v = a + (((b - a) * static_cast<std::int64_t>(frac & 1023)) >> 10);  // 1.15
  return static_cast<std::int32_t>(std::min<std::int64_t>((v << 1) >> whole, 65535));
}

// x^e for x in 0.16 and e in 16.16, by the logarithm and power tables.
std::int32_t power_fraction(std::int32_t x, std::int32_t e) {
  if (x >= 65535) return 65535;
  if (x <= 0) return 0;
  int p = top_bit(static_cast<std::uint64_t>(x));
  std::int64_t log = static_cast<std::int64_t>(16 - p) * 65536 - (octave_lookup(kLog2Table, static_cast<std::uint64_t>(x), p) << 1);
  std::int64_t product = (log * e) >> 16;
  return power_of_half(product);
}

namespace {

void update_light_material_products(int side) {
  GlContext& c = gl_context();
  MaterialRecord& m = c.material[side];
  auto nonzero = [](const std::array<std::int32_t, 4>& v) { return v[0] || v[1] || v[2]; };
  std::uint16_t mask = 0x12;
  if (nonzero(m.ambient)) mask |= 0x01;
  if (nonzero(m.diffuse)) mask |= 0x04;
  if (nonzero(m.specular)) mask |= 0x08;
  if (nonzero(m.emission)) mask |= 0x20;
  m.flags = mask;
  m.diffuse_alpha = static_cast<std::uint8_t>(std::clamp(m.diffuse[3] >> 8, 0, 255));
  for (int ch = 0; ch < 3; ++ch)
    m.base[ch] = term((mul16(c.light_model_ambient[ch], m.ambient[ch]) >> 6) + (m.emission[ch] >> 6));
}

void light_flags(LightRecord& l) {
  std::uint32_t f = LIGHT_TERM_ALWAYS;
  auto nonzero = [](const std::array<std::int32_t, 4>& v) { return v[0] || v[1] || v[2]; };
  if (nonzero(l.ambient)) f |= LIGHT_TERM_AMBIENT;
  if (nonzero(l.diffuse)) f |= LIGHT_TERM_DIFFUSE;
  if (nonzero(l.specular)) f |= LIGHT_TERM_SPECULAR;
  if (l.spot_cutoff != 180 * 65536) f |= LIGHT_TERM_SPOT;
  if (l.position[3] != 0 && !(l.attenuation[0] == 65536 && l.attenuation[1] == 0 && l.attenuation[2] == 0))
    f |= LIGHT_TERM_ATTENUATION;
  l.flags = f;
}

std::int32_t to_fixed(Single v, Single scale) { return sf_to_int(sf_mul(v, scale)); }

// The fixed-point modelview (16.16), the normal matrix (2.14) and the lights' eye-space data.
void update_lighting_transforms() {
  GlContext& c = gl_context();
  const Matrix& m = *c.stack[0].top;
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 3; ++row) c.modelview_fixed[3 * col + row] = to_fixed(m.m[4 * col + row], kTwoTo16);
  // Inverse transpose of the upper 3 x 3: the cofactors over the determinant.
  auto e = [&](int row, int col) { return m.m[4 * col + row]; };
  Single cof[3][3];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) {
      int r1 = (r + 1) % 3, r2 = (r + 2) % 3, k1 = (k + 1) % 3, k2 = (k + 2) % 3;
      cof[r][k] = sf_sub(sf_mul(e(r1, k1), e(r2, k2)), sf_mul(e(r1, k2), e(r2, k1)));
    }
  Single det = sf_add(sf_add(sf_mul(e(0, 0), cof[0][0]), sf_mul(e(0, 1), cof[0][1])), sf_mul(e(0, 2), cof[0][2]));
  Single inv = sf_reciprocal(det);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) c.normal_matrix[3 * r + k] = sf_is_zero(det) ? 0 : to_fixed(sf_mul(cof[r][k], inv), kTwoTo14);
  for (int i = 0; i < kMaxLights; ++i) {
    LightRecord& l = c.memory->lights[i];
    std::int64_t p[3];
    for (int k = 0; k < 3; ++k) p[k] = to_fixed(l.eye_position[k], kTwoTo16);
    if (l.position[3] == 0) {
      normalize_vector(p, l.eye_fixed.data(), nullptr);
    } else {
      for (int k = 0; k < 3; ++k) l.eye_fixed[k] = static_cast<std::int32_t>(p[k]);
    }
  }
  c.lighting_transforms_valid = 1;
}

void eye_position(const GlContext& c, const RasterVertex& v, std::int64_t* out) {
  const auto& m = c.modelview_fixed;
  for (int r = 0; r < 3; ++r)
    out[r] = saturate32(static_cast<std::int64_t>(m[r]) * v.object[0] + static_cast<std::int64_t>(m[3 + r]) * v.object[1] +
                        static_cast<std::int64_t>(m[6 + r]) * v.object[2] + m[9 + r]);
}

std::int32_t attenuation_factor(const LightRecord& l, std::int64_t d) {
  d = std::max<std::int64_t>(d, 65536);
  std::int64_t s = l.attenuation[0] / 4 + mul16(l.attenuation[1], d) / 4 + mul16(mul16(l.attenuation[2], d), d) / 4;
  if (s <= 0) return 65535;
  std::uint64_t r = reciprocal32(static_cast<std::uint32_t>(std::min<std::int64_t>(s, UINT32_MAX))) >> 33;
  return static_cast<std::int32_t>(std::min<std::uint64_t>(r, 8 * 65536));
}

std::int32_t dot16(const std::int32_t* a, const std::int32_t* b) {
  std::int64_t d = (static_cast<std::int64_t>(a[0]) * b[0] + static_cast<std::int64_t>(a[1]) * b[1] +
                    static_cast<std::int64_t>(a[2]) * b[2]) >> 12;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(d, -65535, 65535));
}

void fetch_vertex_colour(const GlContext& c, RasterVertex& v) {
  const VertexArray& a = c.colour_array;
  if (c.cap[CAP_COLOR_ARRAY] && a.pointer) {
    const std::uint8_t* p = a.pointer + static_cast<std::ptrdiff_t>(v.source) * a.stride;
    switch (a.size) {
      case 1: v.front = {p[0], p[0], p[0], 255}; break;
      case 2: v.front = {p[0], p[0], p[0], p[1]}; break;
      case 3: v.front = {p[0], p[1], p[2], 255}; break;
      default: v.front = {p[0], p[1], p[2], p[3]}; break;
    }
  } else {
    v.front = c.current_colour;
  }
  v.back = v.front;
}

void fetch_vertex_normal(const GlContext& c, const RasterVertex& v, std::int64_t* out) {
  const VertexArray& a = c.normal_array;
  if (c.cap[CAP_NORMAL_ARRAY] && a.pointer) {
    const std::uint8_t* p = a.pointer + static_cast<std::ptrdiff_t>(v.source) * a.stride;
    for (int k = 0; k < 3; ++k) {
      if (a.type == GL_BYTE) {
        out[k] = static_cast<std::int8_t>(p[k]) * 256;
      } else {
        std::int16_t s;
        std::memcpy(&s, p + 2 * k, 2);
        out[k] = s;
      }
    }
  } else {
    for (int k = 0; k < 3; ++k) out[k] = c.current_normal[k];
  }
}

void apply_colour_material(GlContext& c, const std::array<std::uint8_t, 4>& colour) {
  for (int i = 0; i < c.colour_material_count; ++i) {
    std::int32_t* target = c.colour_material_target[i];
    for (int ch = 0; ch < 4; ++ch) target[ch] = colour[ch] * 257;
  }
  for (int side = 0; side < 2; ++side)
    if (c.colour_material_sides & (1 << side)) update_light_material_products(side);
}

void light_vertex(GlContext& c, RasterVertex& v) {
  if (c.cap[CAP_COLOR_MATERIAL]) apply_colour_material(c, v.front);
  const int sides = c.two_sided ? 2 : 1;
  std::int64_t acc[2][3] = {}, spec[2][3] = {};
  if (c.active_light_count) {
    if (!c.lighting_transforms_valid) update_lighting_transforms();
    std::int64_t n_obj[3];
    fetch_vertex_normal(c, v, n_obj);
    std::int64_t n[3];
    for (int r = 0; r < 3; ++r)
      n[r] = (c.normal_matrix[3 * r] * n_obj[0] + c.normal_matrix[3 * r + 1] * n_obj[1] + c.normal_matrix[3 * r + 2] * n_obj[2]) >> 15;
    std::int32_t N[3];
    if (c.cap[CAP_NORMALIZE] || c.cap[CAP_RESCALE_NORMAL]) {
      normalize_vector(n, N, nullptr);
    } else {
      for (int k = 0; k < 3; ++k) N[k] = static_cast<std::int32_t>(std::clamp<std::int64_t>(n[k], -16384, 16383));
    }
    std::int64_t eye[3];
    eye_position(c, v, eye);
    for (int li = 0; li < c.active_light_count; ++li) {
      const LightRecord& l = c.memory->lights[c.active_lights[li]];
      std::uint32_t mask = l.flags & c.material[0].flags;
      if (c.two_sided) mask |= l.flags & c.material[1].flags;
      if (!(mask & (LIGHT_TERM_AMBIENT | LIGHT_TERM_DIFFUSE | LIGHT_TERM_SPECULAR))) continue;
      std::int64_t f = 65535;
      std::int32_t L[3];
      if (l.position[3] != 0) {
        std::int64_t d[3] = {l.eye_fixed[0] - eye[0], l.eye_fixed[1] - eye[1], l.eye_fixed[2] - eye[2]};
        std::int64_t dist = 0;
        normalize_vector(d, L, &dist);
        if (l.flags & LIGHT_TERM_ATTENUATION) {
          f = attenuation_factor(l, dist);
          if (f == 0) continue;
        }
      } else {
        std::copy(l.eye_fixed.begin(), l.eye_fixed.end(), L);
      }
      if (l.flags & LIGHT_TERM_SPOT) {
        std::int32_t s = -dot16(L, l.spot_direction.data());
        if (s <= l.spot_cos) continue;
        if (l.spot_exponent != 65536) s = power_fraction(s, l.spot_exponent);
        f = (f * s) >> 16;
        if (f == 0) continue;
      }
      for (int side = 0; side < sides; ++side) {
        const MaterialRecord& m = c.material[side];
        if (!((l.flags & m.flags) & LIGHT_TERM_AMBIENT)) continue;
        for (int ch = 0; ch < 3; ++ch) acc[side][ch] = term(acc[side][ch] + ((mul16(l.ambient[ch], m.ambient[ch]) * f) >> 22));
      }
      std::int32_t nl = dot16(N, L);
      int side = nl >= 0 ? 0 : 1;
      if (side >= sides) continue;
      const MaterialRecord& m = c.material[side];
      std::uint32_t sm = l.flags & m.flags;
      if (sm & LIGHT_TERM_DIFFUSE) {
        std::int64_t k = (std::abs(nl) * f) >> 16;
        for (int ch = 0; ch < 3; ++ch) acc[side][ch] = term(acc[side][ch] + ((mul16(l.diffuse[ch], m.diffuse[ch]) * k) >> 22));
      }
      if (sm & LIGHT_TERM_SPECULAR) {
        std::int64_t h[3];
        if (c.local_viewer) {
          std::int32_t V[3];
          std::int64_t to_eye[3] = {-eye[0], -eye[1], -eye[2]};
          normalize_vector(to_eye, V, nullptr);
          for (int k = 0; k < 3; ++k) h[k] = L[k] + V[k];
        } else {
          h[0] = L[0], h[1] = L[1], h[2] = L[2] + kUnit;
        }
        std::int32_t H[3];
        normalize_vector(h, H, nullptr);
        std::int32_t nh = dot16(N, H);
        if ((nh >= 0) == (side == 0) && nh != 0) {
          std::int64_t k = m.shininess ? (f * power_fraction(std::abs(nh), m.shininess)) >> 16 : f;
          for (int ch = 0; ch < 3; ++ch) spec[side][ch] = term(spec[side][ch] + ((mul16(l.specular[ch], m.specular[ch]) * k) >> 22));
        }
      }
    }
  }
  for (int side = 0; side < sides; ++side) {
    const MaterialRecord& m = c.material[side];
    auto& out = side == 0 ? v.front : v.back;
    for (int ch = 0; ch < 3; ++ch)
      out[ch] = static_cast<std::uint8_t>(std::clamp<std::int64_t>((m.base[ch] + spec[side][ch] + acc[side][ch]) >> 2, 0, 255));
    out[3] = m.diffuse_alpha;
  }
  if (sides == 1) v.back = v.front;
}

std::uint8_t compute_fog_amount(GlContext& c, const RasterVertex& v) {
  if (c.fog_mode == 0x2601 && c.fog_scale == 0) return 255;  // GL_LINEAR without a range
  if (!c.lighting_transforms_valid) update_lighting_transforms();
  const auto& m = c.modelview_fixed;
  std::int64_t e = -saturate32(static_cast<std::int64_t>(m[2]) * v.object[0] + static_cast<std::int64_t>(m[5]) * v.object[1] +
                               static_cast<std::int64_t>(m[8]) * v.object[2] + m[11]);
  if (c.fog_mode == 0x2601) {
    std::int64_t start = c.fog_start, end = c.fog_end;
    bool increasing = end >= start;
    if (increasing ? e <= start : e >= start) return 0;
    if (increasing ? e >= end : e <= end) return 255;
    std::int64_t v2 = ((end - e) * c.fog_scale) >> 23;
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(255 - v2, 0, 255));
  }
  std::int64_t t = mul16(e, c.fog_density);
  if (c.fog_mode == 0x0801) t = mul16(t, t);  // GL_EXP2
  if (t <= 128) return 0;
  if (t > 363382) return 255;
  std::uint64_t u = static_cast<std::uint64_t>(t) * 5909;
  std::uint64_t k = u >> 27, frac = u & 0x7FFFFFF;
  std::int64_t a = kFogExp[k], b = kFogExp[std::min<std::uint64_t>(k + 1, 16)];
  std::int64_t val = a + (((b - a) * static_cast<std::int64_t>(frac)) >> 27);
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(255 - (val >> 23), 0, 255));
}

void compute_texture_coordinates(const GlContext& c, RasterVertex& v) {
  const VertexArray& a = c.texcoord_array;
  std::int64_t in[3] = {c.current_texcoord[0], c.current_texcoord[1], c.current_texcoord[2]};
  if (c.cap[CAP_TEXTURE_COORD_ARRAY] && a.pointer) {
    const std::uint8_t* p = a.pointer + static_cast<std::ptrdiff_t>(v.source) * a.stride;
    for (int k = 0; k < 3; ++k) {
      if (k >= a.size) {
        in[k] = 0;
      } else if (a.type == GL_BYTE) {
        in[k] = static_cast<std::int8_t>(p[k]);
      } else {
        std::int16_t s;
        std::memcpy(&s, p + 2 * k, 2);
        in[k] = s;
      }
    }
  }
  const CommonExponentMatrix& t = c.texture_fixed;
  int shift = t.exponent - 117;
  for (int row = 0; row < 2; ++row) {
    std::int64_t sum = static_cast<std::int64_t>(t.mantissa[row]) * in[0] + static_cast<std::int64_t>(t.mantissa[4 + row]) * in[1] +
                       static_cast<std::int64_t>(t.mantissa[8 + row]) * in[2] + t.mantissa[12 + row];
    sum >>= 16;
    std::int64_t out = shift >= 0 ? (shift > 40 ? (sum > 0 ? INT32_MAX : sum < 0 ? INT32_MIN : 0) : sum * (std::int64_t{1} << shift))
                                  : (-shift > 62 ? 0 : sum >> -shift);
    (row == 0 ? v.s : v.t) = saturate32(out);
  }
}

}  // namespace

void prepare_lighting() {
  GlContext& c = gl_context();
  if (c.matrix_changed[0]) c.lighting_transforms_valid = 0;
  for (int side = 0; side < 2; ++side)
    if (c.material[side].flags & 0x8000) update_light_material_products(side);
  for (int i = 0; i < kMaxLights; ++i)
    if (c.lights_to_recompute & (1 << i)) light_flags(c.memory->lights[i]);
  c.lights_to_recompute = 0;
  std::uint8_t enabled = 0;
  for (int i = 0; i < kMaxLights; ++i)
    if (c.cap[CAP_LIGHT0 + i]) enabled |= static_cast<std::uint8_t>(1 << i);
  if (c.lights_changed || enabled != c.enabled_light_bits) {
    c.enabled_light_bits = enabled;
    c.active_light_count = 0;
    for (int i = 0; i < kMaxLights; ++i)
      if (enabled & (1 << i)) c.active_lights[c.active_light_count++] = static_cast<std::uint8_t>(i);
    c.lights_changed = 0;
  }
}

void compute_vertex_attributes(RasterVertex& v) {
  GlContext& c = gl_context();
  ++c.stats.attribute_computations;
  v.flags |= RV_ATTRIBUTES;
  if (c.interpolant_mask & 0xF0) {
    if (!c.cap[CAP_LIGHTING] || c.cap[CAP_COLOR_MATERIAL]) fetch_vertex_colour(c, v);
    if (c.cap[CAP_LIGHTING]) light_vertex(c, v);
  }
  if (c.cap[CAP_FOG]) v.fog = compute_fog_amount(c, v);
  if (c.cap[CAP_TEXTURE_2D]) compute_texture_coordinates(c, v);
}
