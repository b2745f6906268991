// InputModeManager: the controller widget of an editor screen that knows the modes its editor
// kind and language offer, which is current and which was before, and rebuilds the mode panel
// (the input method and its companions) on every change. Also the editor screen itself: the
// edit widget, the manager and the mode panel with the key table that wires them. MMI task only.
#pragma once

#include <cstdint>

#include "objui/input/input_modes.h"
#include "objui/widgets/core_widget.h"

inline constexpr std::uint32_t IMM_SELECT_DEFAULT = 0x46A0;
inline constexpr std::uint32_t IMM_NEXT = 0x46A1;
inline constexpr std::uint32_t IMM_PREVIOUS = 0x46A2;
inline constexpr std::uint32_t IMM_FIRST = 0x46A3;
inline constexpr std::uint32_t IMM_SELECT = 0x46A4;  // a mode id
inline constexpr std::uint32_t IMM_RELOAD = 0x46A5;
inline constexpr std::uint32_t IMM_SHOW = 0x46A6;
inline constexpr std::uint32_t IMM_NOTIFY_VALUE = 0x46A7;  // a value
inline constexpr std::uint32_t IMM_REMEMBER = 0x46A8;
inline constexpr std::uint32_t IMM_RESTORE = 0x46A9;
inline constexpr std::uint32_t IMM_CHOOSE_SET = 0x46AA;  // a kind, b language, c mode id or -1
inline constexpr std::uint32_t IMM_TOGGLE_PREVIOUS = 0x46AB;

// Properties.
inline constexpr std::uint16_t PROP_EDITOR_KIND = 0xC035;
inline constexpr std::uint16_t PROP_INPUT_MODE = 0xC037;
inline constexpr std::uint16_t PROP_INPUT_LANGUAGE = 0xC038;

// Events to the editor screen's window.
inline constexpr std::uint16_t IMM_EVENT_MODE_SHOWN = 86;
inline constexpr std::uint16_t IMM_EVENT_VALUE = 87;
inline constexpr std::uint16_t IMM_EVENT_96 = 96;

// Widget ids inside the editor screen.
inline constexpr std::uint8_t EDITOR_EDIT_ID = 1, EDITOR_MANAGER_ID = 2, EDITOR_MODE_PANEL_ID = 3;

inline constexpr std::uint8_t IMM_NO_MODE = 255;

struct InputModeManager {
  CoreWidget w;
  std::uint8_t current;   // IMM_NO_MODE until a mode is shown
  std::uint8_t previous;  // 0
  std::uint16_t panel_id;
  const ModeList* list;
  const ModeSet* set;
  const ModeSet* remembered;
  std::uint16_t remembered_mode;
};

extern const WidgetClass InputModeManager_Class;
inline InputModeManager* as_imm(Object* o) { return obj_cast<InputModeManager>(o); }

// The payload of events 86 and 87.
struct ImmModePayload {
  const ImOptionFlags* set_options;
  ObjWord mode_options;  // the mode's option flags, or IMM_NOTIFY_VALUE's value
  const std::uint8_t* const* texts;
};

// The editor screen: a panel description with the edit widget (1), the manager (2) and an
// empty mode panel (3); its window sets the editor kind (0xC035) and the editor properties.
extern const PanelDescription kEditorScreen;
