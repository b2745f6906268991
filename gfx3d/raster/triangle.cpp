#include <algorithm>
#include <cstdlib>

#include "gfx3d/jit/ir_interpreter.h"
#include "gfx3d/jit/pipeline_key.h"
#include "gfx3d/raster/fixed_math.h"
#include "gfx3d/raster/raster.h"

namespace {

__extension__ typedef __int128 Int128;

struct Edge {
  std::int64_t x, slope;  // 19.13; wide so long walks and skips cannot overflow
};

// x of an edge at its first row, from a vertex at (x, y) in eighths of a pixel.
std::int64_t edge_start(std::int32_t slope, std::int32_t x, std::int32_t y) {
  return ((static_cast<std::int64_t>(slope) * (8 - (y & 7))) >> 3) + static_cast<std::int64_t>(x) * 1024;
}

struct HalfSetup {
  Edge left, right;
  std::int32_t first_row, rows;
};

// Rows of one half into the span table, clamped to the clip rectangle; returns the pixels.
std::int64_t walk_spans_clipped(SpanEntry* table, HalfSetup h, const Rect& clip) {
  if (h.rows <= 0) return 0;
  std::int32_t row = h.first_row, end = h.first_row + h.rows;
  if (row < clip.y0) {
    std::int32_t skip = std::min(clip.y0, end) - row;
    h.left.x += h.left.slope * skip;
    h.right.x += h.right.slope * skip;
    row += skip;
  }
  end = std::min(end, clip.y1);
  std::int64_t total = 0;
  for (; row < end; ++row) {
    std::int64_t left = std::max<std::int64_t>(h.left.x >> 13, clip.x0);
    std::int64_t count = std::min<std::int64_t>(clip.x1, h.right.x >> 13) - left;
    table[row] = {static_cast<std::int16_t>(std::min<std::int64_t>(left, clip.x1)),
                  static_cast<std::int16_t>(std::clamp<std::int64_t>(count, -1, 0x7FFF))};
    if (count > 0) total += count;
    h.left.x += h.left.slope;
    h.right.x += h.right.slope;
  }
  return total;
}

struct Factors {
  std::int32_t xm, ym, xb, yb;
};

void gradient_depth(ProgramRegisterFile& r, std::int32_t zT, std::int32_t zM, std::int32_t zB, std::int32_t dx, std::int32_t dy,
                    const Factors& k) {
  std::int64_t d1 = zT - static_cast<std::int64_t>(zM), d2 = zT - static_cast<std::int64_t>(zB);
  auto p = [](std::int64_t d, std::int32_t kk) { return static_cast<std::int64_t>((static_cast<Int128>(d) * kk) >> 24); };
  std::int64_t gx = p(d1, k.yb) - p(d2, k.ym), gy = p(d2, k.xm) - p(d1, k.xb);
  r.set_sword(REG_XADD + INTERP_Z, static_cast<std::int32_t>(gx * 8));
  r.set_sword(REG_YADD + INTERP_Z, static_cast<std::int32_t>(gy * 8));
  r.set_sword(REG_REF + INTERP_Z, static_cast<std::int32_t>(gx * dx + gy * dy + static_cast<std::int64_t>(zT) * 8));
}

void gradient_texcoord(ProgramRegisterFile& r, int q, std::int32_t aT, std::int32_t aM, std::int32_t aB, std::int32_t dx,
                       std::int32_t dy, const Factors& k) {
  std::int64_t d1 = aT - static_cast<std::int64_t>(aM), d2 = aT - static_cast<std::int64_t>(aB);
  auto p = [](std::int64_t d, std::int32_t kk) { return static_cast<std::int64_t>((static_cast<Int128>(d) * kk) >> 24); };
  std::int64_t gx = p(d1, k.yb) - p(d2, k.ym), gy = p(d2, k.xm) - p(d1, k.xb);
  r.set_sword(REG_XADD + q, static_cast<std::int32_t>(gx));
  r.set_sword(REG_YADD + q, static_cast<std::int32_t>(gy));
  r.set_sword(REG_REF + q, static_cast<std::int32_t>(aT + ((gx * dx + gy * dy) >> 3)));
}

void gradient_byte(ProgramRegisterFile& r, int q, int aT, int aM, int aB, std::int32_t dx, std::int32_t dy, const Factors& k) {
  if (aT == aM && aT == aB) {
    ++gl_context().stats.flat_gradients;
    r.set_sword(REG_XADD + q, 0);
    r.set_sword(REG_YADD + q, 0);
    r.set_sword(REG_REF + q, aT * 65536);
    return;
  }
  // 32-bit products, wrapping as the hardware's would for degenerate slivers.
  auto w = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
  std::int32_t gx = w(static_cast<std::int64_t>(aT - aM) * k.yb - static_cast<std::int64_t>(aT - aB) * k.ym);
  std::int32_t gy = w(static_cast<std::int64_t>(aT - aB) * k.xm - static_cast<std::int64_t>(aT - aM) * k.xb);
  // The offsets from the top vertex reach a guard band's width: the sum needs 64 bits.
  std::int64_t sum = static_cast<std::int64_t>(gx) * dx + static_cast<std::int64_t>(gy) * dy;
  r.set_sword(REG_REF + q, w(static_cast<std::int64_t>(aT) * 65536 + (sum >> 7) + 0x8000));
  r.set_sword(REG_XADD + q, gx >> 4);
  r.set_sword(REG_YADD + q, gy >> 4);
}

int floor_log2(std::uint64_t v) { return v ? 63 - __builtin_clzll(v) : -1; }

// Mip level and whether the texture is magnified, from the unscaled texture steps.
int texture_level_select(const ProgramRegisterFile& r, const TextureObject& t, bool& magnified) {
  auto sq = [&](int reg) {
    std::int64_t v = r.sword(reg) >> 16;
    return static_cast<std::uint64_t>(v * v);
  };
  std::uint64_t q = ((sq(REG_YADD + INTERP_T) + sq(REG_XADD + INTERP_T)) >> (8 - t.log2_height)) |
                    ((sq(REG_XADD + INTERP_S) + sq(REG_YADD + INTERP_S)) >> (8 - t.log2_width));
  int level = q ? floor_log2(q) / 2 : 0;
  magnified = level < 1;
  return std::min(level, t.level_count - 1);
}

void texture_level_setup(ProgramRegisterFile& r, const TextureObject& t, int level, bool magnified) {
  int ws = std::max(t.log2_width - level, 0), wt = std::max(t.log2_height - level, 0);
  r.set_word(REG_TSHIFT, static_cast<std::uint32_t>(ws));
  r.set_word(REG_SMASK, (1u << ws) - 1);
  r.set_word(REG_TMASK, (1u << wt) - 1);
  r.set_ptr(REG_TEXTUREMAP, t.levels[level]);
  r.set_ptr(REG_PALETTE, t.palette);
  for (int reg : {REG_REF, REG_XADD, REG_YADD}) {
    r.set_sword(reg + INTERP_S, r.sword(reg + INTERP_S) >> (8 - ws));
    r.set_sword(reg + INTERP_T, r.sword(reg + INTERP_T) >> (8 - wt));
  }
  bool linear = magnified ? (t.flags & TEX_MAG_LINEAR) : (t.flags & TEX_MIN_LINEAR);
  if (linear) {
    r.set_sword(REG_REF + INTERP_S, r.sword(REG_REF + INTERP_S) - 0x8000);
    r.set_sword(REG_REF + INTERP_T, r.sword(REG_REF + INTERP_T) - 0x8000);
  }
  r.set_word(REG_BILINEAR, linear ? 1 : 0);
}

void polygon_offset_apply(GlContext& c) {
  if (!c.polygon_offset_factor && !c.polygon_offset_units) return;
  ProgramRegisterFile& r = c.regs;
  std::int64_t m = std::max(std::llabs(r.sword(REG_XADD + INTERP_Z)), std::llabs(r.sword(REG_YADD + INTERP_Z)));
  auto f = static_cast<std::int32_t>((m * c.polygon_offset_factor) >> 32);
  std::int64_t ref = r.sword(REG_REF + INTERP_Z);
  int bytes = pixel_format_bytes(c.buffer[BUF_DEPTH].format);
  if (bytes == 1) ref += (static_cast<std::int64_t>(f) << 16) + (static_cast<std::int64_t>(c.polygon_offset_units) << 7);
  else if (bytes == 2) ref += (static_cast<std::int64_t>(f) << 8) + (c.polygon_offset_units >> 1);
  else ref += (f >> 8) + (c.polygon_offset_units >> 16);
  r.set_sword(REG_REF + INTERP_Z, static_cast<std::int32_t>(ref));
}

}  // namespace

void interpolate_clip_vertex_attributes(RasterVertex& v, const Submitted& sub, int facing) {
  GlContext& c = gl_context();
  v.flags = (v.flags | RV_ATTRIBUTES) & ~RV_MADE;
  const std::int64_t b = v.weight_b, cc = v.weight_c, d = kWeightOne - b - cc;
  const RasterVertex* copy = nullptr;
  if (b == kWeightOne) copy = sub.v[0];
  else if (cc == kWeightOne) copy = sub.v[1];
  else if (b == 0 && cc == 0) copy = sub.v[2];
  if (copy) {
    ++c.stats.clip_copies;
    v.s = copy->s;
    v.t = copy->t;
    v.front = copy->front;
    v.back = copy->back;
    v.fog = copy->fog;
    return;
  }
  ++c.stats.clip_interpolations;
  const std::uint8_t mask = c.interpolant_mask;
  if (mask & 0x04) {
    auto lerp = [&](std::int32_t a0, std::int32_t a1, std::int32_t a2) {
      std::int64_t sum = ((b * a0) >> 30) + ((cc * a1) >> 30) + ((d * a2) >> 30);
      return static_cast<std::int32_t>((sum + 3) & ~std::int64_t{3});
    };
    v.s = lerp(sub.v[0]->s, sub.v[1]->s, sub.v[2]->s);
    v.t = lerp(sub.v[0]->t, sub.v[1]->t, sub.v[2]->t);
  }
  auto byte_lerp = [&](int a0, int a1, int a2) {
    std::int64_t sum = (b >> 7) * a0 + (cc >> 7) * a1 + (d >> 7) * a2;
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(sum >> 23, 0, 255));
  };
  for (int ch = 0; ch < 4; ++ch) {
    if (!(mask & (0x10 << ch))) continue;
    auto pick = [&](const RasterVertex* s) { return facing ? s->back[ch] : s->front[ch]; };
    std::uint8_t value = byte_lerp(pick(sub.v[0]), pick(sub.v[1]), pick(sub.v[2]));
    (facing ? v.back : v.front)[ch] = value;
  }
  if (mask & 0x02) v.fog = byte_lerp(sub.v[0]->fog, sub.v[1]->fog, sub.v[2]->fog);
}

void draw_triangle(RasterVertex& p0, RasterVertex& p1, RasterVertex& p2, const Submitted& sub, bool clipped, int edge_flags,
                   int offset_kind) {
  GlContext& c = gl_context();
  RasterStats& st = c.stats;
  ++st.triangles;
  RasterVertex* v[3] = {&p0, &p1, &p2};
  int swaps = 0;
  auto order = [&](int i, int j) {
    if (v[j]->y < v[i]->y) {
      std::swap(v[i], v[j]);
      ++swaps;
    }
  };
  order(0, 1);
  order(1, 2);
  order(0, 1);
  RasterVertex &T = *v[0], &Mv = *v[1], &B = *v[2];
  const std::int32_t xT = T.x >> 7, yT = T.y >> 7, xM = Mv.x >> 7, yM = Mv.y >> 7, xB = B.x >> 7, yB = B.y >> 7;
  std::int64_t area = static_cast<std::int64_t>(xT - xM) * (yT - yB) - static_cast<std::int64_t>(yT - yM) * (xT - xB);

  // Bounding box against the clip rectangle.
  const Rect& clip = c.clip_rect;
  std::int32_t c0 = std::min({xT, xM, xB}) >> 3, c1 = std::max({xT, xM, xB}) >> 3;
  std::int32_t r0 = T.y >> 10, r1 = B.y >> 10;
  if (c0 < clip.x0 || r0 < clip.y0 || c1 >= clip.x1 || r1 >= clip.y1) {
    ++st.clipped_boxes;
    c0 = std::max(c0, clip.x0);
    r0 = std::max(r0, clip.y0);
    c1 = std::min(c1, clip.x1 - 1);
    r1 = std::min(r1, clip.y1 - 1);
  }
  if (c0 > c1 || r0 > r1) {
    ++st.empty_boxes;
    return;
  }

  const int orientation = (area < 0) ^ (swaps & 1);
  const int facing = orientation ^ (c.front_face == 1);
  if (edge_flags != -1 && c.cap[CAP_CULL_FACE] && (c.cull_face_mode == GL_FRONT_AND_BACK || orientation != c.cull_sign)) {
    ++st.area_culled;
    return;
  }
  if (area == 0) return;

  const int mode = edge_flags == -1 ? 2 : c.polygon_mode[facing];
  if (mode != 2) {
    RasterVertex* p[3] = {&p0, &p1, &p2};
    for (int e = 0; e < 3; ++e) {
      if (!(edge_flags & (1 << e))) continue;
      if (mode == 1) draw_line(*p[e], *p[(e + 1) % 3], sub);
      else draw_point(*p[e], sub);
    }
    ++(mode == 1 ? st.as_lines : st.as_points);
    return;
  }

  // Edges: the long edge from top to bottom, the short ones through the middle vertex.
  const std::int32_t rt = yT >> 3, rm = yM >> 3, rb = yB >> 3;
  const std::int32_t long_slope = edge_divide((xB - xT) * 8192, yB - yT);
  Edge long_edge{edge_start(long_slope, xT, yT), long_slope};
  const std::int64_t long_at_mid = long_edge.x + static_cast<std::int64_t>(long_slope) * (rm - rt);
  const bool long_is_right =
      static_cast<std::int64_t>(xM) * 1024 < long_at_mid - ((static_cast<std::int64_t>(long_slope) * (8 - (yM & 7))) >> 3);
  HalfSetup upper{}, lower{};
  upper.first_row = rt;
  upper.rows = rm - rt;
  lower.first_row = rm;
  lower.rows = rb - rm;
  Edge upper_short{}, lower_short{};
  if (upper.rows > 0) {
    std::int32_t s = edge_divide((xM - xT) * 8192, yM - yT);
    upper_short = {edge_start(s, xT, yT), s};
  }
  if (lower.rows > 0) {
    std::int32_t s = edge_divide((xB - xM) * 8192, yB - yM);
    lower_short = {edge_start(s, xM, yM), s};
  }
  Edge long_lower{long_at_mid, long_slope};
  if (long_is_right) {
    upper.left = upper_short, upper.right = long_edge;
    lower.left = lower_short, lower.right = long_lower;
  } else {
    upper.left = long_edge, upper.right = upper_short;
    lower.left = long_lower, lower.right = lower_short;
  }
  SpanEntry* table = c.span_table;
  std::int64_t pixels = walk_spans_clipped(table, upper, clip) + walk_spans_clipped(table, lower, clip);
  if (pixels == 0) {
    ++st.empty_spans;
    return;
  }
  st.pixels += static_cast<std::uint32_t>(pixels);

  // Trim empty rows at both ends.
  std::int32_t first = std::max(rt, clip.y0), last = std::min(rb, clip.y1) - 1;
  while (first <= last && table[first].count < 1) ++first;
  while (last >= first && table[last].count < 1) --last;
  ProgramRegisterFile& r = c.regs;
  const std::int32_t x_ref = table[first].first;
  r.set_sword(REG_XREF, x_ref);
  r.set_ptr(REG_SCANLINE, table + first);
  r.set_ptr(REG_SCANLINESTOP, table + last + 1);
  for (int k = 0; k < 3; ++k) {
    const BufferBinding& b = c.buffer[k];
    r.set_ptr(REG_FRAMEBUFFER + k, b.memory ? b.memory + static_cast<std::ptrdiff_t>(b.stride) * first : nullptr);
  }
  st.rows += static_cast<std::uint32_t>(last - first + 1);
  ++st.drawn;

  if (c.pipeline_changed) {
    derive_pipeline_key();
    fetch_pipeline_program();
  }
  const std::uint8_t mask = c.interpolant_mask;
  if (mask) {
    for (RasterVertex* s : sub.v)
      if (!(s->flags & RV_ATTRIBUTES)) compute_vertex_attributes(*s);
    const int colour_facing = (c.cap[CAP_LIGHTING] && c.two_sided) ? facing : 0;
    if (clipped)
      for (RasterVertex* p : v)
        if (p->flags & RV_MADE) interpolate_clip_vertex_attributes(*p, sub, colour_facing);

    const std::int32_t dx = x_ref * 8 + 8 - xT, dy = first * 8 + 8 - yT;
    const std::uint64_t R = reciprocal32(static_cast<std::uint32_t>(std::min<std::int64_t>(std::llabs(area), UINT32_MAX))) / 16;
    auto factor = [&](std::int32_t d) {
      auto mag = static_cast<std::int64_t>((static_cast<Int128>(std::abs(d)) * R) >> 32);
      bool negative = (d < 0) != (area < 0);
      return static_cast<std::int32_t>(negative ? -mag : mag);
    };
    Factors k{factor(xT - xM), factor(yT - yM), factor(xT - xB), factor(yT - yB)};
    if (mask & 0x04) {
      gradient_texcoord(r, INTERP_S, T.s, Mv.s, B.s, dx, dy, k);
      gradient_texcoord(r, INTERP_T, T.t, Mv.t, B.t, dx, dy, k);
      const TextureObject& tex = *c.texture;
      int level = 0;
      bool magnified = true;
      if (tex.flags & (TEX_MIN_LINEAR | TEX_MAG_LINEAR | TEX_MIPMAP)) {
        level = texture_level_select(r, tex, magnified);
        if (!(tex.flags & TEX_MIPMAP)) level = 0;
      }
      texture_level_setup(r, tex, level, magnified);
    }
    if (mask & 0x01) {
      gradient_depth(r, T.z, Mv.z, B.z, dx, dy, k);
      static constexpr int kOffsetCap[3] = {CAP_POLYGON_OFFSET_POINT, CAP_POLYGON_OFFSET_LINE, CAP_POLYGON_OFFSET_FILL};
      if (c.cap[kOffsetCap[offset_kind]]) polygon_offset_apply(c);
    }
    if (mask & 0xF2) {
      Factors k4{k.xm >> 4, k.ym >> 4, k.xb >> 4, k.yb >> 4};
      if (mask & 0x02) gradient_byte(r, INTERP_FOG, T.fog, Mv.fog, B.fog, dx, dy, k4);
      auto colour = [&](const RasterVertex& p, int ch) { return colour_facing ? p.back[ch] : p.front[ch]; };
      for (int ch = 0; ch < 4; ++ch) {
        if (!(mask & (0x10 << ch))) continue;
        if (c.shade_model) gradient_byte(r, INTERP_R + ch, colour(T, ch), colour(Mv, ch), colour(B, ch), dx, dy, k4);
        else r.set_word(REG_VAL + INTERP_R + ch, static_cast<std::uint32_t>(colour(*sub.v[0], ch)) << 16);
      }
    }
  }
  run_pipeline_program();
}
