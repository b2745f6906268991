// InpFormIM, the input method of a WML input with a format (mode 22, editor kind 18): at every
// cursor position the editor mask (made by the browser from the WML format) decides which keys
// give which characters, the case and the indicator. InfKEventHandler is its multi-tap keypad
// handler; the soft keys are RomanSKEH's. MMI task only.
#pragma once

#include <array>
#include <cstdint>

#include "objui/input/roman_im.h"

inline constexpr std::uint32_t INFK_SET_TABLE = 0x51F1;
inline constexpr std::uint16_t PROP_FORM_MASK = 0x3022;

// The editor mask's units, as the browser's format masks make them (the contract between the
// two): one per place, a repeat mark before a repeated unit, a literal mark before a literal.
enum : Ucs2Char {
  FORM_MASK_A = 0xFF80,
  FORM_MASK_a = 0xFF81,
  FORM_MASK_N = 0xFF82,
  FORM_MASK_X = 0xFF83,
  FORM_MASK_x = 0xFF84,
  FORM_MASK_M = 0xFF85,
  FORM_MASK_m = 0xFF86,
  FORM_MASK_STAR = 0xFF87,
  FORM_MASK_LITERAL = 0xFF88,
};

// Marks of the display template.
inline constexpr Ucs2Char FORM_PLACE = 0xFF8F, FORM_REPEAT = 0xFF8E;

// Input classes of a position: none, digits, letters, letters and marks, any character.
inline constexpr std::uint32_t FORM_CLASS_NONE = 0, FORM_CLASS_DIGITS = 1, FORM_CLASS_LETTERS = 2,
                               FORM_CLASS_LETTERS_MARKS = 3, FORM_CLASS_ANY = 4;

extern const std::array<RomanKeyRow, 10> kFormAnyTable, kFormLetterTable, kFormDigitTable;

// What the method tells its keypad handler.
struct FormHandlerState {
  std::uint32_t state;
  std::uint32_t capitals;
  std::uint32_t cls;
};

struct InfKEventHandler {
  EventHandler eh;
  std::uint16_t key;
  std::uint8_t taps;
  std::uint8_t released;
  std::uint8_t pending;
  std::uint32_t capitals;
  std::uint32_t state;
  std::uint32_t cls;
  const RomanKeyRow* table;
  std::uint8_t rows;
  std::uint16_t timer;
  std::array<Ucs2Char, ROMAN_KEY_CHARS + 1> chars;
};

// What the method tells its roller: its state and the symbol text of the position (0: none).
struct RollerState {
  std::uint32_t state;
  std::uint16_t text;
};

// The character roller: the scroll keys step the character at the cursor through the
// position's symbol list, the select key (33) takes it, 30 s without a roller key drop it.
struct RREventHandler {
  EventHandler eh;
  std::uint32_t state;
  std::uint16_t index;
  std::uint16_t text;  // the list's text id
  std::uint16_t count;
  std::uint16_t current;
  std::uint32_t timer_running;
  std::array<Ucs2Char, ROMAN_KEY_CHARS + 1> chars;
};

struct InpFormIM {
  AbstrIM im;
  Object* keypad;
  Object* softkeys;
  Object* roller;
  std::uint32_t state, seen_state;
  std::uint32_t cls, seen_cls;
  std::uint32_t capitals;
  std::uint32_t user_case;
  std::uint16_t last_char;
  std::uint16_t cursor, saved_cursor;
  std::uint32_t last_pos;
  std::uint32_t indicator_shown;
  ObjWord soft1, soft2;
  std::uint32_t two_line_ok;  // the editor's 0xC03B after the width rule
  const Ucs2Char* mask;   // the editor panel's property; not owned
  Ucs2Char* templ;        // owned
  Ucs2Char* classes;      // owned
  std::uint32_t last_index;  // 0xFFFF before compilation
  EditController* view;   // the template view of the text, made at the first draw
  Ucs2Char* view_chars;   // the template as the view reads it, from index 1; owned
  std::uint8_t cursor_kind;  // 1 while a character is tentative
  std::uint8_t font_code;    // the editor's 0xC03A
};

extern const WidgetClass InpFormIM_Class;
extern const ClassDescriptor InfKEventHandler_Class;
extern const ClassDescriptor RREventHandler_Class;

// The symbol text of a position's class and case (0: none).
std::uint16_t form_symbol_text(std::uint32_t cls, bool capitals);

// Compiles an editor mask into the display template and the class sequence (each of the
// mask's length + 2 units, 0-terminated); the last index of the sequence, 0xFFFF when empty.
std::uint32_t form_mask_compile(const Ucs2Char* mask, Ucs2Char* templ, Ucs2Char* classes);
