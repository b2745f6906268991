#include "mmi/framework/text/bidi.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/text/arabic_table.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"

namespace {

BidiHooks g_hooks;

constexpr std::uint16_t kLam = 0x0644;
constexpr std::uint16_t kTatweel = 0x0640;
constexpr std::uint8_t kJoinNone = 0, kJoinRight = 1, kJoinDual = 2, kJoinTransparent = 3;
constexpr std::uint16_t kLanguageArabic = 16, kLanguagePersian = 48;
constexpr std::uint8_t kSetLanguage = 1, kSetHebrew = 4, kSetArabic = 5, kSetPersian = 6;

bool in(std::uint16_t c, std::uint16_t a, std::uint16_t b) { return c >= a && c <= b; }

std::uint16_t language() { return g_hooks.ui_language ? g_hooks.ui_language() : ui_word(UI_WORD_LANGUAGE); }
std::uint8_t multitap_set() { return g_hooks.multitap_set ? g_hooks.multitap_set() : kSetLanguage; }

const ArabicShapeRow* row_of(std::uint16_t c) {
  const auto it = std::lower_bound(ArabicShapeTable.begin(), ArabicShapeTable.end(), c,
                                   [](const ArabicShapeRow& r, std::uint16_t v) { return r.character < v; });
  return it != ArabicShapeTable.end() && it->character == c ? &*it : nullptr;
}
std::uint8_t joining(std::uint16_t c) {
  const ArabicShapeRow* r = row_of(c);
  return r != nullptr ? r->joining : kJoinNone;
}

// Characters shaping drops before anything else.
bool skipped(std::uint16_t c) {
  return in(c, 0x064B, 0x0652) || in(c, 0xFE70, 0xFE7F) || c == 0x202A || c == 0x202B;
}

// The next character that is neither transparent nor dropped, from i on; 0 when none.
std::uint16_t next_joining(const std::uint16_t* s, std::size_t i, std::size_t n) {
  for (; i < n && s[i] != 0; ++i)
    if (!skipped(s[i]) && joining(s[i]) != kJoinTransparent) return s[i];
  return 0;
}

// Steps over a layout code at i (a tag runs to its ">"); returns the index after it.
std::size_t skip_layout(const std::uint16_t* t, std::size_t i, std::size_t n) {
  if (t[i] == 2) {
    while (i < n && t[i] != 0 && t[i] != '>') ++i;
  }
  return i + 1;
}

bool digit_at(const std::uint16_t* t, std::size_t i, std::size_t n) { return i < n && bidi_is_digit(t[i]); }

// The direction a run takes when it starts at j.
std::uint8_t direction_at(const std::uint16_t* t, std::size_t j, std::size_t n, std::uint8_t paragraph) {
  const std::uint16_t c = t[j];
  if (bidi_is_digit(c)) return BIDI_LTR;
  const std::uint8_t cls = bidi_char_class(c);
  if (cls == BIDI_NEUTRAL) return paragraph;
  if (bidi_is_terminator(c) && ((j > 0 && digit_at(t, j - 1, n)) || digit_at(t, j + 1, n))) return BIDI_LTR;
  if (cls == BIDI_LTR || cls == BIDI_RTL) return cls;
  return paragraph;
}

// The direction of the text from i on: its first strong class, else none (0).
std::uint8_t following_direction(const std::uint16_t* t, std::size_t i, std::size_t n) {
  for (; i < n && t[i] != 0; ++i) {
    if (bidi_is_layout_code(t[i])) continue;
    const std::uint8_t cls = bidi_char_class(t[i]);
    if (cls == BIDI_LTR || cls == BIDI_RTL) return cls;
  }
  return 0;
}

bool breaks_at(const std::uint16_t* t, std::size_t j, std::size_t n, std::uint8_t r, std::uint8_t d) {
  const std::uint16_t c = t[j];
  if (bidi_is_layout_code(c)) return false;
  if (bidi_is_digit(c)) return r != BIDI_LTR;
  if (bidi_is_separator(c) && j > 0 && digit_at(t, j - 1, n) && digit_at(t, j + 1, n)) return false;
  if (bidi_is_separator(c) && j + 1 == n) return d == BIDI_RTL && r != BIDI_RTL;
  const bool digit_before = j > 0 && digit_at(t, j - 1, n), digit_after = digit_at(t, j + 1, n);
  if (bidi_is_terminator(c) && digit_before != digit_after) return r == BIDI_LTR;
  const std::uint8_t cls = bidi_char_class(c);
  if (cls == r && (cls == BIDI_LTR || cls == BIDI_RTL)) return false;
  if (cls == BIDI_NEUTRAL || cls == BIDI_WEAK) {
    if (j == 0 || r == d) return false;
    return following_direction(t, j + 1, n) != r;
  }
  return true;
}

}  // namespace

void bidi_hooks_set(const BidiHooks& hooks) { g_hooks = hooks; }

std::uint8_t bidi_char_class(std::uint16_t c) {
  if (in(c, 0x0590, 0x065F) || in(c, 0x066A, 0x066D) || in(c, 0x0671, 0x06D5) || in(c, 0x06FA, 0x06FE) ||
      in(c, 0xFB50, 0xFDFB) || in(c, 0xFE70, 0xFEFC))
    return BIDI_RTL;
  if (in(c, 0x000A, 0x0022) || in(c, '&', '*') || in(c, ';', '?') || in(c, '[', '`') || in(c, '{', 0x0080))
    return BIDI_NEUTRAL;
  if (in(c, '0', '9') || in(c, 0x0660, 0x0669) || in(c, 0x06F0, 0x06F9) || c == '#' || c == '$' || c == '%' ||
      c == '+' || c == ',' || c == '-' || c == '.' || c == '/' || c == ':' || in(c, 0x00A2, 0x00A5) ||
      c == 0x00B0 || c == 0x00B1)
    return BIDI_WEAK;
  return BIDI_LTR;
}

bool bidi_is_digit(std::uint16_t c) {
  return in(c, '0', '9') || in(c, 0x0660, 0x0669) || in(c, 0x06F0, 0x06F9) || c == '*' || c == '#';
}
bool bidi_is_separator(std::uint16_t c) { return c == '.' || c == '/' || c == ',' || c == ':' || c == 0x060C; }
bool bidi_is_terminator(std::uint16_t c) {
  return c == '#' || c == '$' || c == '%' || c == '+' || c == '-' || in(c, 0x00A2, 0x00A5) || c == 0x00B0 ||
         c == 0x00B1 || in(c, 0x066A, 0x066D) || c == 0x2212 || c == 0x2213;
}
std::uint16_t bidi_mirror(std::uint16_t c) {
  switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '<': return '>';
    case '>': return '<';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    default: return c;
  }
}
bool bidi_is_layout_code(std::uint16_t c) { return in(c, 1, 4) || c == 13; }

std::uint8_t bidi_script_flags(std::uint16_t c) {
  if (in(c, '0', '9')) {
    const std::uint16_t l = language();
    return (l == kLanguageArabic || l == kLanguagePersian) ? BIDI_SCRIPT_ARABIC : 0;
  }
  if (c < 255) return 0;
  if (in(c, 0x0600, 0x065F) || in(c, 0x066A, 0x06EF) || in(c, 0x06FA, 0x06FF) || in(c, 0xFE70, 0xFEFC))
    return BIDI_SCRIPT_ARABIC;
  if (in(c, 0x0591, 0x05F4)) return BIDI_SCRIPT_HEBREW;
  return 0;
}

std::size_t arabic_shape(const std::uint16_t* s, std::uint16_t* out, std::size_t n) {
  std::size_t o = 0;
  std::uint8_t p = kJoinNone;  // the joining class of the previous output character
  const std::uint16_t lang = language();
  for (std::size_t i = 0; i < n && s[i] != 0; ++i) {
    const std::uint16_t c = s[i];
    if (skipped(c)) continue;
    if (c == kLam) {
      // Lam-alef: the ligature takes the alef that follows (past transparent marks).
      std::size_t k = i + 1;
      while (k < n && s[k] != 0 && (skipped(s[k]) || joining(s[k]) == kJoinTransparent)) ++k;
      const std::uint16_t a = k < n ? s[k] : 0;
      int which = a == 0x0622 ? 0 : a == 0x0623 ? 1 : a == 0x0625 ? 2 : a == 0x0627 ? 3 : -1;
      if (which >= 0) {
        out[o++] = static_cast<std::uint16_t>(0xFEF5 + 2 * which + (p == kJoinDual ? 1 : 0));
        p = joining(a);
        i = k;
        continue;
      }
    }
    if (in(c, 0x0621, 0x06D3)) {
      const ArabicShapeRow* r = row_of(c);
      if (r == nullptr) continue;  // no form on the handset
      const std::uint8_t self = r->joining;
      const std::uint8_t next = joining(next_joining(s, i + 1, n));
      std::uint16_t form;
      const bool p_joins = p == kJoinDual;
      if (!p_joins && self == kJoinDual && (next == kJoinRight || next == kJoinDual))
        form = r->initial;
      else if (p_joins && (self == kJoinRight || (self == kJoinDual && next == kJoinNone)))
        form = r->final;
      else if (p_joins && self == kJoinDual && (next == kJoinRight || next == kJoinDual))
        form = r->medial;
      else
        form = r->isolated;
      if (form == 0) continue;
      out[o++] = form;
      p = self;
      continue;
    }
    if (c == 0x200E || c == 0x200F) continue;
    std::uint16_t v = c;
    if (in(c, '0', '9') && lang == kLanguageArabic) v = static_cast<std::uint16_t>(0x0660 + (c - '0'));
    if (in(c, '0', '9') && lang == kLanguagePersian) v = static_cast<std::uint16_t>(0x06F0 + (c - '0'));
    out[o++] = v;
    p = kJoinNone;
  }
  out[o] = 0;
  return o;
}

std::uint16_t* arabic_shape_into(const std::uint16_t* s, std::uint16_t* out, std::size_t n) {
  arabic_shape(s, out, n);
  return out;
}

std::uint8_t bidi_text_direction(const std::uint16_t* t, std::uint8_t fallback, std::uint8_t mode) {
  std::size_t n = 0;
  if (t != nullptr)
    while (t[n] != 0) ++n;
  for (std::size_t i = 0; i < n;) {
    if (bidi_is_layout_code(t[i])) {
      i = skip_layout(t, i, n);
      continue;
    }
    const std::uint8_t cls = bidi_char_class(t[i]);
    if (cls == BIDI_LTR || cls == BIDI_RTL) return cls;
    ++i;
  }
  if (n > 0 && bidi_is_digit(t[n - 1])) return BIDI_LTR;
  const std::uint8_t set = multitap_set();
  if (mode == 2) return (set == kSetHebrew || set == kSetArabic) ? BIDI_RTL : fallback;
  if (mode == 1) return set == kSetLanguage ? BIDI_LTR : fallback;
  return fallback;
}

void bidi_reorder(std::uint16_t* t, std::size_t n, std::uint8_t r, std::uint8_t d) {
  if (t == nullptr || n == 0) return;
  std::vector<std::uint16_t> out(n);
  std::size_t left = 0, right = n;  // the next free place from each end
  auto place = [&](std::size_t from, std::size_t to, std::uint8_t dir) {
    const std::size_t len = to - from;
    const std::size_t at = d == BIDI_RTL ? (right -= len) : (left += len) - len;
    for (std::size_t k = 0; k < len; ++k)
      out[at + k] = dir == BIDI_RTL ? bidi_mirror(t[to - 1 - k]) : t[from + k];
  };
  std::size_t start = 0;
  for (std::size_t j = 1; j < n; ++j) {
    if (!breaks_at(t, j, n, r, d)) continue;
    place(start, j, r);
    start = j;
    r = direction_at(t, j, n, d);
  }
  place(start, n, r);
  std::copy(out.begin(), out.end(), t);
}

std::uint16_t* bidi_visual_text(const std::uint16_t* text, std::size_t n) {
  if (text == nullptr) return nullptr;
  std::vector<std::uint16_t> shaped(n + 1);
  const std::size_t len = arabic_shape(text, shaped.data(), n);
  if (len == 0) return nullptr;
  auto* out = static_cast<std::uint16_t*>(os_mem_alloc((len + 1) * sizeof(std::uint16_t)));
  if (out == nullptr) return nullptr;
  std::memcpy(out, shaped.data(), (len + 1) * sizeof(std::uint16_t));
  const std::uint8_t paragraph = bidi_text_direction(out, BIDI_LTR, 2);
  bidi_reorder(out, len, direction_at(out, 0, len, paragraph), paragraph);
  return out;
}

std::uint8_t bidi_window_text_scan(WinInstance* w, const std::uint16_t* text, std::size_t n) {
  std::uint8_t flags = 0, strong = 0;
  for (std::size_t i = 0; text != nullptr && i < n && text[i] != 0;) {
    if (bidi_is_layout_code(text[i])) {
      i = skip_layout(text, i, n);
      continue;
    }
    flags |= bidi_script_flags(text[i]);
    const std::uint8_t cls = bidi_char_class(text[i]);
    if (strong == 0 && (cls == BIDI_LTR || cls == BIDI_RTL)) strong = cls;
    ++i;
  }
  if (w == nullptr || !(w->style.extra & BIDI_DIR_AUTOMATIC)) return flags;
  std::uint8_t& dir = w->style.extra;
  if (dir & BIDI_DIR_KEEP_CLASS) strong = 0;
  auto ltr = [&] {
    w->style.word = static_cast<std::uint16_t>((w->style.word | WIN_STYLE_LEFT) & ~WIN_STYLE_RIGHT);
    dir = static_cast<std::uint8_t>(dir & ~BIDI_DIR_RTL);
  };
  auto rtl = [&] {
    w->style.word = static_cast<std::uint16_t>((w->style.word | WIN_STYLE_RIGHT) & ~WIN_STYLE_LEFT);
    dir |= BIDI_DIR_RTL;
  };
  if (strong == BIDI_LTR) {
    ltr();
  } else if (strong == BIDI_RTL) {
    rtl();
  } else {
    const std::uint8_t set = multitap_set();
    if (set == kSetHebrew) {
      rtl();
      flags |= BIDI_SCRIPT_HEBREW;
    } else if (set == kSetArabic || set == kSetPersian) {
      rtl();
      flags |= BIDI_SCRIPT_ARABIC;
    } else if (dir & BIDI_DIR_KEEP_CLASS) {
      w->style.word = static_cast<std::uint16_t>(w->style.word | WIN_STYLE_RIGHT);
      dir = static_cast<std::uint8_t>(dir & ~BIDI_DIR_RTL);
    } else {
      ltr();
    }
  }
  w->state = static_cast<std::uint16_t>(w->state & ~WIN_ST_PLACED);
  return flags;
}
