#include "platform/kernel/os_timer.h"

#include <gmock/gmock.h>

#include "platform/kernel/os_test_kernel.h"

namespace os_test {
namespace {

using ::testing::ElementsAre;

// Task 15 owns timers 152..161 (codes 344..353); task 14 owns 143..151, of which 148 and 150
// go to the second list at regroup.
class TimerTest : public KernelTest {
 protected:
  // The tick at which each message reached task 15.
  std::vector<std::pair<OsMessage, std::uint64_t>> arrivals(std::uint8_t task = 15) {
    std::vector<std::pair<OsMessage, std::uint64_t>> out;
    for (const LogEntry& e : log())
      if (e.task == task && e.message != kStarted) out.emplace_back(e.message, e.tick);
    return out;
  }
  using A = std::pair<OsMessage, std::uint64_t>;
};

TEST_F(TimerTest, TimersExpireOnTheirExactTicks) {
  start({15});
  run_in(15, [] {
    os_timer_start(152, 3);
    os_timer_start(153, 3);  // same tick: after 152
    os_timer_start(154, 0);  // 0 counts as 1
    os_timer_start(155, 5);
    os_timer_start(156, 2);
    os_timer_start(156, 4);  // a restart moves the expiry; the old one never comes
  });
  tick(6);
  EXPECT_THAT(arrivals(), ElementsAre(A{346, 1}, A{344, 3}, A{345, 3}, A{348, 4}, A{347, 5}));
}

TEST_F(TimerTest, StopAndRemainingReportTicksLeft) {
  start({15});
  static std::uint16_t remaining, stopped, stopped_again, bad;
  run_in(15, [] { os_timer_start(152, 10); });
  tick(3);
  run_in(15, [] {
    remaining = os_timer_remaining(152);
    stopped = os_timer_stop(152);
    stopped_again = os_timer_stop(152);
    bad = os_timer_stop(163);
    os_timer_start(163, 1);  // ignored
  });
  EXPECT_EQ(remaining, 7);
  EXPECT_EQ(stopped, 7);
  EXPECT_EQ(stopped_again, 0);
  EXPECT_EQ(bad, 0);
  tick(10);
  EXPECT_TRUE(arrivals().empty());
}

TEST_F(TimerTest, AStoppedTimersQueuedExpiryNeverArrives) {
  static std::uint16_t stopped;
  harness().scripts[15] = [] {
    os_sem_take(3);
    os_timer_start(152, 1);
    os_timer_start(153, 1);
    os_sem_take(3);  // the timers expire meanwhile
    stopped = os_timer_stop(152);
    os_timer_start(153, 2);  // a restart withdraws the queued expiry too
    for (;;) note(15, os_msg_receive());
  };
  start({15});
  tick(1);
  EXPECT_EQ(os_timer_state(152), OS_TIMER_EXPIRED);
  os_sem_give(3);
  ASSERT_TRUE(os_quiescent_wait());
  EXPECT_EQ(stopped, 0);
  tick(3);
  EXPECT_THAT(arrivals(), ElementsAre(A{345, 3}));
}

TEST_F(TimerTest, NoTickBeforePowerIsReleased) {
  harness().power_on = false;
  start({15});
  run_in(15, [] { os_timer_start(152, 1); });
  tick(5);
  EXPECT_EQ(os_tick_count(), 0u);
  EXPECT_TRUE(arrivals().empty());
  harness().power_on = true;
  tick(1);
  EXPECT_THAT(arrivals(), ElementsAre(A{344, 1}));
}

TEST_F(TimerTest, SpeedSetsRealMillisecondsPerTick) {
  start({15});
  os_speed_set(12);
  tick(1);  // the countdown started at 24; from now on 12 ms per tick
  ASSERT_EQ(ms_per_tick_, 12);
  run_in(15, [] { os_timer_start(152, 41); });
  const std::uint64_t before = ticks_.fired();
  tick(41);
  EXPECT_EQ(ticks_.fired() - before, 41u * 12);
  EXPECT_THAT(arrivals(), ElementsAre(A{344, 42}));
}

TEST(TimerSpeed, StoredSpeedIsClampedIntoRange) {
  const std::pair<int, int> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {24, 24}, {48, 48}, {49, 48}, {32767, 48}};
  for (auto [in, out] : cases) {
    os_speed_set(in);
    EXPECT_EQ(os_speed(), out) << in;
  }
  os_speed_set(OS_SPEED_DEFAULT);
}

TEST_F(TimerTest, RegroupedSecondListExpiresUpToTenThousandOverSpeedEarly) {
  start({14});
  run_in(14, [] {
    os_timer_start(149, 300);  // main list
    os_timer_start(148, 300);  // second list once regrouped: keeps its expiry
    os_timer_regroup();
    os_timer_start(150, 100);  // 100 <= 0 + 416: the next tick
  });
  tick(1);
  // 148 expires once 300 - passed <= 1 + 416: at once as well, after the earlier 150.
  EXPECT_THAT(arrivals(14), ElementsAre(A{192 + 150, 1}, A{192 + 148, 1}));
  run_in(14, [] { os_timer_start(150, 500); });
  tick(299);
  // 150: 500 - (k - 1) <= 417 first at k = 84 ticks after its start; 149 on its tick.
  EXPECT_THAT(arrivals(14), ElementsAre(A{342, 1}, A{340, 1}, A{342, 85}, A{341, 300}));
}

TEST_F(TimerTest, TimerTableRowsFollowTheirOwners) {
  const OsTimerTable& t = os_timer_table();
  struct Row {
    std::uint16_t id;
    std::uint8_t owner;
    std::uint8_t flags;
    OsMessage code;  // 0: a constant record
  };
  const Row rows[] = {{0, 1, 1, 192},   {2, 1, 3, 193},    {5, 1, 3, 196},   {36, 4, 3, 228},
                      {41, 6, 1, 0},    {44, 5, 1, 0},     {130, 7, 1, 0},   {134, 8, 1, 326},
                      {135, 255, 0, ~OsMessage{0}}, {141, 10, 1, 333}, {142, 11, 1, 334},
                      {148, 14, 3, 340}, {162, 0, 1, 354}};
  for (const Row& r : rows) {
    EXPECT_EQ(t[r.id].owner, r.owner) << r.id;
    EXPECT_EQ(t[r.id].flags, r.flags) << r.id;
    if (r.code) {
      EXPECT_EQ(t[r.id].expiry, r.code) << r.id;
    }
  }
  auto ui = [&](std::uint16_t id) { return reinterpret_cast<const OsTimerRecord*>(t[id].expiry); };
  EXPECT_EQ(ui(46)->word, 1447);
  EXPECT_EQ(ui(89)->word, 1315);
  EXPECT_EQ(ui(121)->word, 2300);
  EXPECT_EQ(ui(129)->word, 6141);
  EXPECT_EQ(ui(44)->cls, 1);
  EXPECT_EQ(ui(130)->word, 3);
  for (std::uint16_t id = 44; id <= 133; ++id)
    EXPECT_EQ(t[id].expiry % alignof(std::uintptr_t), 0u) << "timer " << id << "'s record is read as a message head";
  EXPECT_EQ(reinterpret_cast<const OsTimerToneRecord*>(t[43].expiry)->bytes[5], 6);
  // The receivers free these like blocks; the kernel ignores them.
  os_heap_init();
  os_mem_free(reinterpret_cast<void*>(t[46].expiry));
  PhoneHeapDestroy();
}

// The clock work of the tick, seen through the clock hooks.
struct ClockLog {
  std::vector<std::pair<std::uint64_t, std::uint8_t>> rollovers;  // (tick, kind)
  std::vector<std::pair<std::uint64_t, std::uint8_t>> running;    // (tick, register 35200)
  unsigned seconds = 0;
  std::vector<std::uint64_t> alarms;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> alarm_regs;
};
ClockLog& clock_log() {
  static ClockLog c;
  return c;
}

class ClockTest : public TimerTest {
 protected:
  void SetUp() override {
    TimerTest::SetUp();
    clock_log() = ClockLog{};
    hooks_.rtc_rollover = [](std::uint8_t kind) { clock_log().rollovers.emplace_back(os_tick_count(), kind); };
    hooks_.rtc_second_advance = [] { ++clock_log().seconds; };
    hooks_.rtc_alarm = [] { clock_log().alarms.push_back(os_tick_count()); };
    hooks_.rtc_reg_write = [](std::uint16_t id, std::uint8_t v) {
      if (id == OS_RTC_REG_RUNNING)
        clock_log().running.emplace_back(os_tick_count(), v);
      else
        clock_log().alarm_regs.emplace_back(id, v);
    };
  }
  std::vector<std::uint64_t> ticks_of(std::uint8_t kind) {
    std::vector<std::uint64_t> out;
    for (auto [t, k] : clock_log().rollovers)
      if (k == kind) out.push_back(t);
    return out;
  }
};

TEST_F(ClockTest, SecondsKeepTheRemainderOfTheirDivision) {
  start();
  tick(5300);
  // Phone time 127,200 ms: 127 whole seconds (42-tick seconds would give 126).
  EXPECT_EQ(clock_log().seconds, 127u);
  std::vector<std::uint64_t> seconds = ticks_of(OS_RTC_SECOND);
  ASSERT_GE(seconds.size(), 3u);
  EXPECT_EQ(seconds[0], 42u);  // 1008 ms > 1000
  EXPECT_EQ(seconds[1], 84u);  // 2016 - 1000 > 1000
  EXPECT_EQ(seconds[2], 126u);
  EXPECT_THAT(ticks_of(OS_RTC_MINUTE), ElementsAre(2501, 5001));
  // Register 35200: 0 in the first half of each second, 1 after 500 ms.
  auto at = [](std::uint64_t tick) {
    std::uint8_t last = 255;
    for (auto [t, v] : clock_log().running)
      if (t == tick) last = v;
    return last;
  };
  EXPECT_EQ(at(20), 0);  // 480 ms
  EXPECT_EQ(at(21), 1);  // 504 ms
  EXPECT_EQ(at(42), 1);
  EXPECT_EQ(at(43), 0);  // 32 ms into the next second
}

TEST_F(ClockTest, AlarmCountdownRunsDownOncePerSecond) {
  start({15});
  run_in(15, [] { os_rtc_alarm_countdown_set(2); });
  tick(84);
  EXPECT_THAT(clock_log().alarms, ElementsAre(84));
  EXPECT_EQ(os_rtc_alarm_countdown(), 0u);
  tick(42);
  EXPECT_EQ(clock_log().alarms.size(), 1u);
  EXPECT_FALSE(clock_log().alarm_regs.empty());
}

TEST_F(ClockTest, ClockResetRollsEachMarkOverOnce) {
  start({15});
  tick(3);
  run_in(15, [] { os_tick_count_reset(); });
  clock_log().rollovers.clear();
  tick(1);
  EXPECT_EQ(os_tick_count(), 1u);
  ASSERT_EQ(clock_log().rollovers.size(), 0u);  // marks at 0 lie below the new count
  tick(50);
  run_in(15, [] { os_tick_count_reset(); });
  clock_log().rollovers.clear();
  tick(1);
  // The second mark lay above the new count: one roll-over now, then counted from here.
  EXPECT_THAT(ticks_of(OS_RTC_SECOND), ElementsAre(1));
  tick(42);
  EXPECT_THAT(ticks_of(OS_RTC_SECOND), ElementsAre(1, 43));
}

}  // namespace
}  // namespace os_test
