// printf-like formatting of resource texts: %N a number, %C a number in full-width digits,
// %S an 8-bit string in the code page, %U a UCS-2 string, %% a percent sign. An optional
// digit before the letter picks the argument; a digit after a number's letter is its minimum
// width (else the argument's index is). Phone tasks; the result buffer is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/lib/ucs2.h"

// The format buffer: the two marker bytes of an inline reference, then the text.
inline constexpr std::size_t TEXT_FORMAT_CHARS = 261;  // with the terminator

// One argument: a number (its low 16 bits are used) or a string pointer, in a pointer-sized word.
struct TextFormatArg {
  std::uintptr_t word;
  constexpr TextFormatArg(std::uint32_t number) : word(number) {}
  constexpr TextFormatArg(int number) : word(static_cast<std::uint32_t>(number)) {}
  TextFormatArg(const char* text) : word(reinterpret_cast<std::uintptr_t>(text)) {}
  TextFormatArg(const std::uint8_t* text) : word(reinterpret_cast<std::uintptr_t>(text)) {}
  TextFormatArg(const Ucs2Char* text) : word(reinterpret_cast<std::uintptr_t>(text)) {}
};

// Formats the resolved text (current language) into the format buffer and returns it as an
// inline text reference. A placeholder without its argument writes nothing; a result longer
// than the buffer is cut.
const std::uint8_t* text_format(const std::uint8_t* ref, std::initializer_list<TextFormatArg> args);
// The formatted text itself (after the marker bytes).
const Ucs2Char* text_format_result();
