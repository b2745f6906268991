// The root screen: the root panel the MessageParser builds, its fixed layer panels (window
// target slots 1-11), the key feedback panel and the long-press and key-repeat timers.
#pragma once

#include "objui/panels/panel.h"

// The root panel's record (MP_CREATE_ROOT's argument).
const ScreenRecord* root_screen_record();

// Widget ids of the root screen.
inline constexpr std::uint8_t ROOT_FEEDBACK_PANEL = 2;
inline constexpr std::uint8_t ROOT_LONG_PRESS_TIMER = 13;
inline constexpr std::uint8_t ROOT_SOUND = 14;
inline constexpr std::uint8_t ROOT_REPEAT_TIMER = 15;
inline constexpr std::uint8_t ROOT_LIGHT = 51;
inline constexpr std::uint8_t ROOT_KEY_SOUND = 52;
inline constexpr std::uint16_t ROOT_EVENT_REPEAT_DELAYS = 0x4E23;
