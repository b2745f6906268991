#include "host/shell/handset_wiring.h"

#include <atomic>

#include "host/esim/esim_config.h"
#include "host/esim/esim_hw.h"
#include "host/services/emulator_report.h"
#include "platform/drivers/esim_bind.h"
#include "platform/drivers/lcd_ctrl.h"
#include "platform/drivers/power_up.h"
#include "platform/kernel/os_task.h"
#include "platform/kernel/os_tick.h"
#include "platform/objects/wmls_task.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_record.h"
#include "platform/pmm/pmm_report.h"
#include "platform/pmm/pmm_tasks.h"

namespace {

constexpr std::uint8_t kCompactionTask = 11;
constexpr std::uint8_t kWriterTask = 12;
constexpr std::uint8_t kWmlsTask = 13;

// LCD refresh thread: the frame goes to the display port, whose handler hands it on to the
// user interfaces.
void write_display_port(const std::uint8_t* frame, std::uint16_t length_word) {
  static const EsimHandle display = static_cast<EsimHandle>(hw_port_index("DISP_ROW0") + 1);
  HWOutput(display, &length_word, frame);
}

void report_error(const char* text) { EmulatorErrorText(text); }
void report_info(const char* text) { EmulatorInfoText(text); }

}  // namespace

void handset_wire(EsimConfig& config, int speed) {
  os_speed_set(speed);
  lcd_frame_writer_set(write_display_port);

  // Persistent memory: started by the power-on, saved by the shutdown.
  pmm_report_set(report_error, report_info);
  os_task_entry_set(kCompactionTask, pmm_compact_task);
  os_task_entry_set(kWriterTask, pmm_write_task);
  os_task_entry_set(kWmlsTask, wmls_task);
  PowerHooks power;
  power.flash_init = [] { dev_flash_init(); };
  power.eeprom_init = ee_init;
  power.pmm_init = pmm_init;
  power.pmm_busy = pmm_busy;
  power.flash_pending = flash_erase_pending;
  power.close_main_window = [] { ShellCloseMainWindow(); };
  power_hooks_set(power);

  OsPlatformHooks hooks;
  hooks.pmm_busy = pmm_busy;
  hooks.flash_lock_final = flash_lock_final;
  hooks.flash_pages_save = [] { flash_pages_save(); };
  phone_handset_bind(config, hooks);
}
