// The text editor: UCS-2 text in the application's buffer, shown in the descriptor's window
// as the cursor window, with the limits, counters, read-only views, digits-only and sign
// modes, the input mode and the case key. Stage 7 of the UI event chain. UI task only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mmi/framework/task/ui_services.h"
#include "platform/lib/ucs2.h"

struct EditorDescriptor {
  std::uint16_t max_length;  // 0xFFFF, 0xFFFE: read-only views scrolled by pages, by lines
  std::uint8_t window;
  std::uint8_t reserved;
  std::uint16_t accept_event;
  std::uint8_t full;  // 1 drop the first character, 16 end editing, else refuse with 1406
  std::uint8_t flags7;
  std::uint16_t flags8;
  std::uint16_t flags10;  // the editor clears bit 14
  std::uint16_t timeout;  // ticks of timer 54
  const std::uint8_t* prompt;
  std::uint32_t softkeys_empty;
  std::uint32_t softkeys_filled;  // 0: as when empty
};

inline constexpr std::uint16_t EDITOR_VIEW_PAGES = 0xFFFF;
inline constexpr std::uint16_t EDITOR_VIEW_LINES = 0xFFFE;
inline constexpr std::uint8_t EDITOR_FULL_DROP_FIRST = 1;
inline constexpr std::uint8_t EDITOR_FULL_END = 16;

inline constexpr std::uint8_t EDITOR_F7_EMPTY_ON_OPEN = 1 << 0;
inline constexpr std::uint8_t EDITOR_F7_CLOSE_WINDOW = 1 << 1;
inline constexpr std::uint8_t EDITOR_F7_MASKED = 1 << 3;
inline constexpr std::uint8_t EDITOR_F7_EMPTY_AT_FIRST_KEY = 1 << 4;
inline constexpr std::uint8_t EDITOR_F7_HIDE_EMPTY = 1 << 6;
inline constexpr std::uint8_t EDITOR_F7_END_EMPTY = 1 << 7;

inline constexpr std::uint16_t EDITOR_F8_CLEAR_EMPTY_1405 = 1 << 0;
inline constexpr std::uint16_t EDITOR_F8_CURSOR_START = (1 << 1) | (1 << 2);
inline constexpr std::uint16_t EDITOR_F8_CHARS_LEFT = 1 << 3;
inline constexpr std::uint16_t EDITOR_F8_DIGITS_ONLY = 1 << 4;
inline constexpr std::uint16_t EDITOR_F8_LAST_LINE_SOFTKEYS = 1 << 5;
inline constexpr std::uint16_t EDITOR_F8_RAISE_1401 = 1 << 6;
inline constexpr std::uint16_t EDITOR_F8_GSM_LENGTH = 1 << 7;
inline constexpr std::uint16_t EDITOR_F8_UPPER = 1 << 9;
inline constexpr std::uint16_t EDITOR_F8_LOWER = 1 << 10;
inline constexpr std::uint16_t EDITOR_F8_MESSAGE_COUNTER = 1 << 11;
inline constexpr std::uint16_t EDITOR_F8_SHOW_MASKED = 1 << 13;
inline constexpr std::uint16_t EDITOR_F8_CASE_LONG_PRESS = 1 << 14;
inline constexpr std::uint16_t EDITOR_F8_SIGN = 1 << 15;

inline constexpr std::uint16_t EDITOR_F10_SIM_NAME = (1 << 0) | (1 << 1);
inline constexpr std::uint16_t EDITOR_F10_NAME = 1 << 0;
inline constexpr std::uint16_t EDITOR_F10_SMALLEST_SET = 1 << 3;
inline constexpr std::uint16_t EDITOR_F10_CLASS_LIMIT = 1 << 4;
inline constexpr std::uint16_t EDITOR_F10_VIEW = 1 << 11;
inline constexpr std::uint16_t EDITOR_F10_LATIN = 1 << 12;
inline constexpr std::uint16_t EDITOR_F10_SPECIAL_TABLE = 1 << 13;
inline constexpr std::uint16_t EDITOR_F10_PREDICTIVE_END = 1 << 14;

// Events.
inline constexpr std::uint16_t EDITOR_EVENT_COMPLETE = 1400;
inline constexpr std::uint16_t EDITOR_EVENT_CHANGED = 1401;
inline constexpr std::uint16_t EDITOR_EVENT_REDRAW = 1404;
inline constexpr std::uint16_t EDITOR_EVENT_CLEARED_EMPTY = 1405;
inline constexpr std::uint16_t EDITOR_EVENT_FULL = 1406;
inline constexpr std::uint16_t EDITOR_EVENT_CLOSED = 1408;
inline constexpr std::uint16_t EDITOR_EVENT_VIEW_END = 1410;
inline constexpr std::uint16_t EDITOR_EVENT_VIEW_START = 1411;
inline constexpr std::uint16_t EDITOR_EVENT_SPECIAL = 1425;
inline constexpr std::uint16_t EDITOR_EVENT_CHAR = 1423;
inline constexpr std::uint16_t EDITOR_EVENT_CASE_TIMEOUT = 1451;
// The options' input mode changes: letters, digits, the UI language's script letters.
inline constexpr std::uint16_t EDITOR_EVENT_MODE_LETTERS = 1545;
inline constexpr std::uint16_t EDITOR_EVENT_MODE_DIGITS = 1546;
inline constexpr std::uint16_t EDITOR_EVENT_MODE_SCRIPT = 1547;

// Kernel timers: the time-out (1432) and the case key's long press (1451).
inline constexpr std::uint16_t EDITOR_TIMER_TIMEOUT = 54;
inline constexpr std::uint16_t EDITOR_TIMER_CASE = 99;
inline constexpr std::uint16_t EDITOR_CASE_TICKS = 41;

// Input modes: 1 upper case, 2 lower case, 3 and 4 the scripts' letters, 8 another script.
inline constexpr std::uint8_t EDITOR_MODE_UPPER = 1;
inline constexpr std::uint8_t EDITOR_MODE_LOWER = 2;
// UI words of the input: 73 letters (1) or digits (0), 82 upper case (1).
inline constexpr int UI_WORD_LETTERS = 73;
inline constexpr int UI_WORD_UPPER = 82;
inline constexpr int UI_WORD_CASE_KEY_DOWN = 190;

// Class limits of a text by its characters (all below 128, one above 127, one above 255).
inline constexpr std::uint16_t EDITOR_CLASS_LIMIT_ASCII = 182;
inline constexpr std::uint16_t EDITOR_CLASS_LIMIT_8BIT = 81;
inline constexpr std::uint16_t EDITOR_CLASS_LIMIT_WIDE = 40;

void editor_open(Ucs2Char* text, EditorDescriptor* descriptor);
void editor_open_ex(Ucs2Char* text, EditorDescriptor* descriptor, std::uint16_t completion);
void editor_reopen(std::uint16_t completion);
std::uint16_t editor_close(std::uint16_t event);
void editor_suspend();
void editor_resume();
const EditorDescriptor* editor_descriptor_get();
Ucs2Char* editor_text_get();
std::uint16_t editor_cursor_get();
std::uint16_t editor_length_get();
struct EditorCursorInfo {
  std::uint16_t line;
  std::uint16_t position;
};
bool editor_cursor_info(EditorCursorInfo* out);
void editor_cursor_place(std::uint16_t position);
void editor_text_set(const Ucs2Char* text, std::uint16_t n, std::uint16_t buffer_size);
void editor_insert(const Ucs2Char* text, std::uint16_t n, std::uint16_t position, std::uint16_t buffer_size);
void editor_delete(std::uint16_t position, std::uint16_t n, std::uint16_t buffer_size);
void editor_max_length_set(std::uint16_t n, std::uint16_t buffer_size);
// Predictive input starts again, or goes, after its setting changed (the options).
void editor_input_restart();
// The predictive input's text and cursor into the buffer (the predictive glue).
void editor_text_mirror(const Ucs2Char* text, std::uint16_t n, std::uint16_t cursor);
std::uint16_t editor_event(std::uint16_t code);
void editor_end(std::uint16_t reason);
bool editor_is_open();
// The case key's next mode after `mode` (predictive input off).
std::uint8_t editor_mode_next(std::uint8_t mode);
std::uint8_t editor_mode_get();
void editor_mode_set(std::uint8_t mode);
// The multi-tap set of a mode, and the mode's indicator in the status area (with its set
// selected).
std::uint8_t editor_mode_charset(std::uint8_t mode);
void editor_mode_indicator(std::uint8_t mode);
std::uint16_t editor_mode_image(std::uint8_t mode);
bool editor_sentence_capital_due();
// A key's first press: the automatic sentence capital against the text before the cursor
// (a text given at open, or a cursor moved behind ". "), before the key's case is read.
void editor_capital_apply();

// The counters' texts as status item 2 shows them (tests).
const std::uint8_t* editor_counter_text();
// A text's septets in the GSM default alphabet (the extension characters take two), and
// whether every character is in it.
std::uint16_t gsm_septets(const Ucs2Char* text, std::size_t n);
bool gsm_default_alphabet(const Ucs2Char* text, std::size_t n);
// The message counter's parts for a text of t septets, in the default alphabet or UCS-2.
std::uint16_t editor_message_parts(std::uint32_t t, bool ucs2);

// What the editor asks of modules not built yet; unset, a SIM name always fits (with the
// field's length minus the text's in bytes left).
struct EditorHooks {
  bool (*sim_alpha_fits)(std::uint16_t length, const Ucs2Char* text, std::uint16_t* left, std::uint8_t* coding) = nullptr;
};
void editor_hooks_set(const EditorHooks& hooks);

// Power-on state (tests).
void editor_reset();
// Start-up: the stage and the application manager's calls.
void editor_services_install(UiServices& services);
