// The automatic redial's handler: when it starts, waits and dials again, where it stops, and
// what it hands back; the outgoing-call screen's power-up step beside it.
#include "mmi/apps/calls/call_redial.h"

#include "mmi/apps/calls/call_dialler.h"
#include "mmi/apps/calls/call_screens.h"
#include "mmi/apps/calls/call_test_fixture.h"
#include "mmi/apps/calls/dial_strings.h"
#include "mmi/apps/calls/dtmf.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"

#include <vector>

namespace {

constexpr std::uint16_t EV_STEP = 1435;
// Kept at namespace scope so that the capture-less lambda installed in SetUp can reach it; SetUp
// empties it for each run.
std::vector<std::uint8_t> g_toolkit;  // results handed to the SIM toolkit

class RedialTest : public CallListTest {
 protected:
  // The table tests call this again for every case, so it has to leave nothing behind from the
  // case before. The hooks go in before the power-up event because its handler reads the product
  // feature through them, and the effects are emptied last so that checks see only what the test
  // itself raises.
  void SetUp() override {
    CallListTest::SetUp();
    Dial = DialState{};
    g_toolkit.clear();
    DiallerHooks d;
    d.toolkit_result = [](std::uint8_t r) { g_toolkit.push_back(r); };
    dialler_hooks_set(d);
    RedialHooks r;
    // Feature 19 answers 1, which the power-up step stores in word 189; a dial then sounds tone 14
    // instead of 43.
    r.product_feature = [](unsigned key) -> std::uint8_t { return key == 19 ? 1 : 0; };
    redial_hooks_set(r);
    redial_attempts_set(10);
    ui_word(77) = 1;  // in service
    // Besides word 104 this drops the handler's private state: a deferred dial, the step count and
    // the cached attempt limit. The limit is read again at its next use, so a test may still
    // change it after SetUp.
    run(1506);        // the counters as the power-up leaves them
    g_effects = CallEffects{};
  }
  void TearDown() override {
    dialler_hooks_set(DiallerHooks{});
    redial_hooks_set(RedialHooks{});
    CallListTest::TearDown();
  }
  // The handler takes its arguments from UiEventArgs, not as parameters, so they are filled in
  // first: a1 is what it reads as argument 1, a2 as argument 2.
  static std::uint16_t run(std::uint16_t code, std::uintptr_t a1 = 0, std::uintptr_t a2 = 0) {
    UiEventArgs = {};
    UiEventArgs.count = 2;
    UiEventArgs.arg[0] = a1;
    UiEventArgs.arg[1] = a2;
    return redial_screen(code);
  }
  // The start reason travels as the second argument; 0 is an ordinary start,
  // REDIAL_STARTED_BY_CALL_END a failed call's end.
  static std::uint16_t start(std::uintptr_t how = 0) { return run(APPL_ENTER, APPL_REDIAL, how); }
  static int timer_starts() {
    int n = 0;
    for (const auto& e : g_effects.events) n += e.code == 7002 && e.a == REDIAL_TIMER && e.b == REDIAL_STEP_TICKS;
    return n;
  }
  // Steps of timer 50 until the redial dials; the steps it took, or -1 after `most`.
  static int steps_to_dial(int most) {
    for (int n = 1; n <= most; ++n) {
      // Emptied before each step, so that the dial request counted is this step's own and the
      // dialling step's effects are still there for the caller to check.
      g_effects = CallEffects{};
      run(EV_STEP);
      if (g_effects.times(2606, 3) == 1) return n;
    }
    return -1;
  }
};

TEST_F(RedialTest, StartsOnlyWithServiceAndOneCallAtMost) {
  struct Case {
    const char* what;
    bool service;
    int calls;
    bool mode;
    bool held;
    std::uintptr_t how;
    std::uint16_t result;
    bool waits;        // timer 50 started
    bool terminates;   // 2762 with 52
  } cases[] = {
      {"no service", false, 0, true, false, 0, APPL_CLOSE_DONE, false, false},
      {"two calls", true, 2, true, false, 0, APPL_CLOSE_DONE, false, false},
      {"redial mode on: the first wait", true, 0, true, false, 0, APPL_HANDLED, true, false},
      {"a held call: no wait", true, 1, true, true, 0, APPL_CLOSE_DONE, false, false},
      {"redial mode off", true, 0, false, false, 0, APPL_CLOSE_DONE, false, false},
      {"the failed call's end ends it", true, 1, true, false, REDIAL_STARTED_BY_CALL_END, APPL_HANDLED, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ui_word(77) = c.service ? 1 : 0;
    ui_word(103) = c.mode ? 1 : 0;
    // Only the first call opened can be the held one.
    for (int i = 0; i < c.calls; ++i) open_call(c.held && i == 0 ? CALL_HELD : CALL_ACTIVE);
    EXPECT_EQ(start(c.how), c.result);
    EXPECT_EQ(timer_starts(), c.waits ? 1 : 0);
    EXPECT_EQ(g_effects.times(2762, 52), c.terminates ? 1 : 0);
  }
  SetUp();
  // Ten attempts equal the limit from SetUp, so 10 < 10 fails and the handler sets word 146
  // instead of raising 2762.
  ui_word(104) = 10;
  EXPECT_EQ(start(REDIAL_STARTED_BY_CALL_END), APPL_HANDLED);
  EXPECT_EQ(g_effects.times(2762, 52), 0) << "at the limit the call ends by itself";
  EXPECT_EQ(ui_word(146), 1);
}

// Waits of 2, then 16 steps for attempts 1-3, then 46; each ends with the redial tone and a
// redial request; at the limit the number comes back and the redial leaves.
TEST_F(RedialTest, WaitsGrowAndTheLimitEndsIt) {
  ui_word(103) = 1;
  redial_attempts_set(5);
  dial_text_set(Dial.last_number, "0401112222");
  dial_text_set(Dial.buffer, "");
  ui_word(69) = 2;  // a toolkit set-up call waits for its answer
  // Indexed by the attempts already made: 0 gives 2 steps, 1 to 3 give 16, and 4 gives 46.
  const int want[] = {2, 16, 16, 16, 46};
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_EQ(start(), APPL_HANDLED);
    // The bound of 60 lies above the longest wait of 46, so -1 means that no dial came at all.
    EXPECT_EQ(steps_to_dial(60), want[attempt]);
    EXPECT_EQ(g_effects.times(400, 14), 1) << "the product's redial mode picks tone 14";
    EXPECT_TRUE(g_effects.raised(501));
    EXPECT_EQ(ui_word(104), attempt + 1);
  }
  g_effects = CallEffects{};
  // The sixth start finds 5 attempts against a limit of 5. It restores the buffer, zeroes the
  // count and answers the toolkit with 33, all without starting a wait.
  EXPECT_EQ(start(), APPL_CLOSE_DONE) << "the limit";
  EXPECT_STREQ(Dial.buffer.data(), "0401112222");
  EXPECT_EQ(ui_word(104), 0);
  EXPECT_EQ(g_toolkit, std::vector<std::uint8_t>{33});
  EXPECT_EQ(ui_word(69), 0);
}

TEST_F(RedialTest, WithoutServiceAWaitGivesUpAtItsFifthStep) {
  ui_word(103) = 1;
  ASSERT_EQ(start(), APPL_HANDLED);
  // Service goes only after the start, which would otherwise close at once. The first wait is due
  // to dial at step 2, but without service it runs on to step 5.
  ui_word(77) = 0;
  for (int n = 1; n <= 4; ++n) {
    g_effects = CallEffects{};
    run(EV_STEP);
    EXPECT_EQ(timer_starts(), 1) << "step " << n << " waits on";
    EXPECT_FALSE(g_effects.raised(2606));
  }
  g_effects = CallEffects{};
  run(EV_STEP);
  for (std::uint16_t code : {1003, 1922, 1840, 472}) EXPECT_TRUE(g_effects.raised(code)) << code;
  EXPECT_EQ(g_effects.times(1840, 11), 1);
  EXPECT_EQ(timer_starts(), 0);
}

TEST_F(RedialTest, TheUserOrTheHandsetEndsIt) {
  struct Case {
    std::uint16_t code;
    bool redials;  // a dial asked for redials at once
  } cases[] = {{1003, false}, {1010, true}, {APPL_LEAVE_REQ, false}, {APPL_RESUME, false},
               {2605, false}, {2816, false}, {5000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SetUp();
    ui_word(103) = 1;
    dial_text_set(Dial.last_number, "0401112222");
    ASSERT_EQ(start(), APPL_HANDLED);
    ui_word(69) = 2;
    // Emptied after the start, so that the first event recorded below belongs to the ending and
    // not to the wait's timer.
    g_effects = CallEffects{};
    EXPECT_EQ(run(c.code), APPL_LEAVE_OK);
    EXPECT_TRUE(g_effects.raised(1920));
    EXPECT_EQ(g_effects.times(2606, 3), c.redials ? 1 : 0);
    if (c.redials) {
      EXPECT_EQ(g_effects.events.front().code, 2606) << "the redial goes before the end";
    }
    EXPECT_EQ(g_effects.times(7003, REDIAL_TIMER), 1) << "the wait stops";
    EXPECT_STREQ(Dial.buffer.data(), "0401112222");
    // An ended redial answers 34, whereas one that ran into its limit answers 33.
    EXPECT_EQ(g_toolkit, std::vector<std::uint8_t>{34});
  }
}

// While the failed call still disconnects, SEND ends it and a dial waits for the next start.
TEST_F(RedialTest, WhileTheFailedCallDisconnects) {
  ui_word(103) = 1;
  // Word 66 at 6 marks a disconnecting call; with another value the same dial event would end the
  // redial.
  ui_word(66) = 6;
  EXPECT_EQ(run(200, 14), UI_EVENT_NONE);
  EXPECT_EQ(g_effects.times(2762, 52), 1);
  EXPECT_EQ(run(200, 5), 200) << "other keys go on";
  EXPECT_EQ(run(1010), UI_EVENT_NONE) << "the dial is kept for later";
  EXPECT_FALSE(g_effects.raised(1920));
  ui_word(66) = 0;
  g_effects = CallEffects{};
  // The deferred dial is looked at before the redial mode, so although word 103 is on, this start
  // raises 1010 and begins no wait.
  EXPECT_EQ(start(), APPL_HANDLED);
  EXPECT_TRUE(g_effects.raised(1010)) << "the kept dial";
  EXPECT_EQ(timer_starts(), 0);
}

TEST_F(RedialTest, PowerUpStepsOfTheRedialAndTheOutgoingScreen) {
  ui_word(104) = 3;
  // SetUp's own power-up already left 1 here, so it is zeroed to show that this run writes it.
  ui_word(189) = 0;
  EXPECT_EQ(run(1506), 1506) << "passed on";
  EXPECT_EQ(ui_word(104), 0);
  EXPECT_EQ(ui_word(189), 1) << "product feature 19";
  // A nonzero value in each word makes the zeros below proof that the outgoing screen cleared
  // them.
  for (int w : {66, 67, 68, 69, 148}) ui_word(w) = 4;
  EXPECT_EQ(outgoing_call_screen(1506), 1506);
  for (int w : {66, 67, 68, 69, 148}) EXPECT_EQ(ui_word(w), 0) << w;
  EXPECT_TRUE(g_effects.raised(5006));
  EXPECT_TRUE(g_effects.raised(5008));
}

}  // namespace
