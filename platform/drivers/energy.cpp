#include "platform/drivers/energy.h"

#include <array>

#include "host/services/esim_trace.h"
#include "platform/drivers/asic.h"
#include "platform/drivers/audio_server.h"
#include "platform/drivers/device_task.h"
#include "platform/drivers/hw_services.h"
#include "platform/drivers/kelox.h"
#include "platform/drivers/power_up.h"
#include "platform/drivers/rtc.h"
#include "platform/kernel/os_timer.h"
#include "platform/kernel/os_trace.h"

namespace {

struct AdcRow {
  std::uint8_t channel;
  std::uint16_t value;
};
constexpr std::array<AdcRow, ADC_TABLE_ROWS> kAdcTable = {{
    {2, 681}, {3, 200}, {4, 35}, {0, 0}, {1, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0},
    {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 0}}};

EnergyHooks g_hooks;
std::uint8_t g_chg_sample = 0, g_chg_reported = 0;
bool g_chg_force = false;
std::uint16_t g_chg_interval = 20;
std::uint8_t g_acc = ACC_NONE;
bool g_acc_detect = true;

void ui(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  if (g_hooks.ui_event) g_hooks.ui_event(code, count, a, b);
}

std::uint16_t millivolts() {
  // The battery sample of the vibra reads 0 in the emulator.
  const double mv = (hw_status_zero() * 0.007258065 + 0.108064516) * 1000.0;
  return static_cast<std::uint16_t>(mv < 3100 ? 3100 : mv > 4800 ? 4800 : mv);
}

void acc_restart_detection() { os_timer_start(DEV_TIMER_ACC_START, 31); }

}  // namespace

void energy_hooks_set(const EnergyHooks& hooks) { g_hooks = hooks; }

std::uint16_t adc_read(std::uint8_t channel) {
  if (g_hooks.adc) return g_hooks.adc(channel);
  for (const AdcRow& r : kAdcTable)
    if (r.channel == channel) return r.value;
  return 0;
}

std::uint16_t acc_adc_read() {
  adc_read(0);
  const std::uint16_t v = acc_line_adc_read();
  mcu_trace_u16(29970, v);
  return v;
}

void dev_irq_status_check() {
  mcu_trace(28002);
  // The notice is taken: writes from here on may post again.
  rtc_irq_ack();
  for (;;) {
    const auto pending =
        static_cast<std::uint8_t>(hw_reg_read(KELOX_STATUS) & ~hw_reg_read(KELOX_STATUS_MASK) & 0xF8);
    mcu_trace_u8(30977, pending);
    if (pending == 0) break;
    kelox_reg_set(KELOX_STATUS, static_cast<std::uint8_t>(hw_reg_read(KELOX_STATUS) & ~pending));
    if (pending & 0x40) {
      mcu_trace(30978);
      rtc_tick_check(4);
    }
    if (pending & 0x20) {
      mcu_trace(30979);
      rtc_tick_check(2);
    }
    if (pending & 0x10) {
      mcu_trace(30980);
      rtc_tick_check(1);
    }
    if (pending & 0x80) {
      mcu_trace(30981);
      rtc_alarm_check();
    }
    if (pending & 0x08) {
      g_chg_sample = charger_detect() ? 1 : 0;
      kelox_reg_set(KELOX_CHARGER_IRQ_MASK, 1);
      os_timer_start(DEV_TIMER_CHARGER_DEBOUNCE, 2);
      mcu_trace(30982);
    }
  }
  asic_reg_set(ASIC_MCU_IRQ_REQ, 4);
  asic_mcu_irq_unmask(ASIC_IRQ_POWER);
}

bool charger_detect() {
  std::uint8_t run = 0;
  bool above = false;
  std::uint32_t sum = 0;
  for (std::uint16_t n = 0; n < CHARGER_SAMPLES_MAX && run < CHARGER_SAMPLES; ++n) {
    const std::uint16_t v = adc_read(ADC_CHARGER);
    const bool side = v > CHARGER_THRESHOLD;
    if (run == 0 || side != above) {
      run = 0;
      sum = 0;
      above = side;
    }
    ++run;
    sum += v;
  }
  g_chg_sample = run == CHARGER_SAMPLES && sum * 0.2 > 100 ? 1 : 0;
  return g_chg_sample != 0;
}

void charger_monitor_start() {
  g_chg_interval = 20;
  g_chg_force = true;
  g_chg_reported = charger_detect() ? 1 : 0;
  kelox_reg_set(KELOX_CHARGER_IRQ_MASK, 0);
}

void charger_state_update() {
  if (g_chg_sample == g_chg_reported && !g_chg_force) {
    if (!g_chg_sample && dev_power_state_get() == DEV_POWER_CHARGING) dev_request_2();
    return;
  }
  g_chg_force = false;
  g_chg_reported = g_chg_sample;
  if (g_chg_sample) {
    mcu_trace(30983);
    EsimTrace("Charger connected");
    if (g_acc == ACC_NONE) acc_restart_detection();
  } else {
    mcu_trace(30984);
    EsimTrace("Charger absent");
    if (g_acc == ACC_CAR_KIT_64 || g_acc == ACC_CAR_KIT_65) acc_restart_detection();
  }
}

std::uint8_t charger_reported() { return g_chg_reported; }
std::uint16_t charger_interval() { return g_chg_interval; }

void acc_init() {
  g_acc = ACC_NONE;
  if (g_acc_detect) os_timer_start(DEV_TIMER_ACC_START, 8);
}

std::uint8_t acc_kind_get() {
  const std::uint8_t k = g_acc == ACC_CAR_KIT_64 || g_acc == ACC_CAR_KIT_65 ? 2 : 1;
  mcu_trace_u8(29953, k);
  return k;
}

std::uint8_t acc_current_kind() { return g_acc; }
void acc_detection_enable(bool on) { g_acc_detect = on; }

void acc_set(std::uint8_t kind) {
  if (!g_acc_detect) return;
  if (kind != g_acc) {
    if (g_acc == ACC_HEADSET) ui(UI_HEADSET_REMOVED);
    g_acc = kind;
    switch (kind) {
      case ACC_HEADSET:
        audio_accessory_set(1);
        ui(UI_HEADSET_CONNECTED);
        break;
      case ACC_CAR_KIT_64:
      case ACC_CAR_KIT_65:
        audio_accessory_set(kind == ACC_CAR_KIT_64 ? 2 : 3);
        ui(UI_CAR_KIT_NOTICE, 2, 1, 1);
        break;
      default:
        audio_accessory_set(0);
        ui(UI_ACC_PORTABLE);
        break;
    }
  }
  mcu_trace_u8(29975, kind);
  EsimTrace("Accessory kind %u", static_cast<unsigned>(kind));
}

std::uint16_t vibra_millivolts() { return millivolts(); }

void vibra_on() {
  os_timer_stop(DEV_TIMER_VIBRA);
  const unsigned level = 45000u / millivolts() + 3;
  vibra_set(96, static_cast<std::uint8_t>(level > 28 ? 28 : level));
  os_timer_start(DEV_TIMER_VIBRA, 3);
}

void vibra_off() {
  mcu_trace(29974);
  os_timer_stop(DEV_TIMER_VIBRA);
  vibra_set(0, 0);
}

void vibra_recompensate() {
  os_timer_stop(DEV_TIMER_VIBRA);
  mcu_trace(29973);
  vibra_set(96, static_cast<std::uint8_t>(45000u / millivolts() - 1));
}

void energy_reset() {
  g_hooks = {};
  g_chg_sample = 0;
  g_chg_reported = 0;
  g_chg_force = false;
  g_chg_interval = 20;
  g_acc = ACC_NONE;
  g_acc_detect = true;
}
