/*
 * Keeps a list's items as panel children, with a slot table beside the child array that names the
 * item in each position and a value for it. A static list holds all its items; a virtual one holds
 * only a window, the visible rows plus margins, in a ring of slots. When the focus leaves the
 * visible rows, the window moves, resync releases the items that left it and requests the new
 * ones, from the owner by event or from a template record. Arriving items enter through
 * lp_set_items and lp_add_item. Margins, slots and window must be computed in that order, and
 * releases come before requests.
 */
#include "objui/panels/list_panel.h"

#include <algorithm>
#include <cstring>

#include "objui/layouts/layouts.h"
#include "platform/kernel/os_mem.h"

namespace {

constexpr std::uint16_t kPanelHighlightOn = 75, kPanelHighlightOff = 76, kPanelHighlightState = 67;
constexpr ObjWord kItemHighlight = 0x10100;
constexpr std::uint16_t kPropInverse = 0xC00B;

// The placeholder: a descriptor filled in by every construction (always the same) and one
// instance as large as a widget, so that panel code reading a child's id or kind reads zeros.
ClassDescriptor g_dummy_class{};
const MessageMapEntry kDummyMap[] = {{0, nullptr}};
CoreWidget g_dummy_storage{};

Object* dummy() { return &g_dummy_storage.head; }
// A free position holds the placeholder, so the panel can count it as a child. Code that touches a
// child here must ask this first, as the placeholder must not be deleted.
bool empty_slot(const Object* o) { return o == dummy() || o == nullptr; }

ListPanel* self_of(Object* o) { return obj_cast<ListPanel>(o); }
Object* me(ListPanel* l) { return &l->p.w.head; }

// The index of the last item is stored, not the count: -1 is an empty list and gives 0.
std::int32_t item_count(const ListPanel* l) { return l->last + 1; }
// The result is never negative, unlike that of the % operator: mod(-1, 10) is 9. A list without
// items gives 0, so callers need no check against dividing by zero.
std::int32_t mod(std::int64_t x, std::int64_t n) {
  if (n <= 0) return 0;
  return static_cast<std::int32_t>(((x % n) + n) % n);
}

// Cyclic range test: x in [lo, hi] modulo n.
bool in_range(std::int64_t x, std::int64_t lo, std::int64_t hi, std::int64_t n) {
  if (n <= 0) return false;
  x = mod(x, n);
  const std::int64_t l = mod(lo, n);
  // A range longer than the list is cut to one full turn. With n 10, a range from 8 to 11 becomes
  // l 8 and h 1; as h is below l, the range wraps and holds 8, 9, 0 and 1.
  std::int64_t h = std::min(hi, lo + n - 1);
  h = mod(h, n);
  return (l <= x && x <= h) || (h < l && (x >= l || x <= h));
}

bool is_loaded(const ListPanel* l, std::int32_t item) {
  if (l->loaded == 0) return false;
  // A static list does not wrap, so an index outside the list is simply not loaded. In a virtual
  // list the index is taken modulo the count.
  if (!l->is_virtual) return item >= 0 && item <= l->last;
  return in_range(item, l->first_loaded, static_cast<std::int64_t>(l->first_loaded) + l->loaded - 1, item_count(l));
}
bool is_visible(const ListPanel* l, std::int32_t item) {
  if (l->visible == 0) return false;
  return in_range(item, l->top, static_cast<std::int64_t>(l->top) + l->visible - 1, item_count(l));
}

std::uint16_t ring_size(const ListPanel* l) {
  return static_cast<std::uint16_t>(l->margin_before + l->rows + l->margin_after);
}

void notify(ListPanel* l, std::uint16_t code, ObjWord b, ObjWord c) {
  Object_Send(me(l), LISTPANEL_NOTIFY, code, b, c);
}

// The slot whose table entry names the item and is not empty; -1 when none.
int slot_holding(const ListPanel* l, std::int32_t item) {
  // The table entry alone is not enough: the position must also lie within the child count and
  // hold a real widget. The lookup goes by item number and not by ring position, so items can
  // still be found and released after the window has moved.
  if (!l->slots) return -1;
  for (int s = 0; s < l->slot_count && s < l->p.capacity; ++s)
    if (l->slots[s].item == static_cast<std::uint32_t>(item) && s < l->p.count && !empty_slot(l->p.children[s])) return s;
  return -1;
}

// Where item i belongs in the ring.
int ring_slot(const ListPanel* l, std::int32_t item) {
  const std::int32_t S = ring_size(l);
  if (S <= 0) return -1;
  // The distance from the first loaded item, turned by the rotation. With 10 items, first_loaded
  // 8, rotation 2 and a ring of 6, item 1 is at distance 3 and belongs in slot 5.
  return mod(static_cast<std::int64_t>(mod(item - l->first_loaded, item_count(l))) + l->rotation, S);
}

Object* widget_of(ListPanel* l, std::int32_t item) {
  const int s = slot_holding(l, item);
  return s < 0 ? nullptr : l->p.children[s];
}

void highlight(ListPanel* l, Object* item, bool on) {
  // Does nothing while the list's highlight flag is off, in either direction, so a highlight has
  // to be removed before the flag is cleared.
  if (!l->highlight || empty_slot(item)) return;
  // An item that can take widgets is itself a panel and gets input events, so that it can pass the
  // state on to its content. A plain widget gets its fill and inverse properties set instead.
  if (object_handler(item, PANEL_ADD_WIDGET)) {
    ObjUiInputEvent first{on ? kPanelHighlightOn : kPanelHighlightOff, as_widget(item)->id, 0, 0, 0};
    Object_Send1(item, PANEL_INPUT_EVENT, obj_word(&first));
    ObjUiInputEvent second{kPanelHighlightState, as_widget(item)->id, on ? 1u : 0u, 0, 0};
    Object_Send1(item, PANEL_INPUT_EVENT, obj_word(&second));
  } else {
    Object_Send2(item, WIDGET_SET_PROPERTY, PROP_FILL, on ? kItemHighlight : 0);
    Object_Send(item, WIDGET_EVENT, 255, on ? 1 : 0, 0);
    Object_Send2(item, WIDGET_SET_PROPERTY, kPropInverse, on ? 1 : 0);
  }
  Object_Send1(item, WIDGET_INVALIDATE, 1);
}

// --- margins, slots and window ------------------------------------------------------------------

void compute_margins(ListPanel* l) {
  if (!l->is_virtual) {
    l->margin_before = l->margin_after = l->margin;
    return;
  }
  const std::int32_t n = item_count(l), rows = l->rows, m = l->margin;
  // A list that fits in the rows is shown whole and needs no margins.
  if (n <= 0 || n <= rows) {
    l->margin_before = l->margin_after = 0;
  } else if (n >= rows + 2 * m) {
    l->margin_before = l->margin_after = l->margin;
  } else {
    // Too few items for both margins, so the items outside the rows are split and the ring holds
    // each item exactly once. With 4 rows, margin 3 and 9 items, 5 are left over: g is 2 and rest
    // is 3. The larger part goes before the rows when the focus is in their upper half, otherwise
    // after them. The top and visible count used here are those from before compute_window runs.
    const std::int32_t g = (n - rows) / 2, rest = n - rows - g;
    if (l->focus < l->visible / 2 + l->top) {
      l->margin_after = static_cast<std::uint16_t>(g);
      l->margin_before = static_cast<std::uint16_t>(rest);
    } else {
      l->margin_before = static_cast<std::uint16_t>(g);
      l->margin_after = static_cast<std::uint16_t>(rest);
    }
  }
}

// Every loaded item released: event 68 each, widgets deleted; both arrays freed.
void release_all(ListPanel* l) {
  Panel& p = l->p;
  for (int s = 0; s < p.count; ++s) {
    Object* child = p.children[s];
    if (empty_slot(child)) continue;
    const ListSlot entry = l->slots && s < l->slot_count ? l->slots[s] : ListSlot{LIST_SLOT_FREE, 0};
    // The position is emptied before the owner is told, so a lookup made from the owner's handler
    // no longer finds a widget that is about to be deleted. The entry was copied first because its
    // item and value go into the event.
    p.children[s] = dummy();
    if (entry.item != LIST_SLOT_FREE) notify(l, LIST_ITEM_RELEASED, entry.item, entry.value);
    Object_Delete(child);
  }
  os_mem_free(p.children);
  p.children = nullptr;
  p.count = 0;
  p.capacity = 0;
  os_mem_free(l->slots);
  l->slots = nullptr;
  l->slot_count = 0;
}

void make_slots(ListPanel* l, std::uint16_t slots, std::uint8_t count) {
  Panel& p = l->p;
  // At least one element is allocated even for zero slots, so a null pointer can only mean
  // failure. If either array fails, both are dropped and all sizes are zero.
  p.children = static_cast<Object**>(os_mem_alloc(std::max<std::size_t>(slots, 1) * sizeof(Object*)));
  l->slots = static_cast<ListSlot*>(os_mem_alloc(std::max<std::size_t>(slots, 1) * sizeof(ListSlot)));
  if (!p.children || !l->slots) {
    os_mem_free(p.children);
    os_mem_free(l->slots);
    p.children = nullptr;
    l->slots = nullptr;
    p.capacity = p.count = 0;
    l->slot_count = 0;
    return;
  }
  for (std::uint16_t s = 0; s < slots; ++s) {
    p.children[s] = dummy();
    l->slots[s] = {LIST_SLOT_FREE, 0};
  }
  p.capacity = slots;
  p.count = count;
  l->slot_count = slots;
}

void virtual_slots(ListPanel* l) {
  // One slot more than the ring: the superclass appends a new widget at the end, and lp_add_item
  // then moves it to its ring position. The child count therefore stops one short of the capacity,
  // and with 4 rows and margins of 1 there are 7 slots and a count of 6. The cap at 255 keeps the
  // count within its 8 bits.
  const auto slots = static_cast<std::uint16_t>(std::min<int>(ring_size(l) + 1, 255));
  const std::int32_t n = item_count(l);
  const auto count = static_cast<std::uint8_t>(n < l->rows ? std::max(n, 0) : slots - 1);
  make_slots(l, slots, count);
}

void compute_window(ListPanel* l) {
  const std::int32_t n = item_count(l), rows = l->rows, last = l->last;
  if (!l->is_virtual) {
    l->loaded = static_cast<std::uint16_t>(std::max(n, 0));
    l->first_loaded = 0;
    l->rotation = 0;
    if (last >= rows) {
      // A static list longer than its rows starts at the focused item.
      l->top = l->focus;
      l->visible = static_cast<std::uint16_t>(rows);
    } else {
      l->top = 0;
      l->visible = static_cast<std::uint16_t>(std::max(n, 0));
    }
    return;
  }
  l->rotation = 0;
  // An empty list loads nothing but keeps its row count as the visible count.
  if (n <= 0) {
    l->first_loaded = 0;
    l->loaded = 0;
    l->top = 0;
    l->visible = static_cast<std::uint16_t>(rows);
    return;
  }
  if (last < rows) {
    l->first_loaded = 0;
    l->loaded = static_cast<std::uint16_t>(n);
    l->top = 0;
    l->visible = static_cast<std::uint16_t>(n);
    l->margin_before = l->margin_after = 0;
    return;
  }
  l->visible = static_cast<std::uint16_t>(rows);
  l->loaded = ring_size(l);
  const std::int32_t f = l->focus;
  // Chooses the top row from the focus. With 4 rows and last 9, the default mode gives top 0 for
  // focus 3, top 5 for focus 5 and top 6 for focus 7, so the end of the list fills the rows. Mode
  // 1 pulls back only for the last item itself: focus 8 stays on top and the rows wrap to 8, 9, 0,
  // 1.
  switch (l->mode) {
    case 1: l->top = f == last ? last - rows + 1 : f; break;
    case 2: l->top = f < rows - 1 ? 0 : f + rows - 1 > last ? last - rows + 1 : f; break;
    default: l->top = f < rows ? 0 : f + rows - 1 >= last ? last - rows + 1 : f; break;
  }
  // May wrap behind item 0: with top 0, a margin of 2 and 10 items, loading starts at item 8.
  l->first_loaded = mod(static_cast<std::int64_t>(l->top) - l->margin_before, n);
}

// --- requests and releases ------------------------------------------------------------------------

void release(ListPanel* l, std::int32_t first, std::int32_t count) {
  Object_Send2(me(l), LISTPANEL_REMOVE_ITEMS, static_cast<ObjWord>(first), static_cast<ObjWord>(count));
}

void fill_from_template(ListPanel* l, std::int32_t first, std::int32_t count) {
  auto** records = static_cast<const ScreenRecord**>(os_mem_alloc(static_cast<std::size_t>(count) * sizeof(ScreenRecord*)));
  if (!records) return;
  // Every requested item is made from the same record. The pointer array can be freed after the
  // send because lp_set_items reads it during the call.
  for (std::int32_t i = 0; i < count; ++i) records[i] = l->item_template;
  ListItemsRecord r{first, static_cast<std::uint16_t>(count), records};
  Object_Send1(me(l), LISTPANEL_SET_ITEMS, obj_word(&r));
  os_mem_free(records);
}

void request_part(ListPanel* l, std::int32_t first, std::int32_t count) {
  if (l->item_template)
    fill_from_template(l, first, count);
  else
    notify(l, LIST_ITEMS_WANTED, static_cast<ObjWord>(first), static_cast<ObjWord>(count));
}

void request(ListPanel* l, std::int32_t x, std::int32_t n) {
  if (n <= 0 || item_count(l) <= 0) return;
  x = mod(x, item_count(l));
  // A run that passes the end is asked for in two parts, so a single request never wraps. With
  // last 9, 4 items from 8 become 2 from 8 and 2 from 0.
  if (x + n - 1 <= l->last) {
    request_part(l, x, n);
  } else {
    request_part(l, x, l->last - x + 1);
    request_part(l, 0, x + n - 1 - l->last);  // [0, x + n - 2 - last]
  }
}

// All of a run of k items from `from`, stepping by `step`, lie in [lo, lo + len - 1].
bool run_inside(std::int64_t from, int step, std::int32_t k, std::int64_t lo, std::int32_t len, std::int32_t n) {
  for (std::int32_t j = 0; j < k; ++j)
    if (!in_range(from + step * j, lo, lo + len - 1, n)) return false;
  return true;
}
std::int32_t run_length(std::int64_t from, std::int32_t limit, std::int64_t lo, std::int32_t len, std::int32_t n) {
  std::int32_t h = 0;
  while (h < limit && len > 0 && in_range(from + h, lo, lo + len - 1, n)) ++h;
  return h;
}

// After every change of the loaded window: exactly one release, then one request.
void resync(ListPanel* l, std::int32_t a, std::int32_t b, bool up) {
  const std::int32_t n_items = item_count(l), T = ring_size(l);
  const std::int32_t f = l->first_loaded, n = l->loaded;
  // Here a and b are the old window's first item and length, while the list's fields already
  // describe the new one. A negative b means release that many old items and load the whole new
  // window; 0 does the same with a full ring's length.
  if (b < 0) {
    release(l, a, -b);
    request(l, f, n);
    return;
  }
  if (b == 0) {
    release(l, a, T);
    request(l, f, n);
    return;
  }
  // How far the window moved, measured in the direction of the move and around the end of the
  // list.
  const std::int32_t k = up ? mod(static_cast<std::int64_t>(a) - f, n_items) : mod(static_cast<std::int64_t>(f) - a, n_items);
  bool s = true, e = true;
  if (k > LIST_MAX_OVERLAP_MOVE) {
    s = e = false;  // a long move: no overlap is looked for
  } else if (k > 0) {
    const int step = up ? -1 : 1;
    s = run_inside(a, step, k, f, n, n_items);
    e = run_inside(static_cast<std::int64_t>(a) + b - 1, step, k, f, n, n_items);
  }
  // The window moved up and its old start is still loaded. From 1..6 to 0..5 in a ring of 6, h is
  // 5, so item 6 is released and item 0 requested.
  if (s && !e) {
    const std::int32_t h = run_length(a, T, f, n, n_items);
    release(l, mod(static_cast<std::int64_t>(f) + b, n_items), T - h);
    request(l, f, T - h);
  } else if (e && !s) {
    // The window moved down and its old end is still loaded. From 0..5 to 1..6, h is 5 again, so
    // item 0 is released and item 6 requested.
    const std::int32_t h = run_length(f, T, a, b, n_items);
    release(l, a, T - h);
    request(l, mod(static_cast<std::int64_t>(a) + b, n_items), T - h);
  } else if (s && e) {
    // Both ends are still loaded, or the window did not move: nothing is released or requested.
    // The message with count 0 still refreshes the visible count.
    release(l, a, 0);
  } else {
    release(l, a, b);
    request(l, f, n);
  }
}

void move_highlight(ListPanel* l, std::int32_t old_focus) {
  // An item without a widget is skipped. If the newly focused item is still to arrive,
  // lp_set_items highlights it when it does.
  if (Object* w = widget_of(l, old_focus)) highlight(l, w, false);
  if (Object* w = widget_of(l, l->focus)) highlight(l, w, true);
}

void focus_report(ListPanel* l, std::int32_t old_focus) {
  if (old_focus != l->focus) notify(l, LIST_FOCUS_CHANGED, static_cast<ObjWord>(old_focus), static_cast<ObjWord>(l->focus));
}

// --- handlers -------------------------------------------------------------------------------------

ObjWord lp_notify(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  CoreWidget* w = as_widget(self);
  if (!w->container) return 0;
  // The event carries the list's own id, so the container can tell which child is reporting. It
  // lives on the stack and is valid only during the send.
  ObjUiInputEvent e{static_cast<std::uint16_t>(a), w->id, b, c, 0};
  Object_Send1(w->container, PANEL_INPUT_EVENT, obj_word(&e));
  return 1;
}

ObjWord lp_free_id(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ListPanel* l = self_of(self);
  // Takes the lowest id from 1 to 255 that no real child uses; placeholders are skipped. 0 means
  // that none is free.
  for (int id = 1; id < 256; ++id) {
    bool used = false;
    for (int s = 0; s < l->p.count && !used; ++s)
      used = !empty_slot(l->p.children[s]) && as_widget(l->p.children[s])->id == id;
    if (!used) return static_cast<ObjWord>(id);
  }
  return 0;
}

ObjWord lp_add_item(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  ListPanel* l = self_of(self);
  Panel& p = l->p;
  const auto* record = word_ptr<const ScreenRecord>(b);
  if (!record) return 0;
  // The record is copied because its id and flags are changed, and a template record serves many
  // items. The id must be fresh for each of them, and the end mark is cleared since this is a
  // single widget.
  ScreenRecord copy = *record;
  copy.id = static_cast<std::uint16_t>(Object_Send0(self, PANEL_FREE_ID));
  copy.kind &= ~SCREEN_RECORD_LAST;
  const std::uint8_t before = p.count;
  Object_SendSuper(&ListPanel_Class.base, self, PANEL_ADD_WIDGET, 0, obj_word(&copy), c);
  // The child count is the only sign of success that is looked at: if it did not grow, there is no
  // new child to place.
  if (p.count <= before) return 0;
  const int end = p.count - 1;
  Object* child = p.children[end];
  const auto item = static_cast<std::int32_t>(a);
  if (!l->is_virtual) {
    // The panel's capacity may have grown with the new child, so the slot table is brought to the
    // same size before the new position is written.
    if (l->slot_count < p.capacity) {
      auto* grown = static_cast<ListSlot*>(os_mem_alloc(p.capacity * sizeof(ListSlot)));
      if (!grown) return 1;
      for (int s = 0; s < p.capacity; ++s) grown[s] = s < l->slot_count ? l->slots[s] : ListSlot{LIST_SLOT_FREE, 0};
      os_mem_free(l->slots);
      l->slots = grown;
      l->slot_count = p.capacity;
    }
    l->slots[end] = {static_cast<std::uint32_t>(item), 0};
    return 1;
  }
  const int s = ring_slot(l, item);
  if (s < 0 || s >= end || !l->slots) {  // no slot for it: not kept
    p.children[end] = dummy();
    --p.count;
    Object_Delete(child);
    return 0;
  }
  // Moves the widget from the spare end position to its ring slot and gives the end position back.
  // A widget still in that slot is deleted without a release event, which is why resync releases
  // old items before it requests new ones.
  Object* old = p.children[s];
  p.children[s] = child;
  if (!empty_slot(old)) Object_Delete(old);
  p.children[end] = dummy();
  --p.count;
  l->slots[s] = {static_cast<std::uint32_t>(item), 0};
  return 1;
}

ObjWord lp_set_items(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  ListPanel* l = self_of(self);
  const auto* r = word_ptr<const ListItemsRecord>(a);
  if (!r) return 0;
  const std::int32_t n = std::max(item_count(l), 1);
  const std::int32_t lo = r->first, hi = r->first + r->count - 1;
  // Only the two ends are tested: a run with neither of them in the loaded window is turned down
  // as a whole, as happens when the focus has moved on before the owner's answer.
  if (!is_loaded(l, mod(lo, n)) && !is_loaded(l, mod(hi, n))) {
    // With a template the record is the list's own, built on the stack by fill_from_template, so
    // the owner hears nothing of it.
    if (!l->item_template) notify(l, LIST_RECORD_DONE, LISTPANEL_SET_ITEMS, a);
    return 0;
  }
  std::int32_t first_added = -1, added = 0;
  for (std::int32_t j = 0; j < r->count; ++j) {
    const std::int32_t item = mod(static_cast<std::int64_t>(r->first) + j, n);
    // Each item is tested again, because a run may lie only partly in the window. One that is not
    // loaded or has no record is reported as released with value 0.
    if (is_loaded(l, item) && r->records && r->records[j]) {
      const bool got = Object_Send(self, LISTPANEL_ADD_ITEM, static_cast<ObjWord>(item), obj_word(r->records[j]), 0) == 1;
      if (first_added < 0) first_added = item;
      ++added;
      // The focus may have moved here before the item had a widget, so the highlight is set now,
      // and a focus other than 0 is reported as a change from 0.
      if (got && item == l->focus) {
        if (Object* w = widget_of(l, item)) highlight(l, w, true);
        if (l->focus != 0) notify(l, LIST_FOCUS_CHANGED, 0, static_cast<ObjWord>(l->focus));
      }
    } else {
      notify(l, LIST_ITEM_RELEASED, static_cast<ObjWord>(item), 0);
    }
  }
  if (!l->item_template) notify(l, LIST_RECORD_DONE, LISTPANEL_SET_ITEMS, a);
  notify(l, LIST_ITEMS_ADDED, static_cast<ObjWord>(first_added), static_cast<ObjWord>(added));
  if (!l->variable) l->visible = static_cast<std::uint16_t>(std::min<int>(l->rows, l->p.count));
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}

ObjWord lp_remove_item(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  ListPanel* l = self_of(self);
  const auto item = static_cast<std::int32_t>(a);
  const int s = slot_holding(l, item);
  if (s < 0) return 0;
  // The value is read from the table here, before the next message frees the entry.
  notify(l, LIST_ITEM_RELEASED, static_cast<ObjWord>(item), l->slots[s].value);
  // Must come before the placeholder is put in: lp_free_slot finds the entry through slot_holding,
  // which passes over empty positions. The child count stays as it is, so the position can be
  // filled again.
  Object_Send1(self, LISTPANEL_FREE_SLOT, static_cast<ObjWord>(item));
  Object* child = l->p.children[s];
  l->p.children[s] = dummy();
  Object_Delete(child);
  return 1;
}

ObjWord lp_remove_items(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  ListPanel* l = self_of(self);
  const auto first = static_cast<std::int32_t>(a), n = static_cast<std::int32_t>(b);
  for (std::int32_t i = 0; i < n; ++i)
    Object_Send1(self, LISTPANEL_REMOVE_ITEM, static_cast<ObjWord>(l->last < 0 ? 0 : mod(static_cast<std::int64_t>(first) + i, item_count(l))));
  if (!l->variable) l->visible = static_cast<std::uint16_t>(std::min<int>(l->rows, l->p.count));
  return 1;
}

ObjWord lp_free_slot(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  ListPanel* l = self_of(self);
  const int s = slot_holding(l, static_cast<std::int32_t>(a));
  if (s < 0) return 0;
  l->slots[s] = {LIST_SLOT_FREE, 0};
  return 1;
}

ObjWord lp_set_value(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  ListPanel* l = self_of(self);
  const int s = slot_holding(l, static_cast<std::int32_t>(a));
  if (s < 0) return 0;
  // The value stays with the item until it is released, and goes back to the owner in the release
  // event.
  l->slots[s] = {static_cast<std::uint32_t>(a), b};
  return 1;
}

ObjWord lp_get_value(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  ListPanel* l = self_of(self);
  const int s = slot_holding(l, static_cast<std::int32_t>(a));
  const ObjWord v = s < 0 ? 0 : l->slots[s].value;
  // The answer goes out both as an event and as the return value; an item that is not held gives
  // 0.
  notify(l, LIST_VALUE_ANSWER, a, v);
  return v;
}

ObjWord lp_move_focus(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  ListPanel* l = self_of(self);
  const auto d = static_cast<std::int32_t>(a);
  const std::int32_t L = l->last, old = l->focus, rows = l->rows;
  const std::int64_t target = static_cast<std::int64_t>(old) + d;
  // Reported in every mode, also in those where the focus then wraps, but not for a list of fewer
  // than two items.
  if ((target < 0 || target > L) && L > 0) notify(l, LIST_CROSSED_END, 0, 0);
  // Mode 0 ignores a step that would leave the list and does not shorten it: from 8 with last 9, a
  // step of 3 leaves the focus at 8. The other modes wrap, so it goes to 1.
  if (l->mode == 0) {
    if (target >= 0 && target <= L) l->focus = static_cast<std::int32_t>(target);
  } else {
    l->focus = L < 0 ? 0 : mod(target, L + 1);
  }
  const bool up = d < 0;
  const std::int32_t a_old = l->first_loaded, b_old = l->loaded;
  if (!is_visible(l, l->focus) || (l->variable && !l->laid_out)) {
    // A focus moving up appears in the top row and one moving down in the bottom row; mode 2 turns
    // this round, so each move past the edge shows almost a full set of new rows. With 4 rows,
    // going from 3 to 4 gives top 1 in mode 0 and top 4 in mode 2.
    const bool focus_on_top = (l->mode == 2) ? !up : up;
    std::int32_t top = focus_on_top ? l->focus : l->focus - rows + 1;
    if (!focus_on_top && l->variable) {
      // For rows of their own height, rows is twice the layout's cell count, so half of it is the
      // usual number on screen. The visible count is set wide here, and lp_draw narrows it to what
      // fits.
      top = l->focus - rows / 2 + 1;
      l->visible = static_cast<std::uint16_t>(rows);
    }
    if (l->mode == 0)
      top = std::max(0, std::min(top, l->variable ? L - rows / 2 + 1 : L - rows + 1));
    else
      top = L < 0 ? 0 : mod(top, L + 1);
    l->top = top;
  }
  if (L + 1 <= rows) l->top = 0;
  if (l->is_virtual && item_count(l) > 0) {
    const std::int32_t N = item_count(l);
    l->first_loaded = mod(static_cast<std::int64_t>(l->top) - l->margin_before, N);
    const std::int32_t S = std::max<std::int32_t>(ring_size(l), 1);
    const std::int32_t k = up ? mod(static_cast<std::int64_t>(a_old) - l->first_loaded, N)
                              : mod(static_cast<std::int64_t>(l->first_loaded) - a_old, N);
    // The rotation follows the window, so items that stay loaded keep their slots. In a ring of 6,
    // item 5 is in slot 5; after one step down first_loaded and rotation are both 1, and 4 + 1 is
    // still 5. The new item 6 gets slot 0, which item 0 has left.
    l->rotation = static_cast<std::uint32_t>(mod(static_cast<std::int64_t>(l->rotation) + (up ? -k : k), S));
  }
  resync(l, a_old, b_old, up);
  move_highlight(l, old);
  focus_report(l, old);
  // Until the next draw the visible rows are only an estimate for rows of their own height, so
  // another move before it works out the top again.
  l->laid_out = 0;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}

// Callers pass 0 or a negative b, which takes resync past its search for overlap.
void reload_whole(ListPanel* l, std::int32_t a_old, std::int32_t b) { resync(l, a_old, b, false); }

ObjWord lp_focus_first(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ListPanel* l = self_of(self);
  if (!l->is_virtual) return 0;
  const std::int32_t old = l->focus, a_old = l->first_loaded;
  l->focus = 0;
  l->top = 0;
  const std::int32_t N = item_count(l);
  if (N > 0) {
    l->first_loaded = mod(-static_cast<std::int64_t>(l->margin_before), N);
    if (l->last >= l->rows - 1 || l->variable) {
      l->loaded = ring_size(l);
      l->visible = l->rows;
    } else {
      l->loaded = l->visible = static_cast<std::uint16_t>(N);
    }
  } else {
    l->first_loaded = 0;
    l->loaded = 0;
  }
  // Resetting the rotation gives items other slots, so the whole window is released and requested
  // again, even where old and new overlap.
  l->rotation = 0;
  reload_whole(l, a_old, 0);
  move_highlight(l, old);
  focus_report(l, old);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}

// Margins, slots and window from the fields, and the whole window asked for again.
void rebuild(ListPanel* l, std::int32_t a_old, std::int32_t b_old) {
  // The slot count depends on the margins, and so does the window. The request comes last, since a
  // template or a prompt owner fills the slots during that call.
  compute_margins(l);
  if (l->is_virtual) virtual_slots(l);
  compute_window(l);
  reload_whole(l, a_old, b_old);
}

ObjWord lp_reset(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  ListPanel* l = self_of(self);
  const auto last = static_cast<std::int32_t>(a);
  auto focus = static_cast<std::int32_t>(b);
  // A focus beyond the last item is refused. An empty list therefore needs -1 for both values:
  // last -1 with focus 0 is turned down.
  if (last < focus) return 0;
  if (focus < 0) focus = 0;
  const std::int32_t a_old = l->first_loaded, b_old = l->loaded;
  // The old items go while the table still names them. The release that resync sends later finds
  // nothing left and only the request has an effect.
  release_all(l);
  l->last = last;
  l->focus = focus;
  if (l->is_virtual && last < 0) {
    l->last = -1;
    l->focus = 0;
  }
  if (!l->is_virtual) make_slots(l, 0, 0);
  if (l->is_virtual && l->last >= 0)
    rebuild(l, a_old, -b_old);
  else
    rebuild(l, a_old, 0);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}

ObjWord lp_item_message(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  ListPanel* l = self_of(self);
  const auto item = static_cast<std::int32_t>(a);
  const auto* m = word_ptr<const ListItemMessage>(b);
  Object* w = m && is_loaded(l, item) ? widget_of(l, item) : nullptr;
  if (w) {
    // A message the item has no handler for is wrapped in a widget event, which carries only the
    // first two arguments.
    if (ObjHandler h = object_handler(w, m->message))
      h(w, m->message, m->a, m->b, m->c);
    else
      Object_Send(w, WIDGET_EVENT, m->message, m->a, m->b);
    if (is_visible(l, item)) Object_Send1(w, WIDGET_INVALIDATE, 1);
  }
  // Sent whether or not the item was found, and after the last use of the record.
  notify(l, LIST_RECORD_DONE, LISTPANEL_ITEM_MESSAGE, b);
  return w ? 1 : 0;
}

ObjWord list_property(ListPanel* l, std::uint16_t id, bool* handled) {
  *handled = true;
  switch (id) {
    case PROP_LIST_LAST: return static_cast<ObjWord>(l->last);
    case PROP_LIST_FOCUS: return static_cast<ObjWord>(l->focus);
    case PROP_LIST_TEMPLATE: return obj_word(l->item_template);
    case PROP_LIST_VIRTUAL: return l->is_virtual;
    case PROP_LIST_HIGHLIGHT: return l->highlight;
    case PROP_LIST_MODE: return l->mode;
    case PROP_LIST_MARGIN: return l->margin;
    case PROP_LIST_VARIABLE: return l->variable;
    default: *handled = false; return 0;
  }
}

ObjWord lp_get_property(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  bool handled = false;
  // A separate flag tells whether the id was one of the list's own, because 0 is a valid value for
  // these properties.
  const ObjWord v = list_property(self_of(self), static_cast<std::uint16_t>(a), &handled);
  return handled ? v : Object_SendSuper(&ListPanel_Class.base, self, id, a, b, c);
}

ObjWord lp_report_property(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  // Asks through the message, so properties answered by the superclass can be reported too.
  const ObjWord v = Object_Send1(self, WIDGET_GET_PROPERTY, a);
  notify(self_of(self), LIST_PROPERTY_REPORT, a & 0xFFFF, v);
  return 0;
}

void set_focus_directly(ListPanel* l, std::int32_t value) {
  const std::int32_t old = l->focus, a_old = l->first_loaded, b_old = l->loaded;
  const std::int32_t F = std::max(0, std::min(value, l->last));
  l->focus = F;
  if (!is_visible(l, F)) {
    std::int32_t top = F;
    // Too few items from the focus to the end to fill the rows, so the top is pulled back: last 9,
    // 4 rows and focus 8 give top 6. Mode 1 keeps the focus on top and lets the rows wrap.
    if (l->mode == 0 && l->last - F + 1 < l->rows) top = l->last - l->rows + 1;
    if (l->mode == 2 && l->last - F + 1 < l->visible) top = l->last - l->visible + 1;
    l->top = std::max(0, top);
  }
  if (l->is_virtual && !is_loaded(l, F) && item_count(l) > 0) {
    l->first_loaded = mod(static_cast<std::int64_t>(l->top) - l->margin_before, item_count(l));
    l->rotation = 0;
  }
  // Virtual: the whole window released and asked for again; static: nothing moves.
  resync(l, a_old, l->is_virtual ? 0 : b_old, false);
  move_highlight(l, old);
  focus_report(l, old);
}

ObjWord lp_set_property(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  ListPanel* l = self_of(self);
  const std::int32_t a_old = l->first_loaded, b_old = l->loaded;
  switch (static_cast<std::uint16_t>(a)) {
    case PROP_LIST_LAST:
      // A static list's length follows from its children and cannot be set.
      if (!l->is_virtual) return 0;
      release_all(l);
      l->last = static_cast<std::int32_t>(b);
      if (l->last < 0) {
        l->last = -1;
        l->focus = 0;
        compute_margins(l);
        virtual_slots(l);
        compute_window(l);
        return 1;
      }
      l->focus = std::min(l->focus, l->last);
      compute_margins(l);
      virtual_slots(l);
      compute_window(l);
      // The steps above only set the fields and make empty slots; this message puts the focus on
      // item 0 and requests the items.
      Object_Send0(self, LISTPANEL_FOCUS_FIRST);
      return 1;
    case PROP_LIST_FOCUS: set_focus_directly(l, static_cast<std::int32_t>(b)); break;
    // Only the pointer is kept, and it is read again at each request, so the record has to outlive
    // its use by the list.
    case PROP_LIST_TEMPLATE: l->item_template = word_ptr<const ScreenRecord>(b); return 0;
    case PROP_LIST_VIRTUAL:
      if ((b != 0) != (l->is_virtual != 0)) {
        release_all(l);
        l->is_virtual = b != 0;
        compute_margins(l);
        if (l->is_virtual)
          virtual_slots(l);
        else
          make_slots(l, 0, 0);
        compute_window(l);
        Object_Send0(self, LISTPANEL_FOCUS_FIRST);
      }
      break;
    case PROP_LIST_HIGHLIGHT:
      if (Object* w = widget_of(l, l->focus)) {
        // Switched on for the moment because highlight does nothing while the flag is off;
        // otherwise an existing highlight could not be taken away.
        l->highlight = 1;
        highlight(l, w, b != 0);
      }
      l->highlight = b != 0;
      break;
    case PROP_LIST_MODE:
      if (b > 2) return 0;
      l->mode = static_cast<std::uint32_t>(b);
      // A step of 0 keeps the focus but sends it through the new mode's rules.
      Object_Send1(self, LISTPANEL_MOVE_FOCUS, 0);
      break;
    case PROP_LIST_MARGIN:
      if (!l->is_virtual) return 0;
      l->margin = static_cast<std::uint16_t>(b);
      release_all(l);
      rebuild(l, a_old, -b_old);
      break;
    case PROP_LIST_VARIABLE: l->variable = b != 0; return 0;
    default: return Object_SendSuper(&ListPanel_Class.base, self, id, a, b, c);
  }
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}

ObjWord deliver(Object* item, std::uint16_t message, ObjWord a1, ObjWord a2, ObjWord a3) {
  if (empty_slot(item)) return 0;
  // The answer is cut to its low 8 bits on both paths, and an item without a widget answers 0.
  if (ObjHandler h = object_handler(item, message)) return h(item, message, a1, a2, a3) & 0xFF;
  return Object_Send(item, WIDGET_EVENT, message, a1, a2) & 0xFF;
}

ObjWord lp_dispatch(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  ListPanel* l = self_of(self);
  const auto* f = word_ptr<const PanelAction>(b);
  if (!f || (f->target != LIST_TO_FOCUSED && f->target != LIST_TO_ITEM && f->target != LIST_TO_VISIBLE))
    return Object_SendSuper(&ListPanel_Class.base, self, id, a, b, c);
  switch (f->target) {
    case LIST_TO_FOCUSED: return deliver(widget_of(l, l->focus), f->message, f->a1, f->a2, f->a3);
    // The first argument names the item here, so the message gets the second and third in its
    // place. For the visible rows the first is left out as well, and the answer is the last row's.
    case LIST_TO_ITEM: return deliver(widget_of(l, static_cast<std::int32_t>(f->a1)), f->message, f->a2, f->a3, 0);
    default: {
      ObjWord answer = 0;
      for (std::uint16_t i = 0; i < l->visible; ++i)
        answer = deliver(widget_of(l, mod(static_cast<std::int64_t>(l->top) + i, std::max(item_count(l), 1))), f->message,
                         f->a2, f->a3, 0);
      return answer;
    }
  }
}

ObjWord lp_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  ListPanel* l = self_of(self);
  if (!l->p.active || !l->p.layout) return obj_word(&kEmptyRect);
  Object* shown[255];
  std::int32_t shown_item[255];
  std::uint8_t n = 0;
  const std::int32_t N = std::max(item_count(l), 1);
  // Rows of their own height: the layout is given a window of rows items (no further than the
  // list's end unless the list wraps) and picks the ones that fit with the focus whole.
  std::int32_t window = l->visible;
  if (l->variable) window = l->mode == 0 ? std::min<std::int32_t>(l->rows, item_count(l) - l->top) : l->rows;
  window = std::min(window, item_count(l));
  std::uint8_t focus_at = 0;
  for (std::int32_t i = 0; i < window && n < 255 && item_count(l) > 0; ++i) {
    const std::int32_t item = mod(static_cast<std::int64_t>(l->top) + i, N);
    // Items still on their way have no widget and are left out, so a position in this array is not
    // an item offset. The item numbers are kept beside it to lead back from one to the other.
    if (Object* w = widget_of(l, item)) {
      if (item == l->focus) focus_at = n;
      shown_item[n] = item;
      shown[n++] = w;
    }
  }
  PanelChildren set{shown, n};
  if (!l->variable || n == 0) {
    const ObjWord r = Object_Send(l->p.layout, LAYOUT_DO, a, 0, obj_word(&set));
    l->laid_out = 1;
    return r;
  }
  ListLayoutDynInfo info{l->last, 0, focus_at, 0, n};
  const ObjWord r = Object_Send(l->p.layout, LAYOUT_DO, a, obj_word(&info), obj_word(&set));
  // The top moves to the first row shown, and the rows shown are the visible ones.
  if (info.first < n) l->top = shown_item[info.first];
  l->visible = std::min<std::uint16_t>(info.count, n);
  l->laid_out = 1;
  return r;
}

ObjWord lp_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  g_dummy_class = {&g_dummy_class, &Object_Class, kDummyMap, 0, 0, "Dummy Class"};
  // Done before the superclass runs, as are the fields below, so that a handler of this list
  // called during its construction finds an empty list and a usable placeholder.
  g_dummy_storage.head.cls = &g_dummy_class;
  ListPanel* l = self_of(self);
  l->slots = nullptr;
  l->slot_count = 0;
  l->loaded = 0;
  l->first_loaded = 0;
  l->rotation = 0;
  l->top = 0;
  l->visible = 0;
  l->laid_out = 0;
  Object_SendSuper(&ListPanel_Class.base, self, id, a, b, c);
  auto prop = [&](std::uint16_t pid, ObjWord fallback) {
    const ObjWord v = widget_property(self, pid);
    return v == PROP_ABSENT ? fallback : v;
  };
  l->last = static_cast<std::int32_t>(prop(PROP_LIST_LAST, static_cast<ObjWord>(-1)));
  l->focus = static_cast<std::int32_t>(prop(PROP_LIST_FOCUS, 0));
  l->item_template = word_ptr<const ScreenRecord>(prop(PROP_LIST_TEMPLATE, 0));
  l->is_virtual = prop(PROP_LIST_VIRTUAL, 0) != 0;
  l->highlight = prop(PROP_LIST_HIGHLIGHT, 0) != 0;
  l->mode = static_cast<std::uint32_t>(std::min<ObjWord>(prop(PROP_LIST_MODE, 0), 2));
  l->margin = static_cast<std::uint16_t>(prop(PROP_LIST_MARGIN, 0));
  l->variable = prop(PROP_LIST_VARIABLE, 0) != 0;
  std::int32_t rows = l->p.layout ? static_cast<std::int32_t>(Object_Send0(l->p.layout, LAYOUT_CELLS)) : 0;
  // Twice the usual rows are kept loaded, so the layout has enough to choose from when rows are
  // low. lp_move_focus halves the number again.
  if (l->variable) rows *= 2;
  // At least 1 even without a layout, so the ring size is never 0.
  l->rows = static_cast<std::uint8_t>(std::clamp(rows, 1, 255));
  Panel& p = l->p;
  if (!l->is_virtual) {
    // The screen record's children are the items, in order.
    l->last = p.count - 1;
    if (l->focus > l->last) l->focus = std::max(l->last, 0);
    l->slots = static_cast<ListSlot*>(os_mem_alloc(std::max<std::size_t>(p.capacity, 1) * sizeof(ListSlot)));
    l->slot_count = l->slots ? p.capacity : 0;
    for (int s = 0; s < l->slot_count; ++s) l->slots[s] = {s < p.count ? static_cast<std::uint32_t>(s) : LIST_SLOT_FREE, 0};
    compute_margins(l);
    compute_window(l);
  } else {
    while (p.count > 0) {  // a virtual list's items come from its owner only
      Object* child = p.children[--p.count];
      Object_Delete(child);
    }
    os_mem_free(p.children);
    p.children = nullptr;
    p.capacity = 0;
    if (l->focus > l->last) l->focus = std::max(l->last, 0);
    compute_margins(l);
    virtual_slots(l);
    // No items are requested during construction: the slots hold placeholders until a later
    // message, such as a reset, loads the window.
    compute_window(l);
  }
  if (Object* w = widget_of(l, l->focus)) highlight(l, w, true);
  return obj_word(self);
}

ObjWord lp_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  // Runs before the superclass so that the release events can still reach the container; the panel
  // is then left with no children.
  release_all(self_of(self));
  return Object_SendSuper(&ListPanel_Class.base, self, id, a, b, c);
}

constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, lp_init},
    {OBJ_DISPOSE, lp_dispose},
    {LISTPANEL_SET_ITEMS, lp_set_items},
    {LISTPANEL_ADD_ITEM, lp_add_item},
    {LISTPANEL_REMOVE_ITEMS, lp_remove_items},
    {LISTPANEL_REMOVE_ITEM, lp_remove_item},
    {LISTPANEL_MOVE_FOCUS, lp_move_focus},
    {LISTPANEL_FOCUS_FIRST, lp_focus_first},
    {LISTPANEL_ITEM_MESSAGE, lp_item_message},
    {LISTPANEL_SET_ITEM_VALUE, lp_set_value},
    {LISTPANEL_GET_ITEM_VALUE, lp_get_value},
    {LISTPANEL_FREE_SLOT, lp_free_slot},
    {LISTPANEL_RESET, lp_reset},
    {LISTPANEL_NOTIFY, lp_notify},
    {PANEL_FREE_ID, lp_free_id},
    {PANEL_DISPATCH, lp_dispatch},
    {WIDGET_GET_PROPERTY, lp_get_property},
    {WIDGET_SET_PROPERTY, lp_set_property},
    {WIDGET_REPORT_PROPERTY, lp_report_property},
    {WIDGET_DRAW, lp_draw},
    {0, nullptr},
};

}  // namespace

// The 20 is the number of entries in kMap without the closing one and must change with it.
const WidgetClass ListPanel_Class = {{&ListPanel_Class.base, &Panel_Class.base, kMap, 20, sizeof(ListPanel), "ListPanel"},
                                     nullptr};

// Its class is filled in when the first list is constructed; before that the placeholder has none.
Object* list_panel_placeholder() { return dummy(); }
