#include <algorithm>
#include <array>
#include <cstdio>

#include "mmi/framework/gfx/gfx_bitmap.h"
#include "mmi/framework/gfx/gfx_line.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/win/win_layout.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_task.h"

namespace {

struct BorderStyle {
  const std::uint8_t* frame;
  const std::uint8_t* fill;
  std::uint8_t width;
  std::uint8_t left, right, top, bottom;
  std::uint8_t flags;  // bit 0: the box goes around the whole window
};
constexpr std::array<BorderStyle, 4> kBorders = {{
    {nullptr, nullptr, 0, 0, 0, 0, 0, 1},
    {nullptr, nullptr, 1, 0, 0, 1, 0, 1},
    {nullptr, nullptr, 2, 2, 1, 1, 0, 1},
    {nullptr, nullptr, 1, 1, 1, 1, 1, 0},
}};

// Styles without a row draw no border.
const BorderStyle& border_of(const WinInstance* w) {
  const unsigned s = w->style.word & WIN_STYLE_BORDER_MASK;
  return kBorders[s < kBorders.size() ? s : 0];
}


std::uint16_t horizontal(const WinInstance* w) { return w->style.word & (WIN_STYLE_LEFT | WIN_STYLE_RIGHT); }
std::uint16_t vertical(const WinInstance* w) { return w->style.word & (WIN_STYLE_TOP | WIN_STYLE_BOTTOM); }
bool left_only(const WinInstance* w) { return horizontal(w) == WIN_STYLE_LEFT; }
bool right_only(const WinInstance* w) { return horizontal(w) == WIN_STYLE_RIGHT; }
bool has(const WinInstance* w, std::uint16_t bit) { return (w->state & bit) != 0; }

// The one with the lower id, or the same id and lower instance, wins.
bool priority_over(const WinInstance* a, const WinInstance* b) {
  return a->id < b->id || (a->id == b->id && a->instance < b->instance);
}

// Drawing on the screen bitmap, clipped to it.
void screen_fill(int x, int y, int w, int h, std::uint16_t op) {
  if (gfx_screen_get() == nullptr) return;
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, GFX_SCREEN_WIDTH), y1 = std::min(y + h, GFX_SCREEN_HEIGHT);
  if (x1 <= x0 || y1 <= y0) return;
  scr_rect_fill(static_cast<std::uint8_t>(x0), static_cast<std::uint8_t>(y0), static_cast<std::uint8_t>(x1 - x0),
                static_cast<std::uint8_t>(y1 - y0), op);
}

void screen_box(const BorderStyle& b, int x, int y, int w, int h) {
  if (gfx_screen_get() == nullptr || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > GFX_SCREEN_WIDTH ||
      y + h > GFX_SCREEN_HEIGHT)
    return;
  BoxPlacement box{b.frame, b.fill, b.width, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                   static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(h), GFX_OP_OR};
  scr_box_draw(&box);
}

bool rects_overlap(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh) {
  return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}
bool areas_overlap(const WinAreaSlot& a, const WinAreaSlot& b) {
  return rects_overlap(a.x, a.y, a.width, a.height, b.x, b.y, b.width, b.height);
}

void area_clear(std::uint8_t area) {
  WinAreaSlot& s = WinMan.areas[area];
  screen_fill(s.x, s.y, s.width, s.height, GFX_OP_CLEAR);
  s.flags &= static_cast<std::uint8_t>(~AREA_DRAWN);
  win_area_paint(area, WIN_PAINT_CLOSE);
}

void area_rect_ensure(std::uint8_t area) {
  WinAreaSlot& s = WinMan.areas[area];
  if (s.flags & AREA_RECT_CACHED) return;
  const AreaRectRow& r = win_area_variant(area);
  s.x = r.x;
  s.y = r.y;
  s.width = r.width;
  s.height = r.height;
  s.flags |= AREA_RECT_CACHED;
}

// The nearest neighbour on a side that is placed and not excluded.
WinInstance* placed_neighbour(WinInstance* w, int side) {
  for (WinInstance* n = w->link[side]; n != nullptr && n != w; n = n->link[side])
    if (has(n, WIN_ST_PLACED) && !has(n, WIN_ST_EXCLUDED) && !has(n, WIN_ST_HIDDEN)) return n;
  return nullptr;
}

// A window shown outside its definition's area (the shield over the cursor window's).
void report_foreign_area(const WinInstance* w) {
  const std::uint8_t rom = WinDefs[w->id].area;
  char text[200];
  std::snprintf(text, sizeof text,
                "Window Area not rom area\nWindow ID: %d - %s \nWindow Active Area: %d - %s\nWindow Rom Area: %d - %s\n",
                w->id, WinDefs[w->id].name, w->area, AreaRect[w->area].name, rom, AreaRect[rom].name);
  win_trace(text, nullptr);
}

// Rewinds and overflow rounds of one area are bounded: a layout that keeps conflicting ends
// with what it has, drawn clipped.
constexpr int kRoundsPerWindow = 8;

class AreaPlacer {
 public:
  explicit AreaPlacer(std::uint8_t area) : area_(area), slot_(WinMan.areas[area]) {}

  void run() {
    slot_.flags &= static_cast<std::uint8_t>(~AREA_LAYOUT);
    int windows = 0;
    for (WinInstance* w = slot_.head; w != nullptr; w = w->next) {
      w->state &= static_cast<std::uint16_t>(~WIN_ST_PASS_BITS);
      if (!has(w, WIN_ST_STYLE_APPLIED)) {
        win_paint(w, WIN_PAINT_APPLY_TAGS);
        w->state |= WIN_ST_STYLE_APPLIED;
        w->state &= static_cast<std::uint16_t>(~WIN_ST_TAG_CHANGED);
      }
      ++windows;
      if (w->area != WinDefs[w->id].area) report_foreign_area(w);
    }
    int budget = kRoundsPerWindow * (windows + 1);
    WinInstance* w = slot_.head;
    while (w != nullptr && budget-- > 0) {
      if (has(w, WIN_ST_HIDDEN) || has(w, WIN_ST_EXCLUDED)) {
        w = w->next;
        continue;
      }
      WinInstance* rewind = place(w, budget > 0);
      if (rewind != nullptr) {
        win_trace("Rewind to %s:%d", rewind);
        for (WinInstance* p = rewind; p != nullptr; p = p->next)
          p->state &= static_cast<std::uint16_t>(~WIN_ST_PLACED);
        w = rewind;
        continue;
      }
      if (redo_) {
        redo_ = false;
        continue;
      }
      w = w->next;
    }
  }

 private:
  int bottom() const { return slot_.y + slot_.height; }
  int right() const { return slot_.x + slot_.width; }

  void consider(WinInstance*& candidate, WinInstance* n, const char* message) {
    win_trace(message, n);
    if (candidate == nullptr || priority_over(n, candidate)) candidate = n;
  }

  // Places one window; the window to rewind to, or null.
  WinInstance* place(WinInstance* w, bool may_retry) {
    WinInstance* right_n = placed_neighbour(w, WIN_RIGHT);
    WinInstance* left_n = placed_neighbour(w, WIN_LEFT);
    WinInstance* above = placed_neighbour(w, WIN_ABOVE);
    WinInstance* below = placed_neighbour(w, WIN_BELOW);
    const bool again = has(w, WIN_ST_PLACED_BEFORE);
    const WinMargins m = win_content_margins(w);

    int x = slot_.x, y = slot_.y, width = slot_.width, height = slot_.height;
    int text_y = has(w, WIN_ST_LINE_CONFORMED) ? w->text_y : slot_.y;
    bool x_set = false;  // a centring rule put the content at x already
    bool line_conformed = has(w, WIN_ST_LINE_CONFORMED);

    if (right_n != nullptr) {
      if (horizontal(w) == 0 && horizontal(right_n) == 0) {
        x += (width - right_n->content_width - w->content_width) / 2;
        x_set = true;
      }
      width = right_n->x - x;
    }
    if (left_n != nullptr) {
      const int edge = left_n->x + left_n->width;
      if (horizontal(w) == 0 && horizontal(left_n) == 0) {
        x += left_n->content_width + (width - w->content_width - left_n->content_width) / 2;
        x_set = true;
      } else if (x < edge) {
        width -= edge - x;
        x = edge;
      }
    }
    // Conforming side neighbours, once the first placement has settled them.
    const std::array<std::pair<WinInstance*, bool>, 2> sides = {
        {{right_n, (w->relation & WIN_REL_CONFORM_RIGHT) && right_n && (right_n->relation & WIN_REL_CONFORM_LEFT)},
         {left_n, (w->relation & WIN_REL_CONFORM_LEFT) && left_n && (left_n->relation & WIN_REL_CONFORM_RIGHT)}}};
    if (again)
      for (const auto& [n, conforming] : sides)
        if (conforming && priority_over(n, w)) {
          y = n->y;
          height = n->height;
          text_y = n->text_y;
          line_conformed = true;
        }
    if (below != nullptr && (w->relation & WIN_REL_CONFORM_BELOW)) {
      if (!(w->relation & WIN_REL_STACKED)) {
        width = below->width;
      } else if (left_only(w) && left_only(below)) {
        if (x < below->x) {
          width -= below->x - x;
          x = below->x;
        }
      } else if (below->x < x) {
        width -= x - below->x;
      }
    }
    if (above != nullptr) {
      const int edge = above->y + above->height;
      if (y < edge) {
        y = edge;
        height = bottom() - y;
        if (!line_conformed) text_y = y;
      }
      if (again && (w->relation & WIN_REL_CONFORM_ABOVE)) {
        if (!(w->relation & WIN_REL_STACKED)) {
          width = above->width;
        } else if (left_only(w)) {
          if (x < above->x) width -= above->x - x;
          if (left_only(above)) x = above->x;
        } else {
          const int end = above->content_x + above->content_width;
          width = end - x;
        }
      }
    }

    // Measure with the margins and the border taken off the space.
    if (!has(w, WIN_ST_MEASURED)) {
      w->x = static_cast<std::int16_t>(x + m.left);
      w->y = static_cast<std::int16_t>(y + m.top);
      w->width = static_cast<std::int16_t>(std::max(0, width - m.left - m.right));
      w->height = static_cast<std::int16_t>(std::max(0, height - m.top - m.bottom));
      w->content_width = w->content_height = 0;
      w->state &= static_cast<std::uint16_t>(~WIN_ST_OVERFLOW);
      win_paint(w, WIN_PAINT_MEASURE);
      w->content_width = static_cast<std::int16_t>(w->content_width + m.left + m.right);
      w->content_height = static_cast<std::int16_t>(w->content_height + m.top + m.bottom);
      w->state |= WIN_ST_MEASURED;
    }

    // Overflow: a window that does not fit tries again without the window above it.
    const bool marked = has(w, WIN_ST_OVERFLOW);
    if ((y + w->content_height > bottom() || marked) && above != nullptr && (above->style.word & WIN_STYLE_TOP) &&
        priority_over(w, above) && may_retry) {
      win_trace("Window overflow. Try without down window %s:%d", above);
      above->state |= WIN_ST_EXCLUDED;
      w->state &= static_cast<std::uint16_t>(~(WIN_ST_MEASURED | WIN_ST_OVERFLOW));
      redo_ = true;
      return nullptr;
    }

    // Shrink to the content.
    // Neighbours count whether or not they are placed yet: a list row shrinks before the
    // rows below it are placed.
    const bool linked_above = w->link[WIN_ABOVE] != nullptr, linked_below = w->link[WIN_BELOW] != nullptr;
    const bool side_neighbour = w->link[WIN_RIGHT] != nullptr || w->link[WIN_LEFT] != nullptr ||
                                (linked_above && (w->relation & WIN_REL_CONFORM_ABOVE)) ||
                                (linked_below && (w->relation & WIN_REL_CONFORM_BELOW));
    if (side_neighbour && horizontal(w) != 0 && horizontal(w) != (WIN_STYLE_LEFT | WIN_STYLE_RIGHT) &&
        !(w->relation & WIN_REL_KEEP_WIDTH)) {
      // A right-aligned window moves to the end of its space, except one whose neighbour on
      // the right is still to be placed: it keeps its start, so that the neighbour begins
      // after it instead of after the area's end (a soft note's picture left of its text).
      if (right_only(w) && !(w->link[WIN_RIGHT] != nullptr && right_n == nullptr)) x += width - w->content_width;
      width = w->content_width;
    }
    const BorderStyle& b = border_of(w);
    const bool frames_window = b.width != 0 && (b.flags & 1);
    const bool conforming_side = sides[0].second || sides[1].second;
    if ((linked_above || linked_below || conforming_side || (w->style.word & WIN_STYLE_HIGHLIGHT)) && !frames_window &&
        vertical(w) != 0) {
      int tallest = w->content_height;
      for (const auto& [n, conforming] : sides)
        if (conforming) tallest = std::max<int>(tallest, n->height);
      if (vertical(w) == WIN_STYLE_BOTTOM) y += height - tallest;
      height = tallest;
    }

    // Check against the neighbours.
    WinInstance* candidate = nullptr;
    if (right_n != nullptr) {
      if (left_only(w) && left_only(right_n) && right_n->x < x + width)
        consider(candidate, right_n, "Left window %s:%d overlaps horizontally.");
      if (sides[0].second && !priority_over(right_n, w)) {
        if (right_n->height < height)
          consider(candidate, right_n, "Left window %s:%d is lower.");
        else if (right_n->height > height)
          consider(candidate, right_n, "Left window %s:%d doesn't conform. Try again.");
      } else if (sides[0].second && (right_n->height != height || right_n->y != y)) {
        consider(candidate, right_n, "Conforming left window %s:%d differs in height.");
      }
    }
    if (left_n != nullptr) {
      const int edge = left_n->x + left_n->width;
      if (right_only(w) && right_only(left_n) && (x < edge || x + width > right()))
        consider(candidate, left_n, "Right window %s:%d overlaps horizontally.");
      if (sides[1].second && !priority_over(left_n, w)) {
        if (left_n->height < height)
          consider(candidate, left_n, "Right window %s:%d is lower.");
        else if (left_n->height > height)
          consider(candidate, left_n, "Right window %s:%d doesn't conform. Try again.");
      } else if (sides[1].second && (left_n->height != height || left_n->y != y)) {
        consider(candidate, left_n, "Conforming right window %s:%d differs in height.");
      }
    }
    if (below != nullptr && vertical(w) == WIN_STYLE_TOP && priority_over(below, w) && below->y < y + height) {
      consider(candidate, below, "Higher priority up window %s:%d overlaps vertically. Reposition it.");
      below->state &= static_cast<std::uint16_t>(~WIN_ST_PLACED);
    }
    if (above != nullptr && above->y + above->height > y) consider(candidate, above, "down window %s:%d overlaps vertically");

    // Place the content.
    int content_x = x;
    if (!x_set) {
      if (right_only(w)) {
        if (right_n != nullptr)
          content_x = right_n->x - w->content_width;
        else if (w->link[WIN_RIGHT] != nullptr || (above != nullptr && (w->relation & WIN_REL_CONFORM_ABOVE)))
          content_x = x + width - w->content_width;
        else
          content_x = right() - w->content_width;
      } else if (!left_only(w) && horizontal(w) == 0) {
        content_x = x + (width - w->content_width) / 2;
      }
    }
    if (!line_conformed) {
      const std::uint16_t v = vertical(w);
      if (v == WIN_STYLE_TOP || v == (WIN_STYLE_TOP | WIN_STYLE_BOTTOM)) {
        text_y = y;
      } else if (v == WIN_STYLE_BOTTOM) {
        y = bottom() - height;
        text_y = bottom() - w->content_height;
      } else {
        text_y = y + (height - w->content_height) / 2;
      }
    }

    w->x = static_cast<std::int16_t>(x);
    w->y = static_cast<std::int16_t>(y);
    w->width = static_cast<std::int16_t>(width);
    w->height = static_cast<std::int16_t>(height);
    w->content_x = static_cast<std::int16_t>(content_x);
    w->text_y = static_cast<std::int16_t>(text_y);
    w->state |= WIN_ST_PLACED | WIN_ST_PLACED_BEFORE;
    if (line_conformed) w->state |= WIN_ST_LINE_CONFORMED;
    // Only a window with priority over this one moves for it; the others were reported.
    if (candidate != nullptr && priority_over(candidate, w) && may_retry) return candidate;
    return nullptr;
  }

  std::uint8_t area_;
  WinAreaSlot& slot_;
  bool redo_ = false;
};

// What a window paints: its content as placed. A window without neighbours keeps the area's
// whole space even where its tags put a one-line text in a row of it (the soft indicators: the
// operator's name at the top, the profile's name centred), so comparing whole windows would let
// only one of them ever show. A highlighted or second-plane window and a painter that measured
// no content mark the whole window. A frame round the whole window does not: a query's prompt
// stands in the corner of the number box's frame, above the digits, and would never show.
struct PaintedRect {
  int x, y, w, h;
};
PaintedRect painted_rect(const WinInstance* w) {
  const bool whole = (w->style.word & (WIN_STYLE_HIGHLIGHT | WIN_STYLE_SECOND_PLANE)) || w->content_width <= 0 ||
                     w->content_height <= 0;
  if (whole) return {w->x, w->y, w->width, w->height};
  return {w->content_x, w->text_y, w->content_width, w->content_height};
}

// Only the windows before it in the list have been drawn in this pass; a later one still
// marked drawn from an earlier pass is about to be drawn again or hidden, so it does not count
// (else which of two such windows shows would depend on the order they were shown in).
bool overlaps_drawn_sibling(const WinAreaSlot& slot, const WinInstance* w) {
  const PaintedRect a = painted_rect(w);
  for (const WinInstance* o = slot.head; o != nullptr && o != w; o = o->next) {
    if (!has(o, WIN_ST_DRAWN) || has(o, WIN_ST_HIDDEN)) continue;
    const PaintedRect b = painted_rect(o);
    if (rects_overlap(a.x, a.y, a.w, a.h, b.x, b.y, b.w, b.h)) return true;
  }
  return false;
}

void draw_area(std::uint8_t area) {
  WinAreaSlot& slot = WinMan.areas[area];
  bool cleared = false;
  for (WinInstance* w = slot.head; w != nullptr; w = w->next) {
    const bool hidden = has(w, WIN_ST_HIDDEN) || has(w, WIN_ST_EXCLUDED) ||
                        ((w->def_flags & WIN_DEF_HIDE_ON_OVERLAP) && overlaps_drawn_sibling(slot, w));
    if (hidden) {
      if (has(w, WIN_ST_DRAWN)) {
        win_paint(w, WIN_PAINT_HIDE);
        w->state &= static_cast<std::uint16_t>(~WIN_ST_DRAWN);
      }
      continue;
    }
    if (!(slot.flags & AREA_DRAWN)) {
      for (std::uint8_t b = static_cast<std::uint8_t>(area + 1); b < AREA_COUNT; ++b) {
        const WinAreaSlot& other = WinMan.areas[b];
        if ((other.flags & AREA_HAS_WINDOWS) && (other.flags & AREA_DRAWN) && areas_overlap(slot, other))
          area_clear(b);
      }
      slot.flags |= AREA_DRAWN;
      win_area_paint(area, WIN_PAINT_DRAW);
    }
    if (!cleared) {
      screen_fill(slot.x, slot.y, slot.width, slot.height, GFX_OP_CLEAR);
      cleared = true;
    }
    const WinMargins m = win_content_margins(w);
    const int cx = w->x + m.left, cy = w->y + m.top;
    const int cw = w->width - m.left - m.right, ch = w->height - m.top - m.bottom;
    const std::uint8_t kind = has(w, WIN_ST_FIRST_DRAW) ? WIN_PAINT_DRAW : WIN_PAINT_REDRAW;
    win_paint(w, kind);
    w->state = static_cast<std::uint16_t>((w->state | WIN_ST_DRAWN) & ~WIN_ST_FIRST_DRAW);
    if (w->style.word & WIN_STYLE_HIGHLIGHT) screen_fill(w->x, w->y, w->width, w->height, GFX_OP_XOR);
    if (w->style.word & WIN_STYLE_SECOND_PLANE) screen_fill(cx, cy, cw, ch, GFX_OP_BLINK);
    const BorderStyle& b = border_of(w);
    if (b.width != 0) {
      if (b.flags & 1)
        screen_box(b, w->x, w->y, w->width, w->height);
      else
        screen_box(b, w->x + w->style.margin_left, w->y + w->style.margin_top, w->content_width - w->style.margin_left - w->style.margin_right,
                   w->content_height - w->style.margin_top - w->style.margin_bottom + 2 * b.width + b.top + b.bottom);
    }
  }
  // An area whose windows are all hidden shows nothing of what it drew before.
  if (!cleared && (slot.flags & AREA_DRAWN)) screen_fill(slot.x, slot.y, slot.width, slot.height, GFX_OP_CLEAR);
}

void layout_area(std::uint8_t area) {
  WinAreaSlot& slot = WinMan.areas[area];
  if (slot.flags & AREA_HAS_WINDOWS) {
    if (!(slot.flags & AREA_LAYOUT)) return;
    area_rect_ensure(area);
    for (std::uint8_t a = 0; a < area; ++a) {
      const WinAreaSlot& lower = WinMan.areas[a];
      if ((lower.flags & AREA_HAS_WINDOWS) && (lower.flags & AREA_DRAWN) && areas_overlap(lower, slot)) {
        if (slot.flags & AREA_DRAWN) area_clear(area);
        return;  // covered: laid out once it is uncovered
      }
    }
    AreaPlacer(area).run();
    draw_area(area);
  } else if (slot.flags & AREA_DRAWN) {
    area_clear(area);
    for (std::uint8_t b = 0; b < AREA_COUNT; ++b) {
      WinAreaSlot& other = WinMan.areas[b];
      if (b == area || !(other.flags & AREA_HAS_WINDOWS)) continue;
      area_rect_ensure(b);
      if (!areas_overlap(slot, other)) continue;
      if (b > area && !(other.flags & AREA_DRAWN)) {
        other.flags |= AREA_LAYOUT;
      } else if (b < area && (other.flags & AREA_DRAWN)) {
        // The clear wiped what a drawn area shows there (the two status windows share one
        // rectangle): it is drawn again in the next round.
        other.flags |= AREA_LAYOUT;
        WinMan.layout_pending = true;
      }
    }
  }
}

// Painters that mark windows dirty while drawing would keep the pass going for ever.
constexpr int kMaxLayoutRounds = 16;

}  // namespace

WinMargins win_content_margins(const WinInstance* w) {
  WinMargins m{w->style.margin_left, w->style.margin_right, w->style.margin_top, w->style.margin_bottom};
  const BorderStyle& b = border_of(w);
  if (b.width != 0) {
    m.left += b.width + b.left;
    m.right += b.width + b.right;
    m.top += b.width + b.top;
    m.bottom += b.width + b.bottom;
  }
  return m;
}

void win_layout() {
  bool ran = false;
  os_int_lock();
  for (int round = 0; WinMan.layout_pending && round < kMaxLayoutRounds; ++round) {
    WinMan.layout_pending = false;
    WinMan.layout_running = true;
    os_int_unlock();
    ran = true;
    for (std::uint8_t a = 0; a < AREA_COUNT; ++a) layout_area(a);
    ui_services().dev_hw_idle_poll();
    os_int_lock();
  }
  WinMan.layout_running = false;
  os_int_unlock();
  if (ran) ui_services().dev_display_update_req();
}
