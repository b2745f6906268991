// The stopwatch and the charge-unit counter over the ASIC's hardware counters 2 and 1, and the
// stopwatch's key actions: the device task captures the counter at a key's interrupt, then
// confirms the action once the key is debounced or undoes it when the key bounced. Phone fiber
// thread (task code and the interrupt path).
#pragma once

#include <cstdint>

// Stopwatch states of hw_stopwatch_state_get.
inline constexpr std::uint8_t SW_STATE_ZERO = 0;
inline constexpr std::uint8_t SW_STATE_HALTED = 1;
inline constexpr std::uint8_t SW_STATE_RUNNING = 2;
inline constexpr std::uint8_t SW_STATE_FULL = 3;
inline constexpr std::uint8_t SW_KEY_NONE = 62;
// The DSP mode word is read before each start; a refused read is tried this often.
inline constexpr int SW_DSP_READ_TRIES = 5;
// Phone milliseconds per hardware timer interrupt: one hundredth of the stopwatch.
inline constexpr unsigned HW_TIMER_PERIOD_MS = 10;

void hw_stopwatch_reset();
void hw_stopwatch_run(std::uint8_t clear);
void hw_stopwatch_halt();
void hw_stopwatch_clear();
std::uint32_t hw_stopwatch_read();
void hw_stopwatch_base_set();
std::uint32_t hw_stopwatch_base_get();
std::uint8_t hw_stopwatch_state_get();
std::uint8_t hw_stopwatch_start_key_set(std::uint8_t enable, std::uint8_t key);
void hw_stopwatch_end_key_set(std::uint8_t enable, std::uint8_t key);
std::uint8_t hw_stopwatch_split_key_set(std::uint8_t enable, std::uint8_t key, std::uint8_t clear);
bool hw_stopwatch_key_armed();
void hw_stopwatch_key_capture(std::uint8_t key);
void hw_stopwatch_key_confirm();
void hw_stopwatch_key_bounce();
void hw_stopwatch_key_enable();
void hw_stopwatch_key_disable();
// The hardware timer interrupt, when the counter reaches its limit: halted, all disarmed.
void hw_stopwatch_max_reached();

// Charge units: counter 1 counts down one per interrupt; at 0 the device task gets message 129.
void aoc_timer_start(std::uint16_t count);
void aoc_timer_stop();
std::uint16_t aoc_timer_value();

// Both counters stopped (wake-up and remote function 3).
void hw_counters_clear();
// The PC link's mode test: true in normal modes.
bool phone_mode_normal();

// The kernel tick (interrupt level): while a counter runs, one hardware timer interrupt per
// 10 ms of phone time, the remainder carried to the next tick.
void hw_counter_tick();
// The timer starts a fresh period when a counter starts with none running.
void hw_timer_phase_reset();
