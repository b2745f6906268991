#include "host/services/shell_rtc.h"

#include <gtest/gtest.h>

#include <map>

namespace {

std::map<std::uint16_t, std::uint8_t> g_regs;
std::uint64_t g_ticks = 0;
std::uint32_t g_countdown = 99;
std::int32_t g_time = 0;
int g_speed = 24;

class ShellRtc : public ::testing::Test {
 protected:
  void SetUp() override {
    g_regs.clear();
    g_ticks = 0;
    ShellRtcPorts p;
    p.reg_read = [](std::uint16_t id) { return g_regs[id]; };
    p.reg_write = [](std::uint16_t id, std::uint8_t v) { g_regs[id] = v; };
    p.tick_count = [] { return g_ticks; };
    p.tick_count_reset = [] { g_ticks = 0; };
    p.alarm_countdown_set = [](std::uint32_t s) { g_countdown = s; };
    p.rtc_time_set = [](std::int32_t s) { g_time = s; };
    p.speed = [] { return g_speed; };
    ShellRtcSetPorts(p);
  }
  void TearDown() override { ShellRtcSetPorts({}); }
};

TEST_F(ShellRtc, AlarmRegistersGiveTheCountdown) {
  g_regs[kRtcRegAlarmMinutes] = 0;
  g_regs[kRtcRegAlarmHours] = 30;
  g_regs[kRtcRegAlarmClearedA] = 5;
  ShellRtcAlarmUpdate();
  EXPECT_EQ(ShellRtcAlarmSeconds(), 0u) << "minutes 0 and hours 30: no alarm";
  EXPECT_EQ(g_regs[kRtcRegAlarmClearedA], 0);
  g_regs[kRtcRegAlarmMinutes] = 30;
  g_regs[kRtcRegAlarmHours] = 7;
  ShellRtcAlarmUpdate();
  EXPECT_EQ(ShellRtcAlarmSeconds(), 27000u);
  EXPECT_EQ(g_countdown, 27000u);
}

// The countdown runs from the phone's time of day to the alarm's, across midnight when the
// alarm's time has passed today; a midnight wake-up counts to 00:00.
TEST_F(ShellRtc, CountdownRunsFromNowToTheAlarm) {
  struct Case {
    std::uint8_t hours, minutes;
    std::int32_t now;
    std::uint32_t want;
  } cases[] = {
      {7, 0, 0, 25200},          {7, 0, 3600, 21600},        {7, 0, 25199, 1},
      {7, 0, 25200, 86400},      {7, 0, 30000, 81600},       {0, 0, 36480, 49920},
      {0, 0, 86399, 1},          {23, 59, 0, 86340},
  };
  ShellRtcPorts p;
  p.reg_read = [](std::uint16_t id) { return g_regs[id]; };
  p.reg_write = [](std::uint16_t id, std::uint8_t v) { g_regs[id] = v; };
  p.alarm_countdown_set = [](std::uint32_t s) { g_countdown = s; };
  p.time_of_day = [] { return g_time; };
  ShellRtcSetPorts(p);
  for (const Case& c : cases) {
    g_regs[kRtcRegAlarmHours] = c.hours;
    g_regs[kRtcRegAlarmMinutes] = c.minutes;
    g_time = c.now;
    ShellRtcAlarmUpdate();
    EXPECT_EQ(g_countdown, c.want) << int(c.hours) << ":" << int(c.minutes) << " at " << c.now;
  }
  g_regs[kRtcRegAlarmHours] = 30;
  g_regs[kRtcRegAlarmMinutes] = 0;
  ShellRtcAlarmUpdate();
  EXPECT_EQ(g_countdown, 0u) << "alarm off";
}

TEST_F(ShellRtc, ElapsedIsPhoneTimeAtAnySpeed) {
  g_ticks = 1000;
  for (int speed : {1, 24, 48}) {
    g_speed = speed;
    EXPECT_EQ(ShellRtcElapsed(), 24000u) << speed;
  }
  ShellRtcReset();
  EXPECT_EQ(ShellRtcElapsed(), 0u);
  EXPECT_EQ(g_regs[kRtcRegRunning], 1);
  EXPECT_TRUE(ShellRtcRestarted());
}

TEST_F(ShellRtc, LocalTimeBecomesSecondsFrom2050) {
  std::tm t{};
  t.tm_year = 2050 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 1;
  EXPECT_EQ(ShellRtcSecondsFrom(t), 86400 + 3600);
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 21;
  t.tm_hour = 0;
  EXPECT_LT(ShellRtcSecondsFrom(t), 0) << "before the epoch";
  ShellRtcInit();
  EXPECT_EQ(g_regs[kRtcRegAlarmHours], 30);
  EXPECT_EQ(ShellRtcAlarmSeconds(), 0u);
  EXPECT_LT(g_time, 0);
}

}  // namespace
