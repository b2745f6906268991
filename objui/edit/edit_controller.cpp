#include <algorithm>
#include <cstring>

#include "mmi/framework/gfx/gfx_screen.h"
#include "objui/edit/edit_engine.h"
#include "platform/kernel/os_mem.h"

namespace plain_engine {

int caret_x(EditController* c, const LineInfo& line, std::uint16_t pos) {
  TextView* v = c->view;
  const LineEntry e{line.start, line.width, line.count, nullptr, 0, 0};
  SpanMeasure m{};
  v->ops->measure_span(v, &e, pos, 0xFFFF, c->model->line_width, &m);
  if (v->view_kind == VIEW_BOTTOM_UP) return std::max(0, line.width - m.width);
  return m.width;
}

std::uint32_t update(EditController* c, std::uint32_t flags) {
  TextView* v = c->view;
  LineTable* t = c->model;
  v->ops->setup(v, nullptr, flags & ~std::uint32_t{TABLE_RELAYOUT});
  const std::uint16_t caret = v->ops->position(v);
  const std::uint16_t mark = v->ops->mark_position(v);
  std::uint16_t changed = v->ops->changed(v);
  if ((flags & TABLE_RELAYOUT) && changed != VIEW_UNCHANGED) v->ops->set_changed(v, changed);
  // A table that was never laid out starts from the text's start even when another engine
  // on the same text read the change first.
  if (changed == VIEW_UNCHANGED && (t->table_flags & TABLE_RELAYOUT)) changed = 0;
  c->changed_pos = changed;
  if (changed != VIEW_UNCHANGED) {
    c->goal_x = 255;
    const std::uint32_t r = t->ops->invalidate(t, changed);
    if (r == TABLE_FROM_START || r == TABLE_MOVED) {
      t->ops->reveal_up(t, changed);
    } else if (r == TABLE_LINE_BEFORE_MOVED) {
      LineInfo before{};
      t->ops->line_by_index(t, -1, &before);
      t->ops->reveal_up(t, before.start);
    } else if (r == TABLE_KEPT) {
      t->ops->reveal_down(t, changed);
    }
  }
  t->ops->settle(t, 0);
  int index = 0;
  std::uint32_t r = t->ops->line_of(t, caret, &index, nullptr) & 0xFF;
  bool bring_mark = r == LINE_IN_WINDOW;
  if (r == LINE_BEFORE_WINDOW) {
    t->ops->reveal_up(t, caret);
  } else if (r == LINE_AFTER_WINDOW) {
    t->ops->reveal_down(t, caret);
  }
  if (r != LINE_IN_WINDOW) {
    t->ops->settle(t, 0);
    t->ops->line_of(t, caret, &index, nullptr);
    if (mark != VIEW_NO_MARK) bring_mark = r == LINE_BEFORE_WINDOW ? mark < caret : mark > caret;
  }
  c->caret_line = static_cast<std::uint8_t>(std::max(index, 0));
  if (bring_mark && mark != VIEW_NO_MARK) {
    for (int guard = 0; guard < t->capacity; ++guard) {
      const std::uint32_t m = t->ops->line_of(t, mark, nullptr, nullptr) & 0xFF;
      if (m == LINE_BEFORE_WINDOW && c->caret_line < t->window_lines - 1) {
        t->ops->scroll(t, -1);
        ++c->caret_line;
      } else if (m == LINE_AFTER_WINDOW && c->caret_line > 0) {
        t->ops->scroll(t, 1);
        --c->caret_line;
      } else {
        break;
      }
    }
  }
  v->ops->restore(v);
  return t->ops->lines_and_height(t);
}

}  // namespace plain_engine

namespace {

using namespace plain_engine;

EditController* c_create(TextView* view, LineTable* model, std::size_t size) {
  size = std::max(size, sizeof(EditController));
  auto* c = static_cast<EditController*>(os_mem_alloc(size));
  if (!c) return nullptr;
  std::memset(c, 0, size);
  c->ops = &kEditControllerOps;
  c->view = view;
  c->model = model;
  c->goal_x = 255;
  c->changed_pos = VIEW_UNCHANGED;
  return c;
}

void c_destroy(EditController* c) {
  if (c->model) c->model->ops->free(c->model);
  if (c->view) c->view->ops->destroy(c->view);
  os_mem_free(c);
}

int free_width(const LineTable* t, const LineInfo& line, std::uint32_t result) {
  return (result & TABLE_RIGHT_ALIGNED) ? std::max(0, t->line_width - line.width) : 0;
}

// Inserts after the cursor and moves onto the new character.
void append(TextBuffer* b, std::uint16_t ch) {
  b->ops->next(b);
  b->ops->insert_advance(b, ch);
}

// Moves the view to the first character of a line.
void go_to_line(TextView* v, const LineInfo& line) {
  v->ops->go_to(v, line.start);
  if (line.start == 0) v->ops->forward(v);
}

std::uint32_t c_draw_text(EditController* c, std::uint8_t x, std::uint8_t y, std::uint8_t height) {
  TextView* v = c->view;
  LineTable* t = c->model;
  c->x = x;
  c->y = y;
  const std::uint16_t caret = v->ops->position(v);
  int used = 0;
  std::uint32_t n = 0;
  for (int row = 0; row < t->window_lines; ++row) {
    LineInfo line{};
    const std::uint32_t r = t->ops->line_by_index(t, row, &line);
    const std::uint32_t metrics = t->ops->line_metrics(t, row, 0, nullptr, nullptr);
    const int h = metrics & 0xFF, ascent = (metrics >> 8) & 0xFF;
    if (r & LINE_NOT_LAID_OUT) {
      // The bottom-up table fills the window from its bottom: rows above the text stay empty.
      if (t->ops != &kBottomUpTableOps || (r & 0xFF) != LINE_IN_WINDOW) break;
      used += h;
      continue;
    }
    if (used + h > height) break;
    go_to_line(v, line);
    TextPlacement p{};
    p.x = static_cast<std::uint8_t>(x + free_width(t, line, r));
    p.y = static_cast<std::uint8_t>(y + used + ascent);
    p.max_chars = line.count;
    p.mode = 1;
    p.flags = GFX_TEXT_OR;
    v->ops->draw(v, VIEW_DRAW_SKIP_LEADING | VIEW_DRAW_DROP_TRAILING, &p);
    used += h;
    ++n;
  }
  c->laid_lines = static_cast<std::uint8_t>(n);
  v->ops->go_to(v, caret);
  return n;
}

// --- span geometry ----------------------------------------------------------------------------

struct SpanGeometry {
  int first_row = 0, last_row = 0;
  int start_x = 0, end_x = 0;
  bool single = false;
};

std::uint16_t resolve(EditController* c, std::int16_t code) {
  TextView* v = c->view;
  switch (code) {
    case SPAN_START: return 0;
    case SPAN_LAST: return v->ops->last_position(v);
    case SPAN_CARET: return v->ops->position(v);
    case SPAN_MARK: return v->ops->mark_position(v);
    default: return code < 0 ? VIEW_NO_MARK : static_cast<std::uint16_t>(code);
  }
}

bool span_geometry(EditController* c, std::int16_t first, std::int16_t second, SpanGeometry* g) {
  LineTable* t = c->model;
  std::uint16_t a = resolve(c, first);
  g->single = second == SPAN_SINGLE;
  std::uint16_t b = g->single ? a : resolve(c, second);
  if (a == VIEW_NO_MARK || b == VIEW_NO_MARK || t->top == TABLE_NO_TOP) return false;
  if (a > b) std::swap(a, b);
  int index = 0;
  LineInfo line{};
  std::uint32_t r = t->ops->line_of(t, a, &index, &line);
  if ((r & 0xFF) == LINE_AFTER_WINDOW) return false;
  if ((r & 0xFF) == LINE_BEFORE_WINDOW) {
    g->first_row = 0;
    g->start_x = 0;
  } else {
    g->first_row = index;
    const int shift = free_width(t, line, r);
    if (g->single) {
      g->start_x = (a > 0 ? caret_x(c, line, static_cast<std::uint16_t>(a - 1)) : 0) + shift;
      g->end_x = caret_x(c, line, a) + shift;
      if (g->start_x > g->end_x) std::swap(g->start_x, g->end_x);
      g->last_row = index;
      return true;
    }
    g->start_x = caret_x(c, line, a) + shift;
  }
  r = t->ops->line_of(t, b, &index, &line);
  if ((r & 0xFF) == LINE_BEFORE_WINDOW) return false;
  if ((r & 0xFF) == LINE_AFTER_WINDOW) {
    g->last_row = t->window_lines - 1;
    LineInfo last{};
    const std::uint32_t lr = t->ops->line_by_index(t, g->last_row, &last);
    g->end_x = last.width + free_width(t, last, lr);
  } else {
    g->last_row = index;
    g->end_x = caret_x(c, line, b) + free_width(t, line, r);
  }
  if (t->view->view_kind == VIEW_BOTTOM_UP) {
    // Window rows count from the bottom and x from the right: put the span in screen order.
    if (g->first_row > g->last_row || (g->first_row == g->last_row && g->start_x > g->end_x)) {
      std::swap(g->first_row, g->last_row);
      std::swap(g->start_x, g->end_x);
    }
  }
  return true;
}

int row_top(EditController* c, int row) {
  int y = c->y;
  for (int r = 0; r < row; ++r) y += c->model->ops->line_metrics(c->model, r, 0, nullptr, nullptr) & 0xFF;
  return y;
}

int row_width(EditController* c, int row) {
  LineInfo line{};
  const std::uint32_t r = c->model->ops->line_by_index(c->model, row, &line);
  return line.width + free_width(c->model, line, r);
}

void fill(int x, int y, int w, int h, std::uint8_t rop) {
  if (w <= 0 || h <= 0 || x >= 255 || y >= 255) return;
  x = std::max(x, 0);
  y = std::max(y, 0);
  scr_guard_rect_fill(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(std::min(w, 255)),
                      static_cast<std::uint8_t>(std::min(h, 255)), rop);
}

std::uint32_t c_paint_span(EditController* c, const SpanRecord* rec) {
  SpanGeometry g;
  const std::uint16_t caret = c->view->ops->position(c->view);
  if (!rec || rec->end == SPAN_SINGLE || !span_geometry(c, rec->start, rec->end, &g)) {
    c->view->ops->go_to(c->view, caret);
    return 0;
  }
  for (int row = g.first_row; row <= g.last_row; ++row) {
    int a = row_top(c, row), b = a;
    c->model->ops->line_metrics(c->model, row, rec->metrics_mode, &a, &b);
    const int top = a + rec->top_offset;
    const int height = b + rec->bottom_offset - top;
    const int from = row == g.first_row ? g.start_x : 0;
    const int to = row == g.last_row ? g.end_x : row_width(c, row);
    const int x = c->x + rec->left_offset + from;
    int width = rec->right_offset - rec->left_offset + to - from;
    if (width < 2) width = 1;
    fill(x, top, width, height, rec->rop);
  }
  c->view->ops->go_to(c->view, caret);
  return 1;
}

std::uint32_t c_paint_bars(EditController* c, const BarRecord* rec) {
  SpanGeometry g;
  const std::uint16_t caret = c->view->ops->position(c->view);
  if (!rec || !span_geometry(c, rec->start, rec->end, &g)) {
    c->view->ops->go_to(c->view, caret);
    return 0;
  }
  for (int row = g.first_row; row <= g.last_row; ++row) {
    const int x0 = c->x + rec->left_offset + (row == g.first_row ? g.start_x : 0);
    const int x1 = c->x + rec->right_offset + (row == g.last_row ? g.end_x : row_width(c, row));
    const int top = row_top(c, row);
    if (!g.single) {
      int a = top, b = top;
      c->model->ops->line_metrics(c->model, row, rec->bar_mode, &a, &b);
      fill(x0, a + rec->bar_y_offset, x1 - x0 + 1, rec->bar_height, rec->rop);
    }
    if (row == g.last_row && (rec->end_bar & 0x40)) {
      int a = top, b = top;
      c->model->ops->line_metrics(c->model, row, rec->end_bar & 0x0F, &a, &b);
      // Kept inside the window: an empty line's caret would start a row above it, outside the
      // input's rectangle, where no repaint of the input clears it again.
      const int y0 = std::max<int>(a + rec->end_bar_top, c->y), y1 = b + rec->end_bar_bottom;
      fill(x1, y0, rec->end_bar_width, y1 - y0 + 1, rec->rop);
      if ((rec->end_bar & 0x80) && x1 >= c->x + rec->bar_height)
        fill(x1 - rec->bar_height, y1, rec->bar_height, rec->end_bar_width, rec->rop);
    }
  }
  c->view->ops->go_to(c->view, caret);
  return 1;
}

// The caret position on a line nearest to an x (the later one when x falls in the second half
// of a character).
std::uint16_t position_at_x(EditController* c, const LineInfo& line, int goal, bool step_back) {
  TextView* v = c->view;
  const LineEntry e{line.start, line.width, line.count, nullptr, 0, 0};
  SpanMeasure m{};
  v->ops->measure_span(v, &e, 0xFFFF, static_cast<std::uint16_t>(std::max(goal, 0)), c->model->line_width, &m);
  const std::uint16_t first = line.start == 0 ? 0 : line.start;
  std::uint16_t pos = static_cast<std::uint16_t>((line.start == 0 ? 0 : line.start - 1) + m.count);
  pos = std::max(pos, first);
  const std::uint16_t last = static_cast<std::uint16_t>((line.start == 0 ? 0 : line.start - 1) + line.count);
  // The plain engine takes the character under the goal only past its middle.
  if (pos < last && m.next_advance && (!step_back || goal - m.width >= (m.next_advance + 1) / 2)) ++pos;
  return std::min(pos, std::max(last, first));
}

std::uint32_t c_vertical_move(EditController* c, std::uint16_t kind) {
  TextView* v = c->view;
  LineTable* t = c->model;
  if (t->top == TABLE_NO_TOP) return 0;
  const std::uint16_t caret = v->ops->position(v);
  int index = 0;
  LineInfo line{};
  const std::uint32_t r = t->ops->line_of(t, caret, &index, &line);
  if (c->goal_x == 255 || caret != c->goal_pos)
    c->goal_x = static_cast<std::uint8_t>(std::min(caret_x(c, line, caret) + free_width(t, line, r), 254));
  int target;
  switch (kind) {
    case MOVE_LINE_DOWN: target = index + 1; break;
    case MOVE_LINE_UP: target = index - 1; break;
    case MOVE_PAGE_DOWN: target = t->scroll_delta + c->laid_lines; break;
    case MOVE_PAGE_UP: target = t->scroll_delta - 1; break;
    default: return 0;
  }
  if (target >= t->window_lines) {
    LineInfo after{};
    const std::uint32_t ar = t->ops->line_by_index(t, t->window_lines, &after);
    if (ar & LINE_NOT_LAID_OUT) {
      // Not laid out yet: lay the next line out first, if the text goes on.
      const int e = t->top + t->window_lines;
      if (e >= t->capacity || t->entries[e].state != LINE_PENDING) return 0;
      t->ops->reveal_down(t, t->entries[e].start);
    } else {
      t->ops->reveal_down(t, after.start);
    }
    t->ops->line_of(t, t->entries[std::min<int>(t->top + t->window_lines - 1, t->capacity - 1)].start, &target, nullptr);
    target = t->window_lines - 1;
    if (t->view->view_kind == VIEW_BOTTOM_UP) target = 0;
  }
  LineInfo dest{};
  const std::uint32_t dr = t->ops->line_by_index(t, target, &dest);
  if (dr & LINE_NOT_LAID_OUT) {
    v->ops->go_to(v, caret);
    return 0;
  }
  if ((dr & 0xFF) == LINE_BEFORE_WINDOW) t->ops->reveal_up(t, dest.start);
  const int goal = c->goal_x - free_width(t, dest, dr);
  const std::uint16_t pos = position_at_x(c, dest, goal, true);
  v->ops->go_to(v, pos);
  c->goal_pos = pos;
  return kind;
}

std::uint32_t c_can_move(EditController* c, std::uint32_t mask) {
  TextView* v = c->view;
  LineTable* t = c->model;
  const std::uint16_t caret = v->ops->position(v);
  std::uint32_t result = 0;
  if (caret > 0) result |= 4;
  if (caret < v->ops->last_position(v)) result |= 8;
  const int h = holding(t, caret);
  if (h > 0) result |= 2;
  if (h >= 0 && h + 1 < t->capacity && laid_out(t->entries[h + 1])) result |= 1;
  if (t->top != TABLE_NO_TOP && t->top > 0) result |= 0x22;
  const int after = (t->top == TABLE_NO_TOP ? 0 : t->top) + t->scroll_delta + c->laid_lines;
  if (after < t->capacity && laid_out(t->entries[after])) result |= 0x11;
  return result & mask & 0xFF;
}

std::uint32_t c_set_window(EditController* c, std::uint8_t pixel_height) {
  LineTable* t = c->model;
  TextView* v = c->view;
  if (pixel_height == 0) {
    t->ops->set_window(t, nullptr, 0, 0);
  } else {
    std::uint8_t record[1] = {c->caret_line};
    int mark_row = c->caret_line;
    const std::uint16_t mark = v->ops->mark_position(v);
    if (mark != VIEW_NO_MARK) t->ops->line_of(t, mark, &mark_row, nullptr);
    const int count = std::abs(mark_row - c->caret_line) + 1;
    t->ops->set_window(t, record, static_cast<std::uint8_t>(count), pixel_height);
  }
  v->ops->restore(v);
  return t->window_lines;
}

ObjWord c_command(EditController* c, std::uint16_t kind, ObjWord arg, ObjWord target) {
  TextView* v = c->view;
  LineTable* t = c->model;
  switch (kind) {
    case 0: {
      for (int row = static_cast<int>(arg); row < t->window_lines; ++row) {
        LineInfo line{};
        if (!(t->ops->line_by_index(t, row, &line) & LINE_NOT_LAID_OUT))
          return v->ops->control(v, 0, line.start, 0);
      }
      return 0;
    }
    case 1: {
      const auto pos = static_cast<std::uint16_t>(v->ops->control(v, 1, arg, 0));
      int index = 0;
      const std::uint32_t r = t->ops->line_of(t, pos, &index, nullptr);
      if (r & LINE_NOT_LAID_OUT) return static_cast<ObjWord>(index);
      v->ops->setup(v, nullptr, 0);
      if ((r & 0xFF) == LINE_BEFORE_WINDOW) t->ops->reveal_up(t, pos);
      if ((r & 0xFF) == LINE_AFTER_WINDOW) t->ops->reveal_down(t, pos);
      t->ops->settings(t, 2, pos, nullptr);
      t->ops->settle(t, 0);
      v->ops->restore(v);
      return static_cast<ObjWord>(index);
    }
    case 10:
      return v->ops->control(v, 6, (arg & 8) ? 1 : (arg & 16) ? 2 : 0, 0);
    case 13: {
      auto* out = word_ptr<TextBuffer>(target);
      if (!out) return 0;
      for (int row = 0; row < t->window_lines; ++row) {
        LineInfo line{};
        if (t->ops->line_by_index(t, row, &line) & LINE_NOT_LAID_OUT) break;
        if (row > 0) append(out, '\n');
        go_to_line(v, line);
        for (int i = 0; i < line.count; ++i) {
          const std::uint16_t ch = v->ops->current(v);
          if (ch == 0) break;  // the text ended early: never copy its terminator
          append(out, ch);
          if (i + 1 < line.count) v->ops->forward(v);
        }
      }
      out->ops->cursor_command(out, TB_CURSOR_HOME, 0);
      v->ops->restore(v);
      LineInfo first{};
      t->ops->line_by_index(t, 0, &first);
      return first.start == 0 ? 512 : 0;
    }
    case 14: {
      ObjWord old_mode = 0;
      const bool with_record = target != 0;
      if (with_record) old_mode = v->ops->control(v, 6, 0, 0);
      if (with_record && (*word_ptr<const std::uint8_t>(target) & 2)) v->ops->control(v, 6, 1, 0);
      const ObjWord last = t->ops->settings(t, 5, arg, nullptr);
      if (with_record) {
        v->ops->control(v, 6, 0, 0);
        if (old_mode) v->ops->control(v, 6, old_mode, 0);
      }
      return last;
    }
    case 15: {
      LineInfo line{};
      t->ops->line_by_index(t, static_cast<int>(arg), &line);
      return static_cast<ObjWord>(line.start) | static_cast<ObjWord>(line.count) << 16;
    }
    default:
      return 0;
  }
}

std::uint32_t c_reserved(EditController*) { return 0; }

}  // namespace

const EditControllerOps kEditControllerOps = {
    c_create,   c_destroy,   plain_engine::update, c_draw_text,  c_paint_bars, c_reserved,
    c_paint_span, c_vertical_move, c_can_move, c_set_window, c_command,
};

EditController* edit_engine_new(TextView* view, const LineTableOps* table_ops, std::uint8_t capacity,
                                const LineSettings& settings) {
  if (!view) return nullptr;
  LineTable* t = table_ops->create(capacity, &settings, view);
  if (!t) {
    view->ops->destroy(view);
    return nullptr;
  }
  EditController* c = kEditControllerOps.create(view, t, 0);
  if (!c) {
    t->ops->free(t);
    view->ops->destroy(view);
  }
  return c;
}
