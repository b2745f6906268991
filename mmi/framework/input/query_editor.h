// The query editor: short 8-bit texts (numbers, codes) typed into a caller's buffer and
// shown in the descriptor's window, with the softkeys of an empty or a filled text. Stage 6
// of the UI event chain. This is its core: characters inserted at the cursor, clear and
// clear all, full texts, redraw and the completion event; time and date digits, the
// special characters, the case key, prompts, counters and views come with the rest of the
// editors. UI task only.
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

inline constexpr std::uint8_t QUERY_F6_DROP_FIRST = 1 << 0;
inline constexpr std::uint8_t QUERY_F6_END_WHEN_FULL = 1 << 1;
inline constexpr std::uint8_t QUERY_F7_EMPTY_ON_OPEN = 1 << 0;
inline constexpr std::uint8_t QUERY_F7_CLOSE_WINDOW = 1 << 1;
inline constexpr std::uint16_t QUERY_F8_EMPTY_CLEAR_1405 = 1 << 0;
inline constexpr std::uint16_t QUERY_F8_CURSOR_START = (1 << 1) | (1 << 2);
inline constexpr std::uint16_t QUERY_F8_DIGITS_ONLY = 1 << 4;
inline constexpr std::uint16_t QUERY_F8_RAISE_1401 = 1 << 6;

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
std::uint16_t query_event(std::uint16_t code);
// The rule engine's view of the query: 0 none open, 1 open and empty, 2 open with text.
std::uint16_t query_fill_state();
// Start-up: the UI task's query entries and the rule engine's guard.
void query_services_install(UiServices& services);
