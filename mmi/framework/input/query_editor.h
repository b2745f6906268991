// The query editor: short 8-bit texts (numbers, codes, amounts, times, dates, short names)
// typed into a caller's buffer and shown in the descriptor's window, with the softkeys of an
// empty or a filled text: time and date digits checked as they are typed, decimal separators,
// telephone-number counting, the counter, prompts, views, the case key and the special
// characters. Stage 6 of the UI event chain. UI task only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mmi/framework/task/ui_services.h"

struct QueryDescriptor {
  std::uint16_t max_length;
  std::uint8_t window;
  std::uint16_t accept_event;
  std::uint8_t flags6;
  std::uint8_t flags7;
  std::uint16_t flags8;
  std::uint16_t timeout;
  const std::uint8_t* prompt;
  std::uint32_t softkeys_empty;
  std::uint32_t softkeys_filled;  // 0: as when empty
  std::uint8_t prompt_window;
};

inline constexpr std::uint16_t QUERY_EVENT_COMPLETE = 1400;
inline constexpr std::uint16_t QUERY_EVENT_CHANGED = 1401;
inline constexpr std::uint16_t QUERY_EVENT_REDRAW = 1404;
inline constexpr std::uint16_t QUERY_EVENT_CLEARED_EMPTY = 1405;
inline constexpr std::uint16_t QUERY_EVENT_FULL = 1406;

inline constexpr std::uint16_t QUERY_EVENT_CLOSED = 1408;
inline constexpr std::uint16_t QUERY_EVENT_CASE_TIMEOUT = 1451;
inline constexpr std::uint16_t QUERY_VIEW_PAGES = 0xFFFF;
inline constexpr std::uint16_t QUERY_VIEW_LINES = 0xFFFE;

inline constexpr std::uint8_t QUERY_F6_DROP_FIRST = 1 << 0;
inline constexpr std::uint8_t QUERY_F6_END_WHEN_FULL = 1 << 1;
inline constexpr std::uint8_t QUERY_F6_COMPOSER = 1 << 3;
inline constexpr std::uint8_t QUERY_F6_GSM_COUNTER = 1 << 4;
inline constexpr std::uint8_t QUERY_F6_PHONE_NUMBER = 1 << 7;
inline constexpr std::uint8_t QUERY_F7_EMPTY_ON_OPEN = 1 << 0;
inline constexpr std::uint8_t QUERY_F7_CLOSE_WINDOW = 1 << 1;
inline constexpr std::uint8_t QUERY_F7_MASKED = 1 << 3;
inline constexpr std::uint8_t QUERY_F7_TIMEOUT_KEEP_UNCHANGED = 1 << 5;
inline constexpr std::uint8_t QUERY_F7_TIMEOUT_HIDE_EMPTY = 1 << 6;
inline constexpr std::uint8_t QUERY_F7_TIMEOUT_END_EMPTY = 1 << 7;
inline constexpr std::uint16_t QUERY_F8_EMPTY_CLEAR_1405 = 1 << 0;
inline constexpr std::uint16_t QUERY_F8_CURSOR_START = (1 << 1) | (1 << 2);
inline constexpr std::uint16_t QUERY_F8_COUNTER = 1 << 3;
inline constexpr std::uint16_t QUERY_F8_DIGITS_ONLY = 1 << 4;
inline constexpr std::uint16_t QUERY_F8_RAISE_1401 = 1 << 6;
inline constexpr std::uint16_t QUERY_F8_CLEAR_FIRST = 1 << 7;
inline constexpr std::uint16_t QUERY_F8_DECIMAL_COMMA = 1 << 9;
inline constexpr std::uint16_t QUERY_F8_DECIMAL_POINT = 1 << 10;
inline constexpr std::uint16_t QUERY_F8_TIME = 1 << 11;
inline constexpr std::uint16_t QUERY_F8_DATE = 1 << 12;
inline constexpr std::uint16_t QUERY_F8_VIEW_PROMPT = 1 << 13;
inline constexpr std::uint16_t QUERY_F8_CASE_LONG_PRESS = 1 << 14;
inline constexpr std::uint16_t QUERY_F8_KEEP_STATUS = 1 << 15;

// Positions a time or date layout names; 0xF: none. Time: 24-hour hour tens in bits 12-15,
// 12-hour hour tens in bits 8-11, minute tens in bits 4-7, second tens in bits 0-3. Date:
// day tens in bits 8-11, month tens in bits 4-7, the year in bits 0-3.
inline constexpr std::uint16_t QUERY_LAYOUT_NONE = 0xF;
inline constexpr std::uint16_t QUERY_TIME_LAYOUT_DEFAULT = 0x0F3F;  // "HH:MM"
inline constexpr std::uint16_t QUERY_DATE_LAYOUT_DEFAULT = 0x036;              // "DD.MM.YY"

// The buffer holds max_length characters and a terminator.
void query_open(std::uint8_t* buffer, const QueryDescriptor* descriptor);
void query_open_ex(std::uint8_t* buffer, const QueryDescriptor* descriptor, std::uint16_t completion);
void query_reopen();
void query_close();
void query_suspend();
void query_resume();
// Raises the completion event with the changed flag plus the reason and closes the query.
void query_end(std::uint16_t reason);
bool query_is_open();
const QueryDescriptor* query_descriptor_get();
std::uint8_t* query_text_get();
std::uint16_t query_cursor_get();
void query_cursor_set(std::uint16_t position);
void query_time_layout_set(std::uint16_t layout);
void query_date_layout_set(std::uint16_t layout);
void query_year4_set(bool on);
// Whether a time or date query takes digit c at position p of text (the checks as typed).
bool query_digit_allowed(const std::uint8_t* text, std::uint16_t p, std::uint8_t c);
// The counter as status item 2 shows it (tests).
const std::uint8_t* query_counter_text();
std::uint16_t query_event(std::uint16_t code);
// The rule engine's view of the query: 0 none open, 1 open and empty, 2 open with text.
std::uint16_t query_fill_state();
// The same for the rules' key rows: the query's, else the text editor's.
std::uint16_t editors_fill_state();
// Start-up: the UI task's query entries and the rule engine's guard.
void query_services_install(UiServices& services);
