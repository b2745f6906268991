// The phone's real-time clock on the kelox controller: seconds from 1 January 2050 (negative
// before it), the alarm, the clock tick events for the UI, and the clock calibration. The
// clock state lives in memory and is mirrored in the settings structure 1027 (fields 1028 day
// base, 1029 alarm, 1030 calibration byte, 1031 tick flags, 1032 alarm state).
//
// Phone fiber thread: task code, or the kernel tick at interrupt level where a call says so.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/drivers/hw_kbd.h"

inline constexpr std::int32_t RTC_NONE = 0x7FFFFFFF;      // no valid time, no alarm
inline constexpr std::int32_t RTC_DAY = 86400;
inline constexpr std::int32_t RTC_ALARM_TOD_NONE = 108000;  // the controller's "no alarm" (30 hours)
inline constexpr std::uint8_t RTC_STATE_TODAY = 170;        // alarm today, or none
inline constexpr std::uint8_t RTC_STATE_LATER = 85;         // alarm on a later day: wake at midnight
inline constexpr std::uint8_t RTC_MARKER_VALID = '*';
inline constexpr std::uint8_t RTC_MARKER_LOST = '4';

// Tick flags the UI asks for.
inline constexpr std::uint8_t RTC_TICK_SECOND = 0x10;
inline constexpr std::uint8_t RTC_TICK_MINUTE = 0x20;
inline constexpr std::uint8_t RTC_TICK_DAY = 0x40;

// UI events.
inline constexpr std::uint16_t RTC_UI_TICK = 1724;
inline constexpr std::uint16_t RTC_UI_ALARM = 1730;

// Device task messages and timers of the clock.
inline constexpr std::uintptr_t RTC_MSG_CALIBRATE = 97;
inline constexpr std::uintptr_t RTC_MSG_WRITE = 98;
inline constexpr std::uintptr_t RTC_MSG_ALARM_AGAIN = 99;
inline constexpr std::uintptr_t RTC_MSG_ALARM_DUE = 100;
inline constexpr std::uintptr_t RTC_MSG_CALIB_COUNT = 101;
inline constexpr std::uint16_t RTC_TIMER_WRITE = 16;     // expires as 208
inline constexpr std::uint16_t RTC_TIMER_CALIB_SET = 17;  // 209
inline constexpr std::uint16_t RTC_TIMER_CALIB = 18;     // 210
inline constexpr std::uint16_t RTC_TIMER_CHECK = 19;     // 211
inline constexpr std::uint16_t RTC_TIMER_RECALIB = 22;   // 214

// Settings ids: the structure and its fields.
inline constexpr std::int32_t RTC_SETTINGS_STRUCT = 1027;
inline constexpr std::uint16_t RTC_SET_DAY_BASE = 1028;
inline constexpr std::uint16_t RTC_SET_ALARM = 1029;
inline constexpr std::uint16_t RTC_SET_CALIB = 1030;
inline constexpr std::uint16_t RTC_SET_TICK_FLAGS = 1031;
inline constexpr std::uint16_t RTC_SET_ALARM_STATE = 1032;

// What the clock reaches outside the drivers: the settings fields (bytes as stored,
// little-endian), the UI, the shell's clock glue, the simulated ASIC's clock registers and the
// DSP's reference count. Each unset entry does nothing or answers 0 / false.
struct RtcHooks {
  bool (*setting_read)(std::uint16_t field, std::uint8_t* bytes, std::size_t n) = nullptr;
  bool (*setting_write)(std::uint16_t field, const std::uint8_t* bytes, std::size_t n) = nullptr;
  UiEventPoster ui_event_post = nullptr;
  std::uint32_t (*elapsed_ms)() = nullptr;  // ShellRtcElapsed
  void (*shell_reset)() = nullptr;          // ShellRtcReset
  void (*shell_alarm_update)() = nullptr;   // ShellRtcAlarmUpdate
  void (*asic_clock_write)(std::uint8_t index, std::uint8_t value) = nullptr;
  std::uint32_t (*dsp_reference_count)() = nullptr;
};
void rtc_hooks_set(const RtcHooks& hooks);

// Hardware start (power-on) and shutdown: the register block from and to its host file.
void rtc_hw_start();
void rtc_hw_save();
// Power-up sequence: the stored clock state, checked against the controller.
std::uint8_t rtc_load();  // rtc_verify's flags
// Every power-up after the PC's time was set.
void rtc_start();
// The clock stops: it reads as not set until the next rtc_start.
void rtc_stop();

void rtc_time_set(std::int32_t seconds);
void rtc_date_set(std::int32_t seconds);
// Any task, and the tick at interrupt level. RTC_NONE without a valid clock.
std::int32_t rtc_time_get();
std::int32_t rtc_stored_time_get();
bool rtc_alarm_set(std::int32_t seconds);
bool rtc_alarm_clear();
std::int32_t rtc_alarm_get();
void rtc_format_set(std::uint8_t flags);
std::uint8_t rtc_format_get();

// The tick (interrupt level): one phone second of the counter, a roll-over (1 second,
// 2 minute, 4 day; also the status service's tick bits), and the alarm countdown's end.
void rtc_second_tick();
void rtc_tick_check(std::uint8_t cause);
void rtc_alarm_check();

// The device task's side.
void rtc_dev_message(std::uintptr_t message);  // 97-99, 101, 208-211, 214
void rtc_alarm_expire();
void rtc_reminder_arm();
bool rtc_ack_pending();
void rtc_alarm_start_flags();
void rtc_calibration_store();
std::uint8_t rtc_marker();
std::uint8_t rtc_alarm_state();

// The calibration byte for a DSP reference count; false when the count is out of range.
bool rtc_calib_compute(std::uint32_t count, std::uint8_t* byte);
// Flags 4 tick mask, 2 alarm, 1 calibration differ from the stored state.
std::uint8_t rtc_verify();
void rtc_lost();

// Hardware wrappers: 1 done; 2 prescaler busy, 3 clock not running, 4 a write in progress.
std::uint8_t hw_rtc_time_set(std::int32_t time_of_day);
std::uint8_t hw_rtc_alarm_set(std::int32_t time_of_day);
std::uint8_t hw_rtc_calib_set(std::uint8_t byte);
void hw_rtc_reset();
// Sets and clears the controller's lost bit.
void hw_rtc_reset_pulse();
// The shell's elapsed clock in seconds; 255 without a clock.
std::uint32_t hw_rtc_elapsed();
std::int32_t hw_rtc_alarm_tod_get();
std::uint8_t hw_rtc_format_get();
std::uint8_t hw_rtc_calib_get();

// The controller's register-write notice: a burst of writes posts message 81 to the device
// task once; the task's status service acknowledges it. Any thread.
void rtc_irq_notify();
void rtc_irq_ack();

// The day's start and the time of day of a time, by floor division (times before 2050 are
// negative).
std::int32_t rtc_day_of(std::int32_t seconds);
std::int32_t rtc_time_of_day(std::int32_t seconds);

// Tests: every variable back to its state at load.
void rtc_reset();
