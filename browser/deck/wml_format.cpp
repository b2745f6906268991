/*
 * Reads the small format language of a WML input field, in which letters stand for character
 * classes, a backslash marks a literal, and a digit or "*" before the last letter repeats it.
 * Matching first checks that the format is well formed and then walks format and value side by
 * side. For editing, the format is turned into a flat mask of units; stripping takes the literals
 * out of a stored value and merging puts them back. Texts are collected in a vector and handed out
 * as zero-ended phone-heap copies.
 */
#include "browser/deck/wml_format.h"

#include <cstring>
#include <vector>

#include "platform/kernel/os_mem.h"
#include "platform/lib/char_class.h"

namespace {

bool is_format_letter(Ucs2Char c) {
  return c == u'A' || c == u'a' || c == u'N' || c == u'X' || c == u'x' || c == u'M' || c == u'm';
}

bool is_count(Ucs2Char c) { return c >= u'1' && c <= u'9'; }

Ucs2Char* heap_copy(const std::vector<Ucs2Char>& units) {
  // One unit more than the text, for the closing zero. A failed allocation gives null, which the
  // mask and text builders pass on to their callers.
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((units.size() + 1) * sizeof(Ucs2Char)));
  if (!out) return nullptr;
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!units.empty()) std::memcpy(out, units.data(), units.size() * sizeof(Ucs2Char));
  out[units.size()] = 0;
  return out;
}

void append_rest(std::vector<Ucs2Char>& out, const Ucs2Char* v) {
  for (; *v; ++v) out.push_back(*v);
}

}  // namespace

bool wml_format_class_accepts(Ucs2Char f, Ucs2Char ch) {
  switch (f) {
    case u'A':
      return uc_is_upper(ch) || uc_is_punctuation(ch) || uc_is_symbol(ch);
    case u'a':
      return uc_is_lower(ch) || uc_is_punctuation(ch) || uc_is_symbol(ch);
    case u'X':
      return uc_is_upper(ch);
    case u'x':
      return uc_is_lower(ch);
    case u'N':
      return (ch >= u'0' && ch <= u'9') || uc_is_decimal_mark(ch) || uc_is_sign(ch);
    case u'M':
    case u'm':
      return true;
    default:
      return false;
  }
}

Ucs2Char wml_format_unit(Ucs2Char f) {
  switch (f) {
    case u'A':
      return WML_MASK_A;
    case u'a':
      return WML_MASK_a;
    case u'N':
      return WML_MASK_N;
    case u'X':
      return WML_MASK_X;
    case u'x':
      return WML_MASK_x;
    case u'm':
      return WML_MASK_m;
    default:
      return WML_MASK_M;
  }
}

bool wml_mask_accepts(Ucs2Char u, Ucs2Char ch) {
  // The letters stand in the order of the mask units because the offset is the index: 0xFF83 -
  // 0xFF80 = 3 gives X. The star and literal units lie above this range and are refused.
  static constexpr char16_t kLetters[] = u"AaNXxMm";
  if (u < WML_MASK_A || u > WML_MASK_m) return false;
  return wml_format_class_accepts(kLetters[u - WML_MASK_A], ch);
}

bool wml_format_valid(const Ucs2Char* f) {
  if (!f) return true;
  if (!f[0]) return false;
  bool counted = false;
  for (std::size_t i = 0; f[i]; ++i) {
    const Ucs2Char c = f[i];
    if (is_format_letter(c)) {
      // A repeated letter has to end the format: "2N" passes, "2NN" fails here.
      if (counted && f[i + 1]) return false;
    } else if (c == u'\\') {
      if (counted || !f[i + 1]) return false;
      // Steps over the escaped character whatever it is, so "*" or a digit can be a literal.
      ++i;
    } else if (is_count(c) || c == u'*') {
      // A count is a single digit, so "12N" fails: the character after 1 is not a letter.
      if (counted || !is_format_letter(f[i + 1])) return false;
      counted = true;
    } else {
      return false;
    }
  }
  return true;
}

bool wml_format_match(const Ucs2Char* v, const Ucs2Char* f, bool emptyok) {
  if (!f || !wml_format_valid(f)) return true;
  // Settled before the walk, so even "*N" refuses an empty value without emptyok, and the loop
  // starts with at least one character to read.
  if (!v || !v[0]) return emptyok;
  std::size_t i = 0, j = 0;
  for (;;) {
    const Ucs2Char c = f[i];
    if (c == u'*') {
      // Every character of a long value is checked: a limit here would let a bad tail through.
      for (; v[j]; ++j)
        if (!wml_format_class_accepts(f[i + 1], v[j])) return false;
      return true;
    }
    if (is_count(c)) {
      // The count is an upper limit, as the loop also ends with the value: "3N" takes "1". With
      // "5678" it stops before 8, and the end test below finds that character left over.
      for (int k = c - u'0'; k > 0 && v[j]; --k, ++j)
        if (!wml_format_class_accepts(f[i + 1], v[j])) return false;
      i += 2;
    } else if (c == u'\\') {
      if (v[j] != f[i + 1]) return false;
      ++j;
      i += 2;
    } else {
      if (!wml_format_class_accepts(c, v[j])) return false;
      ++j;
      ++i;
    }
    // When the format ends, the value must be used up too. When only the value has ended, just a
    // "*" can stand for nothing: "N*N" takes "1", "N2N" does not.
    if (!f[i]) return !v[j];
    if (!v[j]) return f[i] == u'*';
  }
}

void wml_format_mask(const Ucs2Char* f, Ucs2Char** out) {
  if (!out) return;
  os_mem_free(*out);
  *out = nullptr;
  if (!f) return;
  std::vector<Ucs2Char> m;
  for (std::size_t i = 0; f[i]; ++i) {
    const Ucs2Char c = f[i];
    if (c == u'*' && f[i + 1]) {
      m.push_back(WML_MASK_STAR);
      m.push_back(wml_format_unit(f[++i]));
    } else if (is_count(c) && f[i + 1]) {
      // A count is written out as that many units, so "3x" becomes three x units and the mask
      // needs no count unit.
      m.insert(m.end(), static_cast<std::size_t>(c - u'0'), wml_format_unit(f[++i]));
    } else if (c == u'\\' && f[i + 1]) {
      m.push_back(WML_MASK_LITERAL);
      m.push_back(f[++i]);
    } else if (is_format_letter(c)) {
      m.push_back(wml_format_unit(c));
    } else {
      m.push_back(c);
    }
  }
  *out = heap_copy(m);
}

std::uint16_t wml_format_max_length(const Ucs2Char* f, std::uint16_t max) {
  if (!f) return max;
  std::uint32_t n = 0;
  for (std::size_t i = 0; f[i]; ++i) {
    const Ucs2Char c = f[i];
    if (c == u'*') return max;
    if (is_count(c) && f[i + 1]) {
      n += c - u'0';
      ++i;
    } else if (c == u'\\' && f[i + 1]) {
      // Without this step the letter in an escaped "N" would be counted as a place.
      ++i;
    } else if (is_format_letter(c)) {
      ++n;
    }
  }
  return static_cast<std::uint16_t>(n > 0xFFFF ? 0xFFFF : n);
}

Ucs2Char* wml_mask_strip(const Ucs2Char* m, const Ucs2Char* v) {
  std::vector<Ucs2Char> out;
  if (!v) return heap_copy(out);
  if (!m) {
    append_rest(out, v);
    return heap_copy(out);
  }
  std::size_t i = 0, j = 0;
  while (v[j]) {
    if (!m[i]) {
      append_rest(out, v + j);
      break;
    }
    // The index stays on the star, so the whole rest of the value is copied. In a well-formed
    // format nothing follows the repeated letter.
    if (m[i] == WML_MASK_STAR) {
      out.push_back(v[j++]);
    } else if (m[i] == WML_MASK_LITERAL) {
      // Only the literal itself is dropped: a value stored without it loses nothing.
      if (m[i + 1] && v[j] == m[i + 1]) ++j;
      // A literal mark at the very end has no partner; a step of two would pass the closing zero.
      i += m[i + 1] ? 2 : 1;
    } else {
      out.push_back(v[j++]);
      ++i;
    }
  }
  return heap_copy(out);
}

Ucs2Char* wml_mask_merge(const Ucs2Char* m, const Ucs2Char* v) {
  std::vector<Ucs2Char> out;
  if (!m) {
    if (v) append_rest(out, v);
    return heap_copy(out);
  }
  std::size_t i = 0, j = 0;
  while (v && v[j]) {
    if (!m[i]) {
      append_rest(out, v + j);
      break;
    }
    if (m[i] == WML_MASK_STAR) {
      out.push_back(v[j++]);
    } else if (m[i] == WML_MASK_LITERAL) {
      if (m[i + 1]) out.push_back(m[i + 1]);
      i += m[i + 1] ? 2 : 1;
    } else {
      out.push_back(v[j++]);
      ++i;
    }
  }
  // The value has run out, so only literals are added and open places are skipped. With the mask
  // of "NN\-NN", "12" becomes "12-" and "123" becomes "12-3".
  while (m[i]) {
    if (m[i] == WML_MASK_LITERAL && m[i + 1]) {
      out.push_back(m[i + 1]);
      i += 2;
    } else if (m[i] == WML_MASK_STAR && m[i + 1]) {
      i += 2;
    } else {
      ++i;
    }
  }
  return heap_copy(out);
}

bool wml_format_is_star_only(const Ucs2Char* f) { return f && f[0] == u'*' && is_format_letter(f[1]) && !f[2]; }

bool wml_format_is_numeric(const Ucs2Char* f) {
  if (!f || !f[0]) return false;
  for (std::size_t i = 0; f[i]; ++i)
    if (!(f[i] == u'*' || f[i] == u'N' || (f[i] >= u'0' && f[i] <= u'9'))) return false;
  return true;
}

int wml_format_star_case(const Ucs2Char* f) {
  if (!f || f[0] != u'*' || !f[1] || f[2]) return 0;
  if (f[1] == u'M') return 1;
  if (f[1] == u'm') return 2;
  return 0;
}

Ucs2Char* wml_mask_password(const Ucs2Char* text) {
  std::vector<Ucs2Char> out(text ? ucs2_strlen(text) : 0, u'*');
  return heap_copy(out);
}
