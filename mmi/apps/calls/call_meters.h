// Call timers and charges: durations, the life timer, decimal prices, and the advice-of-
// charge engine that counts charging units of the calls from the network's parameters
// e1-e7 and stops the calls at the SIM's ACMmax. UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// {hours 0-99, minutes, seconds}; hours wrap at 100.
struct Duration {
  std::uint8_t hours = 0, minutes = 0, seconds = 0;
  bool operator==(const Duration&) const = default;
};
Duration duration_add(Duration d, std::uint32_t seconds);
Duration duration_sub(Duration d, Duration minus);
// {16-bit hours, minutes, seconds}; stops at 9999:59:59.
struct LifeTimer {
  std::uint16_t hours = 0;
  std::uint8_t minutes = 0, seconds = 0;
  bool operator==(const LifeTimer&) const = default;
};
inline constexpr std::uint16_t LIFE_TIMER_HOURS_MAX = 9999;
LifeTimer life_timer_add(LifeTimer t, std::uint32_t seconds);

// A decimal number mantissa × 10^exponent.
struct Decimal {
  std::uint32_t mantissa = 0;
  std::int8_t exponent = 0;
  bool operator==(const Decimal&) const = default;
};
// False when the product would not fit 32 bits.
bool decimal_multiply(Decimal a, Decimal b, Decimal* out);
bool decimal_divide(Decimal a, Decimal b, Decimal* out);
// The price per unit the SIM stores: a mantissa of at most 4095 (rounded), not 0; false
// (nothing to store) for a text that is no positive decimal or cannot be represented.
inline constexpr std::uint32_t PRICE_MANTISSA_MAX = 4095;
bool price_parse(const char* text, Decimal* price);

// ---- advice of charge ----

// Charge parameters {presence flags, e1..e7}: e1, e4 in tenths of a unit, e2, e7 in tenths
// of a second, e3 a factor in hundredths.
struct AocParams {
  std::uint16_t flags = 0;
  std::array<std::uint16_t, 7> e{};  // e[0] is e1
};
bool aoc_params_chargeable(const AocParams& p);

enum AocState : std::uint8_t {
  AOC_IDLE = 0,
  AOC_STARTING = 1,
  AOC_INITIAL_TIME = 2,
  AOC_INTERVALS = 3,
  AOC_INITIAL_UNITS = 4,
  AOC_NEW_PARAMS = 5,
  AOC_LIMIT = 6,
};

struct AocCall {
  AocParams active{};
  AocParams next{};
  std::uint16_t e2 = 0, e4 = 0, e7 = 0;  // aoc_time
  std::uint8_t state = AOC_IDLE;
  bool charging = false;
  std::uint32_t units = 0;   // thousandths
  std::uint8_t overflow = 0; // each worth AOC_OVERFLOW_UNITS
  std::uint32_t stamp = 0;   // the unit counter's running count at the last step
  std::uint32_t intervals = 0;
  std::uint32_t timer_rest = 0;
};
inline constexpr std::uint32_t AOC_OVERFLOW_UNITS = 4294967;
inline constexpr std::uint32_t ACM_MAX_VALUE = 0xFFFFFF;

// What the engine reaches: the unit counter (10 ms counts since it started, never wrapping
// here: the caller adds its wraps), the calls' unit timers, the SIM's meters.
struct AocHooks {
  std::uint32_t (*counter_elapsed)() = nullptr;
  void (*unit_timer_start)(std::uint8_t index, std::uint16_t ticks) = nullptr;
  void (*unit_timer_stop)(std::uint8_t index) = nullptr;
  // The SIM's ACM of line 0 and ACMmax (0: none).
  std::uint32_t (*acm)() = nullptr;
  std::uint32_t (*acm_max)() = nullptr;
  void (*acm_increment)(std::uint32_t units) = nullptr;
};
void aoc_hooks_set(const AocHooks& hooks);

struct AocEngine {
  std::array<AocCall, 4> call{};
  std::uint32_t flushed = 0;  // variable 1818, element 0: units already added to the ACM
  bool flush_due = false;
};
extern AocEngine Aoc;

void aoc_reset();
// A call connects with the network's parameters (slot 1..4).
void aoc_call_start(std::uint8_t slot, const AocParams& params);
void aoc_params_apply(std::uint8_t slot, const AocParams& params);
void aoc_step(std::uint8_t index);
void aoc_call_resume(std::uint8_t index);  // the unit timer of call index expired
void aoc_call_clear(std::uint8_t slot);
std::uint32_t aoc_units_total();
void aoc_acm_flush();
// Units left under ACMmax, counting the units not yet added to the ACM.
std::uint32_t aoc_units_left();
