// Linkhandler: the panel of a rendered card. Its children are the card's widgets in document
// order, stacked by a LinkhandlerLayout from a first visible child. Up and down move the focus
// among the links, inputs, picture links and tables that are shown (a focused table first
// moves its cell cursor), let a long child scroll its own content, and scroll the card a child
// at a time when the focus would leave what is shown. MMI task only.
#pragma once

#include <cstdint>

#include "objui/panels/panel.h"

inline constexpr std::uint32_t LINKHANDLER_CHILD_MESSAGE = 0x5880;
inline constexpr std::uint32_t LINKHANDLER_FOCUS_PREV = 0x5881;
inline constexpr std::uint32_t LINKHANDLER_FOCUS_NEXT = 0x5882;
inline constexpr std::uint32_t LINKHANDLER_SCROLL_UP = 0x5883;
inline constexpr std::uint32_t LINKHANDLER_SCROLL_DOWN = 0x5884;
inline constexpr std::uint32_t LINKHANDLER_REFOCUS = 0x5885;
inline constexpr std::uint32_t LINKHANDLER_FOCUS_CHILD = 0x5886;
inline constexpr std::uint32_t LINKHANDLER_REPORT_RANGE = 0x5887;
inline constexpr std::uint32_t LINKHANDLER_REPORT_FOCUS = 0x5888;

// Input event codes it takes.
inline constexpr std::uint16_t LINK_KEY_UP = 102;
inline constexpr std::uint16_t LINK_KEY_DOWN = 103;
inline constexpr std::uint16_t LINK_KEY_SELECT = 104;
inline constexpr std::uint16_t LINK_ACTIVATE = 106;
inline constexpr std::uint16_t LINK_UNFOCUS_ALL = 114;

// Events to the parent.
inline constexpr std::uint16_t LINK_CHILD_ADDED = 101;
inline constexpr std::uint16_t LINK_FOCUS_REPORT = 105;
inline constexpr std::uint16_t LINK_NAVIGATED = 107;
inline constexpr std::uint16_t LINK_INPUT_ACTIVATED = 108;
inline constexpr std::uint16_t LINK_MESSAGE_PASSED = 109;
inline constexpr std::uint16_t LINK_FOCUS_CHANGED = 110;
inline constexpr std::uint16_t LINK_FOCUS_HIDDEN = 111;
inline constexpr std::uint16_t LINK_BEFORE_START = 112;
inline constexpr std::uint16_t LINK_PAST_END = 113;
inline constexpr std::uint16_t LINK_VISIBLE_RANGE = 115;

inline constexpr std::uint16_t LINK_NO_FOCUS = 0xFFFF;

struct Linkhandler {
  Panel p;
  std::uint16_t focus;          // child index
  std::uint16_t last_reported;  // child index
  std::uint8_t check_after_draw;
  std::uint8_t drawn;
  std::uint8_t first_draw_pending;
  std::uint8_t report_deferred;
};

extern const WidgetClass Linkhandler_Class;
