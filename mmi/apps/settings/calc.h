// The calculator's numbers as text, its keys and events, and the currency conversion with the
// exchange rate of setting 1869. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t CALC_INPUT_MAX = 9;     // characters typed into one number
inline constexpr std::size_t CALC_RESULT_MAX = 10;   // characters of a result, sign apart
inline constexpr std::size_t CALC_PRECISE_MAX = 18;  // the same in the precise mode
inline constexpr std::size_t CALC_TEXT_BYTES = CALC_PRECISE_MAX + 4;  // a carried digit, sign, terminator
using CalcText = std::array<char, CALC_TEXT_BYTES>;
inline constexpr double CALC_MAGNITUDE_MAX = 999999999.0;
inline constexpr std::int32_t CALC_RATE_VAR = 1869;

enum CalcStatus : std::uint8_t { CALC_OK = 1, CALC_DIVIDE_BY_ZERO = 2, CALC_OVERFLOW = 3 };
enum CalcOperator : std::uint8_t { CALC_ADD = 1, CALC_SUBTRACT = 2, CALC_MULTIPLY = 3, CALC_DIVIDE = 4 };
enum CalcState : std::uint8_t {
  CALC_START = 1,
  CALC_FIRST = 2,
  CALC_OPERATOR = 3,
  CALC_SECOND = 4,
  CALC_RESULT = 5,
};
// Notes of the calculator.
inline constexpr std::uint16_t CALC_TEXT_DIVIDE_BY_ZERO = 520;
inline constexpr std::uint16_t CALC_TEXT_OVERFLOW = 526;
inline constexpr std::uint16_t CALC_TEXT_AMOUNT_INVALID = 713;
inline constexpr std::uint16_t CALC_TEXT_RATE_SAVED = 527;

// A strict number: an optional leading '-', digits and at most one '.', at least one digit.
bool calc_parse(const char* text, double* value);
// The display form of value (status CALC_OVERFLOW beyond 999,999,999, out untouched).
CalcStatus calc_format(double value, bool precise, CalcText* out);
// first op second, written over second in the display form; second stays on an error.
CalcStatus calc_operate(const char* first, CalcText* second, std::uint8_t op);
void calc_negate(CalcText* display);
bool calc_has_no_point(const char* text);
void calc_trim(char* text);
char calc_operator_symbol(std::uint8_t op);

// '*' and '.' become '.'; false for a second point, '#', '+', 'p', 'w', or a value of zero.
bool currency_amount_check(char* text);
// direction 1: amount * rate, 0: amount / rate; the result replaces the amount.
CalcStatus currency_convert(CalcText* amount, const char* rate, std::uint8_t direction);
// The rate of setting 1869; false when it cannot be read or is not a number above zero.
bool currency_rate_read(CalcText* rate);
// The text the rate entry starts with: the rate, or its inverse in the precise mode; "" when
// no rate is set.
void currency_rate_entry_text(bool inverse, CalcText* out);
// Stores an entered rate (inverted back when entered as the inverse); false when the text is
// not a number above zero, and nothing is written then.
bool currency_rate_store(const char* entered, bool inverse);

// The calculator of application 132.
struct Calculator {
  CalcText display{};
  CalcText first{};
  std::uint8_t op = CALC_ADD;
  std::uint8_t state = CALC_START;
};
void calc_reset(Calculator* c);
// A key of event 202 ('0'-'9', '#', '*'). Answers the note text to show (0 for none).
std::uint16_t calc_key(Calculator* c, char key);
// The clear key (860).
void calc_clear(Calculator* c);
// Events 4300 (with the operator), 4301, 4307, 4304 and 4305. Answers the note text, or 0.
std::uint16_t calc_event(Calculator* c, std::uint16_t code, std::uint8_t argument);
