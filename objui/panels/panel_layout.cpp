#include "objui/panels/panel_layout.h"

#include "objui/panels/panel.h"
#include "platform/objects/message_parser.h"

namespace {

constexpr std::uint32_t kOutdevClear = 0x3015;

ObjWord l_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&PanelLayout_Class, self, id, a, b, c);
  auto* l = obj_cast<PanelLayout>(self);
  const auto* x = word_ptr<const PanelContext>(b);
  l->panel = x ? x->enclosing : nullptr;
  l->parameter = static_cast<std::uint32_t>(c);
  return obj_word(self);
}

ObjWord l_do(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord c) {
  auto* l = obj_cast<PanelLayout>(self);
  const auto* set = word_ptr<const PanelChildren>(c);
  // A full pass starts from a clear screen.
  const bool root = l->panel && as_widget(l->panel)->container == nullptr;
  if (root && g_message_parser && (g_message_parser->last_repaint & REPAINT_ORDER_CHANGED) && g_message_parser_outdev)
    Object_Send0(g_message_parser_outdev, kOutdevClear);
  if (!set) return 0;
  for (int i = set->count - 1; i >= 0; --i) {
    Object* child = set->children[i];
    if (as_widget(child)->kind != 0 || !is_panel(child)) continue;
    as_widget(child)->dirty = 0;
    Object_Send(child, WIDGET_DRAW, obj_word(&kEmptyRect), obj_word(&kEmptyRect), 0);
  }
  return 0;
}

ObjWord l_zone_set(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  return obj_cast<PanelLayout>(self)->parameter;
}

constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, l_init}, {LAYOUT_DO, l_do}, {LAYOUT_GET_ZONE_SET, l_zone_set}, {0, nullptr}};

}  // namespace

const ClassDescriptor PanelLayout_Class = {&PanelLayout_Class, &Object_Class, kMap, 3, sizeof(PanelLayout),
                                           "ZoneLayout"};
