// The device and energy task (kernel task 1): the handset's power state from start-up to
// switch-off, and while the phone is on the keyboard's debounce and release polling, display
// refresh and blinking, the charger monitor and accessory detection. Its ring carries small
// codes only: requests, its own timers' expiry codes and interrupt notices.
#pragma once

#include <cstdint>

#include "platform/drivers/hw_kbd.h"

// Power states (low nibble of the power byte).
inline constexpr std::uint8_t DEV_POWER_OFF = 0;
inline constexpr std::uint8_t DEV_POWER_DOWN = 1;
inline constexpr std::uint8_t DEV_POWER_STARTING = 2;
inline constexpr std::uint8_t DEV_POWER_ON = 3;
inline constexpr std::uint8_t DEV_POWER_CHARGING = 4;
inline constexpr std::uint8_t DEV_POWER_CHECK = 6;
inline constexpr std::uint8_t DEV_POWER_ALARM_ON = 7;

// Messages of the task's ring.
inline constexpr std::uintptr_t DEV_MSG_DISPLAY_UPDATE = 50;
inline constexpr std::uintptr_t DEV_MSG_LIGHTS_UPDATE = 51;
inline constexpr std::uintptr_t DEV_MSG_UNKNOWN = 115;

// Accessory kinds.
inline constexpr std::uint8_t ACC_NONE = 15;
inline constexpr std::uint8_t ACC_HEADSET = 17;
inline constexpr std::uint8_t ACC_CAR_KIT_64 = 64;
inline constexpr std::uint8_t ACC_CAR_KIT_65 = 65;

// The services of other drivers and of the UI that the task calls. Each unset entry does
// nothing, or answers 0 / false (the ADC entries answer what the simulated hardware gives:
// the accessory line reads 1023, nothing attached).
struct DevHooks {
  // Display and lights.
  void (*ui_init)() = nullptr;        // display and lights start
  bool (*lcd_refresh)() = nullptr;    // copies the screen; true when the second plane has pixels
  bool (*light_update)() = nullptr;   // true when a light blinks
  void (*blink_pass)(bool lcd, bool phase) = nullptr;  // a blink pass of the LCD or the lights
  void (*light_set)(std::uint8_t channel, bool on) = nullptr;
  void (*light_states_clear)() = nullptr;
  void (*disp_test_pattern)(std::uint8_t pattern) = nullptr;
  void (*disp_test_end)() = nullptr;
  void (*field_bar_draw)() = nullptr;
  void (*battery_bar_draw)() = nullptr;
  void (*bars_erase)() = nullptr;
  void (*screen_clear)() = nullptr;
  void (*charge_anim_step)(std::uint8_t level) = nullptr;
  // Stopwatch key capture.
  void (*stopwatch_reset)() = nullptr;
  bool (*stopwatch_key_armed)() = nullptr;
  void (*stopwatch_key_capture)(std::uint8_t key) = nullptr;
  void (*stopwatch_key_confirm)() = nullptr;
  void (*stopwatch_key_bounce)() = nullptr;
  // Power, charger and ADC.
  std::uint16_t (*adc_read)(std::uint8_t channel) = nullptr;
  std::uint8_t (*power_status_register)() = nullptr;
  bool (*charger_detect)() = nullptr;
  void (*charger_state_update)() = nullptr;
  void (*charger_off)() = nullptr;
  void (*charger_monitor_start)() = nullptr;
  void (*irq_status_check)() = nullptr;
  void (*acc_indication)() = nullptr;  // the portable-accessory UI indication
  // Accessories.
  std::uint16_t (*acc_adc_read)() = nullptr;
  std::uint8_t (*acc_status)() = nullptr;  // bit 2 accessory present, bit 1 button line
  void (*acc_supply)(bool on) = nullptr;
  void (*acc_switch_stage)(std::uint8_t stage) = nullptr;
  void (*acc_set)(std::uint8_t kind) = nullptr;
  void (*hook_line)(bool on) = nullptr;
  std::uint8_t (*audio_link_state)() = nullptr;
  void (*vibra_recompensate)() = nullptr;
  // Clock, call control, persistent memory, UI.
  void (*clock_message)(std::uint16_t message) = nullptr;
  void (*clock_alarm_expiry)() = nullptr;
  void (*clock_reminder_arm)() = nullptr;
  bool (*clock_reminder_pending)() = nullptr;
  std::uint8_t (*clock_alarm_marker)() = nullptr;
  std::uint8_t (*clock_second_marker)() = nullptr;
  void (*clock_alarm_start_flags)() = nullptr;
  void (*clock_calibration_store)() = nullptr;
  void (*clock_alarm_check)() = nullptr;
  void (*cc_phone_on)() = nullptr;
  void (*pmm_flush)() = nullptr;
  UiEventPoster ui_event_post = nullptr;
};
void dev_hooks_set(const DevHooks& hooks);

// Entry of kernel task 1.
void dev_task();

// Requests: each posts its number to the task. Any task.
void dev_request_6();   // restart
void dev_request_7();   // switch off
void dev_request_2();
void dev_request_11();
void dev_request_13();
void dev_request_28();
void dev_request_24();
void dev_request_25();
void dev_request_20();
void dev_request_21();
void dev_request_22();
void dev_request_23();
void dev_request_116();
void dev_display_update_req();
void dev_lights_update_req();

std::uint8_t dev_power_state_get();
void dev_power_state_set(std::uint8_t state);
std::uint8_t dev_power_byte();
std::uint8_t dev_start_reason();
void dev_hw_init();
void dev_flags_clear();
// A zeroed 16-byte task message {class 1, 0, id, three 32-bit arguments}; null when the heap
// has no block at once.
void* task_msg_alloc(std::uint16_t id);

// Ticks for a duration in phone milliseconds at the emulated speed (truncated).
std::uint16_t dev_ms_ticks(std::uint32_t ms);

// Keyboard driver's side.
void dev_keys_clear();
void dev_power_key_released_set();

// State for tests and the status window.
std::uint16_t dev_state_word();
std::uint8_t dev_current_key();
std::uint8_t dev_accessory();
std::uint8_t dev_blink_state();
std::uint8_t dev_error_count();
std::uint8_t dev_phone_on_marker();
// Tests: every task variable back to its state at load.
void dev_reset();
