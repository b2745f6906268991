// MenuServer (object 23, resource 24): shows the menu tree one sub-menu at a time in the menu
// window of the sub-menu's style, keeps the path (levels and history), handles cursor, back,
// select, exit and digit short-cuts, serves the client protocol of resource 24 and tells the
// owners of entries what happened through CLProxyMenu proxies. The tree's own layouts are here
// too: the tree (objui/menus) installs itself with menu_server_set_tree at start-up, so the
// server reaches it by messages and these records only. MMI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "objui/panels/panel.h"
#include "objui/panels/panel_app.h"

inline constexpr std::uint8_t MENU_SERVER_OBJECT_ID = 23;
inline constexpr std::uint8_t MENU_SERVER_RESOURCE = 24;

// --- the tree's messages -------------------------------------------------------------------------
inline constexpr std::uint32_t SUBMENU_SHOW = 0x47E1;
inline constexpr std::uint32_t SUBMENU_INSTALL = 0x47E3;
inline constexpr std::uint32_t SUBMENU_UNINSTALL = 0x47E4;
inline constexpr std::uint32_t MENUITEM_NOTIFY = 0x47E6;
inline constexpr std::uint32_t SUBMENU_NOTIFY = 0x47E8;
inline constexpr std::uint32_t SUBMENU_FIND_ITEM = 0x47ED;
inline constexpr std::uint32_t ACTION_INVOKE = 0x47F2;
inline constexpr std::uint32_t SUBMENU_STEP = 0x47F4;
inline constexpr std::uint32_t SUBMENU_ITEM_ID = 0x47F7;
inline constexpr std::uint32_t SUBMENU_SET_DEFAULT = 0x47F8;
inline constexpr std::uint32_t SUBMENU_SET_TITLE_ID = 0x4806;
inline constexpr std::uint32_t SUBMENU_SELECT = 0x480A;
inline constexpr std::uint32_t SUBMENU_ITEM_AT = 0x480D;
inline constexpr std::uint32_t SUBMENU_DUMP = 0x480E;
inline constexpr std::uint32_t SUBMENU_SET_TITLE_LIST = 0x480F;
inline constexpr std::uint32_t SUBMENU_VISIBLE_INDEX = 0x4810;

// --- the server's messages -----------------------------------------------------------------------
inline constexpr std::uint32_t MENU_NOTIFY_SERVER = 0x47E7;
inline constexpr std::uint32_t MENU_ITEM_EVENT = 0x47E9;
inline constexpr std::uint32_t MENU_NAVIGATE = 0x47EE;
inline constexpr std::uint32_t MENU_SELECT = 0x47EF;
inline constexpr std::uint32_t MENU_OPEN = 0x47F0;
inline constexpr std::uint32_t MENU_DIGIT = 0x47F1;
inline constexpr std::uint32_t MENU_SET_POSITION = 0x47F3;
inline constexpr std::uint32_t MENU_HISTORY_POP = 0x47F5;
inline constexpr std::uint32_t MENU_HISTORY_PUSH = 0x47F6;
inline constexpr std::uint32_t MENU_STEPS_CREATE = 0x47F9;
inline constexpr std::uint32_t MENU_STEPS_STOP = 0x47FA;
inline constexpr std::uint32_t MENU_STEPS_ARM = 0x47FB;
inline constexpr std::uint32_t MENU_STEPS_PAUSE = 0x47FC;
inline constexpr std::uint32_t MENU_STEPS_RESTART = 0x47FD;
inline constexpr std::uint32_t MENU_DIGIT_VALUE = 0x47FE;
inline constexpr std::uint32_t MENU_DIGITS_RESET = 0x47FF;
inline constexpr std::uint32_t MENU_NOP = 0x4800;
inline constexpr std::uint32_t MENU_DIGITS_CANCEL = 0x4801;
inline constexpr std::uint32_t MENU_LEVEL_PUSH = 0x4802;
inline constexpr std::uint32_t MENU_LEVEL_POP = 0x4803;
inline constexpr std::uint32_t MENU_LEVELS_REBUILD = 0x4804;
inline constexpr std::uint32_t MENU_CURRENT_ITEM = 0x4805;
inline constexpr std::uint32_t MENU_QUEUE_RUN = 0x4807;
inline constexpr std::uint32_t MENU_QUEUE_ADD = 0x4808;
inline constexpr std::uint32_t MENU_REQUEST = 0x4809;
inline constexpr std::uint32_t MENU_SET_DEFAULT = 0x480B;
inline constexpr std::uint32_t MENU_AFTER_ACTION = 0x480C;
inline constexpr std::uint32_t MENU_SET_LAST_ACTION = 0x4811;

// Client requests on resource 24 (payload byte 1; bit 7 asks for a reply).
enum : std::uint8_t {
  MENU_REQ_SELECTION = 0,  // indication: a dynamic action was invoked
  MENU_REQ_APPEARANCE = 1,  // indication: an item is shown or not
  MENU_REQ_NOTICE = 2,      // indication: a notification record matched
  MENU_REQ_SET_ACTION = 3,
  MENU_REQ_OPEN_AT = 4,
  MENU_REQ_SET_MODE = 5,
  MENU_REQ_EXIT = 6,
  MENU_REQ_CONTINUE = 7,
  MENU_REQ_INSTALL = 8,
  MENU_REQ_UNINSTALL = 9,
  MENU_REQ_REPLY = 10,
  MENU_REQ_HISTORY_POP = 11,
  MENU_REQ_SET_DEFAULT = 12,
  MENU_REQ_SET_TITLE_ID = 13,
  MENU_REQ_DONE = 14,
  MENU_REQ_QUERY_FOCUS = 15,
  MENU_REQ_FOCUS_ANSWER = 16,
  MENU_REQ_OPEN_FLAGS = 17,
  MENU_REQ_SET_TITLE_LIST = 18,
  MENU_REQ_BACK = 19,
};
inline constexpr std::uint8_t MENU_REQ_WANTS_REPLY = 0x80;

// Reply status bits.
inline constexpr std::uint16_t MENU_STATUS_DONE = 0x8000;
inline constexpr std::uint16_t MENU_STATUS_NO_ITEM = 0x0008;
inline constexpr std::uint16_t MENU_STATUS_INSTALL_NO_NODE = 0x0002;
inline constexpr std::uint16_t MENU_STATUS_UNINSTALL_NO_NODE = 0x0040;

// SUBMENU_INSTALL / SUBMENU_UNINSTALL answers.
inline constexpr std::uint16_t MENU_INSTALL_EMPTY = 0x82;
inline constexpr std::uint16_t MENU_INSTALL_TOO_WIDE = 0x102;
inline constexpr std::uint16_t MENU_INSTALL_DONE = 0x8001;
inline constexpr std::uint16_t MENU_UNINSTALL_DONE = 0x8020;
inline constexpr std::uint16_t MENU_UNINSTALL_NONE = 0x42;
inline constexpr std::uint16_t MENU_UNINSTALL_NOT_SEMI = 0x40;

// The install payload: {0, code, item id (high first), rows, actions per row, focus id (LE),
// then 12 bytes per action of each row}.
inline constexpr std::size_t MENU_INSTALL_HEADER = 8;
// Three words per action: a property list or text reference travels as a pointer inside the process.
inline constexpr std::size_t MENU_INSTALL_VALUE_BYTES = 3 * sizeof(ObjWord);
inline constexpr std::uint8_t MENU_MAX_ROW_ACTIONS = 6;

// Limits of the server's path.
inline constexpr std::size_t MENU_SERVER_LEVELS = 5;
inline constexpr std::size_t MENU_SERVER_HISTORY = 10;
inline constexpr std::size_t MENU_SERVER_PATH_CHARS = 27;
inline constexpr std::uint16_t MENU_NO_FOCUS = 0xFFFF;

// Digit states.
enum : std::uint8_t {
  MENU_DIGITS_FIRST = 0,
  MENU_DIGITS_IDLE = 1,
  MENU_DIGITS_ONE = 2,
  MENU_DIGITS_HELD = 3,
  MENU_DIGITS_TWO = 4,
  MENU_DIGITS_SOFT_KEY = 0x40,
  MENU_DIGITS_ONE_MORE = 0x82,
};

// Navigation codes (action flag bits 2-4).
enum : std::uint8_t {
  MENU_NAV_UP = 4,
  MENU_NAV_DOWN = 8,
  MENU_NAV_PARENT = 12,
  MENU_NAV_BACK = 16,
  MENU_NAV_INTO = 24,
  MENU_NAV_EXIT = 28,
};
inline constexpr std::uint8_t MENU_NAV_MASK = 0x1C;

// Action flags.
inline constexpr std::uint8_t MENU_ACT_MAKE_DEFAULT = 0x01;
inline constexpr std::uint8_t MENU_ACT_TARGET = 0x02;
inline constexpr std::uint8_t MENU_ACT_PREFERRED = 0x20;
inline constexpr std::uint8_t MENU_ACT_PUSH_HISTORY = 0x40;
inline constexpr std::uint8_t MENU_ACT_APPEARANCE = 0x80;

// Item Mode.
inline constexpr std::uint8_t MENU_MODE_HIDDEN = 1;
inline constexpr std::uint8_t MENU_MODE_NOT_SELECTABLE = 0x10;

// Sub-menu flags.
inline constexpr std::uint32_t SUBMENU_NO_TITLE = 0x01;
inline constexpr std::uint32_t SUBMENU_NO_EXIT = 0x02;
inline constexpr std::uint32_t SUBMENU_PATH_MASK = 0x0C;
inline constexpr std::uint32_t SUBMENU_PATH_NONE = 4;
inline constexpr std::uint32_t SUBMENU_PATH_LEVELS = 8;

// The menu window's commands and events.
enum : std::uint16_t {
  MENU_CMD_UP = 105,
  MENU_CMD_DOWN = 106,
  MENU_CMD_FINISHED = 111,
  MENU_CMD_CLEAR = 112,
  MENU_CMD_REPORT_FOCUS = 118,
  MENU_CMD_FOCUS_ROW = 119,
  MENU_CMD_FOCUS = 122,
  MENU_CMD_FOCUS_AT = 131,
  MENU_CMD_ABSORB_ON = 171,
  MENU_CMD_ABSORB_OFF = 172,
  MENU_CMD_SCROLL_AT = 184,
  MENU_CMD_SCROLL_TOP = 185,
  MENU_CMD_ROOT_EVENT = 200,
  MENU_EVENT_SELECT = 191,
  MENU_EVENT_NAVIGATE = 192,
  MENU_EVENT_DIGIT = 193,
  MENU_EVENT_OPEN = 194,
  MENU_EVENT_OPEN_2 = 195,
  MENU_EVENT_SELECT_KEY = 197,
  MENU_EVENT_READY = 198,
  MENU_EVENT_RELEASE = 199,
  MENU_EVENT_HASH = 201,
  MENU_EVENT_SOFT_KEY = 102,
};

// MMI event posted when the menu is left from the idle digit state.
inline constexpr std::uint16_t MENU_MMI_EVENT_LEFT = 1982;
inline constexpr std::uint16_t MENU_INVALID_NOTE_TEXT = 944;  // "Invalid number"

// --- the tree's records --------------------------------------------------------------------------

// A notification record; a table ends with the record whose end byte is 1.
struct MenuNotification {
  std::uint16_t item;  // 0 any
  std::uint8_t value;  // 0 any
  std::uint8_t event;
  std::uint8_t receiver_id;
  std::uint8_t receiver_resource;
  std::uint8_t end;
  std::uint8_t spare;
};

// The writable descriptor of an item.
struct MenuItemDescriptor {
  const MenuNotification* item_table;
  std::uint8_t appear;
  std::uint8_t status;  // 1: shown as a row of the current menu
  std::uint8_t mode;
  std::uint8_t style;
  std::uint8_t title_is_list;
  const MenuNotification* submenu_table;
  std::uint16_t default_item;
  ObjWord title;  // text reference or property list, 0 none
};

struct MenuActionData {
  const ClassDescriptor* content;  // the element's widget class
  ObjWord values[3];                // property list, then the content record's further words
  std::uint8_t owner_resource;      // 0: no owner
  std::uint8_t owner_id;
  // A text content's property list {3, text, reference}, and a reference given by value.
  PropWord text_props[3];
  std::uint8_t text_ref[4];
};

struct DefaultStaticAction {
  Object head;
  std::uint8_t key;
  std::uint8_t kind;
  std::uint8_t sub_kind;
  std::uint8_t flags;
};
struct StaticAction {
  DefaultStaticAction base;
  MenuActionData* data;
};
using DynamicAction = StaticAction;

struct MenuItem {
  Object head;
  MenuItemDescriptor* d;
  std::uint16_t id;
  Object* const* actions;  // null-terminated
  std::uint32_t help;
};
struct SubMenu {
  MenuItem item;
  Object* const* items;  // [0] the parent (a top-level sub-menu: itself), then the children, null-terminated
  std::uint32_t flags;
};
struct SemiDynSubMenu {
  SubMenu sub;
  std::uint8_t* content;  // the kept install payload, or null
};

// SUBMENU_SHOW's record; SUBMENU_SELECT's record.
struct MenuShowRecord {
  Object* submenu;
  std::uint16_t focus;
  std::uint8_t row;
  std::uint8_t index;
};
struct MenuSelectRecord {
  std::uint8_t position;
  std::uint8_t value;
  std::uint8_t sub_kind;
  std::uint8_t type;
};

// --- the style tables ----------------------------------------------------------------------------
struct MenuActionMapEntry {
  std::uint8_t kind;  // 0 ends the map
  std::uint8_t sub_kind;
  std::uint8_t element;
};
struct MenuElement {
  std::uint8_t key;  // 0 ends the table
  ObjWord values[2];
  std::uint16_t content_command;
  std::uint16_t create_command;
};
struct MenuAppearance {
  ObjWord unused;
  const MenuActionMapEntry* map;
  const MenuElement* elements;
  ObjWord one;
};
inline constexpr std::size_t MENU_STYLES = 4;
struct MenuStyle {
  const PanelDescription* window;
  const MenuAppearance* appearances;
  std::uint8_t number;  // 1-4
};

// What the tree gives the server at start-up.
struct MenuTree {
  Object* const* roots;  // null-terminated top-level sub-menus
  const MenuNotification* notifications;
  const MenuStyle* styles;  // MENU_STYLES entries
  const ClassDescriptor* submenu_class;
  const ClassDescriptor* semidyn_class;
  const ClassDescriptor* dynamic_class;
  const ClassDescriptor* static_class;
  void (*start_up)();  // the descriptors' start-up values
};

// --- the server ----------------------------------------------------------------------------------
struct MenuQueueNode {
  std::uint16_t key;
  Object* sender;  // CL_GET_REF, released after dispatch
  std::uint8_t* payload;
  MenuQueueNode* next;
};

struct MenuServer {
  PanelApp app;
  Object* current;
  Object* const* roots;
  const MenuNotification* notifications;
  MenuQueueNode* queue;
  std::array<std::uint16_t, MENU_SERVER_PATH_CHARS> path;
  std::array<std::uint8_t, MENU_SERVER_LEVELS> levels;
  std::array<std::uint16_t, MENU_SERVER_HISTORY> history;
  std::uint16_t step_timer;
  std::uint8_t step_index;
  std::uint8_t digit_state;
  std::uint8_t digit_value;
  std::uint8_t flags;
  std::uint16_t focus;
  std::uint8_t position;
  std::uint8_t visible;
  std::uint8_t held_digit;
  std::uint8_t last_action;
  std::uint16_t hold_timer;
  std::uint16_t open_flags;
  std::uint8_t window_style;  // the style of the window open (255: the idle window)
  PropWord title_list[3];
  PropWord path_list[3];
};
inline constexpr std::uint8_t MENU_FLAG_OPEN = 0x01;
inline constexpr std::uint8_t MENU_FLAG_READY = 0x80;

extern const ClassDescriptor MenuServer_Class;

// Start-up, before the server is created; the record must outlive the run.
void menu_server_set_tree(const MenuTree* tree);
const MenuTree* menu_server_tree();
int menu_server_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
MenuServer* menu_server();
Object* menu_server_object();

// The idle window's panel (the soft key that opens the menu).
const PanelDescription* menu_server_idle_screen();

// Helpers the tree shares with the server.
inline bool menu_is(const Object* o, const ClassDescriptor* cls) { return o && cls && object_is_kind_of(o, cls); }
// An indication {0, code, bytes...} to {resource, object id} through a CLProxyMenu.
void menu_indicate(std::uint8_t resource, std::uint8_t object_id, const std::uint8_t* bytes, std::uint16_t size);
// Posts {0, code, rest...} to resource 24 from the server.
void menu_post_self(std::initializer_list<std::uint8_t> bytes);
