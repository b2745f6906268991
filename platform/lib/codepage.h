// The language package's 8-bit code page and its conversion to and from UCS-2.
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

// The table: 256 little-endian 16-bit UCS-2 values by byte value, inside the loaded
// language package; null when the package has none.
void codepage_table_set(const std::uint8_t* table);
const std::uint8_t* codepage_table();
// The multi-tap character-set mode that selects how single key bytes map to UCS-2.
void local_charset_mode_set(std::uint8_t mode);

std::uint16_t local_to_ucs2_n(Ucs2Char* dst, const std::uint8_t* src, std::uint16_t n);
Ucs2Char* ucs2_strcpy_local(Ucs2Char* dst, const std::uint8_t* src);
std::uint16_t ucs2_strncpy_local(Ucs2Char* dst, const std::uint8_t* src, std::uint16_t n);
Ucs2Char* ucs2_strcat_local(Ucs2Char* dst, const std::uint8_t* src);
// Bit 0 of the result: some character had no byte ('?' written); 2: no table.
std::uint8_t ucs2_to_local(std::uint8_t* dst, const Ucs2Char* src, std::uint16_t n);
Ucs2Char local_char_to_ucs2(std::uint8_t byte);
