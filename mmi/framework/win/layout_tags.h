// The layout mark-up: each window's look is a short string of tags picked by its layout-tag
// index, the display mode and the window's font, applied over the display mode's defaults.
// UI task only.
#pragma once
#include <array>
#include <cstdint>

#include "mmi/framework/win/win_manager.h"

inline constexpr std::size_t LAYOUT_TAG_ROWS = 213;
inline constexpr std::size_t LAYOUT_TAG_INDEXES = 126;
inline constexpr std::size_t LAYOUT_TAG_MAX = 29;  // characters between '<' and '>'

struct LayoutTagRow {
  const char* tags;  // the first byte is skipped
  std::uint16_t mode_mask;
  std::uint16_t font;  // 0: any
};
extern const std::array<LayoutTagRow, LAYOUT_TAG_ROWS> LayoutTagTable;
// Index k's variants are rows LayoutTagStart[k] .. LayoutTagStart[k + 1] - 1.
extern const std::array<std::uint8_t, LAYOUT_TAG_INDEXES + 1> LayoutTagStart;

// Style flag bits.
inline constexpr std::uint8_t LAYOUT_FLAG_TS = 1 << 0;
inline constexpr std::uint8_t LAYOUT_FLAG_WRAP = 1 << 1;
inline constexpr std::uint8_t LAYOUT_FLAG_JUSTIFY_RIGHT = 1 << 3;
inline constexpr std::uint8_t LAYOUT_FLAG_TT = 1 << 5;
inline constexpr std::uint8_t LAYOUT_FLAG_RTL = 1 << 6;
inline constexpr std::uint8_t LAYOUT_FLAG_DEFAULT_ALIGN = 1 << 7;
// Further style word bits.
inline constexpr std::uint16_t LAYOUT_STYLE_ATTR_PAIR = 0x0180;  // bits 7-8
inline constexpr std::uint16_t LAYOUT_STYLE_EV = 1 << 9;
inline constexpr std::uint16_t LAYOUT_STYLE_FD = 1 << 10;
// Display-mode bits of the right-to-left scripts.
inline constexpr std::uint8_t LAYOUT_MODE_RTL = 0x08 | 0x20;

// Parse results.
inline constexpr int LAYOUT_PARSE_DONE = 1;
inline constexpr int LAYOUT_PARSE_ERROR = 2;
inline constexpr int LAYOUT_PARSE_ALIGNED = 3;  // done, a horizontal alignment tag was seen

// Line word fields.
constexpr std::uint16_t layout_line_height(const WinStyle& s) { return s.line & 0x1F; }
constexpr std::uint16_t layout_rows(const WinStyle& s) { return (s.line >> 5) & 0x0F; }
constexpr std::uint16_t layout_line_spacing(const WinStyle& s) { return (s.line >> 13) & 0x07; }

void layout_defaults_apply(WinStyle* style, const WinInstance* window);
const char* layout_tags_pick(const WinInstance* window);
int layout_tags_parse(WinStyle* style, const char* string);
// Defaults, the picked string, the parse; marks the style applied and reports a bad string.
void win_layout_apply(WinStyle* style, WinInstance* window);

// Where a string with a bad tag is reported (the emulator's text report); none: dropped.
void layout_report_set(void (*report)(const char* text));
