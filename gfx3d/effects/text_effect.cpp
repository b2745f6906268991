#include "gfx3d/effects/text_effect.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gfx3d/effects/outline_font.h"
#include "gfx3d/gl/gl_api.h"
#include "gfx3d/raster/gl_draw.h"

namespace {

constexpr std::int32_t kOne = 65536;
constexpr int kAtlasSideMax = 256;
constexpr int kAtlasRowEnd = 255;
constexpr int kBitmapGlyphMax = 253;
constexpr int kWallDepth = 12;


// C-heap blocks on a doubly linked list, so that a group is released at once.
struct Block {
  Block* prev;
  Block* next;
  alignas(std::max_align_t) unsigned char data[1];
};
struct BlockList {
  Block* head = nullptr;
};

void* list_take(BlockList& list, std::size_t n) {
  void* raw = std::calloc(1, offsetof(Block, data) + n);
  if (!raw) return nullptr;
  Block* b = static_cast<Block*>(raw);
  b->prev = nullptr;
  b->next = list.head;
  if (list.head) list.head->prev = b;
  list.head = b;
  return b->data;
}
void list_free(BlockList& list) {
  while (list.head) {
    Block* next = list.head->next;
    std::free(list.head);
    list.head = next;
  }
}
template <class T>
T* take(BlockList& list, std::size_t count) {
  return static_cast<T*>(list_take(list, sizeof(T) * std::max<std::size_t>(count, 1)));
}

// What a renderer knows of one character of the text.
struct GlyphMetric {
  int advance;
  int bottom, top;  // extent in y, upwards
  bool drawable;
};

struct OutlineStrips {
  int count;
  const std::uint8_t* lengths;
  const std::uint16_t* const* strips;
};
struct OutlinePrepared {
  int glyph;  // outline glyph number, -1 for the space
  int mark;   // accent glyph number or -1
  std::int32_t mark_dx, mark_dy;
  OutlineStrips face[2][3];  // [base, mark][front, back, wall]
};

struct AtlasCell {
  int x, y, width, height, offset;
};

struct Flight {
  std::int32_t x, y, z, angle_y, angle_x, start_x, vx, vy, vz, spin_y, spin_x;
};

struct Context {
  int failed = 0;
  bool glyphs_prepared = false, animation_prepared = false;
  BlockList permanent, glyph_list, animation_list;
  std::uint16_t text[TEXT_EFFECT_MAX_CHARS];
  int length = 0;
  bool text_set = false;
  int effect = 1;
  int inverse = 0;
  int preferred = 0;
  TextEffectMetrics metrics = nullptr;
  TextEffectRender render = nullptr;
  GlyphMetric glyph[TEXT_EFFECT_MAX_CHARS];
  int total_advance = 0, lowest = 0, highest = 0;
  int font = -1;
  std::int32_t phase = 0, second_phase = 0;
  std::uint8_t* gl_memory = nullptr;
  // Glyph data.
  OutlinePrepared* outline = nullptr;
  std::int8_t* vertices = nullptr;
  AtlasCell* cells = nullptr;
  std::uint8_t* atlas = nullptr;
  TextureObject* texture = nullptr;
  int atlas_width = 0, atlas_height = 0;
  // Animation data.
  std::int32_t* depth = nullptr;
  std::int32_t* angle = nullptr;
  int* order = nullptr;
  Flight* flight = nullptr;
  std::int32_t* key = nullptr;
  int drawables = 0;
  int burst_state = 0;
};

Context* g = nullptr;

int mark_failed() {
  if (g) g->failed = 1;
  return TEXT_EFFECT_FAILED;
}

void drop_glyphs() {
  list_free(g->glyph_list);
  g->glyphs_prepared = false;
  g->outline = nullptr;
  g->vertices = nullptr;
  g->cells = nullptr;
  g->atlas = nullptr;
  g->texture = nullptr;
  g->font = -1;
}
void drop_animation() {
  list_free(g->animation_list);
  g->animation_prepared = false;
  g->depth = g->angle = nullptr;
  g->order = nullptr;
  g->flight = nullptr;
  g->key = nullptr;
}

void set_colour(bool side) {
  const GLubyte c = side ? 127 : g->inverse ? 0 : 255;
  glColor4ub(c, 0, 0, 0);
}

// ---- Outline font -------------------------------------------------------------------------

int outline_glyph_of(std::uint16_t ch) {
  if (ch >= OUTLINE_FIRST_CODE && ch < OUTLINE_FIRST_CODE + OUTLINE_DIRECT) return ch - OUTLINE_FIRST_CODE;
  for (int i = 0; i < OUTLINE_EXTRAS; ++i)
    if (kOutlineExtraCharacters[static_cast<std::size_t>(i)] == ch) return OUTLINE_DIRECT + i;
  return -1;
}
const OutlineComposite* outline_composite_of(std::uint16_t ch) {
  const auto* end = kOutlineComposites.data() + kOutlineComposites.size();
  const auto* it = std::lower_bound(kOutlineComposites.data(), end, ch,
                                    [](const OutlineComposite& c, std::uint16_t v) { return c.character < v; });
  return it != end && it->character == ch ? it : nullptr;
}
bool outline_can_draw() {
  for (int i = 0; i < g->length; ++i) {
    const std::uint16_t ch = g->text[i];
    if (ch != ' ' && outline_glyph_of(ch) < 0 && !outline_composite_of(ch)) return false;
  }
  return true;
}

struct Extent {
  int min_x = 127, max_x = -128, min_y = 127, max_y = -128;
};
Extent outline_extent(int glyph) {
  std::size_t n;
  const OutlinePoint* pts = outline_points(&n);
  const OutlineGlyph& gl = kOutlineGlyphs[static_cast<std::size_t>(glyph)];
  Extent e;
  int k = 0;
  for (int s = 0; s < gl.strips; ++s)
    for (int j = 0; j < gl.lengths[s]; ++j) {
      const OutlinePoint& p = pts[gl.points[k++]];
      e.min_x = std::min<int>(e.min_x, p.x);
      e.max_x = std::max<int>(e.max_x, p.x);
      e.min_y = std::min<int>(e.min_y, p.y);
      e.max_y = std::max<int>(e.max_y, p.y);
    }
  return e;
}

// Where point q lies on the segment from a to b: 0 off it, 1 at an end, 2 strictly inside.
int on_segment(const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& q) {
  const int dx = b.x - a.x, dy = b.y - a.y, qx = q.x - a.x, qy = q.y - a.y;
  if (dx * qy - dy * qx != 0) return 0;
  const int along = dx * qx + dy * qy, length = dx * dx + dy * dy;
  if (along < 0 || along > length) return 0;
  return along == 0 || along == length ? 1 : 2;
}

// Front caps, back caps with their winding reversed, and the side walls of one glyph; vertex
// 2p is point p at the front, 2p + 1 at the back. A strip's wall runs round its outline (its
// even points forward, its odd points back). Where another strip's outline runs along the
// same edge, that stretch lies inside the glyph: the outline is cut at the other strip's
// corners on it, the walls leave the shared stretches out, and pieces of a single point pair
// are dropped.
bool outline_build(int glyph, OutlineStrips out[3]) {
  const OutlineGlyph& gl = kOutlineGlyphs[static_cast<std::size_t>(glyph)];
  const int n = gl.strips;
  std::size_t point_count;
  const OutlinePoint* table = outline_points(&point_count);
  int ring_total = 0;
  for (int s = 0; s < n; ++s) ring_total += gl.lengths[s] + 1;
  auto* lengths = take<std::uint8_t>(g->glyph_list, 2 * static_cast<std::size_t>(n));
  auto* strips = take<const std::uint16_t*>(g->glyph_list, 2 * static_cast<std::size_t>(n));
  // Each strip's closed outline as point numbers, and where each strip's outline starts.
  auto* ring = take<std::uint16_t>(g->glyph_list, static_cast<std::size_t>(ring_total));
  auto* first = take<int>(g->glyph_list, static_cast<std::size_t>(n) + 1);
  if (!lengths || !strips || !ring || !first) return false;
  int k = 0, at = 0;
  for (int s = 0; s < n; ++s) {
    const int len = gl.lengths[s];
    const std::uint16_t* pts = gl.points + k;
    k += len;
    auto* front = take<std::uint16_t>(g->glyph_list, static_cast<std::size_t>(len));
    auto* back = take<std::uint16_t>(g->glyph_list, static_cast<std::size_t>(len) + 1);
    if (!front || !back) return false;
    for (int j = 0; j < len; ++j) front[j] = static_cast<std::uint16_t>(2 * pts[j]);
    int bl = 0;
    if (len % 2) {
      for (int j = len - 1; j >= 0; --j) back[bl++] = static_cast<std::uint16_t>(2 * pts[j] + 1);
    } else if (len > 0) {
      back[bl++] = static_cast<std::uint16_t>(2 * pts[0] + 1);
      for (int j = 0; j < len; ++j) back[bl++] = static_cast<std::uint16_t>(2 * pts[j] + 1);
    }
    first[s] = at;
    for (int j = 0; j < len; j += 2) ring[at++] = pts[j];
    for (int j = (len - 1) | 1; j >= 1; j -= 2)
      if (j < len) ring[at++] = pts[j];
    if (len > 0) ring[at++] = pts[0];
    lengths[s] = static_cast<std::uint8_t>(len);
    strips[s] = front;
    lengths[n + s] = static_cast<std::uint8_t>(bl);
    strips[n + s] = back;
  }
  first[n] = at;
  // Corners of the other strips that lie inside segment i of strip s's outline: their count
  // (each time one is met) or, with `into`, the places themselves in order along it, once each.
  auto cuts = [&](int s, int i, std::uint16_t* into) {
    const OutlinePoint &a = table[ring[i]], &b = table[ring[i + 1]];
    const auto key = [&](std::uint16_t p) { return (table[p].x - a.x) * (b.x - a.x) + (table[p].y - a.y) * (b.y - a.y); };
    int count = 0;
    for (int t = 0; t < n; ++t) {
      if (t == s) continue;
      for (int j = first[t]; j + 1 < first[t + 1]; ++j) {
        if (on_segment(a, b, table[ring[j]]) != 2) continue;
        if (!into) {
          ++count;
          continue;
        }
        const int v = key(ring[j]);
        int pos = 0;
        while (pos < count && key(into[pos]) < v) ++pos;
        if (pos < count && key(into[pos]) == v) continue;
        for (int m = count; m > pos; --m) into[m] = into[m - 1];
        into[pos] = ring[j];
        ++count;
      }
    }
    return count;
  };
  // The stretch from place p to place q runs along another strip's outline.
  auto shared = [&](int s, std::uint16_t p, std::uint16_t q) {
    if (table[p].x == table[q].x && table[p].y == table[q].y) return false;
    for (int t = 0; t < n; ++t) {
      if (t == s) continue;
      for (int j = first[t]; j + 1 < first[t + 1]; ++j)
        if (on_segment(table[ring[j]], table[ring[j + 1]], table[p]) && on_segment(table[ring[j]], table[ring[j + 1]], table[q])) return true;
    }
    return false;
  };
  // The cut outlines' length, at most.
  int most = n;
  for (int s = 0; s < n; ++s)
    for (int i = first[s]; i + 1 < first[s + 1]; ++i) most += 1 + cuts(s, i, nullptr);
  auto* cut_ring = take<std::uint16_t>(g->glyph_list, static_cast<std::size_t>(most));
  auto* inside = take<bool>(g->glyph_list, static_cast<std::size_t>(most));
  auto* wall = take<std::uint16_t>(g->glyph_list, 2 * static_cast<std::size_t>(most));
  auto* wall_lengths = take<std::uint8_t>(g->glyph_list, static_cast<std::size_t>(most));
  auto* wall_strips = take<const std::uint16_t*>(g->glyph_list, static_cast<std::size_t>(most));
  if (!cut_ring || !inside || !wall || !wall_lengths || !wall_strips) return false;
  int pieces = 0, used = 0;
  for (int s = 0; s < n; ++s) {
    if (first[s + 1] == first[s]) continue;
    // The cut outline of this strip, each stretch marked when it is shared.
    int c = 0;
    std::uint16_t* places = cut_ring + used;
    for (int i = first[s]; i + 1 < first[s + 1]; ++i) {
      places[c++] = ring[i];
      c += cuts(s, i, places + c);
    }
    places[c++] = ring[first[s + 1] - 1];
    for (int m = 0; m + 1 < c; ++m) inside[used + m] = shared(s, places[m], places[m + 1]);
    // Walls over the runs of stretches that are not shared.
    std::uint16_t* w = wall + 2 * used;
    for (int m = 0; m < c; ++m) {
      w[2 * m] = static_cast<std::uint16_t>(2 * places[m] + 1);
      w[2 * m + 1] = static_cast<std::uint16_t>(2 * places[m]);
    }
    int start = 0;
    for (int m = 0; m < c; ++m) {
      // A piece ends at the outline's end, before a shared stretch, or when it is as long as
      // a strip length can say (the next piece starts at the same pair).
      const bool end = m + 1 == c || inside[used + m];
      const bool full = 2 * (m - start + 1) >= 254;
      if (!end && !full) continue;
      if (m > start) {
        wall_strips[pieces] = w + 2 * start;
        wall_lengths[pieces++] = static_cast<std::uint8_t>(2 * (m - start + 1));
      }
      start = end ? m + 1 : m;
    }
    used += c;
  }
  out[0] = {n, lengths, strips};
  out[1] = {n, lengths + n, strips + n};
  out[2] = {pieces, wall_lengths, wall_strips};
  return true;
}

bool outline_prepare() {
  std::size_t point_count;
  const OutlinePoint* pts = outline_points(&point_count);
  g->vertices = take<std::int8_t>(g->glyph_list, point_count * 6);
  g->outline = take<OutlinePrepared>(g->glyph_list, static_cast<std::size_t>(g->length));
  if (!g->vertices || !g->outline) return false;
  for (std::size_t p = 0; p < point_count; ++p) {
    std::int8_t* v = g->vertices + p * 6;
    v[0] = v[3] = pts[p].x;
    v[1] = v[4] = pts[p].y;
    v[2] = kWallDepth;
    v[5] = -kWallDepth;
  }
  glVertexPointer(3, GL_BYTE, 0, g->vertices);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnable(GL_CULL_FACE);
  for (int i = 0; i < g->length; ++i) {
    OutlinePrepared& o = g->outline[i];
    o = {};
    o.glyph = o.mark = -1;
    GlyphMetric& m = g->glyph[i];
    const std::uint16_t ch = g->text[i];
    if (ch == ' ') {
      m = {OUTLINE_SPACE_ADVANCE, 0, 0, false};
      continue;
    }
    int glyph = outline_glyph_of(ch);
    const OutlineComposite* comp = glyph < 0 ? outline_composite_of(ch) : nullptr;
    if (comp) glyph = comp->base - OUTLINE_FIRST_CODE;
    if (glyph < 0) return false;
    o.glyph = glyph;
    if (!outline_build(glyph, o.face[0])) return false;
    const Extent e = outline_extent(glyph);
    m = {e.max_x - e.min_x + 20, e.min_y, e.max_y, true};
    if (comp) {
      o.mark = OUTLINE_DIRECT + OUTLINE_EXTRAS + comp->mark;
      if (!outline_build(o.mark, o.face[1])) return false;
      const Extent a = outline_extent(o.mark);
      // Centred over the base; above it, or below for marks that hang under the baseline.
      o.mark_dx = ((e.max_x + e.min_x) - (a.max_x + a.min_x)) * (kOne / 2);
      const int dy = a.min_y < 0 ? e.min_y - a.max_y - 6 : e.max_y - a.min_y + 6;
      o.mark_dy = dy * kOne;
      m.bottom = std::min(m.bottom, a.min_y + dy);
      m.top = std::max(m.top, a.max_y + dy);
    }
  }
  return true;
}

void draw_strips(const OutlineStrips& s) {
  for (int i = 0; i < s.count; ++i) glDrawElements(GL_TRIANGLE_STRIP, s.lengths[i], GL_UNSIGNED_SHORT, s.strips[i]);
}

void outline_draw(int index, bool side, std::int32_t d) {
  const OutlinePrepared& o = g->outline[index];
  if (o.glyph < 0) return;
  static constexpr int kNear[] = {500, 460, 420, 700}, kFar[] = {550, 670, 470, 1000};
  const int near = kNear[g->effect - 1], far = kFar[g->effect - 1];
  GLfixed z = kOne;
  if (d >= far) z = 1;
  else if (d > near) z = std::max<GLfixed>(1, static_cast<GLfixed>(std::int64_t{far - d} * kOne / (far - near)));
  const Extent e = outline_extent(o.glyph);
  glTranslatex(-(e.max_x + e.min_x) * (kOne / 2), 0, 0);
  glScalex(kOne, kOne, z);
  glEnable(GL_CULL_FACE);
  for (int part = 0; part < 2; ++part) {
    if (part == 1) {
      if (o.mark < 0) break;
      glTranslatex(o.mark_dx, o.mark_dy, 0);
    }
    const OutlineStrips* f = o.face[part];
    if (d < far) {
      glColor4ub(127, 0, 0, 0);
      draw_strips(f[2]);
    }
    set_colour(side);
    draw_strips(f[0]);
    draw_strips(f[1]);
  }
}

// ---- Bitmap atlas ------------------------------------------------------------------------

bool atlas_can_draw() {
  if (!g->metrics || !g->render) return false;
  for (int i = 0; i < g->length; ++i) {
    TextEffectGlyphMetrics m{};
    if (!g->metrics(g->text[i], &m)) return false;
    if (m.width == 0 && m.height == 0) return false;
  }
  return true;
}

int round_up_power(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

bool atlas_prepare() {
  g->cells = take<AtlasCell>(g->glyph_list, static_cast<std::size_t>(g->length));
  if (!g->cells) return false;
  // Distinct characters share a cell.
  int x = 1, y = 1, row_height = 0, used_w = 0, used_h = 0;
  for (int i = 0; i < g->length; ++i) {
    int same = -1;
    for (int j = 0; j < i && same < 0; ++j)
      if (g->text[j] == g->text[i]) same = j;
    if (same >= 0) {
      g->cells[i] = g->cells[same];
      continue;
    }
    TextEffectGlyphMetrics m{};
    if (!g->metrics(g->text[i], &m)) return false;
    if (m.width < 0 || m.width > kBitmapGlyphMax || m.height < 0 || m.height > kBitmapGlyphMax) return false;
    if (x + m.width >= kAtlasRowEnd) {
      x = 1;
      y += row_height + 1;
      row_height = 0;
    }
    g->cells[i] = {x, y, m.width, m.height, m.offset};
    x += m.width + 1;
    row_height = std::max(row_height, m.height);
    used_w = std::max(used_w, x);
    used_h = std::max(used_h, y + row_height + 1);
  }
  g->atlas_width = round_up_power(used_w);
  g->atlas_height = round_up_power(used_h);
  if (g->atlas_width > kAtlasSideMax || g->atlas_height > kAtlasSideMax) return false;
  g->atlas = take<std::uint8_t>(g->glyph_list, static_cast<std::size_t>(g->atlas_width * g->atlas_height));
  g->texture = take<TextureObject>(g->glyph_list, 1);
  if (!g->atlas || !g->texture) return false;
  for (int i = 0; i < g->length; ++i) {
    const AtlasCell& c = g->cells[i];
    bool first = true;
    for (int j = 0; j < i && first; ++j) first = g->text[j] != g->text[i];
    if (first && c.width > 0 && c.height > 0) g->render(g->text[i], g->atlas + c.y * g->atlas_width + c.x, g->atlas_width);
    g->glyph[i] = {c.width, c.offset - c.height, c.offset, c.height != 0};
  }
  // Texels of 1 become fully opaque so that the alpha test keeps exactly the glyph pixels.
  for (int i = 0; i < g->atlas_width * g->atlas_height; ++i) g->atlas[i] = g->atlas[i] ? 255 : 0;
  TextureObject* list[1] = {g->texture};
  glGenTextures(1, list);
  glBindTexture(GL_TEXTURE_2D, g->texture);
  const void* levels[1] = {g->atlas};
  glTexImageLevels(GL_TEXTURE_2D, 1, GL_ALPHA8, g->atlas_width, g->atlas_height, levels, nullptr);
  glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const GLfixed nearest = GL_NEAREST;
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &nearest);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &nearest);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_NOTEQUAL, 0);
  static constexpr std::int8_t kQuad[] = {-64, -128, 0, 64, -128, 0, -64, 0, 0, 64, 0, 0};
  static constexpr std::int8_t kCoords[] = {0, 64, 64, 64, 0, 0, 64, 0};
  glVertexPointer(3, GL_BYTE, 0, kQuad);
  glTexCoordPointer(2, GL_BYTE, 0, kCoords);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  return true;
}

void atlas_draw(int index, bool side, std::int32_t) {
  const AtlasCell& c = g->cells[index];
  if (c.height == 0) return;
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatex(static_cast<GLfixed>(std::int64_t{c.x} * kOne / g->atlas_width),
               static_cast<GLfixed>(std::int64_t{c.y} * kOne / g->atlas_height), 0);
  glScalex(c.width * 1024 / g->atlas_width, c.height * 1024 / g->atlas_height, kOne);
  glMatrixMode(GL_MODELVIEW);
  set_colour(side);
  glTranslatex(kOne / 2, c.offset * kOne, 0);
  glScalex(c.width * 512, c.height * 512, kOne);
  static constexpr std::uint8_t kStrip[] = {0, 1, 2, 3};
  glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_BYTE, kStrip);
}

void draw_glyph(int index, bool side, std::int32_t distance) {
  if (g->font == 0) outline_draw(index, side, distance);
  else atlas_draw(index, side, distance);
}

// ---- Effects -----------------------------------------------------------------------------

std::int32_t cosine(std::int32_t a) { return text_effect_sine(a + 0x8000); }
int text_height() { return std::max(1, g->highest - g->lowest); }
GLfixed mid_height() { return (g->highest + g->lowest) * (kOne / 2); }
void frustum(float n, float f) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustumf(-1.5f, 1.5f, -1.0f, 1.0f, n, f);
  glMatrixMode(GL_MODELVIEW);
}
int ring_length() { return std::max(1, g->total_advance + (text_height() * 200 >> 8)); }

bool ring_prepare() {
  frustum(3, 20000);
  g->depth = take<std::int32_t>(g->animation_list, static_cast<std::size_t>(g->length));
  g->angle = take<std::int32_t>(g->animation_list, static_cast<std::size_t>(g->length));
  g->order = take<int>(g->animation_list, static_cast<std::size_t>(g->length));
  return g->depth && g->angle && g->order;
}

// Deepest first, then always the deeper of the nearest undrawn neighbours on either side.
int ring_order() {
  const int n = g->length;
  int start = 0;
  for (int i = 1; i < n; ++i)
    if (g->depth[i] > g->depth[start]) start = i;
  g->order[0] = start;
  int left = (start - 1 + n) % n, right = (start + 1) % n;
  for (int k = 1; k < n; ++k) {
    if (g->depth[left] > g->depth[right]) {
      g->order[k] = left;
      left = (left - 1 + n) % n;
    } else {
      g->order[k] = right;
      right = (right + 1) % n;
    }
  }
  return n;
}

void ring_frame(std::uint32_t elapsed) {
  const int h = text_height();
  const int d = ring_length();
  const std::int32_t m = static_cast<std::int32_t>(d * 0.15915494);
  const std::int32_t l = static_cast<std::int32_t>(1.8 * h);
  const std::int64_t period = (std::int64_t{d} * 65536 / (112 * h)) * 2;
  g->phase += static_cast<std::int32_t>(elapsed);
  if (period > 0)
    while (g->phase > period) g->phase -= static_cast<std::int32_t>(period);
  std::int32_t angle = static_cast<std::int32_t>((std::int64_t{h} * g->phase * -7) / d) * 16;
  const std::int32_t step = 65536 / d;
  for (int i = 0; i < g->length; ++i) {
    angle += step * g->glyph[i].advance;
    g->angle[i] = angle;
    angle += step * g->glyph[i].advance;
    g->depth[i] = l * kOne + (kOne - cosine(g->angle[i])) * m;
  }
  g->second_phase = (g->second_phase + 20 * static_cast<std::int32_t>(elapsed)) & 0x1FFFF;
  const float s = static_cast<float>(text_effect_sine(g->second_phase)) * 0.8f / 65536.0f;
  glLoadIdentity();
  glTranslatef(0, -0.3f * static_cast<float>(h) * s, 0);
  glRotatef(6 * s, 1, 0, 0);
  glTranslatex(0, 0, -(l + m) * kOne);
  const int n = ring_order();
  for (int k = 0; k < n; ++k) {
    const int i = g->order[k];
    const std::int32_t a = g->angle[i];
    const std::int32_t c = cosine(a), sn = text_effect_sine(a);
    const std::int64_t facing = (std::int64_t{c} * (std::int64_t{m + l} * kOne - std::int64_t{m} * c) >> 16) -
                                (std::int64_t{m} * ((std::int64_t{sn} * sn) >> 16));
    glPushMatrix();
    glRotatex(a * 180, 0, kOne, 0);
    glTranslatex(0, mid_height(), m * kOne);
    draw_glyph(i, facing < 0, g->depth[i] >> 16);
    glPopMatrix();
  }
}

void swing_frame(std::uint32_t elapsed) {
  const int h = text_height(), a = g->total_advance, n = g->length;
  g->phase = (g->phase + static_cast<std::int32_t>(elapsed) * 200 / std::max(n, 3)) & 0x1FFFF;
  g->second_phase = (g->second_phase + 28 * static_cast<std::int32_t>(elapsed)) & 0x1FFFF;
  const float s = static_cast<float>(text_effect_sine(g->phase)) / 65536.0f;
  const float c = static_cast<float>(cosine(g->phase)) / 65536.0f;
  const float r = static_cast<float>(std::max(a / 2 + h, 2 * h));
  const float x = r * s, z = 2.0f * static_cast<float>(h) * c;
  const float tilt = static_cast<float>(text_effect_sine(g->second_phase)) / 65536.0f;
  glLoadIdentity();
  glRotatex(-g->phase * 180, 0, kOne, 0);
  glRotatef(tilt, 1, 0, 0);
  glTranslatef(-x, -tilt, -z);
  const bool from_first = x >= 0;
  for (int k = 0; k < n; ++k) {
    const int i = from_first ? k : n - 1 - k;
    int start = 0;
    for (int j = 0; j < i; ++j) start += g->glyph[j].advance;
    const float along = static_cast<float>(start) - static_cast<float>(a) / 2;
    const float distance = (x - along) * s + c * z;
    glPushMatrix();
    glTranslatef(along + static_cast<float>(g->glyph[i].advance) / 2, 0, 0);
    glTranslatex(0, mid_height(), 0);
    draw_glyph(i, z < 0, static_cast<std::int32_t>(distance));
    glPopMatrix();
  }
}

void drop_frame(std::uint32_t elapsed) {
  const int hh = text_height(), a = g->total_advance;
  const std::int32_t e = 0x68000 / hh;
  const std::int64_t d = 2 * std::int64_t{e} * a + 30 * kOne;
  g->phase += static_cast<std::int32_t>(elapsed);
  if (static_cast<std::uint32_t>(g->phase) > (static_cast<std::uint32_t>(d * 100) >> 16)) g->phase = 0;
  std::int64_t h = static_cast<std::int64_t>(static_cast<float>(2 * std::int64_t{e} * a) -
                                             (static_cast<float>(g->phase) * 0.01f - 20.0f) * 65536.0f);
  glLoadIdentity();
  glTranslatex(0, -kOne, 0);
  glRotatex(4 * kOne, kOne, 0, 0);
  glTranslatex(0, static_cast<GLfixed>(std::int64_t{e} * (g->highest + g->lowest)), 0);
  float k[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, k);
  for (int i = g->length - 1; i >= 0; --i) {
    h -= std::int64_t{e} * g->glyph[i].advance;
    if (h <= -16 * kOne) h += d;
    glLoadIdentity();
    glTranslatex(0, 0, -24 * kOne);
    if (h >= 64 * kOne) continue;
    std::int32_t o = 0, u = 0, t = kOne;
    const auto hv = static_cast<std::int32_t>(h);
    if (hv > 0) {
      o = hv >> 2;
      const std::int32_t f = o & 0xFFFF;
      glTranslatex(0, (f - static_cast<std::int32_t>((std::int64_t{f} * f) >> 16)) * 16, 0);
      if (o < kOne) u = f;
      else if ((o >> 16) & 1) u = 0x10000 - 2 * f;
      else u = 2 * f - 0x10000;
      t = (0x4000 - text_effect_parabolic_sine(f + 0x4000)) * 4;
    } else {
      const float x = static_cast<float>(hv + 0x40000) * (1.0f / 262144.0f);
      if (x > 0) t = kOne - (static_cast<std::int32_t>(x * 4.0f * static_cast<float>(text_effect_parabolic_sine(hv + 0x4000))) >> 2);
    }
    if (i & 1) u = ~u;
    glMultMatrixf(k);
    glTranslatex(hv + 3 * o - 2 * kOne, 0, -8 * o);
    glScalex(kOne, (3 * t >> 4) + 0xD000, kOne);
    glRotatex(16 * u, 0, 0, kOne);
    glScalex(2 * e, 2 * e, 2 * e);
    draw_glyph(i, false, static_cast<std::int32_t>((((std::int64_t{o} >> 13) + 24) * 315 * hh) >> 12));
  }
}

bool burst_prepare() {
  frustum(300, 2000000);
  g->drawables = 0;
  for (int i = 0; i < g->length; ++i)
    if (g->glyph[i].drawable) ++g->drawables;
  g->order = take<int>(g->animation_list, static_cast<std::size_t>(g->drawables));
  g->key = take<std::int32_t>(g->animation_list, static_cast<std::size_t>(g->drawables));
  g->angle = take<std::int32_t>(g->animation_list, static_cast<std::size_t>(g->drawables));  // character index
  g->flight = take<Flight>(g->animation_list, static_cast<std::size_t>(g->drawables));
  if (!g->order || !g->key || !g->angle || !g->flight) return false;
  int k = 0;
  for (int i = 0; i < g->length; ++i)
    if (g->glyph[i].drawable) g->angle[k++] = i;
  g->burst_state = 0;
  return true;
}

std::int32_t bounce(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t clock) {
  const std::int64_t range = 4 * std::int64_t{c};
  std::int64_t v = a + (range ? (std::int64_t{b} * clock) % range : 0);
  if (v > c) v = 2 * std::int64_t{c} - v;
  if (v >= -c) return static_cast<std::int32_t>(v);
  if (c < -2 * std::int64_t{c} - v) return static_cast<std::int32_t>(range + v);
  return static_cast<std::int32_t>(-2 * std::int64_t{c} - v);
}

void burst_frame(std::uint32_t elapsed) {
  const int a = g->total_advance, h = text_height();
  const int w = std::max(a, 2 * h);
  const std::int32_t rx = w << 15, ry = (w << 16) / 3, rz = 0x100000;
  g->phase += static_cast<std::int32_t>(elapsed);
  if (g->burst_state == 2) {
    if (g->phase + static_cast<std::int32_t>(elapsed) > 14000) {
      g->burst_state = 0;
      g->phase = 0;
    } else {
      for (int k = 0; k < g->drawables; ++k) {
        Flight& f = g->flight[k];
        f.x = bounce(f.start_x, f.vx, rx, g->phase);
        f.y = bounce(0, f.vy, ry, g->phase);
        f.z = bounce(0, f.vz, rz, g->phase);
        f.angle_x = g->phase * f.spin_x;
        f.angle_y = g->phase * f.spin_y;
        g->key[k] = -f.z;
      }
    }
  }
  if (g->burst_state == 0) {
    g->phase = 0;
    g->burst_state = 1;
    std::int32_t x = -(a << 16) / 2;
    int k = 0;
    for (int i = 0; i < g->length; ++i) {
      if (g->glyph[i].drawable) {
        Flight& f = g->flight[k];
        f = {};
        f.start_x = f.x = x;
        f.vx = static_cast<std::int32_t>(std::int64_t{(std::rand() & 7) - 4} * rx * 4 / 14000);
        f.vy = static_cast<std::int32_t>(std::int64_t{(std::rand() & 7) - 4} * ry * 4 / 14000);
        f.vz = static_cast<std::int32_t>(std::int64_t{(std::rand() & 7) - 4} * rz * 4 / 14000);
        f.spin_y = (((std::rand() & 3) + 1) << 17) / 14000;
        f.spin_x = (((std::rand() & 3) + 1) << 17) / 14000;
        g->key[k] = 0;
        ++k;
      }
      x += g->glyph[i].advance << 16;
    }
  }
  if (g->burst_state == 1 && g->phase > 3000) {
    g->burst_state = 2;
    g->phase = 0;
  }
  for (int k = 0; k < g->drawables; ++k) g->order[k] = k;
  for (int k = 1; k < g->drawables; ++k) {
    const int v = g->order[k];
    int j = k;
    for (; j > 0 && g->key[g->order[j - 1]] < g->key[v]; --j) g->order[j] = g->order[j - 1];
    g->order[j] = v;
  }
  glLoadIdentity();
  glTranslatef(0, 0, -112.5f * static_cast<float>(w));
  glPushMatrix();
  for (int k = 0; k < g->drawables; ++k) {
    const Flight& f = g->flight[g->order[k]];
    const int i = g->angle[g->order[k]];
    glPopMatrix();
    glPushMatrix();
    glTranslatex(f.x + g->glyph[i].advance * 32768, f.y + (g->highest + g->lowest) * 32768, 0);
    glRotatex(f.angle_x * 180, kOne, 0, 0);
    glRotatex(f.angle_y * 180, 0, kOne, 0);
    const std::uint32_t u = static_cast<std::uint32_t>(kOne - f.z / 20);
    const auto scale = static_cast<GLfixed>(0xFFFFFFFFu / u);
    glScalex(scale, scale, scale);
    const bool side = std::int64_t{cosine(f.angle_x)} * (cosine(f.angle_y) >> 2) < 0;
    draw_glyph(i, side, static_cast<std::int32_t>((std::uint64_t{u} * static_cast<std::uint32_t>(w)) >> 15));
  }
  glPopMatrix();
}

bool effect_prepare() {
  g->phase = g->second_phase = 0;
  switch (g->effect) {
    case 1:
    case 2:
    case 3:
      if (g->effect != 1) {
        frustum(3, 20000);
        return true;
      }
      return ring_prepare();
    default: return burst_prepare();
  }
}

void effect_frame(std::uint32_t elapsed) {
  if (g->length == 0) return;
  switch (g->effect) {
    case 1: ring_frame(elapsed); break;
    case 2: swing_frame(elapsed); break;
    case 3: drop_frame(elapsed); break;
    default: burst_frame(elapsed); break;
  }
}

void set_target() {
  glTargetRelease();
  glTargetSize(GL_LUMINANCE8, TEXT_EFFECT_WIDTH, TEXT_EFFECT_HEIGHT);
}

bool glyphs_prepare() {
  int font;
  const bool outline = outline_can_draw(), atlas = atlas_can_draw();
  if (g->preferred == 0) font = outline ? 0 : atlas ? 1 : -1;
  else font = atlas ? 1 : outline ? 0 : -1;
  if (font < 0) return false;
  glContextInit(g->gl_memory, kContextMemoryMinimum);
  set_target();
  g->font = font;
  const bool ok = font == 0 ? outline_prepare() : atlas_prepare();
  if (!ok) return false;
  g->total_advance = 0;
  g->lowest = g->highest = 0;
  bool any = false;
  for (int i = 0; i < g->length; ++i) {
    const GlyphMetric& m = g->glyph[i];
    g->total_advance += m.advance;
    if (!m.drawable) continue;
    // Kept negated so that translating by the mid value centres the text.
    const int lo = -m.top, hi = -m.bottom;
    g->lowest = any ? std::min(g->lowest, lo) : lo;
    g->highest = any ? std::max(g->highest, hi) : hi;
    any = true;
  }
  g->glyphs_prepared = true;
  return true;
}

}  // namespace

std::int32_t text_effect_sine(std::int32_t a) {
  std::int64_t b = a & 0xFFFF;
  if (a & 0x8000) b = 0x10000 - b;
  const std::int64_t y = b * 102943 >> 16;
  const std::int64_t y3 = y * (y * y >> 16) >> 16;
  const std::int64_t y5 = (y * y >> 16) * y3 >> 16;
  auto r = static_cast<std::int32_t>((y5 * 17609 >> 16) + 2 * y - (y3 * 88082 >> 16));
  if (a & 0x10000) r = ~r;
  return r;
}

std::int32_t text_effect_parabolic_sine(std::int32_t p) {
  const std::int32_t w = (p & 0x7FFF) * 2;
  std::int32_t r = w - static_cast<std::int32_t>((std::int64_t{w} * w) >> 16);
  if (p & 0x8000) r = ~r;
  return r;
}

int text_effect_init(TextEffectMetrics metrics, TextEffectRender render) {
  text_effect_end();
  void* raw = std::calloc(1, sizeof(Context));
  if (!raw) return TEXT_EFFECT_NO_CONTEXT;
  g = new (raw) Context();
  g->gl_memory = take<std::uint8_t>(g->permanent, kContextMemoryMinimum);
  if (!g->gl_memory) {
    std::free(raw);
    g = nullptr;
    return TEXT_EFFECT_NO_CONTEXT;
  }
  g->metrics = metrics;
  g->render = render;
  glContextInit(g->gl_memory, kContextMemoryMinimum);
  set_target();
  return TEXT_EFFECT_OK;
}

int text_effect_set_text(const std::uint16_t* text, int length) {
  if (!g) return TEXT_EFFECT_NO_CONTEXT;
  if (g->failed) return TEXT_EFFECT_FAILED;
  if (!text || length < 0 || length > TEXT_EFFECT_MAX_CHARS) return mark_failed();
  std::memcpy(g->text, text, sizeof(std::uint16_t) * static_cast<std::size_t>(length));
  g->length = length;
  g->text_set = true;
  drop_glyphs();
  drop_animation();
  return TEXT_EFFECT_OK;
}

int text_effect_set_effect(int kind) {
  if (!g) return TEXT_EFFECT_NO_CONTEXT;
  if (g->failed) return TEXT_EFFECT_FAILED;
  if (kind < 1 || kind > TEXT_EFFECT_KINDS) return mark_failed();
  g->effect = kind;
  drop_animation();
  return TEXT_EFFECT_OK;
}

int text_effect_set_inverse(int flag) {
  if (!g) return TEXT_EFFECT_NO_CONTEXT;
  if (g->failed) return TEXT_EFFECT_FAILED;
  if (flag != 0 && flag != 1) return mark_failed();
  g->inverse = flag;
  return TEXT_EFFECT_OK;
}

int text_effect_set_font(int preferred) {
  if (!g) return TEXT_EFFECT_NO_CONTEXT;
  if (g->failed) return TEXT_EFFECT_FAILED;
  if (preferred != 0 && preferred != 1) return mark_failed();
  if (preferred != g->preferred && g->text_set) {
    drop_glyphs();
    drop_animation();
  }
  g->preferred = preferred;
  return TEXT_EFFECT_OK;
}

int text_effect_frame(std::uint8_t* output, std::uint32_t elapsed) {
  if (!g) return TEXT_EFFECT_NO_CONTEXT;
  if (g->failed) return TEXT_EFFECT_FAILED;
  if (!output || g->effect < 1 || g->effect > TEXT_EFFECT_KINDS) return mark_failed();
  if (g->text_set && !g->glyphs_prepared) {
    drop_animation();
    if (!glyphs_prepare()) return mark_failed();
  }
  if (!g->animation_prepared) {
    if (!effect_prepare()) return mark_failed();
    g->animation_prepared = true;
  }
  glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_LUMINANCE8, output, TEXT_EFFECT_WIDTH);
  glClearColor(g->inverse ? 255 : 0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  if (g->text_set && g->glyphs_prepared) effect_frame(elapsed);
  return TEXT_EFFECT_OK;
}

void text_effect_end() {
  if (!g) return;
  list_free(g->animation_list);
  list_free(g->glyph_list);
  glTargetRelease();
  glContextRelease();
  list_free(g->permanent);
  g->~Context();
  std::free(g);
  g = nullptr;
}

int text_effect_font_in_use() { return g ? g->font : -1; }

int text_effect_wall_strips(int i, const std::uint16_t* const** strips, const std::uint8_t** lengths) {
  if (!g || !g->glyphs_prepared || g->font != 0 || i < 0 || i >= g->length || g->outline[i].glyph < 0) return 0;
  const OutlineStrips& w = g->outline[i].face[0][2];
  *strips = w.strips;
  *lengths = w.lengths;
  return w.count;
}
