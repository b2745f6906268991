// The numeric input methods: PureNumericIM for the number-only editors and TextNumericIM, the
// digit mode among the text modes, with their key handlers (standard: digits and short lists
// on '*' and '#'; plain: one character per key), the clear soft key and the scroll-key roller.
// MMI task only.
#pragma once

#include <array>
#include <cstdint>

#include "objui/input/abstr_im.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint32_t PNIM_GET_STATE = 0x47C1;
inline constexpr std::uint32_t PNIM_POST_MODE = 0x47C2;
inline constexpr std::uint32_t TNIM_GET_STATE = 0x5081;
inline constexpr std::uint32_t TNIM_POST_MODE = 0x5082;
inline constexpr std::uint16_t NUMERIC_EVENT_MODE = 144;

// States of the numeric methods: empty, digits present, a multi-tap character pending.
inline constexpr std::uint32_t NUMERIC_EMPTY = 0, NUMERIC_DIGITS = 1, NUMERIC_PENDING = 3;

// Events of the numeric family.
inline constexpr std::uint16_t NUMERIC_EV_TIMER6_START = 102, NUMERIC_EV_TIMER6_STOP = 103;
inline constexpr std::uint16_t NUMERIC_EV_BUTTON_SHOWN = 109, NUMERIC_EV_BUTTON_HIDDEN = 110;

// One row of a numeric key table: a key and its characters.
struct NumericKeyRow {
  std::uint16_t key;
  const char16_t* chars;
};
inline constexpr std::size_t NUMERIC_TABLE_ROWS = 12;
using NumericKeyTable = std::array<NumericKeyRow, NUMERIC_TABLE_ROWS>;  // key 0 ends a table early
extern const NumericKeyTable kNumericPhone, kNumericPhoneShort, kNumericPlain, kNumericDecimal, kNumericSigned;

struct StdNumericEH {
  EventHandler eh;
  std::uint8_t row;
  std::uint8_t taps;
  std::uint16_t last_key;
  std::uint16_t released;
  std::uint16_t last_char;
  std::uint32_t timer_running;
  std::uint32_t single;
  const NumericKeyTable* table;
  std::uint32_t entry;  // 0-2 idle, 3 a character pending
  std::uint16_t timer;
  std::uint32_t flags;  // EH_SET_STATE's value
};

struct PlainNumericEH {
  EventHandler eh;
  std::uint16_t key;
  const NumericKeyTable* table;
  std::uint32_t state;
  std::uint16_t timer;
  std::uint32_t timer_running;
};

struct PlainNumericSKEH {
  EventHandler eh;
  std::uint32_t present;
  std::uint32_t held;
};

struct EditController;

struct NumericIM {
  AbstrIM im;
  EditController* view;        // PureNumericIM: the large view
  EditController* small_view;  // PureNumericIM: the small view, for a number the large one cannot hold
  std::uint8_t small_shown;    // 1 while the number is shown in the small view
  std::uint8_t large_lines;    // lines of the large view
  Object* keypad;  // or none
  Object* softkeys;
  Object* roller;  // TextNumericIM only
  std::uint32_t state;
  ObjWord soft1, soft2;
  std::uint32_t two_line_ok;
  std::uint8_t indicator_shown;
  std::uint8_t cursor_shown;  // PureNumericIM: the scroll keys have shown the cursor
  std::uint32_t caret;        // TextNumericIM
  std::uint8_t font_code;
};

extern const WidgetClass PureNumericIM_Class;
extern const WidgetClass TextNumericIM_Class;
extern const ClassDescriptor StdNumericEH_Class;
extern const ClassDescriptor PlainNumericEH_Class;
extern const ClassDescriptor PlainNumericSKEH_Class;
extern const ClassDescriptor PlainNumericRollerEH_Class;
