// AbstrIM, the base of every input method: it edits the text of its edit widget, keeps the
// room state, reports to its mode panel with input events and shows the input mode in the
// indicator line. EventHandler is the base of the small key and timer handlers the methods
// delegate to. MMI task only.
#pragma once

#include <cstdint>

#include "objui/panels/panel.h"
#include "objui/widgets/core_widget.h"

inline constexpr std::uint32_t IM_CREATE_HANDLERS = 0x45F1;
inline constexpr std::uint32_t IM_CREATE_PARTS = 0x45F2;
inline constexpr std::uint32_t IM_CREATE_EXTRA = 0x45F3;
inline constexpr std::uint32_t IM_DELETE_HANDLERS = 0x45F4;
inline constexpr std::uint32_t IM_DELETE_PARTS = 0x45F5;
inline constexpr std::uint32_t IM_DELETE_EXTRA = 0x45F6;
inline constexpr std::uint32_t IM_SET_EDITOR_MSG = 0x45F7;  // IM_SET_EDITOR of the edit widget
inline constexpr std::uint32_t IM_CLEAR_TEXT = 0x45F8;
inline constexpr std::uint32_t IM_SET_TEXT = 0x45F9;
inline constexpr std::uint32_t IM_REPORT_TEXT = 0x45FA;
inline constexpr std::uint32_t IM_POST_EVENT = 0x45FB;  // a code, b, c
inline constexpr std::uint32_t IM_EDIT_CHAR = 0x45FC;   // a operation, b character
inline constexpr std::uint32_t IM_MOVE = 0x45FD;        // a operation, b steps
inline constexpr std::uint32_t IM_HOOK_45FE = 0x45FE;
inline constexpr std::uint32_t IM_HOOK_45FF = 0x45FF;
inline constexpr std::uint32_t IM_REFRESH = 0x4600;
inline constexpr std::uint32_t IM_TIMER = 0x4601;  // a timer id, b timer event
inline constexpr std::uint32_t IM_START = 0x4602;
inline constexpr std::uint32_t IM_NOTIFY_COUNT = 0x4603;
inline constexpr std::uint32_t IM_EDITOR_COMMAND = 0x4604;
inline constexpr std::uint32_t IM_INDICATOR_ADD = 0x4605;     // a slot record, b content
inline constexpr std::uint32_t IM_INDICATOR_REMOVE = 0x4606;  // a slot record
inline constexpr std::uint32_t IM_SET_STATE = 0x4607;
inline constexpr std::uint32_t IM_SOFTKEY = 0x4608;  // a key (25, 26), b phase (3, 6)
inline constexpr std::uint32_t IM_SET_SOFTKEY_TEXTS = 0x4609;
inline constexpr std::uint32_t IM_POST_160 = 0x460A;
inline constexpr std::uint32_t IM_OPEN_SYMBOLS = 0x460B;
inline constexpr std::uint32_t IM_INSERT_SYMBOL_MSG = 0x460C;  // IM_INSERT_SYMBOL of the picker
inline constexpr std::uint32_t IM_CASE_KEY = 0x460D;
inline constexpr std::uint32_t IM_CURSOR_MODE = 0x460E;
inline constexpr std::uint32_t IM_LIST_REQUEST = 0x460F;
inline constexpr std::uint32_t IM_INDICATOR_CHANGE = 0x4610;

// IM_EDIT_CHAR operations.
inline constexpr ObjWord IM_OP_INSERT = 0, IM_OP_REPLACE = 1, IM_OP_DELETE = 2, IM_OP_TOGGLE_CASE = 3,
                         IM_OP_CLEAR = 9;
// IM_MOVE operations.
inline constexpr ObjWord IM_MOVE_FORWARD = 4, IM_MOVE_BACK = 5, IM_MOVE_END = 8;

// Key phases of WIDGET_KEY's third argument, and the key numbers.
inline constexpr ObjWord IM_KEY_DOWN = 3, IM_KEY_UP = 6;
inline constexpr std::uint16_t IM_KEY_0 = 10, IM_KEY_HASH = 11, IM_KEY_STAR = 12, IM_KEY_SCROLL_A = 23,
                               IM_KEY_SCROLL_B = 24, IM_KEY_SOFT_LEFT = 25, IM_KEY_SOFT_RIGHT = 26;

// Room states.
inline constexpr std::uint8_t IM_ROOM_FULL = 0, IM_ROOM = 1, IM_ROOM_LAST_FILLED = 2;

// Events an input method posts (IM_POST_EVENT); the mode panel wires the first group to its
// companions and passes the second on to the editor screen.
enum : std::uint16_t {
  IM_EV_TEXT_CHANGED = 6,
  IM_EV_DOUBLE_HASH = 0x1A,
  IM_EV_WANT_EDITOR = 0x61,
  IM_EV_NEXT_MODE = 0x62,
  IM_EV_PREVIOUS_MODE = 0x64,
  IM_EV_TIMER6_START = 0x66,
  IM_EV_TIMER6_STOP = 0x67,
  IM_EV_TIMER7_START = 0x68,
  IM_EV_TIMER7_STOP = 0x69,
  IM_EV_TIMER8_START = 0x6B,
  IM_EV_TIMER8_STOP = 0x6C,
  IM_EV_STOP_ALL = 0x83,
  IM_EV_LATIN_TIMER8_STOP = 0x84,
  IM_EV_LATIN_TIMER8_START = 0x85,
  IM_EV_TIMER13_START = 0x86,
  IM_EV_TIMER13_STOP = 0x87,
  IM_EV_TIMER14_STOP = 0x88,
  IM_EV_TIMER14_START = 0x89,
  IM_EV_LATIN_TIMER6_STOP = 0x8A,
  IM_EV_LATIN_TIMER6_START = 0x8B,
  IM_EV_TIMER12_STOP = 0x8C,
  IM_EV_TIMER12_START = 0x8D,
  IM_EV_LABEL = 0x97,
  IM_EV_160 = 0xA0,
  IM_EV_SELECT_MODE = 0xD4,
  IM_EV_MODE10_TIMER6_STOP = 0xD5,
  IM_EV_MODE10_TIMER6_START = 0xD6,
};

// What a screen record's target word points at for an input method: its variant and the
// layout of the mode being shown (copied at creation).
struct ImCreateRecord {
  std::uint32_t variant;
  const LayoutDescriptor* layout;
};

struct AbstrIM {
  CoreWidget w;
  Object* editor;           // the edit widget, null until IM_SET_EDITOR
  Object* layout_selector;  // owned
  const LayoutDescriptor* layout;  // points at layout_copy
  LayoutDescriptor layout_copy;
  std::uint32_t variant;
  std::uint8_t two_line;
  std::uint8_t room;
};

extern const WidgetClass AbstrIM_Class;
inline AbstrIM* as_im(Object* o) { return obj_cast<AbstrIM>(o); }

// EventHandler: {class, owner}; the owner is the creation argument b.
inline constexpr std::uint32_t EH_KEY = 0x4651;        // a key record, c phase
inline constexpr std::uint32_t EH_SET_STATE = 0x4652;  // handler-specific
inline constexpr std::uint32_t EH_TIMER = 0x4653;      // a timer id, b timer event
struct EventHandler {
  Object head;
  Object* owner;
};
extern const ClassDescriptor EventHandler_Class;

// The key number of WIDGET_KEY's key record (its second 16-bit word), 0 for none.
std::uint16_t im_key_of(ObjWord record);
// IM_POST_EVENT from the method.
void im_post(Object* im, std::uint16_t code, ObjWord b = 0, ObjWord c = 0);
// The edit widget's {count, maximum}; both 0 without an editor.
void im_counts(Object* im, std::uint16_t* count, std::uint16_t* max);

// Indicator slots and the shared soft-key label and indicator routines.
extern const ScreenRecord kImModeSlot;    // the input-mode slot (widget 19)
extern const ScreenRecord kImSecondSlot;  // the second slot (widget 18)
inline constexpr std::uint8_t IM_LABEL_ID = 10;
inline constexpr std::uint16_t PROP_LABEL_TEXT = 0x3004;
void im_softkey_label(Object* im, int kind, ObjWord text, ObjWord alternative);
void im_softkey_label_numeric(Object* im, int kind, ObjWord text);
void im_mode_indicator(Object* im, std::uint16_t image, bool change);
void im_mode_indicator_remove(Object* im);
void im_second_indicator(Object* im, bool replace);
void im_second_indicator_remove(Object* im);

// The two-line layout. The layout the mode names is one row of the layout selector's tables
// (key 0 a one-line layout, key 1 its two-line variant); the method takes its view's geometry
// from that row, and switches the row's table between its two variants while its text needs
// more than one line.
//
// The rectangle of the method's zone (its kind) in the row's zone set, and whether the row is
// already a two-line one; the row's property list is applied to the method. False when no
// table holds the layout or its set has no such zone: the method keeps the rectangle its draw
// gives.
bool im_zone_row(Object* im, ByteRect* rect, bool* two_line);
// What is left of a two-line permission after the width rule: a soft-key text 1 narrower than
// 95 pixels in the soft keys' small bold face (measured up to 127) never needs a second line,
// so the permission goes off. The Chinese UI languages and 33, 34 and 41 skip the rule unless
// every_language; an invalid text 1 keeps the permission unless invalid_off.
std::uint32_t im_width_rule(std::uint32_t permission, ObjWord text1, bool every_language, bool invalid_off = false);
// Keeps the two-line flag in the method and tells the layout selector (key 1 or 0 of the
// method's layout), whose switch reaches the window through the editor screen.
void im_two_line_switch(Object* im, bool two_line);
