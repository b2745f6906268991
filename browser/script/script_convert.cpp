#include "browser/script/script_convert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool blank(Ucs2Char c) { return c <= 0x20; }
bool digit(Ucs2Char c) { return c >= '0' && c <= '9'; }

ScriptValue ascii_value(const char* s) {
  Ucs2Char buffer[64];
  std::uint32_t n = 0;
  while (s[n] && n < 63) {
    buffer[n] = static_cast<unsigned char>(s[n]);
    ++n;
  }
  return ScriptValue_FromString(buffer, n);
}

}  // namespace

bool script_to_bool(ScriptValue v, bool* out) {
  std::int32_t i = 0;
  float f = 0;
  const Ucs2Char* text = nullptr;
  std::uint32_t length = 0;
  if (script_value_is_int(v, &i)) {
    *out = i != 0;
  } else if (script_value_is_float(v, &f)) {
    *out = f != 0.0f;
  } else if (script_value_text(v, &text, &length)) {
    *out = length != 0;
  } else if (v == SCRIPT_TRUE || v == SCRIPT_FALSE) {
    *out = v == SCRIPT_TRUE;
  } else {
    return false;
  }
  return true;
}

bool script_to_int(ScriptValue v, std::int32_t* out) {
  const Ucs2Char* text = nullptr;
  std::uint32_t length = 0;
  if (script_value_is_int(v, out)) return true;
  if (v == SCRIPT_TRUE || v == SCRIPT_FALSE) {
    *out = v == SCRIPT_TRUE;
    return true;
  }
  return script_value_text(v, &text, &length) && script_parse_int(text, length, out);
}

bool script_to_float(ScriptValue v, float* out) {
  std::int32_t i = 0;
  const Ucs2Char* text = nullptr;
  std::uint32_t length = 0;
  if (script_value_is_float(v, out)) return true;
  if (script_value_is_int(v, &i)) {
    *out = static_cast<float>(i);
    return true;
  }
  if (v == SCRIPT_TRUE || v == SCRIPT_FALSE) {
    *out = v == SCRIPT_TRUE ? 1.0f : 0.0f;
    return true;
  }
  return script_value_text(v, &text, &length) && script_parse_float(text, length, out);
}

ScriptValue script_to_string(ScriptValue v) {
  std::int32_t i = 0;
  float f = 0;
  char buffer[48];
  if (script_value_is_string(v)) return ScriptValue_Copy(v);
  if (script_value_is_int(v, &i)) {
    std::snprintf(buffer, sizeof buffer, "%d", i);
    return ascii_value(buffer);
  }
  if (script_value_is_float(v, &f)) {
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(f));
    return ascii_value(buffer);
  }
  if (v == SCRIPT_TRUE) return ascii_value("true");
  if (v == SCRIPT_FALSE) return ascii_value("false");
  return SCRIPT_INVALID;
}

bool script_parse_int(const Ucs2Char* text, std::uint32_t length, std::int32_t* out) {
  std::uint32_t at = 0;
  while (at < length && blank(text[at])) ++at;
  bool negative = false;
  if (at < length && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const std::uint32_t first = at;
  std::int64_t value = 0;
  while (at < length && digit(text[at])) {
    value = value * 10 + (text[at++] - '0');
    if (value > INT32_MAX) return false;
  }
  if (at == first) return false;
  while (at < length && blank(text[at])) ++at;
  if (at != length) return false;
  if (negative) value = -value;
  // Both extremes are refused, as overflowing numbers are.
  if (value <= INT32_MIN || value >= INT32_MAX) return false;
  *out = static_cast<std::int32_t>(value);
  return true;
}

std::uint32_t script_scan_float(const Ucs2Char* text, std::uint32_t length, double* out) {
  std::uint32_t at = 0;
  while (at < length && blank(text[at])) ++at;
  std::string literal;
  if (at < length && (text[at] == '+' || text[at] == '-')) literal.push_back(static_cast<char>(text[at++]));
  std::uint32_t digits = 0;
  while (at < length && digit(text[at])) {
    literal.push_back(static_cast<char>(text[at++]));
    ++digits;
  }
  // A point belongs to the number only with digits after it.
  if (at + 1 < length && text[at] == '.' && digit(text[at + 1])) {
    literal.push_back('.');
    ++at;
    while (at < length && digit(text[at])) {
      literal.push_back(static_cast<char>(text[at++]));
      ++digits;
    }
  }
  if (digits == 0) return 0;
  if (at < length && (text[at] == 'e' || text[at] == 'E')) {
    std::uint32_t e = at + 1;
    std::string exponent = "e";
    if (e < length && (text[e] == '+' || text[e] == '-')) exponent.push_back(static_cast<char>(text[e++]));
    if (e < length && digit(text[e])) {
      while (e < length && digit(text[e])) exponent.push_back(static_cast<char>(text[e++]));
      literal += exponent;
      at = e;
    }
  }
  *out = std::strtod(literal.c_str(), nullptr);
  return at;
}

bool script_parse_float(const Ucs2Char* text, std::uint32_t length, float* out) {
  double value = 0;
  std::uint32_t at = script_scan_float(text, length, &value);
  if (at == 0) return false;
  // An exponent mark that is not followed by a proper exponent leaves text behind.
  while (at < length && blank(text[at])) ++at;
  if (at != length) return false;
  const float f = static_cast<float>(value);
  if (!std::isfinite(f)) return false;
  *out = f;
  return true;
}

ScriptValue script_int_result(std::int64_t value) {
  if (value < INT32_MIN || value > INT32_MAX) return SCRIPT_INVALID;
  return ScriptValue_FromInt(static_cast<std::int32_t>(value));
}

ScriptValue script_float_result(double value) {
  const float f = static_cast<float>(value);
  if (!std::isfinite(f)) return SCRIPT_INVALID;
  return ScriptValue_FromFloat(f);
}
