#include "mmi/apps/calls/call_timers.h"

#include "mmi/apps/calls/call_test_fixture.h"

#include <map>
#include <utility>
#include <vector>

namespace {

std::map<std::pair<std::uint16_t, std::uint8_t>, std::vector<std::uint8_t>> g_vars;
std::uint16_t g_timer_113 = 0;

class CallTimersTest : public CallListTest {
 protected:
  void SetUp() override {
    CallListTest::SetUp();
    g_vars.clear();
    g_timer_113 = 0;
    CallTimers = CallTimersState{};
    CallTimerHooks h;
    h.var_read = [](std::uint16_t id, std::uint8_t e, std::uint8_t* b, std::size_t n) {
      const auto it = g_vars.find({id, e});
      if (it == g_vars.end() || it->second.size() != n) return false;
      std::copy(it->second.begin(), it->second.end(), b);
      return true;
    };
    h.var_write = [](std::uint16_t id, std::uint8_t e, const std::uint8_t* b, std::size_t n) {
      g_vars[{id, e}] = std::vector<std::uint8_t>(b, b + n);
      return true;
    };
    h.timer_113 = [] { return g_timer_113; };
    call_timer_hooks_set(h);
  }
  void TearDown() override { call_timer_hooks_set(CallTimerHooks{}); }
};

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

TEST_F(CallTimersTest, LastCallWrapsAtAHundredHours) {
  g_vars[{VAR_LAST_CALL, 1}] = {99, 59, 59};
  call_timers_load();
  call_timer_second(1);
  EXPECT_EQ(call_timer_get(1, TIMER_LAST, true), (Duration{0, 0, 0}));
}

TEST_F(CallTimersTest, StartTicksSurviveTheTimerWrap) {
  const std::uint8_t slot = open_call(CALL_ACTIVE);
  g_timer_113 = 0xFF00;
  call_timer_start(slot);
  g_timer_113 = 0x0100;  // ran out at 0xFFFF and started again
  call_timer_wrap();
  EXPECT_NEAR(call_timer_seconds(slot), (0xFFFF - 0xFF00 + 0x0100) * 0.024, 1e-9);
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

}  // namespace
