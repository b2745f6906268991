#include "platform/drivers/power_up.h"

#include <chrono>
#include <thread>

#include "host/services/emulator_report.h"
#include "host/services/esim_trace.h"
#include "platform/drivers/device_task.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/drivers/lcd_ctrl.h"
#include "platform/kernel/os_sem.h"
#include "platform/kernel/os_task.h"
#include "platform/kernel/os_timer.h"
#include "platform/kernel/os_trace.h"

namespace {

constexpr std::uint16_t kBatteryOffLevel = 438;
constexpr std::uint16_t kBatteryDefault = 600;
constexpr std::uint8_t kSelftestEnded = 5;
constexpr std::uint8_t kPcLinkStartupWait = 0x04;
constexpr std::uint8_t kPcLinkChecksPassed = 0x40;
constexpr std::uint16_t kPcLinkTimer = 26;
constexpr auto kPmmWaitStep = std::chrono::milliseconds(4);

// The order in which the power-up resumes the phone's tasks (the second 6 has no effect).
constexpr std::uint8_t kResumeOrder[] = {8, 9, 15, 6, 1, 6, 5, 7, 13};
constexpr std::uint8_t kPmmCompactTask = 11;
constexpr std::uint8_t kPmmWriterTask = 12;

PowerHooks g_hooks;

std::uint8_t g_mode = PHONE_MODE_NORMAL;
std::uint8_t g_reset_count = 0;
std::uint8_t g_reset_reason = 0;
std::uint8_t g_phase = 0;
std::uint8_t g_selftest = 0;
std::uint8_t g_battery = 49;
std::uint8_t g_watchdog = 0;
std::uint8_t g_reset_cause = 0;

template <typename F, typename... A>
void call(F f, A... a) {
  if (f) f(a...);
}

void close_window() {
  if (g_hooks.close_main_window)
    g_hooks.close_main_window();
  else
    ShellCloseMainWindow();
}

// Fiber thread, idle task: lets the persistent-memory tasks finish their start-up work.
void pmm_wait() {
  while (g_hooks.pmm_busy && g_hooks.pmm_busy()) {
    os_sched_point();
    std::this_thread::sleep_for(kPmmWaitStep);
  }
}

std::uint8_t pc_link_flags() { return g_hooks.pc_link_flags ? g_hooks.pc_link_flags() : 0; }

}  // namespace

void power_hooks_set(const PowerHooks& hooks) { g_hooks = hooks; }

void power_os_hooks_fill(OsPlatformHooks& hooks) {
  hooks.power_on_flag = [] { return power_on_flag_get() != 0; };
  hooks.power_up_ready = [] { return kbd_power_word() == POWER_WORD_RELEASED && power_on_flag_get() == 1; };
  hooks.phone_power_up = phone_power_up;
}

void hw_reset_state_init() {
  g_mode = PHONE_MODE_NORMAL;
  g_reset_count = 0;
  mcu_trace_reset();
  g_reset_reason = 1;
}

void hw_start(std::uint8_t kind) {
  if (kind == 0) {
    os_platform_start();
    hw_sim_init();
    call(g_hooks.rtc_hw_start);
    const std::uint16_t battery = g_hooks.battery_adc ? g_hooks.battery_adc() : kBatteryDefault;
    if (battery < kBatteryOffLevel) phone_power_off();
    lcd_controller_on();
    call(g_hooks.flash_init);
    call(g_hooks.eeprom_init);
    call(g_hooks.pmm_init);
    return;
  }
  if (kind != 1 && kind != 2) return;
  call(g_hooks.hw_counters_clear);
  hw_kbd_interrupts_enable();
  lcd_controller_on();
  call(g_hooks.acc_irq_arm);
}

int phone_power_on() {
  hw_reset_state_init();  // its result has bit 0 set: the start-up word is written below
  hw_start(0);
  g_selftest = g_hooks.selftest_run ? g_hooks.selftest_run() : 0;
  call(g_hooks.startup_word_set, std::uint16_t{0xFFFF});
  os_task_entry_set(0, idle_task);
  os_task_entry_set(DEV_TASK, dev_task);
  os_kernel_start();
  return 0;
}

void phone_power_on_entry(std::uintptr_t) { phone_power_on(); }

void phone_power_up() {
  const bool power_on = power_on_flag_get() != 0;
  if (!power_on) hw_start(1);
  call(g_hooks.feature_record_load);
  g_phase = 2;
  call(g_hooks.audio_dsp_start);
  call(g_hooks.audio_server_start);
  call(g_hooks.rtc_settings_load);
  call(g_hooks.gfx_init);
  call(g_hooks.gsm_table_lookup);
  call(g_hooks.router_start);
  call(g_hooks.ui_reset_idle);
  call(g_hooks.clock_format_copy);
  os_sem_take(OS_SEM_POWER_UP);
  bool file_system_started = false;
  if (g_selftest != kSelftestEnded && power_on) {
    call(g_hooks.power_up_clock_start);
    EsimTrace("phone_power_up: resume task %d\n", kPmmCompactTask);
    os_task_resume(kPmmCompactTask);
    EsimTrace("phone_power_up: resume task %d\n", kPmmWriterTask);
    os_task_resume(kPmmWriterTask);
    pmm_wait();
    // The store's repair runs before any task that stores files: one that had stored a node
    // but not yet linked it would lose it to the repair.
    call(g_hooks.file_system_start);
    file_system_started = true;
    for (std::uint8_t task : kResumeOrder) {
      EsimTrace("phone_power_up: resume task %d\n", task);
      os_task_resume(task);
    }
    call(g_hooks.pc_link_start);
    while (pc_link_flags() & kPcLinkStartupWait) {
      os_schedule();
      os_idle_hook();
    }
    if (!(pc_link_flags() & kPcLinkChecksPassed)) os_timer_start(kPcLinkTimer, 41);
  }
  if (power_on_flag_get() == 1) os_timer_regroup();
  call(g_hooks.clock_control_set);
  if (!file_system_started) call(g_hooks.file_system_start);
  os_sem_give(OS_SEM_POWER_UP);
}

void idle_task() {
  for (;;) {
    os_idle_hook();
    os_sched_point();
    if (os_power_up_done()) {
      call(g_hooks.hw_idle_poll);
      call(g_hooks.flash_pending);
    }
  }
}

void phone_restart() { phone_power_up(); }

void phone_power_off() { close_window(); }

void phone_reset(std::uint8_t reason) {
  if (reason == 2 || reason == 3 || reason == 4) {
    const bool saved = g_hooks.flash_reset_save ? g_hooks.flash_reset_save() : true;
    if (!saved) os_sem_take(OS_SEM_FLASH);
  }
  g_watchdog = 10;
  g_reset_reason = reason;
  g_reset_cause |= 4;
  EsimTrace("phone_reset: reason %d\n", reason);
  // No watchdog restarts the emulated handset: the run ends as at a switch-off.
  close_window();
}

std::uint8_t phone_mode_get() { return g_mode; }
void phone_mode_set(std::uint8_t mode) { g_mode = mode; }
bool phone_mode_normal_test() { return !(g_mode == 1 || g_mode == 6 || g_mode == 11 || g_mode >= 104); }
std::uint8_t reset_count_get() { return g_reset_count; }
std::uint8_t reset_reason_get() { return g_reset_reason; }
void reset_reason_set(std::uint8_t reason) { g_reset_reason = reason; }
std::uint8_t power_up_phase_get() { return g_phase; }
std::uint8_t selftest_result_get() { return g_selftest; }
std::uint8_t battery_percent_get() { return g_battery; }
void battery_level_scroll() { g_battery = g_battery < 100 ? static_cast<std::uint8_t>(g_battery + 25) : 49; }

const char* sw_version_text_get() { return "V 05.04\n27-11-02\nKXR-2\n(c) Orvel\n"; }

std::uint16_t acc_line_adc_read() {
  constexpr float kVoltage = 2.8f;
  if (kVoltage > 1.5f) return 1023;
  return static_cast<std::uint16_t>(kVoltage * 2.0f / 3.0f * 1023.0f);
}

std::uint8_t hw_status_zero() { return 0; }
std::uint8_t hw_answer_128() { return 128; }
std::uint8_t hw_answer_1() { return 1; }
std::uint8_t watchdog_register() { return g_watchdog; }
std::uint8_t reset_cause_register() { return g_reset_cause; }

void power_reset() {
  g_hooks = {};
  g_mode = PHONE_MODE_NORMAL;
  g_reset_count = 0;
  g_reset_reason = 0;
  g_phase = 0;
  g_selftest = 0;
  g_battery = 49;
  g_watchdog = 0;
  g_reset_cause = 0;
}
