// RomanIM, the multi-tap Latin input method (modes 1 and 20): letters by repeated presses of
// the digit keys, digits by holding a key, '*' for the symbol picker, '#' for case and mode
// changes, the clear soft key, and automatic capitals through RCaseFormatter. It delegates
// keys to RKEventHandler and the soft keys to RomanSKEH. MMI task only.
#pragma once

#include <array>
#include <cstdint>

#include "objui/input/abstr_im.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint32_t IM_SET_CASE_MODE = 0x4635;

// RCaseFormatter's messages.
inline constexpr std::uint32_t RCF_INSERT = 0x4791;  // a character, b operation (0 insert, 1 replace)
inline constexpr std::uint32_t RCF_DELETE = 0x4792;  // a operation (2 delete, 9 clear)
inline constexpr std::uint32_t RCF_RESET_VERDICT = 0x4793;
inline constexpr std::uint32_t RCF_RECOMPUTE = 0x4794;
inline constexpr std::uint32_t RCF_GET_VERDICT = 0x4795;
inline constexpr std::uint32_t RCF_SET_COMPOSING = 0x4796;

// Verdicts: a capital is due, lower case, no verdict (the chosen case mode applies).
inline constexpr ObjWord RCF_CAPITAL = 0, RCF_LOWER = 1, RCF_NONE = 2;

// States of the Latin methods.
enum : std::uint32_t {
  ROMAN_EMPTY = 1,
  ROMAN_TEXT = 2,
  ROMAN_PENDING = 3,
  ROMAN_CURSOR = 5,
};

// Case modes as the edit widget keeps them.
inline constexpr std::uint32_t CASE_LOWER = 0, CASE_CAPITALS = 1, CASE_SENTENCE = 2, CASE_WORD = 3;
inline constexpr std::uint32_t CASE_UNKNOWN = 255;

// Where an edit comes from: the keypad, the clear key, the form handler.
inline constexpr ObjWord EDIT_FROM_KEYPAD = 1, EDIT_FROM_CLEAR = 2, EDIT_FROM_FORM = 3;

// A key's characters: at most this many (the working buffer holds one more for the end).
inline constexpr std::size_t ROMAN_KEY_CHARS = 50;

// One row of a key-to-character table: the key and the text ids of its capital and lower lists.
struct RomanKeyRow {
  std::uint16_t key;
  std::uint16_t capitals;  // 0: none
  std::uint16_t lower;
};
extern const std::array<RomanKeyRow, 12> kRomanKeyTable;

struct EditController;

struct RomanIM {
  AbstrIM im;
  EditController* view;  // a view of the edit widget's text, made at the first draw
  Object* keypad;
  Object* softkeys;
  Object* formatter;  // none without automatic capitals
  std::uint8_t cursor_kind;
  std::uint8_t font_code;
  std::uint32_t state;
  std::uint32_t initial_state;
  std::uint32_t case_mode;
  std::uint32_t shown_case;
  std::uint16_t last_char;
  std::uint16_t cursor;
  std::uint16_t saved_cursor;
  std::uint32_t automatic;
  std::uint32_t two_line_ok;
  std::uint32_t indicator_shown;
  ObjWord soft1, soft2;
};

// What RomanIM tells its keypad handler on every refresh.
struct RomanHandlerState {
  std::uint32_t state;
  std::uint32_t capitals;  // 1 while capitals are shown
};

struct RKEventHandler {
  EventHandler eh;
  std::uint16_t key;
  std::uint8_t taps;
  std::uint8_t released;
  std::uint8_t pending;
  std::uint32_t hash_flag;
  std::uint32_t capitals;
  std::uint32_t state;
  const RomanKeyRow* table;
  std::uint8_t rows;
  std::uint16_t timer;
  std::array<Ucs2Char, ROMAN_KEY_CHARS + 1> chars;
};

struct RomanSKEH {
  EventHandler eh;
  std::uint32_t state;
  std::uint16_t phase25, phase26;
  std::uint32_t held;
  std::uint8_t layout;  // 255 until the first
};

struct RCaseFormatter {
  Object head;
  Object* owner;
  Object* editor;
  std::uint8_t mode;  // 0 word case, 1 sentence case
  std::uint8_t verdict;
  std::uint8_t active;
  std::uint8_t composing;
  std::uint32_t valid;
};

extern const WidgetClass RomanIM_Class;
extern const ClassDescriptor RKEventHandler_Class;
extern const ClassDescriptor RomanSKEH_Class;
extern const ClassDescriptor RCaseFormatter_Class;

// The characters of a key in a case (capitals or lower) in the UI language, cut at
// ROMAN_KEY_CHARS; the count is returned, 0 for a key without characters.
std::size_t roman_key_chars(const RomanKeyRow* table, std::size_t rows, std::uint16_t key, bool capitals,
                            std::array<Ucs2Char, ROMAN_KEY_CHARS + 1>* out);
