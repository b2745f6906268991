// The format attribute of a WML input: the deck refuses a badly formed one, the user agent
// matches values against it, the renderer and the form input method follow its editor mask.
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

// Units of an editor mask, one per place; any other unit is copied unchanged.
enum WmlMaskUnit : Ucs2Char {
  WML_MASK_A = 0xFF80,        // upper case, punctuation or symbol
  WML_MASK_a = 0xFF81,        // lower case, punctuation or symbol
  WML_MASK_N = 0xFF82,        // digit, decimal mark or sign
  WML_MASK_X = 0xFF83,        // upper case
  WML_MASK_x = 0xFF84,        // lower case
  WML_MASK_M = 0xFF85,        // any character
  WML_MASK_m = 0xFF86,        // any character
  WML_MASK_STAR = 0xFF87,     // the next unit repeats any number of times
  WML_MASK_LITERAL = 0xFF88,  // the next unit is a literal character
};

// True for a null format, false for an empty one, else whether it is well formed.
bool wml_format_valid(const Ucs2Char* format);
// Whether the value satisfies the format. A null or badly formed format matches everything
// (the deck treats it as absent); an empty or null value matches exactly when emptyok is set.
bool wml_format_match(const Ucs2Char* value, const Ucs2Char* format, bool emptyok);
// Builds the editor mask of the format into a new phone-heap buffer, frees *out and stores the
// new one there (null for a null format). The caller owns *out.
void wml_format_mask(const Ucs2Char* format, Ucs2Char** out);
// Characters the format admits (a count n counts n, literals none); max when it has a "*".
std::uint16_t wml_format_max_length(const Ucs2Char* format, std::uint16_t max);
// A new value without the characters at the mask's literal places (for editing). Null mask or
// value: a copy of the value (an empty text for null). The caller frees the result.
Ucs2Char* wml_mask_strip(const Ucs2Char* mask, const Ucs2Char* value);
// A new value with the mask's literals put back at their places, and the literals that remain
// after the value's end appended. Value characters beyond the mask are kept at the end.
Ucs2Char* wml_mask_merge(const Ucs2Char* mask, const Ucs2Char* value);
// True when the format is "*" and one format character (it admits the empty value).
bool wml_format_is_star_only(const Ucs2Char* format);
// True when the format consists only of "*", digits and "N".
bool wml_format_is_numeric(const Ucs2Char* format);
// 1 for "*M", 2 for "*m", else 0.
int wml_format_star_case(const Ucs2Char* format);
// A new text of as many "*" as the text has characters (a password input's display).
Ucs2Char* wml_mask_password(const Ucs2Char* text);
// Whether ch belongs to the class of format letter f (A a N X x M m); false for other letters.
bool wml_format_class_accepts(Ucs2Char f, Ucs2Char ch);
// Whether ch may stand at a place of mask unit u (WML_MASK_A .. WML_MASK_m); false otherwise.
bool wml_mask_accepts(Ucs2Char u, Ucs2Char ch);
// The mask unit of a format letter; letters outside the set give the unit of M.
Ucs2Char wml_format_unit(Ucs2Char f);
