#include "java/gfx/java_gfx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mmi/framework/gfx/gfx_line.h"
#include "mmi/framework/gfx/gfx_text.h"
#include "mmi/framework/text/bidi.h"

namespace {

using i64 = std::int64_t;
__extension__ typedef __int128 Wide;

constexpr std::array<std::uint8_t, 8> kDotted = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};

std::uint8_t op_of(int pixel) { return pixel ? static_cast<std::uint8_t>(GFX_OP_CLEAR) : static_cast<std::uint8_t>(GFX_OP_SET); }

// A line already inside the clip; the primitive takes 8-bit coordinates.
void raw_line(const JavaPen& pen, int x0, int y0, int x1, int y1, bool dotted) {
  LinePlacement l{dotted ? kDotted.data() : nullptr, static_cast<std::uint8_t>(x0), static_cast<std::uint8_t>(y0),
                  static_cast<std::uint8_t>(x1), static_cast<std::uint8_t>(y1), 1, op_of(pen.pixel)};
  gfx_line_draw(pen.target, &l);
}

bool clip_empty(const JavaPen& pen) { return pen.cx0 > pen.cx1 || pen.cy0 > pen.cy1; }

// Liang-Barsky against the clip; the new ends rounded by floor(v + 0.5).
void line64(const JavaPen& pen, i64 x0, i64 y0, i64 x1, i64 y1, bool dotted) {
  if (clip_empty(pen)) return;
  auto inside = [&](i64 x, i64 y) { return x >= pen.cx0 && x <= pen.cx1 && y >= pen.cy0 && y <= pen.cy1; };
  if (inside(x0, y0) && inside(x1, y1)) return raw_line(pen, int(x0), int(y0), int(x1), int(y1), dotted);
  const double dx = double(x1 - x0), dy = double(y1 - y0);
  double t0 = 0.0, t1 = 1.0;
  const std::array<double, 4> p = {-dx, dx, -dy, dy};
  const std::array<double, 4> q = {double(x0 - pen.cx0), double(pen.cx1 - x0), double(y0 - pen.cy0), double(pen.cy1 - y0)};
  for (std::size_t i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0.0) {
      if (r > t1) return;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return;
      t1 = std::min(t1, r);
    }
  }
  auto round = [](double v) { return static_cast<i64>(std::floor(v + 0.5)); };
  i64 ax = round(double(x0) + t0 * dx), ay = round(double(y0) + t0 * dy);
  i64 bx = round(double(x0) + t1 * dx), by = round(double(y0) + t1 * dy);
  // Rounding can leave an end a hair outside.
  ax = std::clamp<i64>(ax, pen.cx0, pen.cx1);
  bx = std::clamp<i64>(bx, pen.cx0, pen.cx1);
  ay = std::clamp<i64>(ay, pen.cy0, pen.cy1);
  by = std::clamp<i64>(by, pen.cy0, pen.cy1);
  raw_line(pen, int(ax), int(ay), int(bx), int(by), dotted);
}

void fill64(const JavaPen& pen, i64 x, i64 y, i64 w, i64 h) {
  if (w <= 0 || h <= 0 || clip_empty(pen)) return;
  const i64 x0 = std::max<i64>(x, pen.cx0), y0 = std::max<i64>(y, pen.cy0);
  const i64 x1 = std::min<i64>(x + w - 1, pen.cx1), y1 = std::min<i64>(y + h - 1, pen.cy1);
  if (x0 > x1 || y0 > y1 || x0 >= pen.target->width || y0 >= pen.target->height) return;
  gfx_rect_fill(pen.target, static_cast<std::uint8_t>(x0), static_cast<std::uint8_t>(y0),
                static_cast<std::uint8_t>(x1 - x0 + 1), static_cast<std::uint8_t>(y1 - y0 + 1), op_of(pen.pixel));
}

void outline64(const JavaPen& pen, i64 x, i64 y, i64 x2, i64 y2, bool dotted) {
  line64(pen, x, y, x2, y, dotted);
  line64(pen, x2, y, x2, y2, dotted);
  line64(pen, x2, y2, x, y2, dotted);
  line64(pen, x, y2, x, y, dotted);
}

// A solid one-pixel line for the arc walk: skipped when wholly off one side of the clip, else
// both ends clamped into it.
void arc_line(const JavaPen& pen, i64 x0, i64 y0, i64 x1, i64 y1) {
  if ((x0 < pen.cx0 && x1 < pen.cx0) || (x0 > pen.cx1 && x1 > pen.cx1) || (y0 < pen.cy0 && y1 < pen.cy0) ||
      (y0 > pen.cy1 && y1 > pen.cy1))
    return;
  raw_line(pen, int(std::clamp<i64>(x0, pen.cx0, pen.cx1)), int(std::clamp<i64>(y0, pen.cy0, pen.cy1)),
           int(std::clamp<i64>(x1, pen.cx0, pen.cx1)), int(std::clamp<i64>(y1, pen.cy0, pen.cy1)), false);
}

// The arc's angular window, relative to the centre with y growing downwards.
// Angles are those of the ellipse's parameter (x = rx cos t, y = -ry sin t).
struct ArcWindow {
  bool full;
  double start, end;  // degrees, end may pass 360
  double rx, ry;
  bool contains(double px, double py) const {
    if (full) return true;
    if (px == 0.0 && py == 0.0) return true;
    double a = std::atan2(ry > 0.0 ? -py / ry : -py, rx > 0.0 ? px / rx : px) * 180.0 / M_PI;
    if (a < 0.0) a += 360.0;
    constexpr double eps = 1e-7;
    if (a + eps >= start && a - eps <= end) return true;
    return a + 360.0 + eps >= start && a + 360.0 - eps <= end;
  }
};

void arc_routine(const JavaPen& pen, i64 x, i64 y, i64 w, i64 h, int start, int arc, bool fill) {
  if (clip_empty(pen)) return;
  const i64 rx = w / 2, ry = h / 2;
  const i64 cx = x + rx, cy = y + ry;
  const bool even_w = w % 2 == 0, even_h = h % 2 == 0;
  ArcWindow win{arc >= 360, double(start), double(start + std::min(arc, 360)), double(rx), double(ry)};
  // The walk gives quarter points; each of the four mirrors keeps its own dotted turn.
  std::array<bool, 4> turn = {true, true, true, true};
  auto plot = [&](i64 qx, i64 qy) {
    const std::array<std::array<i64, 2>, 4> m = {{{qx, qy}, {-qx, qy}, {qx, -qy}, {-qx, -qy}}};
    for (std::size_t k = 0; k < 4; ++k) {
      i64 px = m[k][0], py = m[k][1];
      const bool plotting = !pen.dotted || turn[k];
      turn[k] = !turn[k];
      if (!plotting || !win.contains(double(px), double(py))) continue;
      if (even_w && px > 0) --px;
      if (even_h && py > 0) --py;
      const i64 sx = cx + px, sy = cy + py;
      if (!fill) {
        arc_line(pen, sx, sy, sx, sy);
        continue;
      }
      arc_line(pen, cx, cy, sx, sy);
      i64 tx = sx, ty = sy;
      if (std::llabs(py) <= std::llabs(px))
        tx += px > 0 ? -1 : (px < 0 ? 1 : 0);
      else
        ty += py > 0 ? -1 : (py < 0 ? 1 : 0);
      arc_line(pen, cx, cy, tx, ty);
    }
  };
  const double a2 = double(rx) * double(rx), b2 = double(ry) * double(ry);
  i64 px = 0, py = ry;
  double dx = 0.0, dy = 2.0 * a2 * double(py);
  double d1 = b2 - a2 * double(ry) + 0.25 * a2;
  while (dx < dy) {
    plot(px, -py);
    ++px;
    dx += 2.0 * b2;
    if (d1 < 0.0) {
      d1 += dx + b2;
    } else {
      --py;
      dy -= 2.0 * a2;
      d1 += dx - dy + b2;
    }
  }
  double d2 = b2 * (double(px) + 0.5) * (double(px) + 0.5) + a2 * double(py - 1) * double(py - 1) - a2 * b2;
  while (py >= 0) {
    plot(px, -py);
    --py;
    dy -= 2.0 * a2;
    if (d2 > 0.0) {
      d2 += a2 - dy;
    } else {
      ++px;
      dx += 2.0 * b2;
      d2 += dx - dy + a2;
    }
  }
}

void normalise_angles(int* start, int* arc) {
  i64 s = *start, a = *arc;
  if (a < 0) {
    s += a;
    a = -a;
  }
  s %= 360;
  if (s < 0) s += 360;
  *start = int(s);
  *arc = int(std::min<i64>(a, 360));
}

// The rounded shape on W x H; outline or fill.
void round_shape(const JavaPen& pen, i64 x, i64 y, i64 W, i64 H, i64 aw, i64 ah, bool fill) {
  aw = std::clamp<i64>(aw, 0, W);
  ah = std::clamp<i64>(ah, 0, H);
  if (aw < 5 || ah < 5) {
    if (fill)
      fill64(pen, x, y, W, H);
    else
      outline64(pen, x, y, x + W - 2, y + H - 2, pen.dotted);
    return;
  }
  const i64 less = fill ? 0 : 1;
  const i64 xr = x + W - aw - less, yb = y + H - ah - less;
  arc_routine(pen, x, y, aw, ah, 90, 90, fill);
  arc_routine(pen, xr, y, aw, ah, 0, 90, fill);
  arc_routine(pen, x, yb, aw, ah, 180, 90, fill);
  arc_routine(pen, xr, yb, aw, ah, 270, 90, fill);
  const i64 a = aw / 2, b = ah / 2;
  if (!fill) {
    line64(pen, x + a - 1, y, x + W - a, y, pen.dotted);
    line64(pen, x + W - 2, y + b - 1, x + W - 2, y + H - b - 1, pen.dotted);
    line64(pen, x + a - 1, y + H - 2, x + W - a - 1, y + H - 2, pen.dotted);
    line64(pen, x, y + b, x, y + H - b - 1, pen.dotted);
  } else {
    fill64(pen, x + a, y, W - 2 * a, H);
    fill64(pen, x, y + b, a, H - 2 * b);
    fill64(pen, x + W - a, y + b, a, H - 2 * b);
  }
}

int advance(const FontRecord* font, std::uint16_t c) {
  GlyphInfo g{};
  gfx_glyph_find(font, &g, c);
  return g.x_offset + g.width + g.extra_advance;
}

void display_order(std::vector<std::uint16_t>* text) {
  bool rtl = false;
  for (std::uint16_t c : *text) rtl = rtl || bidi_char_class(c) == BIDI_RTL;
  if (!rtl || text->empty()) return;
  text->push_back(0);
  const std::uint8_t dir = bidi_text_direction(text->data(), BIDI_LTR, 1);
  text->pop_back();
  bidi_reorder(text->data(), text->size(), dir, dir);
}

}  // namespace

JavaPen java_pen(GfxBitmap* target, int pixel, bool dotted) {
  return {target, 0, 0, target->width - 1, target->height - 1, pixel, dotted};
}

void java_draw_line(const JavaPen& pen, int x0, int y0, int x1, int y1) { line64(pen, x0, y0, x1, y1, pen.dotted); }

void java_draw_rect(const JavaPen& pen, int x, int y, int w, int h) {
  if (i64{w} + 1 <= 0 && i64{h} + 1 <= 0) return;
  outline64(pen, x, y, i64{x} + w, i64{y} + h, pen.dotted);
}

void java_fill_rect(const JavaPen& pen, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  if (!pen.dotted) return fill64(pen, x, y, w, h);
  outline64(pen, x, y, i64{x} + w - 1, i64{y} + h - 1, true);
  fill64(pen, i64{x} + 1, i64{y} + 1, i64{w} - 1, i64{h} - 1);
}

void java_draw_round_rect(const JavaPen& pen, int x, int y, int w, int h, int aw, int ah) {
  if (w > 1 && h > 1) {
    if (aw > 0 || ah > 0)
      round_shape(pen, x, y, i64{w} + 1, i64{h} + 1, aw, ah, false);
    else
      outline64(pen, x, y, i64{x} + w - 1, i64{y} + h - 1, pen.dotted);
  } else if (w >= 0 && h >= 0) {
    line64(pen, x, y, i64{x} + w, i64{y} + h, pen.dotted);
  }
}

void java_fill_round_rect(const JavaPen& pen, int x, int y, int w, int h, int aw, int ah) {
  if (w >= 2 && h >= 2)
    round_shape(pen, x, y, w, h, aw, ah, true);
  else if (w >= 0 && h >= 0)
    line64(pen, x, y, i64{x} + w, i64{y} + h, pen.dotted);
}

void java_draw_arc(const JavaPen& pen, int x, int y, int w, int h, int start, int arc) {
  normalise_angles(&start, &arc);
  if (i64{w} + 1 > 0 && i64{h} + 1 > 0 && w > 0 && h > 0)
    arc_routine(pen, x, y, i64{w} + 1, i64{h} + 1, start, arc, false);
  else if (w >= 0 && h >= 0)
    line64(pen, x, y, i64{x} + w, i64{y} + h, false);
}

void java_fill_arc(const JavaPen& pen, int x, int y, int w, int h, int start, int arc) {
  normalise_angles(&start, &arc);
  if (w > 1 && h > 1)
    arc_routine(pen, x, y, w, h, start, arc, true);
  else if (w == 1 && h == 1)
    arc_line(pen, x, y, x, y);
}

void java_fill_polygon(const JavaPen& pen, const std::int32_t* xs, const std::int32_t* ys, int n) {
  if (n < 3 || clip_empty(pen)) return;
  // 22.10 fixed point; scan lines at pixel centres.
  i64 top = ys[0], bottom = ys[0];
  for (int i = 1; i < n; ++i) {
    top = std::min<i64>(top, ys[i]);
    bottom = std::max<i64>(bottom, ys[i]);
  }
  const i64 first = std::max<i64>(pen.cy0, top), last = std::min<i64>(pen.cy1, bottom - 1);
  std::vector<i64> cuts;
  for (i64 line = first; line <= last; ++line) {
    const i64 sy = line * 1024 + 512;
    cuts.clear();
    for (int i = 0; i < n; ++i) {
      const int j = i + 1 == n ? 0 : i + 1;
      i64 ax = i64{xs[i]} * 1024, ay = i64{ys[i]} * 1024, bx = i64{xs[j]} * 1024, by = i64{ys[j]} * 1024;
      if (ay == by) continue;
      if (ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
      }
      if (sy < ay || sy >= by) continue;
      // Far points make products beyond 64 bits.
      cuts.push_back(ax + static_cast<i64>(static_cast<Wide>(sy - ay) * (bx - ax) / (by - ay)));
    }
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t k = 0; k + 1 < cuts.size(); k += 2) {
      const i64 l = (cuts[k] + 512) >> 10, r = (cuts[k + 1] + 512) >> 10;
      const i64 a = std::max<i64>(l, pen.cx0), b = std::min<i64>(r, pen.cx1);
      if (a <= b) raw_line(pen, int(a), int(line), int(b), int(line), false);
    }
  }
}

bool java_anchor_valid(int anchor, int forbidden) {
  if (anchor == 0) return true;
  if (anchor < 0 || anchor >= 128 || (anchor & forbidden)) return false;
  const int v = anchor & (JAVA_VCENTER | JAVA_TOP | JAVA_BOTTOM | JAVA_BASELINE);
  const int h = anchor & (JAVA_HCENTER | JAVA_LEFT | JAVA_RIGHT);
  auto one = [](int bits) { return bits != 0 && (bits & (bits - 1)) == 0; };
  return one(v) && one(h);
}

const FontRecord* java_font_choose(int style, int size) {
  const char* name = size == JAVA_SIZE_SMALL ? "small" : size == JAVA_SIZE_LARGE ? "large" : "medium";
  const bool small = size == JAVA_SIZE_SMALL;
  const char* face = style == JAVA_STYLE_BOLD ? (small ? "bold" : "boldbold") : (small ? "plain" : "bold");
  const FontRecord* font = nullptr;
  gfx_font_find(name, face, &font);
  return font;
}

void java_font_metrics(int face, int style, int size, int* ascent, int* descent, int* leading) {
  (void)face;
  GlyphInfo g{};
  gfx_glyph_find(java_font_choose(style, size), &g, 'A');
  if (ascent) *ascent = g.ascent + 1;
  if (descent) *descent = g.height - g.ascent - 1;
  if (leading) *leading = 2;
}

int java_text_width(const FontRecord* font, const std::uint16_t* text, std::size_t n) {
  int w = 0;
  for (std::size_t i = 0; i < n; ++i) w += advance(font, text[i]);
  return w;
}

bool java_text_draw(const JavaPen& pen, bool clipped, const FontRecord* font, const std::uint16_t* text,
                    std::size_t n, int x_in, int y_in, int anchor) {
  if (!java_anchor_valid(anchor, JAVA_VCENTER)) return false;
  if (anchor == 0) anchor = JAVA_TOP | JAVA_LEFT;
  std::vector<std::uint16_t> t(text, text + n);
  display_order(&t);
  GlyphInfo a{};
  gfx_glyph_find(font, &a, 'A');
  const int ascent = a.ascent + 1, box_h = a.height + 1;
  i64 x = x_in, y = y_in;
  std::size_t from = 0;
  i64 w = java_text_width(font, t.data(), t.size());
  if (w >= JAVA_TEXT_MAX_WIDTH && x < 0) {
    i64 pen_x = x;
    while (from < t.size() && pen_x + advance(font, t[from]) <= 0) pen_x += advance(font, t[from++]);
    if (from == t.size()) return true;
    x = pen_x;
    w = java_text_width(font, t.data() + from, t.size() - from);
  }
  if (w >= JAVA_TEXT_MAX_WIDTH) w = JAVA_TEXT_MAX_WIDTH - 1;
  if (w <= 0) return true;
  if (anchor & JAVA_HCENTER) x -= w / 2;
  else if (anchor & JAVA_RIGHT) x -= w;
  i64 top = y;
  if (anchor & JAVA_BASELINE) top = y - ascent;
  else if (anchor & JAVA_BOTTOM) top = y - (a.height + 2);
  std::vector<std::uint16_t> line(t.begin() + static_cast<std::ptrdiff_t>(from), t.end());
  line.push_back(0);
  const std::uint8_t chars = static_cast<std::uint8_t>(std::min<std::size_t>(line.size() - 1, 255));
  GfxBitmap* b = pen.target;
  const bool crosses = x < 0 || top < 0 || x + w > b->width || top + box_h > b->height;
  if (!clipped && !crosses) {
    TextPlacement p{font, line.data(), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(top + ascent), chars, 1, 0,
                    static_cast<std::uint8_t>(pen.pixel ? GFX_OP_CLEAR_ALT : GFX_TEXT_OR), 0, 0};
    gfx_text_draw(b, &p);
    return true;
  }
  // Through a bitmap of the text's size, placed like an image (which clips).
  GfxBitmap* tmp = gfx_bitmap_create(int(w), box_h, GFX_BITMAP_MASK);
  if (tmp == nullptr) return true;
  TextPlacement p{font, line.data(), 0, static_cast<std::uint8_t>(ascent), chars, 1, 0, GFX_TEXT_REPLACE, 0, 0};
  gfx_text_draw(tmp, &p);
  const i64 x0 = std::max<i64>(x, pen.cx0), x1 = std::min<i64>(x + w - 1, pen.cx1);
  const i64 y0 = std::max<i64>(top, pen.cy0), y1 = std::min<i64>(top + box_h - 1, pen.cy1);
  for (i64 py = y0; py <= y1; ++py)
    for (i64 px = x0; px <= x1; ++px)
      if (gfx_pixel_get(tmp, int(px - x), int(py - top))) gfx_pixel_put(b, int(px), int(py), op_of(pen.pixel));
  gfx_bitmap_free(tmp);
  return true;
}

std::size_t java_text_fit(const std::uint16_t* text, std::size_t length, int face, int style, int size,
                          int max_width, std::u16string* out) {
  (void)face;
  out->clear();
  const FontRecord* font = java_font_choose(style, size);
  std::vector<std::uint16_t> t(text, text + length);
  display_order(&t);
  if (java_text_width(font, t.data(), t.size()) <= max_width) return length;
  const std::uint16_t dots[3] = {'.', '.', '.'};
  const int dots_w = java_text_width(font, dots, 3);
  bool rtl = false;
  for (std::size_t i = 0; i < length; ++i) rtl = rtl || bidi_char_class(text[i]) == BIDI_RTL;
  std::size_t keep = length;
  if (!rtl) {
    while (keep > 0 && java_text_width(font, text, keep) + dots_w > max_width) --keep;
    out->assign(text, text + keep);
  } else {
    std::size_t from = 0;
    while (from < t.size() && java_text_width(font, t.data() + from, t.size() - from) + dots_w > max_width) ++from;
    out->assign(t.begin() + static_cast<std::ptrdiff_t>(from), t.end());
    keep = t.size() - from;
  }
  out->append(u"...");
  return keep + 3;
}
