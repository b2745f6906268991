// Character tests and conversions on single UCS-2 units and terminated UCS-2 strings, shared by
// the browser's parsers (URLs, decks, scripts). ASCII classes only.
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

bool wchar_is_letter(Ucs2Char ch);
bool wchar_is_digit(Ucs2Char ch);
bool wchar_is_hex_digit(Ucs2Char ch);
Ucs2Char wchar_to_lower(Ucs2Char ch);
// Optional sign, then decimal digits to the end of the text (an empty text after the sign
// is 0 and true); false for a null text or any other character.
bool wchar_parse_int(const Ucs2Char* text, std::int32_t* out);
// A new phone-heap string with each byte widened; null for a null text or no memory.
Ucs2Char* wchar_from_ascii_new(const char* text);
// Low bytes into dst, terminated; false for a null argument or a character of 128 or more
// (dst is terminated there).
bool wchar_to_ascii(char* dst, const Ucs2Char* text);
// Widens into dst, terminated; false when either is null.
bool wchar_copy_ascii(Ucs2Char* dst, const char* text);
void wchar_widen(Ucs2Char* dst, const char* text);
// A null text gives an empty dst.
void wchar_narrow(char* dst, const Ucs2Char* text);
