#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "gfx3d/raster/fixed_math.h"
#include "gfx3d/raster/raster.h"

namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

constexpr int kMaxClipVertices = 9;
constexpr int kMaxSplitDepth = 16;

// A polygon vertex while clipping: clip coordinates at the triangle's common scale and the
// weights of the submitted vertices, 2.30.
struct ClipVertex {
  std::int64_t p[4];
  std::int64_t b, c;
  RasterVertex* original;  // null for a vertex made by clipping
};

std::int32_t read_component(const VertexArray& a, std::int32_t index, int k) {
  if (k >= a.size) return 0;
  const std::uint8_t* base = a.pointer + static_cast<std::ptrdiff_t>(index) * a.stride;
  if (a.type == GL_BYTE) return static_cast<std::int8_t>(base[k]);
  std::int16_t v;
  std::memcpy(&v, base + 2 * k, 2);
  return v;
}

int top_bit(std::uint64_t v) { return v ? 63 - __builtin_clzll(v) : -1; }

// Distance of a clip position to plane i (inside when <= 0).
std::int64_t plane_distance(const std::int64_t* p, int plane) {
  static constexpr int kCoordinate[6] = {2, 2, 0, 0, 1, 1};
  std::int64_t k = plane < 2 ? 1 : 4;
  std::int64_t v = p[kCoordinate[plane]];
  return (plane & 1 ? v : -v) - k * p[3];
}

RasterVertex& made_vertex(GlContext& c, int& used, const ClipVertex& cv, int exponent) {
  RasterVertex& v = c.clip_scratch[used++];
  v = RasterVertex{};
  v.flags = RV_TRANSFORMED | RV_MADE;
  v.source = kMadeVertexIndex;
  std::int64_t w = cv.p[3];
  if (w < 1) {
    v.clip = {0, 0, 0, 1};
  } else {
    auto clampc = [&](std::int64_t x, std::int64_t lim) { return static_cast<std::int32_t>(std::clamp(x, -lim, lim)); };
    v.clip = {clampc(cv.p[0], 4 * w), clampc(cv.p[1], 4 * w), clampc(cv.p[2], w), static_cast<std::int32_t>(w)};
  }
  v.w_mantissa = static_cast<std::uint32_t>(std::max<std::int32_t>(v.clip[3], 0));
  v.w_exponent = static_cast<std::uint8_t>(exponent);
  v.weight_b = static_cast<std::int32_t>(cv.b);
  v.weight_c = static_cast<std::int32_t>(std::min<std::int64_t>(cv.c, kWeightOne - cv.b));
  return v;
}

// Sutherland-Hodgman against the planes in `planes`; returns the polygon's vertex count.
int clip_polygon(GlContext& c, RasterVertex* const* tri, std::uint8_t planes, RasterVertex** out) {
  int emax = std::max({tri[0]->w_exponent, tri[1]->w_exponent, tri[2]->w_exponent});
  std::array<ClipVertex, kMaxClipVertices> buf[2];
  int n = 3;
  for (int k = 0; k < 3; ++k) {
    int down = emax - tri[k]->w_exponent;
    ClipVertex& cv = buf[0][k];
    for (int i = 0; i < 4; ++i) cv.p[i] = down > 40 ? 0 : static_cast<std::int64_t>(tri[k]->clip[i]) >> down;
    cv.b = k == 0 ? kWeightOne : 0;
    cv.c = k == 1 ? kWeightOne : 0;
    cv.original = tri[k];
  }
  if (planes & 1) planes = 0x3F;
  int cur = 0;
  for (int plane = 0; plane < 6; ++plane) {
    if (!(planes & (1 << plane))) continue;
    ++c.stats.clip_passes;
    const auto& in = buf[cur];
    auto& res = buf[cur ^ 1];
    std::array<std::int64_t, kMaxClipVertices> d;
    bool any_out = false;
    for (int i = 0; i < n; ++i) {
      d[i] = plane_distance(in[i].p, plane);
      any_out |= d[i] > 0;
    }
    if (!any_out) continue;
    int m = 0;
    for (int i = 0; i < n && m < kMaxClipVertices; ++i) {
      int j = (i + 1) % n;
      if (d[i] <= 0) res[m++] = in[i];
      bool crosses = (d[i] > 0 && d[j] < 0) || (d[i] < 0 && d[j] > 0);
      if (crosses && m < kMaxClipVertices) {
        const ClipVertex& O = d[i] > 0 ? in[i] : in[j];
        const ClipVertex& I = d[i] > 0 ? in[j] : in[i];
        std::int64_t dO = d[i] > 0 ? d[i] : d[j], dI = d[i] > 0 ? d[j] : d[i];
        std::int64_t den = dO - dI;
        auto lerp = [&](std::int64_t o, std::int64_t ii) {
          return o + static_cast<std::int64_t>((static_cast<Int128>(ii - o) * dO) / den);
        };
        ClipVertex X;
        for (int k = 0; k < 4; ++k) X.p[k] = lerp(O.p[k], I.p[k]);
        X.b = lerp(O.b, I.b);
        X.c = lerp(O.c, I.c);
        X.original = nullptr;
        res[m++] = X;
      }
    }
    n = m;
    cur ^= 1;
    if (n == 0) return 0;
  }
  int used = 0;
  for (int i = 0; i < n; ++i) {
    const ClipVertex& cv = buf[cur][i];
    out[i] = cv.original ? cv.original : &made_vertex(c, used, cv, emax);
  }
  return n;
}

void copy_raster_vertex(RasterVertex& dst, const RasterVertex& src) {
  dst = RasterVertex{};
  dst.flags = RV_TRANSFORMED | RV_PROJECTED | RV_MADE;
  dst.source = kMadeVertexIndex;
  dst.w_exponent = src.w_exponent;
  dst.w_mantissa = src.w_mantissa;
  dst.weight_b = src.weight_b;
  dst.weight_c = src.weight_c;
  dst.x = src.x;
  dst.y = src.y;
  dst.z = src.z;
}

// The w mantissas of two vertices at their larger exponent.
void common_w(const RasterVertex& a, const RasterVertex& b, std::uint64_t& wa, std::uint64_t& wb) {
  int e = std::max(a.w_exponent, b.w_exponent);
  int da = e - a.w_exponent, db = e - b.w_exponent;
  wa = da > 40 ? 0 : a.w_mantissa >> da;
  wb = db > 40 ? 0 : b.w_mantissa >> db;
}

std::int64_t edge_extent(const RasterVertex& a, const RasterVertex& b) {
  return std::max(std::llabs(static_cast<std::int64_t>(a.x) - b.x), std::llabs(static_cast<std::int64_t>(a.y) - b.y));
}

bool edge_is_short(const RasterVertex& a, const RasterVertex& b) {
  std::int64_t E = edge_extent(a, b);
  if (E < 2048) return true;
  std::uint64_t wa, wb;
  common_w(a, b, wa, wb);
  std::uint64_t lo = std::min(wa, wb), hi = std::max(wa, wb);
  auto sq = [](std::int64_t v) { return static_cast<std::uint64_t>(v * v); };
  return static_cast<Int128>(sq((E + 1024) >> 7)) * lo >= static_cast<Int128>(sq((1024 - E) >> 7)) * hi;
}

std::uint64_t edge_error(const RasterVertex& a, const RasterVertex& b) {
  std::int64_t E = edge_extent(a, b);
  std::uint64_t wa, wb;
  common_w(a, b, wa, wb);
  if (E < 2048 || wa == wb) return 0;
  std::uint64_t diff = wa > wb ? wa - wb : wb - wa, sum = wa + wb;
  while (sum > UINT32_MAX) {
    sum >>= 1;
    diff >>= 1;
  }
  std::uint64_t f = fraction_divide(static_cast<std::uint32_t>(diff), static_cast<std::uint32_t>(sum));
  return (f * static_cast<std::uint64_t>(E * 64)) >> 32;
}

void make_midpoint_vertex(RasterVertex& m, const RasterVertex& a, const RasterVertex& b) {
  std::uint64_t wa, wb;
  common_w(a, b, wa, wb);
  // e: the end with the smaller w; the perspective-correct midpoint lies t = e / (e + d) from it.
  bool a_small = wa <= wb;
  const RasterVertex& E = a_small ? a : b;
  const RasterVertex& D = a_small ? b : a;
  std::uint64_t e = std::min(wa, wb), d = std::max(wa, wb);
  std::uint64_t sum = e + d;
  int down = 0;
  while ((sum >> down) > UINT32_MAX) ++down;
  std::uint64_t t = fraction_divide(static_cast<std::uint32_t>(e >> down), static_cast<std::uint32_t>(sum >> down));
  m = RasterVertex{};
  m.flags = RV_TRANSFORMED | RV_PROJECTED | RV_MADE;
  m.source = kMadeVertexIndex;
  m.w_mantissa = static_cast<std::uint32_t>(e + (((d - e) * t) >> 32));
  m.w_exponent = std::max(a.w_exponent, b.w_exponent);
  auto lerp = [&](std::int64_t from, std::int64_t to) {
    return static_cast<std::int32_t>(from + static_cast<std::int64_t>((static_cast<Int128>(to - from) * static_cast<std::int64_t>(t)) >> 32));
  };
  m.weight_b = lerp(E.weight_b, D.weight_b);
  m.weight_c = std::min(lerp(E.weight_c, D.weight_c), kWeightOne - m.weight_b);
  m.x = static_cast<std::int32_t>((static_cast<std::int64_t>(a.x) + b.x) >> 1);
  m.y = static_cast<std::int32_t>((static_cast<std::int64_t>(a.y) + b.y) >> 1);
  m.z = static_cast<std::int32_t>((static_cast<std::int64_t>(a.z) + b.z) >> 1);
}

void draw_triangle_split(RasterVertex* const* tri, const Submitted& sub, bool clipped, int depth, int flags) {
  int test = split_test(*tri[0], *tri[1], *tri[2]);
  if (test == 0) return;
  if (test == 2 && depth < kMaxSplitDepth) {
    int best = -1;
    std::uint64_t best_error = 0;
    for (int e = 0; e < 3; ++e) {
      const RasterVertex &a = *tri[e], &b = *tri[(e + 1) % 3];
      if (edge_is_short(a, b)) continue;
      std::uint64_t err = edge_error(a, b);
      if (best < 0 || err > best_error) best = e, best_error = err;
    }
    if (best >= 0 && best_error > 0) {
      if (depth == 0) ++gl_context().stats.splits;
      RasterVertex m;
      int next = (best + 1) % 3, opposite = (best + 2) % 3;
      make_midpoint_vertex(m, *tri[best], *tri[next]);
      auto bit = [&](int e) { return (flags >> e) & 1; };
      RasterVertex* first[3] = {tri[best], &m, tri[opposite]};
      RasterVertex* second[3] = {&m, tri[next], tri[opposite]};
      draw_triangle_split(first, sub, true, depth + 1, bit(best) | bit(opposite) << 2);
      draw_triangle_split(second, sub, true, depth + 1, bit(best) | bit(next) << 1);
      return;
    }
  }
  draw_triangle(*tri[0], *tri[1], *tri[2], sub, clipped, flags, 2);
}

// A line crossing the guard band, cut to the part inside the planes it crosses.
bool clip_line(GlContext& c, RasterVertex& a, RasterVertex& b, std::uint8_t planes, RasterVertex*& oa, RasterVertex*& ob) {
  RasterVertex* tri[3] = {&a, &b, &b};
  RasterVertex* poly[kMaxClipVertices];
  int n = clip_polygon(c, tri, planes, poly);
  if (n < 2) return false;
  // The cut segment's ends are the polygon's two extreme points along the line.
  oa = poly[0];
  ob = poly[0];
  auto key = [&](RasterVertex* v) {
    // Position along a -> b by the weight of b (weight c of the second submitted vertex).
    return v == &a ? 0 : v == &b ? kWeightOne : v->weight_c;
  };
  for (int i = 1; i < n; ++i) {
    if (key(poly[i]) < key(oa)) oa = poly[i];
    if (key(poly[i]) > key(ob)) ob = poly[i];
  }
  return oa != ob;
}

}  // namespace

void vertex_cache_clear() {
  VertexCache& vc = gl_context().memory->vertex_cache;
  for (auto& set : vc.way)
    for (RasterVertex& v : set) v.flags = 0;
  vc.lock_mask = 0;
}

RasterVertex* fetch_vertex(std::int32_t index) {
  VertexCache& vc = gl_context().memory->vertex_cache;
  int set = index & 3;
  for (int w = 0; w < kVertexCacheWays; ++w) {
    RasterVertex& v = vc.way[set][w];
    if (v.source == index) {
      vc.lock_mask |= 1u << (4 * set + w);
      return &v;
    }
  }
  int w = vc.round_robin[set];
  for (int tries = 0; tries < kVertexCacheWays; ++tries, ++w) {
    int way = w % kVertexCacheWays;
    if (vc.lock_mask & (1u << (4 * set + way))) continue;
    vc.round_robin[set] = static_cast<std::uint8_t>((way + 1) % kVertexCacheWays);
    RasterVertex& v = vc.way[set][way];
    v = RasterVertex{};
    v.source = index;
    vc.lock_mask |= 1u << (4 * set + way);
    return &v;
  }
  return nullptr;  // cannot happen: a primitive locks at most three ways of a set
}

void compute_outcodes(RasterVertex& v) {
  const std::int64_t x = v.clip[0], y = v.clip[1], z = v.clip[2], w = v.clip[3];
  std::uint32_t f = (w + z < 0) | (w - z < 0) << 1 | (w + x < 0) << 2 | (w - x < 0) << 3 | (w + y < 0) << 4 | (w - y < 0) << 5;
  std::uint8_t g = 0;
  if (f)
    g = static_cast<std::uint8_t>((w + z < 0) | (w - z < 0) << 1 | (4 * w + x < 0) << 2 | (4 * w - x < 0) << 3 |
                                  (4 * w + y < 0) << 4 | (4 * w - y < 0) << 5);
  v.flags = (v.flags & ~RV_OUTCODES) | f | RV_TRANSFORMED;
  v.guard = g;
}

std::uint32_t position_outcodes(const std::int32_t* object, GLenum type) {
  RasterVertex v{};
  clip_position(object, type, v);
  compute_outcodes(v);
  return v.flags & RV_OUTCODES;
}

void clip_position(const std::int32_t* object, GLenum type, RasterVertex& v) {
  const int shift = type == GL_BYTE ? 24 : 16;
  std::int64_t in[4];
  for (int k = 0; k < 3; ++k) in[k] = static_cast<std::int64_t>(object[k]) * (std::int64_t{1} << shift);
  in[3] = std::int64_t{1} << shift;
  std::int64_t out[4];
  std::uint64_t biggest = 0;
  const FixedTransform& t = gl_context().combined;
  for (int i = 0; i < 4; ++i) {
    std::int64_t sum = 0;
    for (int k = 0; k < 4; ++k) sum += (static_cast<std::int64_t>(t.mantissa[4 * k + i]) * in[k]) >> t.shift[4 * k + i];
    out[i] = sum;
    biggest = std::max(biggest, static_cast<std::uint64_t>(std::llabs(sum)) >> 32);
  }
  // Each vertex keeps its own power-of-two scale: homogeneous coordinates allow it.
  const int s = top_bit(biggest) + 5;
  for (int i = 0; i < 4; ++i) v.clip[i] = static_cast<std::int32_t>(out[i] >> s);
  v.w_exponent = static_cast<std::uint8_t>(s);
  v.w_mantissa = static_cast<std::uint32_t>(std::max(v.clip[3], 0));
}

void transform_vertex(RasterVertex& v) {
  const VertexArray& a = gl_context().vertex_array;
  for (int k = 0; k < 3; ++k) v.object[k] = read_component(a, v.source, k);
  clip_position(v.object.data(), a.type, v);
  compute_outcodes(v);
}

void project_vertex(RasterVertex& v) {
  GlContext& c = gl_context();
  v.flags |= RV_PROJECTED;
  const std::int64_t w = v.clip[3];
  if (w <= 0) {
    v.x = c.viewport_centre_x;
    v.y = c.viewport_centre_y;
    v.z = c.depth_centre;
    return;
  }
  const std::uint64_t R = reciprocal32(static_cast<std::uint32_t>(w));
  auto ndc = [&](std::int64_t q, int pre) {  // q / w scaled by 2^(31 - pre)
    std::uint64_t mag = static_cast<std::uint64_t>(std::llabs(q)) >> pre;
    auto r = static_cast<std::int64_t>((static_cast<UInt128>(mag) * R) >> 32);
    return q < 0 ? -r : r;
  };
  auto place = [](std::int64_t n, std::int64_t scale, std::int64_t centre) {
    return static_cast<std::int32_t>(((n * scale) >> 32) + centre);
  };
  v.x = place(ndc(v.clip[0], 2), c.viewport_scale_x, c.viewport_centre_x);
  v.y = place(ndc(v.clip[1], 2), c.viewport_scale_y, c.viewport_centre_y);
  v.z = place(ndc(v.clip[2], 0), c.depth_scale, c.depth_centre);
}

int split_test(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c3) {
  const GlContext& c = gl_context();
  std::int32_t x0 = std::min({a.x, b.x, c3.x}), x1 = std::max({a.x, b.x, c3.x});
  std::int32_t y0 = std::min({a.y, b.y, c3.y}), y1 = std::max({a.y, b.y, c3.y});
  if ((x0 >> 10) == (x1 >> 10) || (y0 >> 10) == (y1 >> 10)) return 0;
  if ((x1 >> 10) < c.clip_rect.x0 || (x0 >> 10) >= c.clip_rect.x1 || (y1 >> 10) < c.clip_rect.y0 || (y0 >> 10) >= c.clip_rect.y1)
    return 0;
  std::int64_t E = std::max(static_cast<std::int64_t>(x1) - x0, static_cast<std::int64_t>(y1) - y0);
  if (E < 2048) return 1;
  int e = std::max({a.w_exponent, b.w_exponent, c3.w_exponent});
  auto at = [&](const RasterVertex& v) { return e - v.w_exponent > 40 ? 0 : v.w_mantissa >> (e - v.w_exponent); };
  std::uint64_t wa = at(a), wb = at(b), wc = at(c3);
  std::uint64_t hi = std::max({wa, wb, wc}), lo = std::min({wa, wb, wc});
  auto sq = [](std::int64_t v) { return static_cast<std::uint64_t>(v * v); };
  return static_cast<Int128>(sq((1024 - E) >> 7)) * hi > static_cast<Int128>(sq((E + 1024) >> 7)) * lo ? 2 : 1;
}

void draw_line(RasterVertex& a, RasterVertex& b, const Submitted& sub) {
  GlContext& c = gl_context();
  RasterVertex q[4];
  copy_raster_vertex(q[0], a);
  copy_raster_vertex(q[1], a);
  copy_raster_vertex(q[2], b);
  copy_raster_vertex(q[3], b);
  const std::int32_t h = c.line_width * 1024 / 2;
  const bool mostly_x = std::llabs(static_cast<std::int64_t>(b.y) - a.y) < std::llabs(static_cast<std::int64_t>(b.x) - a.x);
  for (int i = 0; i < 4; ++i) {
    std::int32_t d = (i & 1) ? h : -h;
    (mostly_x ? q[i].y : q[i].x) += d;
  }
  draw_triangle(q[0], q[1], q[2], sub, true, -1, 1);
  draw_triangle(q[1], q[3], q[2], sub, true, -1, 1);
  ++c.stats.as_lines;
}

void draw_point(RasterVertex& v, const Submitted& sub) {
  GlContext& c = gl_context();
  if (v.source == kMadeVertexIndex && (v.flags & RV_MADE)) return;
  const std::int32_t h = c.point_size * 1024 / 2;
  RasterVertex q[4];
  for (RasterVertex& r : q) copy_raster_vertex(r, v);
  q[0].x -= h, q[0].y -= h;
  q[1].x += h, q[1].y -= h;
  q[2].x -= h, q[2].y += h;
  q[3].x += h, q[3].y += h;
  if (c.point_size == 1) {
    if (((3 - (v.y >> 7)) & 7) < (((v.x >> 7) - 4) & 7)) draw_triangle(q[0], q[1], q[2], sub, true, -1, 0);
    else draw_triangle(q[1], q[3], q[2], sub, true, -1, 0);
  } else {
    draw_triangle(q[0], q[1], q[2], sub, true, -1, 0);
    draw_triangle(q[1], q[3], q[2], sub, true, -1, 0);
  }
  ++c.stats.as_points;
}

void draw_primitive(std::int32_t i0, std::int32_t i1, std::int32_t i2, int count) {
  GlContext& c = gl_context();
  RasterStats& st = c.stats;
  ++st.primitives;
  st.vertices += static_cast<std::uint32_t>(count);
  if (count >= 2 && (i0 == i1 || (count == 3 && (i0 == i2 || i1 == i2)))) {
    ++st.degenerate;
    return;
  }
  const std::int32_t idx[3] = {i0, i1, i2};
  RasterVertex* v[3];
  std::uint32_t all_out = RV_OUTCODES;
  std::uint8_t guard = 0;
  for (int k = 0; k < count; ++k) {
    v[k] = fetch_vertex(idx[k]);
    if (!(v[k]->flags & RV_TRANSFORMED)) transform_vertex(*v[k]);
    all_out &= v[k]->flags;
    guard |= v[k]->guard;
  }
  c.memory->vertex_cache.lock_mask = 0;
  if (all_out & RV_OUTCODES) {
    ++st.trivially_rejected;
    return;
  }
  for (int k = count; k < 3; ++k) v[k] = v[count - 1];
  if (count == 3 && c.cap[CAP_CULL_FACE] && v[0]->clip[3] >= 0 && v[1]->clip[3] >= 0 && v[2]->clip[3] >= 0) {
    auto X = [&](int k) { return static_cast<Int128>(v[k]->clip[0]); };
    auto Y = [&](int k) { return static_cast<Int128>(v[k]->clip[1]); };
    auto W = [&](int k) { return static_cast<Int128>(v[k]->clip[3]); };
    Int128 det = W(2) * (X(0) * Y(1) - X(1) * Y(0)) + W(1) * (X(2) * Y(0) - X(0) * Y(2)) + W(0) * (X(1) * Y(2) - X(2) * Y(1));
    if (c.cull_face_mode == GL_FRONT_AND_BACK || (det < 0) == (c.cull_sign != 0)) {
      ++st.clip_culled;
      return;
    }
  }
  v[0]->weight_b = kWeightOne, v[0]->weight_c = 0;
  if (count > 1) v[1]->weight_b = 0, v[1]->weight_c = kWeightOne;
  if (count > 2) v[2]->weight_b = 0, v[2]->weight_c = 0;
  const Submitted sub{{v[0], v[1], v[2]}};

  if (count == 1) {
    if (!(v[0]->flags & RV_PROJECTED)) project_vertex(*v[0]);
    draw_point(*v[0], sub);
    return;
  }
  if (count == 2) {
    RasterVertex *a = v[0], *b = v[1];
    if (guard && !clip_line(c, *v[0], *v[1], guard, a, b)) {
      ++st.clipped_away;
      return;
    }
    if (!(a->flags & RV_PROJECTED)) project_vertex(*a);
    if (!(b->flags & RV_PROJECTED)) project_vertex(*b);
    draw_line(*a, *b, sub);
    return;
  }
  RasterVertex* poly[kMaxClipVertices] = {v[0], v[1], v[2]};
  int n = 3;
  if (guard) {
    n = clip_polygon(c, v, guard, poly);
    if (n == 0) {
      ++st.clipped_away;
      return;
    }
  }
  for (int k = 0; k < n; ++k)
    if (!(poly[k]->flags & RV_PROJECTED)) project_vertex(*poly[k]);
  for (int k = 0; k + 2 < n; ++k) {
    int flags = (k == 0 ? 3 : 2) | (k + 3 == n ? 4 : 0);
    ++st.fan_triangles;
    if (c.perspective_nicest) {
      RasterVertex* tri[3] = {poly[0], poly[k + 1], poly[k + 2]};
      draw_triangle_split(tri, sub, guard != 0, 0, flags);
    } else {
      draw_triangle(*poly[0], *poly[k + 1], *poly[k + 2], sub, guard != 0, flags, 2);
    }
  }
}
