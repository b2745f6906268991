#include "mmi/framework/task/dev_requests.h"

#include "host/services/shell_services.h"
#include "mmi/framework/gfx/disp_drv.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/device_task.h"
#include "platform/drivers/power_up.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_trace.h"
#include "platform/servers/sim/sim_sim.h"

namespace {

constexpr int kDisplayLight = 1, kKeypadLight = 2;

std::uint8_t g_mode = DEV_LIGHT_MODE_EMULATOR;
bool (*g_suppressed)() = nullptr;
std::uint8_t g_battery_drawn = DEV_BAR_REDRAW, g_rf_drawn = DEV_BAR_REDRAW;
bool g_rf_enabled = true;
std::uint8_t g_charge_level = 0;
int (*g_rf_level)() = nullptr;
const char16_t* (*g_suite)() = nullptr;
constexpr std::uintptr_t kBarsUpdate = 55;
constexpr int kStartLight = 3;

void update() {
  if (auto req = ui_services().dev_lights_update_req) req();
}

}  // namespace

void dev_lights_on() {
  light_on(kDisplayLight);
  light_on(kKeypadLight);
  update();
}

void dev_lights_off() {
  light_off(kDisplayLight);
  light_off(kKeypadLight);
  update();
}

void dev_lights_blink() {
  light_blink(kDisplayLight);
  light_blink(kKeypadLight);
  update();
}

void dev_lights_1off_2on() {
  light_off(kDisplayLight);
  light_on(kKeypadLight);
  update();
}

void dev_lights_2off_1on() {
  light_off(kKeypadLight);
  light_on(kDisplayLight);
  update();
}

void dev_light_intensity_set(int channel, int on) {
  if (g_mode != DEV_LIGHT_MODE_EMULATOR || channel == 0) return;
  if (g_suppressed != nullptr && g_suppressed()) return;
  ShellLcdLight(on ? 1.0f : 0.0f);
}

void dev_light_mode_set(std::uint8_t mode) { g_mode = mode; }
std::uint8_t dev_light_mode_get() { return g_mode; }
void dev_light_suppress_source_set(bool (*suppressed)()) { g_suppressed = suppressed; }

int dev_battery_percent_bars() { return battery_percent_get() * 4 / 100; }

void dev_ui_init() {
  disp_drv_start();
  disp_blink_phase_reset();
  dev_battery_bar_forget();
  dev_rf_bar_forget();
  g_rf_enabled = true;
  dev_bars_update_req();
  light_on(kStartLight);
  update();
}

void dev_bars_update_req() {
  mcu_trace(29697);
  os_msg_send(DEV_TASK, kBarsUpdate);
}

void dev_battery_bar_update() {
  const auto level = static_cast<std::uint8_t>(dev_battery_percent_bars());
  mcu_trace_u8(29711, level);
  if (level == g_battery_drawn) return;
  disp_battery_bar_draw(level);
  g_battery_drawn = level;
  mcu_trace_u8(29698, level);
}

void dev_rf_bar_update() {
  if (!g_rf_enabled || dev_power_state_get() == DEV_POWER_STARTING) return;
  const auto level = static_cast<std::uint8_t>(g_rf_level ? g_rf_level() : 4);
  if (level == g_rf_drawn) return;
  disp_signal_bar_draw(level);
  g_rf_drawn = level;
  mcu_trace_u8(29699, level);
}

void dev_battery_bar_charge_step() {
  disp_battery_bar_draw(g_charge_level);
  g_charge_level = static_cast<std::uint8_t>((g_charge_level + 1) % 5);
}

void dev_battery_bar_forget() {
  mcu_trace(29700);
  g_battery_drawn = DEV_BAR_REDRAW;
}

void dev_rf_bar_forget() {
  mcu_trace(29701);
  g_rf_drawn = DEV_BAR_REDRAW;
}

void dev_rf_bar_enable(bool on) { g_rf_enabled = on; }
std::uint8_t dev_battery_bar_drawn() { return g_battery_drawn; }
std::uint8_t dev_rf_bar_drawn() { return g_rf_drawn; }
void dev_rf_level_source_set(int (*level)()) { g_rf_level = level; }

std::uint8_t sim_state_code_get() {
  const bool security = ui_word(UI_WORD_APPLICATION) == APPL_SIM_SECURITY;
  switch (ui_word(UI_WORD_SIM_STATE)) {
    case 4: return 2;
    case 5: return 1;
    case 6:
      if (security) return 3;
      switch (sim_pin2_state) {
        case 1: return 4;
        case 3: return 5;
        default: return 6;
      }
    default: return ui_word(UI_WORD_SIM_LOCKED) == 1 && security ? 3 : 7;
  }
}

bool sim_state_prompt_code(std::uint8_t code, std::uint8_t* prompt) {
  if (ui_word(UI_WORD_SIM_LOCKED) == 1) return false;
  switch (code) {
    case 1: *prompt = 12; return true;
    case 2: *prompt = 13; return true;
    case 3: *prompt = 14; return true;
    case 7: *prompt = 6; return true;
    default: return false;
  }
}

bool sim_state_indicator_code(std::uint8_t code, std::uint8_t* indicator) {
  if (ui_word(UI_WORD_SIM_LOCKED) == 1) return false;
  switch (code) {
    case 1: case 2: case 3: *indicator = code; return true;
    case 7: *indicator = 4; return true;
    default: return false;
  }
}

const char16_t* java_suite_name_get() {
  const char16_t* p = g_suite ? g_suite() : nullptr;
  return p ? p : u"";
}
void java_suite_name_source_set(const char16_t* (*path)()) { g_suite = path; }

void dev_requests_reset() {
  g_mode = DEV_LIGHT_MODE_EMULATOR;
  g_suppressed = nullptr;
  g_battery_drawn = g_rf_drawn = DEV_BAR_REDRAW;
  g_rf_enabled = true;
  g_charge_level = 0;
  g_rf_level = nullptr;
  g_suite = nullptr;
}
