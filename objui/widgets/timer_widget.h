// TimerWidget: a widget that reports 56 on its first expiry and 57 on later ones to its panel,
// with its id as sub-code; the root screen's long-press and key-repeat timers. Stand-ins for
// the widgets whose behaviour is not built yet record what they are sent. MMI task only.
#pragma once

#include <array>
#include <cstdint>

#include "objui/widgets/core_widget.h"

inline constexpr std::uint32_t TIMER_START = 0x3280;
inline constexpr std::uint32_t TIMER_STOP = 0x3281;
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

// What a stand-in widget received (messages other than the object framework's own).
inline constexpr std::size_t SINK_RECORDS = 32;
struct SinkRecord {
  std::uint8_t widget_id;
  std::uint32_t message;
  ObjWord a, b;
};
struct SinkLog {
  std::array<SinkRecord, SINK_RECORDS> records;
  std::size_t count;  // all ever recorded; the last SINK_RECORDS are kept
};
SinkLog& objui_sink_log();

// Stand-in for the light and sound widgets.
extern const WidgetClass SinkWidget_Class;
