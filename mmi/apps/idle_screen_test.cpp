// The idle screen through the UI task's chain (rules, applications, query, routers): what
// it shows after the idle reset, the digits typed into it, its timers and its guards.
#include "mmi/apps/idle_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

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
#include "platform/kernel/os_timer.h"

namespace {

constexpr std::uint8_t KEY_CLEAR = 18, KEY_SOFT_RIGHT = 26;

std::uint16_t g_status_mode = 0xFFFF;

class IdleScreen : public ::testing::Test {
 protected:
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
    t.os_timer_start = [](std::uint16_t, std::uint16_t) {};
    t.os_timer_stop = [](std::uint16_t) -> std::uint16_t { return 0; };
    UiServices& s = ui_services();
    s = ui_services_default();
    s.rules_run = ui_rules_run;
    softkey_services_install(s);
    router_services_install(s);
    query_services_install(s);
    s.status_mode_set = [](std::uint16_t mode) { g_status_mode = mode; };
    multitap_guards_install();
    idle_hooks_set({});
    idle_install();
    os_timer_stop(127);
    os_timer_stop(118);
    run(UI_RESET_IDLE);
  }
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
    UiEventArgs = {1, {arg, 0, 0}};
    ui_chain_run(code);
    for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next())
      ui_chain_run(next);
  }
  static void key(std::uint8_t k) {
    run(200, k);
    run(201, k);
  }
  static std::string digits() { return reinterpret_cast<const char*>(idle_digits.data()); }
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
  EXPECT_EQ(shown(WIN_APPL_G), idle_digits.data());
  EXPECT_EQ(softkey_current_get(), 81);
  key(KEY_CLEAR);
  EXPECT_EQ(digits(), "50*");
  // The right softkey of set 81 is "Clear".
  key(KEY_SOFT_RIGHT);
  key(KEY_SOFT_RIGHT);
  key(KEY_SOFT_RIGHT);
  EXPECT_EQ(digits(), "");
  EXPECT_EQ(shown(WIN_APPL_G), nullptr);
  EXPECT_EQ(softkey_current_get(), 69);
  key(KEY_CLEAR);
  EXPECT_EQ(digits(), "") << "a clear on nothing does nothing";
}

TEST_F(IdleScreen, ThirtyDigitsFitAndTheThirtyFirstIsRefused) {
  for (int i = 0; i < 31; ++i) key(static_cast<std::uint8_t>(1 + i % 9));
  EXPECT_EQ(digits().size(), IDLE_DIGITS_MAX);
  EXPECT_EQ(idle_digits[IDLE_DIGITS_MAX], 0);
}

// The start-up is over (event 1403, which starts a MIDlet from the PC) only once the device's
// power-up has switched the display on: at the reset when it already has, else at its 1845.
TEST_F(IdleScreen, LeavingClosesTheBarsAndTheTimers) {
  ui_word(55) = 1;
  static std::uint16_t delay;
  delay = 11;
  idle_hooks_set({[] { return delay; }, nullptr, nullptr, nullptr, nullptr});
  run(1461);
  ASSERT_EQ(os_timer_state(127), OS_TIMER_ARMED);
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
  EXPECT_EQ(os_timer_remaining(127), 255);
  run(1752);
  EXPECT_EQ(os_timer_remaining(127), 203);
  run(1752);
  EXPECT_NE(os_timer_state(127), OS_TIMER_ARMED);
  EXPECT_EQ(ui_word(66), 0);
}

TEST_F(IdleScreen, ScreenSaverTimeOutFiveTakesTwoPeriods) {
  idle_hooks_set({nullptr, [] { return true; }, [] { return std::uint8_t{5}; }, nullptr, nullptr});
  run(1461);
  EXPECT_EQ(os_timer_remaining(118), 12500);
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
  std::array<std::uint8_t, 768> pages{};
};
Saver3dDouble g_3d;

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
  h.profile_store_edited = [] { ++g_3d.stores; };
  return h;
}

TEST_F(IdleScreen, TheThreeDSaverRunsFrameByFrameUntilAKey) {
  g_3d = {};
  idle_hooks_set(saver_3d_hooks());
  ui_word(177) = 2;
  ui_word(178) = 3;
  run(1461);
  EXPECT_EQ(os_timer_remaining(118), 208) << "time-out 0";
  run(6547);
  EXPECT_EQ(g_3d.starts, 1);
  EXPECT_EQ(g_3d.started_item, 3);
  EXPECT_EQ(g_3d.frames, 1) << "the first frame comes with the start";
  const auto* picture = static_cast<const MonoBitmap*>(shown(WIN_FULL_SCREEN_SAVER));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->data, g_3d.pages.data());
  EXPECT_EQ(picture->width, 96);
  EXPECT_EQ(picture->height, 64);
  EXPECT_EQ(os_timer_remaining(118), 1) << "one tick to the next frame";
  run(6547);
  run(6547);
  EXPECT_EQ(g_3d.starts, 1);
  EXPECT_EQ(g_3d.frames, 3);
  EXPECT_TRUE(idle_saver_3d_running());
  key(KEY_CLEAR);
  EXPECT_EQ(g_3d.stops, 1);
  EXPECT_FALSE(idle_saver_3d_running());
  EXPECT_EQ(shown(WIN_FULL_SCREEN_SAVER), nullptr);
  EXPECT_EQ(ui_word(177), 2) << "the choice stays";
}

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
    ui_word(177) = 2;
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
  ui_word(177) = 2;
  ui_word(178) = 9;
  run(6547);
  EXPECT_EQ(g_3d.starts, 1) << "the step raised again runs as the picture saver";
  EXPECT_EQ(ui_word(177), 1);
  EXPECT_EQ(g_3d.stores, 1);
  EXPECT_FALSE(idle_saver_3d_running());
  EXPECT_EQ(shown(WIN_FULL_SCREEN_SAVER), nullptr);
}

TEST_F(IdleScreen, TheThreeDSaverStopsAfterThreeThousandFramesOrTwoReentries) {
  g_3d = {};
  idle_hooks_set(saver_3d_hooks());
  ui_word(177) = 2;
  for (int i = 0; i < 3001; ++i) run(6547);
  EXPECT_EQ(g_3d.frames, 3001);
  EXPECT_EQ(g_3d.stops, 0);
  run(6547);
  EXPECT_EQ(g_3d.frames, 3001);
  EXPECT_EQ(g_3d.stops, 1);
  EXPECT_NE(os_timer_state(118), OS_TIMER_ARMED);

  // Entered twice while a call screen is up: the saver starts and stops at once.
  g_3d = {};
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
  const Case cases[] = {
      {1, "", 1}, {10, "", 1}, {12, "", 1}, {11, "", 1}, {11, "123", 0},
      {11, "1234", 1}, {13, "", 0}, {0, "", 0},
  };
  for (const Case& c : cases) {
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

TEST_F(IdleScreen, EmergencyTailMovesToTheFront) {
  IdleHooks hooks;
  hooks.emergency_number = [](const std::uint8_t* d, std::size_t n) {
    return n == 3 && std::memcmp(d, "112", 3) == 0;
  };
  idle_hooks_set(hooks);
  std::strcpy(reinterpret_cast<char*>(idle_digits.data()), "12112");
  EXPECT_EQ(idle_guard_emergency_tail(), 1);
  EXPECT_EQ(digits(), "112");
  std::strcpy(reinterpret_cast<char*>(idle_digits.data()), "1211");
  EXPECT_EQ(idle_guard_emergency_tail(), 0);
  EXPECT_EQ(digits(), "1211");
}

}  // namespace
