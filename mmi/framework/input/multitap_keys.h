// The editors' character input: the key table (each key's plain value and its lower- and
// upper-case letter lists), the multi-tap state (a key pressed again replaces its character
// by the next one of its list) and the character sets the lists are loaded from (the
// language package's, or a built-in one for a script the package does not describe). The
// rule engine calls the key functions through its guards while an editor takes keys; they
// raise the character events the editors consume. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t MULTITAP_KEY_ROWS = 22;  // the last holds key 220
inline constexpr std::uint16_t MULTITAP_CHAR_EVENT = 202;
inline constexpr std::uint16_t MULTITAP_FIRST_EVENT = 203;  // a key's first character
inline constexpr std::uint16_t MULTITAP_AGAIN_EVENT = 204;  // replaces the character before the cursor
inline constexpr std::uint16_t MULTITAP_KEY_EVENT = 216;

// A pending letter is final once its key rests for 1.5 s of phone time: kernel timer 63
// (24 ms ticks) runs from each press and expires as 1440. A press of the same key after it
// starts a new character, so two letters of one key can follow each other.
inline constexpr std::uint16_t MULTITAP_TIMER_COMMIT = 63;
inline constexpr std::uint16_t MULTITAP_COMMIT_TICKS = 63;
inline constexpr std::uint16_t MULTITAP_EVENT_COMMIT = 1440;

// The 20 list buffers (keys 0-9, lower and upper case), each 16 bytes holding at most 13
// characters of the active set; a longer definition is cut, one above 14 also traced.
inline constexpr std::size_t MULTITAP_LISTS = 20;
inline constexpr std::size_t MULTITAP_LIST_BYTES = 16;
inline constexpr std::size_t MULTITAP_LIST_CHARS = 13;
inline constexpr std::size_t MULTITAP_DEFINITION_TRACED = 14;  // longer definitions are traced
inline constexpr std::size_t MULTITAP_CASE_PAIRS = 60;

// Sets: 1 the language package's (texts 1608-1627), 4 to 7 the built-in script sets.
inline constexpr std::uint8_t KEYPAD_SET_LANGUAGE = 1;
inline constexpr std::uint16_t KEYPAD_TEXT_FIRST = 1608;  // key 0 upper, key 0 lower, key 1 upper, ...

using MultitapList = std::array<std::uint8_t, MULTITAP_LIST_BYTES>;

struct MultitapKeyRow {
  std::uint8_t key;
  std::uint16_t plain;  // up to 100 a character, else an event
  bool lists;           // the number keys, "*" and "#" (whose lists stay empty)
};
extern const std::array<MultitapKeyRow, MULTITAP_KEY_ROWS> MultitapKeyTable;

// One row of a load table: the list to fill and its definition (a text reference resolved
// in the UI language, or plain 8-bit text of the set's code page).
struct KeypadDefinition {
  std::uint8_t list;  // keypad_list_index(key digit, upper)
  const std::uint8_t* text;
};
constexpr std::uint8_t keypad_list_index(std::uint8_t digit, bool upper) {
  return static_cast<std::uint8_t>(digit * 2 + (upper ? 0 : 1));
}

// The case pairs of the package's code page (Windows-1252), upper and lower byte.
struct MultitapCasePair {
  std::uint8_t upper;
  std::uint8_t lower;
};
extern const std::array<MultitapCasePair, MULTITAP_CASE_PAIRS> MultitapCasePairs;

// The row of a key; null for a key without one.
const MultitapKeyRow* multitap_key_row(std::uint8_t key);
// The list of a key code (1-10) in a case; null for a key without lists.
const std::uint8_t* multitap_list(std::uint8_t key, bool upper);

// Guards. For the key in the event's first argument: its plain value (a character as 202),
// 1; 0 for a key without a row.
std::uint16_t multitap_key_plain();
// The first press: 216 and 203 with the list's first character (in the case of UI word 82);
// 1 when the key is now pending (its list has more than one character).
std::uint16_t multitap_key_first();
// The pending key again: 204 with the next character (wrapping), 1; another key is a first
// press ("*" then does nothing).
std::uint16_t multitap_key_again();
// "*" pending with press count 1, for the number cycle "*", "+", "p", "w".
std::uint16_t multitap_star_pending();
// The pending key's number cycle: 207 with its next character; 1 when it was pending.
std::uint16_t multitap_star_again();
// 204 with the pending character in the other case.
std::uint16_t multitap_case_toggle();
// The character at the press count in the key's list for the wanted case; a change of case
// moves the press count to the character's counterpart (0 when it has none).
std::uint8_t multitap_char(std::uint8_t key, bool upper);

// Loads set 4-7, or the language set for any other value; nothing when neither the set nor
// the UI language changed.
void keypad_charset_select(std::uint8_t set);
std::uint8_t keypad_charset_get();
// Copies each definition into its list; 1 when one was longer than 14 characters (traced).
std::uint16_t keypad_definitions_load(const KeypadDefinition* table, std::size_t n);

// The multi-tap state: the pending key (0 none) and its press count (tests).
struct MultitapState {
  std::uint8_t pending;
  std::uint8_t count;
  bool upper;
};
MultitapState multitap_state();
// Nothing pending: an editor that opens starts with a first press.
void multitap_pending_clear();
// The commit timer's expiry (1440): the pending letter stays as it is. UI task.
void multitap_commit();
// Power-on state: lists empty, nothing loaded, nothing pending.
void multitap_reset();

// Start-up: the rule engine's guards.
void multitap_guards_install();
