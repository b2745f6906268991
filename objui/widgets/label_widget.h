// LabelWidget: a text drawn through the output device with the label's attributes and output
// settings from its properties; paging commands run at the next draw and report where the
// text stands. MMI task only.
#pragma once

#include <cstdint>

#include "objui/widgets/core_widget.h"

inline constexpr std::uint32_t LABEL_PAGE_DOWN = 0x3261;
inline constexpr std::uint32_t LABEL_PAGE_UP = 0x3262;
inline constexpr std::uint32_t LABEL_LINE_DOWN = 0x3263;
inline constexpr std::uint32_t LABEL_LINE_UP = 0x3264;
inline constexpr std::uint32_t LABEL_HOME = 0x3265;
inline constexpr std::uint32_t LABEL_LAST_PAGE = 0x3266;
inline constexpr std::uint32_t LABEL_CHAR_NEXT = 0x3267;
inline constexpr std::uint32_t LABEL_CHAR_PREV = 0x3268;

inline constexpr std::uint16_t PROP_TEXT = 0x3004;
inline constexpr std::uint16_t PROP_ALT_FONT_NAME = 0x3002;
inline constexpr std::uint16_t PROP_ELLIPSIS = 0x3005;
inline constexpr std::uint16_t PROP_MORE_MARKER = 0x302B;
inline constexpr std::uint16_t PROP_START = 0xC005;
inline constexpr std::uint16_t PROP_MAX_LINES = 0xC011;

// Reports of a paging draw.
inline constexpr std::uint16_t LABEL_AT_START = 36;
inline constexpr std::uint16_t LABEL_AT_END = 37;
inline constexpr std::uint16_t LABEL_MOVED = 38;
inline constexpr std::uint16_t LABEL_NOT_BACK = 39;
inline constexpr std::uint16_t LABEL_NOT_FORWARD = 40;

struct LabelWidget {
  CoreWidget w;
  std::uint8_t pending;  // the output device's command for the next draw; 0 none
};

extern const WidgetClass LabelWidget_Class;
