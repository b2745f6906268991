#include "mmi/framework/task/dev_requests.h"

#include "host/services/shell_services.h"
#include "mmi/framework/gfx/disp_drv.h"
#include "mmi/framework/task/ui_services.h"
#include "platform/drivers/power_up.h"

namespace {

constexpr int kDisplayLight = 1, kKeypadLight = 2;

std::uint8_t g_mode = DEV_LIGHT_MODE_EMULATOR;
bool (*g_suppressed)() = nullptr;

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
