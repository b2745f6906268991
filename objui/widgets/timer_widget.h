// The trigger widgets: TimerWidget reports 56 on its first expiry and 57 on later ones to its
// panel, with its id as sub-code (the root screen's long-press and key-repeat timers); the
// sound and light widgets raise the MMI's tone and light events. MMI task only.
#pragma once

#include <array>
#include <cstdint>

#include "objui/widgets/core_widget.h"

inline constexpr std::uint32_t TIMER_START = 0x3280;
inline constexpr std::uint32_t TIMER_STOP = 0x3281;
inline constexpr std::uint32_t TIMER_RESET = 0x3282;
inline constexpr std::uint32_t TIMER_ARM = 0x3283;     // a = ms
inline constexpr std::uint32_t TIMER_DISARM = 0x3284;
inline constexpr std::uint16_t PROP_TIMER_FIRST = 0x3013;   // ms
inline constexpr std::uint16_t PROP_TIMER_PERIOD = 0x3014;  // ms
inline constexpr std::uint16_t TIMER_EVENT_FIRST = 56;
inline constexpr std::uint16_t TIMER_EVENT_REPEAT = 57;
inline constexpr std::uint32_t TIMER_MS_PER_TICK = 24;

struct TimerWidget {
  CoreWidget w;
  std::uint16_t timer;
  std::uint8_t expired_once;
  std::uint8_t running;
  std::uint8_t stop_requested;
};

extern const WidgetClass TimerWidget_Class;

// SoundWidget: SOUND_PLAY raises the tone event unless disabled or silent (tone 64).
// LightWidget: WIDGET_EVENT 16 and 25 raise the light events while enabled.
inline constexpr std::uint32_t SOUND_PLAY = 0x3180;
inline constexpr std::uint32_t SOUND_STOP = 0x3181;
inline constexpr std::uint16_t PROP_SOUND_TONE = 0xC031;
inline constexpr std::uint16_t PROP_LIGHT_EVENT = 0x301E;
inline constexpr std::uint16_t SOUND_SILENCE = 64;
inline constexpr std::uint16_t UI_TONE_EVENT = 400;
inline constexpr std::uint16_t UI_LIGHT_EVENT = 501;
inline constexpr std::uint16_t UI_LIGHT_EVENT_25 = 7005;
extern const WidgetClass SoundWidget_Class;
extern const WidgetClass LightWidget_Class;
