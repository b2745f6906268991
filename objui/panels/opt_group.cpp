#include "objui/panels/opt_group.h"

namespace {

ObjWord og_input_event(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  const auto* e = word_ptr<const ObjUiInputEvent>(a);
  if (!e || e->code != OPTGROUP_SELECTION) return Object_SendSuper(&OptGroup_Class.base, self, id, a, b, c);
  // The key table sees {67, sub-code, PROP_FILL, fill}: its actions pass a1 and a2 on as the
  // property and its value.
  const ObjUiInputEvent rewritten{e->code, e->sub, PROP_FILL, e->a1 != 0 ? OPTGROUP_SELECTED_FILL : 0, 0};
  return Object_SendSuper(&OptGroup_Class.base, self, id, obj_word(&rewritten), b, c);
}

constexpr MessageMapEntry kMap[] = {{PANEL_INPUT_EVENT, og_input_event}, {0, nullptr}};

}  // namespace

const WidgetClass OptGroup_Class = {
    {&OptGroup_Class.base, &Panel_Class.base, kMap, 1, sizeof(Panel), "OptGroup"}, nullptr};
