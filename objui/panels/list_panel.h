// ListPanel: a panel of list items with a focus item, a highlight and a first visible item.
// In virtual mode it holds only a window of item widgets around the visible rows, in a ring of
// slots: it asks its owner for the items entering the window (event 70) and releases those
// leaving it (event 68), so a list of any length costs a few widgets. Empty slots hold the one
// static placeholder of the "Dummy Class", never a null pointer. MMI task only.
#pragma once

#include <cstdint>

#include "objui/panels/panel.h"

inline constexpr std::uint32_t LISTPANEL_SET_ITEMS = 0x3290;
inline constexpr std::uint32_t LISTPANEL_ADD_ITEM = 0x3291;
inline constexpr std::uint32_t LISTPANEL_REMOVE_ITEMS = 0x3292;
inline constexpr std::uint32_t LISTPANEL_REMOVE_ITEM = 0x3293;
inline constexpr std::uint32_t LISTPANEL_MOVE_FOCUS = 0x3294;
inline constexpr std::uint32_t LISTPANEL_FOCUS_FIRST = 0x3295;
inline constexpr std::uint32_t LISTPANEL_ITEM_MESSAGE = 0x3296;
inline constexpr std::uint32_t LISTPANEL_SET_ITEM_VALUE = 0x3297;
inline constexpr std::uint32_t LISTPANEL_GET_ITEM_VALUE = 0x3298;
inline constexpr std::uint32_t LISTPANEL_FREE_SLOT = 0x3299;
inline constexpr std::uint32_t LISTPANEL_RESET = 0x329A;
inline constexpr std::uint32_t LISTPANEL_NOTIFY = 0x329B;

inline constexpr std::uint16_t PROP_LIST_LAST = 0x3006;
inline constexpr std::uint16_t PROP_LIST_FOCUS = 0x3007;
inline constexpr std::uint16_t PROP_LIST_TEMPLATE = 0x3008;
inline constexpr std::uint16_t PROP_LIST_VIRTUAL = 0xC01B;
inline constexpr std::uint16_t PROP_LIST_HIGHLIGHT = 0xC01C;
inline constexpr std::uint16_t PROP_LIST_MODE = 0xC01D;
inline constexpr std::uint16_t PROP_LIST_MARGIN = 0xC01E;
inline constexpr std::uint16_t PROP_LIST_VARIABLE = 0xC05A;

// Events to the parent.
inline constexpr std::uint16_t LIST_ITEM_RELEASED = 68;
inline constexpr std::uint16_t LIST_RECORD_DONE = 69;
inline constexpr std::uint16_t LIST_ITEMS_WANTED = 70;
inline constexpr std::uint16_t LIST_ITEMS_ADDED = 71;
inline constexpr std::uint16_t LIST_CROSSED_END = 72;
inline constexpr std::uint16_t LIST_FOCUS_CHANGED = 73;
inline constexpr std::uint16_t LIST_VALUE_ANSWER = 74;
inline constexpr std::uint16_t LIST_PROPERTY_REPORT = 49;

// The panel dispatch codes it adds: to the focused item, to item a, to every visible item.
inline constexpr std::uint16_t LIST_TO_FOCUSED = 218;
inline constexpr std::uint16_t LIST_TO_ITEM = 219;
inline constexpr std::uint16_t LIST_TO_VISIBLE = 220;

// The longest window move re-synchronised by overlap; a longer one reloads the whole window.
inline constexpr std::int32_t LIST_MAX_OVERLAP_MOVE = 255;
inline constexpr std::uint32_t LIST_SLOT_FREE = 0xFFFF;

struct ListSlot {
  std::uint32_t item;  // LIST_SLOT_FREE: none
  ObjWord value;       // the owner's
};

// LISTPANEL_SET_ITEMS's record (the owner's; event 69 gives it back).
struct ListItemsRecord {
  std::int32_t first;
  std::uint16_t count;
  const ScreenRecord* const* records;
};

// LISTPANEL_ITEM_MESSAGE's record.
struct ListItemMessage {
  std::uint32_t message;
  ObjWord a, b, c;
};

struct ListPanel {
  Panel p;
  std::int32_t first_loaded;
  std::uint32_t rotation;
  std::uint16_t loaded;
  std::int32_t top;
  std::uint16_t visible;
  ListSlot* slots;
  std::uint32_t mode;
  std::int32_t focus;
  std::int32_t last;
  const ScreenRecord* item_template;
  std::uint16_t margin_before, margin_after;
  std::uint16_t slot_count;
  std::uint16_t margin;
  std::uint8_t rows;
  std::uint8_t is_virtual;
  std::uint8_t highlight;
  std::uint8_t variable;
  std::uint8_t laid_out;
};

extern const WidgetClass ListPanel_Class;
// The placeholder of every empty slot.
Object* list_panel_placeholder();
