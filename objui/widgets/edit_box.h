// EditBoxWidget: one line of UCS-2 text with a cursor, a capacity and a limit, shown plain,
// masked (a row of "*") or as a password (the character just typed in clear for a moment), and
// reporting every change to its parent. It consumes the character records of the input
// widgets through WIDGET_KEY. MMI task only.
#pragma once

#include <cstdint>

#include "mmi/framework/gfx/gfx_font.h"
#include "objui/widgets/core_widget.h"

inline constexpr std::uint32_t EDITBOX_CLEAR = 0x3071;
inline constexpr std::uint32_t EDITBOX_DELETE = 0x3072;
inline constexpr std::uint32_t EDITBOX_INSERT = 0x3073;
inline constexpr std::uint32_t EDITBOX_SET_TEXT = 0x3074;
inline constexpr std::uint32_t EDITBOX_REPORT_TEXT = 0x3075;
inline constexpr std::uint32_t EDITBOX_SET_CURSOR = 0x3076;
inline constexpr std::uint32_t EDITBOX_GET_CURSOR = 0x3077;
inline constexpr std::uint32_t EDITBOX_CARET_ON = 0x3078;
inline constexpr std::uint32_t EDITBOX_CARET_OFF = 0x3079;
inline constexpr std::uint32_t EDITBOX_GET_CARET = 0x307A;
inline constexpr std::uint32_t EDITBOX_MASK_ON = 0x307B;
inline constexpr std::uint32_t EDITBOX_MASK_OFF = 0x307C;
inline constexpr std::uint32_t EDITBOX_GET_MASK = 0x307D;
inline constexpr std::uint32_t EDITBOX_CHANGED = 0x307E;
inline constexpr std::uint32_t EDITBOX_SNAPSHOT = 0x307F;
inline constexpr std::uint32_t EDITBOX_CYCLE_CURSOR = 0x3080;
inline constexpr std::uint32_t EDITBOX_CURSOR_RIGHT = 0x3081;
inline constexpr std::uint32_t EDITBOX_CURSOR_LEFT = 0x3082;
inline constexpr std::uint32_t EDITBOX_PASSWORD_ON = 0x3083;
inline constexpr std::uint32_t EDITBOX_PASSWORD_OFF = 0x3084;
inline constexpr std::uint32_t EDITBOX_GET_PASSWORD = 0x3085;
inline constexpr std::uint32_t EDITBOX_SET_LIMIT = 0x3086;

// Reports to the parent (a = length, b = the text).
inline constexpr std::uint16_t EDITBOX_REPORTED_TEXT = 5;
inline constexpr std::uint16_t EDITBOX_EVENT_CHANGED = 6;
inline constexpr std::uint16_t EDITBOX_EVENT_DELETE_EMPTY = 43;
inline constexpr std::uint16_t EDITBOX_EVENT_NOT_EMPTY = 44;
inline constexpr std::uint16_t EDITBOX_EVENT_REFUSED = 45;
inline constexpr std::uint16_t EDITBOX_EVENT_FULL = 46;
inline constexpr std::uint16_t EDITBOX_EVENT_NOT_FULL = 47;
inline constexpr std::uint16_t EDITBOX_EVENT_EMPTY = 48;

// How long a password character or a snapshot stays shown.
inline constexpr std::uint16_t EDITBOX_SHOW_TICKS = 41;
// Masked text shows at most this many stars.
inline constexpr std::uint16_t EDITBOX_MASK_MAX = 10;

// The font choice of an edit box's record.
struct EditBoxFont {
  const char* name;
  const char* style;
  const char* second_name;  // null: none
  const char* second_style;
  std::uint8_t byte;        // default 4
  std::uint8_t caret_shown;  // default 1
};

// An edit box's parameters (the screen record's target word points to them).
struct EditBoxParameters {
  std::uint16_t capacity;
  std::uint32_t style;
  const EditBoxFont* font;  // null: "small"/"plain", 4 and 1
};

// The character record the input widgets produce and the box consumes.
struct CharRecord {
  std::uint8_t replace;
  std::uint8_t spare;
  std::uint16_t code;
};
static_assert(sizeof(CharRecord) == 4);

struct EditBoxWidget {
  CoreWidget w;
  std::uint16_t* text;     // capacity + 1 characters; phone heap, owned
  std::uint16_t* display;  // the snapshot copy, same size; owned
  std::uint32_t masked, password, hide_all;
  std::uint16_t capacity, limit, length;
  std::uint16_t timer;
  std::uint32_t mode;  // 7 from the start, 8 from the end
  std::uint32_t style;
  const FontRecord* font;
  const FontRecord* second_font;
  std::uint8_t byte;
  std::uint8_t caret_shown;
  std::uint16_t cursor;
  std::uint16_t previous_length;
  std::uint8_t text_was_set, snapshot, full;
};

extern const WidgetClass EditBoxWidget_Class;
