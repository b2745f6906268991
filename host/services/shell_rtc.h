// The shell's side of the phone's real-time clock: elapsed phone time, the alarm countdown
// from the controller's alarm registers, the clock's reset, and setting it from the PC's
// local time at power-up. Phone fiber thread.
#pragma once

#include <cstdint>
#include <ctime>

// What the clock glue reaches in the phone: the controller's registers, the kernel tick's
// counter and alarm countdown, and the clock's time setter. Filled in at start-up.
struct ShellRtcPorts {
  std::uint8_t (*reg_read)(std::uint16_t id) = nullptr;
  void (*reg_write)(std::uint16_t id, std::uint8_t value) = nullptr;
  std::uint64_t (*tick_count)() = nullptr;
  void (*tick_count_reset)() = nullptr;
  void (*alarm_countdown_set)(std::uint32_t seconds) = nullptr;
  void (*rtc_time_set)(std::int32_t seconds) = nullptr;
  int (*speed)() = nullptr;  // "ScaleSim"
  // The phone clock's current time of day in seconds (0..86399), for the alarm countdown.
  std::int32_t (*time_of_day)() = nullptr;
};
void ShellRtcSetPorts(const ShellRtcPorts& ports);

// Controller register ids.
constexpr std::uint16_t kRtcRegAlarmMinutes = 0x0DFF;
constexpr std::uint16_t kRtcRegAlarmHours = 0x8EFF;
constexpr std::uint16_t kRtcRegAlarmClearedA = 0x0D3F;
constexpr std::uint16_t kRtcRegAlarmClearedB = 0x8E1F;
constexpr std::uint16_t kRtcRegRunning = 0x8980;
constexpr std::uint16_t kRtcRegWriting = 0x8E80;
constexpr std::uint8_t kRtcAlarmOffHours = 30;

// Milliseconds of phone time since the last ShellRtcReset.
std::uint32_t ShellRtcElapsed();
// Loads the kernel's countdown with the seconds from now to the alarm registers' time of day
// (the same time tomorrow when it has passed; 0 when the alarm is off).
void ShellRtcAlarmUpdate();
void ShellRtcReset();
// The PC's local time as the clock's start: seconds from 1 January 2050, which
// ShellRtcInit hands to the clock. `now` is the local time to use.
std::int32_t ShellRtcSecondsFrom(const std::tm& now);
void ShellRtcInit();

// The alarm time in seconds (0: off) and the clock-restarted flag the device task reads.
std::uint32_t ShellRtcAlarmSeconds();
bool ShellRtcRestarted();
void ShellRtcRestartedClear();
