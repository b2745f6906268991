// Building blocks of the static menu trees: a text item with its select and back soft keys,
// a sub-menu's descriptor and a dynamic action's data, as constant-initialised storage.
#pragma once

#include "objui/menus/menu_tree.h"
#include "objui/widgets/label_widget.h"
#include "platform/lib/text_id.h"

namespace menu_build {

// Soft-key texts of every item.
inline constexpr std::uint16_t kSelectText = 1505;
inline constexpr std::uint16_t kBackText = 1476;

// Action keys within an item.
inline constexpr std::uint8_t kKeyText = 1, kKeySelect = 2, kKeyBack = 3;

// A text reference word for an action's data.
inline ObjWord text(std::uint16_t id) { return obj_word(text_ref(id)); }

inline MenuActionData label_data(ObjWord reference, std::uint8_t owner_resource = 0, std::uint8_t owner_id = 0) {
  return MenuActionData{&LabelWidget_Class.base, {reference, 0, 0}, owner_resource, owner_id, {}, {}};
}
inline StaticAction action(const ClassDescriptor* cls, std::uint8_t key, std::uint8_t kind, std::uint8_t sub_kind,
                           std::uint8_t flags, MenuActionData* data) {
  return StaticAction{{{cls}, key, kind, sub_kind, flags}, data};
}

}  // namespace menu_build
