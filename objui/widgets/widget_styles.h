// The style table: property lists chosen by zone set and widget kind when a panel adopts a
// widget (fonts per language set through nested lists). MMI task only.
#pragma once

#include <cstdint>

#include "objui/widgets/core_widget.h"

inline constexpr std::uint32_t STYLE_ANY = 255;

struct StyleRow {
  std::uint16_t zone_set;  // STYLE_ANY: any; 0 ends the table
  std::uint16_t kind;      // STYLE_ANY: any
  const PropWord* list;
};

// The first row whose zone set and kind match (or are "any"), or null.
const PropWord* widget_style_find(std::uint32_t zone_set, std::uint32_t kind);
