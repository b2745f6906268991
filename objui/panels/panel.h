// Panel, the toolkit's container widget: children created from screen records, a layout that
// paints them, and a key table whose action lists turn input events into messages to the
// panel, its children, its enclosing panel, the root or its application. The display is one
// root panel of fixed layer panels; each window an application opens is a panel in a layer.
// MMI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objui/widgets/core_widget.h"
#include "platform/objects/objui_services.h"

inline constexpr std::uint32_t PANEL_OPEN_WINDOW = 0x3000;
inline constexpr std::uint32_t PANEL_CLOSE_WINDOW = 0x3001;
inline constexpr std::uint32_t PANEL_ADD_WIDGET = 0x3002;
inline constexpr std::uint32_t PANEL_REMOVE_WIDGET = 0x3003;
inline constexpr std::uint32_t PANEL_SET_WINDOW_ORDER = 0x3004;
inline constexpr std::uint32_t PANEL_FREE_ID = 0x3007;
inline constexpr std::uint32_t PANEL_SET_KIND = 0x3008;
inline constexpr std::uint32_t PANEL_SET_CHILD_PROPERTIES = 0x3009;
inline constexpr std::uint32_t PANEL_DISPATCH = 0x300B;
inline constexpr std::uint32_t PANEL_SET_LAYOUT = 0x300C;
inline constexpr std::uint32_t PANEL_CLEAR = 0x300D;
inline constexpr std::uint32_t PANEL_OPEN_WINDOW_CLASS = 0x3010;
inline constexpr std::uint32_t PANEL_REPEAT_KEY = 0x3011;
inline constexpr std::uint32_t PANEL_STORE_KEY = 0x3012;
inline constexpr std::uint32_t LAYOUT_DO = 0x3058;
inline constexpr std::uint32_t LAYOUT_GET_ZONE_SET = 0x305C;
static_assert(PANEL_OPEN_WINDOW_CLASS == PANEL_OPEN_WINDOW_RECT, "the MessageParser's request 3");

// Sub-codes of input events.
inline constexpr std::uint16_t PANEL_SUB_COMMAND = 203;
inline constexpr std::uint16_t PANEL_SUB_HANDSET = 204;
inline constexpr std::uint16_t PANEL_SUB_OWN = 205;

// Event codes.
inline constexpr std::uint16_t PANEL_EVENT_CREATED = 8;
inline constexpr std::uint16_t PANEL_EVENT_DISPOSING = 9;
inline constexpr std::uint16_t PANEL_EVENT_ACTIVATE = 22;
inline constexpr std::uint16_t PANEL_EVENT_DEACTIVATE = 23;
inline constexpr std::uint16_t PANEL_KEY_DOWN = 0x8100;
inline constexpr std::uint16_t PANEL_KEY_UP = 0x8200;

// Action targets.
enum : std::uint16_t {
  ACT_OWNER = 203,
  ACT_SELF = 205,
  ACT_NOTHING = 206,
  ACT_CONSUME = 207,
  ACT_PARENT_EVENT = 208,
  ACT_PARENT_CALL = 209,
  ACT_ROOT_EVENT = 210,
  ACT_CHILDREN_FIRST = 211,
  ACT_SUBPANELS_FIRST = 212,
  ACT_OFFER_KEY = 213,
  ACT_NOT_CONSUMED = 214,
  ACT_SUBPANELS_ALL = 215,
  ACT_CHILDREN_ALL = 216,
  ACT_OWNER_ALWAYS = 217,
  ACT_NOTHING_218 = 218,
  ACT_NOTHING_219 = 219,
  ACT_NOTHING_220 = 220,
  ACT_REPOST = 221,
  ACT_PARENT_OR_OWNER = 222,
};

// Action flags: bits 13-15 take a1-a3 from the event, bits 7-9 reorder, bit 31 ends the list.
inline constexpr std::uint32_t ACT_EVENT_A1 = 0x2000;
inline constexpr std::uint32_t ACT_EVENT_A2 = 0x4000;
inline constexpr std::uint32_t ACT_EVENT_A3 = 0x8000;
inline constexpr std::uint32_t ACT_EVENT_ARGS = 0xE000;
inline constexpr std::uint32_t ACT_SWAP_23 = 0x080;
inline constexpr std::uint32_t ACT_SWAP_12 = 0x100;
inline constexpr std::uint32_t ACT_ROTATE_LEFT = 0x180;
inline constexpr std::uint32_t ACT_ROTATE_RIGHT = 0x200;
inline constexpr std::uint32_t ACT_SWAP_13 = 0x280;
inline constexpr std::uint32_t ACT_LAST = 0x80000000u;

// One record of an action list; the list ends at a target of 0 or after ACT_LAST.
struct PanelAction {
  std::uint16_t target;
  std::uint16_t message;
  std::uint32_t flags;
  ObjWord a1, a2, a3;
};
static_assert(offsetof(PanelAction, flags) == 4 && offsetof(PanelAction, a1) == 8);

// One key table entry: matches an event of the same code whose sub-code equals this one's
// (bit 15 cleared), or any sub-code when this one is 204. The table ends after the entry with
// bit 15 set or at a code of 0.
struct PanelKeyEntry {
  std::uint16_t code;
  std::uint16_t sub;
  const PanelAction* actions;
};
inline constexpr std::uint16_t KEY_ENTRY_LAST = 0x8000;
static_assert(offsetof(PanelKeyEntry, sub) == 2 && offsetof(PanelKeyEntry, actions) == sizeof(void*));

struct LayoutDescriptor {
  const ClassDescriptor* cls;  // null: the zone layout
  std::uint32_t parameter;     // zone layouts: the zone set
};

struct PanelDescription {
  const ScreenRecord* children;  // or null
  const PanelKeyEntry* keys;     // or null
  const LayoutDescriptor* layout;  // or null: the zone layout, zone set 0
};

// Given with OBJ_NEW to every widget a panel creates.
struct PanelContext {
  Object* owner;
  Object* enclosing;
  ObjWord zero[3];
};

// LAYOUT_DO's children set.
struct PanelChildren {
  Object** children;
  std::uint8_t count;
};

// PANEL_OPEN_WINDOW_CLASS's argument record (request 3 of the MessageParser).
struct OpenWindowClassArgs {
  const ClassDescriptor* cls;
  const PanelDescription* description;
  std::uint8_t position;
};

// A key record as the key events carry them (a1 and a2): the first byte, the 16-bit key
// code in the first word's second half, and a second word.
struct PanelKeyRecord {
  std::uint8_t first;
  std::uint8_t second;
  std::uint16_t key;
  std::uint32_t word2;
};
static_assert(sizeof(PanelKeyRecord) == 8 && offsetof(PanelKeyRecord, key) == 2);

struct Panel {
  CoreWidget w;
  Object** children;
  Object* owner;
  const PanelKeyEntry* keys;
  Object* layout;
  std::uint8_t count;
  std::uint8_t active;
  std::uint16_t capacity;
  PanelKeyRecord stored_key[2];
};

extern const WidgetClass Panel_Class;
inline Panel* as_panel(Object* o) { return obj_cast<Panel>(o); }
inline bool is_panel(const Object* o) { return object_is_kind_of(o, &Panel_Class.base); }

// The child with the widget id, or null.
Object* panel_child(Object* panel, std::uint8_t id);
// The window handle the MessageParser knows for a panel (0 when none).
ObjWord panel_handle(Object* panel);
