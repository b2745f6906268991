#include "objui/panels/link_panel.h"

#include "objui/layouts/link_layout.h"
#include "objui/widgets/display_widgets.h"
#include "objui/widgets/input_widgets.h"
#include "objui/widgets/label_widget.h"
#include "objui/widgets/table_widget.h"

namespace {

constexpr std::uint16_t kChildAtEnd = 37, kChildNotBack = 39, kChildNotForward = 40;
constexpr std::uint16_t kPropInnerPosition = 0xC057;

Linkhandler* self_of(Object* o) { return obj_cast<Linkhandler>(o); }
Object* me(Linkhandler* h) { return &h->p.w.head; }
int count(const Linkhandler* h) { return h->p.count; }
Object* child(Linkhandler* h, int i) { return i >= 0 && i < count(h) ? h->p.children[i] : nullptr; }

LinkhandlerLayout* layout_of(Linkhandler* h) {
  Object* l = h->p.layout;
  return l && object_class(l) == &LinkhandlerLayout_Class ? obj_cast<LinkhandlerLayout>(l) : nullptr;
}
int first_visible(Linkhandler* h) { return layout_of(h) ? layout_of(h)->first : 0; }
int last_visible(Linkhandler* h) { return layout_of(h) ? layout_of(h)->last : count(h) - 1; }
bool end_reached(Linkhandler* h) { return layout_of(h) && layout_of(h)->end_reached; }

bool focusable(Object* o) { return o && widget_property(o, PROP_VISIBLE) == 1; }
bool is(Object* o, const WidgetClass& cls) { return o && object_class(o) == &cls.base; }
bool link_kind(Object* o) {
  return is(o, AnchorWidget_Class) || is(o, BmpAnchorWidget_Class) || is(o, InputWidget_Class) || is(o, TableWidget_Class);
}
bool one_line(Object* o) { return widget_property(o, PROP_MAX_LINES) == 1; }
bool long_kind(Object* o) {
  if (is(o, LabelWidget_Class) || is(o, AnchorWidget_Class)) return !one_line(o);
  return is(o, ScrollBitmapWidget_Class) || is(o, BmpAnchorWidget_Class) || is(o, TableWidget_Class);
}

void tell_parent(Linkhandler* h, std::uint16_t code, ObjWord a, ObjWord b) {
  if (!h->p.w.container) return;
  ObjUiInputEvent e{code, h->p.w.id, a, b, 0};
  Object_Send1(h->p.w.container, PANEL_INPUT_EVENT, obj_word(&e));
}

void set_focus(Object* o, bool on) {
  if (o) Object_Send1(o, 0x5D30, on ? 1 : 0);
}

void move_focus_to(Linkhandler* h, int i) {
  if (h->focus != i) set_focus(child(h, h->focus), false);
  h->focus = static_cast<std::uint16_t>(i);
  set_focus(child(h, i), true);
}

bool focus_shown(Linkhandler* h) {
  return h->focus != LINK_NO_FOCUS && h->focus >= first_visible(h) && h->focus <= last_visible(h);
}

TableCursor cursor_of(Object* table) {
  TableCursor c{};
  Object_Send1(table, TABLEWIDGET_GET_CURSOR, obj_word(&c));
  return c;
}

void invalidate_all(Linkhandler* h) {
  for (int i = 0; i < count(h); ++i) Object_Send1(child(h, i), WIDGET_INVALIDATE, 1);
  Object_Send1(me(h), WIDGET_INVALIDATE, 1);
}

// --- focus --------------------------------------------------------------------------------------

ObjWord lh_focus_next(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Linkhandler* h = self_of(self);
  if (h->focus == LINK_NO_FOCUS) return 0;
  Object* f = child(h, h->focus);
  if (is(f, TableWidget_Class) && focus_shown(h)) {
    const TableCursor c = cursor_of(f);
    if (c.rows > 0 && c.current + 1u < c.rows) {
      if (!end_reached(h) && h->focus == last_visible(h)) return 0;
      Object_Send0(f, LABEL_LINE_DOWN);
      return 1;
    }
  }
  for (int i = h->focus + 1; i <= last_visible(h) && i < count(h); ++i) {
    Object* c = child(h, i);
    if (link_kind(c) && focusable(c)) {
      move_focus_to(h, i);
      return 1;
    }
  }
  return 0;
}

ObjWord lh_focus_prev(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Linkhandler* h = self_of(self);
  if (h->focus == LINK_NO_FOCUS) return 0;
  Object* f = child(h, h->focus);
  if (is(f, TableWidget_Class) && cursor_of(f).current != 0) {
    if (h->focus == first_visible(h)) return 0;
    Object_Send0(f, LABEL_LINE_UP);
    return 1;
  }
  bool found = false;
  const int from = h->focus;
  for (int i = first_visible(h); i < from; ++i) {
    Object* c = child(h, i);
    if (link_kind(c) && focusable(c)) {
      move_focus_to(h, i);  // the nearest above, found last, keeps it
      found = true;
    }
  }
  return found ? 1 : 0;
}

// --- scrolling ----------------------------------------------------------------------------------

void prepare_first(Object* c) {
  if (is(c, LabelWidget_Class) || is(c, AnchorWidget_Class)) {
    if (widget_property(c, PROP_MAX_LINES) != 0 && widget_property(c, PROP_MAX_LINES) != PROP_ABSENT) {
      Object_Send2(c, WIDGET_SET_PROPERTY, PROP_START, 0);
    } else {
      Object_Send2(c, WIDGET_SET_PROPERTY, PROP_START, 0xFFFF);
      Object_Send0(c, LABEL_LINE_UP);
    }
  } else if (is(c, ScrollBitmapWidget_Class) || is(c, BmpAnchorWidget_Class)) {
    Object_Send0(c, LABEL_LINE_UP);
  } else if (is(c, TableWidget_Class)) {
    Object_Send0(c, LABEL_LAST_PAGE);
  }
}

ObjWord lh_scroll_up(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  Linkhandler* h = self_of(self);
  LinkhandlerLayout* l = layout_of(h);
  if (!l || count(h) == 0) return 0;
  Object* C = child(h, l->first);
  if (a == 1 && focusable(C) && long_kind(C)) {
    Object_Send0(C, LABEL_LINE_UP);
    return 1;
  }
  int first_focusable = 0;
  while (first_focusable < count(h) && !focusable(child(h, first_focusable))) ++first_focusable;
  if (l->first <= first_focusable) return 0;
  int i = l->first - 1;
  while (i > 0 && !focusable(child(h, i))) --i;
  l->first = static_cast<std::uint16_t>(i);
  prepare_first(child(h, i));
  if (l->end_reached) l->more_below = 0;
  l->end_reached = 0;
  invalidate_all(h);
  return 1;
}

ObjWord lh_scroll_down(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  Linkhandler* h = self_of(self);
  LinkhandlerLayout* l = layout_of(h);
  if (!l || !l->more_below || count(h) == 0) return 0;
  Object* C = child(h, l->first);
  if (a == 1 && focusable(C) && long_kind(C)) {
    Object_Send0(C, LABEL_LINE_DOWN);
    return 1;
  }
  int last_focusable = count(h) - 1;
  while (last_focusable > 0 && !focusable(child(h, last_focusable))) --last_focusable;
  if (last_focusable == l->last) {
    Object* L = child(h, last_focusable);
    const bool stays = last_focusable == l->first ||
                       ((is(L, LabelWidget_Class) || is(L, AnchorWidget_Class)) && one_line(L)) ||
                       is(L, InputWidget_Class) || is(L, LineWidget_Class);
    if (stays) return 0;
  }
  int i = l->first + 1;
  while (i < count(h) - 1 && !focusable(child(h, i))) ++i;
  if (i >= count(h)) return 0;
  l->first = static_cast<std::uint16_t>(i);
  invalidate_all(h);
  return 1;
}

ObjWord lh_refocus(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Linkhandler* h = self_of(self);
  LinkhandlerLayout* l = layout_of(h);
  if (!l || count(h) == 0) return 0;
  l->end_reached = 0;
  const int old_first = l->first;
  if (!focusable(child(h, old_first))) {
    const int before = old_first > 0 ? old_first - 1 : 0;
    if (focusable(child(h, before))) {
      l->first = static_cast<std::uint16_t>(before);
    } else {
      int i = old_first + 1;
      while (i < count(h) && !focusable(child(h, i))) ++i;
      if (i < count(h)) l->first = static_cast<std::uint16_t>(i);
    }
  }
  h->last_reported = LINK_NO_FOCUS;
  if (h->focus == old_first && l->first != old_first)
    Object_Send0(self, l->first < old_first ? LINKHANDLER_FOCUS_PREV : LINKHANDLER_FOCUS_NEXT);
  invalidate_all(h);
  return 1;
}

// --- reports and messages -----------------------------------------------------------------------

ObjWord lh_report_focus(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Linkhandler* h = self_of(self);
  if (!focus_shown(h)) {
    tell_parent(h, LINK_FOCUS_HIDDEN, 0, 0);
    return 1;
  }
  Object* f = child(h, h->focus);
  if (is(f, TableWidget_Class)) {
    const TableCursor c = cursor_of(f);
    tell_parent(h, LINK_FOCUS_REPORT, c.cell_id, c.current);
  } else {
    tell_parent(h, LINK_FOCUS_REPORT, as_widget(f)->id, 0);
  }
  return 1;
}

ObjWord lh_report_range(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Linkhandler* h = self_of(self);
  Object* a = child(h, first_visible(h));
  Object* b = child(h, last_visible(h));
  tell_parent(h, LINK_VISIBLE_RANGE, a ? as_widget(a)->id : 0, b ? as_widget(b)->id : 0);
  return 1;
}

int index_of_id(Linkhandler* h, ObjWord id) {
  for (int i = 0; i < count(h); ++i)
    if (as_widget(child(h, i))->id == static_cast<std::uint8_t>(id)) return i;
  return -1;
}

ObjWord lh_child_message(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  Linkhandler* h = self_of(self);
  const int i = index_of_id(h, a);
  struct Record {
    std::uint32_t message;
    ObjWord a, b, c;
  };
  const auto* r = word_ptr<const Record>(b);
  if (i < 0 || !r) return 0;
  Object_Send(child(h, i), r->message, r->a, r->b, r->c);
  tell_parent(h, LINK_MESSAGE_PASSED, b, 0);
  return 1;
}

ObjWord lh_focus_child(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  Linkhandler* h = self_of(self);
  const int i = index_of_id(h, a);
  if (i < 0) return 0;
  if (h->focus != LINK_NO_FOCUS && h->focus != i) set_focus(child(h, h->focus), false);
  h->focus = static_cast<std::uint16_t>(i);
  if (LinkhandlerLayout* l = layout_of(h)) l->first = static_cast<std::uint16_t>(i);
  Object* c = child(h, i);
  Object_Send2(c, WIDGET_SET_PROPERTY, kPropInnerPosition, b);
  Object_Send2(c, WIDGET_SET_PROPERTY, PROP_CURRENT, b);
  Object_Send2(c, WIDGET_SET_PROPERTY, PROP_FOCUSED, 1);
  invalidate_all(h);
  return 1;
}

ObjWord lh_input_event(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Linkhandler* h = self_of(self);
  const auto* e = word_ptr<const ObjUiInputEvent>(a);
  if (e && (count(h) > 0 || e->code == LINK_KEY_SELECT)) {
    switch (e->code) {
      case LINK_KEY_UP:
        tell_parent(h, LINK_NAVIGATED, 0, 0);
        h->last_reported = LINK_NO_FOCUS;
        if (Object_Send0(self, LINKHANDLER_FOCUS_PREV) == 0) Object_Send1(self, LINKHANDLER_SCROLL_UP, 1);
        Object_Send1(self, WIDGET_INVALIDATE, 1);
        break;
      case LINK_KEY_DOWN:
        tell_parent(h, LINK_NAVIGATED, 0, 0);
        h->last_reported = LINK_NO_FOCUS;
        if (Object_Send0(self, LINKHANDLER_FOCUS_NEXT) == 0 && !end_reached(h))
          Object_Send1(self, LINKHANDLER_SCROLL_DOWN, 1);
        Object_Send1(self, WIDGET_INVALIDATE, 1);
        break;
      case LINK_BEFORE_START:
        h->last_reported = LINK_NO_FOCUS;
        Object_Send1(self, LINKHANDLER_SCROLL_UP, 0);
        break;
      case LINK_PAST_END:
        if (!end_reached(h)) Object_Send1(self, LINKHANDLER_SCROLL_DOWN, 0);
        break;
      case LINK_KEY_SELECT:
        if (h->first_draw_pending)
          h->report_deferred = 1;
        else
          Object_Send0(self, LINKHANDLER_REPORT_FOCUS);
        break;
      case LINK_ACTIVATE:
        if (focus_shown(h) && h->drawn && is(child(h, h->focus), InputWidget_Class))
          tell_parent(h, LINK_INPUT_ACTIVATED, widget_property(child(h, h->focus), PROP_TEXT), 0);
        break;
      case kChildAtEnd: {
        const int i = index_of_id(h, e->sub);
        if (i >= 0 && i == count(h) - 1)
          if (LinkhandlerLayout* l = layout_of(h)) l->end_reached = 1;
        if (i >= 0 && i == h->focus) h->drawn = 0;
        break;
      }
      case kChildNotBack: tell_parent(h, LINK_BEFORE_START, 0, 0); break;
      case kChildNotForward: tell_parent(h, LINK_PAST_END, 0, 0); break;
      case LINK_UNFOCUS_ALL:
        for (int i = 0; i < count(h); ++i) Object_Send2(child(h, i), WIDGET_SET_PROPERTY, PROP_VISIBLE, 0);
        break;
      default: break;
    }
  }
  return Object_SendSuper(&Linkhandler_Class.base, self, id, a, b, c);
}

ObjWord lh_add_widget(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Linkhandler* h = self_of(self);
  const int before = count(h);
  const ObjWord r = Object_SendSuper(&Linkhandler_Class.base, self, id, a, b, c);
  if (count(h) > before && h->focus == LINK_NO_FOCUS && link_kind(child(h, count(h) - 1))) {
    h->focus = static_cast<std::uint16_t>(count(h) - 1);
    set_focus(child(h, h->focus), true);
  }
  tell_parent(h, LINK_CHILD_ADDED, PANEL_ADD_WIDGET, b);
  return r;
}

ObjWord lh_draw(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Linkhandler* h = self_of(self);
  h->drawn = 1;
  ObjWord r = Object_SendSuper(&Linkhandler_Class.base, self, id, a, b, c);
  if (h->check_after_draw) {
    if (Object_Send0(self, LINKHANDLER_FOCUS_NEXT)) r = Object_SendSuper(&Linkhandler_Class.base, self, id, a, b, c);
    h->check_after_draw = 0;
  }
  if (h->focus != h->last_reported) {
    h->last_reported = h->focus;
    Object* f = child(h, h->focus);
    tell_parent(h, LINK_FOCUS_CHANGED, f && focus_shown(h) ? as_widget(f)->id : 0, 0);
  }
  if (h->first_draw_pending && h->report_deferred) Object_Send0(self, LINKHANDLER_REPORT_FOCUS);
  h->first_draw_pending = 0;
  h->report_deferred = 0;
  return r;
}

ObjWord lh_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Linkhandler* h = self_of(self);
  h->focus = h->last_reported = LINK_NO_FOCUS;
  h->check_after_draw = h->drawn = h->report_deferred = 0;
  h->first_draw_pending = 1;
  return Object_SendSuper(&Linkhandler_Class.base, self, id, a, b, c);
}

constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, lh_init},
    {PANEL_INPUT_EVENT, lh_input_event},
    {PANEL_ADD_WIDGET, lh_add_widget},
    {WIDGET_DRAW, lh_draw},
    {LINKHANDLER_CHILD_MESSAGE, lh_child_message},
    {LINKHANDLER_FOCUS_PREV, lh_focus_prev},
    {LINKHANDLER_FOCUS_NEXT, lh_focus_next},
    {LINKHANDLER_SCROLL_UP, lh_scroll_up},
    {LINKHANDLER_SCROLL_DOWN, lh_scroll_down},
    {LINKHANDLER_REFOCUS, lh_refocus},
    {LINKHANDLER_FOCUS_CHILD, lh_focus_child},
    {LINKHANDLER_REPORT_RANGE, lh_report_range},
    {LINKHANDLER_REPORT_FOCUS, lh_report_focus},
    {0, nullptr},
};

}  // namespace

const WidgetClass Linkhandler_Class = {
    {&Linkhandler_Class.base, &Panel_Class.base, kMap, 13, sizeof(Linkhandler), "Linkhandler"}, nullptr};
