#include "platform/drivers/power_up.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "host/esim/esim_hw.h"
#include "platform/drivers/power_test_fixture.h"
#include "platform/kernel/os_sem.h"

namespace {

using power_test::PowerTest;
using power_test::UiEvent;

std::vector<std::uint8_t> started_tasks(const std::vector<os_test::LogEntry>& log) {
  std::vector<std::uint8_t> out;
  for (const auto& e : log)
    if (e.message == os_test::kStarted) out.push_back(e.task);
  return out;
}

TEST_F(PowerTest, PowerPressAndReleaseBringsThePhoneUpInOrder) {
  power_on();
  EXPECT_TRUE(os_kernel_started());
  EXPECT_EQ(os_task_state(DEV_TASK), OS_TASK_DORMANT);

  key(KEY_POWER, true);
  EXPECT_EQ(kbd_power_word(), POWER_WORD_HELD);
  EXPECT_EQ(os_msg_pending(DEV_TASK, true), 0u);  // the press is not passed on
  EXPECT_FALSE(os_power_up_done());
  key(KEY_POWER, false);
  EXPECT_EQ(kbd_power_word(), POWER_WORD_RELEASED);
  EXPECT_EQ(power_on_flag_get(), 1);
  EXPECT_TRUE(os_power_up_done());
  EXPECT_EQ(power_up_phase_get(), 2);
  // The POWER press itself never reached the device task; it stays the last key.
  EXPECT_EQ(kbd_last_key_get(), KEY_POWER);

  // Each resumed task runs at once (it is more urgent than the idle task), so the order of
  // first runs is the order of resumption; 1 is the real device task, not a logging double.
  const std::vector<std::uint8_t> want = {11, 12, 8, 9, 15, 6, 5, 7, 13};
  EXPECT_EQ(started_tasks(log()), want);
  for (std::uint8_t t : {2, 3, 4, 10, 14}) EXPECT_EQ(os_task_state(t), OS_TASK_DORMANT) << int(t);
  EXPECT_NE(os_task_state(DEV_TASK), OS_TASK_DORMANT);
  EXPECT_EQ(os_sem_count(OS_SEM_POWER_UP), 1);

  // The device task comes up through its start-up delay and tells the UI.
  tick(45);
  EXPECT_EQ(dev_power_state_get(), DEV_POWER_ON);
  const std::vector<UiEvent> ui = ui_events();
  ASSERT_GE(ui.size(), 2u);
  EXPECT_EQ(ui[0].code, 1841);
  EXPECT_EQ(ui[1].code, 1845);
  EXPECT_EQ(window_closed(), 0);
}

TEST_F(PowerTest, PowerUpWaitsForThePersistentMemoryTasks) {
  static std::atomic<bool> busy;
  static std::atomic<int> polls;
  busy = true;
  polls = 0;
  power_hooks_.pmm_busy = [] {
    ++polls;
    return busy.load();
  };
  os_test::harness().scripts[12] = [] {
    busy = false;
    for (;;) os_msg_receive();
  };
  power_on();
  tap_power();
  EXPECT_TRUE(os_power_up_done());
  EXPECT_GE(polls.load(), 1);
  // Task 12 ran (a script, not logged) before the others were resumed.
  const std::vector<std::uint8_t> want = {11, 8, 9, 15, 6, 5, 7, 13};
  EXPECT_EQ(started_tasks(log()), want);
}

TEST_F(PowerTest, TheFileStoreStartsBeforeTheTasksThatStoreFiles) {
  static std::vector<std::uint8_t> before;
  static int calls;
  before.clear();
  calls = 0;
  power_hooks_.file_system_start = [] {
    ++calls;
    std::vector<os_test::LogEntry> copy;
    {
      std::lock_guard<std::mutex> lock(os_test::harness().mutex);
      copy = os_test::harness().log;
    }
    before = started_tasks(copy);
  };
  power_on();
  tap_power();
  ASSERT_TRUE(os_power_up_done());
  EXPECT_EQ(calls, 1);
  // The PMM tasks run and were waited for; the UI, Java and WMLScript tasks have not started.
  EXPECT_EQ(before, (std::vector<std::uint8_t>{11, 12}));
}

TEST_F(PowerTest, KeysBeforePowerOnReachTheDeviceTaskOnceItRuns) {
  power_on();
  key(5, true);
  key(5, false);
  EXPECT_EQ(os_msg_pending(DEV_TASK, true), 2u);
  EXPECT_EQ(kbd_power_word(), POWER_WORD_OFF);
  EXPECT_FALSE(os_power_up_done());
}

TEST_F(PowerTest, AKeyBeforeTheHardwareIsReadyIsDropped) {
  // No power-on: the simulated hardware is not started and no kernel runs.
  key_to_port(5, true);
  EXPECT_EQ(kbd_latch(), 5);
  EXPECT_FALSE(kbd_latch_changed(1, 2));  // the change was consumed
  EXPECT_EQ(kbd_last_key_get(), KEY_NONE);
}

TEST_F(PowerTest, LowBatteryAtPowerOnClosesTheWindow) {
  struct Case {
    std::uint16_t (*adc)();
    int closed;
  } cases[] = {{[]() -> std::uint16_t { return 437; }, 1}, {[]() -> std::uint16_t { return 438; }, 0}};
  for (const Case& c : cases) {
    power_hooks_.battery_adc = c.adc;
    power_on();
    EXPECT_EQ(window_closed(), c.closed);
    os_shutdown();
    hw_sim_close();
    std::lock_guard<std::mutex> lock(power_test::record().mutex);
    power_test::record().window_closed = 0;
  }
}

TEST_F(PowerTest, ResetRequestSavesFlashOnlyForItsReasons) {
  static std::atomic<int> saves;
  static std::atomic<bool> save_ok;
  power_hooks_.flash_reset_save = [] {
    ++saves;
    return save_ok.load();
  };
  boot_to_on();
  struct Case {
    std::uint8_t reason;
    bool ok;
    int saves;
    std::uint8_t sem5;
  } cases[] = {{12, true, 0, 1}, {14, true, 0, 1}, {2, true, 1, 1}, {4, true, 1, 1}, {3, false, 1, 0}};
  int closed = window_closed();
  for (const Case& c : cases) {
    saves = 0;
    save_ok = c.ok;
    run_in(8, [&c] { phone_reset(c.reason); });
    EXPECT_EQ(saves.load(), c.saves) << int(c.reason);
    EXPECT_EQ(reset_reason_get(), c.reason);
    EXPECT_EQ(os_sem_count(OS_SEM_FLASH), c.sem5) << int(c.reason);
    EXPECT_EQ(watchdog_register(), 10);
    EXPECT_EQ(reset_cause_register() & 4, 4);
    EXPECT_EQ(window_closed(), ++closed);
  }
}

TEST(PowerState, BatteryScrollsThroughFourBarsAndBack) {
  power_reset();
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    seen.push_back(battery_percent_get());
    battery_level_scroll();
  }
  EXPECT_EQ(seen, (std::vector<int>{49, 74, 99, 124, 49, 74}));
  power_reset();
}

TEST(PowerState, NormalModeTestAndResetState) {
  power_reset();
  hw_reset_state_init();
  EXPECT_EQ(phone_mode_get(), PHONE_MODE_NORMAL);
  EXPECT_EQ(reset_reason_get(), 1);
  EXPECT_EQ(reset_count_get(), 0);
  struct {
    std::uint8_t mode;
    bool normal;
  } cases[] = {{1, false}, {6, false}, {11, false}, {104, false}, {255, false},
               {0, true},  {2, true},  {10, true},  {103, true}};
  for (auto c : cases) {
    phone_mode_set(c.mode);
    EXPECT_EQ(phone_mode_normal_test(), c.normal) << int(c.mode);
  }
  EXPECT_EQ(acc_line_adc_read(), 1023);
  power_reset();
}

}  // namespace
