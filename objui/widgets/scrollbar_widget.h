// ScrollbarWidget (position, count, top and step in its properties; the position's number and
// a thumb drawn at the right), AbsorbWidget (takes input while its property says so) and
// WidgetLA (owns indicators of the indicator service for its window). MMI task only.
#pragma once

#include <cstdint>

#include "objui/widgets/core_widget.h"

inline constexpr std::uint32_t SCROLLBAR_NEXT = 0x3210;
inline constexpr std::uint32_t SCROLLBAR_PREV = 0x3211;
inline constexpr std::uint32_t SCROLLBAR_TOP_DOWN = 0x3212;
inline constexpr std::uint32_t SCROLLBAR_TOP_UP = 0x3213;
inline constexpr std::uint16_t PROP_SCROLL_POSITION = 0xC005;
inline constexpr std::uint16_t PROP_SCROLL_COUNT = 0xC04B;
inline constexpr std::uint16_t PROP_SCROLL_TOP = 0xC04C;
inline constexpr std::uint16_t PROP_SCROLL_STEP = 0xC04D;

inline constexpr std::uint32_t ABSORB_ACTIVE = 0x3371;
inline constexpr std::uint16_t PROP_ABSORB = 0xC045;

inline constexpr std::uint32_t WIDGETLA_REMEMBER = 0x5110;
inline constexpr std::uint32_t WIDGETLA_FORGET = 0x5111;
inline constexpr std::uint32_t WIDGETLA_REMOVE = 0x5112;
inline constexpr std::uint32_t WIDGETLA_ADD = 0x5113;
inline constexpr std::uint32_t WIDGETLA_UPDATE = 0x5114;
inline constexpr std::uint8_t WIDGETLA_GROW_BY = 4;

struct WidgetLA {
  CoreWidget w;
  // Phone heap; 0 marks a free slot. Pointer-sized: an indicator is often known by the address
  // of its screen record.
  ObjWord* ids;
  std::uint8_t size;
};

extern const WidgetClass ScrollbarWidget_Class;
extern const WidgetClass AbsorbWidget_Class;
extern const WidgetClass WidgetLA_Class;
