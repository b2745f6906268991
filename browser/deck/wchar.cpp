/*
 * Classifies single UCS-2 units by ASCII ranges and converts terminated strings between 8-bit and
 * 16-bit units. The copying functions write through to the terminator and take no buffer size, so
 * the caller must provide the room.
 */
#include "browser/deck/wchar.h"

#include "platform/kernel/os_mem.h"

bool wchar_is_letter(Ucs2Char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
bool wchar_is_digit(Ucs2Char ch) { return ch >= '0' && ch <= '9'; }
bool wchar_is_hex_digit(Ucs2Char ch) {
  return wchar_is_digit(ch) || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}
Ucs2Char wchar_to_lower(Ucs2Char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<Ucs2Char>(ch + 32) : ch; }

// *out is updated after each digit, so a refused text leaves the digits before the bad character:
// "1a" returns false with 1.
bool wchar_parse_int(const Ucs2Char* text, std::int32_t* out) {
  *out = 0;
  if (!text) return false;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Accumulated unsigned so that a long digit run wraps instead of overflowing.
  std::uint32_t value = 0;
  for (; *text; ++text) {
    if (!wchar_is_digit(*text)) return false;
    value = value * 10 + (*text - '0');
    *out = static_cast<std::int32_t>(negative ? 0u - value : value);
  }
  return true;
}

Ucs2Char* wchar_from_ascii_new(const char* text) {
  if (!text) return nullptr;
  std::size_t n = 0;
  while (text[n]) ++n;
  auto* s = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (s) wchar_widen(s, text);
  return s;
}

bool wchar_to_ascii(char* dst, const Ucs2Char* text) {
  if (!dst || !text) {
    if (dst) *dst = 0;
    return false;
  }
  for (; *text; ++text) {
    // Cuts the output at the first unit outside ASCII; what was copied before it stays.
    if (*text >= 128) {
      *dst = 0;
      return false;
    }
    *dst++ = static_cast<char>(*text);
  }
  *dst = 0;
  return true;
}

bool wchar_copy_ascii(Ucs2Char* dst, const char* text) {
  if (!dst || !text) return false;
  wchar_widen(dst, text);
  return true;
}

void wchar_widen(Ucs2Char* dst, const char* text) {
  // Going through unsigned char keeps byte 0xE9 as 0x00E9 where char is signed; the do loop copies
  // the terminator too.
  do *dst++ = static_cast<unsigned char>(*text);
  while (*text++);
}

void wchar_narrow(char* dst, const Ucs2Char* text) {
  if (!text) {
    *dst = 0;
    return;
  }
  do *dst++ = static_cast<char>(*text & 0xFF);
  while (*text++);
}
