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
