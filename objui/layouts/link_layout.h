// LinkhandlerLayout: the layout of a card's link panel. It stacks the children from a first
// child downwards in the panel's rectangle until fewer than 10 rows remain, and keeps what the
// link panel steers by: the first child, the last child drawn and whether the last child is
// fully shown. MMI task only.
#pragma once

#include <cstdint>

#include "platform/objects/object.h"

// A layout's rows left below which no further child is started.
inline constexpr int LINK_LAYOUT_MIN_ROWS = 10;
inline constexpr std::uint8_t LABEL_REPORT_REQUEST = 255;  // a label's draw reports where its text stands

struct LinkhandlerLayout {
  Object head;
  std::uint16_t first;      // the first visible child
  std::uint16_t last;       // the last child drawn
  std::uint8_t end_reached;  // the last child is fully shown
  std::uint8_t drawn;
  std::uint8_t more_below;  // children, or the rest of one, lie below the panel
};

extern const ClassDescriptor LinkhandlerLayout_Class;
