#include "platform/kernel/os_tick.h"

#include <algorithm>
#include <atomic>

#include "platform/kernel/os_internal.h"
#include "platform/kernel/os_timer.h"

namespace os_internal {

namespace {

constexpr std::uint64_t kSecondMs = 1000;
constexpr std::uint64_t kMinuteMs = 60000;
constexpr std::uint64_t kDayMs = 86400000;

std::atomic<std::int16_t> g_speed{OS_SPEED_DEFAULT};
std::atomic<std::uint64_t> g_tick_count{0};
std::atomic<std::uint32_t> g_alarm_countdown{0};

// Fiber thread only.
std::int32_t g_countdown = OS_PHONE_MS_PER_TICK;
// Marks in phone milliseconds, so that each roll-over keeps the remainder of its division.
std::uint64_t g_second_mark = 0;
std::uint64_t g_minute_mark = 0;
std::uint64_t g_day_mark = 0;

void reg_write(std::uint16_t id, std::uint8_t value) {
  if (hooks().rtc_reg_write) hooks().rtc_reg_write(id, value);
}

void rollover(std::uint8_t kind) {
  if (hooks().rtc_rollover) hooks().rtc_rollover(kind);
}

// True when more than `period` phone ms passed since the mark; moves the mark on by one
// period. A mark above now (the tick count was reset) rolls over once and restarts at now.
bool passed(std::uint64_t now, std::uint64_t& mark, std::uint64_t period, std::uint64_t* since) {
  if (now < mark) {
    mark = now;
    if (since) *since = period + 1;
    return true;
  }
  const std::uint64_t d = now - mark;
  if (since) *since = d;
  if (d <= period) return false;
  mark += period;
  return true;
}

// Fiber thread at raised interrupt level: one kernel tick.
void kernel_tick() {
  const std::uint64_t ticks = g_tick_count.fetch_add(1, std::memory_order_relaxed) + 1;
  timer_hw_advance();
  const std::uint64_t now = ticks * OS_PHONE_MS_PER_TICK;

  std::uint64_t since_second = 0;
  const bool second = passed(now, g_second_mark, kSecondMs, &since_second);
  reg_write(OS_RTC_REG_RUNNING, since_second > kSecondMs / 2 ? 1 : 0);
  if (second) {
    reg_write(OS_RTC_REG_RUNNING, 1);
    if (hooks().rtc_second_advance) hooks().rtc_second_advance();
    rollover(OS_RTC_SECOND);
    std::uint32_t alarm = g_alarm_countdown.load(std::memory_order_relaxed);
    if (alarm > 0) {
      --alarm;
      g_alarm_countdown.store(alarm, std::memory_order_relaxed);
      reg_write(OS_RTC_REG_ALARM_MINUTES, static_cast<std::uint8_t>(alarm / 60));
      reg_write(OS_RTC_REG_ALARM_HOURS, static_cast<std::uint8_t>(alarm / 360));
      if (alarm == 0 && hooks().rtc_alarm) hooks().rtc_alarm();
    }
  }
  if (passed(now, g_minute_mark, kMinuteMs, nullptr)) rollover(OS_RTC_MINUTE);
  if (passed(now, g_day_mark, kDayMs, nullptr)) rollover(OS_RTC_DAY);
  if (hooks().hw_timer_tick) hooks().hw_timer_tick();
  os_tick_timers();
  os_tick_timers_second();
}

}  // namespace

void tick_init() {
  g_countdown = OS_PHONE_MS_PER_TICK;
  g_os.ms_to_tick = g_countdown;
  g_tick_count = 0;
  g_second_mark = g_minute_mark = g_day_mark = 0;
  g_alarm_countdown = 0;
}

// Tick thread, every millisecond. A millisecond that finds the phone at interrupt level or
// with interrupts disabled is skipped for good: the tick never catches up.
void tick_callback() {
  if (g_os.int_level.load(std::memory_order_relaxed) != 0 ||
      g_os.foreign_level.load(std::memory_order_relaxed) != 0 ||
      g_os.int_disabled.load(std::memory_order_relaxed))
    return;
  const std::uint32_t pending = g_os.pending_ms.fetch_add(1) + 1;
  if (pending >= static_cast<std::uint32_t>(std::max(1, g_os.ms_to_tick.load()))) wake_fiber_thread();
}

// Fiber thread, interrupts enabled.
void tick_drain() {
  std::uint32_t ms = g_os.pending_ms.exchange(0);
  if (ms == 0) return;
  // Nothing happens before POWER is first released, nor at a raised level.
  const bool power_on = hooks().power_on_flag ? hooks().power_on_flag() : true;
  if (!power_on || g_os.int_level.load() != 0) return;
  os_int_level_raise();
  while (ms > 0) {
    const std::uint32_t step = std::min<std::uint32_t>(ms, static_cast<std::uint32_t>(g_countdown));
    g_countdown -= static_cast<std::int32_t>(step);
    ms -= step;
    if (g_countdown <= 0) {
      kernel_tick();
      g_countdown = g_speed.load(std::memory_order_relaxed);
    }
  }
  g_os.ms_to_tick = g_countdown;
  os_int_level_lower();
  g_os.resched_pending = true;
}

}  // namespace os_internal

using namespace os_internal;

void os_speed_set(int value) {
  g_speed = static_cast<std::int16_t>(std::clamp(value, OS_SPEED_MIN, OS_SPEED_MAX));
}

std::int16_t os_speed() { return g_speed.load(); }

std::uint64_t os_tick_count() { return g_tick_count.load(); }

void os_tick_count_reset() { g_tick_count = 0; }

void os_rtc_alarm_countdown_set(std::uint32_t seconds) { g_alarm_countdown = seconds; }

std::uint32_t os_rtc_alarm_countdown() { return g_alarm_countdown.load(); }
