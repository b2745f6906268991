#include "objui/text/bidi_order.h"

#include <algorithm>
#include <cstring>

#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/text/bidi.h"
#include "platform/kernel/os_mem.h"

namespace {

struct BidiState {
  std::uint16_t* classes = nullptr;
  std::size_t length = 0;
  std::uint8_t paragraph = BIDI_PARA_NONE;
  int has_rtl = 0;
  int para_rtl = 0;
  int digits_only = 0;
};
BidiState g;

bool in(std::uint16_t c, std::uint16_t a, std::uint16_t b) { return c >= a && c <= b; }
std::uint16_t language() { return ui_word(UI_WORD_LANGUAGE); }
bool rtl_language() {
  const std::uint16_t l = language();
  return l == 16 || l == 25 || l == 48;
}

std::uint16_t class_of(std::uint16_t c) {
  if (bidi_is_digit(c)) return BIDI_CLASS_N;
  if (c == 0x200F) return BIDI_CLASS_R;
  if (c == 0x200E) return BIDI_CLASS_L;
  switch (bidi_char_class(c)) {
    case BIDI_LTR: return BIDI_CLASS_L;
    case BIDI_RTL: return BIDI_CLASS_R;
    default: return BIDI_CLASS_NEUTRAL;
  }
}

// First pass: every run of neutrals takes a class from its neighbours.
void resolve_neutrals(std::uint16_t* cls, std::size_t n, std::uint16_t embedding, const std::uint16_t* text) {
  std::uint16_t previous_fill = BIDI_CLASS_L;  // between two digits: the class the last run got
  for (std::size_t i = 0; i < n;) {
    if (cls[i] != BIDI_CLASS_NEUTRAL) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && cls[j] == BIDI_CLASS_NEUTRAL) ++j;
    std::uint16_t fill;
    if (i == 0) {
      // The second class after the run decides between the embedding and a number.
      fill = (j + 1 < n && cls[j + 1] == BIDI_CLASS_N) ? BIDI_CLASS_N : embedding;
    } else {
      const std::uint16_t prev = cls[i - 1];
      const std::uint16_t next = (i + 1 >= n || j >= n) ? embedding : cls[j];
      if (prev == BIDI_CLASS_N && next == BIDI_CLASS_N) {
        const bool separator = bidi_is_separator(text[i]) && i + 1 < n && cls[i + 1] == BIDI_CLASS_N;
        fill = separator ? BIDI_CLASS_N : previous_fill;
      } else if (prev == BIDI_CLASS_N) {
        fill = embedding;
      } else {
        fill = prev == next ? prev : embedding;
      }
    }
    for (std::size_t k = i; k < j; ++k) cls[k] = fill;
    previous_fill = fill;
    i = j;
  }
}

// Second pass: digits between left-to-right text (or the end) count as left-to-right.
void digits_after_latin(std::uint16_t* cls, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (cls[i] != BIDI_CLASS_L) continue;
    std::size_t j = i + 1;
    while (j < n && cls[j] == BIDI_CLASS_N) ++j;
    if (j > i + 1 && (j == n || cls[j] == BIDI_CLASS_L)) {
      for (std::size_t k = i + 1; k < j; ++k) cls[k] = BIDI_CLASS_L;
    }
    i = j - 1;
  }
}

}  // namespace

std::uint8_t bidi_paragraph_direction(const std::uint16_t* t, std::size_t n) {
  const bool rtl_lang = rtl_language();
  for (std::size_t i = 0; i < n && t[i] != 0; ++i) {
    if (rtl_lang && t[i] == 0x200F) return BIDI_PARA_RTL;
    if (rtl_lang && t[i] == 0x200E) return BIDI_PARA_LTR;
    const std::uint8_t c = bidi_char_class(t[i]);
    if (c == BIDI_RTL) return BIDI_PARA_RTL;
    if (c == BIDI_LTR) return BIDI_PARA_LTR;
  }
  const std::uint16_t l = language();
  return (l == 16 || l == 48) ? BIDI_PARA_RTL : BIDI_PARA_NONE;
}

int bidi_analyse(const std::uint16_t* t, std::size_t n) {
  g.digits_only = 0;
  g.para_rtl = bidi_paragraph_direction(t, n) == BIDI_PARA_RTL;
  for (std::size_t i = 0; i < n && t[i] != 0; ++i)
    if (in(t[i], 0x0590, 0x0700) || in(t[i], 0xFE70, 0xFEFC)) return 1;
  if (!rtl_language()) return 0;
  for (std::size_t i = 0; i < n && t[i] != 0; ++i) {
    const std::uint8_t c = bidi_char_class(t[i]);
    if (c == BIDI_LTR || c == BIDI_RTL) return 0;
  }
  g.digits_only = 1;
  return 1;
}

int bidi_has_digits(const std::uint16_t* t, std::size_t n) {
  if (n > 0 && t[0] == 0x200E) return 0;
  for (std::size_t i = 0; i < n && t[i] != 0; ++i)
    if (bidi_is_digit(t[i])) return 1;
  return 0;
}

std::size_t bidi_prepare(std::uint16_t* text, std::size_t n) {
  g.has_rtl = bidi_analyse(text, n);
  if (g.has_rtl == 0 && !bidi_has_digits(text, n)) return n;
  // Shaping never lengthens the text; the copy keeps the source intact while it is read.
  auto* source = static_cast<std::uint16_t*>(os_mem_alloc((n + 1) * sizeof(std::uint16_t)));
  std::memcpy(source, text, n * sizeof(std::uint16_t));
  source[n] = 0;
  std::uint16_t* shaped = static_cast<std::uint16_t*>(os_mem_alloc((n + 1) * sizeof(std::uint16_t)));
  const std::size_t m = std::min(arabic_shape(source, shaped, n), n);
  std::memcpy(text, shaped, m * sizeof(std::uint16_t));
  for (std::size_t i = m; i < n; ++i) text[i] = 0;
  os_mem_free(shaped);
  os_mem_free(source);

  os_mem_free(g.classes);
  g.classes = static_cast<std::uint16_t*>(os_mem_alloc((m + 1) * sizeof(std::uint16_t)));
  g.length = m;
  g.paragraph = bidi_paragraph_direction(text, m);
  for (std::size_t i = 0; i < m; ++i) g.classes[i] = class_of(text[i]);
  g.classes[m] = 0;
  resolve_neutrals(g.classes, m, g.paragraph == BIDI_PARA_RTL ? BIDI_CLASS_R : BIDI_CLASS_L, text);
  digits_after_latin(g.classes, m);
  if (bidi_analyse(text, m))
    for (std::size_t i = 0; i < m; ++i)
      if (g.classes[i] == BIDI_CLASS_R) text[i] = bidi_mirror(text[i]);
  return m;
}

std::uint16_t* bidi_line_reorder(const void*, std::uint16_t* line, std::size_t first, std::size_t count) {
  if (!line || count == 0) return line;
  if (!g.has_rtl && !bidi_has_digits(line, count)) return line;
  if (!g.classes || first >= g.length) return line;
  count = std::min(count, g.length - first);
  const std::uint16_t* cls = g.classes + first;
  // Reverse every right-to-left run in place.
  for (std::size_t i = 0; i < count;) {
    std::size_t j = i + 1;
    while (j < count && cls[j] == cls[i]) ++j;
    if (cls[i] == BIDI_CLASS_R) ucs2_reverse_range(line, i, j);
    i = j;
  }
  if (g.paragraph != BIDI_PARA_RTL) return line;
  // A right-to-left paragraph: the runs in reverse order, each kept as it is.
  auto* out = static_cast<std::uint16_t*>(os_mem_alloc(count * sizeof(std::uint16_t)));
  std::size_t at = 0;
  for (std::size_t end = count; end > 0;) {
    std::size_t start = end - 1;
    while (start > 0 && cls[start - 1] == cls[end - 1]) --start;
    std::memcpy(out + at, line + start, (end - start) * sizeof(std::uint16_t));
    at += end - start;
    end = start;
  }
  std::memcpy(line, out, count * sizeof(std::uint16_t));
  os_mem_free(out);
  return line;
}

std::size_t bidi_strip_controls(std::uint16_t* line, std::size_t n) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!uc_is_layout_control(line[i])) ++kept;
  if (kept == 0) return n;
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!uc_is_layout_control(line[i])) line[at++] = line[i];
  for (std::size_t i = at; i < n; ++i) line[i] = ' ';
  return kept;
}

int bidi_para_is_ltr() { return g.para_rtl ? 0 : 1; }
int bidi_digits_only() { return g.digits_only; }

bool uc_is_layout_control(std::uint16_t c) {
  return c == 0x000A || c == 0x000C || c == 0x000D || c == 0x00AD || c == 0x200C || c == 0x200D || c == 0x200E ||
         c == 0x200F || c == 0x2011;
}
bool uc_is_combining_accent(std::uint16_t c) {
  return c == 0x0300 || c == 0x0301 || c == 0x0303 || c == 0x0309 || c == 0x0323 || c == 0x0340 || c == 0x0341;
}
bool uc_is_nonspacing(std::uint16_t c) {
  return c == 0x0E31 || in(c, 0x0E34, 0x0E3A) || in(c, 0x0E47, 0x0E4E) || uc_is_combining_accent(c);
}
bool ucs2_has_nonspacing(const std::uint16_t* t, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (uc_is_nonspacing(t[i])) return true;
  return false;
}
void ucs2_reverse_range(std::uint16_t* t, std::size_t first, std::size_t end) {
  if (end > first) std::reverse(t + first, t + end);
}

void bidi_release() {
  os_mem_free(g.classes);
  g = {};
}
void bidi_forget() { g = {}; }

const std::uint16_t* bidi_classes() { return g.classes; }
std::size_t bidi_classes_length() { return g.length; }
std::uint8_t bidi_last_paragraph() { return g.paragraph; }
int bidi_has_rtl() { return g.has_rtl; }
