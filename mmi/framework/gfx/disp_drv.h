// The device side of the display: the screen bitmap sent to the LCD controller with its
// blinking pixels, the battery and field-strength bars at the screen's edges, the five light
// channels and the display test patterns. Everything runs on phone tasks (the device task on
// its display, light and blink messages; the UI task's window renderers for the bars).
#pragma once

#include <cstdint>

inline constexpr int DISP_LIGHT_CHANNELS = 5;
inline constexpr int DISP_LIGHT_OUTPUT_CHANNELS = 3;  // only 0..2 reach the light output
inline constexpr std::uint8_t DISP_TEST_NONE = 255;
inline constexpr std::uint8_t DISP_LIGHT_UNKNOWN = 255;

// Light requests.
inline constexpr std::uint8_t DISP_LIGHT_OFF = 0;
inline constexpr std::uint8_t DISP_LIGHT_ON = 1;
inline constexpr std::uint8_t DISP_LIGHT_BLINK = 2;

// Bar states.
inline constexpr std::uint8_t DISP_BAR_HIDDEN = 0;
inline constexpr std::uint8_t DISP_BAR_SHOWN = 1;
inline constexpr std::uint8_t DISP_BAR_BLINKING = 2;
inline constexpr std::uint8_t DISP_BAR_STYLE_NO_SEGMENTS = 2;

// What the driver needs of the device task, filled in at start-up (the device task lives
// below the MMI). An unset entry reads power state 0 and levels 0 and does nothing.
struct DispDevice {
  int (*power_state)();                          // dev_power_state_get
  void (*display_update_req)();                  // dev_display_update_req (message 50)
  void (*light_output)(int channel, int on);     // dev_light_intensity_set
  int (*battery_bars)();                         // battery level 0..4
  int (*signal_bars)();                          // nw_signal_bars_get, 0..4
};
void disp_device_set(const DispDevice& device);

// The device task's display start-up: no test mode, blinking stopped, bars and lights clear.
void disp_drv_start();

// LCD transfer.
void lcd_refresh(std::uintptr_t ignored = 0);
// Columns first..first+count-1 of all 9 pages, cut to the 96 columns.
void lcd_write(int first, int count);
void lcd_clear();

// Blinking.
void disp_blink_toggle();
void disp_blink_phase_reset();
void disp_blink_pass_begin();
void disp_blink_stop();
bool disp_blink_pixels_any();
std::uint8_t disp_blink_phase();

// Lights.
void light_on(int n);
void light_off(int n);
void light_blink(int n);
void light_update();
bool light_blinking_any();
void light_states_clear();
void light_applied_forget();
std::uint8_t light_state_get(int n);    // requested; DISP_LIGHT_UNKNOWN for n above 4
std::uint8_t light_applied_get(int n);  // applied; DISP_LIGHT_UNKNOWN for n above 4

// Status bars.
void disp_battery_bar_show();
void disp_signal_bar_show();
void disp_battery_bar_erase();
void disp_signal_bar_erase();
void disp_battery_bar_draw(int level);
void disp_signal_bar_draw(int level);
void disp_battery_bar_style_set(int style);
void disp_signal_bar_style_set(int style);
void disp_battery_bar_restore();
void disp_battery_bar_clear_all();
std::uint8_t disp_battery_bar_state();
std::uint8_t disp_signal_bar_state();

// The object UI toolkit's forms: act only while guarded drawing is on.
void scr_guard_battery_bar_erase();
void scr_guard_signal_bar_erase();
void scr_guard_battery_bar_style_set(int style);
void scr_guard_signal_bar_style_set(int style);
// The two display layout modes the zone layouts hand on from their language row (0-2; larger
// values are ignored). MMI task only.
void scr_guard_layout_mode_a_set(int mode);
void scr_guard_layout_mode_b_set(int mode);
std::uint8_t scr_guard_layout_mode_a();
std::uint8_t scr_guard_layout_mode_b();

// Display test patterns.
void disp_test_pattern(int mode);
void disp_test_end();
std::uint8_t disp_test_mode();
