/*
 * Runs the call timers against settings held in a map and kernel timers stepped by hand, so that
 * minutes of calls pass without waiting. The fixture's hooks lead timer starts and stops to
 * g_clock, whose step hands each expiry back to call_ticks_expired, which in turn starts the timer
 * again. Some tests call the second, save and wrap functions directly; others open a call in the
 * list and let the ticks do the counting. Results are checked both in RAM, through call_timer_get,
 * and in the stored bytes.
 */
#include "mmi/apps/calls/call_timers.h"

#include "mmi/apps/calls/call_test_fixture.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Settings by id and element, as raw bytes. An id that is missing makes the read hook fail, which
// the timers take as a duration of 0.
std::map<std::pair<std::uint16_t, std::uint8_t>, std::vector<std::uint8_t>> g_vars;
std::uint16_t g_timer_113 = 0;

// The kernel's numbered timers on a tick stepped by hand: an expiry becomes the timer's event
// and goes where the UI task sends it.
struct SteppedTimers {
  std::map<std::uint16_t, std::uint32_t> due;  // timer id: the tick it expires at
  std::uint32_t now = 0;
  // Starting a timer that already runs replaces its expiry tick, so an id is due once at most.
  void start(std::uint16_t id, std::uint16_t ticks) { due[id] = now + ticks; }
  void stop(std::uint16_t id) { due.erase(id); }
  bool running(std::uint16_t id) const { return due.count(id) != 0; }
  void step(std::uint32_t ticks) {
    for (std::uint32_t i = 0; i < ticks; ++i) {
      ++now;
      // The expired ids are gathered first because their events start timers again and so change
      // the map being walked. They go out in ascending id order: on a shared tick the line timers
      // 62 and 87 come before the display's 88, so the save at the minute includes that very
      // second.
      std::vector<std::uint16_t> expired;
      for (const auto& [id, at] : due)
        if (at == now) expired.push_back(id);
      for (std::uint16_t id : expired) {
        // Removed before its event is sent, or the restart made by the handler would be erased.
        due.erase(id);
        call_ticks_expired(id == TIMER_SECOND_LINE1 ? EV_SECOND_LINE1
                           : id == TIMER_SECOND_LINE2 ? EV_SECOND_LINE2
                                                      : EV_SECOND_DISPLAY);
      }
    }
  }
};
SteppedTimers g_clock;

class CallTimersTest : public CallListTest {
 protected:
  void SetUp() override {
    CallListTest::SetUp();
    g_vars.clear();
    g_timer_113 = 0;
    g_clock = SteppedTimers{};
    // CallTimers is global, so ticking flags and durations from the test before would carry over
    // without this.
    CallTimers = CallTimersState{};
    CallTimerHooks h;
    h.var_read = [](std::uint16_t id, std::uint8_t e, std::uint8_t* b, std::size_t n) {
      const auto it = g_vars.find({id, e});
      // A setting stored with another length than the one asked for fails to read, so a test has
      // to store 3 bytes for a duration and 4 for the life timer.
      if (it == g_vars.end() || it->second.size() != n) return false;
      std::copy(it->second.begin(), it->second.end(), b);
      return true;
    };
    h.var_write = [](std::uint16_t id, std::uint8_t e, const std::uint8_t* b, std::size_t n) {
      g_vars[{id, e}] = std::vector<std::uint8_t>(b, b + n);
      return true;
    };
    h.timer_113 = [] { return g_timer_113; };
    h.timer_start = [](std::uint16_t id, std::uint16_t ticks) { g_clock.start(id, ticks); };
    h.timer_stop = [](std::uint16_t id) { g_clock.stop(id); };
    call_timer_hooks_set(h);
  }
  void TearDown() override { call_timer_hooks_set(CallTimerHooks{}); }
};

// The all-calls total reads 1:01:15 before the save, from the stored hour plus 75 s of growth, and
// the same after it. The life timer starts 9 s below its limit, so the 75 s take it there and no
// further.
TEST_F(CallTimersTest, SecondsGoToTheLineAndTheSaveAddsTheGrowth) {
  g_vars[{VAR_ALL_CALLS, 0}] = {1, 0, 0};
  g_vars[{VAR_LIFE_TIMER, 0}] = {0x0F, 0x27, 59, 50};  // 9999:59:50, little-endian hours
  call_timers_load();
  ui_word(185) = 1;  // a dialled call on line 1
  for (int i = 0; i < 75; ++i) call_timer_second(0);
  EXPECT_EQ(call_timer_get(0, TIMER_LAST, true), (Duration{0, 1, 15}));
  EXPECT_EQ(call_timer_get(0, TIMER_DIALLED, true), (Duration{0, 1, 15}));
  EXPECT_EQ(call_timer_get(0, TIMER_RECEIVED, true), (Duration{0, 0, 0}));
  EXPECT_EQ(call_timer_get(0, TIMER_ALL, true), (Duration{1, 1, 15}));
  call_timers_save(0);
  EXPECT_EQ(g_vars[(std::pair<std::uint16_t, std::uint8_t>{VAR_LAST_CALL, 0})], (std::vector<std::uint8_t>{0, 1, 15}));
  EXPECT_EQ(g_vars[(std::pair<std::uint16_t, std::uint8_t>{VAR_ALL_CALLS, 0})], (std::vector<std::uint8_t>{1, 1, 15}));
  EXPECT_EQ(life_timer_get(false, 0), (LifeTimer{9999, 59, 59})) << "the life timer stops at its limit";
  call_timer_second(0);
  call_timers_save(0);
  EXPECT_EQ(g_vars[(std::pair<std::uint16_t, std::uint8_t>{VAR_ALL_CALLS, 0})], (std::vector<std::uint8_t>{1, 1, 16}))
      << "a second save adds only the growth since the first";
  EXPECT_EQ(call_timer_get(1, TIMER_LAST, true), (Duration{})) << "line 2 untouched";
}

// One second past 99:59:59 gives 0:00:00, since the hours have two digits' range; element 1 is the
// second line.
TEST_F(CallTimersTest, LastCallWrapsAtAHundredHours) {
  g_vars[{VAR_LAST_CALL, 1}] = {99, 59, 59};
  call_timers_load();
  call_timer_second(1);
  EXPECT_EQ(call_timer_get(1, TIMER_LAST, true), (Duration{0, 0, 0}));
}

// The call runs 255 ticks up to the wrap and 256 after it, 511 in all or 12.264 s. The wrap has to
// be reported before the seconds are read.
TEST_F(CallTimersTest, StartTicksSurviveTheTimerWrap) {
  const std::uint8_t slot = open_call(CALL_ACTIVE);
  g_timer_113 = 0xFF00;
  call_timer_start(slot);
  g_timer_113 = 0x0100;  // ran out at 0xFFFF and started again
  call_timer_wrap();
  EXPECT_NEAR(call_timer_seconds(slot), (0xFFFF - 0xFF00 + 0x0100) * 0.024, 1e-9);
}

// The first connected call starts the free-running timer; each call up gets its line in the
// trace, and the timer runs again after its wrap.
TEST_F(CallTimersTest, TheCallsElapsedTimesGoToTheTrace) {
  // Static so that the lambda can reach it without a capture; it is cleared because it would
  // outlast a repeated run of the test.
  static std::vector<std::string> lines;
  lines.clear();
  CallTimerHooks h = {};
  h.timer_113 = [] { return g_timer_113; };
  h.timer_start = [](std::uint16_t id, std::uint16_t ticks) { g_clock.start(id, ticks); };
  h.trace = [](const char* line) { lines.emplace_back(line); };
  call_timer_hooks_set(h);
  const std::uint8_t first = open_call(CALL_ACTIVE);
  g_timer_113 = 100;
  call_timer_start(first);
  EXPECT_TRUE(g_clock.running(TIMER_CALLS_FREE_RUNNING));
  const std::uint8_t second = open_call(CALL_ACTIVE);
  g_timer_113 = 300;
  call_timer_start(second);
  // The first call has run 600 - 100 = 500 ticks, or 12 s, and the second 600 - 300 = 300 ticks,
  // or 7.2 s.
  g_timer_113 = 600;
  call_timers_print();
  EXPECT_EQ(lines, (std::vector<std::string>{"Call 1: 12.000000 sec\n", "Call 2: 7.200000 sec\n"}));
  // The clock is not stepped in this test, so taking the timer out by hand stands for its expiry.
  g_clock.stop(TIMER_CALLS_FREE_RUNNING);
  call_timer_wrap();
  EXPECT_TRUE(g_clock.running(TIMER_CALLS_FREE_RUNNING)) << "it runs on";
}

TEST_F(CallTimersTest, LineCallExists) {
  const std::uint8_t out = open_call(CALL_DIALLING);
  call_slot(out)->call_kind = 4;  // line 2
  EXPECT_TRUE(line_call_exists(2));
  EXPECT_FALSE(line_call_exists(1));
  const std::uint8_t in = open_call(CALL_ACTIVE);
  call_slot(in)->call_kind = 0;
  call_slot(in)->answered = 1;
  EXPECT_TRUE(line_call_exists(1));
}

// An absent setting comes back as an empty vector, which matches no expected bytes; the lookup
// also adds that empty entry to the map.
std::vector<std::uint8_t> var(std::uint16_t id, std::uint8_t element) { return g_vars[{id, element}]; }

// A dialled call on line 1 for 75 seconds of ticks: the last-call duration starts again from
// 0, runs a second per 41 ticks, is saved at the minute and at the end, where the all-calls
// total and the life timer take its growth; once the call is over the ticks stop.
TEST_F(CallTimersTest, AConnectedCallCountsSecondsUntilItEnds) {
  g_vars[{VAR_LAST_CALL, 0}] = {0, 5, 0};  // the call before
  g_vars[{VAR_ALL_CALLS, 0}] = {1, 0, 0};
  g_vars[{VAR_LIFE_TIMER, 0}] = {10, 0, 0, 0};
  call_timers_load();
  const std::uint8_t slot = open_call(CALL_ACTIVE);
  call_slot(slot)->call_kind = 3;  // dialled, line 1
  ui_word(185) = 1;
  call_ticks_connected(3);
  EXPECT_EQ(call_timer_get(0, TIMER_LAST, true), (Duration{})) << "a new call starts from 0";
  ASSERT_TRUE(g_clock.running(TIMER_SECOND_LINE1));
  ASSERT_TRUE(g_clock.running(TIMER_SECOND_DISPLAY));
  EXPECT_FALSE(g_clock.running(TIMER_SECOND_LINE2));
  // 2500 ticks hold 60 expiries, the last at tick 2460, and stop one tick before the 61st at 2501.
  g_clock.step(SECOND_TICKS * 60 + 40);
  EXPECT_EQ(call_timer_get(0, TIMER_LAST, true), (Duration{0, 1, 0})) << "40 ticks short of 61 s";
  EXPECT_EQ(var(VAR_LAST_CALL, 0), (std::vector<std::uint8_t>{0, 1, 0})) << "saved at the minute";
  // Brings the clock to tick 3075, which is 75 times 41.
  g_clock.step(1 + SECOND_TICKS * 14);
  EXPECT_EQ(call_timer_get(0, TIMER_LAST, true), (Duration{0, 1, 15}));
  EXPECT_EQ(call_timer_get(0, TIMER_DIALLED, true), (Duration{0, 1, 15}));
  EXPECT_EQ(g_effects.times(2205, 0), 75) << "the charge display ticks with the seconds";
  // END: the call goes, the list has no call left.
  call_state_set(slot, CALL_IDLE, 0);
  call_slot_free(slot);
  call_ticks_stop();
  EXPECT_FALSE(g_clock.running(TIMER_SECOND_LINE1));
  EXPECT_FALSE(g_clock.running(TIMER_SECOND_DISPLAY));
  EXPECT_EQ(var(VAR_LAST_CALL, 0), (std::vector<std::uint8_t>{0, 1, 15})) << "the call's duration";
  // The minute's save added 60 s and the final one 15 s. The five minutes of the call before are
  // not in the total, as connecting cleared them along with last_saved.
  EXPECT_EQ(var(VAR_ALL_CALLS, 0), (std::vector<std::uint8_t>{1, 1, 15}));
  EXPECT_EQ(var(VAR_LIFE_TIMER, 0), (std::vector<std::uint8_t>{10, 0, 1, 15}));
  g_clock.step(SECOND_TICKS * 10);
  EXPECT_EQ(call_timer_get(0, TIMER_LAST, false), (Duration{0, 1, 15})) << "nothing counts after the end";
}

// Each line has its own tick; the one of a line whose call ended within the second counts
// nothing and stops.
TEST_F(CallTimersTest, EachLineTicksForItsOwnCalls) {
  const struct {
    std::uint8_t kind;
    std::uint16_t timer;
    std::uint8_t line;
  } cases[] = {{0, TIMER_SECOND_LINE1, 0}, {3, TIMER_SECOND_LINE1, 0}, {1, TIMER_SECOND_LINE2, 1},
               {4, TIMER_SECOND_LINE2, 1}};
  for (const auto& c : cases) {
    // Each case needs an empty list, fresh timers and a new clock, so the fixture is set up again
    // inside the loop.
    SetUp();
    const std::uint8_t slot = open_call(CALL_ACTIVE);
    call_slot(slot)->call_kind = c.kind;
    // Kinds 0 and 1 are incoming and must be answered for line_call_exists to see them; otherwise
    // the first tick would already stop the line.
    call_slot(slot)->answered = c.kind <= 1;
    call_ticks_connected(c.kind);
    EXPECT_TRUE(g_clock.running(c.timer)) << "kind " << int(c.kind);
    EXPECT_FALSE(g_clock.running(c.timer == TIMER_SECOND_LINE1 ? TIMER_SECOND_LINE2 : TIMER_SECOND_LINE1));
    g_clock.step(SECOND_TICKS * 3);
    EXPECT_EQ(call_timer_get(c.line, TIMER_LAST, true), (Duration{0, 0, 3})) << "kind " << int(c.kind);
    EXPECT_EQ(call_timer_get(1 - c.line, TIMER_LAST, true), (Duration{})) << "kind " << int(c.kind);
    call_slot_free(slot);
    // The fourth expiry finds no call on the line: it saves the 3 seconds counted so far and does
    // not start the timer again.
    g_clock.step(SECOND_TICKS);
    EXPECT_FALSE(g_clock.running(c.timer)) << "kind " << int(c.kind);
    EXPECT_EQ(call_timer_get(c.line, TIMER_LAST, true), (Duration{0, 0, 3})) << "kind " << int(c.kind);
    EXPECT_EQ(var(VAR_LAST_CALL, c.line), (std::vector<std::uint8_t>{0, 0, 3})) << "kind " << int(c.kind);
    TearDown();
  }
}

}  // namespace
