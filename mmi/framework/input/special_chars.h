// The special-character screen both editors offer: a language text's characters shown a
// page at a time in WIN_QUERY_SPECIAL_CHAR_SCREEN, one of them selected. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::size_t SPECIAL_PAGE_CHARS = 56;
inline constexpr std::size_t SPECIAL_TABLE_CHARS = 255;
inline constexpr std::size_t SPECIAL_MARK_UNITS = 6;  // code 2 and "<ATI>"
inline constexpr std::uint8_t SPECIAL_SOFTKEYS = 95;
inline constexpr std::uint16_t SPECIAL_EVENT_NEXT_PAGE = 1782;
inline constexpr std::uint16_t SPECIAL_EVENT_CHOOSE = 1417;
inline constexpr std::uint16_t SPECIAL_EVENT_CANCEL = 1418;
inline constexpr std::uint16_t SPECIAL_EVENT_CLOSED = 1419;

struct SpecialCharsState {
  bool open = false;
  std::array<Ucs2Char, SPECIAL_TABLE_CHARS + 1> table{};
  std::uint16_t count = 0;
  std::uint8_t row_length = 0;
  std::uint8_t page_size = 0;
  std::uint16_t page = 0;
  std::uint16_t selected = 0;  // within the page
  // The inline text reference the window shows: the page with the selection between marks.
  alignas(2) std::array<std::uint8_t, 2 + 2 * (SPECIAL_PAGE_CHARS + 2 * SPECIAL_MARK_UNITS + 1)> shown{};
};
extern SpecialCharsState SpecialChars;

// The page holds rows x columns characters, at most SPECIAL_PAGE_CHARS.
void special_chars_open(const std::uint8_t* text, std::uint8_t rows, std::uint8_t columns);
// While open, takes the events first; answers what the editor goes on with (220 consumed).
std::uint16_t special_chars_filter(std::uint16_t code);
void special_chars_close();
bool special_chars_is_open();
// The selected character.
Ucs2Char special_chars_selected();
