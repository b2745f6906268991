// The idle screen through the UI task's chain (rules, applications, query, routers): what
// it shows after the idle reset, the digits typed into it, its timers and its guards.
#include "mmi/apps/idle_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/input/multitap_keys.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/status/softkey.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_task.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "mmi/framework/notes/softi.h"
#include "platform/drivers/rtc.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/date_time.h"

namespace {

// Key codes as they travel in the first argument of events 200 and 201. The digit keys use the
// same range: 5 types "5", 10 types "0", 12 types "*" and 11 types "#".
constexpr std::uint8_t KEY_CLEAR = 18, KEY_SOFT_RIGHT = 26;

// Starts at a value other than 0, so that the 0 the first test expects has to come from a real
// call of the status-mode service.
std::uint16_t g_status_mode = 0xFFFF;

// The greeting with nothing to show: it gives way to the idle screen at once.
std::uint16_t greeting_none(std::uint16_t code) {
  // Entering asks at once for its own leave. The hand-over then happens in the next branch, when
  // that request comes back round the event ring.
  if (code == APPL_ENTER) {
    ui_event_raise(ui_event_word(APPL_LEAVE_REQ, 0));
    return APPL_HANDLED;
  }
  if (code == APPL_LEAVE_REQ) {
    // The argument 257 is this handler's own place in the application table, the one the power-up
    // test registers it under.
    ui_event_raise(ui_event_word(1416, 1), 257);
    return APPL_LEAVE_OK;
  }
  return code;
}

// Each test begins with the idle screen already entered: SetUp rebuilds the framework's tables and
// sends UI_RESET_IDLE through the whole chain. Tests then act by sending events and read the
// results from windows, UI words and OS timers.
class IdleScreen : public ::testing::Test {
 protected:
  // The order matters. The heap comes first because the handlers allocate from it, the tables are
  // emptied before anything is installed in them, and the reset event runs last because it needs
  // the services, the hooks and the handler in place.
  void SetUp() override {
    PhoneHeapCreate();
    UiEventRing = {};
    UiEventArgs = {};
    UiWords = {};
    router_reset();
    appl_table_reset();
    win_reset();
    softkey_reset();
    router_call_sink_set(nullptr);
    RouterTargets& t = router_targets();
    // Timers started or stopped through the router's targets go nowhere here. The tests read the
    // idle screen's timers from the OS timer module itself.
    t.os_timer_start = [](std::uint16_t, std::uint16_t) {};
    t.os_timer_stop = [](std::uint16_t) -> std::uint16_t { return 0; };
    UiServices& s = ui_services();
    // The defaults must be assigned before the installs below: each install fills in entries of
    // this same structure, and a later assignment would wipe them out.
    s = ui_services_default();
    s.rules_run = ui_rules_run;
    softkey_services_install(s);
    router_services_install(s);
    query_services_install(s);
    s.status_mode_set = [](std::uint16_t mode) { g_status_mode = mode; };
    multitap_guards_install();
    // The hooks outlive a fixture, so they are emptied here. Otherwise a test would run with the
    // previous test's lambdas and the globals behind them.
    idle_hooks_set({});
    idle_install();
    // An armed OS timer would carry over from one test to the next, so the keyguard timer (127)
    // and the saver timer (118) are stopped before the reset runs.
    os_timer_stop(127);
    os_timer_stop(118);
    run(UI_RESET_IDLE);
  }
  // Undoes SetUp in roughly the reverse order. The phone heap goes last, after the query and the
  // windows that may still refer to memory in it.
  void TearDown() override {
    query_close();
    win_reset();
    ui_rule_guard_set(215, nullptr);
    ui_rule_guard_set(246, nullptr);
    router_targets() = router_targets_default();
    ui_services() = ui_services_default();
    appl_table_reset();
    PhoneHeapDestroy();
  }

  // One event and everything it raises through the chain.
  static void run(std::uint16_t code, std::uintptr_t arg = 0) {
    // The argument count is 1 even when the caller gives no argument, so a handler that reads the
    // first argument then finds 0.
    UiEventArgs = {1, {arg, 0, 0}};
    ui_chain_run(code);
    // Handlers raise further events instead of calling each other, so the ring is drained until it
    // reports empty. When run returns, all follow-up events have been handled and the state can be
    // checked.
    for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next())
      ui_chain_run(next);
  }
  // A full key stroke is event 200 followed by 201 with the same code. Tests that need the state
  // between the two send them separately.
  static void key(std::uint8_t k) {
    run(200, k);
    run(201, k);
  }
  // Reads the buffer as a C string, so it relies on the zero byte that ends the digits. The array
  // has one place more than IDLE_DIGITS_MAX for it.
  static std::string digits() { return reinterpret_cast<const char*>(idle_digits.data()); }
  // Null means either that the window does not exist or that it has no content; a test that
  // expects null accepts both.
  static const void* shown(std::uint8_t id) {
    const WinInstance* w = win_find_any(id);
    return w != nullptr ? w->content : nullptr;
  }
};

TEST_F(IdleScreen, TheResetShowsTheBarsTheIdleSoftkeysAndNoDigits) {
  EXPECT_EQ(appl_current(), APPL_IDLE);
  EXPECT_NE(shown(WIN_RF_BAR), nullptr);
  EXPECT_NE(shown(WIN_BATTERY_BAR), nullptr);
  EXPECT_EQ(shown(WIN_APPL_G), nullptr);
  EXPECT_EQ(softkey_current_get(), 69);
  EXPECT_EQ(g_status_mode, 0);
  EXPECT_EQ(ui_word(UI_WORD_MODE), 0) << "digits are typed in idle";
}

TEST_F(IdleScreen, DigitsAreTypedShownAndClearedWithTheirSoftkeys) {
  key(5);
  key(10);
  key(12);
  key(11);
  EXPECT_EQ(digits(), "50*#");
  // Compares addresses, not text: the window shows the digit buffer itself, so the buffer has to
  // stay valid and in place while the window is up.
  EXPECT_EQ(shown(WIN_APPL_G), idle_digits.data());
  EXPECT_EQ(softkey_current_get(), 81);
  key(KEY_CLEAR);
  EXPECT_EQ(digits(), "50*");
  // The right softkey of set 81 is "Clear".
  key(KEY_SOFT_RIGHT);
  // Three strokes of the soft key in a row take off one character each: "50*", "50", "5", then
  // nothing. With the last one the digit window closes and softkey set 69 returns.
  key(KEY_SOFT_RIGHT);
  key(KEY_SOFT_RIGHT);
  EXPECT_EQ(digits(), "");
  EXPECT_EQ(shown(WIN_APPL_G), nullptr);
  EXPECT_EQ(softkey_current_get(), 69);
  key(KEY_CLEAR);
  EXPECT_EQ(digits(), "") << "a clear on nothing does nothing";
}

TEST_F(IdleScreen, ThirtyDigitsFitAndTheThirtyFirstIsRefused) {
  // The codes run 1 to 9 and start over, so every stroke is a plain digit and neither "*" nor "#"
  // takes part. The 31st stroke (i = 30, code 4) must leave the text at 30 characters.
  for (int i = 0; i < 31; ++i) key(static_cast<std::uint8_t>(1 + i % 9));
  EXPECT_EQ(digits().size(), IDLE_DIGITS_MAX);
  // The last array element is the terminator's place; a 31st digit stored here would leave the
  // text without an end.
  EXPECT_EQ(idle_digits[IDLE_DIGITS_MAX], 0);
}

// The start-up is over (event 1403, which starts a MIDlet from the PC) only once the device's
// power-up has switched the display on: at the reset when it already has, else at its 1845.
TEST_F(IdleScreen, LeavingClosesTheBarsAndTheTimers) {
  ui_word(55) = 1;
  // Static because the hooks are plain function pointers: a lambda can convert to one only without
  // captures, and such a lambda can read a static but not an ordinary local.
  static std::uint16_t delay;
  delay = 11;
  idle_hooks_set({[] { return delay; }, nullptr, nullptr, nullptr, nullptr});
  run(1461);
  ASSERT_EQ(os_timer_state(127), OS_TIMER_ARMED);
  // Calls the handler directly instead of through run, since run discards return values and the
  // answer to the leave request is part of what is checked.
  EXPECT_EQ(idle_handler(APPL_LEAVE_REQ), APPL_LEAVE_OK);
  EXPECT_EQ(shown(WIN_RF_BAR), nullptr);
  EXPECT_EQ(shown(WIN_BATTERY_BAR), nullptr);
  EXPECT_NE(os_timer_state(127), OS_TIMER_ARMED);
}

TEST_F(IdleScreen, KeyguardDelayRunsInPeriodsOfAtMost255Ticks) {
  ui_word(55) = 1;
  static std::uint16_t delay;
  delay = 11;  // 458 ticks
  idle_hooks_set({[] { return delay; }, nullptr, nullptr, nullptr, nullptr});
  run(1461);
  // The delay is cut into periods: 11 s is 11000 / 24 = 458 ticks of 24 ms, which run as 255 and
  // then 458 - 255 = 203.
  EXPECT_EQ(os_timer_remaining(127), 255);
  run(1752);
  EXPECT_EQ(os_timer_remaining(127), 203);
  // The second 1752 finds nothing left of the delay, so the timer is not armed again.
  run(1752);
  EXPECT_NE(os_timer_state(127), OS_TIMER_ARMED);
  EXPECT_EQ(ui_word(66), 0);
}

TEST_F(IdleScreen, ScreenSaverTimeOutFiveTakesTwoPeriods) {
  // Time-out 5 is the longest: two periods of 12500 ticks of 24 ms, 300 s each, make ten minutes.
  idle_hooks_set({nullptr, [] { return true; }, [] { return std::uint8_t{5}; }, nullptr, nullptr});
  run(1461);
  EXPECT_EQ(os_timer_remaining(118), 12500);
  // Time does not pass in these tests. An expiry is played by stopping the timer and sending its
  // event, 6547, by hand; without the stop, the old period could be mistaken for a new one.
  os_timer_stop(118);
  run(6547);
  EXPECT_EQ(os_timer_remaining(118), 12500) << "the first expiry only re-arms";
  os_timer_stop(118);
  run(6547);
  EXPECT_NE(os_timer_state(118), OS_TIMER_ARMED);
}

// A stand-in for the 3D engine: counts its calls, fails for the items it is told to.
struct Saver3dDouble {
  int starts = 0, frames = 0, stops = 0, stores = 0, started_item = 0;
  bool fail = false;
  // One frame in LCD pages: 96 columns by 64 / 8 = 8 pages is 768 bytes.
  std::array<std::uint8_t, 768> pages{};
};
// Global because the hooks cannot carry a pointer to an object. Tests that use it assign a fresh
// value first, since the counts would otherwise add up across tests and cases.
Saver3dDouble g_3d;

// Time-out 0 keeps the saver to a single waiting period. The frame hook always gives the same
// buffer, so a test can recognise it by its address; the picture and clock hooks stay unset.
IdleHooks saver_3d_hooks() {
  IdleHooks h;
  h.saver_on = [] { return true; };
  h.saver_timeout = [] { return std::uint8_t{0}; };
  h.saver_3d_start = [](int n) {
    ++g_3d.starts;
    g_3d.started_item = n;
    return !g_3d.fail;
  };
  h.saver_3d_frame = []() -> const std::uint8_t* {
    ++g_3d.frames;
    return g_3d.pages.data();
  };
  h.saver_3d_stop = [] { ++g_3d.stops; };
  h.saver_3d_off = [] { ++g_3d.stores; };
  return h;
}

TEST_F(IdleScreen, TheThreeDSaverRunsFrameByFrameUntilAKey) {
  g_3d = {};
  idle_hooks_set(saver_3d_hooks());
  // Word 2 at 2 chooses the 3D saver and word 3 gives the gallery item. Words 177 and 178 below
  // get different values, so reading the wrong pair would show up as a wrong item or no start.
  ui_word(2) = 2;
  ui_word(3) = 3;
  // The profile screens' copies of another profile do not choose the saver.
  ui_word(177) = 1;
  ui_word(178) = 5;
  run(1461);
  EXPECT_EQ(os_timer_remaining(118), 208) << "time-out 0";
  run(6547);
  EXPECT_EQ(g_3d.starts, 1);
  EXPECT_EQ(g_3d.started_item, 3);
  EXPECT_EQ(g_3d.frames, 1) << "the first frame comes with the start";
  const auto* picture = static_cast<const MonoBitmap*>(shown(WIN_FULL_SCREEN_SAVER));
  ASSERT_NE(picture, nullptr);
  // The bitmap points at the engine's pages without copying them, so the engine must keep that
  // buffer alive while the window is shown.
  EXPECT_EQ(picture->data, g_3d.pages.data());
  EXPECT_EQ(picture->width, 96);
  EXPECT_EQ(picture->height, 64);
  EXPECT_EQ(os_timer_remaining(118), 1) << "one tick to the next frame";
  // Two more steps ask for two more frames but do not start the engine again: 1 start and 3 frames
  // in all.
  run(6547);
  run(6547);
  EXPECT_EQ(g_3d.starts, 1);
  EXPECT_EQ(g_3d.frames, 3);
  EXPECT_TRUE(idle_saver_3d_running());
  key(KEY_CLEAR);
  EXPECT_EQ(g_3d.stops, 1);
  EXPECT_FALSE(idle_saver_3d_running());
  EXPECT_EQ(shown(WIN_FULL_SCREEN_SAVER), nullptr);
  EXPECT_EQ(ui_word(2), 2) << "the choice stays";
}

// Each way of ending the saver must do three things together: stop the engine exactly once, clear
// the running flag and close the full-screen window. A second stop would fail the count as surely
// as a missing one.
TEST_F(IdleScreen, TheThreeDSaverEnds) {
  struct Case {
    const char* what;
    void (*act)();
  };
  const Case cases[] = {
      {"content refresh", [] { run(1461); }},
      {"leave request", [] { run(APPL_LEAVE_REQ); }},
      {"event 5000", [] { run(5000); }},
      {"resume", [] { run(APPL_RESUME); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_3d = {};
    idle_hooks_set(saver_3d_hooks());
    ui_word(2) = 2;
    // The step event is sent straight away, without waiting for a time-out, and starts the saver
    // because word 2 already selects it.
    run(6547);
    ASSERT_TRUE(idle_saver_3d_running());
    c.act();
    EXPECT_EQ(g_3d.stops, 1);
    EXPECT_FALSE(idle_saver_3d_running());
    EXPECT_EQ(shown(WIN_FULL_SCREEN_SAVER), nullptr);
  }
}

TEST_F(IdleScreen, AFailedThreeDStartSwitchesTheProfilesChoiceOff) {
  g_3d = {};
  g_3d.fail = true;
  idle_hooks_set(saver_3d_hooks());
  ui_word(2) = 2;
  ui_word(3) = 9;
  ui_word(177) = 2;
  // A single event covers the whole failure path: the start returns false, word 2 goes from 2 to
  // 1, the stored record is switched off through its hook, and the step is raised again. The
  // repeat sees 1 and so does not try the engine a second time.
  run(6547);
  EXPECT_EQ(g_3d.starts, 1) << "the step raised again runs as the picture saver";
  EXPECT_EQ(ui_word(2), 1) << "the active profile's choice goes off";
  EXPECT_EQ(ui_word(177), 2) << "the edited copy is the profiles' to change";
  EXPECT_EQ(g_3d.stores, 1);
  EXPECT_FALSE(idle_saver_3d_running());
  EXPECT_EQ(shown(WIN_FULL_SCREEN_SAVER), nullptr);
}

TEST_F(IdleScreen, TheThreeDSaverStopsAfterThreeThousandFramesOrTwoReentries) {
  g_3d = {};
  idle_hooks_set(saver_3d_hooks());
  ui_word(2) = 2;
  // The limit is checked before a frame is fetched, so 3001 steps still give 3001 frames. The step
  // after them fetches none, stops the engine and leaves the timer unarmed.
  for (int i = 0; i < 3001; ++i) run(6547);
  EXPECT_EQ(g_3d.frames, 3001);
  EXPECT_EQ(g_3d.stops, 0);
  run(6547);
  EXPECT_EQ(g_3d.frames, 3001);
  EXPECT_EQ(g_3d.stops, 1);
  EXPECT_NE(os_timer_state(118), OS_TIMER_ARMED);

  // Entered twice while a call screen is up: the saver starts and stops at once.
  g_3d = {};
  // While word 61 is set, each 1461 counts as an entry during a call screen. After two of them the
  // next step starts the engine and stops it again before asking for a frame.
  ui_word(61) = 1;
  run(1461);
  run(1461);
  run(6547);
  EXPECT_EQ(g_3d.starts, 1);
  EXPECT_EQ(g_3d.frames, 0);
  EXPECT_EQ(g_3d.stops, 1);
}

TEST_F(IdleScreen, Guards) {
  struct Case {
    std::uintptr_t value;
    const char* typed;
    std::uint16_t digit_key;
  };
  // Code 11, the "#" key, is the one whose answer depends on the typed text: it holds with nothing
  // typed and with four characters, but not with three. Codes 0 and 13 lie outside the digit keys
  // and are refused.
  const Case cases[] = {
      {1, "", 1}, {10, "", 1}, {12, "", 1}, {11, "", 1}, {11, "123", 0},
      {11, "1234", 1}, {13, "", 0}, {0, "", 0},
  };
  for (const Case& c : cases) {
    // Writes into the buffer directly, past the query editor, so a case can set up any text
    // without key strokes. The guards read just this buffer, the event arguments and UI words.
    std::strcpy(reinterpret_cast<char*>(idle_digits.data()), c.typed);
    UiEventArgs = {1, {c.value, 0, 0}};
    EXPECT_EQ(idle_guard_digit_key(), c.digit_key) << c.value << " with \"" << c.typed << "\"";
  }
  ui_word(164) = 2;
  const std::pair<std::uintptr_t, std::uint16_t> kinds[] = {{14, 1}, {15, 1}, {62, 1}, {25, 0}, {26, 1}, {5, 0}};
  for (auto [value, expected] : kinds) {
    UiEventArgs = {1, {value, 0, 0}};
    EXPECT_EQ(idle_guard_key_kind(), expected) << value;
  }
}

// The guards answer rules by their variables 241 to 244: a row for a made-up event whose
// rules each compare one guard with 1 and replace the event when it holds.
TEST_F(IdleScreen, TheGuardsAnswerRulesFromTheirPlaces) {
  IdleHooks hooks;
  hooks.acc_kind = [] { return std::uint8_t{4}; };
  hooks.emergency_number = [](const std::uint8_t* d, std::size_t n) { return n == 3 && std::memcmp(d, "112", 3) == 0; };
  idle_hooks_set(hooks);
  constexpr std::uint16_t kEvent = 7777;
  struct Case {
    std::uint8_t variable;
    std::uintptr_t argument;
    const char* typed;
    bool holds;
  };
  const Case cases[] = {
      {241, 11, "1234", true}, {241, 11, "123", false},   // the digit key
      {242, 0, "99112", true}, {242, 0, "9911", false},   // the emergency tail
      {243, 0, "", true},                                 // accessory kind 4
      {244, 62, "", true},     {244, 25, "", false},      // the key kind (UI word 164 is 0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    SCOPED_TRACE(c.typed);
    // The smallest rule table that works: an index row pointing the event at rule 0 with a count
    // of 1, and one rule that compares the variable with 1 and gives 888.
    const std::array<UiRuleIndexRow, 1> index = {{{kEvent, 0, 1}}};
    const std::array<UiRule, 1> rules = {{{c.variable, 1, UI_RULE_NO_ASSIGN, 888}}};
    const std::array<std::uintptr_t, 1> lists = {0};
    // Uses the live guard table and not one built here, which is what proves that idle_install put
    // each guard in its numbered place.
    const UiRuleTables tables{index, rules, 1, lists, &ui_rule_guard_table()};
    // Rewritten for every case because the emergency guard changes the buffer when it holds:
    // "99112" is cut to "112".
    std::strcpy(reinterpret_cast<char*>(idle_digits.data()), c.typed);
    UiEventArgs = {1, {c.argument, 0, 0}};
    EXPECT_EQ(ui_rules_run_with(tables, kEvent), c.holds ? 888 : kEvent);
  }
}

TEST_F(IdleScreen, EmergencyTailMovesToTheFront) {
  IdleHooks hooks;
  hooks.emergency_number = [](const std::uint8_t* d, std::size_t n) {
    return n == 3 && std::memcmp(d, "112", 3) == 0;
  };
  idle_hooks_set(hooks);
  // The whole text is no emergency number here, but its last three digits are. The guard then
  // moves "112" and its terminator to the front, so the leading "12" is gone and the number can be
  // used from the start of the buffer.
  std::strcpy(reinterpret_cast<char*>(idle_digits.data()), "12112");
  EXPECT_EQ(idle_guard_emergency_tail(), 1);
  EXPECT_EQ(digits(), "112");
  // The last three digits are "211", so nothing matches; the guard must then leave the buffer
  // exactly as it was.
  std::strcpy(reinterpret_cast<char*>(idle_digits.data()), "1211");
  EXPECT_EQ(idle_guard_emergency_tail(), 0);
  EXPECT_EQ(digits(), "1211");
}

TEST_F(IdleScreen, TheSaverTimeOutsAndTheirPeriods) {
  struct Case {
    std::uint8_t timeout;
    std::uint16_t first, second;  // 0: the first expiry is the saver's first step
  };
  // With ticks of 24 ms the first periods are about 5 s, 20 s, 1 min, 2 min and 5 min. Index 5 has
  // the same first period as index 4 and differs by the second one.
  const Case cases[] = {{0, 208, 0}, {1, 833, 0}, {2, 2500, 0}, {3, 5000, 0}, {4, 12500, 0}, {5, 12500, 12500}};
  static std::uint8_t timeout;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.timeout));
    timeout = c.timeout;
    IdleHooks h;
    h.saver_on = [] { return true; };
    h.saver_timeout = [] { return timeout; };
    idle_hooks_set(h);
    run(1461);
    EXPECT_EQ(os_timer_remaining(118), c.first);
    os_timer_stop(118);
    run(6547);
    EXPECT_EQ(os_timer_remaining(118), c.second);
    os_timer_stop(118);
  }
  // Switched off, the saver's timer stops.
  IdleHooks off;
  off.saver_on = [] { return false; };
  idle_hooks_set(off);
  // Armed by hand with an arbitrary period, so that there is a running timer for the refresh to
  // stop; otherwise the check below would pass without proving anything.
  os_timer_start(118, 40);
  run(1461);
  EXPECT_NE(os_timer_state(118), OS_TIMER_ARMED);
}

// A picture-store record: the store's 4 bytes, a 32-byte header and frames of a 4-byte
// header (the duration in 10 ms) and pages of 8 rows; frame f has pixel (f, 0) set.
std::vector<std::uint8_t> saver_record(int width, int height, std::uint16_t loops, std::vector<std::uint16_t> durations) {
  const std::size_t pages = static_cast<std::size_t>(width) * ((height + 7) / 8);
  const std::size_t frame_size = 4 + pages;
  std::vector<std::uint8_t> r(4 + 32 + frame_size * durations.size());
  std::uint8_t* p = r.data() + 4;
  auto le32 = [](std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  r[0] = 30;
  le32(p + 12, width);
  le32(p + 16, height);
  le32(p + 20, loops);
  le32(p + 24, static_cast<std::uint32_t>(durations.size()));
  le32(p + 28, static_cast<std::uint32_t>(frame_size));
  for (std::size_t f = 0; f < durations.size(); ++f) {
    std::uint8_t* frame = p + 32 + f * frame_size;
    frame[0] = static_cast<std::uint8_t>(durations[f]);
    frame[1] = static_cast<std::uint8_t>(durations[f] >> 8);
    // Marks each frame in a different column, so a test can tell which frame is shown by looking
    // for a 1 at data[f]. This needs fewer frames than the picture has columns.
    frame[4 + f] = 1;
  }
  return r;
}

struct PictureSource {
  std::vector<std::uint8_t> own, built;
  std::uint8_t slot = 0;
  int loads = 0, builds = 0, built_kind = -1;
};
PictureSource g_pictures;

// Allocates from the phone heap because the idle screen takes over the record it is given; handing
// out the vector's own memory would give it a block it cannot release. An empty vector stands for
// "no picture" and gives null.
std::uint8_t* heap_copy(const std::vector<std::uint8_t>& b) {
  if (b.empty()) return nullptr;
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(b.size()));
  std::memcpy(p, b.data(), b.size());
  return p;
}

IdleHooks picture_hooks() {
  IdleHooks h;
  h.saver_on = [] { return true; };
  h.saver_timeout = [] { return std::uint8_t{0}; };
  h.profile_picture = [] { return g_pictures.slot; };
  h.picture_load = [](std::uint8_t group, std::uint8_t n) -> std::uint8_t* {
    ++g_pictures.loads;
    // Slots count from 1 but the store's items from 0, so slot 2 is asked for as item 1. Slot 0
    // matches no item, as n + 1 is at least 1.
    return group == 129 && n + 1 == g_pictures.slot ? heap_copy(g_pictures.own) : nullptr;
  };
  h.picture_build = [](std::uint8_t kind) {
    ++g_pictures.builds;
    g_pictures.built_kind = kind;
    return heap_copy(g_pictures.built);
  };
  return h;
}

TEST_F(IdleScreen, APictureSaverRunsItsLoopsFrameByFrame) {
  struct Case {
    const char* what;
    std::uint16_t loops;
    std::uint8_t reentries;
    std::uint16_t expected_loops;
  };
  // Durations of 10, 25 and 7 units of 10 ms are 4, 10 and 2 ticks of 24 ms.
  const std::uint16_t ticks[] = {4, 10, 2};
  const Case cases[] = {
      {"loop count 0 runs 50", 0, 0, 50},
      {"loop count 3", 3, 0, 3},
      {"above 50 runs 50", 60, 0, 50},
      {"entered once while a call screen is up", 3, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_pictures = {};
    g_pictures.built = saver_record(72, 28, c.loops, {10, 25, 7});
    idle_hooks_set(picture_hooks());
    ui_word(0) = 15;
    ui_word(61) = c.reentries != 0 ? 1 : 0;
    // Enters while word 61 is set, so the entry is counted. One such entry must not shorten the
    // run, and the last case therefore expects the same 3 loops as the second.
    for (int i = 0; i < c.reentries; ++i) run(1461);
    if (c.reentries == 0) run(1461);
    ui_word(61) = 0;
    int steps = 0;
    for (;; ++steps) {
      // Taken before the step because a step shows the current frame and then moves the index on;
      // the state afterwards already names the next frame.
      const IdleSaverState before = idle_saver_state();
      run(6547);
      const IdleSaverState st = idle_saver_state();
      ASSERT_TRUE(st.picture_shown);
      EXPECT_EQ(st.window, WIN_SCREEN_SAVER) << "72 x 28 is small";
      const auto* shown_frame = static_cast<const MonoBitmap*>(shown(WIN_SCREEN_SAVER));
      ASSERT_NE(shown_frame, nullptr);
      EXPECT_EQ(shown_frame->data[before.frame], 1) << "frame " << before.frame << " shown";
      // After the last frame of the last loop the timer stays unarmed and the picture remains on
      // the display, which ends the run.
      if (os_timer_state(118) != OS_TIMER_ARMED) break;
      EXPECT_EQ(os_timer_remaining(118), ticks[before.frame]);
      os_timer_stop(118);
      // The longest case takes 150 steps, so this bound ends the test if the animation does not
      // stop by itself.
      ASSERT_LT(steps, 1000);
    }
    // The loop leaves before counting its final step, hence the + 1. Three frames in 3 loops make
    // 9 steps, and in 50 loops 150.
    EXPECT_EQ(steps + 1, 3 * c.expected_loops) << "every frame of every loop";
    EXPECT_EQ(g_pictures.builds, 1) << "built once, on the first step";
    EXPECT_EQ(g_pictures.built_kind, 15);
  }
}

TEST_F(IdleScreen, AfterTwoReentriesThePictureShowsItsLastFrameOnce) {
  g_pictures = {};
  g_pictures.built = saver_record(96, 64, 0, {10, 25, 7});
  idle_hooks_set(picture_hooks());
  ui_word(0) = 14;
  ui_word(61) = 1;
  // The entries are counted while word 61 is set, and the count still holds after the word goes
  // back to 0 below. The loop count of 0 would otherwise mean 50 loops.
  run(1461);
  run(1461);
  run(1461);
  ui_word(61) = 0;
  os_timer_stop(118);  // expired
  run(6547);
  const auto* frame = static_cast<const MonoBitmap*>(shown(WIN_FULL_SCREEN_SAVER));
  ASSERT_NE(frame, nullptr) << "96 x 64 fills the screen";
  EXPECT_EQ(frame->data[2], 1) << "the last frame";
  EXPECT_NE(os_timer_state(118), OS_TIMER_ARMED);
}

TEST_F(IdleScreen, TheProfilesOwnPictureComesFirstAndAKeyEndsTheSaver) {
  g_pictures = {};
  g_pictures.slot = 2;
  // The two pictures have different widths, 40 and 72, so the width of the shown bitmap tells
  // which source was used.
  g_pictures.own = saver_record(40, 20, 1, {50});
  g_pictures.built = saver_record(72, 28, 1, {50});
  idle_hooks_set(picture_hooks());
  ui_word(0) = 20;
  run(6547);
  EXPECT_EQ(g_pictures.builds, 0);
  const auto* frame = static_cast<const MonoBitmap*>(shown(WIN_SCREEN_SAVER));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, 40);
  EXPECT_NE(os_timer_state(118), OS_TIMER_ARMED) << "one frame: nothing to step";
  key(5);
  EXPECT_EQ(shown(WIN_SCREEN_SAVER), nullptr);

  // Without the profile's picture, the built-in one of the kind; with neither, nothing.
  g_pictures.slot = 0;
  // The refresh puts the saver back to its beginning, so the next step asks the picture sources
  // afresh.
  run(1461);
  run(6547);
  EXPECT_EQ(g_pictures.builds, 1);
  EXPECT_NE(shown(WIN_SCREEN_SAVER), nullptr);
  g_pictures.built.clear();
  run(1461);
  run(6547);
  EXPECT_EQ(shown(WIN_SCREEN_SAVER), nullptr);
  EXPECT_FALSE(idle_saver_state().picture_shown);
}

std::int32_t g_clock = 0;

TEST_F(IdleScreen, TheClockSaversShowTheClocksTime) {
  IdleHooks h;
  h.saver_on = [] { return true; };
  h.clock_seconds = [] { return g_clock; };
  idle_hooks_set(h);
  struct Case {
    std::uint16_t kind;
    std::uint8_t window, other;
  };
  for (const Case& c : {Case{26, WIN_ANALOG_CLOCK, WIN_DIGITAL_CLOCK}, Case{27, WIN_DIGITAL_CLOCK, WIN_ANALOG_CLOCK}}) {
    SCOPED_TRACE(c.kind);
    ui_word(0) = c.kind;
    // 2050 is no leap year: day 59 is 1 March.
    g_clock = 59 * 86400 + 13 * 3600 + 45 * 60 + 10;
    run(1461);
    run(6547);
    const auto* t = static_cast<const DateTime*>(shown(c.window));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->year, 2050);
    EXPECT_EQ(t->month, 3);
    EXPECT_EQ(t->day, 1);
    EXPECT_EQ(t->hour, 13);
    EXPECT_EQ(t->minute, 45);
    EXPECT_EQ(shown(c.other), nullptr);
    g_clock += 60;
    run(1724);
    // Looked up again because the tick may give the window a new content pointer; the old one must
    // not be read after it.
    t = static_cast<const DateTime*>(shown(c.window));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->minute, 46) << "the minute tick";
    key(5);
    EXPECT_EQ(shown(c.window), nullptr);
    EXPECT_FALSE(idle_saver_state().clock_shown);
  }
  // Word 0 is still 27 from the last case, so the digital clock would appear if the hook gave a
  // time.
  g_clock = RTC_NONE;
  run(1461);
  run(6547);
  EXPECT_EQ(shown(WIN_DIGITAL_CLOCK), nullptr) << "an unset clock shows no clock";
}

std::vector<std::u16string> g_cb_texts;

// Hands over the front text and removes it from the queue. The copy lies on the phone heap with a
// closing zero, at 2 bytes a character, and belongs to the idle screen from then on; an empty
// queue gives null.
std::uint16_t* cb_next() {
  if (g_cb_texts.empty()) return nullptr;
  const std::u16string t = g_cb_texts.front();
  g_cb_texts.erase(g_cb_texts.begin());
  auto* p = static_cast<std::uint16_t*>(os_mem_alloc((t.size() + 1) * 2));
  std::copy(t.begin(), t.end(), p);
  p[t.size()] = 0;
  return p;
}

std::u16string cb_shown() {
  if (!Softi.set[7]) return u"(none)";
  const auto* ref = static_cast<const std::uint8_t*>(Softi.content[7][0]);
  std::u16string s;
  // The first 16-bit unit of the content is not part of the text, so reading starts one unit in
  // and runs to the zero.
  for (const auto* c = reinterpret_cast<const std::uint16_t*>(ref) + 1; *c != 0; ++c) s.push_back(static_cast<char16_t>(*c));
  return s;
}

TEST_F(IdleScreen, CellBroadcastTextsScrollInSoftIndicator7) {
  struct Case {
    const char* what;
    std::size_t length;
    int steps;  // scroll steps before the next text comes
  };
  // The view holds 30 characters, and the text moves on by one per step until its end is in view.
  // 33 characters take 33 - 30 = 3 steps; texts of 30 or fewer take none and are replaced at the
  // first expiry.
  const Case cases[] = {{"exactly 30 characters", 30, 0}, {"33 characters", 33, 3}, {"shorter than the view", 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string text;
    // Neighbouring characters differ, so a scroll that is off by one position cannot pass the
    // comparison.
    for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char16_t>(u'A' + i % 26));
    g_cb_texts = {text, u"next"};
    IdleHooks h;
    h.cb_text_next = cb_next;
    idle_hooks_set(h);
    ui_word(76) = 1;
    run(1461);
    EXPECT_EQ(cb_shown(), text);
    EXPECT_EQ(os_timer_remaining(112), 150);
    for (int i = 1; i <= c.steps; ++i) {
      run(6040);
      EXPECT_EQ(cb_shown(), text.substr(i));
      EXPECT_EQ(os_timer_remaining(112), 150);
    }
    run(6040);
    EXPECT_EQ(cb_shown(), u"next") << "replaced at its end";
    EXPECT_EQ(os_timer_remaining(112), 1500) << "and the next holds 1500 ticks";
    os_timer_stop(112);
    // With the queue empty, the refresh leaves no text behind, so the next case starts from an
    // indicator that is not scrolling.
    g_cb_texts.clear();
    run(1461);
  }
}

TEST_F(IdleScreen, AKeyKeepsTheScrollGoingAndDigitsStopIt) {
  g_cb_texts = {std::u16string(40, u'x')};
  IdleHooks h;
  h.cb_text_next = cb_next;
  idle_hooks_set(h);
  ui_word(76) = 1;
  run(1461);
  // Shortened by hand to 20 ticks, so that the 150 read after the key can come only from a
  // restart.
  os_timer_start(112, 20);
  run(200, 5);
  EXPECT_EQ(os_timer_remaining(112), 150) << "a key while scrolling restarts the step";
  run(201, 5);
  EXPECT_EQ(digits(), "5");
  // A new text is waiting, so the three events that follow would have something to show. The typed
  // "5" must keep each of them from doing so.
  g_cb_texts = {u"more"};
  run(6041);
  EXPECT_FALSE(Softi.set[7]) << "no text over typed digits";
  run(1461);
  EXPECT_FALSE(Softi.set[7]);
  run(2624);
  EXPECT_FALSE(Softi.set[7]);
}

TEST_F(IdleScreen, ThePowerUpGreetsThenEntersTheIdleScreenAndALaterResetEntersAtOnce) {
  static std::vector<std::string> order;
  // SetUp has already run one reset, so the tables are emptied and the idle screen is installed
  // again to make the next reset count as the power-up.
  appl_table_reset();
  win_reset();
  idle_install();
  appl_handler_set(257, [](std::uint16_t code) {
    if (code == APPL_ENTER) order.push_back("greeting");
    return greeting_none(code);
  });
  // The last application before the greeting's own number takes its power-up step first: a
  // greeting started before the round would cut the round short.
  appl_handler_set(256, [](std::uint16_t code) {
    if (code == 1506) order.push_back("power-up step");
    return appl_stand_in(code);
  });
  order.clear();
  bool ready = false;
  // Does by hand what run does, because the test has to see each event number as it leaves the
  // ring in order to catch 1403.
  UiEventArgs = {1, {0, 0, 0}};
  ui_chain_run(UI_RESET_IDLE);
  for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next()) {
    ready = ready || next == 1403;
    ui_chain_run(next);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"power-up step", "greeting"}));
  EXPECT_TRUE(ready) << "the start-up is over";
  EXPECT_EQ(appl_current(), APPL_IDLE);
  EXPECT_NE(shown(WIN_RF_BAR), nullptr);
  EXPECT_EQ(softkey_current_get(), 69);
  order.clear();
  // The second reset repeats the round with step 1506 but does not enter the greeting, so the idle
  // screen comes up directly.
  run(UI_RESET_IDLE);
  EXPECT_EQ(order, std::vector<std::string>{"power-up step"});
  EXPECT_NE(shown(WIN_RF_BAR), nullptr);
}

TEST_F(IdleScreen, TheLeftSoftkeysDuringACall) {
  struct Case {
    // a, h and w1 are the answers for the active, held and waiting call slots; k1 to k5 answer the
    // call-list questions of those numbers. left is the softkey set expected while no digit is
    // typed.
    const char* what;
    std::uint16_t w106, w67;
    std::uint8_t a, h, w1;
    int k1, k2, k3, k5;
    bool lines;
    std::uint32_t left;
  };
  const Case cases[] = {
      {"word 106", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 106},
      {"kind 3 with a held call", 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 109},
      {"held and waiting, none active", 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 110},
      {"kind 3 with a waiting call", 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 110},
      {"kind 2 answers 1", 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 111},
      {"only a held call", 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 108},
      {"kind 3, lines allowed", 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 105},
      {"kind 3, lines not allowed", 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 107},
      {"word 67", 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 113},
      {"kinds 1 and 5", 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 113},
      {"otherwise", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 105},
  };
  // Points the capture-free lambdas at the row being tested; it must be set before event 1736
  // makes the idle screen ask them.
  static const Case* current = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    current = &c;
    IdleHooks h;
    h.call_slot = [](int which) { return which == 0 ? current->a : which == 1 ? current->h : current->w1; };
    h.call_list_query = [](int k) {
      switch (k) {
        case 1: return current->k1;
        case 2: return current->k2;
        case 3: return current->k3;
        case 5: return current->k5;
        default: return 0;
      }
    };
    h.line_choice_allowed = [] { return current->lines; };
    idle_hooks_set(h);
    ui_word(66) = 1;
    ui_word(106) = c.w106;
    ui_word(67) = c.w67;
    run(1736);
    EXPECT_EQ(idle_digit_descriptor().softkeys_empty, c.left);
    // With digits typed the set is 112 in every row; the state of the calls changes just the set
    // for an empty entry.
    EXPECT_EQ(idle_digit_descriptor().softkeys_filled, 112u);
  }
}

}  // namespace
