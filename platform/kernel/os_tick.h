// The kernel tick: a 1 ms source divided by the emulated speed into kernel ticks of 24 ms of
// phone time. The tick thread only flags elapsed milliseconds; the fiber thread runs them at
// its next preemption point (clock roll-overs, the alarm countdown, the timer lists).
#pragma once

#include <cstdint>

// The emulated speed ("ScaleSim"): real milliseconds per kernel tick, 24 = real time. A value
// outside 1..48 is clamped into it. Any thread; takes effect at the next tick.
void os_speed_set(int value);
std::int16_t os_speed();

// Kernel ticks since the kernel started or the clock was last reset (any thread).
std::uint64_t os_tick_count();
// The clock reset's part: the tick count starts again from 0 (fiber thread).
void os_tick_count_reset();
// The alarm countdown in seconds, run down by the tick at every phone second (fiber thread).
void os_rtc_alarm_countdown_set(std::uint32_t seconds);
std::uint32_t os_rtc_alarm_countdown();

// Clock controller registers the tick writes.
inline constexpr std::uint16_t OS_RTC_REG_RUNNING = 0x8980;  // 35200: second half, whole second
inline constexpr std::uint16_t OS_RTC_REG_ALARM_MINUTES = 0x0D3F;  // 3391
inline constexpr std::uint16_t OS_RTC_REG_ALARM_HOURS = 0x8E1F;    // 36383
// Roll-over kinds.
inline constexpr std::uint8_t OS_RTC_SECOND = 1;
inline constexpr std::uint8_t OS_RTC_MINUTE = 2;
inline constexpr std::uint8_t OS_RTC_DAY = 4;
