/*
 * Keeps the stopwatch's key state beside counter 2, which holds the hundredths, and passes charge
 * units to counter 1. A key is armed, then captured, and the capture leaves a pending code that
 * confirm or bounce settles. Kernel ticks drive both counters through timer interrupts. The
 * functions share one state without a lock, so they must be called on one thread.
 */
#include "platform/drivers/stopwatch.h"

#include "platform/drivers/asic.h"
#include "platform/drivers/dsp_if.h"
#include "platform/drivers/power_up.h"
#include "platform/kernel/os_config.h"
#include "platform/kernel/os_trace.h"

namespace {

constexpr std::uint16_t kTraceAocStart = 28004, kTraceAocStop = 28005, kTraceAocValue = 28006;
constexpr std::uint16_t kTraceModeNormal = 27992, kTraceModeYes = 30724, kTraceModeNo = 30725;

struct Action {
  std::uint8_t enable = 0;
  std::uint8_t key = SW_KEY_NONE;
};

// run is 0 after a reset, 1 when halted and 2 when running. pending names the captured action: 0
// none, 1 start, 2 stop, 3 split.
struct Stopwatch {
  std::uint32_t base = 0, saved_base = 0, captured = 0;
  std::uint8_t run = 0, run_at_capture = 0, pending = 0, capture_enable = 0;
  Action start, stop, split;
  std::uint8_t split_clear = 0;
};
Stopwatch g;
// Kept apart from g, so resetting the stopwatch does not disturb the timing of counter 1.
unsigned g_carry_ms = 0;

bool full() { return hw_counter2_value() >= HW_COUNTER2_LIMIT; }

}  // namespace

void hw_stopwatch_reset() {
  g = Stopwatch{};
  hw_counter2_set(0);
}

void hw_stopwatch_run(std::uint8_t clear) {
  if (clear == 1) hw_counter2_set(0);
  // The counter starts even when all five tries are refused.
  for (int i = 0; i < SW_DSP_READ_TRIES && dsp_audio_reg_set(49, 0, true) == 0; ++i) {
  }
  hw_counter_start(2);
  g.run = 2;
}

void hw_stopwatch_halt() {
  hw_counter_stop(2);
  g.run = 1;
}

void hw_stopwatch_clear() { hw_counter2_set(0); }
std::uint32_t hw_stopwatch_read() { return hw_counter2_value(); }
void hw_stopwatch_base_set() { g.base = hw_counter2_value(); }
std::uint32_t hw_stopwatch_base_get() { return g.base; }

std::uint8_t hw_stopwatch_state_get() {
  if (g.run == 2) return SW_STATE_RUNNING;
  const std::uint32_t c = hw_counter2_value();
  return c == 0 ? SW_STATE_ZERO : c < HW_COUNTER2_LIMIT ? SW_STATE_HALTED : SW_STATE_FULL;
}

// At the limit a start is refused with 0, and one armed earlier is disarmed.
std::uint8_t hw_stopwatch_start_key_set(std::uint8_t enable, std::uint8_t key) {
  if (full()) {
    g.start.enable = 0;
    return 0;
  }
  g.start = {enable, key};
  return key;
}

void hw_stopwatch_end_key_set(std::uint8_t enable, std::uint8_t key) {
  if (full()) {
    g.stop.enable = 0;
    return;
  }
  g.stop = {enable, key};
}

std::uint8_t hw_stopwatch_split_key_set(std::uint8_t enable, std::uint8_t key, std::uint8_t clear) {
  if (full()) {
    g.split.enable = 0;
    return 0;
  }
  g.split = {enable, key};
  // Bounce reads this as well as capture, so changing it between the two would change what is
  // undone.
  g.split_clear = clear;
  return key;
}

bool hw_stopwatch_key_armed() { return g.start.enable || g.stop.enable || g.split.enable; }

// The first match wins in the order start, stop, split, and the action disarms itself. A stop only
// notes the value and lets the counter run, so a bounce has no lost time to restore.
void hw_stopwatch_key_capture(std::uint8_t key) {
  if (!g.capture_enable) return;
  const std::uint32_t now = hw_counter2_value();
  if (g.start.enable && g.start.key == key) {
    g.captured = now;
    g.run_at_capture = g.run;
    g.pending = 1;
    hw_stopwatch_run(0);
    g.start.enable = 0;
  } else if (g.stop.enable && g.stop.key == key) {
    g.captured = now;
    g.stop.enable = 0;
    g.run_at_capture = g.run;
    g.pending = 2;
  } else if (g.split.enable && g.split.key == key) {
    g.captured = now;
    g.saved_base = g.base;
    g.run_at_capture = g.run;
    g.pending = 3;
    g.base = now;
    if (g.split_clear) hw_counter2_set(0);
    g.split.enable = 0;
  }
}

void hw_stopwatch_key_confirm() {
  if (g.pending == 2) {
    // Halted first, so the captured value cannot be counted past. Start and split already took
    // effect at capture.
    hw_stopwatch_halt();
    hw_counter2_set(g.captured);
  }
  g.pending = 0;
}

void hw_stopwatch_key_bounce() {
  switch (g.pending) {
    case 1:
      hw_stopwatch_halt();
      hw_counter2_set(g.captured);
      g.start.enable = 1;
      break;
    case 2: g.stop.enable = 1; break;
    case 3: {
      g.split.enable = 1;
      g.base = g.saved_base;
      if (g.split_clear) {
        // The counting since the capture stays; the limit holds as in the hardware.
        const std::uint64_t sum = std::uint64_t{hw_counter2_value()} + g.captured;
        hw_counter2_set(sum < HW_COUNTER2_LIMIT ? static_cast<std::uint32_t>(sum) : HW_COUNTER2_LIMIT);
      }
      break;
    }
    default: break;
  }
  g.pending = 0;
}

void hw_stopwatch_key_enable() { g.capture_enable = 1; }
void hw_stopwatch_key_disable() { g.capture_enable = 0; }

void hw_stopwatch_max_reached() {
  hw_stopwatch_halt();
  g.start.enable = g.stop.enable = g.split.enable = 0;
  // Without this, a later confirm would overwrite the full counter with the captured value.
  g.pending = 0;
}

void aoc_timer_start(std::uint16_t count) {
  mcu_trace(kTraceAocStart);
  hw_counter_stop(1);
  hw_counter1_load(count);
  hw_counter_start(1);
}

void aoc_timer_stop() {
  mcu_trace(kTraceAocStop);
  hw_counter_stop(1);
}

std::uint16_t aoc_timer_value() {
  mcu_trace(kTraceAocValue);
  return hw_counter1_value();
}

void hw_counters_clear() {
  hw_counter_stop(1);
  hw_counter_stop(2);
}

bool phone_mode_normal() {
  mcu_trace(kTraceModeNormal);
  const bool normal = phone_mode_normal_test();
  mcu_trace(normal ? kTraceModeYes : kTraceModeNo);
  return normal;
}

void hw_timer_phase_reset() { g_carry_ms = 0; }

void hw_counter_tick() {
  if (hw_counters_running() == 0) {
    g_carry_ms = 0;
    return;
  }
  g_carry_ms += OS_PHONE_MS_PER_TICK;
  // With 24 ms ticks the first gives two interrupts and carries 4 ms, and the third gives three.
  // The running test is repeated because an interrupt can stop the last counter.
  while (g_carry_ms >= HW_TIMER_PERIOD_MS && hw_counters_running() != 0) {
    g_carry_ms -= HW_TIMER_PERIOD_MS;
    hw_timer_interrupt();
  }
}
