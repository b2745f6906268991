// The energy side of the device task on the simulated measurements: the ADC table, the power
// controller's interrupt service, charger detection and reporting, accessory kinds and the
// vibra with its battery compensation. Phone fiber thread (device task unless said).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t ADC_TABLE_ROWS = 20;
inline constexpr std::uint8_t ADC_BATTERY = 2;
inline constexpr std::uint8_t ADC_CHARGER = 5;
inline constexpr std::uint16_t CHARGER_THRESHOLD = 101;
inline constexpr std::uint8_t CHARGER_SAMPLES = 5;
// A charger input that never settles gives up as absent after this many samples.
inline constexpr std::uint16_t CHARGER_SAMPLES_MAX = 200;

inline constexpr std::uint16_t DEV_TIMER_ACC_START = 8;
inline constexpr std::uint16_t DEV_TIMER_VIBRA = 15;  // expires as device event 207
inline constexpr std::uint16_t DEV_TIMER_CHARGER_DEBOUNCE = 21;

// UI indications.
inline constexpr std::uint16_t UI_ACC_PORTABLE = 1821;
inline constexpr std::uint16_t UI_HEADSET_CONNECTED = 1824;
inline constexpr std::uint16_t UI_HEADSET_REMOVED = 1825;
inline constexpr std::uint16_t UI_CAR_KIT_NOTICE = 34588;

// The kelox fields the service uses.
inline constexpr std::uint16_t KELOX_STATUS = (16 << 8) | 0xFF;
inline constexpr std::uint16_t KELOX_STATUS_MASK = (17 << 8) | 0xFF;
inline constexpr std::uint16_t KELOX_CHARGER_IRQ_MASK = 0x1108;

// What the energy side reaches outside. Unset entries do nothing.
struct EnergyHooks {
  void (*ui_event)(std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b) = nullptr;
  std::uint16_t (*adc)(std::uint8_t channel) = nullptr;  // tests: another ADC than the table
};
void energy_hooks_set(const EnergyHooks& hooks);

std::uint16_t adc_read(std::uint8_t channel);
std::uint16_t acc_adc_read();

// Device message 81: serves every pending status bit of the power controller; its own
// acknowledgements post nothing.
void dev_irq_status_check();

bool charger_detect();
void charger_monitor_start();
void charger_state_update();
std::uint8_t charger_reported();
std::uint16_t charger_interval();

void acc_init();
void acc_set(std::uint8_t kind);
std::uint8_t acc_kind_get();
std::uint8_t acc_current_kind();
void acc_detection_enable(bool on);

// The vibra: its level from the battery voltage, recompensated three ticks after it starts.
void vibra_on();
void vibra_off();
void vibra_recompensate();
std::uint16_t vibra_millivolts();

void energy_reset();  // tests
