/*
 * Picks a zone set out of small constant tables and puts it on a widget's panel. LAYOUTSEL_SELECT
 * finds the table of a layout, then the entry with the wanted key, and sends that entry to the
 * object itself as LAYOUTSEL_APPLY, which does the switching. LAYOUTSEL_INFO and
 * layout_selector_row() only look things up and change no panel. Sets are matched by their number
 * rather than by descriptor address, so a caller's own LayoutDescriptor works as well as the ones
 * here.
 */
#include "objui/layouts/layout_selector.h"

#include <array>

#include "mmi/framework/task/ui_words.h"
#include "objui/layouts/layouts.h"

namespace {

#define VARIANT_SET(name, n) const LayoutDescriptor name = {&ZoneLayout_Class, n}
VARIANT_SET(kSet24, 24);
VARIANT_SET(kSet26, 26);
VARIANT_SET(kSet27, 27);
VARIANT_SET(kSet28, 28);
VARIANT_SET(kSet29, 29);
VARIANT_SET(kSet30, 30);
VARIANT_SET(kSet31, 31);
VARIANT_SET(kSet32, 32);
VARIANT_SET(kSet91, 91);
VARIANT_SET(kSet108, 108);
#undef VARIANT_SET

// The null layout is what ends the loops over a table, so each table needs this entry last.
constexpr LayoutVariant kEnd = {0, nullptr, nullptr};
// Both keys name the same set, so selecting key 1 succeeds but leaves the panel on set 31.
const LayoutVariant kVariants31[] = {{0, &kSet31, nullptr}, {1, &kSet31, nullptr}, kEnd};
const LayoutVariant kVariants28[] = {{0, &kSet28, nullptr}, kEnd};
const LayoutVariant kVariants29[] = {{0, &kSet29, nullptr}, {1, &kSet30, nullptr}, kEnd};
const LayoutVariant kVariants26[] = {{0, &kSet26, nullptr}, {1, &kSet27, nullptr}, kEnd};
const LayoutVariant kVariants24[] = {{0, &kSet24, nullptr}, kEnd};
const LayoutVariant kVariants108[] = {{0, &kSet108, nullptr}, kEnd};
const LayoutVariant kVariants91[] = {{0, &kSet91, nullptr}, kEnd};
const LayoutVariant kVariants32[] = {{0, &kSet32, nullptr}, kEnd};
const LayoutVariant kVariants26b[] = {{0, &kSet26, nullptr}, {1, &kSet27, nullptr}, kEnd};

constexpr std::size_t kTables = 9;
// The order matters: table_for() falls back to the first table, and both look-ups take the first
// match. The closing null ends their loops.
const std::array<const LayoutVariant*, kTables + 1> kVariantTables = {
    kVariants31, kVariants28, kVariants29, kVariants26, kVariants24,
    kVariants108, kVariants91, kVariants32, kVariants26b, nullptr};

// Compares the first entry of each table only. Set 29 finds kVariants29, but its alternative 30
// does not; like a null or unknown layout it gets kVariants31. The result is never null.
const LayoutVariant* table_for(const LayoutDescriptor* d) {
  for (const LayoutVariant* t : kVariantTables) {
    if (!t) break;
    if (d && t[0].layout->parameter == d->parameter) return t;
  }
  return kVariantTables[0];
}

// Searches the set in the list of the current UI language, so the answer can change with the
// language. Null when the language has no such set or the set no such zone.
const Zone* zone_in(std::uint32_t set_number, std::uint32_t id) {
  const ZoneSet* set = zone_set_find(zone_language_row(ui_word(UI_WORD_LANGUAGE)).list, static_cast<std::uint8_t>(set_number));
  for (const Zone* z = set ? set->zones : nullptr; z && z->id != ZONE_TABLE_END; ++z)
    if (z->id == id) return z;
  return nullptr;
}

LayoutSelector* self_of(Object* o) { return obj_cast<LayoutSelector>(o); }

ObjWord sel_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&LayoutSelector_Class, self, id, a, b, c);
  self_of(self)->widget = word_ptr<Object>(c);
  return obj_word(self);
}

// Goes through a message to itself rather than a direct call, so a subclass can replace the
// applying step. Answers 0 when the table lacks the key, as with key 1 for set 28, and 1 once the
// entry was sent, whatever LAYOUTSEL_APPLY answers.
ObjWord sel_select(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  for (const LayoutVariant* v = table_for(word_ptr<const LayoutDescriptor>(a)); v->layout; ++v)
    if (v->key == b) {
      Object_Send1(self, LAYOUTSEL_APPLY, obj_word(v));
      return 1;
    }
  return 0;
}

ObjWord sel_info(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* info = word_ptr<LayoutSelInfo>(b);
  if (!info) return 0;
  const LayoutVariant* t = table_for(word_ptr<const LayoutDescriptor>(a));
  std::uint8_t n = 0;
  while (t[n].layout) ++n;
  // The count leaves out the end entry. t[n - 1] is valid because each table holds at least one
  // real entry. For set 29 the count is 2 and last is the entry of set 30, whose zones are then
  // searched.
  info->count = n;
  info->last = &t[n - 1];
  info->zone = zone_in(info->last->layout->parameter, info->key);
  return 1;
}

// The panel gets its new layout first, then the widget its properties, and the panel's event comes
// last, when both are in place. A widget without a container still gets the properties.
ObjWord sel_apply(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* v = word_ptr<const LayoutVariant>(a);
  Object* widget = self_of(self)->widget;
  if (!v || !v->layout || !widget) return 0;
  Object* panel = as_widget(widget)->container;
  if (panel) Object_Send(panel, PANEL_SET_LAYOUT, obj_word(&ZoneLayout_Class), obj_word(v->layout), 0);
  if (v->properties) Object_Send(widget, WIDGET_APPLY_PROPERTIES, 0, 0, obj_word(v->properties));
  if (panel) {
    // The event lives on the stack, so its address is good only during the send.
    ObjUiInputEvent e{LAYOUTSEL_APPLIED, as_widget(widget)->id, obj_word(&ZoneLayout_Class), obj_word(v->layout), 0};
    Object_Send1(panel, PANEL_INPUT_EVENT, obj_word(&e));
  }
  return 1;
}

constexpr MessageMapEntry kMap[] = {{OBJ_INIT, sel_init},
                                    {LAYOUTSEL_SELECT, sel_select},
                                    {LAYOUTSEL_INFO, sel_info},
                                    {LAYOUTSEL_APPLY, sel_apply},
                                    {0, nullptr}};

}  // namespace

// Unlike table_for() this looks at each entry of the tables and has no fallback: an unknown set
// leaves the row empty. Set 30 matches the key-1 entry of kVariants29, so two_line is true; set 29
// matches key 0 there, and since key 1 names 30, two_line is false.
LayoutSelRow layout_selector_row(const LayoutDescriptor* layout, std::uint8_t zone_id) {
  LayoutSelRow row{nullptr, nullptr, false};
  if (!layout) return row;
  for (const LayoutVariant* t : kVariantTables) {
    if (!t) break;
    for (const LayoutVariant* v = t; v->layout; ++v) {
      if (v->layout->parameter != layout->parameter) continue;
      row.entry = v;
      const LayoutVariant* two = nullptr;
      for (const LayoutVariant* w = t; w->layout; ++w)
        if (w->key == 1) two = w;
      row.two_line = v->key == 1 || (two && two->layout->parameter == v->layout->parameter);
      row.zone = zone_in(v->layout->parameter, zone_id);
      return row;
    }
  }
  return row;
}

const ClassDescriptor LayoutSelector_Class = {&LayoutSelector_Class, &Object_Class, kMap, 4, sizeof(LayoutSelector),
                                              "LayoutSelector"};
