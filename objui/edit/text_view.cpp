#include "objui/edit/text_view.h"

#include <algorithm>
#include <cstring>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/text/script_ops.h"
#include "platform/kernel/os_mem.h"

namespace {

constexpr std::uint16_t kNewline = 0x0A, kSpace = 0x20;
constexpr std::uint16_t kCjkProbe = 0x4E00;
constexpr std::uint8_t kTallGlyphRows = 8;
// The bottom-up view measures every character against this room.
constexpr std::uint8_t kBottomUpRoom = 48;
// Characters one draw call collects at most (a line holds at most 127).
constexpr std::size_t kDrawMax = 128;

bool blank(std::uint16_t ch) { return ch == kSpace || ch == kNewline; }
bool cjk_language() {
  const std::uint16_t l = ui_word(UI_WORD_LANGUAGE);
  return l == 22 || l == 23;
}

std::uint8_t clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// --- the plain view's slots over the buffer ---------------------------------------------------

TextView* plain_create(const FontRecord* font, std::uint8_t gap, TextBuffer* source, std::size_t size) {
  return view_base::create(&kPlainViewOps, font, gap, source, size);
}
void plain_destroy(TextView* v) { os_mem_free(v); }
void plain_restore(TextView* v) { v->ops->go_to(v, v->saved_pos); }
void plain_go_to(TextView* v, std::uint16_t pos) {
  v->source->ops->cursor_command(v->source, TB_CURSOR_SET, pos);
}
std::uint16_t plain_position(TextView* v) { return tb_position(v->source); }
std::uint16_t plain_mark(TextView* v) { return tb_mark_position(v->source); }
std::uint16_t plain_last(TextView* v) { return v->source->length; }
std::uint16_t plain_back(TextView* v) {
  TextBuffer* b = v->source;
  if (!tb_ok(script_ops_of(b)->move(b, SCRIPT_MOVE_BACK))) return 0;
  return b->ops->current(b);
}
std::uint16_t plain_forward(TextView* v) {
  TextBuffer* b = v->source;
  if (!tb_ok(script_ops_of(b)->move(b, SCRIPT_MOVE_FORWARD))) return 0;
  return b->ops->current(b);
}
std::uint16_t plain_current(TextView* v) { return v->source->ops->current(v->source); }
void plain_set_changed(TextView* v, std::uint16_t pos) {
  v->source->ops->cursor_command(v->source, TB_CURSOR_SET_CHANGED, pos);
}
std::uint16_t plain_changed(TextView* v) {
  std::uint16_t value = 0;
  const std::uint16_t status = v->source->ops->cursor_command(v->source, TB_CURSOR_READ_CHANGED, obj_word(&value));
  if (status == TB_EMPTY) return 0;
  return status == TB_AT_END ? VIEW_UNCHANGED : value;
}

// Collects up to the placement's count of characters from the current one on.
std::size_t collect(TextView* v, std::uint8_t flags, std::uint8_t count, std::array<std::uint16_t, kDrawMax + 1>& out) {
  std::size_t n = 0;
  std::uint8_t left = std::min<std::uint8_t>(count, kDrawMax);
  if ((flags & VIEW_DRAW_SKIP_LEADING) && left > 0 && blank(v->ops->current(v)) && v->ops->position(v) > 1) {
    --left;
    if (left > 0) v->ops->forward(v);
  }
  for (; left > 0; --left) {
    const std::uint16_t ch = v->ops->current(v);
    if (ch == 0) break;
    out[n++] = ch;
    if (left > 1 && v->ops->forward(v) == 0) break;
  }
  if ((flags & VIEW_DRAW_DROP_TRAILING) && n > 0 && blank(out[n - 1])) --n;
  out[n] = 0;
  return n;
}

void draw_text(TextView* v, TextPlacement* placement, const std::uint16_t* text, std::size_t n) {
  if (n == 0) return;
  TextPlacement p = *placement;
  p.font = p.font ? p.font : v->font;
  p.text = text;
  p.max_chars = static_cast<std::uint8_t>(n);
  if (p.mode == 0) p.mode = 1;
  scr_guard_text_draw(&p);
}

void plain_draw(TextView* v, std::uint8_t flags, TextPlacement* placement) {
  std::array<std::uint16_t, kDrawMax + 1> text{};
  const std::size_t n = collect(v, flags, placement->max_chars, text);
  // A newline inside a line is shown as nothing.
  for (std::size_t i = 0; i < n; ++i)
    if (text[i] == kNewline) text[i] = kSpace;
  draw_text(v, placement, text.data(), n);
}

void plain_measure_span(TextView* v, const LineEntry* line, std::uint16_t limit_pos, std::uint16_t limit_x,
                        std::uint8_t line_width, SpanMeasure* out) {
  *out = {};
  const bool first = line->start == 0;
  v->ops->go_to(v, line->start);
  std::uint16_t pos = line->start;
  if (first) {
    if (v->ops->forward(v) == 0) return;
    pos = 1;
  }
  const std::uint8_t count = line->count & LINE_COUNT_MASK;
  for (std::uint8_t i = 0; i < count; ++i, ++pos) {
    const std::uint16_t ch = v->ops->current(v);
    std::uint8_t adv = clamp8(line_width - out->width);
    v->ops->measure(v, nullptr, ch, &adv, nullptr);
    if (i == 0 && !first && blank(ch)) adv = 0;
    if (ch == kNewline && adv > clamp8(line_width - out->width)) adv = 0;
    if (pos > limit_pos || out->width + adv > limit_x) {
      out->next_advance = adv;
      return;
    }
    out->width = static_cast<std::uint16_t>(out->width + adv);
    ++out->count;
    if (i + 1 < count && v->ops->forward(v) == 0) break;
  }
}

ObjWord plain_control(TextView*, std::uint16_t kind, ObjWord arg, ObjWord) { return kind <= 1 ? arg : 0; }

// --- bottom-up view: positions run backwards ----------------------------------------------------

std::uint16_t flip(TextView* v, std::uint16_t p) {
  const std::uint16_t last = v->source->length;
  return p < last ? static_cast<std::uint16_t>(last - p) : 0;
}
TextView* bu_create(const FontRecord* font, std::uint8_t gap, TextBuffer* source, std::size_t size) {
  return view_base::create(&kBottomUpViewOps, font, gap, source, std::max(size, sizeof(BottomUpView)));
}
void bu_go_to(TextView* v, std::uint16_t pos) { plain_go_to(v, flip(v, pos)); }
std::uint16_t bu_position(TextView* v) { return flip(v, plain_position(v)); }
std::uint16_t bu_mark(TextView* v) {
  const std::uint16_t m = plain_mark(v);
  return m == VIEW_NO_MARK ? VIEW_NO_MARK : flip(v, m);
}
// The engine's character at a position is the one after the buffer's caret.
std::uint16_t bu_current(TextView* v) {
  const std::uint16_t p = plain_position(v);
  return p < v->source->length ? tb_text(v->source)[p] : 0;
}
std::uint16_t bu_back(TextView* v) {
  if (plain_forward(v) == 0 && plain_position(v) >= v->source->length) return 0;
  return bu_current(v);
}
std::uint16_t bu_forward(TextView* v) {
  if (plain_position(v) == 0) return 0;
  if (plain_back(v) == 0 && plain_position(v) != 0) return 0;
  return bu_current(v);
}
void bu_set_changed(TextView* v, std::uint16_t pos) { plain_set_changed(v, flip(v, pos)); }
std::uint16_t bu_changed(TextView* v) {
  const std::uint16_t c = plain_changed(v);
  if (c == VIEW_UNCHANGED) return c;
  // Any change of a number moves every digit after it: everything is laid out again.
  return 0;
}
std::uint32_t bu_measure(TextView* v, const FontRecord* font, std::uint16_t ch, std::uint8_t* advance, GlyphInfo* glyph) {
  std::uint8_t room = kBottomUpRoom;
  view_base::measure(v, font, ch, &room, glyph);
  *advance = room;
  return 0;
}
void bu_setup(TextView* v, const FontRecord* font, std::uint32_t kind) {
  view_base::setup(v, font, kind);
  if (reinterpret_cast<BottomUpView*>(v)->mode != 0) v->source->changed = 0;
}
void bu_draw(TextView* v, std::uint8_t flags, TextPlacement* placement) {
  std::array<std::uint16_t, kDrawMax + 1> text{};
  const std::size_t n = collect(v, flags, placement->max_chars, text);
  std::reverse(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  draw_text(v, placement, text.data(), n);
}
ObjWord bu_control(TextView* v, std::uint16_t kind, ObjWord arg, ObjWord target) {
  auto* bu = reinterpret_cast<BottomUpView*>(v);
  switch (kind) {
    case 0:
    case 1:
      return flip(v, static_cast<std::uint16_t>(arg));
    case 2: {
      const auto* font = word_ptr<const FontRecord>(target);
      if ((font == nullptr || font == v->font) && arg == v->line_spacing) return 0;
      if (font) view_base::measure_space(v, font);
      v->line_spacing = static_cast<std::uint8_t>(arg);
      v->source->changed = 0;
      return 1;
    }
    case 3:
      if (target) v->source = word_ptr<TextBuffer>(target);
      v->source->changed = 0;
      return 1;
    case 6: {
      const std::uint8_t old = bu->mode;
      bu->mode = arg ? static_cast<std::uint8_t>(bu->mode + arg) : 0;
      return old;
    }
    default:
      return 0;
  }
}

// --- masked view --------------------------------------------------------------------------------

TextView* masked_create(const FontRecord* font, std::uint8_t gap, TextBuffer* source, std::size_t size) {
  return view_base::create(&kMaskedViewOps, font, gap, source, std::max(size, sizeof(MaskedView)));
}
void masked_setup(TextView* v, const FontRecord* font, std::uint32_t kind) {
  view_base::setup(v, font, kind);
  auto* m = reinterpret_cast<MaskedView*>(v);
  m->setup_kind = kind;
  m->setup_caret = v->saved_pos;
}
std::uint16_t masked_current(TextView* v) {
  const std::uint16_t ch = plain_current(v);
  if (ch == 0) return 0;
  const auto* m = reinterpret_cast<const MaskedView*>(v);
  if (m->setup_kind == 1 && plain_position(v) == m->setup_caret) return ch;
  return '*';
}

// --- template view ------------------------------------------------------------------------------

TemplateView* tv_of(TextView* v) { return reinterpret_cast<TemplateView*>(v); }
std::uint16_t tv_char(const TemplateView* t, std::uint16_t index) {
  return index >= 1 && index <= t->desc.template_chars ? t->desc.chars[index] : 0;
}
bool tv_is_place(std::uint16_t ch) { return ch == TEMPLATE_PLACE || ch == TEMPLATE_GROUP_END; }
// The place number (0-based) of a template index, or -1.
int tv_place_of(const TemplateView* t, std::uint16_t index) {
  for (std::uint8_t i = 0; i < t->place_count; ++i)
    if (t->place_index[i] == index) return i;
  return -1;
}
std::uint16_t tv_index_of(const TemplateView* t, std::uint16_t buffer_pos);
// The last index: the template's end, and one more for each character typed past its places
// (a repeated code such as "*N" takes any number), which continue after the template.
std::uint16_t tv_end(const TextView* v) {
  const auto* t = reinterpret_cast<const TemplateView*>(v);
  const std::uint16_t past = v->source->length > t->place_count ? static_cast<std::uint16_t>(v->source->length - t->place_count) : 0;
  return static_cast<std::uint16_t>(t->desc.template_chars + past);
}
void tv_setup(TextView* v, const FontRecord* font, std::uint32_t kind) {
  TemplateView* t = tv_of(v);
  t->place_count = 0;
  for (std::uint16_t i = 1; i <= t->desc.template_chars && t->place_count < TEMPLATE_MAX_CHARS; ++i)
    if (tv_is_place(tv_char(t, i))) t->place_index[t->place_count++] = static_cast<std::uint8_t>(i);
  // The view's index follows the text's cursor, so that the position saved here and restored
  // after a walk puts the cursor back where the typing left it.
  t->index = tv_index_of(t, plain_position(v));
  view_base::setup(v, font, kind);
  v->last_pos = tv_end(v);
}
// Buffer position (typed characters before the caret) to template index and back.
std::uint16_t tv_index_of(const TemplateView* t, std::uint16_t buffer_pos) {
  if (buffer_pos == 0) return 0;
  if (buffer_pos <= t->place_count) return t->place_index[buffer_pos - 1];
  return static_cast<std::uint16_t>(t->desc.template_chars + (buffer_pos - t->place_count));
}
std::uint16_t tv_buffer_pos_of(const TemplateView* t, std::uint16_t index) {
  std::uint16_t typed = 0;
  for (std::uint8_t i = 0; i < t->place_count; ++i)
    if (t->place_index[i] <= index) typed = static_cast<std::uint16_t>(i + 1);
  if (index > t->desc.template_chars) typed = static_cast<std::uint16_t>(t->place_count + index - t->desc.template_chars);
  return typed;
}
void tv_go_to(TextView* v, std::uint16_t pos) {
  TemplateView* t = tv_of(v);
  t->index = pos;
  plain_go_to(v, tv_buffer_pos_of(t, pos));
}
std::uint16_t tv_position(TextView* v) { return tv_of(v)->index; }
std::uint16_t tv_mark(TextView*) { return VIEW_NO_MARK; }
std::uint16_t tv_last(TextView* v) { return tv_end(v); }
std::uint16_t tv_current(TextView* v) {
  TemplateView* t = tv_of(v);
  if (t->index > t->desc.template_chars) {
    const std::size_t typed = t->place_count + (t->index - t->desc.template_chars) - 1u;
    return typed < v->source->length ? tb_text(v->source)[typed] : 0;
  }
  const std::uint16_t ch = tv_char(t, t->index);
  if (!tv_is_place(ch)) return ch;
  const int place = tv_place_of(t, t->index);
  if (place < 0 || static_cast<std::uint16_t>(place) >= v->source->length) return kSpace;
  return tb_text(v->source)[place];
}
std::uint16_t tv_step(TextView* v, int d) {
  TemplateView* t = tv_of(v);
  const int next = t->index + d;
  if (next < 0 || next > tv_end(v)) return 0;
  t->index = static_cast<std::uint16_t>(next);
  if (t->index > t->desc.template_chars || tv_is_place(tv_char(t, t->index))) plain_go_to(v, tv_buffer_pos_of(t, t->index));
  return t->index == 0 ? 0 : tv_current(v);
}
std::uint16_t tv_back(TextView* v) { return tv_step(v, -1); }
std::uint16_t tv_forward(TextView* v) { return tv_step(v, +1); }
ObjWord tv_control(TextView* v, std::uint16_t kind, ObjWord arg, ObjWord) {
  const TemplateView* t = tv_of(v);
  if (kind == 0) return tv_buffer_pos_of(t, static_cast<std::uint16_t>(arg));
  if (kind == 1) return tv_index_of(t, static_cast<std::uint16_t>(arg));
  return 0;
}
std::uint16_t tv_changed(TextView* v) {
  const std::uint16_t c = plain_changed(v);
  return c == VIEW_UNCHANGED ? c : tv_index_of(tv_of(v), c > 0 ? static_cast<std::uint16_t>(c - 1) : 0);
}
void tv_set_changed(TextView* v, std::uint16_t pos) { plain_set_changed(v, tv_buffer_pos_of(tv_of(v), pos)); }

}  // namespace

namespace view_base {

bool is_break_opportunity(std::uint16_t ch) {
  switch (ch) {
    case ' ': case '%': case '&': case '-': case '/': case '=': case '@': case '\\': case '_':
      return true;
    default:
      return false;
  }
}

void measure_space(TextView* v, const FontRecord* font) {
  v->font = font;
  GlyphInfo g{};
  scr_glyph_find(font, &g, kSpace);
  v->space_width = clamp8(g.width + g.x_offset + g.extra_advance);
  v->ascent = g.ascent;
  v->height = g.height;
  if (cjk_language() && v->height > kTallGlyphRows) {
    GlyphInfo c{};
    scr_glyph_find(font, &c, kCjkProbe);
    v->height = c.height;
    v->ascent = c.ascent;
  }
}

TextView* create(const TextViewOps* ops, const FontRecord* font, std::uint8_t line_gap, TextBuffer* source,
                 std::size_t size) {
  size = std::max(size, sizeof(TextView));
  auto* v = static_cast<TextView*>(os_mem_alloc(size));
  if (!v) return nullptr;
  std::memset(v, 0, size);
  v->ops = ops;
  v->line_spacing = line_gap;
  v->source = source;
  v->mark_pos = VIEW_NO_MARK;
  measure_space(v, font);
  return v;
}

std::uint32_t measure(TextView* v, const FontRecord* font, std::uint16_t ch, std::uint8_t* advance, GlyphInfo* glyph) {
  if (font) measure_space(v, font);
  const std::uint8_t room = *advance;
  if (ch != kSpace && ch != kNewline && ch != 0) {
    GlyphInfo g{};
    scr_glyph_find(v->font, &g, ch);
    if (cjk_language() && g.height > kTallGlyphRows) {
      GlyphInfo c{};
      scr_glyph_find(v->font, &c, kCjkProbe);
      g.height = c.height;
      g.ascent = c.ascent;
    }
    *advance = clamp8(g.width + g.x_offset + g.extra_advance);
    if (glyph) *glyph = g;
    return 0;
  }
  if (ch == kNewline)
    *advance = static_cast<std::uint8_t>(room == 255 ? 255 : room + 1);
  else if (ch == kSpace)
    *advance = room != 0 && room < v->space_width ? room : v->space_width;
  else
    *advance = 0;
  if (glyph) {
    *glyph = GlyphInfo{};
    glyph->height = v->height;
    glyph->ascent = v->ascent;
    glyph->width = *advance;
  }
  return MEASURE_BLANK;
}

void setup(TextView* v, const FontRecord* font, std::uint32_t kind) {
  if (font && font != v->font) measure_space(v, font);
  if (kind != 1) v->widest = 0;
  v->last_pos = v->ops->last_position(v);
  v->saved_pos = v->ops->position(v);
  v->mark_pos = v->ops->mark_position(v);
}

// Lays out one line from its start. The line ends full at the last break opportunity (a
// single word longer than the line is cut at the width); a newline always opens the next line.
std::uint32_t break_line(TextView* v, LineEntry* line, LineEntry* next, std::uint8_t width) {
  const bool first = line->start == 0;
  line->state = 0;
  line->count = 0;
  next->start = line->start;
  next->state = LINE_PENDING;
  next->count = 0;
  v->ops->go_to(v, line->start);
  std::uint16_t pos = line->start;
  const std::uint16_t last = v->last_pos;
  if (first) {
    if (last == 0 || v->ops->forward(v) == 0) {
      next->state = LINE_END;
      next->start = static_cast<std::uint16_t>(last + 1);
      return BREAK_TEXT_END;
    }
    pos = 1;
  }
  if (pos > last) {
    next->state = LINE_END;
    next->start = static_cast<std::uint16_t>(last + 1);
    return BREAK_TEXT_END;
  }
  int committed_w = 0, pending_w = 0;
  int committed_n = 0, pending_n = 0;
  std::uint16_t after_break = line->start;  // where the next line starts when the word moves down
  for (;;) {
    const std::uint16_t ch = v->ops->current(v);
    const bool at_start = committed_n + pending_n == 0;
    const int used = committed_w + pending_w;
    std::uint8_t adv = clamp8(width - used);
    v->ops->measure(v, nullptr, ch, &adv, nullptr);
    if (at_start && !first && blank(ch)) adv = 0;
    if (pos == v->saved_pos) v->widest = std::max(v->widest, adv);
    const bool full = committed_n + pending_n >= LINE_COUNT_MASK;
    if (at_start && adv > width && ch != kNewline) {
      // Not even one character fits: it takes the line alone, so that layout moves on.
      line->state = clamp8(std::min(int{adv}, int{LINE_MAX_WIDTH}));
      line->count = static_cast<std::uint8_t>(1 | LINE_CUT);
      next->start = static_cast<std::uint16_t>(pos + 1);
      if (pos >= last) {
        next->state = LINE_END;
        next->start = static_cast<std::uint16_t>(last + 1);
        return BREAK_TEXT_END;
      }
      return BREAK_LINE_FULL;
    }
    if (used + adv > width || full) {
      if (committed_n == 0 || is_break_opportunity(ch) || ch == kNewline || full) {
        committed_w += pending_w;
        committed_n += pending_n;
        next->start = pos;
      } else {
        next->start = after_break;
      }
      line->state = clamp8(std::min(committed_w, int{LINE_MAX_WIDTH}));
      line->count = static_cast<std::uint8_t>(committed_n | LINE_CUT);
      return BREAK_LINE_FULL;
    }
    if (is_break_opportunity(ch) || ch == kNewline) {
      committed_w += pending_w + adv;
      committed_n += pending_n + 1;
      pending_w = pending_n = 0;
      after_break = static_cast<std::uint16_t>(pos + 1);
    } else {
      pending_w += adv;
      ++pending_n;
    }
    if (pos >= last || v->ops->forward(v) == 0) break;
    ++pos;
  }
  committed_w += pending_w;
  committed_n += pending_n;
  line->state = clamp8(std::min(committed_w, int{LINE_MAX_WIDTH}));
  line->count = static_cast<std::uint8_t>(committed_n);
  next->state = LINE_END;
  next->start = static_cast<std::uint16_t>(last + 1);
  return BREAK_TEXT_END;
}

}  // namespace view_base

const TextViewOps kPlainViewOps = {
    plain_create,  plain_destroy, view_base::setup, plain_restore,     plain_measure_span, view_base::break_line,
    plain_go_to,   plain_position, plain_mark,      plain_last,        plain_back,         plain_forward,
    plain_current, plain_set_changed, plain_changed, plain_draw,      view_base::measure, plain_control,
};

const TextViewOps kBottomUpViewOps = {
    bu_create,  plain_destroy, bu_setup,   plain_restore,  plain_measure_span, view_base::break_line,
    bu_go_to,   bu_position,   bu_mark,    plain_last,     bu_back,            bu_forward,
    bu_current, bu_set_changed, bu_changed, bu_draw,       bu_measure,         bu_control,
};

const TextViewOps kMaskedViewOps = {
    masked_create,  plain_destroy,     masked_setup,  plain_restore, plain_measure_span, view_base::break_line,
    plain_go_to,    plain_position,    plain_mark,    plain_last,    plain_back,         plain_forward,
    masked_current, plain_set_changed, plain_changed, plain_draw,    view_base::measure, plain_control,
};

const TextViewOps kTemplateViewOps = {
    nullptr,    plain_destroy,  tv_setup,      plain_restore, plain_measure_span, view_base::break_line,
    tv_go_to,   tv_position,    tv_mark,       tv_last,       tv_back,            tv_forward,
    tv_current, tv_set_changed, tv_changed,    plain_draw,    view_base::measure, tv_control,
};

TextView* text_view_new(const TextViewOps* ops, const FontRecord* font, std::uint8_t line_gap, TextBuffer* source) {
  if (!ops->create) return nullptr;
  TextView* v = ops->create(font, line_gap, source, 0);
  if (v) {
    v->view_kind = ops == &kBottomUpViewOps ? VIEW_BOTTOM_UP : ops == &kMaskedViewOps ? VIEW_MASKED : VIEW_PLAIN;
    v->ops->setup(v, nullptr, 0);
  }
  return v;
}

TextView* template_view_new(const FontRecord* font, std::uint8_t line_gap, TextBuffer* source,
                            const TemplateDescriptor* desc) {
  if (!desc || !desc->chars) return nullptr;
  TextView* v = view_base::create(&kTemplateViewOps, font, line_gap, source, sizeof(TemplateView));
  if (!v) return nullptr;
  TemplateView* t = tv_of(v);
  t->desc = *desc;
  t->desc.template_chars = static_cast<std::uint8_t>(std::min<std::size_t>(desc->template_chars, TEMPLATE_MAX_CHARS));
  v->view_kind = VIEW_TEMPLATE;
  v->ops->setup(v, nullptr, 0);
  return v;
}
