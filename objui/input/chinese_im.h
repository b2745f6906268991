// The Chinese input methods of UI languages 22 and 23: PinyinIM (Latin letters or Bopomofo on
// the digit keys) and StrokeIM (the five strokes on keys 2 to 6) compose a symbol sequence on
// the composition line (PinyinEditor, child 100 of the mode panel), look it up in the
// language package's dictionary tables and offer the matching characters, the focused one
// standing tentatively in the text until accepted; CNumericIM types digits. MMI task only.
#pragma once

#include <array>
#include <cstdint>

#include "objui/input/abstr_im.h"
#include "objui/input/ciit.h"
#include "platform/lib/ucs2.h"

// PinyinEditor's messages.
inline constexpr std::uint32_t PE_CLEAR = 0x4981;
inline constexpr std::uint32_t PE_DELETE = 0x4982;
inline constexpr std::uint32_t PE_INSERT = 0x4983;   // a symbol
inline constexpr std::uint32_t PE_REPLACE = 0x4984;  // a symbol
inline constexpr std::uint32_t PE_REPORT = 0x4985;
inline constexpr std::uint32_t PE_REPORT_TEXT = 0x4986;

inline constexpr std::uint16_t PROP_PE_CAPACITY = 0xC059;
inline constexpr std::uint16_t PROP_PE_CARET = 0xC00E;
inline constexpr std::uint16_t PROP_PE_CURSOR = 0xC00F;
// Where the last draw put the cursor.
inline constexpr std::uint16_t PROP_PE_DRAWN_CURSOR = 0xC005;

// What the composition line reports to its panel.
enum : std::uint16_t {
  PE_EV_CHANGED = 6,  // count, text
  PE_EV_NOTHING_TO_DELETE = 43,
  PE_EV_PRESENT = 44,
  PE_EV_NO_ROOM = 45,
  PE_EV_FULL = 46,
  PE_EV_EMPTY = 48,
};

struct PinyinEditor {
  CoreWidget w;
  std::uint16_t capacity;
  std::uint16_t count;
  Ucs2Char* symbols;  // capacity + 1, owned
  std::uint16_t cursor;     // property 0xC00F
  std::uint16_t drawn;      // property 0xC005: the cursor as last drawn
  std::uint8_t caret;       // property 0xC00E: the caret is drawn while 1
  std::uint16_t last_reported;
};
extern const WidgetClass PinyinEditor_Class;
inline constexpr std::uint8_t PE_ID = 100;
inline constexpr std::uint16_t PE_DEFAULT_CAPACITY = 16;

struct EditController;

// The methods' own messages: pinyin ids first, stroke ids second.
inline constexpr std::uint32_t CI_SELECT = 0x4881, CI_LOOKUP = 0x4882, CI_LINE_STATE = 0x4883,
                               CI_RESET_KEYS = 0x4884, CI_LIST_REQUEST = 0x4885, CI_SET_LINE = 0x4886,
                               CI_FORGET_LETTER = 0x4887;
inline constexpr std::uint32_t CS_SELECT = 0x48A1, CS_LIST_REQUEST = 0x48A2, CS_LOOKUP = 0x48A3,
                               CS_LINE_STATE = 0x48A4, CS_SET_LINE = 0x48A5;

// Events the Chinese methods post to their mode panel.
enum : std::uint16_t {
  CI_EV_RESET_KEYS = 201,
  CI_EV_TIMER6_STOP = 202,
  CI_EV_TIMER6_START = 203,
  CI_EV_LINE_INSERT = 204,
  CI_EV_LINE_DELETE = 205,
  CI_EV_LINE_CLEAR = 206,
  CI_EV_LINE_CARET = 207,
  CI_EV_LINE_REPLACE = 209,
  CI_EV_LEFT_HIDE = 237,
  CI_EV_LEFT_SHOW = 238,
  CI_EV_RIGHT_HIDE = 239,
  CI_EV_RIGHT_SHOW = 240,
};
inline constexpr std::uint8_t CI_LEFT_ARROW_ID = 241, CI_RIGHT_ARROW_ID = 242;
// The candidate list (a ListPanel) and the zone it is painted in: the one-line header row.
inline constexpr std::uint8_t CI_LIST_ID = 11;
inline constexpr std::uint32_t CI_LIST_ZONE = 45;
// The soft-key label shows in place of the empty text, or is hidden.
inline constexpr std::uint16_t CI_EV_LABEL_SHOW = 154, CI_EV_LABEL_HIDE = 155;
// The arrow bitmaps' pictures while shown.
inline constexpr ObjWord CI_LEFT_ARROW_PICTURE = 241, CI_RIGHT_ARROW_PICTURE = 242;

// Pinyin states: composing, idle, browsing the candidates, the empty-text state.
inline constexpr std::uint32_t PY_COMPOSING = 1, PY_IDLE = 2, PY_BROWSING = 3, PY_EMPTY = 4;
// Stroke states.
inline constexpr std::uint32_t ST_IDLE = 1, ST_COMPOSING = 2, ST_EMPTY = 3;
// Chinese numeric states.
inline constexpr std::uint32_t CN_EMPTY = 1, CN_TEXT = 2;

inline constexpr std::size_t CI_KEY_SYMBOLS = 8;

struct ChineseIM {
  AbstrIM im;
  bool stroke;
  std::uint32_t state, previous;
  CiitLookup lookup;
  std::uint32_t index;      // the focused candidate
  bool tentative;           // the focused candidate stands in the text
  Ucs2Char remembered;      // 0: none
  std::array<Ucs2Char, CIIT_MAX_SYMBOLS + 1> line;  // the composition line's symbols
  std::uint16_t line_count;
  std::uint8_t line_state;  // 0 empty, 1 symbols present, 2 full
  // The keypad: the last symbol key, its taps, whether timer 6 still runs for it.
  std::uint16_t key;
  std::uint8_t taps;
  bool pending;
  bool hash_down, hash_held, clear_held;
  std::uint16_t mode_timer;  // the one-tick timer that changes the mode
  ObjWord mode_change;       // what it posts
  bool left_shown, right_shown;
  EditController* view;
  ObjWord soft1, soft2;
  Object* client;  // the candidate list's LPClient, owned
  std::int32_t list_last;  // the candidate list's last item index as last sent
  bool list_stale;         // the candidates changed since
  Object* keypad;          // the key handlers, owned: keypad, roller (23, 24), soft keys
  Object* roller;
  Object* softkeys;
};
extern const WidgetClass PinyinIM_Class;
extern const WidgetClass StrokeIM_Class;

// Chinese Latin states: empty text, text present, a letter pending.
inline constexpr std::uint32_t CR_EMPTY = 1, CR_TEXT = 2, CR_PENDING = 3;
inline constexpr std::uint32_t CR_RESET_KEYS = 0x4992;

struct CRomanIM {
  AbstrIM im;
  std::uint32_t state;
  std::uint16_t key;
  std::uint8_t taps;
  bool hash_down, hash_held, clear_held;
  std::uint16_t mode_timer;
  ObjWord mode_change;
  EditController* view;
  std::array<Ucs2Char, 51> chars;  // the pending key's letters
  Object* keypad;
  Object* roller;
  Object* softkeys;
};
extern const WidgetClass CRomanIM_Class;

struct CNumericIM {
  AbstrIM im;
  std::uint32_t state;
  bool hash_down, clear_held;
  std::uint16_t mode_timer;
  ObjWord mode_change;
  EditController* view;
  Object* keypad;
  Object* roller;
  Object* softkeys;
};
extern const WidgetClass CNumericIM_Class;

// The key handlers of the four methods: keypads, rollers and soft-key handlers.
extern const ClassDescriptor PKEventHandler_Class, SKEventHandler_Class, CRKEventHandler_Class, CNKEventHandler_Class;
extern const ClassDescriptor PREventHandler_Class, SREventHandler_Class, CRREventHandler_Class, CNREventHandler_Class;
extern const ClassDescriptor PinyinSKEH_Class, StrokeSKEH_Class, CRomanSKEH_Class, CNumericSKEH_Class;

// The symbols of a key: pinyin letters (variant 0), Bopomofo (variant 1), strokes; 0 ends.
const char16_t* ci_key_symbols(bool stroke, std::uint32_t variant, std::uint16_t key);
