// SIM alpha identifiers: names as the SIM stores them (the default alphabet, or one of the
// three UCS2 forms 0x80, 0x81 and 0x82). Every phonebook memory keeps its names in this form,
// the phone's own records too. The GSM characters come from platform/lib/gsm_tables.h.
// Any thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::uint8_t SIM_ALPHA_DEFAULT = 0x00;
inline constexpr std::uint8_t SIM_ALPHA_UCS2 = 0x80;
inline constexpr std::uint8_t SIM_ALPHA_UCS2_BASE8 = 0x81;
inline constexpr std::uint8_t SIM_ALPHA_UCS2_BASE16 = 0x82;
inline constexpr std::uint8_t SIM_ALPHA_END = 0xFF;
// Longest name written in one identifier; the 0x80 form of it needs 2 x 255 + 3 bytes.
inline constexpr std::size_t SIM_ALPHA_MAX_CHARS = 255;
inline constexpr std::size_t SIM_ALPHA_MAX_BYTES = 2 * SIM_ALPHA_MAX_CHARS + 3;
inline constexpr std::uint16_t GSM_NO_CODE = 0xFFFF;

// Whether c has a GSM code; extension characters count only when extension is set.
bool gsm_char_lookup(Ucs2Char c, bool extension);
// c's code, an extension character's with bit 7 set; GSM_NO_CODE when it has none.
std::uint16_t gsm_code_of(Ucs2Char c);
// Appends c's code (0x1B before an extension code) at buffer[*length] and advances *length;
// false, nothing written, when c has no code or the two bytes would pass capacity.
bool gsm_char_put(Ucs2Char c, std::uint8_t* buffer, std::size_t* length, std::size_t capacity);
// A code's character, an extension code with bit 7 set: an escaped code that is no
// extension character reads as its plain character; codes without a character as a blank.
Ucs2Char gsm_char_to_ucs2(std::uint16_t code);

// The form a name needs: 0 for the default alphabet, else 0x80, 0x81 or 0x82.
std::uint8_t sim_alpha_coding_choose(const Ucs2Char* name);
// Whether name fits field_size bytes: *remaining the bytes left over, or when it does not fit
// the bytes too many; false with 0 for a null name. *form the form chosen (either may be null).
bool sim_alpha_fits(std::size_t field_size, const Ucs2Char* name, std::size_t* remaining, std::uint8_t* form);
// Writes name's identifier, end marks included where room is left, never past capacity (a
// name that does not fit is cut at a whole character). Returns the bytes written.
std::size_t sim_alpha_encode(const Ucs2Char* name, std::uint8_t* out, std::size_t capacity);
// Reads an identifier of a field of length bytes, never past it, into out (out_chars
// characters with the terminator). Returns the characters read.
std::size_t sim_alpha_decode(const std::uint8_t* field, std::size_t length, Ucs2Char* out, std::size_t out_chars);
// The identifier's coded length, read within the field's length.
std::size_t sim_alpha_length(const std::uint8_t* field, std::size_t length);
