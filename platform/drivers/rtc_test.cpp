/*
 * Tests the phone's clock driver together with the host's ShellRtc functions and the kelox
 * registers; the settings, the user-interface events and the DSP reference count go to an
 * in-memory World instead. The plain tests call the arithmetic and the tick check directly. The
 * Rtc fixture steps the kernel: run_in carries a command to a task, each tick passes 24 ms of
 * phone time, and posted events land in World for the test to read. boot and the alarm tests let
 * ticks pass after a change so that the controller writes finish. World outlives a test, so SetUp
 * clears it.
 */
#include "platform/drivers/rtc.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include "host/services/shell_rtc.h"
#include "platform/drivers/kelox.h"
#include "platform/kernel/os_test_kernel.h"
#include "port/byte_order.h"

namespace {

struct Posted {
  std::uint16_t code;
  std::int32_t arg;
  std::int32_t clock;  // the phone's time when it was posted
};

// State behind the hooks. The reference count of 52000000 is the one the calibration table below
// maps to d = 0, byte 0x80.
struct World {
  std::mutex mutex;
  std::map<std::uint16_t, std::vector<std::uint8_t>> settings;
  std::vector<Posted> ui;
  std::uint32_t reference_count = 52000000;
};
World& world() {
  static World w;
  return w;
}

// Keeps the low 13 bits of the word as the event code, so the upper three do not disturb
// comparisons with the RTC_UI constants. The clock is recorded for alarms only, and other events
// carry 0. It is read before the lock is taken, so the mutex is held just for the append.
std::uint8_t ui_double(std::uint16_t word, std::uintptr_t first, std::uintptr_t, std::uintptr_t) {
  const std::int32_t clock = (word & 0x1FFF) == RTC_UI_ALARM ? rtc_time_get() : 0;
  std::lock_guard<std::mutex> lock(world().mutex);
  world().ui.push_back({static_cast<std::uint16_t>(word & 0x1FFF), static_cast<std::int32_t>(first), clock});
  return 1;
}

RtcHooks test_hooks() {
  RtcHooks h;
  h.setting_read = [](std::uint16_t field, std::uint8_t* bytes, std::size_t n) {
    auto it = world().settings.find(field);
    // A field that was not written, or was stored at another length, fails the read, which is how
    // the driver meets an absent setting.
    if (it == world().settings.end() || it->second.size() != n) return false;
    std::copy(it->second.begin(), it->second.end(), bytes);
    return true;
  };
  h.setting_write = [](std::uint16_t field, const std::uint8_t* bytes, std::size_t n) {
    world().settings[field].assign(bytes, bytes + n);
    return true;
  };
  h.ui_event_post = ui_double;
  h.elapsed_ms = ShellRtcElapsed;
  h.shell_reset = ShellRtcReset;
  h.shell_alarm_update = ShellRtcAlarmUpdate;
  h.dsp_reference_count = [] { return world().reference_count; };
  return h;
}

// Reads a four-byte setting as little-endian. Any other length gives -1, the same value four 0xFF
// bytes give. The lookup inserts an empty entry for a missing field, but setting_read still
// refuses that entry for any non-zero length.
std::int32_t setting32(std::uint16_t field) {
  const auto& b = world().settings[field];
  return b.size() == 4 ? static_cast<std::int32_t>(load_le32(b.data())) : -1;
}

// Seconds from 2050-01-01 of a calendar time, by the C library.
std::int32_t phone_seconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // tm_mon stays 0, which is January. timegm takes both times as UTC, so the local time zone
  // cannot shift the difference. Years before 2050 come out negative, and 32 bits reach about 68
  // years to either side.
  std::tm epoch{};
  epoch.tm_year = 2050 - 1900;
  epoch.tm_mday = 1;
  return static_cast<std::int32_t>(timegm(&t) - timegm(&epoch));
}

// The clock on the stepped kernel tick. Task 1 stands in for the device task: it runs the
// clock's messages and timers as the device task does.
class Rtc : public os_test::KernelTest {
 protected:
  // Clears the driver, the registers and World before the hooks and ports are installed, so a test
  // does not start from an earlier one's clock. The ports give ShellRtc the same registers, tick
  // count and time that the driver works with, and the kernel hooks carry register writes to kelox
  // and seconds, roll-overs and alarms to the driver.
  void SetUp() override {
    KernelTest::SetUp();
    rtc_reset();
    kelox_reset();
    {
      std::lock_guard<std::mutex> lock(world().mutex);
      world().settings.clear();
      world().ui.clear();
      world().reference_count = 52000000;
    }
    rtc_hooks_set(test_hooks());
    ShellRtcPorts p;
    p.reg_read = hw_reg_read;
    p.reg_write = hw_reg_write;
    p.tick_count = os_tick_count;
    p.tick_count_reset = os_tick_count_reset;
    p.alarm_countdown_set = os_rtc_alarm_countdown_set;
    p.time_of_day = [] { return rtc_time_of_day(rtc_time_get()); };
    ShellRtcSetPorts(p);
    hooks_.rtc_reg_write = kelox_reg_set;
    hooks_.rtc_second_advance = rtc_second_tick;
    hooks_.rtc_rollover = rtc_tick_check;
    hooks_.rtc_alarm = rtc_alarm_check;
    os_test::harness().scripts[1] = [] {
      for (;;) {
        // A message is either the address of a test's std::function or a plain number. The
        // harness's command table decides which, so the lookup must come before the message is
        // used as a pointer. The lock ends before the command runs, so test code does not run with
        // the harness's mutex held.
        const OsMessage m = os_msg_receive();
        const std::function<void()>* command = nullptr;
        {
          std::lock_guard<std::mutex> lock(os_test::harness().mutex);
          if (os_test::harness().commands.count(reinterpret_cast<const void*>(m)))
            command = reinterpret_cast<const std::function<void()>*>(m);
        }
        if (command) {
          (*command)();
          continue;
        }
        os_test::note(1, m);
        if (m == RTC_MSG_ALARM_DUE)
          rtc_alarm_expire();
        else
          rtc_dev_message(m);
      }
    };
  }
  void TearDown() override {
    KernelTest::TearDown();
    ShellRtcSetPorts({});
    rtc_reset();
    kelox_reset();
  }

  // Power-up with the PC's time `now`, then the controller writes run to their end.
  void boot(std::int32_t now) {
    // Settings are loaded before the time is set and the clock started. The 300 ticks are 7.2 s,
    // so a test using this begins about 7 s after the time it passed in, and the events of those
    // seconds are dropped.
    start({1, 2});
    run_in(1, [now] {
      rtc_load();
      hw_reg_write(kRtcRegAlarmMinutes, 0);
      hw_reg_write(kRtcRegAlarmHours, kRtcAlarmOffHours);
      ShellRtcAlarmUpdate();
      ShellRtcReset();
      rtc_time_set(now);
      rtc_start();
    });
    tick(300);
    clear_ui();
  }
  void clear_ui() {
    std::lock_guard<std::mutex> lock(world().mutex);
    world().ui.clear();
  }
  std::vector<Posted> ui(std::uint16_t code) {
    std::lock_guard<std::mutex> lock(world().mutex);
    std::vector<Posted> out;
    for (const Posted& p : world().ui)
      if (p.code == code) out.push_back(p);
    return out;
  }
  void alarm_cases(std::int32_t t0);
  std::int32_t now() {
    // The lambda writes this local by reference, so run_in must not return before the command has
    // run.
    std::int32_t t = 0;
    run_in(2, [&t] { t = rtc_time_get(); });
    return t;
  }
};

// Days are floored, not truncated, so the time of day stays within 0 to 86399 before 2050 too. For
// -86401 the day is -172800 and the rest 86399; truncation would give -86400 and -1. The 36480 in
// the table is 10:08, that is 36000 + 480.
TEST(RtcDays, FloorDivisionOnBothSidesOf2050) {
  struct Case {
    std::int32_t seconds, day, tod;
  } cases[] = {
      {0, 0, 0},
      {86399, 0, 86399},
      {86400, 86400, 0},
      {-1, -86400, 86399},
      {-86400, -86400, 0},
      {-86401, -172800, 86399},
      {phone_seconds(2031, 5, 6, 10, 8, 0), phone_seconds(2031, 5, 6, 0, 0, 0), 36480},
      {phone_seconds(2067, 2, 28, 23, 59, 59), phone_seconds(2067, 2, 28, 0, 0, 0), 86399},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtc_day_of(c.seconds), c.day) << c.seconds;
    EXPECT_EQ(rtc_time_of_day(c.seconds), c.tod) << c.seconds;
  }
  // Checks the helper itself: midnight must fall on a whole day, and 2031 must be negative, or the
  // table would not cover dates before 2050.
  EXPECT_EQ(phone_seconds(2031, 5, 6, 0, 0, 0) % 86400, 0);
  EXPECT_LT(phone_seconds(2031, 5, 6, 0, 0, 0), 0);
}

// Counts up to 7800 either side of 52000000 are accepted, both ends included. In the byte, 0x80
// marks a d that is not negative, 0x40 a halved one, and the low bits hold the size, at most 60
// here. So 70.9 is halved to 35 and gives 0x80 | 0x40 | 35, while 138 halves to 69, is held at 60
// and gives 0x80 | 124, as 124 is 0x40 | 60.
TEST(RtcCalibration, CountsAtAndPastBothEnds) {
  struct Case {
    std::uint32_t count;
    bool ok;
    std::uint8_t byte;
  } cases[] = {
      {51992199, false, 0},
      {51992200, true, 124},        // d = -138: halved still too large, negative
      {51998000, true, 35},         // d = -35.4
      {52000000, true, 0x80},       // d = 0, not negative
      {52002000, true, 0x80 | 35},  // d = 35.4
      {52003400, true, 0x80 | 60},  // d = 60.3: the largest without halving
      {52003500, true, 0x80 | 0x40 | 31},  // d = 62.0, halved
      {52004000, true, 0x80 | 0x40 | 35},  // d = 70.9, halved
      {52007800, true, 0x80 | 124},  // d = 138
      {52007801, false, 0},
      {0, false, 0},
      {0xFFFFFFFF, false, 0},
  };
  for (const Case& c : cases) {
    // The start value matches no expected byte, so an accepted count that left the byte unwritten
    // would fail.
    std::uint8_t byte = 0xEE;
    EXPECT_EQ(rtc_calib_compute(c.count, &byte), c.ok) << c.count;
    if (c.ok) {
      EXPECT_EQ(byte, c.byte) << c.count;
    }
  }
}

// Runs without the kernel fixture, so it resets the driver, registers and events itself. Cause 3
// must not be taken as 1 and 2 together: the four calls give exactly three posts.
TEST(RtcTicks, CausesAgainstTickFlags) {
  rtc_reset();
  kelox_reset();
  RtcHooks h = test_hooks();
  rtc_hooks_set(h);
  world().ui.clear();
  // Without a valid clock every cause posts; an unknown cause never does.
  for (std::uint8_t cause : {1, 2, 4, 3}) rtc_tick_check(cause);
  EXPECT_EQ(world().ui.size(), 3u);
  EXPECT_EQ(rtc_time_get(), RTC_NONE);
  rtc_reset();
}

// The low bits of the mask register are 7 with the bit of each wanted cause cleared: second takes
// off 1, minute 2 and day 4. Second and minute together leave 7 - 3 = 4.
TEST_F(Rtc, MinuteTicksPostWithTheMinuteFlagOnly) {
  const std::int32_t t0 = phone_seconds(2031, 5, 6, 10, 8, 0);
  boot(t0);
  struct Case {
    std::uint8_t flags;
    std::size_t least, most;  // 62.4 s hold 62 or 63 second roll-overs, by phase
    std::uint8_t mask_nibble;
  } cases[] = {
      {RTC_TICK_MINUTE, 1, 1, 5},
      {0, 0, 0, 7},
      {RTC_TICK_SECOND, 62, 63, 6},
      {RTC_TICK_SECOND | RTC_TICK_MINUTE, 63, 64, 4},
      {RTC_TICK_DAY, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flags));
    run_in(2, [&c] { rtc_format_set(c.flags); });
    EXPECT_EQ(hw_reg_read(0x11F0), c.mask_nibble);
    clear_ui();
    // The first case starts about 7 s past the minute and each run moves that on by 2.4 s, so the
    // fifth starts near 17 s and still crosses a single minute boundary.
    tick(2600);  // 62.4 s: one minute roll-over
    const auto got = ui(RTC_UI_TICK);
    EXPECT_GE(got.size(), c.least);
    EXPECT_LE(got.size(), c.most);
    for (const Posted& p : got) {
      EXPECT_GE(p.arg, t0);
      EXPECT_LE(p.arg, t0 + 3600);
    }
  }
  // Each format change is saved as one byte, so the last case's flags are what remains.
  EXPECT_EQ(world().settings[RTC_SET_TICK_FLAGS], std::vector<std::uint8_t>{RTC_TICK_DAY});
}

// Tries alarms against a clock standing at 10:08. An accepted alarm is cut to its whole minute:
// 40000 is 11:06:40 and is stored as 39960. Midnight at the end of today still counts as today,
// and one minute later is a later day. A refusal also clears the alarm set before it, which the
// case "yesterday" shows by following an accepted one, so the order of the table matters.
void Rtc::alarm_cases(std::int32_t t0) {
  boot(t0);
  const std::int32_t day = rtc_day_of(t0);
  struct Case {
    const char* what;
    std::int32_t alarm;
    bool accepted;
    std::uint8_t state;
    std::int32_t stored;
  } cases[] = {
      {"earlier today", day + 3600, false, RTC_STATE_TODAY, RTC_NONE},
      {"this very minute", day + 36480, false, RTC_STATE_TODAY, RTC_NONE},
      {"later today", day + 40000, true, RTC_STATE_TODAY, day + 39960},
      {"tomorrow 00:00", day + RTC_DAY, true, RTC_STATE_TODAY, day + RTC_DAY},
      {"tomorrow 00:01", day + RTC_DAY + 60, true, RTC_STATE_LATER, day + RTC_DAY + 60},
      {"the day after", day + 2 * RTC_DAY + 7 * 3600, true, RTC_STATE_LATER, day + 2 * RTC_DAY + 7 * 3600},
      {"yesterday", day - RTC_DAY + 40000, false, RTC_STATE_TODAY, RTC_NONE},
      {"none", RTC_NONE, true, RTC_STATE_TODAY, RTC_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as the wrong answer, so a command that did not run fails the check.
    bool accepted = !c.accepted;
    run_in(2, [&] { accepted = rtc_alarm_set(c.alarm); });
    tick(200);  // the controller write
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(rtc_alarm_state(), c.state);
    EXPECT_EQ(rtc_alarm_get(), c.stored);
    EXPECT_EQ(setting32(RTC_SET_ALARM), c.stored);
    const auto& stored_state = world().settings[RTC_SET_ALARM_STATE];  // saved once it changed
    EXPECT_EQ(stored_state.empty() ? RTC_STATE_TODAY : stored_state[0], c.state);
    if (c.stored == RTC_NONE) {
      EXPECT_EQ(os_rtc_alarm_countdown(), 0u);
    } else {
      // The countdown runs to the alarm's time of day, or to midnight for a later day.
      const std::int32_t target = c.state == RTC_STATE_LATER ? 0 : rtc_time_of_day(c.stored);
      // rtc_time_of_day wraps a negative difference into the coming day. With midnight as the
      // target and the clock at 10:10, 0 - 36600 becomes 49800 s. One second of tolerance covers
      // the phase of the tick.
      EXPECT_NEAR(static_cast<double>(os_rtc_alarm_countdown()),
                  static_cast<double>(rtc_time_of_day(target - rtc_time_of_day(now()))), 1.0);
    }
  }
}

TEST_F(Rtc, AlarmProgrammingBefore2050) { alarm_cases(phone_seconds(2031, 5, 6, 10, 8, 0)); }
TEST_F(Rtc, AlarmProgrammingAfter2050) { alarm_cases(phone_seconds(2052, 7, 1, 10, 8, 0)); }

TEST_F(Rtc, AlarmRingsAtItsPhoneSecond) {
  const std::int32_t t0 = phone_seconds(2031, 5, 6, 10, 8, 0);
  boot(t0);
  const std::int32_t alarm = rtc_day_of(t0) + 36480 + 120;  // 10:10
  run_in(2, [alarm] { EXPECT_TRUE(rtc_alarm_set(alarm)); });
  // With the clock at 10:08:07 the alarm is 113 s away. Stopping 2 s short takes 111 s, or 4625
  // ticks, and the 200 ticks after that add 4.8 s, enough to pass the alarm.
  const std::int32_t start = now();
  ASSERT_LT(start, alarm);
  // Up to 2 s before the alarm nothing rings.
  tick(static_cast<unsigned>((alarm - start - 2) * 1000 / 24));
  EXPECT_TRUE(ui(RTC_UI_ALARM).empty());
  tick(200);
  const auto rang = ui(RTC_UI_ALARM);
  ASSERT_EQ(rang.size(), 1u);
  EXPECT_EQ(rang[0].arg, alarm);
  EXPECT_EQ(rang[0].clock, alarm) << "rang " << rang[0].clock - alarm << " s off";
  EXPECT_EQ(rtc_alarm_get(), RTC_NONE);
}

// A snooze arms the clock alarm ten minutes on from a time with seconds; the handset switched
// off and on again before it (the settings and the controller kept) still rings at its minute.
TEST_F(Rtc, ASnoozeArmedWithSecondsOutlivesARestart) {
  const std::int32_t t0 = phone_seconds(2031, 5, 6, 9, 2, 7);
  boot(t0);
  const std::int32_t snooze = now() + 600;
  // The test proves nothing if the snooze happens to fall on a whole minute, so that is ruled out
  // first.
  ASSERT_NE(rtc_time_of_day(snooze) % 60, 0);
  run_in(2, [snooze] { EXPECT_TRUE(rtc_alarm_set(snooze)); });
  tick(200);
  const std::int32_t minute = snooze - rtc_time_of_day(snooze) % 60;
  EXPECT_EQ(setting32(RTC_SET_ALARM), minute) << "stored at its whole minute";
  // Only the driver's own state is dropped here. The hooks are installed again after the reset,
  // and the steps of boot follow without start, since the tasks are already running.
  rtc_reset();
  rtc_hooks_set(test_hooks());
  const std::int32_t restart = minute - 30;
  run_in(1, [restart] {
    rtc_load();
    hw_reg_write(kRtcRegAlarmMinutes, 0);
    hw_reg_write(kRtcRegAlarmHours, kRtcAlarmOffHours);
    ShellRtcAlarmUpdate();
    ShellRtcReset();
    rtc_time_set(restart);
    rtc_start();
  });
  tick(300);
  clear_ui();
  EXPECT_EQ(rtc_alarm_get(), minute);
  tick(static_cast<unsigned>((minute - now() - 2) * 1000 / 24));
  EXPECT_TRUE(ui(RTC_UI_ALARM).empty()) << "not before its minute";
  tick(200);
  const auto rang = ui(RTC_UI_ALARM);
  ASSERT_EQ(rang.size(), 1u);
  EXPECT_EQ(rang[0].arg, minute);
}

// A stopped clock reads as unset, a time set then is kept, and the next start runs it.
TEST_F(Rtc, AStoppedClockReadsUnsetUntilItStartsAgain) {
  boot(phone_seconds(2031, 5, 6, 10, 8, 0));
  // While stopped, the time set below stays hidden from rtc_time_get, yet its day base is saved at
  // once. After the restart the clock has counted on from the set time by the 7.2 s of the ticks.
  run_in(2, [] { rtc_stop(); });
  EXPECT_EQ(now(), RTC_NONE);
  const std::int32_t set = phone_seconds(2031, 5, 7, 7, 0, 0);
  run_in(2, [set] { rtc_time_set(set); });
  EXPECT_EQ(now(), RTC_NONE);
  EXPECT_EQ(setting32(RTC_SET_DAY_BASE), rtc_day_of(set));
  run_in(2, [] { rtc_start(); });
  tick(300);
  EXPECT_NEAR(now(), set + 300 * 24 / 1000, 2);
}

// Boot leaves the clock near 23:59:07, so 5000 ticks, which are 120 s, carry it into the next day
// and the day must advance by exactly RTC_DAY. The second half sets a date after 2050, where the
// day base is positive.
TEST_F(Rtc, TimeFollowsTheTickAndTheDayBaseIsStored) {
  const std::int32_t t0 = phone_seconds(2031, 5, 6, 23, 59, 0);
  boot(t0);
  EXPECT_EQ(setting32(RTC_SET_DAY_BASE), rtc_day_of(t0));
  const std::int32_t a = now();
  EXPECT_NEAR(a, t0 + 300 * 24 / 1000, 2);
  tick(2500 * 2);  // two minutes: past midnight
  const std::int32_t b = now();
  EXPECT_NEAR(b - a, 120, 2);
  EXPECT_EQ(rtc_day_of(b), rtc_day_of(t0) + RTC_DAY);
  run_in(2, [] { rtc_time_set(phone_seconds(2053, 1, 2, 3, 4, 5)); });
  EXPECT_EQ(setting32(RTC_SET_DAY_BASE), phone_seconds(2053, 1, 2, 0, 0, 0));
  EXPECT_NEAR(now(), phone_seconds(2053, 1, 2, 3, 4, 5), 1);
}

// rtc_load compares the stored settings with the registers and returns one bit per mismatch: 1 for
// calibration, 2 for the alarm, 4 for the tick mask. In the matching row, 07:30 stands as 30 and
// 7, and the minute flag as mask 5, which is 7 - 2. Any mismatch marks the clock lost, masks the
// ticks with 15 and saves the tick flags as 0.
TEST_F(Rtc, VerifyFlagsAndTheLostClock) {
  struct Case {
    const char* what;
    std::uint8_t mask_reg, alarm_min, alarm_hours, calib_reg;
    std::uint8_t want;
  } cases[] = {
      {"in step", 5, 30, 7, 9, 0},
      {"tick mask", 7, 30, 7, 9, 4},
      {"alarm", 5, 31, 7, 9, 2},
      {"calibration", 5, 30, 7, 8, 1},
      {"all", 15, 0, 30, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rtc_reset();
    kelox_reset();
    rtc_hooks_set(test_hooks());
    world().settings.clear();
    std::uint8_t alarm[4];
    store_le32(alarm, static_cast<std::uint32_t>(phone_seconds(2031, 5, 6, 7, 30, 0)));
    world().settings[RTC_SET_ALARM].assign(alarm, alarm + 4);
    world().settings[RTC_SET_ALARM_STATE] = {RTC_STATE_TODAY};
    world().settings[RTC_SET_TICK_FLAGS] = {RTC_TICK_MINUTE};
    world().settings[RTC_SET_CALIB] = {9};
    hw_reg_write(0x11F0, c.mask_reg);
    hw_reg_write(0x0DFF, c.alarm_min);
    hw_reg_write(0x8EFF, c.alarm_hours);
    hw_reg_write(0x0FFF, c.calib_reg);
    EXPECT_EQ(rtc_load(), c.want);
    EXPECT_EQ(rtc_marker(), c.want ? RTC_MARKER_LOST : RTC_MARKER_VALID);
    if (c.want) {
      EXPECT_EQ(hw_reg_read(0x0702), 1) << "lost bit";
      EXPECT_EQ(hw_reg_read(0x11F0), 15);
      EXPECT_EQ(world().settings[RTC_SET_TICK_FLAGS], std::vector<std::uint8_t>{0});
    } else {
      EXPECT_EQ(rtc_format_get(), RTC_TICK_MINUTE);
    }
  }
  // A lost clock with a wake-up pending forgets the alarm.
  rtc_reset();
  kelox_reset();
  rtc_hooks_set(test_hooks());
  world().settings[RTC_SET_ALARM_STATE] = {RTC_STATE_LATER};
  rtc_load();
  EXPECT_EQ(rtc_alarm_state(), RTC_STATE_TODAY);
  EXPECT_EQ(rtc_alarm_get(), RTC_NONE);
  EXPECT_EQ(rtc_time_get(), RTC_NONE) << "no valid clock";
}

// A blank EEPROM (every byte 0xFF) holds no alarm: before 2050 its "-1" would otherwise be a
// wake-up on a later day.
TEST_F(Rtc, BlankSettingsMeanNothingSet) {
  for (std::uint16_t field : {RTC_SET_DAY_BASE, RTC_SET_ALARM})
    world().settings[field] = std::vector<std::uint8_t>(4, 0xFF);
  for (std::uint16_t field : {RTC_SET_CALIB, RTC_SET_TICK_FLAGS, RTC_SET_ALARM_STATE})
    world().settings[field] = {0xFF};
  rtc_load();
  EXPECT_EQ(rtc_alarm_get(), RTC_NONE);
  EXPECT_EQ(rtc_alarm_state(), RTC_STATE_TODAY);
  EXPECT_EQ(rtc_stored_time_get(), RTC_NONE);
  EXPECT_EQ(rtc_format_get(), 0);
  // Checked again with a date set, because -1 is 2049-12-31 23:59:59 and would now lie on a later
  // day than the clock.
  rtc_time_set(phone_seconds(2031, 5, 6, 10, 8, 0));
  EXPECT_EQ(rtc_alarm_state(), RTC_STATE_TODAY);
  EXPECT_EQ(rtc_alarm_get(), RTC_NONE);
  EXPECT_EQ(setting32(RTC_SET_DAY_BASE), phone_seconds(2031, 5, 6, 0, 0, 0));
}

// A burst of register writes raises one notice for the device task until it acknowledges.
TEST_F(Rtc, RegisterWritesPostOneNoticePerBurst) {
  // The tasks are started without boot, so the only register writes after the notifier is
  // installed are the ones made here.
  hooks_.power_up_ready = [] { return true; };
  start({1, 2});
  kelox_write_notify_set(rtc_irq_notify);
  run_in(2, [] {
    for (int i = 0; i < 20; ++i) hw_reg_write(0x0FFF, static_cast<std::uint8_t>(i));
  });
  auto count81 = [this] {
    std::size_t n = 0;
    for (OsMessage m : received(1)) n += m == 81;
    return n;
  };
  EXPECT_EQ(count81(), 1u);
  // Until this call further writes stay silent. The count covers the whole test, so the second
  // burst raises it from 1 to 2.
  rtc_irq_ack();
  run_in(2, [] {
    hw_reg_write(0x0FFF, 1);
    hw_reg_write(0x0FFF, 2);
  });
  EXPECT_EQ(count81(), 2u);
  kelox_write_notify_set(nullptr);
}

}  // namespace
