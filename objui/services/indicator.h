// IndicatorApp (object 194): the indicator line, a window of indicator widgets that many
// objects add, change and remove through their panel applications. The current layout mode
// (1-10) decides which indicators are children of the window; the entries persist across mode
// changes. MMI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "objui/panels/panel_app.h"
#include "objui/widgets/core_widget.h"

inline constexpr std::uint8_t INDICATOR_OBJECT_ID = 194;
inline constexpr std::uint16_t INDICATOR_KEY = 0x0E50;
inline constexpr std::uint16_t INDICATOR_ADD = 1;
inline constexpr std::uint16_t INDICATOR_CHANGE = 2;
inline constexpr std::uint16_t INDICATOR_REMOVE = 3;

// At most this many distinct indicators; one more is refused and traced.
inline constexpr std::size_t INDICATOR_MAX_ENTRIES = 29;
inline constexpr std::size_t INDICATOR_MODES = 10;
inline constexpr std::size_t INDICATOR_MODE_WIDGETS = 15;
inline constexpr std::uint8_t INDICATOR_MODE_DEFAULT = 10;
inline constexpr std::uint8_t INDICATOR_MODE_TEXT_ENTRY = 6;
inline constexpr std::uint8_t INDICATOR_NO_MODE = 255;
inline constexpr std::uint32_t INDICATOR_WINDOW_KIND = 17;
// Widget ids with their own behaviour: the shared one counts references, the stacked ones
// keep a node per owner.
inline constexpr std::uint16_t INDICATOR_SHARED_ID = 2;

// One layer of an indicator: the top node's property list is the one shown.
struct IndicatorNode {
  const ScreenRecord* record;
  const PropWord* props;
  Object* owner;
  IndicatorNode* next;
};

struct IndicatorApp {
  PanelApp app;
  const std::uint8_t* allowed;  // the current mode's widget ids, ended by 0
  std::array<IndicatorNode*, INDICATOR_MAX_ENTRIES> entries;
  std::uint8_t count;
  std::uint8_t mode_row;
  std::uint8_t opening;  // the window is asked for and not yet open
};

extern const ClassDescriptor IndicatorApp_Class;

IndicatorApp* indicator_instance();
int indicator_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// Switches the layout mode (the dialog's text entry uses 6, and 10 afterwards).
void IndicatorApp_SetMode(std::uint8_t mode);
// The Java port's text-entry flag, set when the mode becomes 6 and cleared when it becomes any
// other; the wiring fills them in (unset: nothing is told).
struct IndicatorTextEntryHooks {
  void (*set)() = nullptr;
  void (*clear)() = nullptr;
};
void indicator_text_entry_hooks_set(const IndicatorTextEntryHooks& hooks);
// The top node's property list of the indicator of a record, or null when it has no entry.
const PropWord* indicator_shown(const ScreenRecord* record);
