// The device requests of the UI and other tasks: the display and keypad lights (channels 1
// and 2) on, off or blinking, applied by the device task's next lights update; the mapping
// of applied lights to the emulator's display light; the battery bar's level. Phone tasks.
#pragma once
#include <cstdint>

void dev_lights_on();
void dev_lights_off();
void dev_lights_blink();
void dev_lights_1off_2on();
void dev_lights_2off_1on();

// The device task applies a light: in light model mode 2 every channel but 0 (the tones')
// reaches the emulator's display light, unless the applications suppress it.
void dev_light_intensity_set(int channel, int on);
void dev_light_mode_set(std::uint8_t mode);
std::uint8_t dev_light_mode_get();
inline constexpr std::uint8_t DEV_LIGHT_MODE_EMULATOR = 2;

// The applications' light-suppress bit; unset, nothing is suppressed.
void dev_light_suppress_source_set(bool (*suppressed)());

// The battery bars, 0-4, from the battery's percentage.
int dev_battery_percent_bars();

// Device task start-up: display and lights as at power-on, both bars redrawn at the next
// bars update, the field-strength bar enabled, light channel 3 on.
void dev_ui_init();
void dev_bars_update_req();  // message 55

// The status bars, drawn only when their level changed (or was forgotten). Device task.
void dev_battery_bar_update();
void dev_rf_bar_update();
void dev_battery_bar_charge_step();  // the charge animation's next level
void dev_battery_bar_forget();
void dev_rf_bar_forget();
void dev_rf_bar_enable(bool on);
inline constexpr std::uint8_t DEV_BAR_REDRAW = 255;
std::uint8_t dev_battery_bar_drawn();
std::uint8_t dev_rf_bar_drawn();
// The network's signal level (nw_signal_bars_get); unset, the bar shows 4.
void dev_rf_level_source_set(int (*level)());

// The SIM state as a code 1-7 for the security prompts and indicators, and its two mappings
// (false while UI word 157 is 1 or for a code without one).
std::uint8_t sim_state_code_get();
bool sim_state_prompt_code(std::uint8_t code, std::uint8_t* prompt);
bool sim_state_indicator_code(std::uint8_t code, std::uint8_t* indicator);
inline constexpr int UI_WORD_SIM_STATE = 95;
inline constexpr int UI_WORD_SIM_LOCKED = 157;
inline constexpr std::uint16_t APPL_SIM_SECURITY = 97;

// The UCS-2 path of the MIDlet suite being run (empty when none); the Java side gives it.
const char16_t* java_suite_name_get();
void java_suite_name_source_set(const char16_t* (*path)());

void dev_requests_reset();  // tests
