/*
 * Turns WML attribute strings, element codes and the UI language word into the small values the
 * renderer works with: text ids, entry limits and modes, alignment words. Attribute tests go
 * through `equals`, where a null string matches nothing, so an absent attribute takes the default
 * branch. The style functions work on a stack the caller owns; push and pop both look up
 * `counter_of`, which keeps the counters tied to the codes pushed.
 */
#include "browser/render/render_rules.h"

#include <string_view>

#include "browser/deck/wml_deck.h"
#include "browser/deck/wml_format.h"
#include "host/services/esim_trace.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"
#include "platform/kernel/os_mem.h"

namespace {

// An exact, case-sensitive match. The size test comes first so that `ascii[i]` stays in range for
// longer input; a shorter one fails at the end: "pre" against "prev" stops with i = 3, not 4.
bool equals(const Ucs2Char* s, std::string_view ascii) {
  if (!s) return false;
  std::size_t i = 0;
  for (; s[i]; ++i)
    if (i >= ascii.size() || s[i] != static_cast<unsigned char>(ascii[i])) return false;
  return i == ascii.size();
}

std::uint16_t length(const Ucs2Char* s) { return s ? ucs2_strlen(s) : 0; }

Ucs2Char* heap_ascii(std::string_view ascii) {
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((ascii.size() + 1) * sizeof(Ucs2Char)));
  for (std::size_t i = 0; i < ascii.size(); ++i) out[i] = static_cast<unsigned char>(ascii[i]);
  out[ascii.size()] = 0;
  return out;
}

// The position here is the counter's index, and `style_trace` prints the counters by number, so
// the two orders must change together.
constexpr std::array<std::uint8_t, RENDER_STYLE_COUNTERS> kFormatting = {WML_EL_EM, WML_EL_STRONG, WML_EL_I, WML_EL_B,
                                                                         WML_EL_U,  WML_EL_BIG,    WML_EL_SMALL};
int counter_of(std::uint8_t code) {
  for (std::size_t i = 0; i < kFormatting.size(); ++i)
    if (kFormatting[i] == code) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool ui_language_is_16_or_25() {
  const std::uint16_t l = ui_word(UI_WORD_LANGUAGE);
  return l == 16 || l == 25;
}
bool ui_language_is_16() { return ui_word(UI_WORD_LANGUAGE) == 16; }
bool ui_language_without_title() {
  const std::uint16_t l = ui_word(UI_WORD_LANGUAGE);
  return l == 22 || l == 23 || l == 33 || l == 34 || l == 41;
}

std::uint16_t render_do_label(const Ucs2Char* type) {
  struct Row {
    const char* type;
    std::uint16_t text;
  };
  static constexpr Row kRows[] = {{"accept", TEXT_DO_ACCEPT}, {"prev", TEXT_DO_PREV},       {"help", TEXT_DO_HELP},
                                  {"reset", TEXT_DO_RESET},   {"options", TEXT_DO_OPTIONS}, {"delete", TEXT_DO_DELETE}};
  for (const Row& r : kRows)
    if (equals(type, r.type)) return r.text;
  return TEXT_DO_OTHER;
}

Ucs2Char* render_input_display(const Ucs2Char* value, bool password) {
  const std::uint16_t n = length(value);
  // The placeholder is allocated too, so the caller can free either result in the same way.
  if (n == 0) return heap_ascii("...");
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((n + 1u) * sizeof(Ucs2Char)));
  for (std::uint16_t i = 0; i < n; ++i) out[i] = password ? u'*' : value[i];
  out[n] = 0;
  return out;
}

// Example: a password with maxlength "200", emptyok "true" and no format gives length 127 and mode
// 2 + 1 = 3.
TextEntryShape render_text_entry_shape(const Ucs2Char* type, const Ucs2Char* maxlength, const Ucs2Char* emptyok,
                                       const Ucs2Char* format) {
  const bool password = equals(type, "password");
  TextEntryShape s{RENDER_NO_MAXLENGTH, 0};
  if (maxlength && maxlength[0]) {
    const int v = ucs2_atoi(maxlength);
    // Clamped before narrowing: 70000 would otherwise wrap to 4464 and pass for a real limit.
    s.max_length = v < 0 ? 0 : static_cast<std::uint16_t>(v > 0xFFFF ? 0xFFFF : v);
  }
  const std::uint16_t cap = password ? RENDER_MAX_PASSWORD : RENDER_MAX_TEXT;
  // This also replaces RENDER_NO_MAXLENGTH, so an input without a maxlength gets the cap itself.
  if (s.max_length > cap) s.max_length = cap;
  const bool star_only = wml_format_is_star_only(format);
  // The addends are separate bits, each added at most once, so the sums act as flags. One of 1, 4
  // and 8 is set on every path.
  if (password) s.mode += 2;
  if (!(equals(emptyok, "true") || star_only)) s.mode += 16;
  if (!format || !format[0]) {
    s.mode += 1;
  } else if (wml_format_is_numeric(format)) {
    s.mode += password ? 4 : 8;
  } else if (const int star_case = wml_format_star_case(format)) {
    s.mode += 1;
    if (star_case == 1) s.mode += 32;
  } else {
    s.mode += 8;
  }
  return s;
}

std::uint16_t render_paragraph_align(const Ucs2Char* align) {
  if (equals(align, "center")) return ALIGN_CENTER;
  if (equals(align, "right")) return ALIGN_RIGHT;
  return ALIGN_LEFT;
}

std::uint16_t render_column_align(Ucs2Char letter) {
  if (letter == u'C') return ALIGN_CENTER;
  if (letter == u'R') return ALIGN_RIGHT;
  return ALIGN_LEFT;
}

std::uint16_t render_bitmap_place(std::uint16_t align, bool mirrored) {
  std::uint16_t place = 1;
  if (align == ALIGN_RIGHT) place = 2;
  if (align == ALIGN_CENTER) place = 3;
  // Swaps 1 and 2 and leaves center at 3. ALIGN_INITIAL starts from 1 like left, so it is mirrored
  // as well.
  if (mirrored && place != 3) place = place == 1 ? 2 : 1;
  return place;
}

// The range test must precede the cast: 256 + WML_EL_B would otherwise narrow to WML_EL_B and
// count as formatting.
bool render_is_formatting(int code) { return code >= 0 && code <= 255 && counter_of(static_cast<std::uint8_t>(code)) >= 0; }

bool render_is_container(int code) {
  switch (code) {
    case WML_EL_SELECT: case WML_EL_OPTION: case WML_EL_OPTGROUP: case WML_EL_A: case WML_EL_FIELDSET:
    case WML_EL_P: case WML_EL_TABLE: case WML_EL_TR: case WML_EL_TD:
      return true;
    default:
      return render_is_formatting(code);
  }
}

void style_push(StyleStack& s, std::uint8_t code) {
  if (s.length >= RENDER_STYLE_DEPTH) s.length = 0;
  s.codes[s.length++] = code;
  const int c = counter_of(code);
  if (c >= 0) ++s.counters[static_cast<std::size_t>(c)];
}

std::uint8_t style_pop(StyleStack& s) {
  if (s.length == 0) return 0;
  const std::uint8_t code = s.codes[--s.length];
  const int c = counter_of(code);
  // The counters are unsigned, so taking one from zero would wrap to 65535.
  if (c >= 0 && s.counters[static_cast<std::size_t>(c)] > 0) --s.counters[static_cast<std::size_t>(c)];
  return code;
}

bool style_inside(const StyleStack& s, std::uint8_t code) {
  // Popped codes stay in the array, so the search must stop at `length`.
  for (std::uint8_t i = 0; i < s.length; ++i)
    if (s.codes[i] == code) return true;
  return false;
}

void style_clear(StyleStack& s) { s = StyleStack{}; }

void style_trace(const StyleStack& s) {
  const auto& c = s.counters;
  EsimTrace("Emphasis_level %i\n", int{c[0]});
  EsimTrace("Strong_level %i\n", int{c[1]});
  EsimTrace("Italic_level %i\n", int{c[2]});
  EsimTrace("Bold_level %i\n", int{c[3]});
  EsimTrace("Underline_level %i\n", int{c[4]});
  EsimTrace("Big_level %i\n", int{c[5]});
  EsimTrace("Small_level %i\n", int{c[6]});
}
