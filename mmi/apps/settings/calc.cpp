/*
 * Calculates on decimal texts: operands are parsed to double, combined, and formatted back to a
 * short rounded text, so a chain of operations continues from the figure on the display. Keys, the
 * clear key and menu events move a Calculator through its states, and a failed operation answers a
 * note text while the operands and the state stay as they were. The currency functions share the
 * same parser and formatter and read the rate from its setting each time it is needed.
 */
#include "mmi/apps/settings/calc.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/pmm/ee_var.h"

namespace {

// The scaled magnitude stops growing here: its integer part then holds 9 or 10 digits, which a
// 32-bit word of the handset held.
constexpr double kScaleStop = 214748364.0;
constexpr int kPlaces = 9;
constexpr int kPlacesPrecise = 17;
constexpr std::size_t kRateBytes = 18;

// Text beyond 21 characters is cut so that the terminator fits. Bytes after the terminator keep
// their old contents.
void copy(CalcText* out, const std::string& s) {
  const std::size_t n = std::min(s.size(), out->size() - 1);
  std::memcpy(out->data(), s.data(), n);
  (*out)[n] = '\0';
}

// Removes trailing fraction zeros and a point left alone at the end.
void trim(std::string* s) {
  // Without a point the zeros belong to the integer: 100 must not become 1.
  if (s->find('.') == std::string::npos) return;
  while (!s->empty() && s->back() == '0') s->pop_back();
  if (!s->empty() && s->back() == '.') s->pop_back();
}

// Cuts s to max characters; a cut fraction rounds half up on its first dropped digit,
// carrying through nines and the point.
void cut(std::string* s, std::size_t max) {
  if (s->size() <= max) return;
  const std::size_t point = s->find('.');
  // Read before the resize drops the character. Rounding needs the point inside the kept part,
  // since otherwise the dropped digits belong to the integer.
  const bool round_up = point != std::string::npos && point < max && (*s)[max] >= '5';
  s->resize(max);
  if (!round_up) return;
  std::size_t i = s->size();
  // With max 10, 0.999999999 keeps 0.99999999 and drops a 9: the nines turn to 0, the point is
  // skipped and the leading 0 becomes 1, giving 1.00000000.
  while (i > 0) {
    --i;
    char& c = (*s)[i];
    if (c == '.') continue;
    if (c < '9') {
      ++c;
      return;
    }
    c = '0';
  }
  // Reached when every kept digit was a 9: 9.96 cut to 3 characters becomes 0.0 and then 10.0, one
  // character over max. CALC_TEXT_BYTES has room for it.
  s->insert(s->begin(), '1');
}

std::size_t length(const CalcText& t) { return std::strlen(t.data()); }

}  // namespace

// The characters are checked first because strtod alone would also take exponents, hex, spaces and
// "inf". "5." and ".5" pass; "", "-" and "." do not. A refused character leaves value unwritten.
bool calc_parse(const char* text, double* value) {
  if (text == nullptr) return false;
  const char* p = text;
  if (*p == '-') ++p;
  bool digit = false, point = false;
  for (const char* q = p; *q != '\0'; ++q) {
    if (*q >= '0' && *q <= '9') {
      digit = true;
    } else if (*q == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  *value = std::strtod(text, nullptr);
  return std::isfinite(*value);
}

CalcStatus calc_format(double value, bool precise, CalcText* out) {
  // NaN compares false with everything, so the magnitude check below would let it through.
  if (!std::isfinite(value)) return CALC_OVERFLOW;
  double m = std::fabs(value);
  if (m > CALC_MAGNITUDE_MAX) return CALC_OVERFLOW;
  const int max_places = precise ? kPlacesPrecise : kPlaces;
  int places = 0;
  // Scales by tens to get the significant digits as one integer: 12.5 stops at 1250000000 with 8
  // places, which becomes 12.50000000 and then 12.5. From 214748364 up no fraction place is left.
  while (m < kScaleStop && places < max_places) {
    m *= 10.0;
    ++places;
  }
  // The scaled value is rounded, not cut: a binary fraction such as 0.0000123 would otherwise
  // show its representation error in the last place.
  std::string digits = std::to_string(static_cast<unsigned long long>(std::floor(m + 0.5)));
  std::string s;
  if (digits == "0") {
    s = "0";
  } else {
    // Pads so that one digit stands before the point: 0.0000123 scales to 12300 with 9 places, and
    // five zeros make it 0000012300, split as 0 and 000012300.
    if (digits.size() <= static_cast<std::size_t>(places)) digits.insert(0, places + 1 - digits.size(), '0');
    s = digits.substr(0, digits.size() - places);
    if (places > 0) s += "." + digits.substr(digits.size() - places);
    trim(&s);
  }
  // Cut before the sign is added, so that a minus costs no digit. The second trim removes zeros
  // that cutting or carrying brought to the end.
  cut(&s, precise ? CALC_PRECISE_MAX : CALC_RESULT_MAX);
  trim(&s);
  // Compared after rounding, so a tiny negative value shows 0 and not -0.
  if (value < 0 && s != "0") s.insert(s.begin(), '-');
  copy(out, s);
  return CALC_OK;
}

// An operand that does not parse counts as 0, which as a divisor gives CALC_DIVIDE_BY_ZERO. An
// unknown operator answers CALC_OK and leaves second as it is.
CalcStatus calc_operate(const char* first, CalcText* second, std::uint8_t op) {
  double a = 0, b = 0;
  if (!calc_parse(first, &a)) a = 0;
  if (!calc_parse(second->data(), &b)) b = 0;
  double r = 0;
  switch (op) {
    case CALC_ADD: r = a + b; break;
    case CALC_SUBTRACT: r = a - b; break;
    case CALC_MULTIPLY: r = a * b; break;
    case CALC_DIVIDE:
      if (b == 0) return CALC_DIVIDE_BY_ZERO;
      r = a / b;
      break;
    default: return CALC_OK;
  }
  CalcText result{};
  const CalcStatus status = calc_format(r, false, &result);
  if (status == CALC_OK) *second = result;
  return status;
}

// The display is reformatted, so a typed "1.50" becomes "-1.5"; "0" stays "0".
void calc_negate(CalcText* display) {
  double v = 0;
  if (!calc_parse(display->data(), &v)) return;
  CalcText result{};
  if (calc_format(-v, false, &result) == CALC_OK) *display = result;
}

bool calc_has_no_point(const char* text) { return std::strchr(text, '.') == nullptr; }

void calc_trim(char* text) {
  std::string s(text);
  trim(&s);
  std::memcpy(text, s.c_str(), s.size() + 1);
}

char calc_operator_symbol(std::uint8_t op) {
  switch (op) {
    case CALC_SUBTRACT: return '-';
    case CALC_MULTIPLY: return '*';
    case CALC_DIVIDE: return '/';
    default: return '+';
  }
}

// Points are replaced in place, so the text may be changed even when the answer is false. "12*5"
// becomes 12.5; other stray characters are refused by calc_parse.
bool currency_amount_check(char* text) {
  int points = 0;
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == '*' || *p == '.') {
      *p = '.';
      ++points;
    } else if (*p == '#' || *p == '+' || *p == 'p' || *p == 'w') {
      return false;
    }
  }
  double v = 0;
  return points <= 1 && calc_parse(text, &v) && v != 0;
}

CalcStatus currency_convert(CalcText* amount, const char* rate, std::uint8_t direction) {
  double a = 0, r = 0;
  if (!calc_parse(amount->data(), &a)) return CALC_OVERFLOW;
  if (!calc_parse(rate, &r) || r <= 0) return CALC_DIVIDE_BY_ZERO;
  CalcText result{};
  // With a rate of 1.25 an amount of 100 becomes 125 in direction 1 and 80 otherwise.
  const CalcStatus status = calc_format(direction == 1 ? a * r : a / r, false, &result);
  if (status == CALC_OK) *amount = result;
  return status;
}

bool currency_rate_read(CalcText* rate) {
  // One byte longer than the setting, so that a setting filled to its last byte still ends in a
  // terminator.
  std::array<char, kRateBytes + 1> bytes{};
  if (!ee_var_read(bytes.data(), kRateBytes, CALC_RATE_VAR)) return false;
  bytes[kRateBytes] = '\0';
  double v = 0;
  // An erased or damaged setting holds no number: the rate is not set.
  if (!calc_parse(bytes.data(), &v) || v <= 0 || std::strlen(bytes.data()) >= rate->size()) return false;
  std::memcpy(rate->data(), bytes.data(), std::strlen(bytes.data()) + 1);
  return true;
}

void currency_rate_entry_text(bool inverse, CalcText* out) {
  (*out)[0] = '\0';
  CalcText rate{};
  if (!currency_rate_read(&rate)) return;
  if (!inverse) {
    *out = rate;
    return;
  }
  double v = 0;
  calc_parse(rate.data(), &v);
  // The rate was read as above zero, so the division is defined. A very small rate can still push
  // its inverse past the limit, and the entry then starts empty.
  if (calc_format(1.0 / v, true, out) != CALC_OK) (*out)[0] = '\0';
}

bool currency_rate_store(const char* entered, bool inverse) {
  std::string s(entered);
  if (!s.empty() && s[0] == '.') s.insert(s.begin(), '0');
  double v = 0;
  if (!calc_parse(s.c_str(), &v) || v <= 0) return false;
  CalcText text{};
  if (inverse) {
    if (calc_format(1.0 / v, true, &text) != CALC_OK) return false;
  } else {
    // Kept as typed apart from trailing zeros, so the digits do not pass through a double.
    copy(&text, s);
    calc_trim(text.data());
  }
  std::array<char, kRateBytes> bytes{};
  // At most 17 characters are copied into the zeroed 18 bytes, so the setting keeps a terminator.
  std::strncpy(bytes.data(), text.data(), kRateBytes - 1);
  return ee_var_write(bytes.data(), bytes.size(), CALC_RATE_VAR);
}

void calc_reset(Calculator* c) {
  *c = Calculator{};
  copy(&c->display, "0");
}

namespace {

std::uint16_t note_of(CalcStatus status) {
  if (status == CALC_DIVIDE_BY_ZERO) return CALC_TEXT_DIVIDE_BY_ZERO;
  if (status == CALC_OVERFLOW) return CALC_TEXT_OVERFLOW;
  return 0;
}

// The pending operation; on success the result is in the display.
CalcStatus compute(Calculator* c) {
  // Works on a copy and leaves first, op and state alone; the caller sets the state that follows.
  CalcText second = c->display;
  const CalcStatus status = calc_operate(c->first.data(), &second, c->op);
  if (status == CALC_OK) c->display = second;
  return status;
}

// The display keeps its number; the CALC_OPERATOR state is what makes the next digit start a new
// one.
void take_operand(Calculator* c, std::uint8_t op) {
  c->first = c->display;
  c->op = op;
  c->state = CALC_OPERATOR;
}

bool starts_number(const Calculator& c) {
  return c.state == CALC_START || c.state == CALC_RESULT || c.state == CALC_OPERATOR;
}

}  // namespace

std::uint16_t calc_key(Calculator* c, char key) {
  if (key >= '0' && key <= '9') {
    if (starts_number(*c)) {
      c->display = {key, '\0'};
      c->state = c->state == CALC_OPERATOR ? CALC_SECOND : CALC_FIRST;
    } else if (std::strcmp(c->display.data(), "0") == 0) {
      // A lone zero is replaced: 0 then 7 gives 7, not 07.
      c->display[0] = key;
    } else if (length(c->display) < CALC_INPUT_MAX) {
      const std::size_t n = length(c->display);
      c->display[n] = key;
      c->display[n + 1] = '\0';
    }
    return 0;
  }
  if (key == '#') {
    if (starts_number(*c)) {
      copy(&c->display, "0.");
      c->state = c->state == CALC_OPERATOR ? CALC_SECOND : CALC_FIRST;
    } else if (calc_has_no_point(c->display.data()) && length(c->display) < CALC_INPUT_MAX) {
      const std::size_t n = length(c->display);
      c->display[n] = '.';
      c->display[n + 1] = '\0';
    }
    return 0;
  }
  if (key == '*') {
    switch (c->state) {
      // Repeated stars step through the operators: 1, 2, 3, 4, then 4 % 4 + 1 is 1 again.
      case CALC_OPERATOR: c->op = static_cast<std::uint8_t>(c->op % 4 + 1); break;
      case CALC_SECOND: {
        const CalcStatus status = compute(c);
        // The state is still CALC_SECOND here, so the second number can be corrected after the
        // note.
        if (status != CALC_OK) return note_of(status);
        take_operand(c, CALC_ADD);
        break;
      }
      default: take_operand(c, CALC_ADD); break;
    }
  }
  return 0;
}

void calc_clear(Calculator* c) {
  if (c->state == CALC_RESULT) {
    calc_reset(c);
    return;
  }
  if (c->state == CALC_OPERATOR) return;
  std::size_t n = length(c->display);
  if (n > 0) c->display[--n] = '\0';
  // Clearing "-5" leaves a bare minus, which counts as empty. An emptied second number returns to
  // the operator state, where the next digit starts it again.
  if (n == 0 || std::strcmp(c->display.data(), "-") == 0) {
    copy(&c->display, "0");
    if (c->state == CALC_SECOND) c->state = CALC_OPERATOR;
  }
}

std::uint16_t calc_event(Calculator* c, std::uint16_t code, std::uint8_t argument) {
  switch (code) {
    case 4300: {
      const std::uint8_t op = argument >= CALC_ADD && argument <= CALC_DIVIDE ? argument : std::uint8_t{CALC_ADD};
      if (c->state == CALC_OPERATOR) {
        c->op = op;
      } else {
        // A chained operator settles the pending one first: 2 + 3 and then multiply takes 5 as the
        // new first number.
        if (c->state == CALC_SECOND) {
          const CalcStatus status = compute(c);
          if (status != CALC_OK) return note_of(status);
        }
        take_operand(c, op);
      }
      return 0;
    }
    case 4301:
      if (c->state == CALC_SECOND) {
        const CalcStatus status = compute(c);
        if (status != CALC_OK) return note_of(status);
      }
      // Equals straight after an operator changes nothing: the second number is still awaited.
      if (c->state != CALC_OPERATOR) c->state = CALC_RESULT;
      return 0;
    case 4307: calc_negate(&c->display); return 0;
    case 4304:
    case 4305: {
      CalcText rate{};
      if (!currency_rate_read(&rate)) return CALC_TEXT_DIVIDE_BY_ZERO;
      // Converted on a copy, so a failure leaves the display alone. Success drops any pending
      // operation, because the state becomes CALC_RESULT.
      CalcText value = c->display;
      const CalcStatus status = currency_convert(&value, rate.data(), code == 4304 ? 1 : 0);
      if (status != CALC_OK) return note_of(status);
      c->display = value;
      c->state = CALC_RESULT;
      return 0;
    }
    case 861: calc_reset(c); return 0;
    default: return 0;
  }
}
