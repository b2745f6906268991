// Decimal text, byte sums and packed dial strings.
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

// Decimal without leading zeros (at most 5 digits); returns buf.
char* u16_to_dec(std::uint16_t value, char* buf);
// At least two digits ("05").
char* u16_to_dec2(std::uint16_t value, char* buf);
// u16_to_dec2 widened to UCS-2 through the code page; returns dst.
Ucs2Char* ucs2_from_u16_dec2(std::uint16_t value, Ucs2Char* dst);
std::uint32_t byte_sum(const std::uint8_t* data, std::uint32_t n);

// Packed dial strings: a count byte, then two characters per byte, the first in the high
// nibble. out needs 17 bytes; buf 33 characters.
void number_pack(const char* text, std::uint8_t* out);
const std::uint8_t* number_unpack(const std::uint8_t* packed, char* buf);
