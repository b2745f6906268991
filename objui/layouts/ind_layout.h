// IndLayout: one row of indicators. Each child keeps to the side its own alignment paints it
// on (left group, right group) or sits in the centre; when the row is too narrow, the
// children of the highest drop level go first. Separator lines may fill the gaps between the
// groups. MMI task only.
#pragma once

#include <cstdint>

#include "platform/objects/object.h"

inline constexpr std::uint16_t PROP_IND_ORDER = 0xC01F;          // draw order, lowest first
inline constexpr std::uint16_t PROP_IND_DROP = 0xC020;           // dropped first when high; 0 never
inline constexpr std::uint16_t PROP_IND_SEPARATOR_ROW = 0xC021;  // from the row's top; 0 none
inline constexpr std::uint16_t PROP_IND_SEPARATOR_MIN = 0xC022;  // the shortest line drawn
inline constexpr std::uint16_t PROP_IND_NO_WIDTH = 0xC011;       // a centre child that takes no width
inline constexpr std::uint8_t IND_LAYOUT_CHILDREN = 32;          // children a row considers

extern const ClassDescriptor IndLayout_Class;
