/*
 * Holds the layouts that place a panel's children when it is sent LAYOUT_DO with a rectangle and
 * the child list. Zone layouts match a child's kind with the zones of a numbered set chosen by UI
 * language; the others stack, tile or pair the children by the sizes they answer to
 * WIDGET_PAINT_MSG. ZoneLayout spreads one pass over several calls through g_pass and the paint
 * state in outdev_instance, while RelZoneLayout keeps its table in g_rel. Both may change to an
 * alternate set when a paint raises outdev_overflow. Rectangle answers point to statics that the
 * next call overwrites.
 */
#include "objui/layouts/layouts.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "mmi/framework/gfx/disp_drv.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/layouts/ind_layout.h"
#include "objui/panels/panel.h"
#include "objui/text/outdev.h"
#include "objui/widgets/bitmap_widget.h"
#include "platform/kernel/os_trace.h"
#include "platform/objects/message_parser.h"

namespace {

// Two bits of history for each bar: bit 0 for the set just loaded, bit 1 for the one before, so 3
// means the bar was there and stays.
constexpr std::uint8_t kBarShown = 1, kBarShownBefore = 2, kBarBoth = 3;
// A set missing from a language's list leaves this many zones "to paint", as if loaded.
constexpr std::uint8_t kMissingSetZones = 10;

// State of the current pass, also reachable from outside through zone_pass().
ZonePass g_pass{};
// One bit for each possible 8-bit set number, so a missing set is reported once rather than at
// each repaint.
std::bitset<256> g_traced;  // missing sets already reported

ObjUiPaintState* paint_state() { return outdev_instance ? &outdev_instance->paint : nullptr; }
// True when the repaint being handled was asked for with REPAINT_ORDER_CHANGED; zone_do then
// paints children that are not dirty too.
bool full_pass() { return g_message_parser && (g_message_parser->last_repaint & REPAINT_ORDER_CHANGED); }
void clear_screen() {
  if (outdev_instance) Object_Send0(&outdev_instance->head, OUTDEV_CLEAR);
}
// Zone corners are inclusive, hence the + 1: x0 = 10 and x1 = 19 make a width of 10.
ByteRect zone_rect(const Zone& z) {
  return {z.x0, z.y0, static_cast<std::uint8_t>(z.x1 - z.x0 + 1), static_cast<std::uint8_t>(z.y1 - z.y0 + 1)};
}
// Ids that do not count as zones to paint: the two bars, drawn by other means than a child widget
// here, and 0.
bool unpainted_id(std::uint32_t id) { return id == 0 || id == ZONE_SIGNAL_BAR || id == ZONE_BATTERY_BAR; }

// Loads the layout's set into the pass: the zones to paint, the bars, the screen cleared.
void load(std::uint8_t number, ObjUiPaintState& ps) {
  // partial stays 0 here, so the next zone layout with a real set still gets to load it.
  if (number == 0) return;  // the root and the layers load nothing
  // Marks the pass as loaded; zone_do calls load() only while this is 0, so the layouts that
  // follow share the table and its claims.
  ps.partial = 1;
  ps.counter = 0;
  g_pass.current_set = number;
  // Kept before the table is replaced, because the zones of the old set may have to be cleared
  // below.
  const Zone* previous = g_pass.table;
  // zone_do has already put the alternate table into g_pass, so the look-up by language is
  // skipped; it would bring back the set that overflowed. The flag is good for one load.
  if (g_pass.alternate) {
    clear_screen();
    g_pass.alternate = 0;
  } else {
    const ZoneLanguageRow& row = zone_language_row(ui_word(UI_WORD_LANGUAGE));
    scr_guard_layout_mode_a_set(row.mode_a);
    scr_guard_layout_mode_b_set(row.mode_b);
    const ZoneSet* set = zone_set_find(row.list, number);
    if (!set || !set->zones) {
      if (!g_traced.test(number)) {
        g_traced.set(number);
        tarvix_printf("\nZoneLayout: no zone set %u for language %u\n", unsigned{number}, unsigned{row.language});
      }
      // With no table zone_do places no child by zone, and the screen keeps what it showed.
      g_pass.table = nullptr;
      ps.saved = ps.current = kMissingSetZones;
      return;
    }
    g_pass.table = set->zones;
  }
  int paintable = 0;
  bool signal = false, battery = false;
  for (int i = 0; g_pass.table[i].id != ZONE_TABLE_END && i < ZONE_TABLE_MAX; ++i) {
    const std::uint32_t id = g_pass.table[i].id;
    if (!unpainted_id(id)) ++paintable;
    // Bit i of counter stands for table entry i. The bars' bits are set from the start, so no
    // widget can claim their zones.
    if (id == ZONE_SIGNAL_BAR || id == ZONE_BATTERY_BAR) ps.counter |= static_cast<std::uint16_t>(1u << i);
    signal = signal || id == ZONE_SIGNAL_BAR;
    battery = battery || id == ZONE_BATTERY_BAR;
  }
  // The old bit 0 moves up to bit 1 and the new state takes its place. A bar in the last set but
  // not in this one gives 2; in both, 3; newly shown, 1.
  g_pass.signal_bar = static_cast<std::uint8_t>(((g_pass.signal_bar & kBarShown) << 1) | (signal ? kBarShown : 0));
  g_pass.battery_bar = static_cast<std::uint8_t>(((g_pass.battery_bar & kBarShown) << 1) | (battery ? kBarShown : 0));
  // current counts down as zones are claimed in zone_do; saved keeps the starting number.
  ps.saved = ps.current = static_cast<std::uint8_t>(paintable);
  // When a bar stays, clearing the whole screen would wipe it, so only the paintable zones of the
  // previous set are cleared.
  if (previous && (g_pass.signal_bar == kBarBoth || g_pass.battery_bar == kBarBoth)) {
    for (const Zone* z = previous; z->id != ZONE_TABLE_END; ++z)
      if (!unpainted_id(z->id)) scr_guard_rect_fill(z->x0, z->y0, zone_rect(*z).w, zone_rect(*z).h, GFX_OP_CLEAR);
    return;
  }
  clear_screen();
  // The bar was in the last set and is not in this one: it is erased by its own call and its
  // history starts again from 0.
  if (g_pass.signal_bar == kBarShownBefore) {
    scr_guard_signal_bar_erase();
    g_pass.signal_bar = 0;
  }
  if (g_pass.battery_bar == kBarShownBefore) {
    scr_guard_battery_bar_erase();
    g_pass.battery_bar = 0;
  }
}

bool visible(Object* w) {
  const ObjWord v = widget_property(w, PROP_VISIBLE);
  return v != 0 && v != PROP_ABSENT;
}

// The default layout places nothing and answers the rectangle it was given.
ObjWord core_do(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) { return a; }

// Also the init of RelZoneLayout and ListLayout. Sending to the superclass of ZoneLayout_Class is
// right for them too, because all three derive from CoreLayout. The last argument is the zone set
// number, cut to 8 bits.
ObjWord zone_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&ZoneLayout_Class, self, id, a, b, c);
  obj_cast<ZoneLayout>(self)->zone_set = static_cast<std::uint8_t>(c);
  return obj_word(self);
}
ObjWord zone_get_set(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  return obj_cast<ZoneLayout>(self)->zone_set;
}

// Walks the children in list order, and the first to claim a zone keeps it, so the list runs from
// front to back. Children of kind 0 that are panels draw themselves; the others need a zone whose
// id equals their kind.
ObjWord zone_do(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord c) {
  ObjUiPaintState* ps = paint_state();
  const auto* set = word_ptr<const PanelChildren>(c);
  if (!ps || !set) return 0;
  if (ps->partial == 0) load(obj_cast<ZoneLayout>(self)->zone_set, *ps);
  const bool full = full_pass();
  ObjWord last = 0;
  for (int k = 0; k < set->count; ++k) {
    Object* child = set->children[k];
    CoreWidget* w = as_widget(child);
    if (w->kind == 0) {
      if (!is_panel(child)) continue;
      w->dirty = 0;
      // A nested panel gets empty rectangles and answers what it drew; an empty answer means that
      // its overflow flag is not looked at.
      const auto* drawn = word_ptr<const ByteRect>(
          Object_Send(child, WIDGET_DRAW, obj_word(&kEmptyRect), obj_word(&kEmptyRect), 0));
      if (drawn && !rect_empty(*drawn) && outdev_overflow) {
        // Reset even when no alternate set exists, so that an old overflow is not blamed on the
        // next panel.
        outdev_overflow = 0;
        const ZoneSet* alt = zone_alternate_find(g_pass.current_set);
        // Once the alternate table is in use the comparison fails, so a set that overflows again
        // cannot start an endless row of redraws.
        if (alt && alt->zones != g_pass.table && g_message_parser) {
          g_pass.table = alt->zones;
          g_pass.alternate = 1;
          // Makes the next zone_do call load() again, which sees alternate and keeps the table set
          // above. All of this has to be in place before MP_REDRAW is sent. The rest of this pass
          // is given up.
          ps->partial = 0;
          widget_mark_repaint(REPAINT_ORDER_CHANGED);
          Object_Send0(&g_message_parser->cl.head, MP_REDRAW);
          return 0;
        }
      }
      continue;
    }
    // Skips this child but not the loop, as nested panels further on still have to draw.
    if (!g_pass.table || ps->current == 0) continue;
    for (int i = 0; g_pass.table[i].id != ZONE_TABLE_END && i < ZONE_TABLE_MAX; ++i) {
      const Zone& z = g_pass.table[i];
      if (z.id != w->kind) continue;
      if (ps->counter & (1u << i)) break;  // claimed by a window in front
      if (!visible(child)) continue;       // a later zone of the same id may take it
      // A clean child is not painted, yet it claims its zone below; otherwise a child behind it
      // would paint over it.
      if (full || w->dirty || w->kind == ZONE_ALWAYS_PAINTED) {
        ByteRect r = zone_rect(z);
        w->dirty = 0;
        // In a partial repaint the old content is still in the zone and is removed first. Zones of
        // ZONE_ALWAYS_PAINTED are painted without this clear.
        if (!full && w->kind != ZONE_ALWAYS_PAINTED) scr_guard_rect_fill(r.x, r.y, r.w, r.h, GFX_OP_CLEAR);
        last = Object_Send(child, WIDGET_PAINT_MSG, obj_word(&r), obj_word(&r), 0);
      }
      ps->counter = static_cast<std::uint16_t>(ps->counter | (1u << i));
      --ps->current;
      break;
    }
  }
  // The paint answer is passed on only for a single child; with several there is no one rectangle
  // to give.
  return set->count == 1 ? last : 0;
}

// Stacks the children from the top, each offered all the space left. In 64 rows, heights of 10 and
// 20 leave the third child 34 rows starting at 30. Only children whose PROP_VISIBLE is exactly 1
// take part.
ObjWord down_do(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  static ByteRect answer;
  const auto* r = word_ptr<const ByteRect>(a);
  const auto* set = word_ptr<const PanelChildren>(c);
  if (!r) return 0;
  answer = *r;
  ByteRect free = *r;
  for (int k = 0; set && k < set->count; ++k) {
    Object* child = set->children[k];
    if (widget_property(child, PROP_VISIBLE) != 1) continue;
    const auto* painted = word_ptr<const ByteRect>(Object_Send(child, WIDGET_PAINT_MSG, obj_word(&free), obj_word(&free), 0));
    const int h = painted ? painted->h : 0;
    // A child that uses up the rest ends the stack; this also keeps free.h from reaching 0 or
    // wrapping.
    if (h >= free.h) break;
    free.y = static_cast<std::uint8_t>(free.y + h);
    free.h = static_cast<std::uint8_t>(free.h - h);
  }
  return obj_word(&answer);
}

// Looked up at each call, so a change of UI language shows at once. A missing set or a set without
// a grid gives 0 by 0.
GridSize grid_of(Object* self) {
  const ZoneLanguageRow& row = zone_language_row(ui_word(UI_WORD_LANGUAGE));
  const ZoneSet* set = zone_set_find(row.list, obj_cast<ZoneLayout>(self)->zone_set);
  GridSize g = set && set->grid ? *set->grid : GridSize{0, 0};
  return g;
}
ObjWord list_rows(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return grid_of(self).rows; }
ObjWord list_cols(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return grid_of(self).columns; }
ObjWord list_cells(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  const GridSize g = grid_of(self);
  return ObjWord{g.rows} * g.columns;
}
ObjWord list_do(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  static ByteRect answer;
  const auto* r = word_ptr<const ByteRect>(a);
  const auto* set = word_ptr<const PanelChildren>(c);
  if (!r) return 0;
  answer = *r;
  const GridSize g = grid_of(self);
  // At least one row and column, so the divisions are defined: without a grid the first child gets
  // the whole rectangle.
  const int rows = std::max<int>(1, g.rows), cols = std::max<int>(1, g.columns);
  const int cw = r->w / cols, ch = r->h / rows;
  // Fills row by row. With 3 columns and 2 rows in 96 by 64, cells are 32 by 32 and child 4 goes
  // to column 1, row 1. Children beyond the grid are not painted, and the remainder of a division
  // stays unused at the right or bottom.
  for (int k = 0; set && k < set->count && k < rows * cols; ++k) {
    ByteRect cell{static_cast<std::uint8_t>(r->x + (k % cols) * cw), static_cast<std::uint8_t>(r->y + (k / cols) * ch),
                  static_cast<std::uint8_t>(cw), static_cast<std::uint8_t>(ch)};
    Object_Send(set->children[k], WIDGET_PAINT_MSG, obj_word(&cell), obj_word(&cell), 0);
  }
  return obj_word(&answer);
}

// --- rows of their own height -------------------------------------------------------------------

ByteRect paint_rect(Object* child, const ByteRect& r, ObjWord flag) {
  const auto* got = word_ptr<const ByteRect>(Object_Send(child, WIDGET_PAINT_MSG, obj_word(&r), obj_word(&r), flag));
  return got ? *got : kEmptyRect;
}

// The items of one row side by side, each in the width the ones before it left; the row ends
// where the width runs out. Answers the row's tallest item.
int paint_row(const PanelChildren& set, int first, int end, int x0, int width, int y, int height, ObjWord flag) {
  // With a width of 96 and a first item answering 40, the second is offered 56 starting 40 further
  // right. An answer wider than the offer is cut to it, so left never goes below 0.
  int x = x0, left = width, tallest = 0;
  for (int i = first; i < end && left > 0; ++i) {
    const ByteRect r{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(std::min(255, y)),
                     static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(std::clamp(height, 0, 255))};
    const ByteRect got = paint_rect(set.children[i], r, flag);
    tallest = std::max<int>(tallest, got.h);
    const int used = std::min<int>(got.w, left);
    x += used;
    left -= used;
  }
  return tallest;
}

// Shows a window of a list whose rows differ in height. info goes both ways: it brings the wanted
// first item, the focus and the last index, and takes back the first item and the count really
// shown. The rows are treated as a ring, so the window may start near the end and go on with row
// 0.
ObjWord dyn_do(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  static ByteRect answer;
  const auto* rp = word_ptr<const ByteRect>(a);
  auto* info = word_ptr<ListLayoutDynInfo>(b);
  const auto* set = word_ptr<const PanelChildren>(c);
  if (!rp) return 0;
  answer = *rp;
  if (!info || !set || set->count == 0) return obj_word(&answer);
  const ByteRect R = *rp;
  const GridSize g = grid_of(self);
  const int cols = std::max<int>(1, g.columns);
  // A count of 0 means all children; a larger one is cut to the children there are.
  const int items = info->count ? std::min<int>(info->count, set->count) : set->count;
  // Rounded up, so 7 items in 2 columns make 4 rows, the last one half full, and never more than
  // the height array holds.
  const int rows = std::min(LIST_LAYOUT_DYN_ROWS, (items + cols - 1) / cols);
  if (rows == 0) return obj_word(&answer);
  auto row_end = [&](int row) { return std::min(items, (row + 1) * cols); };
  // 1. Measure every row of the window without drawing it.
  std::array<int, LIST_LAYOUT_DYN_ROWS> height{};
  // Each row is offered the full window height, so a height does not depend on the rows above it.
  for (int r = 0; r < rows; ++r) height[r] = paint_row(*set, r * cols, row_end(r), R.x, R.w, R.y, R.h, 1);
  scr_guard_rect_fill(R.x, R.y, R.w, R.h, GFX_OP_CLEAR);
  // 2. Whole rows from the first; the first steps down (round the window) until the focus row
  // is among them. When no start shows it whole, the focus row comes first, cut.
  const int focus_row = std::min(rows - 1, info->focus / cols);
  // Counts the rows from first that fit whole, going round at the end. Heights 10, 20, 20, 10 in a
  // window of 40 give 2 from row 0 (30, then 50 is too much) and 2 from row 1 (exactly 40).
  auto fitting = [&](int first) {
    int room = R.h, n = 0;
    while (n < rows && room - height[(first + n) % rows] >= 0) room -= height[(first + n++) % rows];
    return n;
  };
  int first = std::min(rows - 1, info->first / cols), fit = 0;
  bool shown = false;
  // (focus_row - first + rows) % rows is how far the focus lies below first in the ring. With
  // those heights and the focus on row 2, the distance from row 0 is 2, not below 2; from row 1 it
  // is 1, so row 1 becomes the first. Each start is tried once at most.
  for (int tries = 0; tries < rows && !shown; ++tries) {
    fit = fitting(first);
    shown = (focus_row - first + rows) % rows < fit;
    if (!shown) first = (first + 1) % rows;
  }
  if (!shown) {
    first = focus_row;
    fit = 1;
  }
  // 3. The answer in items, no more than the list holds.
  const std::int64_t cap = std::max<std::int64_t>(0, std::int64_t{info->last} + 1);
  const int count = static_cast<int>(std::min<std::int64_t>(std::int64_t{cols} * fit, cap));
  info->first = static_cast<std::uint8_t>(cols * first);
  info->count = static_cast<std::uint8_t>(std::min(255, count));
  // 4. The fitted rows top down.
  int y = R.y, painted = 0;
  for (int k = 0; k < fit && painted < count; ++k) {
    const int row = (first + k) % rows;
    // The last row painted stops at the count that was reported, so the screen and info agree.
    const int end = std::min(row_end(row), row * cols + (count - painted));
    // The row is offered what is left of the window below y; this is what cuts a focus row that is
    // too tall.
    y += paint_row(*set, row * cols, end, R.x, R.w, y, R.y + R.h - y, 0);
    painted += end - row * cols;
  }
  return obj_word(&answer);
}

// The relative layout's cache: the table of the last set and UI language it loaded (or the
// alternate table that replaced it).
struct RelCache {
  std::uint8_t number;
  std::uint16_t language;
  const Zone* table;
};
RelCache g_rel{};

// A hit needs the same set and language as last time. A missing set is stored as null and
// therefore looked up again at each call.
const Zone* rel_table(std::uint8_t number) {
  const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
  if (g_rel.table && g_rel.number == number && g_rel.language == language) return g_rel.table;
  const ZoneSet* set = zone_set_find(zone_language_row(language).list, number);
  g_rel = {number, language, set ? set->zones : nullptr};
  return g_rel.table;
}

// Places children in zones counted from the given rectangle's corner. Answers the position and
// width of the last child painted, with the height of the tallest zone used. Kind-0 children are
// sent a paint with empty rectangles and do not change the answer.
ObjWord rel_do(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  static ByteRect answer;
  const auto* rp = word_ptr<const ByteRect>(a);
  const auto* set = word_ptr<const PanelChildren>(c);
  const std::uint8_t number = obj_cast<ZoneLayout>(self)->zone_set;
  answer = kEmptyRect;
  if (!rp || !set) return obj_word(&answer);
  const ByteRect R = *rp;
  const Zone* table = rel_table(number);
  int tallest = 0;
  ByteRect last = kEmptyRect;
  for (int k = 0; k < set->count; ++k) {
    Object* child = set->children[k];
    if (!visible(child)) continue;
    const std::uint32_t kind = as_widget(child)->kind;
    if (kind == 0) {
      Object_Send(child, WIDGET_PAINT_MSG, obj_word(&kEmptyRect), obj_word(&kEmptyRect), 0);
      continue;
    }
    const Zone* z = table;
    while (z && z->id != ZONE_TABLE_END && z->id != kind) ++z;
    if (!z || z->id == ZONE_TABLE_END) continue;
    ByteRect r = zone_rect(*z);
    r.x = static_cast<std::uint8_t>(std::min(255, R.x + r.x));
    r.y = static_cast<std::uint8_t>(std::min(255, R.y + r.y));
    // A zone reaching past the right edge is skipped whole, not cut. The lower edge is not tested.
    if (r.x + r.w > R.x + R.w) continue;
    const auto* got = word_ptr<const ByteRect>(Object_Send(child, WIDGET_PAINT_MSG, obj_word(&r), obj_word(&r), 0));
    if (got) last = *got;
    // Uses the zone's height, not the painted one, so the answer stays the same however much a
    // child fills.
    tallest = std::max<int>(tallest, r.h);
    if (outdev_overflow) {
      outdev_overflow = 0;
      const ZoneSet* alt = zone_alternate_find(number);
      // The second test ends the restarts: with the alternate table in use, a further overflow is
      // only reset.
      if (alt && alt->zones != table) {
        scr_guard_rect_fill(r.x, r.y, r.w, r.h, GFX_OP_CLEAR);
        // Written to the cache as well, so later calls for the same set and language start with
        // the alternate zones and do not overflow first.
        g_rel.table = table = alt->zones;
        tallest = 0;
        k = -1;  // every child again, in the alternate zones
      }
    }
  }
  answer = {last.x, last.y, last.w, static_cast<std::uint8_t>(tallest)};
  return obj_word(&answer);
}

// --- the option row --------------------------------------------------------------------------

constexpr std::uint16_t kPropBitmapSide = 0xC024;

ByteRect paint_at(Object* child, const ByteRect& r) {
  const auto* got = word_ptr<const ByteRect>(Object_Send(child, WIDGET_PAINT_MSG, obj_word(&r), obj_word(&r), 0));
  return got ? *got : kEmptyRect;
}

// Sets one bitmap and one label side by side and centres the lower on the higher. The first child
// of each sort counts and further ones are ignored; if one sort is missing, the other child gets
// the whole rectangle.
ObjWord opt_do(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  static ByteRect answer;
  const auto* rp = word_ptr<const ByteRect>(a);
  const auto* set = word_ptr<const PanelChildren>(c);
  answer = kEmptyRect;
  if (!rp || !set) return obj_word(&answer);
  const ByteRect R = *rp;
  Object* bitmap = nullptr;
  Object* label = nullptr;
  for (int k = 0; k < set->count; ++k) {
    Object* child = set->children[k];
    if (object_is_kind_of(child, &BitmapWidget_Class.base))
      bitmap = bitmap ? bitmap : child;
    else
      label = label ? label : child;
  }
  if (!bitmap || !label) {
    Object* only = bitmap ? bitmap : label;
    if (only) answer = paint_at(only, R);
    return obj_word(&answer);
  }
  const ObjWord side = widget_property(bitmap, kPropBitmapSide);
  const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
  const bool swap = (language == 16 || language == 25) && (side == 1 || side == 2);
  // 3 - side exchanges 1 and 2. The old value is put back only at the end, because a second paint
  // of the bitmap below has to land on the same side.
  if (swap) Object_Send2(bitmap, WIDGET_SET_PROPERTY, kPropBitmapSide, 3 - side);
  const ByteRect B = paint_at(bitmap, R);
  // The bitmap widget swaps the sides of right-to-left languages itself, so the label takes
  // the side the bitmap was not painted on.
  const bool right = B.x + B.w / 2 > R.x + R.w / 2;
  // One column stays blank between the two. A bitmap 16 wide at x 0 in a row of 96 gives the label
  // x 17 and width 79; a bitmap at x 80 gives it x 0 and width 79.
  ByteRect L = R;
  if (right) {
    L.w = static_cast<std::uint8_t>(std::max(0, B.x - 1 - R.x));
  } else {
    L.x = static_cast<std::uint8_t>(std::min(255, B.x + B.w + 1));
    L.w = static_cast<std::uint8_t>(std::max(0, R.x + R.w - L.x));
  }
  const ByteRect T = paint_at(label, L);
  const int taller = std::max(B.h, T.h);
  // The shorter one again, centred on the taller, the rows beside it cleared.
  const int by = R.y + (taller - B.h) / 2, ty = R.y + (taller - T.h) / 2;
  // Painted again only if the first paint was not already at the centred row. The old box is
  // cleared and then the full height of its columns, so nothing of the first paint remains.
  if (B.h > 0 && B.y != by) {
    scr_guard_rect_fill(B.x, B.y, B.w, B.h, GFX_OP_CLEAR);
    scr_guard_rect_fill(B.x, R.y, B.w, static_cast<std::uint8_t>(taller), GFX_OP_CLEAR);
    // Offered the row's full width, as in the first paint, so that the bitmap picks the same
    // horizontal place.
    paint_at(bitmap, {R.x, static_cast<std::uint8_t>(by), R.w, B.h});
  }
  if (T.h > 0 && T.y != ty) {
    scr_guard_rect_fill(L.x, R.y, L.w, static_cast<std::uint8_t>(taller), GFX_OP_CLEAR);
    // Heights of 16 and 8 move the label down by (16 - 8) / 2 = 4 rows.
    paint_at(label, {L.x, static_cast<std::uint8_t>(ty), L.w, T.h});
  }
  if (swap) Object_Send2(bitmap, WIDGET_SET_PROPERTY, kPropBitmapSide, side);
  answer = {R.x, R.y, R.w, static_cast<std::uint8_t>(taller)};
  return obj_word(&answer);
}

// Gives each layout class an answer to all layout messages; subclasses override those that mean
// something for them. The counts in the descriptors below leave out the closing {0, nullptr}.
constexpr MessageMapEntry kCoreMap[] = {{LAYOUT_DO, core_do},      {LAYOUT_CELLS, Object_Nop}, {LAYOUT_ROWS, Object_Nop},
                                        {LAYOUT_COLS, Object_Nop}, {LAYOUT_GET_ZONE_SET, Object_Nop}, {0, nullptr}};
constexpr MessageMapEntry kZoneMap[] = {
    {OBJ_INIT, zone_init}, {LAYOUT_DO, zone_do}, {LAYOUT_GET_ZONE_SET, zone_get_set}, {0, nullptr}};
constexpr MessageMapEntry kRelMap[] = {
    {OBJ_INIT, zone_init}, {LAYOUT_DO, rel_do}, {LAYOUT_GET_ZONE_SET, zone_get_set}, {0, nullptr}};
constexpr MessageMapEntry kOptMap[] = {{LAYOUT_DO, opt_do}, {0, nullptr}};
constexpr MessageMapEntry kDownMap[] = {{LAYOUT_DO, down_do}, {0, nullptr}};
constexpr MessageMapEntry kListMap[] = {{OBJ_INIT, zone_init},     {LAYOUT_DO, list_do},     {LAYOUT_CELLS, list_cells},
                                        {LAYOUT_ROWS, list_rows},  {LAYOUT_COLS, list_cols}, {0, nullptr}};
constexpr MessageMapEntry kDynMap[] = {{LAYOUT_DO, dyn_do}, {0, nullptr}};

}  // namespace

const ClassDescriptor CoreLayout_Class = {&CoreLayout_Class, &Object_Class, kCoreMap, 5, sizeof(Object), "CoreLayout"};
const ClassDescriptor ZoneLayout_Class = {&ZoneLayout_Class, &CoreLayout_Class, kZoneMap, 3, sizeof(ZoneLayout),
                                          "ZoneLayout"};
const ClassDescriptor RelZoneLayout_Class = {&RelZoneLayout_Class, &CoreLayout_Class, kRelMap, 3, sizeof(ZoneLayout),
                                             "RelZoneLayout"};
const ClassDescriptor OptGroupLayout_Class = {&OptGroupLayout_Class, &CoreLayout_Class, kOptMap, 1, sizeof(Object),
                                              "OptGroupLayout"};
const ClassDescriptor DownLayout_Class = {&DownLayout_Class, &CoreLayout_Class, kDownMap, 1, sizeof(Object),
                                          "downLayout"};
const ClassDescriptor ListLayout_Class = {&ListLayout_Class, &CoreLayout_Class, kListMap, 5, sizeof(ZoneLayout),
                                          "ListLayout"};

// Overrides LAYOUT_DO only: the init that stores the set number and the grid messages come from
// ListLayout.
const ClassDescriptor ListLayoutDyn_Class = {&ListLayoutDyn_Class, &ListLayout_Class, kDynMap, 1, sizeof(ZoneLayout),
                                             "ListLayoutDyn"};

// Returns the live state, not a copy, so a change made through it affects the next zone_do.
ZonePass& zone_pass() { return g_pass; }

// Compares the exact class, so a class derived from these answers false. On false *zone_set is
// left as it was.
bool zone_layout_zone_set(Object* layout, std::uint32_t* zone_set) {
  if (!layout) return false;
  if (object_class(layout) == &IndLayout_Class) {
    *zone_set = 0;  // an indicator row has no set: the style rows of any set apply
    return true;
  }
  if (object_class(layout) != &ZoneLayout_Class && object_class(layout) != &RelZoneLayout_Class) return false;
  *zone_set = obj_cast<ZoneLayout>(layout)->zone_set;
  return true;
}
