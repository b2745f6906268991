// The handset's power-on entry, the hardware start and the power-up sequence that the idle
// task runs once POWER has been pressed and released; also the small state bytes other
// drivers ask for (PC-link mode, reset reason, power-up phase, battery level, version text).
#pragma once

#include <cstdint>

struct OsPlatformHooks;

// The layers the power-up starts. Each unset entry does nothing (or answers 0 / false; the
// battery answers a charged level). Set before phone_power_on.
struct PowerHooks {
  // Hardware start (shell thread, power-on).
  void (*rtc_hw_start)() = nullptr;
  std::uint16_t (*battery_adc)() = nullptr;  // ADC channel 2
  void (*flash_init)() = nullptr;
  void (*eeprom_init)() = nullptr;
  void (*pmm_init)() = nullptr;
  std::uint8_t (*selftest_run)() = nullptr;
  void (*startup_word_set)(std::uint16_t word) = nullptr;  // EEPROM address 340
  void (*hw_counters_clear)() = nullptr;
  void (*acc_irq_arm)() = nullptr;
  // Power-up sequence (idle task).
  void (*feature_record_load)() = nullptr;  // EEPROM address 336 into the applications' cache
  void (*audio_dsp_start)() = nullptr;
  void (*audio_server_start)() = nullptr;
  void (*rtc_settings_load)() = nullptr;
  void (*gfx_init)() = nullptr;
  void (*gsm_table_lookup)() = nullptr;
  void (*router_start)() = nullptr;
  void (*ui_reset_idle)() = nullptr;  // UI state reset and event 302
  void (*clock_format_copy)() = nullptr;
  void (*power_up_clock_start)() = nullptr;
  bool (*pmm_busy)() = nullptr;
  std::uint8_t (*pc_link_flags)() = nullptr;  // the PC test link's service flags
  // Resumes the PC test link's service task when the user has turned it on; else it stays
  // dormant.
  void (*pc_link_start)() = nullptr;
  void (*file_system_start)() = nullptr;  // before the UI, Java and WMLScript tasks are resumed
  void (*clock_control_set)() = nullptr;  // bit 1 of the clock-control register
  // Idle task, once power-up is done.
  void (*hw_idle_poll)() = nullptr;
  void (*flash_pending)() = nullptr;
  // Reset requests 2 to 4: save the flash pages and take the flash lock for good; false when
  // the save failed.
  bool (*flash_reset_save)() = nullptr;
  // Closes the emulator's window (phone_power_off and the end of a reset).
  void (*close_main_window)() = nullptr;
};
void power_hooks_set(const PowerHooks& hooks);

// The kernel's side of the keyboard power flags and the power-up: fills in those entries.
void power_os_hooks_fill(OsPlatformHooks& hooks);

// Shell thread (the simulation's dispatcher), once: starts the phone kernel. Returns 0.
int phone_power_on();
// The dispatcher's form.
void phone_power_on_entry(std::uintptr_t arg);

// Idle task (the kernel's idle hook), and phone_restart.
void phone_power_up();
// Entry of kernel task 0.
void idle_task();

void hw_reset_state_init();
// 0 power-on, 1 or 2 wake-up; other kinds do nothing.
void hw_start(std::uint8_t kind);

void phone_restart();
// The emulator has no off state: the window closes.
void phone_power_off();
// Stores the reason and asks the simulated watchdog; the run then ends (the window closes),
// as the emulator has no watchdog to restart it.
void phone_reset(std::uint8_t reason);

inline constexpr std::uint8_t PHONE_MODE_NORMAL = 10;
std::uint8_t phone_mode_get();
void phone_mode_set(std::uint8_t mode);  // the PC test link
bool phone_mode_normal_test();
std::uint8_t reset_count_get();
std::uint8_t reset_reason_get();
void reset_reason_set(std::uint8_t reason);
std::uint8_t power_up_phase_get();
std::uint8_t selftest_result_get();
std::uint8_t battery_percent_get();
void battery_level_scroll();
const char* sw_version_text_get();
std::uint16_t acc_line_adc_read();
std::uint8_t hw_status_zero();
std::uint8_t hw_answer_128();
std::uint8_t hw_answer_1();

// The simulated registers the reset request writes.
std::uint8_t watchdog_register();
std::uint8_t reset_cause_register();

// Tests: every state byte back to its state at load.
void power_reset();
