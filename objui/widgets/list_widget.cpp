/*
 * Holds child widgets in a growing array and lays them out, either through a rule object
 * (composite) or as scrolling rows with a focus (list). A composite's draw packs its rectangle and
 * children into a RuleDrawing and sends it to its rule, whereas a list overrides the draw and
 * places the rows itself. Focus moves take the highlight off, change the focus and its row in the
 * view, put the highlight back and invalidate. They also set the report flag, so that the next
 * draw tells the container how many cells it drew. Several handlers answer the address of a static
 * rectangle, so a result must be used or copied before the same handler runs again.
 */
#include "objui/widgets/list_widget.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/objui_services.h"

namespace {

constexpr std::uint16_t kPropItemInset = 0x300A, kPropBottomInset = 0x300B, kPropTopInset = 0x300C;
constexpr std::uint16_t kPropDynamic = PROP_LIST_DYNAMIC, kPropHighlight = 0xC01C;
constexpr std::uint16_t kReportFocus = 92, kReportItems = 93;
constexpr PropWord kFocusFill = 0x10100;

// The leading words of the context passed at creation; c_init reads the second as the container of
// the children.
struct PanelContextView {
  Object* owner;
  Object* enclosing;
};

CompositeWidget* comp_of(Object* o) { return obj_cast<CompositeWidget>(o); }
ListWidget* list_of(Object* o) { return obj_cast<ListWidget>(o); }

void report(Object* self, std::uint16_t code, ObjWord a1, ObjWord a2 = 0) {
  CoreWidget* w = as_widget(self);
  if (!w->container) return;
  ObjUiInputEvent e{code, w->id, a1, a2, 0};
  Object_Send1(w->container, PANEL_INPUT_EVENT, obj_word(&e));
}

// --- the rules ----------------------------------------------------------------------------------

ObjWord rule_draw_down(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  static ByteRect used;
  const auto* d = word_ptr<const RuleDrawing>(a);
  if (!d || d->count == 0) return obj_word(&kEmptyRect);
  // Each child is offered all the space still left and its height is taken off: with 64 rows and
  // two children of 20, the second starts 20 lower with 44 rows, and 40 are used.
  ByteRect free = d->rect;
  for (std::uint8_t i = 0; i < d->count; ++i) {
    const auto* r = word_ptr<const ByteRect>(Object_Send(d->children[i], WIDGET_PAINT_MSG, obj_word(&free), obj_word(&free), c));
    const int h = r ? r->h : 0;
    // A child that fills the rest ends the loop, so later children are not painted and the whole
    // height counts as used.
    if (h >= free.h) {
      free.h = 0;
      break;
    }
    free.y = static_cast<std::uint8_t>(free.y + h);
    free.h = static_cast<std::uint8_t>(free.h - h);
  }
  used = {d->rect.x, d->rect.y, d->rect.w, static_cast<std::uint8_t>(d->rect.h - free.h)};
  return obj_word(&used);
}
// --- the mark and its label --------------------------------------------------------------------

ByteRect paint_in(Object* child, const ByteRect& r) {
  // The answer is copied because it may point to static storage that the next paint overwrites.
  const auto* got = word_ptr<const ByteRect>(Object_Send(child, WIDGET_PAINT_MSG, obj_word(&r), obj_word(&r), 0));
  return got ? *got : kEmptyRect;
}
void rect_op(int x, int y, int w, int h, std::uint16_t op) {
  if (w <= 0 || h <= 0) return;
  // Callers compute in int and may go left of the screen: x = -2 becomes 0 here, where a plain
  // cast to a byte would give 254.
  x = std::max(0, x);
  y = std::max(0, y);
  scr_guard_rect_fill(static_cast<std::uint8_t>(std::min(255, x)), static_cast<std::uint8_t>(std::min(255, y)),
                      static_cast<std::uint8_t>(std::min(255, w)), static_cast<std::uint8_t>(std::min(255, h)), op);
}
int owner_value(Object* owner, std::uint16_t id) {
  if (!owner) return 0;
  const ObjWord v = widget_property(owner, id);
  return v == PROP_ABSENT ? 0 : static_cast<int>(v);
}

// Paints child 0 as the mark and child 1 as the label to its right, then centres the shorter one
// against the taller. The heights are known only after painting, so the shorter child is cleared
// and painted a second time.
ObjWord rule_draw_multi(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  static ByteRect used;
  const auto* d = word_ptr<const RuleDrawing>(a);
  if (!d || d->count < 2 || !d->children[0] || !d->children[1]) return obj_word(&kEmptyRect);
  Object* mark = d->children[0];
  Object* label = d->children[1];
  const ByteRect R = d->rect;
  const int i = owner_value(d->owner, PROP_INSET_LEFT) & 0xFF, e = owner_value(d->owner, PROP_INSET_RIGHT) & 0xFF;
  const bool fill = owner_value(d->owner, PROP_FILL) != 0;
  rect_op(R.x - i, R.y, R.w + e + i, R.h, GFX_OP_CLEAR);
  const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
  // Set ahead of the first paint, so both paints of the mark see it.
  if (language == 16 || language == 25) Object_Send2(mark, WIDGET_SET_PROPERTY, 0xC024, 2);
  ByteRect M = paint_in(mark, R);
  if (fill) {
    rect_op(M.x, M.y, M.w, M.h, GFX_OP_XOR);
    rect_op(R.x - i, R.y, M.w + i, M.h, GFX_OP_XOR);
  }
  // Kept apart from M, which a second paint of the mark replaces.
  const int mh = M.h;
  // The label starts two columns after the mark and leaves one row free above and below: R = {0,
  // 0, 100, 20} and a mark 10 wide give {12, 1, 88, 18}.
  const ByteRect L{static_cast<std::uint8_t>(R.x + M.w + 2), static_cast<std::uint8_t>(R.y + 1),
                   static_cast<std::uint8_t>(std::max(0, R.w - M.w - 2)), static_cast<std::uint8_t>(std::max(0, R.h - 2))};
  rect_op(R.x + M.w + 1, R.y, R.w - M.w - 1, R.h, GFX_OP_CLEAR);
  // The fill must go down before the label is painted over it. It spans the full height for now;
  // the rows below the final row height are cleared at the end.
  if (fill) rect_op(L.x - 1, L.y - 1, L.w + 1, L.h + 2, GFX_OP_OR);
  // Includes the free rows above and below the label, so it compares directly with the mark's
  // height.
  const int lh = paint_in(label, L).h + 2;
  if (mh < lh) {
    rect_op(M.x, M.y, M.w, M.h, GFX_OP_CLEAR);
    // With lh 20 and mh 11 the mark moves down by (20 - 11 - 1) / 2 = 4 rows.
    const int y = R.y + (lh - mh - 1) / 2;
    M = paint_in(mark, {R.x, static_cast<std::uint8_t>(y), R.w, static_cast<std::uint8_t>(std::max(0, R.h - (y - R.y)))});
    if (fill) {
      rect_op(M.x, M.y, M.w, M.h, GFX_OP_XOR);
      rect_op(R.x - i, R.y, i, lh, GFX_OP_XOR);
    }
  } else if (lh < mh) {
    rect_op(L.x - 1, R.y, L.w + 1, mh, GFX_OP_CLEAR);
    // lh - 2 is the label's own height: with mh 20 and lh 12 it moves down by (20 - 10) / 2 = 5
    // rows, and its fill starts one row higher.
    const int y = R.y + (mh - (lh - 2)) / 2;
    if (fill) rect_op(L.x - 1, y - 1, L.w + 1, lh, GFX_OP_OR);
    paint_in(label, {L.x, static_cast<std::uint8_t>(y), L.w, static_cast<std::uint8_t>(std::max(0, R.h - (y - R.y)))});
  }
  auto* rule = obj_cast<CompMultiSelection>(self);
  rule->mark_height = static_cast<std::uint8_t>(mh);
  rule->label_height = static_cast<std::uint8_t>(std::min(255, lh));
  // The taller of the two, but no more than the rectangle holds.
  const int row = std::min<int>(R.h, std::max(mh, lh));
  rect_op(R.x, R.y + row, R.w, R.h - row, GFX_OP_CLEAR);
  used = {R.x, R.y, R.w, static_cast<std::uint8_t>(row)};
  return obj_word(&used);
}

// CompDown keeps no state, so one object serves all: its map answers OBJ_NEW with this object and
// ignores OBJ_DELETE. Composites can therefore create and delete their rule without knowing that
// it is shared.
Object g_compdown{&CompDown_Class};
ObjWord compdown_new(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) { return obj_word(&g_compdown); }
ObjWord rule_nothing(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) { return obj_word(&kEmptyRect); }

// --- the composite --------------------------------------------------------------------------------

void grow(CompositeWidget* c, std::uint8_t capacity) {
  auto** heap = static_cast<Object**>(os_mem_alloc(capacity * sizeof(Object*)));
  if (c->count) std::memcpy(heap, c->children, c->count * sizeof(Object*));
  // The inline array is part of the widget, so only an array from an earlier growth goes back to
  // the heap. The new capacity must be at least the current count, or the copy above would
  // overrun.
  if (c->children != c->inline_children) os_mem_free(c->children);
  c->children = heap;
  c->capacity = capacity;
}

// Reads a record whose words are reused as composite_record packs them: the property word is the
// number of children, the panel word their records and the target word the rule's class.
ObjWord c_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord c) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  CompositeWidget* cw = comp_of(self);
  // The children array first: WIDGET_SET_LANGUAGE of the core's init walks it.
  cw->count = 0;
  cw->capacity = COMPOSITE_INLINE;
  cw->children = cw->inline_children;
  cw->layout = nullptr;
  // The last word is 0 because the record's property word holds a count here and must not be
  // followed as a pointer.
  Object_SendSuper(&CompositeWidget_Class.base, self, id, r ? r->kind : 0, r ? r->id : 0, 0);
  const auto count = r ? static_cast<std::uint8_t>(obj_word(r->properties)) : std::uint8_t{0};
  const auto* kids = r ? reinterpret_cast<const ScreenRecord*>(r->panel) : nullptr;
  if (count > COMPOSITE_INLINE) grow(cw, count);
  const auto* x = word_ptr<const PanelContextView>(c);
  for (std::uint8_t i = 0; kids && i < count; ++i) {
    Object* child = Object_New(kids[i].cls, nullptr, obj_word(&kids[i]), c);
    // A child that can't be made is skipped without leaving a gap, so the children after it get
    // lower indices than in the record.
    if (!child) continue;
    // Children report straight to the enclosing object and not to the composite, which ignores
    // PANEL_INPUT_EVENT.
    as_widget(child)->container = x ? x->enclosing : nullptr;
    cw->children[cw->count++] = child;
  }
  // Only a plain composite takes its rule from the target word. In a derived class the word can
  // mean something else, as in a list, where it points to the ListParameters, so CompDown is used.
  const auto* rule = r && object_class(self) == &CompositeWidget_Class.base ? word_ptr<const ClassDescriptor>(r->target_index) : nullptr;
  cw->rule = Object_New(rule ? rule : &CompDown_Class);
  return obj_word(self);
}

ObjWord c_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  CompositeWidget* cw = comp_of(self);
  if (cw->rule) Object_Delete(cw->rule);
  cw->rule = nullptr;
  for (std::uint8_t i = 0; i < cw->count; ++i) Object_Delete(cw->children[i]);
  cw->count = 0;
  if (cw->children != cw->inline_children) os_mem_free(cw->children);
  // Points back to the inline array, so the superclass's dispose can't meet the freed one.
  cw->children = cw->inline_children;
  return Object_SendSuper(&CompositeWidget_Class.base, self, id, a, b, c);
}

ObjWord c_count(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return comp_of(self)->count; }

// Makes a child from record a and puts it at index b; an index at or past the end appends. The
// answer is 0 whether or not it worked, so a caller has to compare the count before and after, as
// the list does.
ObjWord c_insert(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  CompositeWidget* cw = comp_of(self);
  const auto* r = word_ptr<const ScreenRecord>(a);
  // The count is one byte, so 255 children are the limit.
  if (!r || !r->cls || cw->count == 255) return 0;
  if (cw->count == cw->capacity) grow(cw, static_cast<std::uint8_t>(std::min(255, cw->capacity + COMPOSITE_GROW_BY)));
  Object* child = Object_New(r->cls, nullptr, a, 0);
  if (!child) return 0;
  if (b >= cw->count) {
    as_widget(child)->container = cw->w.container;
    cw->children[cw->count++] = child;
  } else {
    // The ranges overlap, hence memmove: with 5 children and b = 2, three pointers move up from
    // index 2 to 3.
    std::memmove(&cw->children[b + 1], &cw->children[b], (cw->count - b) * sizeof(Object*));
    cw->children[b] = child;
    ++cw->count;
    as_widget(child)->container = self;
  }
  // Gives the newcomer the kind and the layout that c_style handed to the children already
  // present.
  Object_Send(child, WIDGET_SET_STYLE, 0, cw->w.kind, obj_word(cw->layout));
  return 0;
}

ObjWord c_remove(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  CompositeWidget* cw = comp_of(self);
  if (a >= cw->count) return 0;
  Object* child = cw->children[a];
  // The array is closed up and the count lowered before the child is deleted, so a walk over the
  // children during the delete does not meet it. Removing the last one moves 0 bytes.
  std::memmove(&cw->children[a], &cw->children[a + 1], (cw->count - a - 1) * sizeof(Object*));
  --cw->count;
  Object_Delete(child);
  return 0;
}

ObjWord c_child_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  CompositeWidget* cw = comp_of(self);
  // b points to three words, the arguments of the event; every child with the wanted id gets it,
  // so duplicate ids all receive it.
  const auto* e = word_ptr<const ObjWord>(b);
  for (std::uint8_t i = 0; e && i < cw->count; ++i)
    if (as_widget(cw->children[i])->id == static_cast<std::uint8_t>(a)) Object_Send(cw->children[i], WIDGET_EVENT, e[0], e[1], e[2]);
  return 0;
}

ObjWord c_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  CompositeWidget* cw = comp_of(self);
  const auto* r = word_ptr<const ByteRect>(a);
  if (!r || !cw->rule) return obj_word(&kEmptyRect);
  // The children array is lent to the rule, not copied, and the owner is passed so that the rule
  // can read insets and fill from it.
  RuleDrawing d{*r, *r, cw->count, cw->children, self};
  return Object_Send(cw->rule, RULE_DRAW, obj_word(&d), 0, c);
}

ObjWord c_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  CompositeWidget* cw = comp_of(self);
  // The number in a picks the operation and b and c shift down to be its arguments. Event 4 is
  // meant for the rule and 255 goes to all children; the list uses 255 with 1 or 0 when it
  // highlights an item or clears it.
  switch (a) {
    case 0: return Object_Send(self, COMPOSITE_INSERT, b, c, 0);
    case 1: return Object_Send1(self, COMPOSITE_REMOVE, b);
    case 2: return cw->count;
    case 3: return Object_Send(self, COMPOSITE_CHILD_EVENT, b, c, 0);
    case 4: return cw->rule ? Object_Send(cw->rule, WIDGET_EVENT, 4, b, c) : 0;
    case 255:
      for (std::uint8_t i = 0; i < cw->count; ++i) Object_Send(cw->children[i], WIDGET_EVENT, 255, b, c);
      return 0;
    default: return 0;
  }
}

ObjWord c_focus(Object* self, std::uint32_t id, ObjWord a, ObjWord, ObjWord) {
  CompositeWidget* cw = comp_of(self);
  for (std::uint8_t i = 0; i < cw->count; ++i) Object_Send1(cw->children[i], id, a);
  return 0;
}
ObjWord c_language(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  CompositeWidget* cw = comp_of(self);
  for (std::uint8_t i = 0; i < cw->count; ++i) Object_Send1(cw->children[i], id, a);
  // Children first, then the composite itself. During c_init this runs over an empty array,
  // because the count is already 0.
  return Object_SendSuper(&CompositeWidget_Class.base, self, id, a, b, c);
}
ObjWord c_style(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&CompositeWidget_Class.base, self, id, a, b, c);
  CompositeWidget* cw = comp_of(self);
  // Remembered for children inserted later.
  cw->layout = word_ptr<Object>(c);
  for (std::uint8_t i = 0; i < cw->count; ++i) Object_Send(cw->children[i], id, a, b, c);
  return 0;
}

// --- the list ---------------------------------------------------------------------------------------

std::uint8_t rows_of(ListWidget* l) {
  const std::uint8_t n = l->c.count;
  // An empty list counts as many rows as it shows. Otherwise only complete rows count: 7 items in
  // 2 columns make 3 rows.
  return n == 0 ? l->shown_rows : static_cast<std::uint8_t>(n / std::max<std::uint8_t>(1, l->columns));
}
// A list showing a single row is not highlighted, since its one visible row is the focus anyway.
bool highlighting(ListWidget* l) { return l->highlight && l->shown_rows > 1; }
Object* item(ListWidget* l, int i) { return i >= 0 && i < l->c.count ? l->c.children[i] : nullptr; }

// Writes one property list of insets inside the list widget and makes it the style of every item.
// It has to run again after items are added or given another style, or those items keep other
// insets.
void build_insets(Object* self) {
  ListWidget* l = list_of(self);
  auto v = [&](std::uint16_t id) {
    const ObjWord x = widget_property(self, id);
    return static_cast<std::uint16_t>(x == PROP_ABSENT ? 0 : x);
  };
  const std::uint16_t side = v(kPropItemInset);
  // Top and bottom insets apply only if at least two rows are shown; a single row gets 0 for both.
  const bool two = l->shown_rows >= 2;
  // The count word: itself and four packed properties.
  l->insets[0] = 5;
  l->insets[1] = prop_packed(PROP_INSET_LEFT, side);
  l->insets[2] = prop_packed(PROP_INSET_RIGHT, side);
  l->insets[3] = prop_packed(PROP_INSET_TOP, two ? v(kPropTopInset) : 0);
  l->insets[4] = prop_packed(PROP_INSET_BOTTOM, two ? v(kPropBottomInset) : 0);
  for (std::uint8_t i = 0; i < l->c.count; ++i) {
    CoreWidget* w = as_widget(l->c.children[i]);
    w->style = l->insets;
    // Drops the cached insets, and the mask below the items' own ones, so that the next lookup
    // finds the shared values.
    w->inset_top = w->inset_bottom = w->inset_left = w->inset_right = WIDGET_NOT_CACHED;
    w->local_mask = static_cast<std::uint8_t>(w->local_mask & ~(WIDGET_LOCAL_INSET_TOP | WIDGET_LOCAL_INSET_BOTTOM |
                                                                 WIDGET_LOCAL_INSET_LEFT | WIDGET_LOCAL_INSET_RIGHT));
  }
}

ObjWord l_unhighlight(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ListWidget* l = list_of(self);
  if (!highlighting(l)) return 0;
  // Clears every item rather than tracking which one is lit, so it can be called at any time, even
  // after the focus number has changed.
  for (std::uint8_t i = 0; i < l->c.count; ++i) {
    Object_Send(l->c.children[i], WIDGET_EVENT, 255, 0, 0);
    Object_Send2(l->c.children[i], WIDGET_SET_PROPERTY, PROP_FILL, 0);
  }
  return 0;
}
void highlight_focus(Object* self) {
  ListWidget* l = list_of(self);
  if (!highlighting(l)) return;
  if (Object* f = item(l, l->focus)) {
    // Lights the focus item but leaves an earlier one lit, so callers send LIST_UNHIGHLIGHT first.
    Object_Send(f, WIDGET_EVENT, 255, 1, 0);
    Object_Send2(f, WIDGET_SET_PROPERTY, PROP_FILL, kFocusFill);
  }
}
void place_top(ListWidget* l, std::uint8_t rows) {
  int top = l->focus - l->focus_row;
  // The view may run round the end: with 5 rows, focus 0 and focus row 2, the top is -2 + 5 = 3,
  // and rows 3, 4 and 0 are shown.
  if (top < 0) top += rows;
  l->top_row = static_cast<std::uint8_t>(top);
}

// Moves the focus down one row and answers the new focus. The old item gets WIDGET_FOCUS 2 before
// the change and the new one 1 after it, so old must be saved first.
ObjWord l_next(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ListWidget* l = list_of(self);
  const std::uint8_t rows = rows_of(l);
  const std::uint8_t old = l->focus;
  l->report = 1;
  Object_Send0(self, LIST_UNHIGHLIGHT);
  if (Object* f = item(l, old)) Object_Send1(f, WIDGET_FOCUS, 2);
  int focus = l->focus + 1, row = l->focus_row + 1;
  // Adds up the moves since the last fit; a positive sum tells draw_dynamic that the focus went
  // down.
  ++l->direction;
  // From row 4 of 5 the focus goes to 0 with wrapping and stays at 4 without.
  if (focus >= rows) focus = l->wrap ? 0 : std::max(0, rows - 1);
  l->focus = static_cast<std::uint8_t>(focus);
  highlight_focus(self);
  const std::uint8_t v = std::min(rows, l->shown_rows);
  // Past the bottom of the view, the focus stays on the bottom row while the list scrolls under it
  // (3 shown of 5: row 2 to 3, back to 2). If all rows fit, it goes to the top row.
  if (row >= v) row = rows > l->shown_rows ? l->shown_rows - 1 : 0;
  if (focus == old && !l->wrap) row = l->focus_row;  // a non-wrapping end stays
  l->focus_row = static_cast<std::uint8_t>(std::max(0, row));
  // True when the list has at least as many rows as the view; a shorter one keeps its top.
  if (v == l->shown_rows) place_top(l, rows);
  if (Object* f = item(l, l->focus)) Object_Send1(f, WIDGET_FOCUS, 1);
  // Also sent at an end that does not wrap, with both words equal.
  report(self, LIST_FOCUS_MOVED, old, l->focus);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return l->focus;
}

// The mirror of l_next: the focus climbs within the view first, and the list scrolls once the
// focus is on the top row.
ObjWord l_prev(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ListWidget* l = list_of(self);
  const std::uint8_t rows = rows_of(l);
  const std::uint8_t old = l->focus;
  l->report = 1;
  Object_Send0(self, LIST_UNHIGHLIGHT);
  if (Object* f = item(l, old)) Object_Send1(f, WIDGET_FOCUS, 2);
  --l->direction;
  const bool at_first = l->focus == 0;
  l->focus = at_first ? (l->wrap ? static_cast<std::uint8_t>(std::max(0, rows - 1)) : 0) : static_cast<std::uint8_t>(l->focus - 1);
  highlight_focus(self);
  if (l->focus_row > 0 && !(at_first && !l->wrap))
    --l->focus_row;
  else if (l->focus_row == 0)
    l->focus_row = rows > l->shown_rows ? 0 : static_cast<std::uint8_t>(std::max(0, rows - 1));
  // At an end that does not wrap, the first row must stay at the top of the view.
  if (at_first && !l->wrap) l->focus_row = 0;
  if (rows >= l->shown_rows) place_top(l, rows);
  if (Object* f = item(l, l->focus)) Object_Send1(f, WIDGET_FOCUS, 1);
  report(self, LIST_FOCUS_MOVED, old, l->focus);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return l->focus;
}

// After a jump of the focus or a change of the items a dynamic view is fitted afresh.
void restart_view(ListWidget* l) {
  if (!l->dynamic) return;
  l->direction = 0;
  l->free_height = 0;
  l->report = 1;
}

// A remainder that is not negative, unlike the plain % of a negative number: -1 in 5 rows gives 4.
// An empty ring gives 0 instead of dividing by zero.
int wrap_mod(int x, int n) { return n <= 0 ? 0 : ((x % n) + n) % n; }
// x inside the range from a to b running round the end of n rows.
bool in_ring(int x, int a, int b, int n) { return wrap_mod(x - a, n) <= wrap_mod(b - a, n); }

ByteRect paint_cell(Object* self, int index, const ByteRect& R, int dx, int y, int h, ObjWord flag) {
  ListWidget* l = list_of(self);
  // The cell reaches from its column offset to the right edge of R, not just to the next column.
  ByteRect cell{static_cast<std::uint8_t>(R.x + dx), static_cast<std::uint8_t>(std::min(255, y)),
                static_cast<std::uint8_t>(std::max(0, R.w - dx)), static_cast<std::uint8_t>(std::clamp(h, 0, 255))};
  // The highlight is renewed only for a real draw of the focus; measuring leaves the items' fill
  // alone.
  if (flag == 0 && index == l->focus && l->shown_rows > 1) {
    Object_Send0(self, LIST_UNHIGHLIGHT);
    highlight_focus(self);
  }
  const auto* got = word_ptr<const ByteRect>(Object_Send(l->c.children[index], WIDGET_PAINT_MSG, obj_word(&cell), obj_word(&cell), flag));
  return got ? *got : kEmptyRect;
}

// Rows as tall as their tallest item: measured without drawing, fitted so that the focus row is
// whole on the screen (from the top down, or from the focus up after a move down), then drawn.
ObjWord draw_dynamic(Object* self, const ByteRect& R) {
  static ByteRect used;
  ListWidget* l = list_of(self);
  const int rows = rows_of(l), n = l->c.count, v = l->shown_rows;
  used = R;
  if (n == 0 || rows == 0) return obj_word(&used);
  // The first row offset acts as a top margin; the offsets of later rows are not used because the
  // heights vary.
  const int offset0 = l->params.row_offsets ? l->params.row_offsets[0] : 0;
  const int room = R.h - offset0;
  int top = l->top_row, fitted = 1, free = 0;
  // Measures at most one row more than the last draw showed, within the view, the list and the
  // height array. With 4 shown, 2 drawn and 10 rows that is 3, so the view can grow by one row per
  // draw.
  int k = std::min({v, l->rows_drawn + 1, rows, int{LIST_DYNAMIC_ROWS_MAX}});
  std::array<int, LIST_DYNAMIC_ROWS_MAX> height{};
  auto row_height = [&](int row) {
    int h = 0;
    for (int col = 0; col < l->columns; ++col) {
      const int dx = l->params.column_offsets ? l->params.column_offsets[col] : col * (R.w / l->columns);
      const int index = wrap_mod(row * l->columns + col, n);
      h = std::max<int>(h, paint_cell(self, index, R, dx, R.y + offset0, room, 1).h);
    }
    return h;
  };
  auto measure = [&] {
    for (int i = 0; i < k; ++i) height[i] = row_height(wrap_mod(top + i, rows));
    // Wipes the old picture, because the rows may now lie at other heights.
    rect_op(R.x, R.y - 1, R.w, R.h, GFX_OP_CLEAR);
  };
  // Whole rows from the top down; the top steps down (losing a measured row) until the focus
  // row is among them. A focus beyond what was measured starts the view at the focus.
  auto fit_down = [&] {
    if (wrap_mod(l->focus - top, rows) >= k) top = l->focus;
    measure();
    int first = 0;
    // With room 40, heights 20, 15 and 10 and the focus on the third row, the first pass fits two
    // rows and misses the focus. Starting one row lower fits 15 + 10 and includes it, so the top
    // moves down by one.
    while (first < k) {
      int left = room, count = 0;
      while (first + count < k && left - height[first + count] >= 0) left -= height[first + count++];
      if (wrap_mod(l->focus - (top + first), rows) < count) {
        fitted = count;
        // Space counts as free only if another measured row was there and did not fit.
        free = first + count < k ? left : 0;
        top = wrap_mod(top + first, rows);
        return;
      }
      ++first;
    }
    top = l->focus;  // not even the focus row fits whole: it is shown cut
    fitted = 1;
    free = 0;
  };
  // From the focus row up, as many rows as fit; the highest becomes the top.
  auto fit_up = [&] {
    // Places the focus last among the k measured rows: focus 4 and k = 3 give a top of 2, and
    // height[k - 1] belongs to the focus. If just two of them fit, the top becomes 3.
    top = wrap_mod(l->focus + 1 - k, rows);
    measure();
    int left = room, count = 0;
    while (count < k && left - height[k - 1 - count] >= 0) left -= height[k - 1 - count++];
    // At least the focus row is kept, even if it has to be cut.
    fitted = std::max(1, count);
    free = count < k ? std::max(0, left) : 0;
    top = wrap_mod(l->focus + 1 - fitted, rows);
  };
  if (v < 2) {
    // A single shown row needs no fitting: it is the focus row.
    top = l->focus;
  } else {
    bool up = false, down = false;
    // The view is moved only for a pending focus change and only if some rows were off the screen.
    if (l->report && l->rows_drawn < rows) {
      const int p = l->prev_top, m = l->focus_last, d = l->rows_drawn, f = l->focus;
      // p to p + d - 1 is the ring of rows last drawn, split at the old focus m. A move counts as
      // leaving the view if it lands outside its own part of the ring. With rows 3 to 5 drawn of
      // 10, going from 5 to 6 fits from 6 upward, going from 3 to 2 makes 2 the top, and going
      // from 3 to 4 keeps the top at 3.
      up = l->direction < 0 && (in_ring(f, m, p + d - 1, rows) || !in_ring(f, p, m, rows));
      down = l->direction > 0 && (in_ring(f, p, m, rows) || !in_ring(f, m, p + d - 1, rows));
      if (up) top = f;
      else if (!down) top = p;
    }
    if (down)
      fit_up();
    else
      fit_down();
    // Saved only for a focus change, so a plain redraw does not shift the reference for the next
    // move.
    if (l->report) {
      l->prev_top = static_cast<std::uint8_t>(top);
      l->focus_last = l->focus;
      l->direction = 0;
    }
  }
  l->top_row = static_cast<std::uint8_t>(top);
  // Derived from the fitted top, which replaces the row that l_next or l_prev assumed.
  l->focus_row = static_cast<std::uint8_t>(wrap_mod(l->focus - top, rows));
  l->free_height = static_cast<std::uint8_t>(std::clamp(v > 1 ? free : 0, 0, 255));
  // The free height is taken off, so no cut piece of the row that did not fit shows at the bottom.
  int y = R.y + offset0, avail = R.h - l->free_height - offset0, cells = 0;
  for (int r = 0; r < fitted; ++r) {
    int tallest = 0;
    for (int col = 0; col < l->columns; ++col) {
      const int dx = l->params.column_offsets ? l->params.column_offsets[col] : col * (R.w / l->columns);
      const int index = wrap_mod((top + r) * l->columns + col, n);
      const int h = paint_cell(self, index, R, dx, y, std::max(0, avail), 0).h;
      if (h > 0) ++cells;
      tallest = std::max(tallest, h);
    }
    // The next row starts below the tallest cell of this one.
    y += tallest;
    avail -= tallest;
  }
  l->cells_drawn = static_cast<std::uint8_t>(cells);
  // Cells without height are not counted, and a row of several columns still counts once. The next
  // draw derives k from this.
  l->rows_drawn = static_cast<std::uint8_t>(std::min(cells, fitted));
  if (l->report) {
    report(self, LIST_CELLS_DRAWN, static_cast<ObjWord>(cells));
    l->report = 0;
  }
  return obj_word(&used);
}

// Draws rows at fixed offsets. The rows come from the parameter table or, without one, from an
// even split: 60 high with 3 rows gives offsets 0, 20 and 40.
ObjWord l_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  static ByteRect used;
  ListWidget* l = list_of(self);
  const auto* rp = word_ptr<const ByteRect>(a);
  if (!rp) return obj_word(&kEmptyRect);
  if (l->dynamic) return draw_dynamic(self, *rp);
  const ByteRect R = *rp;
  const std::uint8_t rows = rows_of(l);
  const int n = l->c.count;
  int cells = 0;
  const int view = std::min(l->shown_rows, rows);
  for (int r = 0; r < view && n > 0; ++r) {
    const int dy = l->params.row_offsets ? l->params.row_offsets[r] : r * (R.h / std::max(1, view));
    for (int k = 0; k < l->columns; ++k) {
      const int dx = l->params.column_offsets ? l->params.column_offsets[k] : k * (R.w / l->columns);
      ByteRect cell{static_cast<std::uint8_t>(R.x + dx), static_cast<std::uint8_t>(R.y + dy),
                    static_cast<std::uint8_t>(std::max(0, R.w - dx)), static_cast<std::uint8_t>(std::max(0, R.h - dy))};
      // With 5 items in one column and the top at 3, the third row is (3 + 2) % 5 = item 0.
      const int index = ((l->top_row + r) * l->columns + k) % n;  // past the end: round to the start
      if (index == l->focus && l->shown_rows > 1) {
        Object_Send0(self, LIST_UNHIGHLIGHT);
        highlight_focus(self);
      }
      const auto* got = word_ptr<const ByteRect>(Object_Send(l->c.children[index], WIDGET_PAINT_MSG, obj_word(&cell), obj_word(&cell), c));
      if (got && got->h > 0) ++cells;
    }
  }
  l->cells_drawn = static_cast<std::uint8_t>(cells);
  // One report for each request; redraws without a focus move stay silent.
  if (l->report) {
    report(self, LIST_CELLS_DRAWN, static_cast<ObjWord>(cells));
    l->report = 0;
  }
  used = R;
  return obj_word(&used);
}

ObjWord l_event(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  ListWidget* l = list_of(self);
  // Taken before the event changes anything, so inserting and removing call rows_of again.
  const std::uint8_t rows = rows_of(l);
  switch (a) {
    case 0: {  // insert record b at index c
      const std::uint8_t before = l->c.count;
      Object_Send(self, COMPOSITE_INSERT, b, c, 0);
      // The count shows whether the insert worked. An item put before the focus moves the focus
      // along, so the same item stays focused.
      if (l->c.count != before && c < l->focus) {
        ++l->focus;
        if (rows_of(l) > l->shown_rows) l->top_row = static_cast<std::uint8_t>((l->top_row + 1) % rows_of(l));
      }
      // The newcomer gets the shared insets only here.
      build_insets(self);
      if (l->dynamic) l->rows_drawn = std::min(l->c.count, l->shown_rows);
      return 0;
    }
    case 1: {  // remove item b
      if (b >= l->c.count) return 0;
      Object_Send1(self, COMPOSITE_REMOVE, b);
      // Removing item 1 with the focus on 3 leaves the focus on 2, which is the same item.
      if (b < l->focus) {
        --l->focus;
        if (l->top_row > 0) --l->top_row;
      }
      const std::uint8_t left = rows_of(l);
      if (l->c.count == 0) {
        l->focus = l->focus_row = l->top_row = 0;
        if (l->dynamic) {
          l->rows_drawn = l->prev_top = l->focus_last = l->free_height = 0;
          l->direction = 0;
          l->report = 0;
        }
      } else {
        // Removing the focused last item of 5 in one column leaves 4 rows, so the focus drops from
        // 4 to 3.
        l->focus = std::min<std::uint8_t>(l->focus, static_cast<std::uint8_t>(left - 1));
        l->focus_row = std::min<std::uint8_t>(l->focus_row, static_cast<std::uint8_t>(std::min(left, l->shown_rows) - 1));
      }
      return 0;
    }
    case 2:  // remove every item, the last first
      while (l->c.count > 0) Object_Send1(self, COMPOSITE_REMOVE, l->c.count - 1);
      l->focus = l->focus_row = l->top_row = l->rows_drawn = 0;
      restart_view(l);
      return 0;
    case 3: report(self, kReportItems, l->c.count); return 0;
    case 4: return Object_Send0(self, LIST_NEXT);
    case 5: return Object_Send0(self, LIST_PREV);
    case 6: report(self, kReportFocus, l->focus); return 0;
    case 7:
      // A target past the end becomes the last row, and the focus goes to the top of the view.
      l->focus = static_cast<std::uint8_t>(std::min<ObjWord>(b, rows ? rows - 1 : 0));
      l->focus_row = 0;
      if (rows > l->shown_rows) l->top_row = l->focus;
      restart_view(l);
      return 0;
    case 9:
      // 255 leaves the respective value as it is, so the focus and its row in the view can be set
      // separately.
      if (b != 255) l->focus_row = static_cast<std::uint8_t>(b);
      if (c != 255) l->focus = static_cast<std::uint8_t>(std::min<ObjWord>(c, rows ? rows - 1 : 0));
      Object_Send0(self, LIST_UNHIGHLIGHT);
      highlight_focus(self);
      if (rows > l->shown_rows) place_top(l, rows);
      restart_view(l);
      return 0;
    case 10:
      // Field and property are set together, because l_set_properties reads the field back from
      // the property.
      l->dynamic = static_cast<std::uint8_t>(b);
      Object_Send2(self, WIDGET_SET_PROPERTY, kPropDynamic, b);
      return 0;
    case 11:
      l->highlight = static_cast<std::uint8_t>(b);
      Object_Send2(self, WIDGET_SET_PROPERTY, kPropHighlight, b);
      return 0;
    case 12: report(self, LIST_CELLS_DRAWN, l->cells_drawn); return 0;
    // The composite's event 3 under another number, since 3 reports the item count here.
    case 8: return Object_Send(self, COMPOSITE_CHILD_EVENT, b, c, 0);
    case 13:
      for (std::uint8_t i = 0; i < l->c.count; ++i) Object_Send1(l->c.children[i], WIDGET_SET_PROPERTIES, b);
      return 0;
    default: return Object_SendSuper(&ListWidget_Class.base, self, id, a, b, c);
  }
}

// Copies the parameters from the target word, lets the composite create the items, then places
// focus and view. All clamping needs the real number of rows, so it comes after the superclass
// call.
ObjWord l_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  ListWidget* l = list_of(self);
  static const ListParameters kNone = {1, 1, 0, 0, 0, nullptr, nullptr};
  const auto* p = r ? word_ptr<const ListParameters>(r->target_index) : nullptr;
  l->params = p ? *p : kNone;
  Object_SendSuper(&ListWidget_Class.base, self, id, a, b, c);
  // Columns and rows are at least 1, because both are used as divisors.
  l->columns = std::max<std::uint8_t>(1, l->params.columns);
  l->shown_rows = std::max<std::uint8_t>(1, l->params.shown_rows);
  l->wrap = l->params.wrap;
  l->direction = 0;
  l->report = 0;
  l->cells_drawn = 0;
  const ObjWord hl = widget_property(self, kPropHighlight);
  l->highlight = static_cast<std::uint8_t>(hl == PROP_ABSENT ? 0 : hl);
  const ObjWord dyn = widget_property(self, kPropDynamic);
  l->dynamic = static_cast<std::uint8_t>(dyn == PROP_ABSENT ? 0 : dyn);
  l->rows_drawn = std::min(l->c.count, l->shown_rows);
  l->prev_top = l->focus_last = l->free_height = 0;
  const std::uint8_t rows = rows_of(l);
  int focus = std::min<int>(l->params.focus, std::max(0, rows - 1));
  int row = std::min<int>(l->params.focus_row, std::max(0, std::min<int>(l->shown_rows, rows) - 1));
  if (!l->wrap) {
    // Without wrapping, the view may not run past the end: 5 rows, 3 shown, focus 4 and row 0 give
    // row 4 + 3 - 5 = 2, so the top is 2. The next line keeps the top from going below 0: focus 0
    // forces row 0.
    row = std::max(row, focus + l->shown_rows - rows);
    row = std::min(row, focus);
  }
  l->focus = static_cast<std::uint8_t>(focus);
  if (rows > l->shown_rows) {
    l->focus_row = static_cast<std::uint8_t>(std::max(0, row));
    place_top(l, rows);
  } else {
    // If all rows fit, the view starts at row 0 and the focus row equals the focus.
    l->top_row = 0;
    l->focus_row = l->focus;
  }
  const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
  // Must come before build_insets, which copies this value into the items' shared list.
  if (language == 33 || language == 34 || language == 41) Object_Send2(self, WIDGET_SET_PROPERTY, kPropBottomInset, 0);
  build_insets(self);
  highlight_focus(self);
  return obj_word(self);
}

ObjWord l_set_style(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&ListWidget_Class.base, self, id, a, b, c);
  // The superclass passes the new style to the items, so the list's insets are put back
  // afterwards.
  build_insets(self);
  return 0;
}
ObjWord l_set_properties(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&ListWidget_Class.base, self, id, a, b, c);
  ListWidget* l = list_of(self);
  const ObjWord hl = widget_property(self, kPropHighlight);
  l->highlight = static_cast<std::uint8_t>(hl == PROP_ABSENT ? 0 : hl);
  const ObjWord dyn = widget_property(self, kPropDynamic);
  l->dynamic = static_cast<std::uint8_t>(dyn == PROP_ABSENT ? 0 : dyn);
  build_insets(self);
  return 0;
}

constexpr MessageMapEntry kDownMap[] = {
    {OBJ_NEW, compdown_new}, {OBJ_DELETE, Object_Nop}, {RULE_DRAW, rule_draw_down}, {0, nullptr}};
// Has no OBJ_NEW entry of its own, unlike CompDown, because this rule stores the mark and label
// heights and can't be shared.
constexpr MessageMapEntry kMultiMap[] = {{RULE_DRAW, rule_draw_multi}, {0, nullptr}};
constexpr MessageMapEntry kRuleMap[] = {{RULE_DRAW, rule_nothing}, {WIDGET_EVENT, Object_Nop}, {0, nullptr}};
constexpr MessageMapEntry kCompositeMap[] = {
    {OBJ_INIT, c_init},          {OBJ_DISPOSE, c_dispose},       {COMPOSITE_COUNT, c_count},
    {COMPOSITE_INSERT, c_insert}, {COMPOSITE_REMOVE, c_remove},  {COMPOSITE_CHILD_EVENT, c_child_event},
    {WIDGET_DRAW, c_draw},       {WIDGET_EVENT, c_event},        {WIDGET_FOCUS, c_focus},
    {WIDGET_SET_LANGUAGE, c_language}, {WIDGET_SET_STYLE, c_style}, {PANEL_INPUT_EVENT, Object_Nop},
    {0, nullptr}};
constexpr MessageMapEntry kListMap[] = {
    {OBJ_INIT, l_init},         {LIST_NEXT, l_next},           {LIST_PREV, l_prev},
    {LIST_UNHIGHLIGHT, l_unhighlight}, {WIDGET_DRAW, l_draw},  {WIDGET_EVENT, l_event},
    {WIDGET_SET_STYLE, l_set_style}, {WIDGET_SET_PROPERTIES, l_set_properties}, {0, nullptr}};
// 9 words: the count itself, three wide properties of two words and two packed ones.
const PropWord kListDefaults[] = {9, prop_wide(kPropItemInset), 0, prop_wide(kPropBottomInset), 0,
                                  prop_wide(kPropTopInset), 0, prop_packed(kPropDynamic, 0), prop_packed(kPropHighlight, 0)};

}  // namespace

const ClassDescriptor CompRule_Class = {&CompRule_Class, &Object_Class, kRuleMap, 2, sizeof(Object), "CompRule"};
const ClassDescriptor CompDown_Class = {&CompDown_Class, &CompRule_Class, kDownMap, 3, sizeof(Object), "CompDown"};
const ClassDescriptor CompMultiSelection_Class = {&CompMultiSelection_Class, &CompRule_Class, kMultiMap, 1,
                                                  sizeof(CompMultiSelection), "CompMultiSelection"};
const WidgetClass CompositeWidget_Class = {
    {&CompositeWidget_Class.base, &CoreWidget_Class.base, kCompositeMap, 12, sizeof(CompositeWidget),
     "CompositeWidget"},
    nullptr};
// The number after each map counts its entries without the closing {0, nullptr}.
const WidgetClass ListWidget_Class = {
    {&ListWidget_Class.base, &CompositeWidget_Class.base, kListMap, 8, sizeof(ListWidget), "ListWidget"},
    kListDefaults};

ScreenRecord composite_record(std::uint16_t id, const ClassDescriptor* cls, std::uint32_t kind, std::uint8_t count,
                              const ScreenRecord* children, const void* target) {
  // The count is stored as a pointer value and must not be dereferenced; c_init turns it back into
  // a number.
  return {id, cls, kind, reinterpret_cast<const PropWord*>(static_cast<ObjWord>(count)),
          reinterpret_cast<const PanelDescription*>(children), obj_word(target)};
}
