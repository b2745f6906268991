/*
 * Decides what a typed string means and prepares numbers for dialling. One classifier takes any
 * text, while the service code classifier and the guards without arguments read the shared Dial
 * state, which must be filled first. Facts about the phonebook, the SIM and fixed dialling come
 * through g_hooks, where an unset entry counts as nothing found. The remaining functions copy, cut
 * or compare numbers in buffers the caller owns.
 */
#include "mmi/apps/calls/dial_strings.h"

#include "mmi/framework/task/ui_words.h"

#include <cctype>
#include <cstring>

DialState Dial;

namespace {

DialHooks g_hooks;
DialServiceCodes g_codes;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool starts(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

void dial_hooks_set(const DialHooks& hooks) { g_hooks = hooks; }
const DialHooks& dial_hooks() { return g_hooks; }
void dial_service_codes_set(const DialServiceCodes& codes) { g_codes = codes; }

// The buffer is cleared before the copy, so text must not point into it. The zero fill also
// supplies the terminator. Null text empties the buffer and counts as success.
bool dial_text_set(DialText& to, const char* text) {
  const std::size_t n = text != nullptr ? std::strlen(text) : 0;
  to.fill(0);
  if (n > CALL_NUMBER_DIGITS) return false;
  if (n > 0) std::memcpy(to.data(), text, n);
  return true;
}

// Strips prefixes, scans the characters, then corrects the class step by step. Class 25 is a
// working value for "contains '*' or '#'" and is never returned.
std::uint8_t dial_string_classify(const char* text) {
  if (text == nullptr || *text == 0) return DIAL_EMPTY;
  const char* p = text;
  std::uint8_t cls = 0;
  // "###2" gives 32 + 1 = 33. Digits after it leave that class alone, but a later '*' or '#'
  // replaces it.
  if (starts(p, "###") && p[3] >= '1' && p[3] <= '4') {
    cls = static_cast<std::uint8_t>(DIAL_HASH_PREFIX_FIRST + (p[3] - '1'));
    p += 4;
  }
  bool prefix = false;
  // Something must follow the prefix: "#31#" alone is scanned as it stands and ends as a network
  // string.
  if (std::strlen(p) > 4 && (starts(p, "*31#") || starts(p, "#31#"))) {
    p += 4;
    cls = 25;
    prefix = true;
  }
  std::size_t counted = 0;
  std::size_t i = 0;
  bool stop = false;
  for (; p[i] != 0 && !stop; ++i) {
    const char c = p[i];
    // These characters do not count towards the digit limit, yet they advance i and so count in
    // passed.
    if ((i == 0 && c == '+') || c == '-') continue;
    if (c == '*' || c == '#') {
      ++counted;
      cls = 25;
    } else if (is_digit(c)) {
      ++counted;
      if (cls == 0) cls = DIAL_NUMBER;
    } else if (c == 'p' || c == 'w') {
      cls = DIAL_POST_DIAL;
      stop = true;
    } else if (c == '+') {
      if (counted == 0) {
        cls = 0;
        stop = true;
        continue;
      }
      // counted is above zero here, so i is at least 1 and p[i - 1] lies within the string.
      const bool after_star = p[i - 1] == '*';
      // The digits after the '+' decide: "1+2" runs to the end and is post-dial, "12+3*4" is
      // refused, and "**21*+44123#" goes on as a network string.
      std::size_t j = i + 1;
      while (is_digit(p[j])) ++j;
      if (p[j] == 0) {
        cls = DIAL_POST_DIAL;
        i = j - 1;
        stop = true;
      } else if ((p[j] == '*' || p[j] == '#') && after_star) {
        cls = 25;
        i = j - 1;  // the '*' or '#' is scanned next
      } else {
        cls = 0;
        stop = true;
      }
    } else {
      cls = 0;
      stop = true;
    }
  }
  const std::size_t passed = i;
  // Short strings may name a phonebook location. "5#" qualifies through its '#', and a plain
  // number only with a value from 2 to 9, so "12" stays a number.
  if (passed < 4 && !prefix) {
    if (cls == DIAL_NUMBER) {
      long value = 0;
      for (const char* q = p; *q; ++q)
        if (is_digit(*q)) value = value * 10 + (*q - '0');
      if (value >= 2 && value <= 9) cls = DIAL_LOCATION;
    } else if (cls == 25) {
      cls = DIAL_LOCATION;
    }
  }
  if (cls == DIAL_LOCATION) {
    const std::uint8_t code = g_hooks.location_parse ? g_hooks.location_parse(p) : PB_NO_LOCATION;
    // "02" has the value 2 but falls back to a number because of its leading 0.
    if (code != PB_NO_LOCATION && p[0] != '0') return DIAL_LOCATION;
    cls = DIAL_NUMBER;
  }
  const std::size_t length = std::strlen(text);
  // Comes before the length limit, so a long network string keeps its class.
  if (cls != 0 && cls != DIAL_POST_DIAL && text[length - 1] == '#') cls = DIAL_SS_STRING;
  if (cls == 25) cls = DIAL_NUMBER;
  if (cls == DIAL_NUMBER && counted > CALL_NUMBER_DIGITS) cls = 0;
  if (cls == DIAL_NUMBER && prefix) cls = DIAL_IDENTITY_PREFIX;
  if (cls == DIAL_NUMBER && std::strlen(p) == 2 && p[0] != '1' && ui_word(UI_WORD_APPLICATION) == 1 && ui_word(66) == 0)
    cls = DIAL_SS_STRING;
  return cls;
}

namespace {

// A UK network whose codec codes the handset must not offer.
bool codec_codes_blocked() {
  if (!g_hooks.sim_admin_first_byte || !g_hooks.sim_imsi_digits) return false;
  if (g_hooks.sim_admin_first_byte() < 0) return false;
  char imsi[17] = {};
  if (!g_hooks.sim_imsi_digits(imsi, sizeof imsi) || std::strlen(imsi) < 4) return false;
  // 234 and 235 are the UK's mobile country codes; the fourth digit begins the network code.
  // "23433..." matches, "23415..." does not.
  return (starts(imsi, "234") || starts(imsi, "235")) && imsi[3] == '3';
}

}  // namespace

// Whole codes must equal the buffer exactly: "*#06" matches and "*#06#" does not. The "pw" forms
// are tested first because the character check below would reject their letters.
std::uint8_t dial_code_classify() {
  const char* t = Dial.buffer.data();
  const std::size_t n = std::strlen(t);
  if (n == 0) return DIAL_CODE_EMPTY;
  if (starts(t, "*pw+")) return DIAL_CODE_STAR_PW;
  if (starts(t, "#pw+")) return DIAL_CODE_HASH_PW;
  bool digits_only = true;
  for (const char* q = t; *q; ++q) {
    if (!is_digit(*q) && *q != '*' && *q != '#') return DIAL_CODE_NONE;
    if (!is_digit(*q)) digits_only = false;
  }
  if (digits_only) return static_cast<std::uint8_t>(n <= 3 ? DIAL_CODE_SHORT_DIGITS : n <= 8 ? DIAL_CODE_DIGITS : DIAL_CODE_NONE);
  if (starts(t, "**04*")) return DIAL_CODE_CHANGE_PIN;
  if (starts(t, "**042*")) return DIAL_CODE_CHANGE_PIN2;
  if (starts(t, "**05*")) return DIAL_CODE_UNBLOCK_PIN;
  if (starts(t, "**052*")) return DIAL_CODE_UNBLOCK_PIN2;
  const std::string s = t;
  if (s == "*#06") return DIAL_CODE_IMEI;
  if (s == "*#5151") return DIAL_CODE_SOFTWARE;
  if (s == g_codes.warranty) return DIAL_CODE_WARRANTY;
  if (s == g_codes.operator_screen) return DIAL_CODE_OPERATOR;
  std::uint8_t codec = DIAL_CODE_NONE;
  if (s == "*8152") codec = DIAL_CODE_EFR_ON;
  else if (s == "#8152") codec = DIAL_CODE_EFR_OFF;
  else if (s == "*6091") codec = DIAL_CODE_HR_ON;
  else if (s == "#6091") codec = DIAL_CODE_HR_OFF;
  if (codec != DIAL_CODE_NONE) return codec_codes_blocked() ? static_cast<std::uint8_t>(DIAL_CODE_NONE) : codec;
  if (s == g_codes.clock_stop) return DIAL_CODE_CLOCK_STOP;
  return DIAL_CODE_NONE;
}

std::uint8_t dial_short_digits() {
  const char* t = Dial.buffer.data();
  std::size_t n = 0;
  for (const char* q = t; *q; ++q) {
    if (!is_digit(*q)) return 0;
    ++n;
  }
  return n == 1 ? 27 : n == 2 ? 30 : 0;
}

std::uint8_t dial_last_number_exists() { return Dial.last_number_exists ? 21 : 1; }

std::uint8_t dial_emergency_check() {
  return g_hooks.emergency_number && g_hooks.emergency_number(Dial.buffer.data()) ? 2 : 0;
}

// A location is followed one step: its stored text is classified again, so an entry holding
// "*#21#" fails.
bool dial_location_check(const char* text) {
  if (ui_word(95) != 6 || text == nullptr) return false;
  const std::uint8_t cls = dial_string_classify(text);
  if (cls == DIAL_NUMBER) return true;
  if (cls != DIAL_LOCATION || !g_hooks.location_number) return false;
  char number[CALL_NUMBER_DIGITS + 1] = {};
  if (!g_hooks.location_number(text, number, sizeof number)) return false;
  const std::uint8_t stored = dial_string_classify(number);
  return stored == DIAL_NUMBER || stored == DIAL_LOCATION;
}

bool dial_suffix_char(const char* at) { return at != nullptr && (*at == '+' || *at == 'p' || *at == 'w'); }

// Cuts in place and returns the character removed, or 0 if there was none. "+4412p34w5" becomes
// "+4412" and returns 'p'; the leading '+' is no suffix.
char number_cut_at_suffix(char* text) {
  if (text == nullptr) return 0;
  for (char* q = text + (*text == '+' ? 1 : 0); *q; ++q)
    if (dial_suffix_char(q)) {
      const char c = *q;
      *q = 0;
      return c;
    }
  return 0;
}

// Text without a suffix is left whole, not emptied. memmove is needed because source and target
// overlap.
void number_keep_suffix(char* text) {
  if (text == nullptr) return;
  for (char* q = text + (*text == '+' ? 1 : 0); *q; ++q)
    if (dial_suffix_char(q)) {
      std::memmove(text, q, std::strlen(q) + 1);
      return;
    }
}

std::uint8_t fdn_number_allowed(const char* text) {
  if (text == nullptr || !g_hooks.fdn_count || !g_hooks.fdn_number) return 0;
  // '?' accepts one typed character of any kind but not the end of the text, so "01" fails against
  // "01?".
  auto same = [](char entry, char typed) { return typed != 0 && (entry == '?' || entry == typed); };
  const std::size_t count = g_hooks.fdn_count();
  for (std::size_t i = 0; i < count; ++i) {
    char number[CALL_NUMBER_DIGITS + 1] = {};
    // An empty entry must be skipped, since as a prefix it would match every number.
    if (!g_hooks.fdn_number(i, number, sizeof number) || number[0] == 0) continue;
    // The index's first two characters first, then the whole entry as a prefix.
    bool match = true;
    for (std::size_t k = 0; k < 2 && number[k] != 0 && match; ++k) match = same(number[k], text[k]);
    if (!match) continue;
    std::size_t k = 0;
    while (number[k] != 0 && same(number[k], text[k])) ++k;
    if (number[k] == 0) return 1;
  }
  return 0;
}
