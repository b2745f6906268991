// Test fixture of the power-up, keyboard and device task tests: the handset's ports built
// from its configuration record with the keyboard bound, the kernel on a stepped tick with
// the handset's task table, the phone's own idle and device tasks, and a double of the MMI's
// event post that records what would reach the UI task.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "host/esim/esim_build.h"
#include "host/esim/esim_config.h"
#include "host/esim/esim_keys.h"
#include "host/services/emulator_report.h"
#include "platform/drivers/device_task.h"
#include "platform/drivers/esim_bind.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/drivers/lcd_ctrl.h"
#include "platform/drivers/power_up.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/lib/ui_key_events.h"

namespace power_test {

struct UiEvent {
  std::uint16_t code;
  std::uint32_t arg;
  bool operator==(const UiEvent&) const = default;
};

struct Record {
  std::mutex mutex;
  std::vector<UiEvent> ui;
  int window_closed = 0;
};
inline Record& record() {
  static Record r;
  return r;
}


// Stands in for the MMI's event post: records what would reach the UI task. Fiber thread.
inline std::uint8_t ui_post_double(std::uint16_t word, std::uintptr_t first, std::uintptr_t, std::uintptr_t) {
  UiEvent e{static_cast<std::uint16_t>(word & 0x1FFF), (word >> 14) != 0 ? static_cast<std::uint32_t>(first) : 0};
  std::lock_guard<std::mutex> lock(record().mutex);
  record().ui.push_back(e);
  return 1;
}

class PowerTest : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    esim_reset_all();
    kbd_reset();
    dev_reset();
    power_reset();
    lcd_ctrl_reset();
    {
      std::lock_guard<std::mutex> lock(record().mutex);
      record().ui.clear();
      record().window_closed = 0;
    }
    phone_esim_bind(esim_handset_config());
    esim_build(esim_handset_config());
    power_os_hooks_fill(hooks_);
    table_ = os_task_table_default();
    for (std::uint8_t t = 2; t < OS_MAX_TASKS; ++t) table_[t].entry = os_test::kEntries[t];
    dev_hooks_.ui_event_post = ui_post_double;
    kbd_hooks_.ui_event_post = ui_post_double;
    power_hooks_.close_main_window = [] {
      std::lock_guard<std::mutex> lock(record().mutex);
      ++record().window_closed;
    };
  }

  void TearDown() override {
    KernelTest::TearDown();
    hw_sim_close();
    phone_esim_unbind(esim_handset_config());
    esim_reset_all();
    kbd_reset();
    dev_reset();
    power_reset();
    lcd_ctrl_reset();
    EmulatorReportReset();
  }

  // The emulator's power-on entry, as EsimDLLInit runs it.
  void power_on() {
    os_platform_hooks_set(hooks_);
    os_task_table_set(table_);
    os_tick_source_set(&ticks_);
    power_hooks_set(power_hooks_);
    dev_hooks_set(dev_hooks_);
    kbd_hooks_set(kbd_hooks_);
    esim_handset_config().dispatcher(esim_handset_config().power_on, 0);
    ASSERT_TRUE(os_quiescent_wait());
  }

  // A key written to its port as the comm manager's packet thread does.
  void key(std::uint8_t code, bool pressed) {
    key_to_port(code, pressed);
    ASSERT_TRUE(os_quiescent_wait());
  }
  void tap_power() {
    key(KEY_POWER, true);
    key(KEY_POWER, false);
  }
  // Power-on, POWER pressed and released, and the device task through its start-up delay.
  void boot_to_on() {
    power_on();
    tap_power();
    tick(45);
  }

  std::vector<UiEvent> ui_events() {
    std::lock_guard<std::mutex> lock(record().mutex);
    return record().ui;
  }
  // Only the key events.
  std::vector<UiEvent> key_events() {
    std::vector<UiEvent> out;
    for (const UiEvent& e : ui_events())
      if (e.code == UI_KEY_DOWN || e.code == UI_KEY_UP) out.push_back(e);
    return out;
  }
  int window_closed() {
    std::lock_guard<std::mutex> lock(record().mutex);
    return record().window_closed;
  }

  PowerHooks power_hooks_;
  DevHooks dev_hooks_;
  KbdHooks kbd_hooks_;
};

}  // namespace power_test
