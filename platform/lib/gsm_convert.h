// Text between UCS-2, the handset's 8-bit code page and the GSM 03.38 default alphabet, for
// short messages, cell broadcast and SIM texts; BCD numbers and data coding schemes.
// Every GSM table comes from platform/lib/gsm_tables.h. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

enum : std::uint8_t {
  GSM_CONVERT_TO_LOCAL = 0,  // GSM codes to code-page bytes
  GSM_CONVERT_TO_GSM = 1,    // code-page bytes to GSM codes
};

// In place. To GSM, a zero byte becomes 0xFF (the end mark the way back stops at).
void gsm_text_convert(std::uint8_t mode, std::uint8_t* buffer, std::size_t count);

// A new block (os_mem) with the text and its terminator; null when out of memory.
Ucs2Char* gsm_to_ucs2(const std::uint8_t* data, std::size_t length);
// Septet bytes written, an extension character as the escape and its code; with out given, a
// new block of exactly those bytes (null for none) is returned through it.
std::size_t ucs2_to_gsm(const Ucs2Char* text, std::size_t length, std::uint8_t** out);

enum : std::uint8_t {
  GSM_8BIT_FROM_LOCAL = 0,  // code-page bytes to GSM codes
  GSM_8BIT_TO_LOCAL = 1,    // GSM codes to code-page bytes
};
// Through UCS-2; the result is a new block returned through out, its length the result.
std::size_t gsm_8bit_convert(std::uint8_t direction, const std::uint8_t* data, std::size_t length,
                             std::uint8_t** out);

enum : std::uint8_t {
  GSM_FIT_EXACT = 1,
  GSM_FIT_SUBSTITUTED = 2,
  GSM_FIT_NEEDS_UCS2 = 3,
};
std::uint8_t ucs2_gsm_fit(const Ucs2Char* text);

// data: {length byte, type of number, BCD digits low semi-octet first}; length counts the type
// byte and the digit bytes. Writes at most size bytes with the terminator; returns the text's
// length.
std::size_t bcd_number_to_text(std::uint8_t length, const std::uint8_t* data, char* buffer,
                               std::size_t size);

// Cell-broadcast data coding classes.
enum : std::uint8_t {
  SMS_DCS_DEFAULT = 0,
  SMS_DCS_DEFAULT_LANGUAGE = 1,
  SMS_DCS_UCS2 = 2,
  SMS_DCS_UCS2_LANGUAGE = 3,
  SMS_DCS_8BIT = 4,
  SMS_DCS_COMPRESSED_DEFAULT = 5,
  SMS_DCS_COMPRESSED_8BIT = 6,
  SMS_DCS_COMPRESSED_UCS2 = 7,
};
std::uint8_t sms_dcs_class(std::uint8_t scheme);
// The SIM toolkit's text coding of a scheme; false (out set to 4) for a class it does not know.
bool sms_dcs_info(std::uint8_t scheme, std::uint8_t* out);

// The low six bits of each byte, four values in three bytes, least significant bits first.
std::size_t sixbit_pack(const std::uint8_t* data, std::size_t count, std::uint8_t* buffer);
