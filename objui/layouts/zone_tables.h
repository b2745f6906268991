// The zone tables: per UI language a list of zone sets, each set a table of numbered zones
// cutting the 96 by 65 screen (or, for grid sets, rows and columns). Widgets are painted in
// the zone whose id equals their kind. Constant data, MMI task only.
#pragma once

#include <cstdint>

// Zone ids with a fixed role.
enum : std::uint32_t {
  ZONE_SCREEN = 10,
  ZONE_TITLE_BAND = 11,
  ZONE_CONTENT = 12,
  ZONE_SOFTKEY_LEFT = 13,
  ZONE_SOFTKEY_RIGHT = 14,
  ZONE_SIGNAL_BAR = 15,
  ZONE_BATTERY_BAR = 16,
  ZONE_TITLE = 17,
  ZONE_SCROLLBAR = 22,
  ZONE_ALWAYS_PAINTED = 23,  // repainted in every pass, never cleared by the layout
  ZONE_TABLE_END = 255,
};

struct Zone {
  std::uint8_t x0, y0, x1, y1;  // inclusive corners
  std::uint32_t id;
};

struct GridSize {
  std::uint8_t rows, columns;
};

struct ZoneSet {
  const Zone* zones;      // ended by ZONE_TABLE_END; null for a grid set
  const GridSize* grid;   // grid sets only
  std::uint8_t number;    // 0 ends the list
};

struct ZoneLanguageRow {
  std::uint16_t language;  // 0 ends the table
  const ZoneSet* list;
  std::uint8_t mode_a, mode_b;
};

// At most this many zones of one table take part in a paint pass (one bit each).
inline constexpr int ZONE_TABLE_MAX = 16;

// The row of a UI language: its own, else the first (language 1).
const ZoneLanguageRow& zone_language_row(std::uint16_t language);
// The set of a number in a list, or null.
const ZoneSet* zone_set_find(const ZoneSet* list, std::uint8_t number);
// The alternate table of a set (a title that needs two lines), or null.
const ZoneSet* zone_alternate_find(std::uint8_t number);
