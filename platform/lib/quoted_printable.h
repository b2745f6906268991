// Quoted-printable text for vCard and vCalendar.
#pragma once

#include <cstdint>

bool qp_is_control(std::uint8_t ch);
// 0 with the digit's value in out, 1 when ch is not a hexadecimal digit.
std::uint8_t qp_hex_value(std::uint8_t ch, std::uint8_t* out);
std::uint8_t qp_hex_digit(std::uint8_t v, std::uint8_t* out);
// The byte of the two hexadecimal digits at p, or '*' when either is not a digit.
std::uint8_t qp_hex_pair(const std::uint8_t* p);
// Decodes in place and terminates; 10 for a null buffer, else 0.
std::uint8_t qp_decode(std::uint8_t* buffer, std::uint16_t length);
// A new phone-heap block with the encoded text, lines of at most line_length bytes
// (lengths below 4 make no soft breaks); null on
// a null text or no memory. The caller releases it.
std::uint8_t* qp_encode(const std::uint8_t* text, std::uint16_t length, std::uint8_t line_length);
