// OptGroup: a panel of selectable options whose selection events (code 67, a1 the selection
// flag) become fill properties, so that its key table can show a child selected by inverting
// the child's content. MMI task only.
#pragma once

#include <cstdint>

#include "objui/panels/panel.h"

inline constexpr std::uint16_t OPTGROUP_SELECTION = 67;
inline constexpr ObjWord OPTGROUP_SELECTED_FILL = 0x100;

extern const WidgetClass OptGroup_Class;
