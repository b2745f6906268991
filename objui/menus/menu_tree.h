// The menu tree's classes: MenuItem, SubMenu, SemiDynSubMenu and the actions hanging from the
// items (DefaultStaticAction, StaticAction, DynamicAction). The tree is static data; the menu
// server shows one sub-menu at a time by asking it to build its rows into the menu window of
// its style, to step the cursor and to select. MMI task only.
#pragma once

#include <cstdint>

#include "objui/menus/menus_start.h"
#include "objui/services/menu_server.h"

extern const ClassDescriptor MenuItem_Class;
extern const ClassDescriptor SubMenu_Class;
extern const ClassDescriptor SemiDynSubMenu_Class;
extern const ClassDescriptor DefaultStaticAction_Class;
extern const ClassDescriptor StaticAction_Class;
extern const ClassDescriptor DynamicAction_Class;

// The four menu styles: their windows, appearances and elements.
const MenuStyle* menu_styles();

// The items of a sub-menu: entry 0 the parent, then the children (null-terminated).
inline Object* submenu_child(Object* submenu, std::uint8_t position) {
  auto* s = obj_cast<SubMenu>(submenu);
  if (position == 0 || !s->items) return nullptr;
  for (std::uint8_t i = 1; i <= position; ++i)
    if (!s->items[i]) return nullptr;
  return s->items[position];
}
std::uint8_t submenu_count(Object* submenu);
inline MenuItem* menu_item(Object* o) { return obj_cast<MenuItem>(o); }

