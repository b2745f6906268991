/*
 * Drives the device task from outside and checks what comes out: key events at the UI, hook calls,
 * power state, reset reason and the closing of the window. The fixture tests fill in their hooks
 * first, then start the phone, then inject key levels or ring messages and advance kernel time by
 * ticks, so timing is counted exactly instead of slept through. Key events pile up in one list for
 * the whole test, which is why several loops compare only the part added since a saved size. The
 * last two tests need no running phone and call the start-reason and tick-conversion functions
 * directly.
 */
#include "platform/drivers/device_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "host/esim/esim_hw.h"
#include "platform/drivers/power_test_fixture.h"
#include "platform/kernel/os_timer.h"

namespace {

using power_test::PowerTest;
using power_test::UiEvent;

constexpr UiEvent down(std::uint8_t k) { return {UI_KEY_DOWN, k}; }
constexpr UiEvent up(std::uint8_t k) { return {UI_KEY_UP, k}; }

class DeviceTask : public PowerTest {
 protected:
  // Sends one code and waits until the kernel is idle, so the caller can check the effect on the
  // next line. No tick passes here: work that hangs on a timer still needs tick().
  void post(std::uintptr_t m) {
    ASSERT_EQ(os_msg_send(DEV_TASK, m), 1);
    ASSERT_TRUE(os_quiescent_wait());
  }
  // Holds a key for a number of kernel ticks (24 ms each at real speed).
  void hold(std::uint8_t code, unsigned ticks) {
    // With 0 ticks the press and release follow each other with no time between, so the debounce
    // never sees a settled key. The release is only raised here; callers tick afterwards to let
    // the task poll it.
    key(code, true);
    tick(ticks);
    key(code, false);
  }
};

TEST_F(DeviceTask, DebounceGivesOneDownAndOneUpPerPress) {
  boot_to_on();
  struct Case {
    unsigned held_ticks;
    std::vector<UiEvent> want;
  } cases[] = {
      {0, {}},                       // a tap within one debounce period
      {1, {down(5), up(5)}},         // just past the debounce
      {13, {down(5), up(5)}},        // 300 ms
      {120, {down(5), up(5)}},       // held through 60 polls
  };
  // One boot serves all rows, so each row must end with the key released and its events delivered
  // before the next begins.
  for (const Case& c : cases) {
    const std::size_t before = key_events().size();
    hold(5, c.held_ticks);
    // 45 ticks are 1080 ms at 24 ms each, longer than the slowest release poll of one second, so a
    // late or repeated event would also show up here.
    tick(45);
    const std::vector<UiEvent> all = key_events();
    EXPECT_EQ(std::vector<UiEvent>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.want)
        << c.held_ticks << " ticks";
  }
  EXPECT_EQ(dev_current_key(), KEY_NONE);
}

TEST_F(DeviceTask, AKeyHeldPastItsPollsIsPolledEverySecond) {
  boot_to_on();
  key(7, true);
  tick(1);
  ASSERT_EQ(key_events(), (std::vector<UiEvent>{down(7)}));
  // 100 polls of 2 ticks, then the one-second poll on timer 5 (which runs on the kernel's
  // coarse second list, so only its arming is exact).
  tick(199);
  // One tick for the debounce plus 199 makes 200, the end of the 100 fast polls; timer 5 must
  // still be idle at this point.
  EXPECT_EQ(os_timer_state(5), OS_TIMER_IDLE);
  tick(2);
  // The hand-over is complete only when timer 5 runs and timer 4 has stopped, otherwise the key
  // would be polled at both rates.
  EXPECT_EQ(os_timer_state(5), OS_TIMER_ARMED);
  EXPECT_EQ(os_timer_state(4), OS_TIMER_IDLE);
  // About 2.4 seconds with the key still down: the slow polls must not repeat the down event.
  tick(100);
  EXPECT_EQ(key_events(), (std::vector<UiEvent>{down(7)}));
  key(7, false);
  tick(45);  // the next one-second poll
  EXPECT_EQ(key_events(), (std::vector<UiEvent>{down(7), up(7)}));
}

TEST_F(DeviceTask, TheKeyEarlierInPortOrderWins) {
  boot_to_on();
  // KEY_4 comes before KEY_8 in the keyboard's sub-port order.
  key(8, true);
  tick(3);
  key(4, true);  // takes the latch: 8 is released, 4 debounced anew
  tick(3);
  key(4, false);  // 8 is still down and is reported again
  tick(3);
  key(8, false);
  tick(3);
  EXPECT_EQ(key_events(), (std::vector<UiEvent>{down(8), up(8), down(4), up(4), down(8), up(8)}));

  // The other way round, the later key never shows.
  key(4, true);
  tick(3);
  key(8, true);
  tick(3);
  key(8, false);
  key(4, false);
  tick(3);
  const std::vector<UiEvent> all = key_events();
  // Skips the six events of the first half; key 8 adds nothing although it was pressed while 4 was
  // held.
  EXPECT_EQ(std::vector<UiEvent>(all.begin() + 6, all.end()), (std::vector<UiEvent>{down(4), up(4)}));
}

TEST_F(DeviceTask, KeysReachTheUiWithTheDriversCodes) {
  boot_to_on();
  // The shell's port for code 23 is KEY_NEXT, which the driver reports as 24, and back.
  struct {
    // The code given to the fixture's key(), against the one expected in the UI event. They differ
    // only for 23 and 24, which swap.
    std::uint8_t shell;
    std::uint8_t ui;
  } cases[] = {{1, 1}, {9, 9}, {10, 10}, {11, 11}, {12, 12}, {14, 14}, {15, 15},
               {25, 25}, {26, 26}, {23, 24}, {24, 23}, {13, 13}};
  for (auto c : cases) {
    const std::size_t before = key_events().size();
    hold(c.shell, 3);
    tick(3);
    const std::vector<UiEvent> all = key_events();
    EXPECT_EQ(std::vector<UiEvent>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
              (std::vector<UiEvent>{down(c.ui), up(c.ui)}))
        << int(c.shell);
  }
}

TEST_F(DeviceTask, DisplayUpdateOnlyInOnStates) {
  // A hook is a plain function pointer, so its lambda cannot capture; what it touches must be
  // static, and is reset here because statics outlive a single run of the test.
  static std::atomic<int> refreshes;
  refreshes = 0;
  dev_hooks_.lcd_refresh = [] {
    ++refreshes;
    return false;
  };
  boot_to_on();
  struct {
    std::uint8_t state;
    bool refresh;
  } cases[] = {{2, false}, {4, false}, {0, false}, {1, false}, {3, true}, {6, true}, {7, true}};
  for (auto c : cases) {
    run_in(8, [&c] { dev_power_state_set(c.state); });
    // Counted as a difference because start-up may refresh the display too.
    const int before = refreshes;
    post(DEV_MSG_DISPLAY_UPDATE);
    EXPECT_EQ(refreshes - before, c.refresh ? 1 : 0) << int(c.state);
  }
}

// The hook's answer to a display update starts or stops the blinking: state 3 and two LCD passes
// in 40 ticks with pixels, state 0 and no further pass without.
TEST_F(DeviceTask, BlinkingRunsWhileTheSecondPlaneHasPixels) {
  static std::atomic<bool> pixels;
  static std::atomic<int> passes;
  pixels = true;
  passes = 0;
  dev_hooks_.lcd_refresh = [] { return pixels.load(); };
  dev_hooks_.blink_pass = [](bool lcd, bool) {
    if (lcd) ++passes;
  };
  boot_to_on();
  post(DEV_MSG_DISPLAY_UPDATE);
  EXPECT_EQ(dev_blink_state(), 3);
  tick(40);
  EXPECT_EQ(passes.load(), 2);
  pixels = false;
  post(DEV_MSG_DISPLAY_UPDATE);
  EXPECT_EQ(dev_blink_state(), 0);
  tick(40);
  EXPECT_EQ(passes.load(), 2);
}

// After request 7 the phone waits in DEV_POWER_DOWN for acknowledgements. The full set ends the
// wait at once in either order shown; an incomplete set ends it on the 20th tick. Code 29 does not
// stand in for 28.
TEST_F(DeviceTask, PowerDownHandshake) {
  struct Case {
    std::vector<std::uintptr_t> acks;
    bool at_once;
  } cases[] = {
      {{9, 11, 12, 28, 10}, true},   // 13 comes from the task itself; 10 last completes it
      {{10, 9, 11, 12, 28}, true},
      {{9, 11, 12, 28}, false},      // no 10: the time-out
      {{29}, false},
      {{9, 10, 11, 12, 29}, false},  // 28 missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acks.size());
    // Switching off ends the run, so each row needs a freshly built phone.
    TearDown();
    SetUp();
    boot_to_on();
    post(7);
    EXPECT_EQ(dev_power_state_get(), DEV_POWER_DOWN);
    EXPECT_EQ(dev_state_word(), 12);
    for (std::uintptr_t m : c.acks) post(m);
    EXPECT_EQ(window_closed(), c.at_once ? 1 : 0);
    if (!c.at_once) {
      // Posting the acknowledgements used no ticks, so the time-out is still counted from the
      // request: nothing at 19, closed at 20.
      tick(19);
      EXPECT_EQ(window_closed(), 0);
      tick(1);
      EXPECT_EQ(window_closed(), 1);
    }
    EXPECT_EQ(dev_power_state_get(), DEV_POWER_OFF);
  }
}

TEST_F(DeviceTask, RestartRequestPowersDownAndResets) {
  boot_to_on();
  dev_request_6();
  // The request only posts its number, so the task must be given time to act. No acknowledgement
  // or tick is needed for the restart to finish.
  ASSERT_TRUE(os_quiescent_wait());
  EXPECT_EQ(reset_reason_get(), 12);
  EXPECT_EQ(watchdog_register(), 10);
  EXPECT_EQ(window_closed(), 1);
  EXPECT_EQ(dev_state_word(), 1);
}

TEST_F(DeviceTask, AccessoryDetectionSettlesOnNoneAfterFourTries) {
  static std::mutex mutex;
  static std::vector<std::uint64_t> reads;
  static std::vector<std::uint8_t> kinds;
  reads.clear();
  kinds.clear();
  dev_hooks_.acc_adc_read = []() -> std::uint16_t {
    // The hook runs on the task's side while the test body reads the same vectors, hence the lock
    // in both places.
    std::lock_guard<std::mutex> lock(mutex);
    reads.push_back(os_tick_count());
    return acc_line_adc_read();
  };
  dev_hooks_.acc_set = [](std::uint8_t kind) {
    std::lock_guard<std::mutex> lock(mutex);
    kinds.push_back(kind);
  };
  boot_to_on();
  tick(150);
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(reads.size(), 4u);
  // Four reads 31 ticks apart span 93 ticks, well inside the 150 that were run. The kind is
  // reported once, after the tries, not once per read.
  for (std::size_t i = 1; i < reads.size(); ++i) EXPECT_EQ(reads[i] - reads[i - 1], 31u);
  EXPECT_EQ(kinds, (std::vector<std::uint8_t>{ACC_NONE}));
  EXPECT_EQ(dev_accessory(), ACC_NONE);
}

TEST_F(DeviceTask, UnexpectedMessagesAreCounted) {
  boot_to_on();
  const std::uint8_t before = dev_error_count();
  for (std::uintptr_t m : {250u, 251u, 8u, 5u, 54u}) post(m);  // not in the task's table
  EXPECT_EQ(dev_error_count(), before + 5);
  EXPECT_EQ(dev_power_state_get(), DEV_POWER_ON);
}

TEST_F(DeviceTask, KeysDroppedWhileTheUiIsOverloadedTakeTheirReleaseWithThem) {
  static std::atomic<bool> overloaded;
  overloaded = false;
  kbd_hooks_.ui_overload = [] { return overloaded.load(); };
  boot_to_on();
  overloaded = true;
  key(5, true);
  tick(3);
  overloaded = false;  // the release still belongs to the dropped press
  key(5, false);
  tick(3);
  EXPECT_TRUE(key_events().empty());
  // A second key shows that the drop covers one press and its release and does not linger.
  hold(6, 3);
  tick(3);
  EXPECT_EQ(key_events(), (std::vector<UiEvent>{down(6), up(6)}));
}

TEST_F(DeviceTask, RoutingSendsKeysToThePcTestMasks) {
  boot_to_on();
  run_in(8, [] { key_route_set(KEY_ROUTE_PC_TEST); });
  // The roller has no shell key: its port is written directly and the keyboard raised.
  const std::uint16_t one = 1;
  const std::uint8_t byte = 0x40;
  const EsimHandle roller = static_cast<EsimHandle>(hw_port_index("KEY_ROLLER") + esim_hw_handle_base());
  ASSERT_EQ(HWOutput(roller, &one, &byte), 0);
  hw_port_raise(hw_port_index("KEYBOARD"));
  tick(3);
  const std::uint8_t zero = 0;
  ASSERT_EQ(HWOutput(roller, &one, &zero), 0);
  hw_port_raise(hw_port_index("KEYBOARD"));
  tick(3);
  // 33 % 32 is 1, so the roller shows up as bit 1 of both masks.
  EXPECT_EQ(kbd_pressed_mask(), 1u << (33 % 32));
  EXPECT_EQ(kbd_released_mask(), 1u << (33 % 32));
  EXPECT_TRUE(key_events().empty());

  run_in(8, [] { key_route_set(KEY_ROUTE_UI | KEY_ROUTE_PC_TEST); });
  hold(9, 3);
  tick(3);
  // The pressed mask accumulates: bit 1 is left from the roller and bit 9 is the new key. With
  // both routes set, the same press also reaches the UI.
  EXPECT_EQ(kbd_pressed_mask(), (1u << 1) | (1u << 9));
  EXPECT_EQ(key_events(), (std::vector<UiEvent>{down(9), up(9)}));
}

TEST_F(DeviceTask, ChargerChangeIsDebouncedOverEightSamples) {
  static std::atomic<bool> charger;
  static std::atomic<int> updates;
  charger = false;
  updates = 0;
  dev_hooks_.charger_detect = [] { return charger.load(); };
  dev_hooks_.charger_state_update = [] { ++updates; };
  boot_to_on();
  const int at_on = updates;
  charger = true;
  post(81);
  // Eight samples two ticks apart make 16 ticks: no update after 15, one on the 16th, and none in
  // the 10 that follow while the charger stays attached.
  tick(15);
  EXPECT_EQ(updates - at_on, 0);
  tick(1);
  EXPECT_EQ(updates - at_on, 1);
  tick(10);
  EXPECT_EQ(updates - at_on, 1);
}

TEST_F(DeviceTask, ChargerStartShowsOnlyTheChargingScreen) {
  dev_hooks_.charger_detect = [] { return true; };
  power_on();
  // Must come before the power key is tapped, since the start reason depends on the mode; mode 2
  // yields reason 1 in the table of DeviceStartReason.
  phone_mode_set(2);  // the PC link's charger start
  tap_power();
  tick(2);
  EXPECT_EQ(dev_power_state_get(), DEV_POWER_CHARGING);
  EXPECT_EQ(dev_phone_on_marker(), 2);
  EXPECT_EQ(dev_state_word(), 5);
  post(1);  // leave the charging screen: the phone switches off
  EXPECT_EQ(dev_power_state_get(), DEV_POWER_OFF);
  EXPECT_EQ(window_closed(), 1);
}

TEST_F(DeviceTask, PowerHeldAgainDuringPowerDownRestarts) {
  struct Case {
    bool press_again;
    std::uint8_t reason;
  } cases[] = {{true, 3}, {false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press_again);
    TearDown();
    SetUp();
    boot_to_on();
    post(7);
    // Nothing is acknowledged here, so the 20-tick time-out ends the power-down. This hold and the
    // next wait use 6 ticks, which lets the release be noticed and leaves 14 for the second press
    // to be seen before the end.
    hold(KEY_POWER, 3);  // released during the power-down
    tick(3);
    if (c.press_again) key(KEY_POWER, true);
    tick(20);
    EXPECT_EQ(window_closed(), 1);
    EXPECT_EQ(reset_reason_get(), c.reason);
  }
}

// In mode 10 the ADC readings outrank the status bits: 218 and 49 give 5 even with 0x04 set, while
// 0x04 with both readings at 0 gives 1. In mode 7 the power state decides: 4 gives 1, 7 gives 3, 3
// gives 5.
TEST(DeviceStartReason, ByModeAdcAndPowerStatus) {
  static std::uint16_t ch3, ch4;
  static std::uint8_t status;
  DevHooks hooks;
  hooks.adc_read = [](std::uint8_t ch) -> std::uint16_t { return ch == 3 ? ch3 : ch == 4 ? ch4 : 0; };
  hooks.power_status_register = []() { return status; };
  struct {
    std::uint8_t mode;
    std::uint16_t ch3, ch4;
    std::uint8_t status, power_state, want;
  } cases[] = {
      {10, 218, 49, 0x84, 0, 5}, {10, 270, 307, 0x84, 0, 5}, {10, 271, 49, 0x80, 0, 3},
      {10, 0, 0, 0x04, 0, 1},    {10, 0, 0, 0x02, 0, 2},     {10, 0, 0, 0x00, 0, 5},
      {14, 0, 0, 0, 0, 3},       {2, 0, 0, 0, 0, 1},         {12, 0, 0, 0, 4, 5},
      {7, 0, 0, 0, 4, 1},        {7, 0, 0, 0, 7, 3},         {7, 0, 0, 0, 3, 5},
  };
  for (auto c : cases) {
    // The resets come first so that they cannot wipe the hooks, mode and power state set for this
    // row.
    dev_reset();
    kbd_reset();
    power_reset();
    dev_hooks_set(hooks);
    phone_mode_set(c.mode);
    dev_power_state_set(c.power_state);
    ch3 = c.ch3;
    ch4 = c.ch4;
    status = c.status;
    EXPECT_EQ(dev_start_reason(), c.want) << int(c.mode) << " " << c.ch3 << " " << c.ch4;
  }
  dev_reset();
  power_reset();
}

// The speed acts as milliseconds per tick and the division truncates: 1000 / 24 gives 41, and 20 /
// 24 gives 0, so a duration shorter than a tick becomes no ticks at all.
TEST(DeviceTicks, DurationsFollowTheSpeed) {
  struct {
    int speed;
    std::uint32_t ms;
    std::uint16_t ticks;
  } cases[] = {{24, 20, 0}, {24, 50, 2}, {24, 1000, 41}, {12, 20, 1}, {12, 1000, 83}, {48, 1000, 20}};
  for (auto c : cases) {
    os_speed_set(c.speed);
    EXPECT_EQ(dev_ms_ticks(c.ms), c.ticks) << c.speed << " " << c.ms;
  }
  // The speed is shared by the whole process, so later tests would run at 48 without this.
  os_speed_set(OS_SPEED_DEFAULT);
}

}  // namespace
