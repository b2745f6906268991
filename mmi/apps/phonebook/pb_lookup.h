// The phonebook's look-ups: numbers normalised and matched, the name stored for a number,
// entries by name, the name order across memories and the location front door. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::size_t PB_MATCH_DIGITS = 7;  // a number matches on its last 7 characters

// Drops a leading "*31#" or "#31#" and then one '+', cuts at the first '+', 'p', 'w' or 's'
// left, and empties a text whose last character is no digit. True when anything is left.
bool pb_number_normalize(char* number);
// The key numbers match on, into key (PB_MATCH_DIGITS + 1 characters); false when the
// number has none (it still holds '*' or '#').
bool pb_number_match_key(const char* number, char* key);

// The name stored for a number: 1 with the name (PB_NAME_CHARS), 0 with an empty name when
// none is stored or two entries of different names hold it.
std::uint8_t pb_name_by_number(const char* number, Ucs2Char* name);
std::uint8_t pb_name_by_number_where(const char* number, Ucs2Char* name, std::uint8_t* memory, std::uint16_t* location);
