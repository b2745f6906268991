// Call timers and charges: durations, the life timer, decimal prices, and the advice-of-
// charge engine that counts charging units of the calls from the network's parameters
// e1-e7 and stops the calls at the SIM's ACMmax. UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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
// Digits with at most one point, as typed: the digits' value and the point's place (a negative
// exponent); false for any other character, no digit, or more digits than 32 bits and one
// more hold.
bool decimal_digits_parse(const char* text, std::uint64_t* mantissa, int* exponent);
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

// What the engine reaches: the unit counter (hardware counter 1, counting 10 ms steps down
// from its reload; running out raises event 2802), the calls' unit timers (kernel timers
// 72-75), variable 1818 and whether the inserted SIM is the one used last. The SIM's meters
// are read and written through the SIM server itself.
struct AocHooks {
  void (*counter_start)(std::uint16_t reload) = nullptr;
  std::uint16_t (*counter_value)() = nullptr;
  void (*unit_timer_start)(std::uint8_t index, std::uint16_t ticks) = nullptr;
  void (*unit_timer_stop)(std::uint8_t index) = nullptr;
  bool (*var_read)(std::uint16_t id, std::uint8_t element, std::uint8_t* bytes, std::size_t n) = nullptr;
  bool (*var_write)(std::uint16_t id, std::uint8_t element, const std::uint8_t* bytes, std::size_t n) = nullptr;
  bool (*last_sim)() = nullptr;
};
void aoc_hooks_set(const AocHooks& hooks);

inline constexpr std::uint16_t VAR_AOC_FLUSHED = 1818;
inline constexpr std::uint16_t AOC_COUNTER_RELOAD = 0xFFFF;

struct AocEngine {
  std::array<AocCall, 4> call{};
  std::uint32_t flushed = 0;  // variable 1818, element 0: units already added to the ACM
  bool flush_due = false;
  bool flush_armed = false;      // the display tick lets the next step flush at once
  std::uint8_t display_ticks = 0;  // towards the fifth display tick
  std::uint32_t wraps = 0;       // runs of the unit counter since it was started
  std::uint8_t warning = 0;      // the low-units warning: 0 none, 1 given, 2 given at 0 left
};
extern AocEngine Aoc;

void aoc_reset();
// The SIM is ready: ACMmax and the price read into UI words 133 and 132, the calls' charging
// state cleared, 1818 and word 107 cleared unless the SIM is the one used last; raises 2205
// and 2200.
void aoc_init();
// A call connects with the network's parameters (slot 1..4).
void aoc_call_start(std::uint8_t slot, const AocParams& params);
void aoc_params_apply(std::uint8_t slot, const AocParams& params);
void aoc_step(std::uint8_t index);
void aoc_call_resume(std::uint8_t index);  // the unit timer of call index expired (2805-2808)
void aoc_call_clear(std::uint8_t slot);
// The unit counter ran out (event 2802): it starts again and its run is counted.
void aoc_counter_wrap();
std::uint32_t aoc_units_total();
void aoc_acm_flush();
// Units left under ACMmax, counting the units not yet added to the ACM.
std::uint32_t aoc_units_left();
// Units for display: kind 0 the last call, 1 the line's ACM, 4 the units left under ACMmax;
// each with the units not yet added while calls are charged.
inline constexpr std::uint8_t AOC_UNITS_LAST = 0, AOC_UNITS_ACM = 1, AOC_UNITS_LEFT = 4;
std::uint32_t aoc_units_get(std::uint8_t line, std::uint8_t kind);
// SIM results of the ACM requests (the ACM increment's answer, event 5128).
void aoc_sim_result(std::uint8_t code);
// Soft indicator 15: the units or the cost of the current line, framed as highlighted when few
// units are left.
void aoc_cost_display_update();
// The charge display's tick (timer 88): the display, and the flush throttle every fifth tick.
void aoc_display_tick();
// Resetting the costs: the charging state and 1818 cleared, the line's ACM set to 0; the SIM
// (or, without advice of charge, this function) answers 130 on event 5117.
void aoc_acm_reset(std::uint8_t line);
bool aoc_line_supported(std::uint8_t line);
// A new cost limit: the last call's units (1818) start again from 0.
void aoc_last_call_clear();

// The SIM's price per unit. Its 32-bit word holds, in the low 16 bits, the GSM price bytes:
// bits 15-8 the high 8 bits of the 12-bit elementary price, bits 3-0 its low 4 bits, bit 4 the
// exponent's sign (1 negative) and bits 7-5 its size. A price is valid with a mantissa of
// 1-4095 and an exponent of -3 to 3.
inline constexpr int PRICE_EXPONENT_MIN = -3, PRICE_EXPONENT_MAX = 3;
std::uint32_t price_word(Decimal price);
bool price_from_word(std::uint32_t word, Decimal* price);
// The price brought into the valid range without changing its value (trailing zeros moved
// into the exponent or out of it); false when it cannot be.
bool price_normalize(Decimal* price);
// The SIM's price and currency (three characters); false when the price is not valid.
bool price_read(Decimal* price, char currency[4]);
// Meter mode: true when PIN2 guards the meters; false when the mode cannot be read.
bool aoc_pin2_needed(bool* needed);
// A decimal as text with the given number of decimals (truncated), as "1173.25".
std::string decimal_text(Decimal d, unsigned decimals);
// The cost of a number of units as shown: the currency, a blank and the amount when the price
// is valid and UI word 132 is 1, else the units.
std::string aoc_cost_text(std::uint32_t units);
// The menu value of event 2205: kind 0 the last call, 1 all calls, for the current line.
bool aoc_menu_cost_text(std::uint8_t kind, char* out, std::size_t capacity);
