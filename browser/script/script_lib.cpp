#include "browser/script/script_lib.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "browser/script/script_convert.h"
#include "browser/script/script_machine.h"
#include "browser/url/url.h"
#include "platform/kernel/os_mem.h"

namespace {

using Text = std::u16string;

// ---- arguments and results ----
// Popped values, freed when the handler ends.
template <std::size_t N>
struct Args {
  std::array<ScriptValue, N> v{};
  Args() {
    for (std::size_t i = N; i-- > 0;) v[i] = ScriptMachine_Pop();
  }
  ~Args() {
    for (ScriptValue x : v) ScriptValue_Free(x);
  }
  ScriptValue operator[](std::size_t i) const { return v[i]; }
};

bool push(ScriptValue v) {
  ScriptMachine_PushOwned(v);
  return true;
}
bool push_invalid() { return push(SCRIPT_INVALID); }
bool push_int(std::int64_t v) { return push(script_int_result(v)); }
bool push_bool(bool v) { return push(ScriptValue_FromBool(v)); }
bool push_text(const Text& t) {
  return push(ScriptValue_FromString(reinterpret_cast<const Ucs2Char*>(t.data()), static_cast<std::uint32_t>(t.size())));
}
bool push_ascii(const char* s) {
  Text t;
  for (; *s; ++s) t.push_back(static_cast<unsigned char>(*s));
  return push_text(t);
}

// str(v): false for invalid.
bool text_of(ScriptValue v, Text* out) {
  const ScriptValue s = script_to_string(v);
  const Ucs2Char* p = nullptr;
  std::uint32_t n = 0;
  const bool ok = script_value_text(s, &p, &n);
  if (ok) out->assign(reinterpret_cast<const char16_t*>(p), n);
  ScriptValue_Free(s);
  return ok;
}

// int(v), a float truncated toward zero in its place.
bool int_of(ScriptValue v, std::int32_t* out) {
  if (script_to_int(v, out)) return true;
  float f = 0;
  if (!script_value_is_float(v, &f)) return false;
  const double t = std::trunc(static_cast<double>(f));
  if (t < INT32_MIN || t > INT32_MAX) return false;
  *out = static_cast<std::int32_t>(t);
  return true;
}

bool blank(char16_t c) { return c <= 0x20; }

Text trimmed_space(const Text& t) {
  std::size_t a = 0, b = t.size();
  while (a < b && uc_is_space(t[a])) ++a;
  while (b > a && uc_is_space(t[b - 1])) --b;
  return t.substr(a, b - a);
}

// A phone-heap copy of the text, terminated (null on failure, error 9 recorded).
struct Owned {
  Ucs2Char* p = nullptr;
  explicit Owned(Ucs2Char* q) : p(q) {}
  explicit Owned(const Text& t) {
    p = static_cast<Ucs2Char*>(os_mem_alloc_nowait((t.size() + 1) * sizeof(Ucs2Char)));
    if (p == nullptr) {
      ScriptMachine_SetError(SCRIPT_ERR_MEMORY);
      return;
    }
    if (!t.empty()) std::memcpy(p, t.data(), t.size() * sizeof(Ucs2Char));
    p[t.size()] = 0;
  }
  ~Owned() { os_mem_free(p); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

// ---- Lang ----
std::uint32_t g_random = 1;
int random15() {
  g_random = g_random * 1103515245u + 12345u;
  return static_cast<int>((g_random >> 16) & 0x7FFF);
}

// parseInt's syntax: the value, or false.
bool parse_int_prefix(const Text& s, std::int32_t* out) {
  std::size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::size_t first = i;
  std::int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i++] - '0');
    if (v > INT32_MAX) return false;
  }
  if (i == first) return false;
  if (negative) v = -v;
  if (v <= INT32_MIN || v >= INT32_MAX) return false;
  *out = static_cast<std::int32_t>(v);
  return true;
}

bool parse_float_prefix(const Text& s, float* out) {
  double v = 0;
  const auto* p = reinterpret_cast<const Ucs2Char*>(s.data());
  const std::uint32_t end = script_scan_float(p, static_cast<std::uint32_t>(s.size()), &v);
  if (end == 0) return false;
  // An exponent mark right after the number needs its digits.
  if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) return false;
  const float f = static_cast<float>(v);
  if (!std::isfinite(f)) return false;
  *out = f;
  return true;
}

// A number as min and max see it: 0 integer, 1 float, -1 neither.
int number_kind(ScriptValue v, std::int32_t* i, float* f) {
  if (script_to_int(v, i)) return 0;
  if (script_to_float(v, f)) return 1;
  return -1;
}

bool lang_minmax(bool max) {
  Args<2> a;
  std::int32_t i1 = 0, i2 = 0;
  float f1 = 0, f2 = 0;
  const int k1 = number_kind(a[0], &i1, &f1), k2 = number_kind(a[1], &i2, &f2);
  if (k1 < 0 || k2 < 0) return push_invalid();
  bool second = false;
  if (k1 == 0 && k2 == 0) {
    second = max ? i2 > i1 : i2 < i1;
  } else {
    const double x = k1 == 0 ? i1 : f1, y = k2 == 0 ? i2 : f2;
    second = max ? y > x : y < x;
  }
  const int k = second ? k2 : k1;
  return k == 0 ? push(ScriptValue_FromInt(second ? i2 : i1)) : push(ScriptValue_FromFloat(second ? f2 : f1));
}

bool lang(std::uint32_t f) {
  switch (f) {
    case 0: {
      Args<1> a;
      std::int32_t i = 0;
      float x = 0;
      if (script_to_int(a[0], &i)) return push(ScriptValue_FromInt(i == INT32_MIN ? i : (i < 0 ? -i : i)));
      if (script_to_float(a[0], &x)) return push(ScriptValue_FromFloat(std::fabs(x)));
      return push_invalid();
    }
    case 1: return lang_minmax(false);
    case 2: return lang_minmax(true);
    case 3:
    case 5: {
      Args<1> a;
      Text s;
      std::int32_t v = 0;
      if (!text_of(a[0], &s)) return push_invalid();
      const bool ok = parse_int_prefix(s, &v);
      if (f == 5) return push_bool(ok);
      return ok ? push(ScriptValue_FromInt(v)) : push_invalid();
    }
    case 4:
    case 6: {
      Args<1> a;
      Text s;
      float v = 0;
      if (!text_of(a[0], &s)) return push_invalid();
      const bool ok = parse_float_prefix(s, &v);
      if (f == 6) return push_bool(ok);
      return ok ? push(ScriptValue_FromFloat(v)) : push_invalid();
    }
    case 7: return push(ScriptValue_FromInt(INT32_MAX));
    case 8: return push(ScriptValue_FromInt(INT32_MIN));
    case 9: return push(SCRIPT_TRUE);
    case 10: {
      ScriptValue_Free(ScriptMachine_Pop());
      ScriptMachine_DropFrames();
      ScriptMachine_SetError(SCRIPT_ERR_EXIT);
      return true;
    }
    case 11: {
      const ScriptValue v = ScriptMachine_Pop();
      Text s;
      if (!text_of(v, &s)) s = u"invalid";
      ScriptValue_Free(v);
      ScriptMachine_DropFrames();
      ScriptMachine_SetError(SCRIPT_ERR_ABORT);
      ScriptMachine_SetAbortMessage(reinterpret_cast<const Ucs2Char*>(s.data()), static_cast<std::uint32_t>(s.size()));
      return true;
    }
    case 12:
    case 13: {
      Args<1> a;
      std::int32_t n = 0;
      if (!int_of(a[0], &n)) n = -1;
      if (n < 0) return push_invalid();
      if (f == 13) {
        script_random_seed(static_cast<std::uint32_t>(n));
        return push(SCRIPT_EMPTY);
      }
      return push(ScriptValue_FromInt(n == 0 ? 0 : random15() % n));
    }
    default: return push(ScriptValue_FromInt(MIB_UCS_2));
  }
}

// ---- Float ----
bool push_integral(double v) {
  if (!std::isfinite(v) || v < INT32_MIN || v > INT32_MAX) return push_invalid();
  return push(ScriptValue_FromInt(static_cast<std::int32_t>(v)));
}

bool float_lib(std::uint32_t f) {
  if (f == 6) return push(SCRIPT_TAG_FLOAT_MAX << 28);
  if (f == 7) return push(SCRIPT_TAG_FLOAT_MIN << 28);
  if (f == 3) {
    Args<2> a;
    float x = 0, y = 0;
    std::int32_t whole = 0;
    if (!script_to_float(a[0], &x) || !script_to_float(a[1], &y)) return push_invalid();
    if ((x == 0 && y < 0) || (x < 0 && !script_to_int(a[1], &whole))) return push_invalid();
    if (y == 0) return push(ScriptValue_FromFloat(1.0f));
    return push(script_float_result(std::pow(static_cast<double>(x), static_cast<double>(y))));
  }
  Args<1> a;
  float x = 0;
  if (!script_to_float(a[0], &x)) return push_invalid();
  const double d = x;
  switch (f) {
    case 0: return push_integral(std::trunc(d));
    case 1: return push_integral(std::floor(d));
    case 2: return push_integral(std::ceil(d));
    case 4: {
      const double n = std::floor(d);
      return push_integral(d - n >= 0.5 ? n + 1 : n);
    }
    default: return x < 0 ? push_invalid() : push(script_float_result(std::sqrt(d)));
  }
}

// ---- String ----
// The separator argument: its first character, or false.
bool separator_of(ScriptValue v, char16_t* c) {
  Text s;
  if (!text_of(v, &s) || s.empty()) return false;
  *c = s[0];
  return true;
}

// The element at index (clamped to the first and the last): its start and end.
void element_span(const Text& s, std::int32_t index, char16_t c, std::size_t* begin, std::size_t* end) {
  std::size_t b = 0;
  for (std::int32_t k = 0; k < index; ++k) {
    const std::size_t next = s.find(c, b);
    if (next == Text::npos) break;
    b = next + 1;
  }
  const std::size_t e = s.find(c, b);
  *begin = b;
  *end = e == Text::npos ? s.size() : e;
}

bool element_ops(std::uint32_t f) {
  if (f == 6) {
    Args<2> a;
    Text s;
    char16_t c = 0;
    if (!text_of(a[0], &s) || !separator_of(a[1], &c)) return push_invalid();
    std::int64_t n = 1;
    for (char16_t x : s) n += x == c;
    return push_int(n);
  }
  if (f == 7 || f == 8) {
    Args<3> a;
    Text s;
    std::int32_t index = 0;
    char16_t c = 0;
    if (!text_of(a[0], &s) || !int_of(a[1], &index) || !separator_of(a[2], &c)) return push_invalid();
    std::size_t b = 0, e = 0;
    element_span(s, index, c, &b, &e);
    if (f == 7) return push_text(s.substr(b, e - b));
    if (s.find(c) == Text::npos) return push(SCRIPT_EMPTY);
    // With the separator after it, or before it for the last element.
    if (e < s.size()) return push_text(s.substr(0, b) + s.substr(e + 1));
    return push_text(s.substr(0, b - 1));
  }
  Args<4> a;
  Text s, element;
  std::int32_t index = 0;
  char16_t c = 0;
  if (!text_of(a[0], &s) || !text_of(a[1], &element) || !int_of(a[2], &index) || !separator_of(a[3], &c))
    return push_invalid();
  if (f == 9) {
    std::size_t b = 0, e = 0;
    element_span(s, index, c, &b, &e);
    return push_text(s.substr(0, b) + element + s.substr(e));
  }
  // insertAt: walk index separators, or to the end when there are fewer.
  std::int32_t counted = 0;
  std::size_t p = 0;
  while (counted < index) {
    const std::size_t next = s.find(c, p);
    if (next == Text::npos) break;
    ++counted;
    p = next + 1;
  }
  if (counted > 0 && counted < index) return push_text(s + c + element);
  if (counted > 0) return push_text(s.substr(0, p) + element + c + s.substr(p));
  return push_text(s.empty() ? element : element + c + s);
}

// String.format's conversion text ("%5.2f"): the parts of one conversion.
struct Conversion {
  int width = -1, precision = -1;
  char type = 0;
  std::size_t end = 0;  // past the type letter
};

bool conversion_at(const std::string& f, std::size_t at, Conversion* out) {
  std::size_t i = at + 1;
  auto number = [&](int* v) {
    if (i >= f.size() || f[i] < '0' || f[i] > '9') return false;
    long n = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      n = n * 10 + (f[i++] - '0');
      if (n > 1000) n = 1000;  // bounded: anything this large is refused below
    }
    *v = static_cast<int>(n);
    return true;
  };
  number(&out->width);
  if (i < f.size() && f[i] == '.') {
    ++i;
    if (!number(&out->precision)) out->precision = 0;
  }
  if (i >= f.size() || (f[i] != 'd' && f[i] != 'f' && f[i] != 's')) return false;
  if (out->width >= 128) return false;
  out->type = f[i];
  out->end = i + 1;
  return true;
}

// 'f': rounded to 6 significant digits, then to the fraction digits asked for, half up.
bool format_fixed(float value, int digits, std::string* out) {
  const int fraction = digits < 0 ? 6 : digits;
  if (fraction >= 128) return false;
  char sig[32];
  std::snprintf(sig, sizeof sig, "%.5e", static_cast<double>(value));
  // sig: [-]d.ddddde[+-]x
  const bool negative = sig[0] == '-';
  const char* p = sig + (negative ? 1 : 0);
  std::string mantissa;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') mantissa.push_back(*p);
  const int exponent = std::atoi(p + 1);
  if (exponent > 100) return false;
  // Digits of the integer part and the fraction, the value being 0.mantissa * 10^(exponent+1).
  const int point = exponent + 1;
  std::string whole = point > 0 ? mantissa.substr(0, static_cast<std::size_t>(std::min<int>(point, 6))) : "";
  if (point > 6) whole.append(static_cast<std::size_t>(point - 6), '0');
  std::string frac;
  if (point < 0) frac.append(static_cast<std::size_t>(-point), '0');
  if (point < 6) frac += mantissa.substr(static_cast<std::size_t>(std::max(point, 0)));
  // Round half up at the cut.
  const bool up = frac.size() > static_cast<std::size_t>(fraction) && frac[static_cast<std::size_t>(fraction)] >= '5';
  frac.resize(static_cast<std::size_t>(fraction), '0');
  std::string digits_all = (whole.empty() ? "0" : whole) + frac;
  if (up) {
    int i = static_cast<int>(digits_all.size()) - 1;
    while (i >= 0 && digits_all[static_cast<std::size_t>(i)] == '9') digits_all[static_cast<std::size_t>(i--)] = '0';
    if (i < 0)
      digits_all.insert(0, "1");
    else
      ++digits_all[static_cast<std::size_t>(i)];
  }
  const std::size_t int_digits = digits_all.size() - static_cast<std::size_t>(fraction);
  std::string text = digits_all.substr(0, int_digits);
  if (fraction > 0) text += "." + digits_all.substr(int_digits);
  if (negative) text.insert(0, "-");
  if (text.size() >= 128) return false;
  *out = text;
  return true;
}

// The first conversion's text for the value.
bool format_piece(const Conversion& c, ScriptValue value, Text* out) {
  if (c.type == 'd') {
    std::int32_t v = 0;
    if (!script_to_int(value, &v)) return false;
    // The conversion as written, rebuilt from its checked numbers.
    char spec[32], text[256];
    if (c.width >= 0 && c.precision >= 0)
      std::snprintf(spec, sizeof spec, "%%%d.%dd", c.width, c.precision);
    else if (c.precision >= 0)
      std::snprintf(spec, sizeof spec, "%%.%dd", c.precision);
    else if (c.width >= 0)
      std::snprintf(spec, sizeof spec, "%%%dd", c.width);
    else
      std::snprintf(spec, sizeof spec, "%%d");
    const int n = std::snprintf(text, sizeof text, spec, v);
    if (n < 0 || n >= 128) return false;
    out->assign(text, text + n);
    return true;
  }
  if (c.type == 's') {
    if (!text_of(value, out)) return false;
    int width = c.width;
    if (c.precision > 0) {
      if (out->size() > static_cast<std::size_t>(c.precision)) out->resize(static_cast<std::size_t>(c.precision));
      if (width > c.precision) width = c.precision;
    }
    if (width > 0 && out->size() < static_cast<std::size_t>(width)) out->insert(0, static_cast<std::size_t>(width) - out->size(), u' ');
    return true;
  }
  float v = 0;
  std::string text;
  if (!script_to_float(value, &v) || !format_fixed(v, c.precision, &text)) return false;
  if (c.width > 0 && text.size() < static_cast<std::size_t>(c.width)) text.insert(0, static_cast<std::size_t>(c.width) - text.size(), ' ');
  out->assign(text.begin(), text.end());
  return true;
}

bool string_format() {
  Args<2> a;
  Text ftext;
  if (!text_of(a[0], &ftext)) return push_invalid();
  std::string f;
  for (char16_t c : ftext) {
    if (c > 127) return push_invalid();
    f.push_back(static_cast<char>(c));
  }
  Text result;
  bool used = false;
  for (std::size_t i = 0; i < f.size();) {
    if (f[i] != '%') {
      result.push_back(static_cast<char16_t>(f[i++]));
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      result.push_back(u'%');
      i += 2;
      continue;
    }
    Conversion c;
    if (!conversion_at(f, i, &c)) return push_invalid();
    i = c.end;
    if (used) continue;  // later conversions take no value and write nothing
    used = true;
    Text piece;
    if (!format_piece(c, a[1], &piece)) return push_invalid();
    result += piece;
  }
  if (result.size() > 129) return push_invalid();
  return push_text(result);
}

bool string_lib(std::uint32_t f) {
  if (f >= 6 && f <= 10) return element_ops(f);
  if (f == 15) return string_format();
  if (f == 0 || f == 1 || f == 11 || f == 12 || f == 14) {
    Args<1> a;
    Text s;
    if (!text_of(a[0], &s)) return f == 14 ? push_ascii("invalid") : push_invalid();
    switch (f) {
      case 0: return push_int(static_cast<std::int64_t>(s.size()));
      case 1: return push_bool(s.empty());
      case 11: {
        Text out;
        bool in_run = false;
        for (char16_t c : s) {
          if (blank(c)) {
            if (!in_run) out.push_back(u' ');
            in_run = true;
          } else {
            out.push_back(c);
            in_run = false;
          }
        }
        return push_text(out);
      }
      case 12: {
        std::size_t b = 0, e = s.size();
        while (b < e && blank(s[b])) ++b;
        while (e > b && blank(s[e - 1])) --e;
        return push_text(s.substr(b, e - b));
      }
      default: return push_text(s);
    }
  }
  if (f == 2 || f == 4 || f == 13) {
    Args<2> a;
    Text s, t;
    std::int32_t index = 0;
    if (!text_of(a[0], &s)) return push_invalid();
    if (f == 2) {
      if (!int_of(a[1], &index)) return push_invalid();
      if (index < 0 || static_cast<std::size_t>(index) >= s.size()) return push(SCRIPT_EMPTY);
      return push_text(s.substr(static_cast<std::size_t>(index), 1));
    }
    if (!text_of(a[1], &t)) return push_invalid();
    if (f == 4) {
      const std::size_t at = s.find(t);
      return push_int(at == Text::npos ? -1 : static_cast<std::int64_t>(at));
    }
    return push_int(s < t ? -1 : s == t ? 0 : 1);
  }
  Args<3> a;
  Text s;
  if (!text_of(a[0], &s)) return push_invalid();
  if (f == 3) {
    std::int32_t start = 0, length = 0;
    if (!int_of(a[1], &start) || !int_of(a[2], &length)) return push_invalid();
    if (length <= 0) return push(SCRIPT_EMPTY);
    if (start < 0) start = 0;
    if (static_cast<std::size_t>(start) >= s.size()) return push(SCRIPT_EMPTY);
    return push_text(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
  }
  Text old_part, new_part;
  if (!text_of(a[1], &old_part) || !text_of(a[2], &new_part) || old_part.empty()) return push_invalid();
  Text out;
  for (std::size_t at = 0;;) {
    const std::size_t hit = s.find(old_part, at);
    if (hit == Text::npos) {
      out += s.substr(at);
      break;
    }
    out += s.substr(at, hit - at) + new_part;
    at = hit + old_part.size();
  }
  return push_text(out);
}

// ---- URL ----
bool push_owned_text(Ucs2Char* p, bool empty_when_null) {
  Owned o(p);
  if (p == nullptr) return empty_when_null ? push(SCRIPT_EMPTY) : push_invalid();
  return push(ScriptValue_FromText(p));
}

bool url_argument(ScriptValue v, Text* out) {
  if (!text_of(v, out)) return false;
  *out = trimmed_space(*out);
  return true;
}

// The content-type codes loadString knows.
int content_code(const std::string& lower) {
  static const char* const kTypes[] = {"*/*",          "text/*",          "text/html",        "text/plain",
                                       "text/x-hdml",  "text/x-ttml",     "text/x-vcalendar", "text/x-vcard",
                                       "text/vnd.wap.wml", "text/vnd.wap.wmlscript"};
  for (int i = 0; i < 10; ++i)
    if (lower == kTypes[i]) return i;
  return static_cast<int>(SCRIPT_ANY_TEXT);
}

bool url_lib(std::uint32_t f) {
  if (f == 8 || f == 9) {
    const Ucs2Char* unit = ScriptMachine_UnitUrl();
    if (f == 8) return push_owned_text(unit ? url_strip_fragment(unit) : nullptr, false);
    const Ucs2Char* referer = ScriptMachine_Referer();
    if (unit == nullptr || referer == nullptr) return push(SCRIPT_EMPTY);
    return push_owned_text(url_make_relative(unit, referer), true);
  }
  if (f == 10) {
    Args<2> a;
    Text base, ref;
    if (!url_argument(a[0], &base) || !url_argument(a[1], &ref)) return push_invalid();
    Owned b(base), r(ref);
    if (!b.p || !r.p) return push_invalid();
    return push_owned_text(url_resolve(b.p, r.p), false);
  }
  if (f == 13) {
    Args<2> a;
    Text url, type;
    if (!url_argument(a[0], &url) || !text_of(a[1], &type)) {
      push_invalid();
      return false;
    }
    std::string t8, lower;
    for (char16_t c : type) {
      if (c > 255) {
        push_invalid();
        return false;
      }
      t8.push_back(static_cast<char>(c));
      lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    }
    if (t8.size() <= 5 || lower.compare(0, 5, "text/") != 0) {
      push_invalid();
      return false;
    }
    Owned u(url);
    if (!u.p) return false;
    ScriptMachine_SetExpectedType(static_cast<std::uint32_t>(content_code(lower)));
    ScriptMachine_SetState(SCRIPT_WAIT_STRING);
    if (ScriptMachine_Host().load_string) ScriptMachine_Host().load_string(u.p, t8.c_str());
    return true;
  }
  Args<1> a;
  Text s;
  if (!url_argument(a[0], &s)) return push_invalid();
  Owned u(s);
  if (!u.p) return push_invalid();
  if (f == 0) return push_bool(url_is_valid(u.p));
  if (f == 11 || f == 12) {
    for (char16_t c : s)
      if (c >= 128) return push_invalid();
    if (f == 11) {
      Owned out(static_cast<Ucs2Char*>(os_mem_alloc_nowait((url_escaped_length(u.p) + 1) * sizeof(Ucs2Char))));
      if (!out.p) return push_invalid();
      url_escape(u.p, out.p);
      return push(ScriptValue_FromText(out.p));
    }
    Owned out(static_cast<Ucs2Char*>(os_mem_alloc_nowait((s.size() + 1) * sizeof(Ucs2Char))));
    if (!out.p || !url_unescape(u.p, out.p)) return push_invalid();
    return push(ScriptValue_FromText(out.p));
  }
  if (!url_is_valid(u.p)) return push_invalid();
  bool valid = true;
  switch (f) {
    case 1: return push_owned_text(url_scheme(u.p), true);
    case 2: return push_owned_text(url_authority(u.p), true);
    case 3: return push_owned_text(url_port(u.p, &valid), true);
    case 4: return push_owned_text(url_path(u.p), true);
    case 5: return push_owned_text(url_parameters(u.p), true);
    case 6: return push_owned_text(url_query(u.p), true);
    default: return push_owned_text(url_fragment(u.p), true);
  }
}

// ---- WMLBrowser ----
bool variable_name(const Text& s) {
  if (s.empty()) return false;
  auto letter = [](char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(s[0])) return false;
  for (char16_t c : s)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

bool value_characters(const Text& s) {
  for (char16_t c : s)
    if (!(c == 9 || c == 10 || c == 13 || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD))) return false;
  return true;
}

// An asynchronous function whose checks failed: invalid, and the run goes on.
bool refused() {
  push_invalid();
  return false;
}

bool browser_lib(std::uint32_t f) {
  const ScriptHost& host = ScriptMachine_Host();
  switch (f) {
    case 0: {
      Args<1> a;
      Text name;
      if (!text_of(a[0], &name) || !variable_name(name)) return refused();
      Owned n(name);
      if (!n.p) return refused();
      if (host.var_get) host.var_get(n.p);
      return true;
    }
    case 1: {
      Args<2> a;
      Text name, value;
      if (!text_of(a[0], &name) || !text_of(a[1], &value) || !variable_name(name) || !value_characters(value))
        return refused();
      Owned n(name), v(value);
      if (!n.p || !v.p) return refused();
      if (host.var_set) host.var_set(n.p, v.p);
      return true;
    }
    case 2: {
      Args<1> a;
      Text url;
      if (!text_of(a[0], &url)) return refused();
      Owned u(url);
      if (!u.p) return refused();
      if (host.go) host.go(u.p);
      return true;
    }
    case 3:
      if (host.prev) host.prev();
      return true;
    case 4:
      if (host.new_context) host.new_context();
      return true;
    case 5: {
      const Ucs2Char* unit = ScriptMachine_UnitUrl();
      const Ucs2Char* card = ScriptMachine_StartReferer();
      if (unit == nullptr || card == nullptr) return push_invalid();
      return push_owned_text(url_make_relative(unit, card), false);
    }
    default: return push(SCRIPT_EMPTY);
  }
}

// ---- Dialogs ----
constexpr std::size_t kPromptMax = 50;

bool dialogs_lib(std::uint32_t f) {
  const ScriptHost& host = ScriptMachine_Host();
  if (f == 0) {
    Args<2> a;
    Text message, input;
    if (!text_of(a[0], &message) || !text_of(a[1], &input)) return refused();
    if (input.size() >= kPromptMax) input.clear();
    Owned m(message), d(input);
    if (!m.p || !d.p) return refused();
    if (host.prompt) host.prompt(m.p, d.p);
    return true;
  }
  if (f == 1) {
    Args<3> a;
    Text message, ok, cancel;
    if (!text_of(a[0], &message) || !text_of(a[1], &ok) || !text_of(a[2], &cancel)) return refused();
    Owned m(message), o(ok), c(cancel);
    if (!m.p || !o.p || !c.p) return refused();
    if (host.confirm) host.confirm(m.p, o.p, c.p);
    return true;
  }
  Args<1> a;
  Text message;
  if (!text_of(a[0], &message)) return refused();
  Owned m(message);
  if (!m.p) return refused();
  if (host.alert) host.alert(m.p);
  return true;
}

struct Library {
  std::uint32_t count;
  bool (*call)(std::uint32_t f);
  std::uint32_t asynchronous;  // bit per function
};
constexpr std::array<Library, SCRIPT_LIBRARIES> kLibraries = {{
    {15, lang, 0},
    {8, float_lib, 0},
    {16, string_lib, 0},
    {14, url_lib, 1u << 13},
    {7, browser_lib, 0x1F},
    {3, dialogs_lib, 0x7},
}};

}  // namespace

bool ScriptLib_Call(std::uint32_t lib, std::uint32_t f, bool* asynchronous) {
  *asynchronous = false;
  if (lib >= SCRIPT_LIBRARIES || f >= kLibraries[lib].count) {
    ScriptMachine_SetError(SCRIPT_ERR_LIBRARY);
    return false;
  }
  *asynchronous = (kLibraries[lib].asynchronous >> f) & 1;
  return kLibraries[lib].call(f);
}

std::uint32_t ScriptLib_FunctionCount(std::uint32_t lib) { return lib < SCRIPT_LIBRARIES ? kLibraries[lib].count : 0; }

void script_random_seed(std::uint32_t seed) { g_random = seed; }
