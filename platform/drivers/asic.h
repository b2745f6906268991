// The simulated ASIC: register bytes that the drivers write and read, the processor's and the
// DSP's interrupt request and mask pairs served by the drivers' own dispatchers, and the two
// hardware counters on the ASIC timer. Phone fiber thread (task code or interrupt level).
#pragma once

#include <cstddef>
#include <cstdint>

// Register offsets of the first bank. A field id is (offset << 8) | mask; offsets from
// ASIC_BANK2_BASE up address the second bank.
inline constexpr std::uint8_t ASIC_RESET_CAUSE = 0x00;   // bit 0 power-on, bit 2 reset requested
inline constexpr std::uint8_t ASIC_CLOCK_CTRL = 0x01;    // bit 0 DSP running, bit 1 power-up done
inline constexpr std::uint8_t ASIC_CLOCK_MODE = 0x02;    // high nibble system, low nibble version
inline constexpr std::uint8_t ASIC_TEST = 0x03;
inline constexpr std::uint8_t ASIC_DSP_IRQ_REQ = 0x04;
inline constexpr std::uint8_t ASIC_DSP_IRQ_MASK = 0x05;
inline constexpr std::uint8_t ASIC_MCU_IRQ_REQ = 0x06;
inline constexpr std::uint8_t ASIC_MCU_IRQ_MASK = 0x07;
inline constexpr std::uint8_t ASIC_SYS_CTRL = 0x08;      // watchdog value; bit 5 a pending system event
inline constexpr std::uint8_t ASIC_AUDIO_OUT = 0x09;     // bits 0 and 1
inline constexpr std::uint8_t ASIC_ACC_STATUS = 0x0A;    // bit 1 button line, bit 2 accessory present
inline constexpr std::uint8_t ASIC_ACC_CTRL = 0x0B;      // bit 5 hook line
inline constexpr std::uint8_t ASIC_TIMER_CTRL = 0x0C;
inline constexpr std::uint8_t ASIC_VIBRA_BUZZER = 0x0D;  // bit 4 vibra on, bit 5 buzzer on
inline constexpr std::uint8_t ASIC_VIBRA = 0x0E;         // vibra mode and level
inline constexpr std::uint8_t ASIC_BUZZER_LEVEL = 0x0F;
inline constexpr std::uint8_t ASIC_BUZZER_DIV_LO = 0x10;
inline constexpr std::uint8_t ASIC_BUZZER_DIV_HI = 0x11;
inline constexpr std::uint8_t ASIC_BANK2_BASE = 0xF4;
inline constexpr std::size_t ASIC_BANK1_BYTES = ASIC_BANK2_BASE;
inline constexpr std::size_t ASIC_BANK2_BYTES = 0x100 - ASIC_BANK2_BASE;
inline constexpr std::uint8_t ASIC_CLOCK_REGS = ASIC_BANK2_BASE;  // four clock registers
inline constexpr std::size_t ASIC_CLOCK_REG_COUNT = 4;

inline constexpr std::uint8_t ASIC_VIBRA_ON = 1u << 4;
inline constexpr std::uint8_t ASIC_BUZZER_ON = 1u << 5;

// Processor interrupt bits.
inline constexpr std::uint8_t ASIC_IRQ_KEYBOARD = 0;
inline constexpr std::uint8_t ASIC_IRQ_TIMER = 1;
inline constexpr std::uint8_t ASIC_IRQ_POWER = 2;
inline constexpr std::uint8_t ASIC_IRQ_DSP = 4;
inline constexpr std::uint8_t ASIC_IRQ_ACC_BUTTON = 5;
inline constexpr std::uint8_t ASIC_IRQ_ACC_LINE = 6;
inline constexpr std::uint8_t ASIC_IRQ_SYSTEM = 7;

// Timer control bits.
inline constexpr std::uint8_t ASIC_TIMER_RUNNING = 1u << 0;
inline constexpr std::uint8_t ASIC_TIMER_ENABLE = 1u << 1;
inline constexpr std::uint8_t ASIC_TIMER_STOPPED = 1u << 2;

inline constexpr std::uint32_t HW_COUNTER2_LIMIT = 3599999;  // hundredths: 9:59:59.99
inline constexpr std::uintptr_t DEV_MSG_CHARGE_UNIT = 129;
inline constexpr std::uintptr_t DEV_MSG_ACC_BUTTON = 113;
inline constexpr std::uintptr_t DEV_MSG_ACC_LINE = 114;

// The drivers the dispatchers serve. Unset entries do nothing.
struct AsicHooks {
  void (*keyboard)() = nullptr;      // the keyboard driver
  void (*power)() = nullptr;         // the power controller's notification
  void (*dsp)() = nullptr;           // dsp_irq_service
  void (*kernel_timer)() = nullptr;  // the kernel's timer interrupt hooks
};
void asic_hooks_set(const AsicHooks& hooks);

// Whole bytes by offset (either bank).
std::uint8_t asic_reg(std::uint8_t offset);
void asic_reg_set(std::uint8_t offset, std::uint8_t value);

// By field id: mask 0xFF stores whole, another mask shifts the value into place; mask 0 does
// nothing (false, reads 0).
bool asic_field_write(std::uint16_t id, std::uint8_t value);
std::uint8_t asic_field_read(std::uint16_t id);

// Interrupt requests and masks: bits of the request raise, a set mask bit holds a request back.
void asic_mcu_irq_raise(std::uint8_t bit);
void asic_mcu_irq_mask(std::uint8_t bit);
void asic_mcu_irq_unmask(std::uint8_t bit);
void asic_dsp_irq_raise(std::uint8_t bits);
void asic_dsp_irq_unmask(std::uint8_t bits);

std::uint8_t asic_irq_dispatch_mcu();
std::uint8_t asic_irq_dispatch_dsp();
std::uint8_t asic_acc_button_irq();
std::uint8_t asic_acc_line_irq();

// The hardware counters: 1 charge units (counts down from its reload), 2 stopwatch.
void hw_counter_start(std::uint8_t counter);
void hw_counter_stop(std::uint8_t counter);
void hw_counter1_load(std::uint16_t reload);
std::uint16_t hw_counter1_value();
std::uint32_t hw_counter2_value();
void hw_counter2_set(std::uint32_t hundredths);
std::uint8_t hw_counters_running();
void hw_timer_interrupt();

// Hardware start: the clock registers' start values.
void asic_init();
// Tests: every byte back to its state at load.
void asic_reset();
