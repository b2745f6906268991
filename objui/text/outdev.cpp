#include "objui/text/outdev.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/task/ui_services.h"
#include "objui/text/bidi_order.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ucs2.h"

OutDev* outdev_instance = nullptr;
std::uint8_t outdev_overflow = 0;

namespace {

constexpr std::uint16_t kEllipsis[] = {'.', '.', '.', 0};
constexpr std::uint16_t kMoreMarker[] = {'(', '.', '.', '.', ')', 0};
constexpr std::uint16_t kSpace = ' ', kNewline = 0x000A, kFormFeed = 0x000C, kTab = 0x0009;
constexpr std::size_t kFontSpacingAbove = 22, kFontSpacingBelow = 23;
// Texts longer than this are cut: start and the line indexes are 16-bit.
constexpr std::size_t kMaxText = 0xFFFF;
constexpr std::uint8_t kCommandLast = 8;

ByteRect g_result{};
ByteRect g_null_result{};

OutDev* self_of(Object* o) { return obj_cast<OutDev>(o); }

int spacing_above(const FontRecord* f) { return f ? f->bytes[kFontSpacingAbove] : 0; }
int spacing_below(const FontRecord* f) { return f ? f->bytes[kFontSpacingBelow] : 0; }

struct Glyph {
  int advance;
  int height;
  int ascent;
};

Glyph glyph_of(const FontRecord* font, std::uint16_t c, bool* missing = nullptr) {
  GlyphInfo g{};
  const int r = scr_glyph_find(font, &g, c);
  if (missing) *missing = r != 0;
  if (uc_is_nonspacing(c)) return {0, g.height, g.ascent};
  if (c == kNewline || c == 0x200E) return {g.x_offset + g.extra_advance, g.height, g.ascent};
  return {g.width + g.x_offset + g.extra_advance, g.height, g.ascent};
}

// Forward fit: characters taken while the sum stays within the limit; count in/out.
int fit_forward(const FontRecord* font, const std::uint16_t* t, std::size_t* count, int limit) {
  int sum = 0;
  std::size_t k = 0;
  for (; k < *count && t[k] != 0; ++k) {
    const int a = glyph_of(font, t[k]).advance;
    if (sum + a > limit) break;
    sum += a;
  }
  *count = k;
  return sum;
}
// Backward fit from the character before index n, at most *count characters.
int fit_backward(const FontRecord* font, const std::uint16_t* t, std::size_t n, std::size_t* count, int limit) {
  int sum = 0;
  std::size_t k = 0;
  while (k < *count && k < n) {
    const int a = glyph_of(font, t[n - 1 - k]).advance;
    if (sum + a > limit) break;
    sum += a;
    ++k;
  }
  *count = k;
  return sum;
}
int width_of(const FontRecord* font, const std::uint16_t* t, std::size_t n) {
  int sum = 0;
  for (std::size_t k = 0; k < n; ++k) sum += glyph_of(font, t[k]).advance;
  return sum;
}

struct Box {
  int height;
  int ascent;
};
// The vertical extent of n characters (a space's for none); false when the font chain has no
// space glyph.
bool text_box(const FontRecord* font, const std::uint16_t* t, std::size_t n, Box* out) {
  bool missing = false;
  const Glyph space = glyph_of(font, kSpace, &missing);
  if (missing) return false;
  if (n == 0) {
    *out = {space.height, space.ascent};
    return true;
  }
  const Glyph first = glyph_of(font, t[0]);
  int ascent = first.ascent, descent = first.height - first.ascent;
  for (std::size_t k = 1; k < n; ++k) {
    const Glyph g = glyph_of(font, t[k]);
    ascent = std::max(ascent, g.ascent);
    descent = std::max(descent, g.height - g.ascent);
  }
  *out = {ascent + descent, ascent};
  return true;
}
int line_height(const FontRecord* font, const Box& b) { return spacing_above(font) + spacing_below(font) + b.height; }

std::size_t text_length(const std::uint16_t* t) {
  std::size_t n = 0;
  while (n < kMaxText && t[n] != 0) ++n;
  return n;
}

bool is_break_char(std::uint16_t c) { return c == ' ' || c == '-' || c == '@' || c == '&' || c == '='; }

struct Rect {
  int x, y, w, h;
};

std::uint8_t clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

void guarded_text(const FontRecord* font, const std::uint16_t* t, std::size_t n, int x, int y, std::uint8_t raster) {
  if (n == 0 || x < 0 || x > 255 || y < 0 || y > 255) return;
  std::vector<std::uint16_t> run(t, t + n);
  run.push_back(0);
  TextPlacement p{font, run.data(), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                  static_cast<std::uint8_t>(std::min<std::size_t>(n, 255)), 1, 0, raster, 0, 0};
  scr_guard_text_draw(&p);
}

// A run with non-spacing marks goes character by character, each mark over the character
// before it.
void draw_run(const FontRecord* font, const std::uint16_t* t, std::size_t n, int x, int y, std::uint8_t raster,
              std::uint8_t flags) {
  if (!ucs2_has_nonspacing(t, n)) {
    guarded_text(font, t, n, x, y, raster);
    return;
  }
  int pen = 0, prev_start = 0, prev_width = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint16_t c = t[k];
    if (!uc_is_nonspacing(c)) {
      const int a = glyph_of(font, c).advance;
      guarded_text(font, &t[k], 1, x + pen, y, raster);
      prev_start = pen;
      prev_width = a;
      pen += a;
      continue;
    }
    GlyphInfo g{};
    scr_glyph_find(font, &g, c);
    const int a = g.width + g.x_offset + g.extra_advance;
    std::uint8_t mark = (flags & TEXT_INVERSE) ? 0x18 : 0x02;
    if (flags & TEXT_BLINK) mark |= 0x20;
    int at = k == 0 ? -a : pen - a;
    if (k > 0 && uc_is_combining_accent(c) && a < prev_width) at = prev_start + (prev_width - a) / 2;
    guarded_text(font, &t[k], 1, x + at, y, mark);
  }
}

void draw_line(int x0, int y0, int x1, int y1, std::uint8_t op) {
  LinePlacement l{nullptr, clamp8(x0), clamp8(y0), clamp8(x1), clamp8(y1), 1, op};
  scr_guard_line_draw(&l);
}

struct Layout {
  OutDev* dev;
  TextAttr* attr;
  bool draw;
  Rect r;
  Rect res;  // the result being built
};

// Places one line; 0 does not fit, 1 stop after it, 2 go on, 3 overflow.
int place_line(Layout& L, std::uint16_t* line, std::size_t len, std::size_t caret_at, std::size_t rem,
               bool with_ellipsis, bool last_line) {
  OutDev* dev = L.dev;
  TextAttr& a = *L.attr;
  const FontRecord* font = a.font;
  Rect& r = L.r;
  // 1. Tail: the end of the remaining text.
  bool tail = false;
  if (dev->tail_mode && rem > 0) {
    if (len < rem) {
      if (bidi_para_is_ltr() || bidi_digits_only()) line += rem - len;
      tail = true;
    }
  }
  // The line is worked on in a copy, so that controls, tab and form feed stay in the text.
  std::vector<std::uint16_t> buf(line, line + len);
  std::size_t n = bidi_strip_controls(buf.data(), len);
  const std::uint16_t* e = dev->ellipsis;
  const bool ellipsis = with_ellipsis && e && !(dev->tail_mode && !tail);
  std::size_t elen = ellipsis ? text_length(e) : 0;
  int stop = (a.flags & TEXT_SINGLE_LINE) ? 1 : 2;
  // 5. A form feed left (a line of controls only) ends the shown text there.
  for (std::size_t k = 0; k < n; ++k)
    if (buf[k] == kFormFeed) {
      n = k;
      stop = 1;
      break;
    }
  const int W = r.w;
  int w = 0, E = 0, T = 0;
  std::size_t tab = n;
  if (a.align == ALIGN_START)
    for (std::size_t k = 0; k < n; ++k)
      if (buf[k] == kTab) {
        tab = k;
        break;
      }
  std::size_t left_n = n, right_n = 0;
  int right_w = 0;
  if (tab < n) {
    left_n = tab;
    w = fit_forward(font, buf.data(), &left_n, W);
    right_n = n - tab - 1;
    right_w = fit_forward(font, buf.data() + tab + 1, &right_n, W - w);
    T = W;
  } else {
    w = fit_forward(font, buf.data(), &left_n, W);
    if (ellipsis) E = fit_forward(font, e, &elen, W);
    T = w + E;
  }
  Box box{};
  if (!text_box(font, buf.data(), n, &box)) return 0;
  const int h = line_height(font, box);
  if (h > r.h) return (dev->more_marker && r.y == L.res.y) ? 3 : 0;
  // 7. Horizontal placement.
  const bool ltr = bidi_para_is_ltr() != 0;
  const bool digits = bidi_digits_only() != 0;
  const bool S = ellipsis && elen > 0;
  std::uint32_t align = a.align;
  if (align < ALIGN_START || align > ALIGN_RIGHT) align = ALIGN_START;
  int dx = 0, ex = 0;
  bool ellipsis_before = false;
  if (!tail) {
    switch (align) {
      case ALIGN_START: dx = ltr ? 0 : (S ? W - w : W - T); break;
      case ALIGN_END: dx = ltr ? ((S && dev->tail_mode) ? W - w : W - T) : (S ? E : 0); break;
      case ALIGN_CENTRE: dx = (W - T) / 2 + ((!ltr && S) ? E : 0); break;
      case ALIGN_LEFT: dx = ltr ? 0 : (S ? E : 0); break;
      default: dx = ltr ? ((S && dev->tail_mode) ? W - w : W - T) : (S ? W - w : W - T); break;
    }
    const int x = r.x + dx;
    if (ltr)
      ex = x + w;
    else if (align == ALIGN_CENTRE)
      ex = x - E;
    else if (align == ALIGN_LEFT)
      ex = r.x;
    else
      ex = r.x + W - T;
    ellipsis_before = !ltr && !digits;
  } else if (ltr || digits) {
    dx = align == ALIGN_CENTRE ? (W - T) / 2 + E : W - w;
    ex = r.x + dx - E;
    ellipsis_before = true;
  } else {
    if (align == ALIGN_END || align == ALIGN_LEFT)
      dx = 0;
    else if (align == ALIGN_CENTRE)
      dx = (W - T) / 2;
    else
      dx = S ? W - w : W - T;
    const int x = r.x + dx;
    ex = (align == ALIGN_START || align == ALIGN_RIGHT) ? r.x + W - T : x + w;
  }
  const int x = r.x + dx;
  // 8. The base line.
  int y = r.y + spacing_above(font) + box.ascent;
  const bool bottom = dev->fill_from_bottom == 1 || (a.flags & TEXT_BOTTOM);
  if (bottom && (!dev->bottom_pass || last_line)) y = r.y + r.h - spacing_below(font) - box.height + box.ascent;
  // 9-10. Drawing.
  std::uint8_t raster = (a.flags & TEXT_INVERSE) ? 0x11 : 0x01;
  if (a.flags & TEXT_BLINK) raster |= 0x20;
  if (L.draw) {
    if ((a.flags & TEXT_SINGLE_LINE) && (a.flags & TEXT_INVERSE))
      scr_guard_rect_fill(clamp8(r.x), clamp8(r.y), clamp8(r.w), clamp8(h), GFX_OP_SET);
    draw_run(font, buf.data(), left_n, x, y, raster, a.flags);
    if (right_n > 0) draw_run(font, buf.data() + tab + 1, right_n, W - right_w, y, raster, a.flags);
    if (S) draw_run(font, e, elen, ex, y, raster, a.flags);
    if (a.caret_on && a.caret >= caret_at && a.caret <= caret_at + len) {
      const int cx = r.x + width_of(font, buf.data(), std::min<std::size_t>(a.caret - caret_at, n));
      draw_line(cx, r.y + h, cx, r.y, 0x21);
    }
    if (dev->underline) {
      const int ux = (!ltr && S && !digits) ? x - E : x;
      const int uy = r.y + spacing_above(font) + box.height;
      if (T > 0) draw_line(ux, uy, ux + T - 1, uy, GFX_OP_SET);
    }
  }
  // 11. The result.
  if (r.y == L.res.y) {
    const bool at_ellipsis = (tail && (ltr || digits)) || (!tail && S && !ltr && !digits);
    L.res.x = at_ellipsis && S ? ex : x;
    L.res.w = T;
    if ((a.flags & TEXT_SINGLE_LINE) || tab < n) {
      L.res.x = r.x;
      L.res.w = r.w;
    }
  } else {
    L.res.x = r.x;
    L.res.w = r.w;
  }
  (void)ellipsis_before;
  L.res.h += h;
  r.y += h;
  r.h -= h;
  return stop;
}

// Steps 4 and 5 of a line: a newline inside ends it; word wrap moves the break back.
void line_breaks(const Layout& L, const std::uint16_t* t, std::size_t n, std::size_t p, std::size_t* end,
                 std::size_t* next, bool wrap) {
  for (std::size_t k = p; k < *end; ++k)
    if (t[k] == kNewline) {
      *end = k;
      *next = k + 1;
      return;
    }
  *next = *end;
  if (!wrap || !(L.attr->flags & TEXT_WRAP) || L.dev->tail_mode) return;
  if (*end >= n || t[*end] == kSpace || t[*end] == kNewline) return;
  const std::size_t count = *end - p;
  std::size_t found = n;
  if (count == 1 && is_break_char(t[*end])) {
    *end += 1;
    *next = *end;
    return;
  }
  for (std::size_t k = *end; k-- > p + 1;)
    if (is_break_char(t[k])) {
      found = k;
      break;
    }
  if (found == n) return;
  if (t[found] == kSpace) {
    std::size_t k = found;
    while (k > p && t[k - 1] == kSpace) --k;
    if (k == p) return;  // nothing would be left on the line
    found = k;
  }
  *end = found + 1;
  *next = found + 1;
}

// The whole layout from start; answers the index where it stopped.
std::size_t layout(OutDev* dev, TextAttr* a, bool draw, const std::uint16_t* text, std::size_t n, const ByteRect& rect,
                   bool retried = false) {
  Layout L{dev, a, draw, {rect.x, rect.y, rect.w, rect.h}, {rect.x, rect.y, 0, 0}};
  dev->status = 0;
  std::vector<std::uint16_t> t(text, text + n);
  t.push_back(0);
  std::size_t p = std::min<std::size_t>(a->start, n);
  const int gap = dev->line_gap;
  bool cut_word = false;
  bool placed_any = false;
  bool gap_pending = false;
  for (unsigned line = 1;; ++line) {
    const bool skip = ((a->flags & TEXT_KEEP_SPACES) == 0 && dev->keep_leading_spaces == 0) || (a->flags & TEXT_SKIP_SPACES);
    if (skip && n - p > 1)
      while (p < n && t[p] == kSpace) ++p;
    const std::size_t rem = n - p;
    std::size_t count = rem;
    fit_forward(a->font, t.data() + p, &count, L.r.w);
    std::size_t end = p + count, next = end;
    if (line == 1 && dev->first_word_two_lines) {
      bool space = false;
      for (std::size_t k = p; k < end; ++k) space = space || t[k] == kSpace;
      if (!space && end < n && t[end] != kSpace && t[end] != kNewline) {
        dev->max_lines = 2;
        cut_word = true;
      }
    }
    line_breaks(L, t.data(), n, p, &end, &next, true);
    // 6. Look-ahead: too little room for two more lines makes this one the last.
    if (dev->max_lines && line != dev->max_lines) {
      Box rest{};
      const bool ok = text_box(a->font, t.data() + next, n - next, &rest);
      const int h = ok ? line_height(a->font, rest) : 0;
      if (L.r.h - gap < 2 * h) {
        bool keep = false;
        if (dev->more_marker && L.r.y == L.res.y) {
          Box mb{};
          keep = text_box(a->font, dev->more_marker, text_length(dev->more_marker), &mb) &&
                 L.r.h - gap >= line_height(a->font, mb);
        }
        if (!keep) dev->max_lines = static_cast<std::uint8_t>(line);
      }
    }
    // 7. Ellipsis on the last allowed line when text remains.
    bool with_ellipsis = false;
    std::size_t tail_rem = 0;
    std::size_t line_start = p;
    if (dev->max_lines && dev->max_lines == line && dev->ellipsis && next < n) {
      std::size_t elen = text_length(dev->ellipsis);
      const int ew = fit_forward(a->font, dev->ellipsis, &elen, L.r.w);
      with_ellipsis = true;
      if (dev->tail_mode) {
        std::size_t c2 = rem;
        fit_backward(a->font, t.data(), n, &c2, L.r.w - ew);
        count = c2;
        end = n;
        next = n;
        tail_rem = rem;
      } else {
        std::size_t c2 = count;
        fit_forward(a->font, t.data() + p, &c2, L.r.w - ew);
        end = p + c2;
        next = end;
        line_breaks(L, t.data(), n, p, &end, &next, true);
      }
    }
    std::size_t len = dev->tail_mode && with_ellipsis ? count : end - p;
    // 8. Display order.
    if (draw) bidi_line_reorder(dev, t.data() + p, p, dev->tail_mode && with_ellipsis ? rem : end - p);
    const int placed = place_line(L, t.data() + line_start, len, line_start, tail_rem, with_ellipsis, false);
    if (placed == 0) {
      if (!retried && a->alt_font && a->alt_font != a->font) {
        if (draw) scr_guard_rect_fill(rect.x, rect.y, rect.w, rect.h, GFX_OP_CLEAR);
        a->font = a->alt_font;
        layout(dev, a, draw, text, n, rect, true);
        return p;
      }
      if (placed_any && gap_pending) L.res.h -= gap;
      break;
    }
    if (placed == 3) {
      g_result = {0, 0, 0, 0};
      outdev_overflow = 1;
      return p;
    }
    placed_any = true;
    gap_pending = false;
    p = next;
    if ((dev->max_lines && line >= dev->max_lines) || (dev->max_lines && dev->ellipsis && dev->tail_mode && cut_word) ||
        placed == 1 || p >= n)
      break;
    L.res.h += gap;
    L.r.y += gap;
    L.r.h = std::max(0, L.r.h - gap);
    gap_pending = true;
  }
  g_result = {clamp8(L.res.x), clamp8(L.res.y), clamp8(L.res.w), clamp8(L.res.h)};
  if (p >= n) dev->status |= 1;
  return p;
}

// The bottom-anchored layout: lines fitted by width from the end of the text backwards, the
// block moved down to end at the rectangle's bottom, then drawn from its top line down.
void bottom_text(OutDev* dev, TextAttr* a, bool draw, const std::uint16_t* text, std::size_t n, const ByteRect& rect,
                 bool retried = false) {
  static ByteRect measured, drawn;
  dev->bottom_pass = 1;
  dev->status = 0;
  const std::size_t start = std::min<std::size_t>(a->start, n);
  const std::size_t m = n - start;
  std::vector<std::uint16_t> rev(text + start, text + n);
  std::reverse(rev.begin(), rev.end());
  rev.push_back(0);
  std::vector<std::size_t> starts;  // line starts in the text, from the bottom line up
  Layout L{dev, a, false, {rect.x, rect.y, rect.w, rect.h}, {rect.x, rect.y, 0, 0}};
  const int gap = dev->line_gap;
  bool gap_pending = false;
  for (std::size_t p = 0; p < m || starts.empty();) {
    std::size_t count = m - p;
    fit_forward(a->font, rev.data() + p, &count, L.r.w);
    if (count == 0 && p < m) break;  // not even one character fits the width
    const int placed = place_line(L, rev.data() + p, count, p, 0, false, false);
    if (placed == 0) {
      if (!retried && a->alt_font && a->alt_font != a->font) {
        a->font = a->alt_font;
        bottom_text(dev, a, draw, text, n, rect, true);
        return;
      }
      if (gap_pending) L.res.h -= gap;
      break;
    }
    if (placed == 3) {
      g_result = {0, 0, 0, 0};
      outdev_overflow = 1;
      return;
    }
    starts.push_back(start + (m - (p + count)));
    p += count;
    if (p >= m) break;
    L.res.h += gap;
    L.r.y += gap;
    L.r.h = std::max(0, L.r.h - gap);
    gap_pending = true;
  }
  measured = {clamp8(L.res.x), clamp8(L.res.y), clamp8(L.res.w), clamp8(L.res.h)};
  g_result = measured;
  if (!starts.empty() && starts.back() == start) dev->status |= 1;
  if (!draw || starts.empty()) return;
  // The block ends at the rectangle's bottom.
  ByteRect r = rect;
  r.y = clamp8(rect.y + rect.h - measured.h);
  r.h = measured.h;
  std::vector<std::uint16_t> t(text, text + n);
  t.push_back(0);
  bidi_line_reorder(dev, t.data(), 0, n);
  const std::size_t n2 = std::min(bidi_prepare(t.data(), n), n);
  Layout D{dev, a, true, {r.x, r.y, r.w, r.h}, {r.x, r.y, 0, 0}};
  for (std::size_t j = starts.size(); j-- > 0;) {
    const std::size_t from = std::min(starts[j], n2);
    const std::size_t to = j > 0 ? std::min(starts[j - 1], n2) : n2;
    place_line(D, t.data() + from, to - from, from, 0, false, to == n2);
    D.r.y += gap;
    D.r.h = std::max(0, D.r.h - gap);
    if (j > 0) D.res.h += gap;
  }
  drawn = {clamp8(D.res.x), clamp8(D.res.y), clamp8(D.res.w), clamp8(D.res.h)};
  g_result = drawn;
}

// Measure one page (or with single set, one line) from start; the index where it stopped.
std::size_t measure_from(OutDev* dev, TextAttr* a, const std::uint16_t* t, std::size_t n, const ByteRect& rect,
                         std::size_t start, bool single) {
  TextAttr copy = *a;
  copy.start = static_cast<std::uint16_t>(start);
  if (single) copy.flags |= TEXT_SINGLE_LINE;
  const std::uint8_t max_lines = dev->max_lines;
  const std::size_t end = layout(dev, &copy, false, t, n, rect);
  dev->max_lines = max_lines;
  return end;
}

void apply_command(OutDev* dev, TextAttr* a, const std::uint16_t* t, std::size_t n, const ByteRect& rect) {
  const std::size_t old = a->start;
  switch (a->command) {
    case 1:
    case 3: {
      std::size_t page = 0;
      for (;;) {
        const std::size_t end = measure_from(dev, a, t, n, rect, page, false);
        if (end >= old || end <= page) break;
        page = end;
      }
      if (a->command == 3 && old > 0) {
        std::size_t line = page;
        for (;;) {
          const std::size_t end = measure_from(dev, a, t, n, rect, line, true);
          if (end >= old || end <= line) break;
          line = end;
        }
        page = line;
      }
      a->start = static_cast<std::uint16_t>(a->command == 3 && old == 0 ? 0 : page);
      break;
    }
    case 2: {
      const std::size_t end = measure_from(dev, a, t, n, rect, old, false);
      if (end < n) a->start = static_cast<std::uint16_t>(end);
      break;
    }
    case 4: {
      const std::size_t end = measure_from(dev, a, t, n, rect, old, true);
      if (end < n) a->start = static_cast<std::uint16_t>(end);
      break;
    }
    case 5:
      if (a->start > 0) --a->start;
      break;
    case 6:
      a->start = static_cast<std::uint16_t>(std::min<std::size_t>(a->start, n));
      if (static_cast<std::size_t>(a->start) + 1 < n) ++a->start;
      break;
    case 7: a->start = 0; break;
    case 8: {
      std::size_t page = 0;
      for (;;) {
        const std::size_t end = measure_from(dev, a, t, n, rect, page, false);
        if (end >= n || end <= page) break;
        page = end;
      }
      a->start = static_cast<std::uint16_t>(page);
      break;
    }
    default: break;
  }
}

ObjWord outdev_text(OutDev* dev, ObjWord text, ObjWord rect_word, TextAttr* a, bool draw) {
  dev->bottom_pass = 0;
  const auto* rp = word_ptr<const ByteRect>(rect_word);
  const ByteRect rect = rp ? *rp : ByteRect{0, 0, 96, 65};
  if (!text || !a) {
    g_null_result = {rect.x, rect.y, 0, 0};
    return obj_word(&g_null_result);
  }
  const auto* resolved = static_cast<const std::uint16_t*>(text_resolve_checked(word_ptr<const std::uint8_t>(text), false));
  if (!resolved) {
    g_null_result = {rect.x, rect.y, 0, 0};
    return obj_word(&g_null_result);
  }
  std::size_t n = text_length(resolved);
  std::vector<std::uint16_t> copy(resolved, resolved + n);
  copy.push_back(0);
  n = bidi_prepare(copy.data(), n);
  if (a->start > n) a->start = static_cast<std::uint16_t>(n);
  if (a->command <= kCommandLast) apply_command(dev, a, copy.data(), n, rect);
  if (dev->fill_from_bottom && (a->command == 0 || a->command == 7))
    bottom_text(dev, a, draw, copy.data(), n, rect);
  else
    layout(dev, a, draw, copy.data(), n, rect);
  return obj_word(&g_result);
}

ObjWord od_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&OutDev_Class, self, id, a, b, c);
  gfx_init();
  OutDev* dev = self_of(self);
  dev->paint = {};
  outdev_set_defaults(dev);
  if (!outdev_instance) outdev_instance = dev;
  return obj_word(self);
}
ObjWord od_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  if (outdev_instance == self_of(self)) outdev_instance = nullptr;
  bidi_release();
  return Object_SendSuper(&OutDev_Class, self, id, a, b, c);
}
ObjWord od_draw_line(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord c) {
  if (const auto* r = word_ptr<const ByteRect>(c)) draw_line(r->x, r->y, r->x + r->w - 1, r->y + r->h - 1, GFX_OP_SET);
  return 0;
}
ObjWord od_fill_rect(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord c) {
  if (const auto* r = word_ptr<const ByteRect>(c)) scr_guard_rect_fill(r->x, r->y, r->w, r->h, GFX_OP_SET);
  return 0;
}
ObjWord od_draw_text(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  return outdev_text(self_of(self), a, b, word_ptr<TextAttr>(c), true);
}
ObjWord od_measure_text(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  return outdev_text(self_of(self), a, b, word_ptr<TextAttr>(c), false);
}
ObjWord od_flush(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (scr_guard_get())
    if (auto req = ui_services().dev_display_update_req) req();
  return 0;
}
ObjWord od_clear(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (scr_guard_get()) scr_guard_rect_fill(0, 0, 96, 65, GFX_OP_CLEAR);
  return 0;
}
ObjWord od_begin(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  outdev_set_defaults(self_of(self));
  return obj_word(self);
}
ObjWord od_end(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  outdev_set_defaults(self_of(self));
  return 0;
}
ObjWord od_draw_own(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  return outdev_text(self_of(self), a, b, &self_of(self)->attr, true);
}
ObjWord od_measure_own(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  return outdev_text(self_of(self), a, b, &self_of(self)->attr, false);
}

constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, od_init},
    {OBJ_DISPOSE, od_dispose},
    {OUTDEV_DRAW_LINE, od_draw_line},
    {OUTDEV_FILL_RECT, od_fill_rect},
    {OUTDEV_DRAW_TEXT, od_draw_text},
    {OUTDEV_MEASURE_TEXT, od_measure_text},
    {OUTDEV_FLUSH, od_flush},
    {OUTDEV_CLEAR, od_clear},
    {OUTDEV_BEGIN, od_begin},
    {OUTDEV_END, od_end},
    {OUTDEV_DRAW_OWN, od_draw_own},
    {OUTDEV_MEASURE_OWN, od_measure_own},
    {0, nullptr},
};

}  // namespace

const ClassDescriptor OutDev_Class = {&OutDev_Class, &Object_Class, kMap, 12, sizeof(OutDev), "OutDev"};

void outdev_set_defaults(OutDev* dev) {
  const FontRecord* font = nullptr;
  scr_font_find("small", "plain", &font);
  dev->attr = {0, 7, ALIGN_START, font, font, font, TEXT_WRAP, 0, 0};
  dev->line_gap = 2;
  dev->status = 0;
  dev->max_lines = 0;
  dev->underline = 0;
  dev->fill_from_bottom = 0;
  dev->tail_mode = 0;
  dev->bottom_pass = 0;
  dev->first_word_two_lines = 0;
  dev->keep_leading_spaces = 0;
  dev->ellipsis = kEllipsis;
  dev->more_marker = kMoreMarker;
}
