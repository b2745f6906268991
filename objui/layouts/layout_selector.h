// LayoutSelector: switches the zone set of a widget's panel among the variants of a constant
// table (key 0 the usual set, key 1 its alternative), applying each variant's properties to
// the widget and telling the panel. MMI task only.
#pragma once

#include <cstdint>

#include "objui/layouts/zone_tables.h"
#include "objui/panels/panel.h"

inline constexpr std::uint32_t LAYOUTSEL_SELECT = 0x5151;  // a layout descriptor, b key
inline constexpr std::uint32_t LAYOUTSEL_INFO = 0x5152;    // a layout descriptor, b LayoutSelInfo
inline constexpr std::uint32_t LAYOUTSEL_APPLY = 0x5153;   // a variant entry
inline constexpr std::uint16_t LAYOUTSEL_APPLIED = 153;    // the panel's input event

struct LayoutVariant {
  std::uint8_t key;
  const LayoutDescriptor* layout;  // null ends a table
  const PropWord* properties;      // or null
};

// LAYOUTSEL_INFO's record: key in, the rest out.
struct LayoutSelInfo {
  std::uint8_t key;           // a zone id of the last variant's set
  const LayoutVariant* last;  // the table's last entry
  const Zone* zone;           // that set's zone with the key's id, or null
  std::uint8_t count;         // entries of the table
};

// The row a layout stands in: the variant entry that names its zone set (key 0 or key 1 of any
// table), that set's zone with an id, and whether the row is a two-line one: a key-1 entry, or
// a set that is its own two-line variant (31/31), so that no switch can change it.
struct LayoutSelRow {
  const LayoutVariant* entry;  // null when no table names the set
  const Zone* zone;            // null when the set has no zone with the id
  bool two_line;
};
// Plain look-up for the input methods' view geometry; MMI task only.
LayoutSelRow layout_selector_row(const LayoutDescriptor* layout, std::uint8_t zone_id);

struct LayoutSelector {
  Object head;
  Object* widget;
};

extern const ClassDescriptor LayoutSelector_Class;
