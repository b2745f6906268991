#include "platform/drivers/asic.h"

#include <array>

#include "platform/drivers/hw_kbd.h"
#include "platform/drivers/stopwatch.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_task.h"

namespace {

std::array<std::uint8_t, ASIC_BANK1_BYTES> g_bank1{};
std::array<std::uint8_t, ASIC_BANK2_BYTES> g_bank2{};
AsicHooks g_hooks;

constexpr std::array<std::uint8_t, ASIC_CLOCK_REG_COUNT> kClockStart = {207, 32, 32, 128};

constexpr std::uint8_t kCounter1 = 1u << 0, kCounter2 = 1u << 1;
std::uint8_t g_running = 0;
std::uint16_t g_counter1 = 0;
std::uint32_t g_counter2 = 0;

std::uint8_t& reg(std::uint8_t offset) {
  return offset >= ASIC_BANK2_BASE ? g_bank2[offset - ASIC_BANK2_BASE] : g_bank1[offset];
}

template <typename F>
void call(F f) {
  if (f) f();
}

constexpr std::uint8_t bit(std::uint8_t n) { return static_cast<std::uint8_t>(1u << n); }

std::uint8_t pending(std::uint8_t req, std::uint8_t mask) { return static_cast<std::uint8_t>(reg(req) & ~reg(mask)); }

}  // namespace

void asic_hooks_set(const AsicHooks& hooks) { g_hooks = hooks; }

std::uint8_t asic_reg(std::uint8_t offset) { return reg(offset); }
void asic_reg_set(std::uint8_t offset, std::uint8_t value) { reg(offset) = value; }

bool asic_field_write(std::uint16_t id, std::uint8_t value) {
  const auto mask = static_cast<std::uint8_t>(id & 0xFF);
  const auto offset = static_cast<std::uint8_t>(id >> 8);
  if (mask == 0) return false;
  if (mask == 0xFF) {
    reg(offset) = value;
    return true;
  }
  // A masked write is a read-modify-write that an interrupt must not split.
  os_int_lock();
  const auto bits = static_cast<std::uint8_t>((value << __builtin_ctz(mask)) & mask);
  reg(offset) = static_cast<std::uint8_t>((reg(offset) & ~mask) | bits);
  os_int_unlock();
  return true;
}

std::uint8_t asic_field_read(std::uint16_t id) {
  const auto mask = static_cast<std::uint8_t>(id & 0xFF);
  if (mask == 0) return 0;
  return static_cast<std::uint8_t>((reg(static_cast<std::uint8_t>(id >> 8)) & mask) >> __builtin_ctz(mask));
}

void asic_mcu_irq_raise(std::uint8_t n) { reg(ASIC_MCU_IRQ_REQ) |= bit(n); }
void asic_mcu_irq_mask(std::uint8_t n) { reg(ASIC_MCU_IRQ_MASK) |= bit(n); }
void asic_mcu_irq_unmask(std::uint8_t n) { reg(ASIC_MCU_IRQ_MASK) &= static_cast<std::uint8_t>(~bit(n)); }
void asic_dsp_irq_raise(std::uint8_t bits) { reg(ASIC_DSP_IRQ_REQ) |= bits; }
void asic_dsp_irq_unmask(std::uint8_t bits) { reg(ASIC_DSP_IRQ_MASK) &= static_cast<std::uint8_t>(~bits); }

std::uint8_t asic_acc_button_irq() {
  asic_mcu_irq_mask(ASIC_IRQ_ACC_BUTTON);
  os_msg_send_urgent(DEV_TASK, DEV_MSG_ACC_BUTTON);
  return 1;
}

std::uint8_t asic_acc_line_irq() {
  asic_mcu_irq_mask(ASIC_IRQ_ACC_LINE);
  os_msg_send_urgent(DEV_TASK, DEV_MSG_ACC_LINE);
  return 1;
}

std::uint8_t asic_irq_dispatch_mcu() {
  constexpr std::uint8_t kAudioClockHold = 1u << 4, kAudioClock = 1u << 3, kSystemEvent = 1u << 5;
  if ((reg(ASIC_CLOCK_CTRL) & kAudioClockHold) == 0) reg(ASIC_CLOCK_CTRL) &= static_cast<std::uint8_t>(~kAudioClock);
  for (;;) {
    const std::uint8_t p = pending(ASIC_MCU_IRQ_REQ, ASIC_MCU_IRQ_MASK);
    if (p == 0) {
      if ((reg(ASIC_SYS_CTRL) & kSystemEvent) == 0) return 1;
      reg(ASIC_SYS_CTRL) = 64;
      continue;
    }
    const auto n = static_cast<std::uint8_t>(__builtin_ctz(p));
    reg(ASIC_MCU_IRQ_REQ) &= static_cast<std::uint8_t>(~bit(n));
    switch (n) {
      case ASIC_IRQ_KEYBOARD: call(g_hooks.keyboard); break;
      case ASIC_IRQ_POWER: call(g_hooks.power); break;
      case ASIC_IRQ_DSP: call(g_hooks.dsp); break;
      case ASIC_IRQ_ACC_BUTTON: asic_acc_button_irq(); break;
      case ASIC_IRQ_ACC_LINE: asic_acc_line_irq(); break;
      default: break;  // the timer's and the system's bits need nothing further
    }
  }
}

std::uint8_t asic_irq_dispatch_dsp() {
  constexpr std::uint8_t kMailbox = 1u << 1, kTimers = (1u << 4) | (1u << 5);
  bool served = false;
  for (;;) {
    const std::uint8_t p = pending(ASIC_DSP_IRQ_REQ, ASIC_DSP_IRQ_MASK);
    if (p == 0) break;
    served = true;
    const auto b = static_cast<std::uint8_t>(p & -p);
    reg(ASIC_DSP_IRQ_REQ) &= static_cast<std::uint8_t>(~b);
    if (b == kMailbox)
      reg(ASIC_DSP_IRQ_MASK) |= kMailbox;
    else if (b & kTimers)
      call(g_hooks.kernel_timer);
  }
  const std::uint8_t t = reg(ASIC_TIMER_CTRL);
  if (!served && (t & ASIC_TIMER_RUNNING) && !(t & ASIC_TIMER_STOPPED)) hw_timer_interrupt();
  return 1;
}

void hw_counter_start(std::uint8_t counter) {
  const std::uint8_t b = counter == 1 ? kCounter1 : counter == 2 ? kCounter2 : 0;
  if (b == 0) return;
  if (g_running == 0) {
    reg(ASIC_TIMER_CTRL) = ASIC_TIMER_RUNNING | ASIC_TIMER_ENABLE;
    hw_timer_phase_reset();
  }
  g_running |= b;
}

void hw_counter_stop(std::uint8_t counter) {
  const std::uint8_t b = counter == 1 ? kCounter1 : counter == 2 ? kCounter2 : 0;
  if (b == 0 || (g_running & b) == 0) return;
  g_running &= static_cast<std::uint8_t>(~b);
  if (g_running == 0) reg(ASIC_TIMER_CTRL) = ASIC_TIMER_STOPPED;
}

void hw_counter1_load(std::uint16_t reload) { g_counter1 = reload; }
std::uint16_t hw_counter1_value() { return g_counter1; }
std::uint32_t hw_counter2_value() { return g_counter2; }
void hw_counter2_set(std::uint32_t hundredths) { g_counter2 = hundredths; }
std::uint8_t hw_counters_running() { return g_running; }

void hw_timer_interrupt() {
  reg(ASIC_TIMER_CTRL) |= ASIC_TIMER_RUNNING;
  if (g_running & kCounter1) {
    if (g_counter1 > 0) --g_counter1;
    if (g_counter1 == 0) {
      hw_counter_stop(1);
      os_msg_send(DEV_TASK, DEV_MSG_CHARGE_UNIT);
    }
  }
  if (g_running & kCounter2) {
    if (g_counter2 < HW_COUNTER2_LIMIT) ++g_counter2;
    if (g_counter2 >= HW_COUNTER2_LIMIT) hw_stopwatch_max_reached();
  }
}

void asic_init() {
  for (std::size_t i = 0; i < kClockStart.size(); ++i) g_bank2[ASIC_CLOCK_REGS - ASIC_BANK2_BASE + i] = kClockStart[i];
}

void asic_reset() {
  g_bank1 = {};
  g_bank2 = {};
  g_hooks = {};
  g_running = 0;
  g_counter1 = 0;
  g_counter2 = 0;
}
