#include "host/services/shell_rtc.h"

#include <atomic>


namespace {
ShellRtcPorts g_ports;
std::atomic<std::uint32_t> g_alarm_seconds{0};
std::atomic<bool> g_restarted{false};
constexpr int kRealTimeSpeed = 24;

std::uint8_t reg(std::uint16_t id) { return g_ports.reg_read ? g_ports.reg_read(id) : 0; }
void put(std::uint16_t id, std::uint8_t v) {
  if (g_ports.reg_write) g_ports.reg_write(id, v);
}
}  // namespace

void ShellRtcSetPorts(const ShellRtcPorts& ports) { g_ports = ports; }

std::uint32_t ShellRtcElapsed() {
  const std::uint64_t ticks = g_ports.tick_count ? g_ports.tick_count() : 0;
  const int speed = g_ports.speed ? g_ports.speed() : kRealTimeSpeed;
  // counter x (24 / speed) x speed, in floating point as the clock was written.
  const double ms = static_cast<double>(ticks) * (24.0 / speed) * speed;
  return static_cast<std::uint32_t>(ms);
}

void ShellRtcAlarmUpdate() {
  const std::uint8_t minutes = reg(kRtcRegAlarmMinutes);
  const std::uint8_t hours = reg(kRtcRegAlarmHours);
  const bool off = minutes == 0 && hours == kRtcAlarmOffHours;
  if (off) {
    g_alarm_seconds = 0;
    put(kRtcRegAlarmClearedA, 0);
    put(kRtcRegAlarmClearedB, 0);
  } else {
    g_alarm_seconds = (std::uint32_t{hours} * 60 + minutes) * 60;
  }
  if (!g_ports.alarm_countdown_set) return;
  std::uint32_t countdown = g_alarm_seconds;
  if (!off && g_ports.time_of_day) {
    // The alarm registers hold a time of day; the countdown runs from now to it.
    constexpr std::int64_t kDay = 86400;
    const std::int64_t d = (static_cast<std::int64_t>(g_alarm_seconds) - g_ports.time_of_day()) % kDay;
    countdown = static_cast<std::uint32_t>(d <= 0 ? d + kDay : d);
  }
  g_ports.alarm_countdown_set(countdown);
}

void ShellRtcReset() {
  put(kRtcRegRunning, 1);
  put(kRtcRegWriting, 0);
  if (g_ports.tick_count_reset) g_ports.tick_count_reset();
  g_restarted = true;
}

std::int32_t ShellRtcSecondsFrom(const std::tm& now) {
  // The local date and time as fields, counted from 1 January 2050 00:00:00 (no zone).
  std::tm fields = now;
  fields.tm_isdst = 0;
  std::tm epoch{};
  epoch.tm_year = 2050 - 1900;
  epoch.tm_mday = 1;
  return static_cast<std::int32_t>(timegm(&fields) - timegm(&epoch));
}

void ShellRtcInit() {
  put(kRtcRegAlarmMinutes, 0);
  put(kRtcRegAlarmHours, kRtcAlarmOffHours);
  ShellRtcAlarmUpdate();
  ShellRtcReset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (g_ports.rtc_time_set) g_ports.rtc_time_set(ShellRtcSecondsFrom(local));
}

std::uint32_t ShellRtcAlarmSeconds() { return g_alarm_seconds; }
bool ShellRtcRestarted() { return g_restarted; }
void ShellRtcRestartedClear() { g_restarted = false; }
