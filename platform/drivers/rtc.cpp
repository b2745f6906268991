#include "platform/drivers/rtc.h"

#include <atomic>
#include <cmath>

#include "host/services/esim_trace.h"
#include "platform/drivers/device_task.h"
#include "platform/drivers/kelox.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_task.h"
#include "platform/kernel/os_timer.h"
#include "platform/kernel/os_trace.h"
#include "port/byte_order.h"

namespace {

// Controller fields.
constexpr std::uint16_t kRegLost = 0x0702;
constexpr std::uint32_t kElapsedInvalid = 255;
constexpr std::uint16_t kRegPrescaler = 0x893F;
constexpr std::uint16_t kRegRunning = 0x8980;
constexpr std::uint16_t kRegSeconds = 0x8C3F;
constexpr std::uint16_t kRegMinutes = 0x0D3F;
constexpr std::uint16_t kRegAlarmMinutes = 0x0DFF;
constexpr std::uint16_t kRegHours = 0x8EFF;
constexpr std::uint16_t kRegWriting = 0x8E80;
constexpr std::uint16_t kRegCalib = 0x0FFF;
constexpr std::uint16_t kRegTickMask = 0x11F0;
constexpr std::uint8_t kHoursTimeBit = 0x80;
constexpr std::uint8_t kAlarmOffHours = 30;
constexpr std::uint8_t kPrescalerMax = 57;

// Pending flags.
constexpr std::uint8_t kPendAlarmStart1 = 1;
constexpr std::uint8_t kPendCalibDone = 2;
constexpr std::uint8_t kPendAlarmStart4 = 4;
constexpr std::uint8_t kPendDate = 8;
constexpr std::uint8_t kPendTimeOfDay = 0x10;
// Write flags.
constexpr std::uint8_t kWritingTime = 1;
constexpr std::uint8_t kWritingAlarm = 2;
constexpr std::uint8_t kWantTime = 4;
constexpr std::uint8_t kWantAlarm = 8;

constexpr std::uint16_t kTraceUnknownCause = 3076;
constexpr std::uint16_t kCheckTicks = 41;
constexpr std::uint16_t kRetryTicks = 20;
constexpr std::uint16_t kWriteSettleTicks = 83;
constexpr std::uint16_t kCalibRetryTicks = 10;
constexpr std::uint16_t kCalibIntervalTicks = 2500;
constexpr std::uint16_t kRecalibTicks = 15000;
constexpr std::uint8_t kRecalibCount = 10;
constexpr std::uint32_t kCountLow = 51992200;
constexpr std::uint32_t kCountHigh = 52007800;

RtcHooks g_hooks;

// The clock state. The time fields change under the interrupt lock, since the tick reads them.
std::int32_t g_day_base = 0;
std::int32_t g_tod = 0;
std::int32_t g_alarm = RTC_NONE;
std::int32_t g_alarm_tod = RTC_ALARM_TOD_NONE;
std::uint8_t g_alarm_state = RTC_STATE_TODAY;
std::uint8_t g_marker = 0;
std::uint8_t g_tick_flags = 0;
std::uint8_t g_calib = 0;
std::uint8_t g_calib_pending = 0;
std::uint8_t g_pending = 0;
std::uint8_t g_write = 0;
bool g_ack_pending = false;
std::uint8_t g_recalib_count = 0;
std::atomic<bool> g_irq_outstanding{false};

template <typename F, typename... A>
void call(F f, A... a) {
  if (f) f(a...);
}

bool valid() { return g_marker == RTC_MARKER_VALID; }

void save32(std::uint16_t field, std::int32_t v) {
  std::uint8_t b[4];
  store_le32(b, static_cast<std::uint32_t>(v));
  call(g_hooks.setting_write, field, b, sizeof b);
}
void save8(std::uint16_t field, std::uint8_t v) { call(g_hooks.setting_write, field, &v, std::size_t{1}); }
bool load32(std::uint16_t field, std::int32_t* v) {
  std::uint8_t b[4] = {};
  if (!g_hooks.setting_read || !g_hooks.setting_read(field, b, sizeof b)) return false;
  *v = static_cast<std::int32_t>(load_le32(b));
  return true;
}
bool load8(std::uint16_t field, std::uint8_t* v) { return g_hooks.setting_read && g_hooks.setting_read(field, v, 1); }

void post_dev(std::uintptr_t m) { os_msg_send(DEV_TASK, m); }
void post_ui(std::uint16_t code, std::uintptr_t arg) {
  if (g_hooks.ui_event_post) g_hooks.ui_event_post(static_cast<std::uint16_t>(code | (1u << 14)), arg, 0, 0);
}

std::uint32_t elapsed_seconds() { return g_hooks.elapsed_ms ? g_hooks.elapsed_ms() / 1000 : 0; }

// The controller's tick mask nibble for the tick flags: 7 masks all three ticks.
std::uint8_t tick_mask_of(std::uint8_t flags) {
  std::uint8_t nibble = 7;
  if (flags & RTC_TICK_SECOND) nibble &= static_cast<std::uint8_t>(~1u);
  if (flags & RTC_TICK_MINUTE) nibble &= static_cast<std::uint8_t>(~2u);
  if (flags & RTC_TICK_DAY) nibble &= static_cast<std::uint8_t>(~4u);
  return nibble;
}

// The current day base and time of day, folding a counter that ran past midnight.
void now_split(std::int32_t* day, std::int32_t* tod) {
  const std::int32_t now = rtc_time_get();
  if (now == RTC_NONE) {
    *day = g_day_base;
    *tod = g_tod;
    return;
  }
  *day = rtc_day_of(now);
  *tod = now - *day;
}

// Programs the alarm against the current time of day; true when accepted.
bool alarm_program(std::int32_t alarm) {
  std::int32_t day = 0, tod = 0;
  now_split(&day, &tod);
  const std::int32_t old_tod = g_alarm_tod;
  const std::uint8_t old_state = g_alarm_state;
  const std::int32_t old_alarm = g_alarm;
  bool accepted = true;
  if (alarm == RTC_NONE) {
    g_alarm_tod = RTC_ALARM_TOD_NONE;
    g_alarm_state = RTC_STATE_TODAY;
  } else {
    const std::int32_t a_day = rtc_day_of(alarm);
    const std::int32_t a = alarm - a_day;
    if (a_day == day && tod < a) {
      g_alarm_tod = a;
      g_alarm_state = RTC_STATE_TODAY;
    } else if (a == 0 && a_day == day + RTC_DAY) {
      g_alarm_tod = 0;
      g_alarm_state = RTC_STATE_TODAY;
    } else if (a_day > day) {
      g_alarm_tod = 0;
      g_alarm_state = RTC_STATE_LATER;
    } else {
      g_alarm_tod = RTC_ALARM_TOD_NONE;
      g_alarm_state = RTC_STATE_TODAY;
      g_alarm = RTC_NONE;
      accepted = false;
    }
  }
  if (g_alarm_state != old_state || g_alarm_tod != old_tod) save8(RTC_SET_ALARM_STATE, g_alarm_state);
  if (g_alarm != old_alarm) save32(RTC_SET_ALARM, g_alarm);
  return accepted;
}

void write_request() {
  g_write |= kWantTime | kWantAlarm;
  post_dev(RTC_MSG_WRITE);
}

// The device task's acknowledgement of the clock: only a power-down waits for it.
void rtc_ack() {
  if (dev_power_state_get() == DEV_POWER_DOWN && g_ack_pending) {
    g_ack_pending = false;
    dev_request_28();
  }
}

// Starts the next pending write; false when one runs already or none is pending.
bool write_begin() {
  if (g_write & (kWritingTime | kWritingAlarm)) return false;
  if (g_write & kWantTime) {
    g_write = static_cast<std::uint8_t>((g_write & ~kWantTime) | kWritingTime);
    return true;
  }
  if (g_write & kWantAlarm) {
    g_write = static_cast<std::uint8_t>((g_write & ~kWantAlarm) | kWritingAlarm);
    return true;
  }
  return false;
}

void write_step() {
  if (!(g_write & (kWritingTime | kWritingAlarm)) && !write_begin()) return;
  if (g_write & kWritingTime) {
    hw_rtc_reset();
    if (hw_rtc_time_set(g_tod) != 1) {
      os_timer_start(RTC_TIMER_WRITE, kRetryTicks);
      return;
    }
    g_write &= static_cast<std::uint8_t>(~kWritingTime);
    os_timer_start(RTC_TIMER_WRITE, kWriteSettleTicks);
    os_timer_start(RTC_TIMER_CHECK, kCheckTicks);
    return;
  }
  if (hw_rtc_alarm_set(g_alarm_tod) != 1) {
    os_timer_start(RTC_TIMER_WRITE, kRetryTicks);
    return;
  }
  g_write &= static_cast<std::uint8_t>(~kWritingAlarm);
  if (g_write & (kWantTime | kWantAlarm)) {
    post_dev(RTC_MSG_WRITE);
    return;
  }
  if (g_pending & kPendAlarmStart4) {
    g_pending &= static_cast<std::uint8_t>(~kPendAlarmStart4);
    dev_request_25();
  }
  g_ack_pending = true;
  rtc_ack();
}

void calib_set_step() {
  if (hw_rtc_calib_set(g_calib_pending) != 1) {
    os_timer_start(RTC_TIMER_CALIB_SET, kCalibRetryTicks);
    return;
  }
  if (g_calib_pending != g_calib) {
    g_calib = g_calib_pending;
    save8(RTC_SET_CALIB, g_calib);
  }
  g_recalib_count = kRecalibCount;
  os_timer_start(RTC_TIMER_RECALIB, kRecalibTicks);
  os_timer_stop(RTC_TIMER_CALIB);
  g_ack_pending = true;
  rtc_ack();
  if ((g_pending & (kPendAlarmStart1 | kPendCalibDone)) == (kPendAlarmStart1 | kPendCalibDone)) {
    g_pending &= static_cast<std::uint8_t>(~(kPendAlarmStart1 | kPendCalibDone));
    dev_request_24();
  }
}

void calibrate() {
  std::uint8_t byte = 0;
  const std::uint32_t count = g_hooks.dsp_reference_count ? g_hooks.dsp_reference_count() : 0;
  if (!rtc_calib_compute(count, &byte)) {
    os_timer_start(RTC_TIMER_CALIB, kCalibIntervalTicks);
    return;
  }
  g_calib_pending = byte;
  g_ack_pending = false;
  if (g_pending & kPendAlarmStart1) g_pending |= kPendCalibDone;
  calib_set_step();
}

void check_step() {
  const std::uint32_t e = elapsed_seconds();
  bool again = false;
  if (g_pending & kPendDate) {
    if (e < static_cast<std::uint32_t>(RTC_DAY))
      g_pending &= static_cast<std::uint8_t>(~kPendDate);
    else
      again = true;
  }
  if (g_pending & kPendTimeOfDay) {
    if (e / 60 == static_cast<std::uint32_t>(g_tod) / 60)
      g_pending &= static_cast<std::uint8_t>(~kPendTimeOfDay);
    else
      again = true;
  }
  if (again) os_timer_start(RTC_TIMER_CHECK, kCheckTicks);
}

std::int32_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<std::int32_t>(q);
}

}  // namespace

void rtc_hooks_set(const RtcHooks& hooks) { g_hooks = hooks; }

std::int32_t rtc_day_of(std::int32_t seconds) { return floor_div(seconds, RTC_DAY) * RTC_DAY; }
std::int32_t rtc_time_of_day(std::int32_t seconds) { return seconds - rtc_day_of(seconds); }

void rtc_hw_start() {
  kelox_load();
  constexpr std::uint8_t kAsicClock[] = {207, 32, 32, 128};
  for (std::uint8_t i = 0; i < 4; ++i) call(g_hooks.asic_clock_write, i, kAsicClock[i]);
  hw_reg_write(0x00FF, 0);
  hw_reg_write(0x01FF, 0);
  hw_reg_write(0x08FF, 0);
  hw_reg_write(0x03FF, 11);
  hw_reg_write(0x05FF, 32);
  hw_reg_write(0x06FF, 32);
  hw_reg_write(0x07FF, 84);
  for (std::uint16_t at = 12; at < kKeloxBytes; ++at) (void)hw_reg_read(static_cast<std::uint16_t>((at << 8) | 0xFF));
  (void)hw_reg_read(0x89FF);
}

void rtc_hw_save() { kelox_save(); }

std::uint8_t rtc_load() {
  load32(RTC_SET_DAY_BASE, &g_day_base);
  if (!load32(RTC_SET_ALARM, &g_alarm)) g_alarm = RTC_NONE;
  load8(RTC_SET_CALIB, &g_calib);
  load8(RTC_SET_TICK_FLAGS, &g_tick_flags);
  if (!load8(RTC_SET_ALARM_STATE, &g_alarm_state)) g_alarm_state = RTC_STATE_TODAY;
  // Values this clock never stores (a blank EEPROM reads 0xFF) mean nothing is set.
  if (rtc_day_of(g_day_base) != g_day_base) g_day_base = 0;
  if (g_alarm_state != RTC_STATE_TODAY && g_alarm_state != RTC_STATE_LATER) {
    g_alarm_state = RTC_STATE_TODAY;
    g_alarm = RTC_NONE;
  }
  if (g_alarm != RTC_NONE && rtc_time_of_day(g_alarm) % 60 != 0) g_alarm = RTC_NONE;
  if (g_tick_flags & ~(RTC_TICK_SECOND | RTC_TICK_MINUTE | RTC_TICK_DAY)) g_tick_flags = 0;
  if (g_alarm == RTC_NONE || g_alarm_state == RTC_STATE_LATER)
    g_alarm_tod = g_alarm_state == RTC_STATE_LATER ? 0 : RTC_ALARM_TOD_NONE;
  else
    g_alarm_tod = rtc_time_of_day(g_alarm);
  const std::uint8_t flags = rtc_verify();
  if (flags != 0) rtc_lost();
  return flags;
}

void hw_rtc_reset_pulse() {
  hw_reg_write(kRegLost, 1);
  hw_reg_write(kRegLost, 0);
}

std::uint32_t hw_rtc_elapsed() { return g_hooks.elapsed_ms ? elapsed_seconds() : kElapsedInvalid; }
std::int32_t hw_rtc_alarm_tod_get() { return g_alarm_tod; }

void rtc_start() {
  hw_rtc_reset_pulse();
  g_marker = RTC_MARKER_VALID;
  rtc_format_set(0);
  post_dev(RTC_MSG_CALIBRATE);
  g_calib_pending = g_calib;
  os_timer_start(RTC_TIMER_CALIB_SET, kCalibRetryTicks);
  alarm_program(g_alarm);
  os_int_lock();
  g_pending |= kPendTimeOfDay;
  os_int_unlock();
  write_request();
}

void rtc_stop() {
  os_int_lock();
  g_marker = 0;
  os_int_unlock();
}

void rtc_time_set(std::int32_t seconds) {
  os_int_lock();
  g_day_base = rtc_day_of(seconds);
  g_tod = seconds - g_day_base;
  // Until the controller holds the new time, the counter is the clock.
  g_pending |= kPendTimeOfDay;
  g_pending &= static_cast<std::uint8_t>(~kPendDate);
  os_int_unlock();
  alarm_program(g_alarm);
  if (valid()) write_request();
  save32(RTC_SET_DAY_BASE, g_day_base);
}

void rtc_date_set(std::int32_t seconds) {
  os_int_lock();
  g_day_base = rtc_day_of(seconds);
  g_pending |= kPendDate;
  os_int_unlock();
  hw_rtc_reset();
  os_timer_start(RTC_TIMER_CHECK, kCheckTicks);
  alarm_program(g_alarm);
  save32(RTC_SET_DAY_BASE, g_day_base);
}

std::int32_t rtc_time_get() {
  if (!valid()) return RTC_NONE;
  os_int_lock();
  std::int32_t result;
  if (g_pending & kPendTimeOfDay) {
    if (g_tod >= RTC_DAY) {  // the counter ran past midnight: the next day begins
      g_day_base += rtc_day_of(g_tod);
      g_tod = rtc_time_of_day(g_tod);
    }
    result = g_day_base + g_tod;
  } else if (g_pending & kPendDate) {
    result = g_day_base + static_cast<std::int32_t>(elapsed_seconds() % RTC_DAY);
  } else {
    std::uint32_t e = elapsed_seconds();
    // Folding saves and starts a timer: task code only; the tick just reads.
    if (e >= static_cast<std::uint32_t>(RTC_DAY) && os_int_level() == 0) {
      g_day_base += static_cast<std::int32_t>(e / RTC_DAY) * RTC_DAY;
      e %= RTC_DAY;
      g_pending |= kPendDate;
      os_int_unlock();
      save32(RTC_SET_DAY_BASE, g_day_base);
      hw_rtc_reset();
      os_timer_start(RTC_TIMER_CHECK, kCheckTicks);
      return g_day_base + static_cast<std::int32_t>(e);
    }
    result = g_day_base + static_cast<std::int32_t>(e % RTC_DAY);
  }
  os_int_unlock();
  return result;
}

std::int32_t rtc_stored_time_get() { return g_day_base == 0 ? RTC_NONE : g_day_base; }

bool rtc_alarm_set(std::int32_t seconds) {
  g_alarm = seconds == RTC_NONE ? RTC_NONE : seconds - (seconds - rtc_day_of(seconds)) % 60;
  const bool accepted = alarm_program(g_alarm);
  save32(RTC_SET_ALARM, g_alarm);
  if (valid()) {
    g_write |= kWantAlarm;
    post_dev(RTC_MSG_WRITE);
  }
  return accepted;
}

bool rtc_alarm_clear() { return rtc_alarm_set(RTC_NONE); }
std::int32_t rtc_alarm_get() { return g_alarm; }

void rtc_format_set(std::uint8_t flags) {
  g_tick_flags = flags;
  hw_reg_write(kRegTickMask, tick_mask_of(flags));
  save8(RTC_SET_TICK_FLAGS, flags);
}

std::uint8_t rtc_format_get() { return g_tick_flags; }

void rtc_second_tick() {
  ++g_tod;
  // The controller takes a written time at its next second: the write is over.
  if (hw_reg_read(kRegWriting) != 0) kelox_reg_set(kRegWriting, 0);
}

void rtc_tick_check(std::uint8_t cause) {
  std::uint8_t bit;
  switch (cause) {
    case 1: bit = RTC_TICK_SECOND; break;
    case 2: bit = RTC_TICK_MINUTE; break;
    case 4: bit = RTC_TICK_DAY; break;
    default: mcu_trace_u8(kTraceUnknownCause, cause); return;
  }
  if (!valid() || (g_tick_flags & bit)) post_ui(RTC_UI_TICK, static_cast<std::uintptr_t>(rtc_time_get()));
}

void rtc_alarm_check() {
  if (g_alarm_state == RTC_STATE_TODAY && g_alarm != RTC_NONE) {
    post_dev(RTC_MSG_ALARM_DUE);
    if (rtc_time_of_day(g_alarm) == 0) post_dev(RTC_MSG_ALARM_AGAIN);
  } else if (g_alarm_state == RTC_STATE_LATER) {
    post_dev(RTC_MSG_ALARM_AGAIN);
  }
}

void rtc_dev_message(std::uintptr_t message) {
  switch (message) {
    case RTC_MSG_WRITE: {
      os_int_lock();
      const bool running = (g_write & (kWritingTime | kWritingAlarm)) != 0;
      const bool started = !running && write_begin();
      g_ack_pending = false;
      os_int_unlock();
      if (started) write_step();
      return;
    }
    case 192 + RTC_TIMER_WRITE: write_step(); return;
    case RTC_MSG_ALARM_AGAIN: rtc_alarm_set(g_alarm); return;
    case RTC_MSG_CALIBRATE:
    case 192 + RTC_TIMER_CALIB: calibrate(); return;
    case 192 + RTC_TIMER_CALIB_SET: calib_set_step(); return;
    case RTC_MSG_CALIB_COUNT:
    case 192 + RTC_TIMER_RECALIB:
      if (g_recalib_count > 0) --g_recalib_count;
      if (g_recalib_count == 0)
        os_timer_start(RTC_TIMER_CALIB, kCalibIntervalTicks);
      else
        os_timer_start(RTC_TIMER_RECALIB, kRecalibTicks);
      return;
    case 192 + RTC_TIMER_CHECK: check_step(); return;
    default: return;
  }
}

void rtc_alarm_expire() {
  const std::int32_t alarm = g_alarm;
  g_alarm = RTC_NONE;
  alarm_program(RTC_NONE);
  save32(RTC_SET_ALARM, RTC_NONE);
  post_ui(RTC_UI_ALARM, static_cast<std::uintptr_t>(alarm));
}

void rtc_reminder_arm() {
  g_ack_pending = true;
  if (valid()) os_timer_start(RTC_TIMER_CALIB, kCalibIntervalTicks);
}

bool rtc_ack_pending() { return g_ack_pending; }
void rtc_alarm_start_flags() { g_pending |= kPendAlarmStart1 | kPendAlarmStart4; }
void rtc_calibration_store() { save8(RTC_SET_CALIB, g_calib); }

std::uint8_t rtc_marker() {
  EsimTrace("rtc marker %c\n", g_marker ? g_marker : '?');
  return g_marker;
}

std::uint8_t rtc_alarm_state() {
  EsimTrace("rtc alarm state %d\n", g_alarm_state);
  return g_alarm_state;
}

bool rtc_calib_compute(std::uint32_t count, std::uint8_t* byte) {
  if (count < kCountLow || count > kCountHigh) return false;
  const double scaled = static_cast<double>(count) / 65536.0 * 32768.0 - 26000000.0;
  int d = static_cast<int>(scaled * 0.035448422545196735);
  std::uint8_t b;
  if (std::abs(d) < 61) {
    b = static_cast<std::uint8_t>(std::abs(d));
  } else {
    const int half = d / 2;
    b = std::abs(half) < 61 ? static_cast<std::uint8_t>(std::abs(half) | 0x40) : 124;
  }
  if (d >= 0) b |= 0x80;
  *byte = b;
  return true;
}

std::uint8_t rtc_verify() {
  std::int32_t expected;
  if (g_alarm_state == RTC_STATE_LATER)
    expected = 0;
  else if (g_alarm == RTC_NONE)
    expected = RTC_ALARM_TOD_NONE;
  else
    expected = rtc_time_of_day(g_alarm);
  const std::uint8_t hours = hw_reg_read(kRegHours);
  const std::uint8_t minutes = hw_reg_read(kRegAlarmMinutes);
  const std::int32_t programmed =
      hours == kAlarmOffHours && minutes == 0 ? RTC_ALARM_TOD_NONE : (hours * 60 + minutes) * 60;
  std::uint8_t flags = 0;
  if (hw_reg_read(kRegTickMask) != tick_mask_of(g_tick_flags)) flags |= 4;
  // The shell clears both alarm registers when it sees no alarm: 00:00 stands for none too.
  const bool cleared = hours == 0 && minutes == 0 && expected == RTC_ALARM_TOD_NONE;
  if (programmed != expected && !cleared) flags |= 2;
  if (hw_reg_read(kRegCalib) != g_calib) flags |= 1;
  g_marker = flags == 0 ? RTC_MARKER_VALID : RTC_MARKER_LOST;
  return flags;
}

void rtc_lost() {
  hw_reg_write(kRegLost, 1);
  EsimTrace("RTC lost bit %d\n", hw_reg_read(kRegLost));
  g_marker = RTC_MARKER_LOST;
  hw_reg_write(kRegTickMask, 15);
  if (g_tick_flags != 0) {
    g_tick_flags = 0;
    save8(RTC_SET_TICK_FLAGS, 0);
  }
  if (g_alarm_state == RTC_STATE_LATER) {
    g_alarm_state = RTC_STATE_TODAY;
    g_alarm = RTC_NONE;
    g_alarm_tod = RTC_ALARM_TOD_NONE;
    save8(RTC_SET_ALARM_STATE, g_alarm_state);
    save32(RTC_SET_ALARM, g_alarm);
  }
}

std::uint8_t hw_rtc_time_set(std::int32_t time_of_day) {
  if (hw_reg_read(kRegRunning) == 0) return 3;
  if (hw_reg_read(kRegWriting) != 0) return 4;
  const std::int32_t tod = rtc_time_of_day(time_of_day);
  const auto minutes = static_cast<std::uint8_t>(tod / 60 % 60);
  const auto hours = static_cast<std::uint8_t>(tod / 3600);
  hw_reg_write(kRegMinutes, minutes);
  hw_reg_write(kRegHours, static_cast<std::uint8_t>(hours | kHoursTimeBit));
  EsimTrace("hw_rtc_time_set\n");
  EsimTrace("RTC time %02d:%02d\n", hours, minutes);
  return 1;
}

std::uint8_t hw_rtc_alarm_set(std::int32_t time_of_day) {
  if (hw_reg_read(kRegRunning) == 0) return 3;
  if (hw_reg_read(kRegWriting) != 0) return 4;
  if (time_of_day == RTC_ALARM_TOD_NONE) {
    hw_reg_write(kRegAlarmMinutes, 0);
    hw_reg_write(kRegHours, kAlarmOffHours);
  } else {
    hw_reg_write(kRegAlarmMinutes, static_cast<std::uint8_t>(time_of_day / 60 % 60));
    hw_reg_write(kRegHours, static_cast<std::uint8_t>(time_of_day / 3600));
  }
  call(g_hooks.shell_alarm_update);
  return 1;
}

std::uint8_t hw_rtc_calib_set(std::uint8_t byte) {
  if (hw_reg_read(kRegPrescaler) > kPrescalerMax) return 2;
  if (hw_reg_read(kRegRunning) == 0) return 3;
  hw_reg_write(kRegCalib, byte);
  EsimTrace("RTC calibration %d\n", byte);
  return 1;
}

void hw_rtc_reset() {
  hw_reg_write(kRegSeconds, 0);
  call(g_hooks.shell_reset);
}

std::uint8_t hw_rtc_format_get() { return hw_reg_read(kRegTickMask); }
std::uint8_t hw_rtc_calib_get() { return hw_reg_read(kRegCalib); }

void rtc_irq_notify() {
  if (!os_power_up_done()) return;
  if (g_irq_outstanding.exchange(true)) return;
  if (os_msg_send_urgent(DEV_TASK, 81) == 0) g_irq_outstanding = false;
}

void rtc_irq_ack() { g_irq_outstanding = false; }

void rtc_reset() {
  g_hooks = {};
  g_day_base = 0;
  g_tod = 0;
  g_alarm = RTC_NONE;
  g_alarm_tod = RTC_ALARM_TOD_NONE;
  g_alarm_state = RTC_STATE_TODAY;
  g_marker = 0;
  g_tick_flags = 0;
  g_calib = 0;
  g_calib_pending = 0;
  g_pending = 0;
  g_write = 0;
  g_ack_pending = false;
  g_recalib_count = 0;
  g_irq_outstanding = false;
}
