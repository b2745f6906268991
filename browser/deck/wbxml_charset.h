// Characters of the three character sets the browser accepts (ISO-8859-1, UTF-8, UCS-2 by
// MIBenum) decoded one at a time into UCS-2 units. Every decoder is told how many bytes it may
// look at, so a character cut by the end of a buffer fails instead of reading past it.
#pragma once

#include <cstdint>

#include "browser/deck/wbxml_reader.h"
#include "platform/lib/ucs2.h"

// Byte length of one character (0 when the MIBenum is not 4, 106 or 1000, or the bytes, of
// which at most avail may be read, do not form a character).
std::uint32_t charset_decode_char(const std::uint8_t* bytes, std::uint32_t avail, Ucs2Char* out,
                                  std::uint16_t mib);
// UTF-8 of one to three bytes (overlong forms accepted, four-byte forms refused); 0 on failure.
std::uint32_t utf8_decode_char(const std::uint8_t* bytes, std::uint32_t avail, Ucs2Char* out);
// Writes 1 to 3 bytes; their count.
std::uint32_t utf8_encode_char(Ucs2Char ch, std::uint8_t* out);
std::uint32_t ucs2_utf8_length(const Ucs2Char* text);
// Bytes of a terminated encoded string with its terminator, within avail; 0 when a character
// fails or the terminator is missing.
std::uint32_t text_byte_length(const std::uint8_t* bytes, std::uint32_t avail, std::uint16_t mib);
// Characters before the terminator; 0 when a character fails or the terminator is missing.
std::uint32_t text_char_count(const std::uint8_t* bytes, std::uint32_t avail, std::uint16_t mib);
// Characters decoded from the next n bytes of the reader (counted until at least n bytes are
// used, or a character fails); the position is unchanged.
std::uint32_t text_char_count_in(const WbxmlReader* r, std::uint32_t n, std::uint16_t mib);
