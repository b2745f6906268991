/*
 * Paints a panel's visible children from the top down, starting at child first and handing each
 * one the area its predecessors left. LAYOUT_DO reads first and end_reached from the layout
 * object, then records there the last child painted and whether content remains below. OBJ_INIT
 * must have run before, since it zeroes that scroll state.
 */
#include "objui/layouts/link_layout.h"

#include <algorithm>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/layouts/layouts.h"
#include "objui/panels/panel.h"
#include "objui/widgets/input_widgets.h"
#include "objui/widgets/label_widget.h"

namespace {

LinkhandlerLayout* self_of(Object* o) { return obj_cast<LinkhandlerLayout>(o); }

// A child that lacks the property counts as hidden, just like one whose value is 0.
bool shown(Object* child) {
  const ObjWord v = widget_property(child, PROP_VISIBLE);
  return v != 0 && v != PROP_ABSENT;
}

// Compares the exact class, so a subclass of either does not match; ll_do relies on this before
// casting to LabelWidget.
bool label_or_anchor(Object* o) {
  const ClassDescriptor* c = object_class(o);
  return c == &LabelWidget_Class.base || c == &AnchorWidget_Class.base;
}

ObjWord ll_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&LinkhandlerLayout_Class, self, id, a, b, c);
  LinkhandlerLayout* l = self_of(self);
  l->first = l->last = 0;
  l->end_reached = 0;
  l->drawn = 1;
  l->more_below = 0;
  return obj_word(self);
}

ObjWord ll_do(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  static ByteRect answer;
  LinkhandlerLayout* l = self_of(self);
  const auto* rp = word_ptr<const ByteRect>(a);
  const auto* set = word_ptr<const PanelChildren>(c);
  if (!rp || !set) return 0;
  ByteRect R = *rp;
  int last_visible = -1;
  for (int k = set->count - 1; k >= 0 && last_visible < 0; --k)
    if (shown(set->children[k])) last_visible = k;
  if (last_visible >= 0) {
    Object* child = set->children[last_visible];
    if (label_or_anchor(child) && obj_cast<LabelWidget>(child)->pending == 0)
      obj_cast<LabelWidget>(child)->pending = LABEL_REPORT_REQUEST;
  }
  const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
  const bool no_top_inset = language == 33 || language == 34 || language == 41;
  // If nothing gets painted, last ends up one before first, or 0 when first is 0.
  int last_drawn = l->first > 0 ? l->first - 1 : 0;
  bool cut = false;
  for (int k = l->first; k < set->count; ++k) {
    Object* child = set->children[k];
    if (!shown(child)) continue;
    if (object_class(child) == &InputWidget_Class.base) Object_Send0(child, LABEL_HOME);
    if (no_top_inset) Object_Send2(child, WIDGET_SET_PROPERTY, PROP_INSET_TOP, 0);
    const auto* got = word_ptr<const ByteRect>(Object_Send(child, WIDGET_PAINT_MSG, obj_word(&R), obj_word(&R), 0));
    const int h = got ? got->h : 0;
    if (h == 0) {
      if (R.h > 0) scr_guard_rect_fill(R.x, R.y, R.w, R.h, GFX_OP_CLEAR);
      break;
    }
    last_drawn = k;
    // Must precede the shrinking of R: with 25 rows left, a child answering 25 may have been
    // clipped, one answering 24 was not.
    cut = h >= R.h;
    R.y = static_cast<std::uint8_t>(std::min(255, R.y + h));
    R.h = static_cast<std::uint8_t>(std::max(0, R.h - h));
    if (R.h < LINK_LAYOUT_MIN_ROWS) break;
  }
  l->last = static_cast<std::uint16_t>(std::max(0, last_drawn));
  if (l->end_reached == 1 && last_visible != last_drawn) l->end_reached = 0;
  // A last child that filled its area counts as unfinished until end_reached is set.
  l->more_below = last_drawn < last_visible || (cut && !l->end_reached) ? 1 : 0;
  l->drawn = 1;
  // The answer is the strip left over, not the area painted, and the next call overwrites it.
  answer = R;
  return obj_word(&answer);
}

constexpr MessageMapEntry kMap[] = {{OBJ_INIT, ll_init}, {LAYOUT_DO, ll_do}, {0, nullptr}};

}  // namespace

const ClassDescriptor LinkhandlerLayout_Class = {&LinkhandlerLayout_Class, &CoreLayout_Class, kMap, 2,
                                                 sizeof(LinkhandlerLayout), "LinkhandlerLayout"};
