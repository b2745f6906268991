// The layouts a panel paints its children through: CoreLayout (nothing), ZoneLayout (each
// widget in the zone of its kind, the front window first claiming zones), RelZoneLayout (zones
// relative to the panel), downLayout (stacked from the top), ListLayout (a grid) and
// ListLayoutDyn (a grid of rows as tall as their items); IndLayout has its own header. MMI
// task only; the zone pass state is shared by all zone layouts and reset by MP_REDRAW.
#pragma once

#include <cstdint>

#include "objui/layouts/zone_tables.h"
#include "platform/objects/object.h"

inline constexpr std::uint32_t LAYOUT_CELLS = 0x3059;
inline constexpr std::uint32_t LAYOUT_ROWS = 0x305A;
inline constexpr std::uint32_t LAYOUT_COLS = 0x305B;

struct ZoneLayout {
  Object head;
  std::uint8_t zone_set;
};

extern const ClassDescriptor CoreLayout_Class;
extern const ClassDescriptor ZoneLayout_Class;
extern const ClassDescriptor DownLayout_Class;
extern const ClassDescriptor ListLayout_Class;
// A grid whose rows are as tall as their tallest item: LAYOUT_DO's b is the list panel's
// record, in which it answers the first item and how many fitted so that the focus row shows.
extern const ClassDescriptor ListLayoutDyn_Class;
struct ListLayoutDynInfo {
  std::int32_t last;    // the list's last item index
  std::uint8_t first;   // in and out: the first item shown, in the window
  std::uint8_t focus;   // the focus item, in the window
  std::uint8_t spare;
  std::uint8_t count;   // in: items of the window; out: items fitted
};
// Rows of the window a dynamic list layout measures.
inline constexpr int LIST_LAYOUT_DYN_ROWS = 64;
// Zones of its set placed relative to the panel's rectangle (a sub-panel's own zones).
extern const ClassDescriptor RelZoneLayout_Class;
// An option row: a bitmap on its side (0xC024: 1 left, 2 right; swapped right to left) and a
// label beside it, the shorter centred on the taller.
extern const ClassDescriptor OptGroupLayout_Class;

// The zone pass state beside the output device's (which MP_REDRAW resets).
struct ZonePass {
  std::uint8_t current_set;  // 0: none loaded in this pass
  const Zone* table;
  std::uint8_t signal_bar;   // bit 0 in the current set, bit 1 in the previous one
  std::uint8_t battery_bar;
  std::uint8_t alternate;    // the alternate table is in use for the next pass
};
ZonePass& zone_pass();

// For style selection: the zone set of a zone layout.
bool zone_layout_zone_set(Object* layout, std::uint32_t* zone_set);
