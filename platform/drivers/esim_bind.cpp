#include "platform/drivers/esim_bind.h"

#include "host/esim/esim_config.h"
#include "host/esim/esim_dispatch.h"
#include "host/esim/esim_startup.h"
#include "host/services/emulator_report.h"
#include "host/services/shell_services.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/drivers/lcd_ctrl.h"
#include "platform/drivers/power_up.h"
#include "platform/kernel/os_task.h"

namespace {
// Shell thread (the port writer's): queued to the fiber thread, returns once it has run.
void kernel_interrupt_call(EsimFunction fn, std::uintptr_t arg) { os_interrupt_call(fn, arg); }
}  // namespace

void phone_esim_bind(EsimConfig& config) {
  config.power_on = phone_power_on_entry;
  esim_config_bind("hw_esim_key_int", hw_esim_key_int);
  EsimDispatchSetInterruptCall(hw_esim_key_int, kernel_interrupt_call);
}

void phone_esim_unbind(EsimConfig& config) {
  if (config.power_on == phone_power_on_entry) config.power_on = nullptr;
  esim_config_bind("hw_esim_key_int", nullptr);
  EsimDispatchSetInterruptCall(nullptr, nullptr);
}

void phone_handset_bind(EsimConfig& config, OsPlatformHooks& hooks) {
  phone_esim_bind(config);
  power_os_hooks_fill(hooks);
  hooks.run_guarded = ShellRunGuarded;
  hooks.emulator_error = [](const char* text) { EmulatorErrorText(text); };
  hooks.hw_sim_close = hw_sim_close;
  os_platform_hooks_set(hooks);
  EsimSetPowerDown(os_shutdown);
}
