// MenuIF (object 197): the bridge between the phone menu's browser entries (home page, address
// entry, bookmarks, option toggles, cache clearing) and the browser. It speaks the menu
// server's client protocol on resource 24. UI task only.
#pragma once

#include <cstdint>

#include "platform/objects/conn_layer.h"

inline constexpr std::uint8_t MENUIF_OBJECT_ID = 197;
inline constexpr std::uint8_t MENU_RESOURCE = 24;
inline constexpr std::uint32_t MENUIF_CLOSE_MENU = 0x5850;
inline constexpr std::uint32_t MENUIF_SET_MODE = 0x5851;
// The label of option 6's third state ("MISSING"): the menu server keeps a label's reference in
// four bytes, which hold an id but not an inline text, so the text has an id of its own.
inline constexpr std::uint16_t BROWSER_TEXT_OPTION6_STATE2 = 1956;

struct MenuIF {
  ConnLayer cl;
  Object* browser;
  std::uint16_t last_item;
  std::uint8_t kind;
  std::uint8_t state;
};

extern const ClassDescriptor MenuIF_Class;

void menu_if_construct(MenuIF* menu, Object* browser);
// The label of a menu item: a request to the menu server from owner.
void menu_item_set_label(Object* owner, std::uint16_t item, std::uint16_t text_id);
// Every option item's label from the option word.
void browser_options_apply_labels(Object* owner, std::uint16_t word);
