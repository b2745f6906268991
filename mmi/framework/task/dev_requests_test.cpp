// A key press brings the display light on through the rules, the router and the device
// task's light update, and the light timer's expiry turns it off again.
#include "mmi/framework/task/dev_requests.h"

#include <gtest/gtest.h>

#include "host/services/shell_services.h"
#include "mmi/framework/gfx/disp_drv.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "platform/drivers/power_up.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/servers/sim/sim_sim.h"

namespace {

int g_updates = 0;

class DevLights : public ::testing::Test {
 protected:
  void SetUp() override {
    DispDevice device{};
    device.light_output = dev_light_intensity_set;
    disp_device_set(device);
    disp_drv_start();
    light_states_clear();
    dev_light_mode_set(DEV_LIGHT_MODE_EMULATOR);
    dev_light_suppress_source_set(nullptr);
    ui_services() = ui_services_default();
    g_updates = 0;
    ui_services().dev_lights_update_req = [] {
      ++g_updates;
      light_update();  // what the device task does on the request
    };
    router_targets().os_timer_start = [](std::uint16_t, std::uint16_t) {};
    router_targets().os_timer_stop = [](std::uint16_t) -> std::uint16_t { return 0; };
    ShellLcdLight(0.0f);
    ui_state_reset();
  }
  void TearDown() override {
    disp_device_set(DispDevice{});
    router_targets() = router_targets_default();
    ui_services() = ui_services_default();
  }

  // One event through the rules, then the events they raised through router A.
  static void run(std::uint16_t code, std::uintptr_t arg) {
    UiEventArgs = {1, {arg, 0, 0}};
    event_router_a(ui_rules_run(code));
    for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next())
      event_router_a(ui_rules_run(next));
  }
};

TEST_F(DevLights, KeyDownTurnsTheLightOnAndTheTimerOffTurnsItOff) {
  run(200, 5);
  EXPECT_EQ(ShellLcdLightByte(), 1);
  EXPECT_EQ(light_state_get(1), DISP_LIGHT_ON);
  EXPECT_EQ(light_state_get(2), DISP_LIGHT_ON);
  EXPECT_GT(g_updates, 0);
  run(1445, 0);
  EXPECT_EQ(ShellLcdLightByte(), 0);
}

TEST_F(DevLights, OnlyModeTwoAndChannelsAboveZeroReachTheEmulator) {
  struct Case {
    std::uint8_t mode;
    int channel;
    bool suppressed;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {DEV_LIGHT_MODE_EMULATOR, 1, false, 1},
      {DEV_LIGHT_MODE_EMULATOR, 2, false, 1},
      {DEV_LIGHT_MODE_EMULATOR, 0, false, 0},
      {1, 1, false, 0},
      {0, 2, false, 0},
      {DEV_LIGHT_MODE_EMULATOR, 1, true, 0},
  };
  for (const Case& c : cases) {
    ShellLcdLight(0.0f);
    dev_light_mode_set(c.mode);
    static bool suppressed;
    suppressed = c.suppressed;
    dev_light_suppress_source_set([] { return suppressed; });
    dev_light_intensity_set(c.channel, 1);
    EXPECT_EQ(ShellLcdLightByte(), c.expected) << "mode " << int(c.mode) << " channel " << c.channel;
  }
}

TEST(DevBatteryBars, FollowTheBatteryAsItIsScrolled) {
  // 49 percent at start, then 74, 99, 124 and round again.
  const int expected[] = {1, 2, 3, 4, 1};
  for (int bars : expected) {
    EXPECT_EQ(dev_battery_percent_bars(), bars) << int(battery_percent_get()) << " percent";
    battery_level_scroll();
  }
}

}  // namespace

namespace {

class DevBars : public ::testing::Test {
 protected:
  void SetUp() override {
    power_reset();
    dev_requests_reset();
    ui_state_reset();
  }
  void TearDown() override {
    power_reset();
    dev_requests_reset();
  }
};

TEST_F(DevBars, BatteryBarsFromThePercentAndDrawnOnlyOnAChange) {
  EXPECT_EQ(battery_percent_get(), 49);
  EXPECT_EQ(dev_battery_percent_bars(), 1);
  dev_battery_bar_update();
  EXPECT_EQ(dev_battery_bar_drawn(), 1);
  for (int i = 0; i < 3; ++i) battery_level_scroll();
  EXPECT_EQ(battery_percent_get(), 124);
  EXPECT_EQ(dev_battery_percent_bars(), 4);
  dev_battery_bar_update();
  EXPECT_EQ(dev_battery_bar_drawn(), 4);
  dev_battery_bar_forget();
  EXPECT_EQ(dev_battery_bar_drawn(), DEV_BAR_REDRAW);

  dev_rf_level_source_set([] { return 2; });
  dev_rf_bar_update();
  EXPECT_EQ(dev_rf_bar_drawn(), 2);
  dev_rf_bar_forget();
  dev_rf_bar_enable(false);
  dev_rf_bar_update();
  EXPECT_EQ(dev_rf_bar_drawn(), DEV_BAR_REDRAW);
}

TEST_F(DevBars, SimStateCodesAndTheirMappings) {
  struct Case {
    std::uint16_t sim_state, locked, application;
    std::uint8_t pin2;
    std::uint8_t code;
    int prompt, indicator;  // -1 no mapping
  } cases[] = {
      {4, 0, 0, 0, 2, 13, 2},
      {5, 0, 0, 0, 1, 12, 1},
      {6, 0, APPL_SIM_SECURITY, 1, 3, 14, 3},
      {6, 0, 0, SIM_INFO_PIN2_VERIFY_REQUIRED, 4, -1, -1},
      {6, 0, 0, SIM_INFO_PIN2_BLOCKED, 5, -1, -1},
      {6, 0, 0, SIM_INFO_PIN2_VERIFY_OK, 6, -1, -1},
      {0, 0, 0, 0, 7, 6, 4},
      {9, 0, APPL_SIM_SECURITY, 0, 7, 6, 4},
      {9, 1, APPL_SIM_SECURITY, 0, 3, -1, -1},  // UI word 157: no mapping at all
      {9, 1, 0, 0, 7, -1, -1},
  };
  for (const Case& c : cases) {
    ui_word(UI_WORD_SIM_STATE) = c.sim_state;
    ui_word(UI_WORD_SIM_LOCKED) = c.locked;
    ui_word(UI_WORD_APPLICATION) = c.application;
    sim_pin2_state = c.pin2;
    EXPECT_EQ(sim_state_code_get(), c.code) << c.sim_state << "/" << c.locked << "/" << c.application;
    std::uint8_t out = 0;
    EXPECT_EQ(sim_state_prompt_code(c.code, &out) ? out : -1, c.prompt) << int(c.code);
    EXPECT_EQ(sim_state_indicator_code(c.code, &out) ? out : -1, c.indicator) << int(c.code);
  }
  sim_pin2_state = 0;
}

}  // namespace
