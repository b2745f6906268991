#include "mmi/framework/paint/painter_text.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/win/layout_tags.h"
#include "mmi/framework/win/layout_text.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/text/bidi.h"
#include "mmi/framework/win/win_layout.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint8_t TEXT_REF_MARK = 4;
constexpr std::uint8_t TEXT_REF_INLINE = 255;
constexpr std::uint16_t PARAGRAPH_SEPARATOR = 0x2029;
constexpr std::uint16_t PAGE_BREAK = 12;

// The inline mark-up's drawing state: a font of LayoutFontTable and three toggles.
struct DrawState {
  std::uint8_t font;
  bool bold, inverse, emphasis;
  bool operator==(const DrawState&) const = default;
};

struct Line {
  std::size_t start, length;  // characters of the text, control codes and mark-up included
  int width, ascent, descent;
  bool ellipsis;
  bool page_break;  // ended by character 12
  DrawState state;  // at the line's start
};

struct Layout {
  std::array<std::uint16_t, PAINTER_TEXT_MAX> text{};
  std::size_t length = 0;
  std::array<Line, PAINTER_TEXT_LINES> lines{};
  std::size_t count = 0;
  int height = 0;
  bool overflow = false;
};

constexpr std::uint16_t MARKUP_OPEN = 2;
constexpr std::size_t RUNS_PER_LINE = 7;

bool is_control(std::uint16_t c) { return (c >= 1 && c <= 4) || c == 13; }
bool ends_line(std::uint16_t c) { return c == 10 || c == PARAGRAPH_SEPARATOR || c == PAGE_BREAK; }
bool is_softkey(const WinInstance* w) { return w->id == WIN_SOFTKEY_A || w->id == WIN_SOFTKEY_B; }

const FontRecord* state_font(const DrawState& st) {
  if (!st.bold) return layout_font(st.font);
  const LayoutFontRow& row = LayoutFontTable[st.font < LAYOUT_FONTS ? st.font : 0];
  const FontRecord* font = nullptr;
  gfx_font_find(row.name, std::strcmp(row.style, "bold") == 0 ? "plain" : "bold", &font);
  return font;
}

// Steps over a control code at i, applying the mark-up a code 2 opens; the index after it.
std::size_t control_step(const Layout& l, std::size_t i, DrawState* st) {
  if (l.text[i] != MARKUP_OPEN) return i + 1;
  std::size_t j = i + 1;
  if (j < l.length && l.text[j] == '<') ++j;
  char tag[LAYOUT_TAG_MAX + 1] = {};
  std::size_t n = 0;
  while (j < l.length && l.text[j] != '>') {
    if (n < LAYOUT_TAG_MAX) tag[n++] = l.text[j] < 128 ? static_cast<char>(l.text[j]) : '?';
    ++j;
  }
  if (j < l.length) ++j;  // the '>'
  if (std::strcmp(tag, "ATB") == 0) st->bold = !st->bold;
  else if (std::strcmp(tag, "ATI") == 0) st->inverse = !st->inverse;
  else if (std::strcmp(tag, "ATE+") == 0) st->emphasis = true;
  else if (std::strcmp(tag, "ATE-") == 0) st->emphasis = false;
  else if (tag[0] == 'F' && tag[1] == 'S' && tag[2] >= '0' && tag[2] <= '9') {
    const int font = std::atoi(tag + 2);
    if (font >= 0 && static_cast<std::size_t>(font) < LAYOUT_FONTS) st->font = static_cast<std::uint8_t>(font);
  }
  return j;
}

struct Metrics {
  int width, ascent, descent;
};
Metrics glyph(const FontRecord* font, std::uint16_t c) {
  GlyphInfo g{};
  gfx_glyph_find(font, &g, c);
  return {g.width + g.extra_advance, g.ascent, g.height - g.ascent};
}

int ellipsis_width(const FontRecord* font) { return 3 * glyph(font, '.').width; }

// Width and extent of the characters [start, start + length) from state st; st ends as the
// state after them.
Metrics span(const Layout& l, std::size_t start, std::size_t length, DrawState* st) {
  Metrics m{0, 0, 0};
  for (std::size_t k = start; k < start + length;) {
    if (is_control(l.text[k])) {
      k = control_step(l, k, st);
      continue;
    }
    const Metrics g = glyph(state_font(*st), l.text[k]);
    m.width += g.width;
    m.ascent = std::max(m.ascent, g.ascent);
    m.descent = std::max(m.descent, g.descent);
    ++k;
  }
  return m;
}

// Lays the text out from the style's font within width x height.
void lay_out(Layout& l, const WinInstance* w, int width, int height, bool wrap) {
  const WinStyle& s = w->style;
  const int rows = layout_rows(s);
  const int spacing = layout_line_spacing(s);
  const int empty_height = layout_line_pixels(s);
  const bool one_line_cut = (s.flags & LAYOUT_FLAG_TT) && rows == 1;
  l.count = 0;
  l.height = 0;
  l.overflow = false;
  DrawState st{s.font, false, false, false};
  std::size_t i = 0;
  for (;;) {
    if (l.count == PAINTER_TEXT_LINES || (rows != 0 && static_cast<int>(l.count) == rows)) {
      l.overflow = true;
      break;
    }
    Line line{i, 0, 0, 0, 0, false, false, st};
    std::size_t end = i, last_space = SIZE_MAX, runs = 0;
    int width_at_space = 0;
    DrawState cur = st, at_space = st, last_char = st;
    bool broke = false;
    while (end < l.length) {
      const std::uint16_t c = l.text[end];
      if (is_control(c)) {
        end = control_step(l, end, &cur);
        continue;
      }
      if (ends_line(c)) {
        broke = true;
        line.page_break = c == PAGE_BREAK;
        break;
      }
      if (runs == 0 || !(cur == last_char)) {
        if (runs == RUNS_PER_LINE) break;  // an 8th run begins the next line
        ++runs;
      }
      const Metrics m = glyph(state_font(cur), c);
      if (line.width + m.width > width && !one_line_cut) {
        if (wrap && c == ' ' && end > i) {
          // The text before this space fits: the line ends at it.
        } else if (wrap && last_space != SIZE_MAX) {
          end = last_space;
          line.width = width_at_space;
          cur = at_space;
        } else if (end == i) {
          line.width = m.width;  // a character wider than the window still takes a line
          ++end;
        }
        break;
      }
      if (c == ' ') {
        last_space = end;
        width_at_space = line.width;
        at_space = cur;
      }
      line.width += m.width;
      last_char = cur;
      ++end;
    }
    line.length = end - i;
    if (one_line_cut && line.width > width) {
      // Characters come off the end until the rest and "..." fit.
      while (line.length > 0) {
        --line.length;
        DrawState probe = st;
        const Metrics m = span(l, i, line.length, &probe);
        if (m.width + ellipsis_width(state_font(probe)) <= width) break;
      }
      DrawState probe = st;
      line.width = span(l, i, line.length, &probe).width + ellipsis_width(state_font(probe));
      line.ellipsis = true;
      l.overflow = true;
    }
    DrawState probe = st;
    const Metrics extent = span(l, i, line.length, &probe);
    line.ascent = extent.ascent;
    line.descent = extent.descent;
    if (is_softkey(w)) {
      line.descent = std::max(0, empty_height - line.ascent);
    } else if (line.ascent + line.descent == 0) {
      line.ascent = empty_height;
    }
    const int line_height = line.ascent + line.descent + (l.count > 0 ? spacing : 0);
    if (l.height + line_height > height && l.count > 0) {
      l.overflow = true;
      break;
    }
    l.height += line_height;
    l.lines[l.count++] = line;
    if (line.ellipsis) break;
    st = cur;
    i = end;
    if (broke) ++i;
    else if (wrap && i < l.length && l.text[i] == ' ') ++i;  // the space a wrap broke at is dropped
    if (i >= l.length) break;
  }
}

void lay_out_style(Layout& l, const WinInstance* w, int width, int height) {
  const bool wrap = (w->style.flags & LAYOUT_FLAG_WRAP) != 0;
  lay_out(l, w, width, height, wrap);
  if (l.overflow && wrap && (w->style.flags & LAYOUT_FLAG_TS)) lay_out(l, w, width, height, false);
}

// A line with right-to-left or Arabic text, or digits the UI language writes in its own
// form, is shaped and put in display order, then drawn in the line's first state (mark-up
// inside such a line is not followed). False for every other line, drawn as it stands.
bool draw_visual_line(const Layout& l, const Line& line, int x, int baseline) {
  std::array<std::uint16_t, PAINTER_TEXT_MAX + 1> logical{};
  std::size_t n = 0;
  bool needs = false;
  DrawState st = line.state;
  for (std::size_t k = line.start; k < line.start + line.length && n < PAINTER_TEXT_MAX;) {
    if (is_control(l.text[k])) {
      k = control_step(l, k, &st);
      continue;
    }
    const std::uint16_t c = l.text[k++];
    needs = needs || bidi_char_class(c) == BIDI_RTL || (c >= 0x0600 && c <= 0x06FF) ||
            (bidi_is_digit(c) && (bidi_script_flags('0') & BIDI_SCRIPT_ARABIC));
    logical[n++] = c;
  }
  if (!needs) return false;
  std::uint16_t* visual = bidi_visual_text(logical.data(), n);
  if (visual == nullptr) return true;
  std::uint8_t flags = GFX_TEXT_REPLACE;
  if (line.state.inverse) flags |= GFX_TEXT_INVERSE;
  if (line.ellipsis) {
    std::size_t len = 0;
    while (visual[len] != 0) ++len;
    std::array<std::uint16_t, PAINTER_TEXT_MAX + 4> with{};
    std::copy(visual, visual + len, with.begin());
    for (int d = 0; d < 3; ++d) with[len++] = '.';
    painter_string_draw(state_font(line.state), with.data(), x, baseline, flags);
  } else {
    painter_string_draw(state_font(line.state), visual, x, baseline, flags);
  }
  os_mem_free(visual);
  return true;
}

void draw_line(const Layout& l, const Line& line, int x, int baseline) {
  std::array<std::uint16_t, PAINTER_DRAW_CHUNK + 1> chunk{};
  std::size_t n = 0;
  int pen = x;
  DrawState st = line.state, chunk_state = st;
  auto flush = [&] {
    if (n == 0) return;
    chunk[n] = 0;
    const FontRecord* font = state_font(chunk_state);
    std::uint8_t flags = GFX_TEXT_REPLACE;
    if (chunk_state.inverse) flags |= GFX_TEXT_INVERSE;
    if (chunk_state.emphasis) flags |= GFX_TEXT_STYLED;
    const TextPlacement p{font, chunk.data(), static_cast<std::uint8_t>(std::clamp(pen, 0, 255)),
                          static_cast<std::uint8_t>(std::clamp(baseline, 0, 255)), static_cast<std::uint8_t>(n), 1, 0,
                          flags, static_cast<std::uint8_t>(chunk_state.emphasis ? 1 : 0),
                          static_cast<std::uint8_t>(chunk_state.emphasis ? GFX_STYLE_UNDERLINE : 0)};
    scr_text_draw(&p);
    for (std::size_t k = 0; k < n; ++k) pen += glyph(font, chunk[k]).width;
    n = 0;
  };
  if (draw_visual_line(l, line, x, baseline)) return;
  for (std::size_t k = line.start; k < line.start + line.length;) {
    if (is_control(l.text[k])) {
      k = control_step(l, k, &st);
      continue;
    }
    if (!(st == chunk_state) || n == PAINTER_DRAW_CHUNK) {
      flush();
      chunk_state = st;
    }
    chunk[n++] = l.text[k++];
  }
  if (line.ellipsis) {
    if (!(st == chunk_state) || n + 3 > PAINTER_DRAW_CHUNK) {
      flush();
      chunk_state = st;
    }
    for (int d = 0; d < 3; ++d) chunk[n++] = '.';
  }
  flush();
}

}  // namespace

std::size_t painter_text_resolve(const WinInstance* w, std::uint16_t* dst) {
  dst[0] = 0;
  if (w == nullptr) return 0;
  return painter_ref_resolve(w->content, (w->def_flags & WIN_DEF_UCS2) != 0, dst);
}

std::size_t painter_ref_resolve(const void* content, bool ucs2, std::uint16_t* dst) {
  dst[0] = 0;
  if (content == nullptr) return 0;
  std::size_t n = 0;
  if (ucs2) {
    const auto* src = static_cast<const std::uint16_t*>(content);
    while (n + 1 < PAINTER_TEXT_MAX && src[n] != 0) dst[n] = src[n], ++n;
  } else {
    const auto* ref = static_cast<const std::uint8_t*>(content);
    if (ref[0] == TEXT_REF_MARK && ref[1] == TEXT_REF_INLINE) {
      // The inline text need not be aligned.
      for (const std::uint8_t* p = ref + 2; n + 1 < PAINTER_TEXT_MAX; p += 2) {
        std::uint16_t c;
        std::memcpy(&c, p, sizeof c);
        if (c == 0) break;
        dst[n++] = c;
      }
    } else if (ref[0] == TEXT_REF_MARK) {
      // Ids below the common range are the common language's, the others the current one's.
      const auto* t = static_cast<const Ucs2Char*>(text_resolve(ref, ui_word(UI_WORD_LANGUAGE), true));
      while (t != nullptr && n + 1 < PAINTER_TEXT_MAX && n + 1 < TEXT_WIDE_CHARS && t[n] != 0) dst[n] = t[n], ++n;
    } else {
      while (n + 1 < PAINTER_TEXT_MAX && ref[n] != 0) dst[n] = ref[n], ++n;
    }
  }
  dst[n] = 0;
  return n;
}

PainterTextExtent painter_string_extent(const FontRecord* font, const std::uint16_t* text) {
  PainterTextExtent e{0, 0, 0};
  for (const std::uint16_t* c = text; c != nullptr && *c != 0; ++c) {
    const Metrics g = glyph(font, *c);
    e.width += g.width;
    e.ascent = std::max(e.ascent, g.ascent);
    e.descent = std::max(e.descent, g.descent);
  }
  return e;
}

int painter_string_draw(const FontRecord* font, const std::uint16_t* text, int x, int baseline, std::uint8_t flags) {
  std::array<std::uint16_t, PAINTER_DRAW_CHUNK + 1> chunk{};
  int pen = x;
  for (const std::uint16_t* c = text; c != nullptr && *c != 0;) {
    std::size_t n = 0;
    while (n < PAINTER_DRAW_CHUNK && c[n] != 0) chunk[n] = c[n], ++n;
    chunk[n] = 0;
    // Placements carry byte coordinates: what lies left of or above the screen is not drawn.
    if (pen >= 0 && baseline >= 0 && pen < GFX_SCREEN_WIDTH && baseline < 256) {
      const TextPlacement p{font, chunk.data(), static_cast<std::uint8_t>(pen), static_cast<std::uint8_t>(baseline),
                            static_cast<std::uint8_t>(n), 1, 0, flags, 0, 0};
      scr_text_draw(&p);
    }
    for (std::size_t k = 0; k < n; ++k) pen += glyph(font, chunk[k]).width;
    c += n;
  }
  return pen;
}

namespace {

constexpr int UNLIMITED_HEIGHT = 0x7FFF;

int line_height(const Layout& l, std::size_t k, int spacing, bool first_on_page) {
  return l.lines[k].ascent + l.lines[k].descent + (first_on_page ? 0 : spacing);
}

// The cursor window's line table: where each screen page begins, and page breaks.
void cursor_lines_fill(const Layout& l, const WinInstance* w, int page_height) {
  WinCursorState& c = WinMan.cursor;
  c.lines.clear();
  const int spacing = layout_line_spacing(w->style);
  int used = 0;
  std::uint16_t first_page = 0;
  bool first_page_done = false;
  for (std::size_t k = 0; k < l.count; ++k) {
    const bool page_start = k == 0 || l.lines[k - 1].page_break || used + line_height(l, k, spacing, false) > page_height;
    if (page_start) {
      if (k > 0) first_page_done = true;
      used = line_height(l, k, spacing, true);
    } else {
      used += line_height(l, k, spacing, false);
    }
    if (!first_page_done) ++first_page;
    win_cursor_line_add(page_start ? WIN_LINE_PAGE : WIN_LINE_OTHER);
    if (l.lines[k].page_break) win_cursor_line_add(WIN_LINE_BREAK);
  }
  c.lines_per_screen = first_page;
}

// The cursor's bar and tick at the left edge of its character (or the line's end).
void cursor_draw(const Layout& l, const Line& line, int x, int top) {
  const WinCursorState& c = WinMan.cursor;
  if (c.blink == 0 || c.position < line.start || c.position > line.start + line.length) return;
  if (c.position == line.start + line.length && c.position < l.length && !ends_line(l.text[c.position])) return;
  DrawState st = line.state;
  const int edge = x + span(l, line.start, c.position - line.start, &st).width;
  const int height = line.ascent + line.descent;
  if (edge < 0 || edge >= GFX_SCREEN_WIDTH || top < 0 || top >= GFX_SCREEN_HEIGHT || height <= 0) return;
  constexpr std::uint16_t op = GFX_OP_XOR | GFX_OP_BLINK;
  scr_rect_fill(static_cast<std::uint8_t>(edge), static_cast<std::uint8_t>(top), 1,
                static_cast<std::uint8_t>(std::min(height, GFX_SCREEN_HEIGHT - top)), op);
  const int tick = std::min(3, GFX_SCREEN_WIDTH - edge - 1);
  if (tick > 0) scr_rect_fill(static_cast<std::uint8_t>(edge + 1), static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(tick), 1, op);
}

}  // namespace

int text_render(WinInstance* w, int mode) {
  if (w == nullptr) return 0;
  static Layout l;  // large; the UI task is the only caller
  l.length = painter_text_resolve(w, l.text.data());
  const WinStyle& s = w->style;
  // The cursor window is laid out whole: its further lines are its further screen pages.
  const bool cursor = WinMan.cursor.window == w->id;
  if (mode == TEXT_RENDER_MEASURE) {
    const int height = cursor ? UNLIMITED_HEIGHT : w->height;
    lay_out_style(l, w, w->width, height);
    if (l.overflow && (s.word & LAYOUT_STYLE_FD) && s.font != PAINTER_OVERFLOW_FONT) {
      w->style.font = PAINTER_OVERFLOW_FONT;
      lay_out_style(l, w, w->width, height);
    }
    int widest = 0;
    for (std::size_t k = 0; k < l.count; ++k) widest = std::max(widest, l.lines[k].width);
    w->content_width = static_cast<std::int16_t>(widest);
    w->content_height = static_cast<std::int16_t>(l.height);
    if (cursor) {
      cursor_lines_fill(l, w, w->height);
      int first_page = 0;
      for (std::size_t k = 0; k < WinMan.cursor.lines_per_screen; ++k)
        first_page += line_height(l, k, layout_line_spacing(s), k == 0);
      w->content_height = static_cast<std::int16_t>(first_page);
      WinMan.cursor.tallest = std::max<std::int16_t>(WinMan.cursor.tallest, w->content_height);
    } else if (l.overflow) {
      w->state |= WIN_ST_OVERFLOW;
    }
    return static_cast<int>(l.count);
  }
  // The same frame the layout measured inside: margins and border.
  const WinMargins m = win_content_margins(w);
  const int inner_width = std::max(0, w->width - m.left - m.right);
  const int inner_height = std::max(0, w->height - m.top - m.bottom);
  lay_out_style(l, w, inner_width, cursor ? UNLIMITED_HEIGHT : inner_height);
  if (mode == TEXT_RENDER_COUNT) {
    std::size_t chars = 0;
    for (std::size_t k = 0; k < l.count; ++k) chars += l.lines[k].length;
    return static_cast<int>(chars);
  }
  const int left = w->content_x + m.left;
  const int area_width = std::max(0, w->content_width - m.left - m.right);
  const int top = w->text_y + m.top;
  int y = top;
  for (std::size_t k = static_cast<std::size_t>(std::max(mode, 0)); k < l.count; ++k) {
    const Line& line = l.lines[k];
    const bool first = k == static_cast<std::size_t>(std::max(mode, 0));
    if (!first && cursor && (l.lines[k - 1].page_break || y + line_height(l, k, layout_line_spacing(s), false) > top + inner_height))
      break;  // the next screen page
    if (!first) y += layout_line_spacing(s);
    const bool align_left = (s.word & WIN_STYLE_LEFT) != 0, align_right = (s.word & WIN_STYLE_RIGHT) != 0;
    int x = left;
    if (align_right && !align_left) x = left + area_width - line.width;
    else if (!align_left) x = left + (area_width - line.width) / 2;
    draw_line(l, line, x, y + line.ascent);
    if (cursor) cursor_draw(l, line, x, y);
    y += line.ascent + line.descent;
  }
  return static_cast<int>(l.count);
}

void paint_text(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (w == nullptr) return;
  switch (kind) {
    case WIN_PAINT_APPLY_TAGS:
      win_layout_apply(&w->style, w);
      return;
    case WIN_PAINT_MEASURE:
      if (w->content == nullptr) {
        w->content_width = w->width;
        w->content_height = w->height;
        return;
      }
      text_render(w, TEXT_RENDER_MEASURE);
      return;
    case WIN_PAINT_DRAW:
    case WIN_PAINT_REDRAW: {
      const bool cursor = WinMan.cursor.window == w->id;
      text_render(w, cursor ? WinMan.cursor.first_line : 0);
      return;
    }
    default:
      return;
  }
}

void paint_softkey(std::uint8_t painter, WinInstance* w, std::uint8_t kind, std::uint8_t area) {
  paint_text(painter, w, kind, area);
}
