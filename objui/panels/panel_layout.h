// The layout a panel gets when its description names none: the zone layout's behaviour for
// zone set 0, which has no zones of its own, so only sub-panels (windows and layers) paint
// through it. Until the zone tables exist, the windows of a layer are painted from the back
// to the front, so the front window ends on top. MMI task only.
#pragma once

#include <cstdint>

#include "platform/objects/object.h"

struct PanelLayout {
  Object head;
  Object* panel;  // the panel it serves
  std::uint32_t parameter;
};

extern const ClassDescriptor PanelLayout_Class;
