#include "mmi/framework/win/win_manager.h"

#include <cstdio>
#include <cstring>

#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_task.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"

WinManState WinMan;
std::array<WinPainterFn, WIN_PAINTER_SLOTS> WinPainterTable{};

namespace {

WinTraceFn g_trace = nullptr;

bool before(const WinInstance* a, std::uint8_t id, std::uint8_t instance) {
  return a->id < id || (a->id == id && a->instance < instance);
}

int opposite(int side) { return (side + 2) % 4; }

// Later areas that have windows and are not drawn may be uncovered now.
void mark_later_areas(std::uint8_t area) {
  for (std::size_t a = area + 1u; a < AREA_COUNT; ++a) {
    WinAreaSlot& s = WinMan.areas[a];
    if ((s.flags & AREA_HAS_WINDOWS) && !(s.flags & AREA_DRAWN)) s.flags |= AREA_LAYOUT;
  }
  WinMan.layout_pending = true;
}

// Takes a window out of its chain along one axis (below/above or right/left); the chain
// closes up.
void unlink_axis(WinInstance* w, int side) {
  WinInstance* one = w->link[side];
  WinInstance* other = w->link[opposite(side)];
  if (one != nullptr) one->link[opposite(side)] = other;
  if (other != nullptr) other->link[side] = one;
  w->link[side] = w->link[opposite(side)] = nullptr;
}

void unlink_neighbours(WinInstance* w) {
  unlink_axis(w, WIN_BELOW);
  unlink_axis(w, WIN_RIGHT);
}

void apply_tags_once(WinInstance* w) {
  if (w->state & WIN_ST_STYLE_APPLIED) return;
  if (w->painter >= WIN_PAINTER_SLOTS || WinPainterTable[w->painter] == nullptr) {
    w->state |= WIN_ST_STYLE_APPLIED;
    return;
  }
  win_paint(w, WIN_PAINT_APPLY_TAGS);
  w->state |= WIN_ST_STYLE_APPLIED;
}

bool aligned_right(const WinInstance* w) { return (w->style.word & WIN_STYLE_RIGHT) != 0; }

}  // namespace

void win_trace_set(WinTraceFn fn) { g_trace = fn; }

void win_trace(const char* format, const WinInstance* window) {
  if (g_trace == nullptr) return;
  char text[160];
  if (window != nullptr)
    std::snprintf(text, sizeof text, format, WinDefs[window->id].name, window->instance);
  else
    std::snprintf(text, sizeof text, "%s", format);
  g_trace(text);
}

const AreaRectRow& win_area_variant(std::uint8_t area) {
  if (area >= AREA_COUNT) return AreaRect[0];
  const std::uint8_t mode = static_cast<std::uint8_t>(ui_word(UI_WORD_DISPLAY_MODE) & 0xFF);
  for (std::size_t r = AreaRectStart[area]; r < AreaRectStart[area + 1u]; ++r)
    if (AreaRect[r].mode_mask & mode) return AreaRect[r];
  return AreaRect[AreaRectStart[area]];
}

void win_paint(WinInstance* w, std::uint8_t kind) {
  if (w == nullptr || w->painter >= WIN_PAINTER_SLOTS) return;
  if (WinPainterFn fn = WinPainterTable[w->painter]) fn(w->painter, w, kind, w->area);
}

void win_area_paint(std::uint8_t area, std::uint8_t kind) {
  const std::uint8_t p = win_area_variant(area).painter;
  if (p == 0) return;
  const std::uint8_t slot = static_cast<std::uint8_t>(WIN_AREA_PAINTER_BASE + p);
  if (slot < WIN_PAINTER_SLOTS && WinPainterTable[slot] != nullptr) WinPainterTable[slot](slot, nullptr, kind, area);
}

WinInstance* win_lookup(std::uint8_t id, std::uint8_t instance) {
  if (id >= WIN_COUNT) return nullptr;
  auto in_area = [&](std::uint8_t area) -> WinInstance* {
    for (WinInstance* w = WinMan.areas[area].head; w != nullptr; w = w->next)
      if (w->id == id && w->instance == instance) return w;
    return nullptr;
  };
  if (WinInstance* w = in_area(WinDefs[id].area)) return w;
  for (std::uint8_t a = 0; a < AREA_COUNT; ++a)
    if (a != WinDefs[id].area)
      if (WinInstance* w = in_area(a)) return w;
  return nullptr;
}

WinInstance* win_find_any(std::uint8_t id) {
  if (id >= WIN_COUNT) return nullptr;
  auto in_area = [&](std::uint8_t area) -> WinInstance* {
    for (WinInstance* w = WinMan.areas[area].head; w != nullptr; w = w->next)
      if (w->id == id) return w;
    return nullptr;
  };
  if (WinInstance* w = in_area(WinDefs[id].area)) return w;
  for (std::uint8_t a = 0; a < AREA_COUNT; ++a)
    if (WinInstance* w = in_area(a)) return w;
  return nullptr;
}

void win_mark_dirty(WinInstance* w) {
  if (w == nullptr) return;
  WinAreaSlot& slot = WinMan.areas[w->area];
  slot.flags |= AREA_LAYOUT;
  w->state &= static_cast<std::uint16_t>(~WIN_ST_MEASURED);
  WinMan.layout_pending = true;
}

WinInstance* win_create(std::uint8_t id, std::uint8_t instance, std::uint8_t area, bool insert) {
  if (id >= WIN_COUNT) return nullptr;
  auto* w = static_cast<WinInstance*>(os_mem_alloc(sizeof(WinInstance)));
  if (w == nullptr) return nullptr;
  std::memset(static_cast<void*>(w), 0, sizeof *w);
  const WinDef& def = WinDefs[id];
  w->id = id;
  w->instance = instance;
  w->painter = def.painter;
  w->area = area != 0 && area < AREA_COUNT ? area : def.area;
  w->tag = def.tag;
  w->def_flags = def.flags;
  w->state = WIN_ST_FIRST_DRAW;
  w->language = static_cast<std::uint8_t>(ui_word(UI_WORD_LANGUAGE) & 0xFF);
  if (insert) {
    WinAreaSlot& slot = WinMan.areas[w->area];
    WinInstance* prev = nullptr;
    WinInstance* at = slot.head;
    while (at != nullptr && before(at, id, instance)) {
      prev = at;
      at = at->next;
    }
    w->prev = prev;
    w->next = at;
    if (at != nullptr) at->prev = w;
    (prev != nullptr ? prev->next : slot.head) = w;
    slot.flags |= AREA_HAS_WINDOWS;
    win_mark_dirty(w);
  }
  return w;
}

void win_destroy(WinInstance* w) {
  if (w == nullptr) return;
  win_paint(w, WIN_PAINT_CLOSE);
  unlink_neighbours(w);
  WinAreaSlot& slot = WinMan.areas[w->area];
  bool listed = slot.head == w || w->prev != nullptr;
  if (listed) {
    (w->prev != nullptr ? w->prev->next : slot.head) = w->next;
    if (w->next != nullptr) w->next->prev = w->prev;
    if (slot.head == nullptr) slot.flags &= static_cast<std::uint8_t>(~AREA_HAS_WINDOWS);
    slot.flags |= AREA_LAYOUT;
  }
  if (WinMan.cursor.window == w->id && w->instance == 0) {
    if (WinMan.cursor.blink == 2) os_timer_stop(WIN_CURSOR_TIMER);
    WinMan.cursor = {};
  }
  if (WinMan.shield_id == w->id && WinMan.shield_instance == w->instance) WinMan.shield_id = WIN_NONE;
  mark_later_areas(w->area);
  os_mem_free(w);
}

void win_destroy(std::uint8_t id, std::uint8_t instance) { win_destroy(win_lookup(id, instance)); }

void win_relate(WinInstance* base, WinInstance* added, std::uint8_t type, std::uint8_t flags) {
  if (base == nullptr || added == nullptr || base == added || type < 1 || type > 4) return;
  if (type == WIN_RELATE_RIGHT) {
    apply_tags_once(base);
    apply_tags_once(added);
    if (!before(added, base->id, base->instance) && aligned_right(base) && aligned_right(added))
      type = WIN_RELATE_LEFT;
  }
  static constexpr int kSide[5] = {0, WIN_LEFT, WIN_RIGHT, WIN_ABOVE, WIN_BELOW};
  const int side = kSide[type];
  const int back = opposite(side);
  // A window stands in one chain per axis: relating it again moves it, so that no window is
  // left pointing at it.
  unlink_axis(added, side);
  WinInstance* old = base->link[side];
  added->link[side] = old;
  if (old != nullptr) old->link[back] = added;
  base->link[side] = added;
  added->link[back] = base;
  if (flags != 0) {
    switch (type) {
      case WIN_RELATE_LEFT:
        added->relation |= WIN_REL_CONFORM_RIGHT;
        base->relation |= WIN_REL_CONFORM_LEFT;
        break;
      case WIN_RELATE_RIGHT:
        added->relation |= WIN_REL_CONFORM_LEFT;
        base->relation |= WIN_REL_CONFORM_RIGHT;
        break;
      case WIN_RELATE_ABOVE:
        added->relation |= WIN_REL_CONFORM_BELOW;
        base->relation |= WIN_REL_CONFORM_ABOVE;
        break;
      default:
        added->relation |= WIN_REL_CONFORM_ABOVE;
        base->relation |= WIN_REL_CONFORM_BELOW;
        if (flags & 2) {
          added->relation |= WIN_REL_STACKED;
          base->relation |= WIN_REL_STACKED;
        }
        break;
    }
  }
  win_mark_dirty(base);
  win_mark_dirty(added);
}

bool win_show_ex(std::uint8_t id, std::uint8_t instance, std::uint8_t relation, const void* content,
                 std::uint8_t flags) {
  if (id >= WIN_COUNT) return false;
  WinInstance* w = win_lookup(id, instance);
  if (content == nullptr) {
    if (id == WinMan.shield_id) WinMan.shield_id = WIN_NONE;
    if (id == WinMan.cursor.window) {
      if (WinMan.cursor.blink == 2) os_timer_stop(WIN_CURSOR_TIMER);
      WinMan.cursor = {};
    }
    if (w == nullptr) return false;
    win_destroy(w);
    return true;
  }
  if (w == nullptr) {
    w = win_create(id, instance, 0, true);
    if (w == nullptr) return false;
    // A new instance stands next to the previous instance of the same window.
    WinInstance* previous = nullptr;
    for (WinInstance* p = w->prev; p != nullptr; p = p->prev)
      if (p->id == id) {
        previous = p;
        break;
      }
    if (previous != nullptr && relation != 0) win_relate(previous, w, relation, flags & 3);
  }
  if (flags & 4) w->relation |= WIN_REL_KEEP_WIDTH;
  w->content = content;
  win_mark_dirty(w);
  return true;
}

bool win_show(std::uint8_t id, const void* content) { return win_show_ex(id, 0, 0, content, 0); }

bool win_attach(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint8_t type,
                std::uint8_t flags) {
  WinInstance* base = win_lookup(a, b);
  WinInstance* added = win_lookup(c, d);
  if (base == nullptr || added == nullptr) return false;
  win_relate(base, added, type, flags);
  return true;
}

bool win_related(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint8_t type) {
  static constexpr int kSide[5] = {0, WIN_LEFT, WIN_RIGHT, WIN_ABOVE, WIN_BELOW};
  WinInstance* base = win_lookup(a, b);
  WinInstance* other = win_lookup(c, d);
  if (base == nullptr || other == nullptr || type < 1 || type > 4) return false;
  return base->link[kSide[type]] == other && other->link[opposite(kSide[type])] == base;
}

bool win_invalidate(std::uint8_t id, std::uint8_t instance) {
  WinInstance* w = win_lookup(id, instance);
  if (w == nullptr) return false;
  win_mark_dirty(w);
  return true;
}

bool win_tag_set(std::uint8_t id, std::uint8_t instance, std::uint8_t tag) {
  WinInstance* w = win_lookup(id, instance);
  if (w == nullptr && (w = win_create(id, instance, 0, true)) == nullptr) return false;
  if (w->tag != tag) {
    w->tag = tag;
    w->state = static_cast<std::uint16_t>((w->state | WIN_ST_TAG_CHANGED) & ~WIN_ST_STYLE_APPLIED);
  }
  win_mark_dirty(w);
  return true;
}

bool win_painter_set(std::uint8_t id, std::uint8_t instance, std::uint8_t painter) {
  WinInstance* w = win_lookup(id, instance);
  if (w == nullptr && (w = win_create(id, instance, 0, true)) == nullptr) return false;
  w->painter = painter;
  win_mark_dirty(w);
  return true;
}

bool win_hidden_set(std::uint8_t id, std::uint8_t instance, bool on) {
  WinInstance* w = win_lookup(id, instance);
  if (w == nullptr) return false;
  if (on)
    w->state |= WIN_ST_HIDDEN;
  else
    w->state &= static_cast<std::uint16_t>(~WIN_ST_HIDDEN);
  win_mark_dirty(w);
  return true;
}

bool win_font_set(std::uint8_t id, std::uint8_t instance, std::uint8_t font) {
  WinInstance* w = win_lookup(id, instance);
  if (w == nullptr) return false;
  w->def_flags = static_cast<std::uint8_t>((w->def_flags & ~WIN_DEF_FONT_MASK) | (font & 7) << WIN_DEF_FONT_SHIFT);
  w->state &= static_cast<std::uint16_t>(~WIN_ST_STYLE_APPLIED);
  win_mark_dirty(w);
  return true;
}

bool win_text_attr_set(std::uint8_t id, std::uint8_t instance, std::uint8_t bit, bool on) {
  WinInstance* w = win_lookup(id, instance);
  if (w == nullptr || bit > 2) return false;
  const auto mask = static_cast<std::uint16_t>(1u << (WIN_STYLE_TEXT_ATTR_SHIFT + bit));
  w->style.word = static_cast<std::uint16_t>(on ? w->style.word | mask : w->style.word & ~mask);
  win_mark_dirty(w);
  return true;
}

bool win_geometry_get(std::uint8_t id, std::uint8_t instance, WinGeometry* record) {
  if (record == nullptr || id >= WIN_COUNT) return false;
  WinInstance* w = win_lookup(id, instance);
  const bool made = w == nullptr;
  if (made && (w = win_create(id, instance, 0, false)) == nullptr) return false;
  const AreaRectRow& r = win_area_variant(w->area);
  *record = {r.x, r.y, r.width, r.height, w->tag, w->def_flags};
  if (made) {
    // Never listed: nothing to unlink, and no area to lay out again.
    win_paint(w, WIN_PAINT_CLOSE);
    os_mem_free(w);
  }
  return true;
}

void win_close_flagged() {
  for (std::uint8_t a = 0; a < AREA_COUNT; ++a) {
    WinInstance* w = WinMan.areas[a].head;
    while (w != nullptr) {
      WinInstance* next = w->next;
      if (WinDefs[w->id].flags & WIN_DEF_CLOSE_ON_LEAVE) win_destroy(w);
      w = next;
    }
  }
}

void win_invalidate_all() {
  for (WinAreaSlot& slot : WinMan.areas) {
    slot.flags &= static_cast<std::uint8_t>(~AREA_RECT_CACHED);
    for (WinInstance* w = slot.head; w != nullptr; w = w->next) win_mark_dirty(w);
  }
}

void win_reset() {
  for (WinAreaSlot& slot : WinMan.areas) {
    WinInstance* w = slot.head;
    while (w != nullptr) {
      WinInstance* next = w->next;
      os_mem_free(w);
      w = next;
    }
  }
  if (WinMan.cursor.blink == 2) os_timer_stop(WIN_CURSOR_TIMER);
  WinMan = {};
}

void win_refresh() {
  if (ui_java_screen) return;
  const std::uint8_t power = ui_services().power_state();
  if (power == 3 || power == 5 || power == 7) win_layout();
}

void win_lazy_refresh_set(bool on) { WinMan.lazy_refresh = on; }
bool win_lazy_refresh_get() { return WinMan.lazy_refresh; }

bool win_cursor_window_set(std::uint8_t id, const void* content) {
  if (id >= WIN_COUNT) return false;
  WinMan.cursor = {};
  WinMan.cursor.window = id;
  WinMan.cursor.lines.reserve(WIN_LINE_TABLE_START);
  return win_show(id, content);
}

void win_cursor_line_add(std::uint8_t entry) {
  auto& lines = WinMan.cursor.lines;
  if (lines.size() == lines.capacity()) lines.reserve(lines.capacity() + WIN_LINE_TABLE_GROWTH);
  lines.push_back(entry);
}

std::uint16_t win_cursor_lines() {
  if (WinMan.cursor.window == WIN_NONE) return 0;
  return static_cast<std::uint16_t>(WinMan.cursor.lines.size());
}

bool win_cursor_info(WinCursorInfo* info) {
  WinCursorState& c = WinMan.cursor;
  WinInstance* w = c.window != WIN_NONE ? win_lookup(c.window, 0) : nullptr;
  if (w == nullptr || info == nullptr) return false;
  if (!(w->state & WIN_ST_MEASURED)) win_layout();
  const int lines = win_cursor_lines();
  const int shown_end = c.first_line + c.lines_per_screen;
  info->position = c.position;
  info->first_line = c.first_line;
  info->lines_below = static_cast<std::uint16_t>(lines > shown_end ? lines - shown_end : 0);
  return true;
}

bool win_cursor_move(int pages, std::uint16_t position) {
  WinCursorState& c = WinMan.cursor;
  WinInstance* w = c.window != WIN_NONE ? win_lookup(c.window, 0) : nullptr;
  if (w == nullptr || c.lines.empty()) return false;
  // Page starts, stepping over the extra entries of page breaks.
  std::vector<std::uint16_t> starts;
  std::uint16_t line = 0;
  for (std::uint8_t e : c.lines) {
    if (e == WIN_LINE_BREAK) continue;
    if (e == WIN_LINE_PAGE) starts.push_back(line);
    ++line;
  }
  if (starts.empty()) return false;
  std::size_t page = 0;
  while (page + 1 < starts.size() && starts[page + 1] <= c.first_line) ++page;
  long target = pages == 0x7FFF ? static_cast<long>(starts.size()) - 1 : static_cast<long>(page) + pages;
  if (target < 0 || target >= static_cast<long>(starts.size())) return false;
  c.first_line = starts[static_cast<std::size_t>(target)];
  c.position = position;
  c.phase = 3;
  win_mark_dirty(w);
  return true;
}

void win_cursor_blink(std::uint8_t state) {
  WinCursorState& c = WinMan.cursor;
  if (state == 0) {
    if (c.blink == 2) os_timer_stop(WIN_CURSOR_TIMER);
    c.blink = 0;
    return;
  }
  if (c.blink != 2) {
    if (state == 1) {
      os_timer_start(WIN_CURSOR_TIMER, WIN_CURSOR_BLINK_TICKS);
      c.blink = 2;
    }
    return;
  }
  // Switching on again keeps the one timer; a step redraws and waits for the next.
  if (state == 2) {
    c.phase = 2;
    if (c.window != WIN_NONE) win_invalidate(c.window, 0);
    os_timer_start(WIN_CURSOR_TIMER, WIN_CURSOR_BLINK_TICKS);
  }
}

bool win_shield_show(std::uint8_t id, const void* content) {
  if (id >= WIN_COUNT) return false;
  if (content == nullptr) {
    win_shield_close();
    return true;
  }
  WinInstance* cursor = WinMan.cursor.window != WIN_NONE ? win_lookup(WinMan.cursor.window, 0) : nullptr;
  WinInstance* w = win_lookup(id, 0);
  if (w == nullptr) {
    w = win_create(id, 0, cursor != nullptr ? cursor->area : 0, true);
    if (w == nullptr) return false;
  }
  w->content = content;
  WinMan.shield_id = id;
  WinMan.shield_instance = 0;
  win_mark_dirty(w);
  return true;
}

void win_shield_close() {
  if (WinMan.shield_id == WIN_NONE) return;
  WinInstance* w = win_lookup(WinMan.shield_id, WinMan.shield_instance);
  WinMan.shield_id = WIN_NONE;
  win_destroy(w);
}
