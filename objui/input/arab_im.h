// ARABIM, the input method of the right-to-left UI languages' mode lists: right-to-left letters
// (two tables), Latin capitals and lower case, Arabic-Indic and Latin digits, chosen by variant.
// TAEventHandler is its multi-tap keypad handler, ASKEventHandler its clear soft key. It draws
// through the run-based view, right-to-left or left-to-right by variant. MMI task only.
#pragma once

#include <array>
#include <cstdint>

#include "objui/input/abstr_im.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint32_t ARABIM_SET_STATE = 0x5230;
inline constexpr std::uint32_t ARABIM_SOFTKEY = 0x5231;
inline constexpr std::uint32_t ARABIM_SYNC_SOFTKEY = 0x5232;
inline constexpr std::uint32_t ARABIM_SYNC_KEYPAD = 0x5233;

// States: text present, composing, empty, transient while '*' is handled.
inline constexpr std::uint32_t ARAB_TEXT = 1, ARAB_COMPOSING = 2, ARAB_EMPTY = 3, ARAB_TRANSIENT = 4;

// One row of a key table: a key and its characters (the first is the key's own in the digit
// tables).
struct ArabKeyRow {
  std::uint16_t key;
  const char16_t* chars;
};
inline constexpr std::size_t ARAB_TABLE_ROWS = 12;
using ArabKeyTable = std::array<ArabKeyRow, ARAB_TABLE_ROWS>;  // key 0 ends a table early
extern const ArabKeyTable kArabicLetters, kHebrewLetters, kLatinDigitKeys, kArabicIndicDigitKeys;

inline constexpr std::size_t ARAB_OPTION_FLAGS = 18;

struct TAEventHandler {
  EventHandler eh;
  std::uint16_t key;
  std::uint32_t released;
  std::uint32_t pending;
  std::uint16_t event_key, previous_key;
  std::uint8_t taps;
  std::uint32_t state;
  const ArabKeyTable* letters;  // null: the Latin texts of the language package
  const ArabKeyTable* held;
  std::uint32_t digit_mode;
  std::uint32_t short_hash;
  std::uint32_t held_flag;
  std::uint16_t timer;
  std::uint32_t variant;
  std::array<Ucs2Char, 51> chars;
};

struct ASKEventHandler {
  EventHandler eh;
  Object* editor;
  std::uint32_t state;
};

struct EditController;

struct ARABIM {
  AbstrIM im;
  Object* keypad;
  Object* softkeys;
  std::uint32_t state;
  std::uint16_t cursor;
  EditController* view;
  std::uint8_t font_code;
  ObjWord soft1, soft2;
  std::uint32_t two_line_ok;
  std::array<std::uint32_t, ARAB_OPTION_FLAGS> options;  // the 18th: the indicator is shown
  std::uint32_t second_shown;
};

extern const WidgetClass ARABIM_Class;
extern const ClassDescriptor TAEventHandler_Class;
extern const ClassDescriptor ASKEventHandler_Class;
