// GSM SMS codecs shared by every SMS-handling component: BCD addresses in both length
// conventions, 7-bit packing, conversions between the GSM alphabet, UCS-2 and the handset's
// code page, and the TP fields and user-data header of the SMS records. State-free apart
// from the language package's code-page pair. Any phone task.
//
// Record lengths are never trusted: every length read from a record is clamped to what the
// record can hold, so a hostile record is read as far as it is valid and never past its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

// Record sizes: the received side (SMS_MT_STR) and the outgoing side (submit form).
inline constexpr std::size_t SMS_RECORD_SIZE = 254;
inline constexpr std::size_t SMS_SUBMIT_RECORD_SIZE = 252;
inline constexpr std::size_t SMS_ADDRESS_FIELD = 12;   // {length, type, ten BCD bytes}
inline constexpr std::size_t SMS_ADDRESS_DIGITS = 20;  // what ten BCD bytes hold
inline constexpr std::size_t SMS_ADDRESS_TEXT = SMS_ADDRESS_DIGITS + 2;  // '+', digits, end
inline constexpr std::size_t SMS_MAX_SEPTETS = 160;
inline constexpr std::size_t SMS_MAX_OCTETS = 140;
inline constexpr std::uint8_t SMS_TP_UDHI = 0x40;
inline constexpr std::uint8_t SMS_TYPE_INTERNATIONAL = 0x91, SMS_TYPE_UNKNOWN = 0x81;

// Record side selector.
enum SmsSide : std::uint8_t { SMS_SIDE_RECEIVED = 0, SMS_SIDE_OUTGOING = 1 };
// Alphabets by coding scheme.
enum SmsAlphabet : std::uint8_t { SMS_ALPHABET_GSM = 0, SMS_ALPHABET_8BIT = 1, SMS_ALPHABET_UCS2 = 3 };

// ---- numbers and addresses ----
// Texts are written with their end; `text` holds at least SMS_ADDRESS_TEXT bytes. Each
// returns the text's length.
std::size_t sms_tp_address_to_text(const std::uint8_t* field, char* text);
std::size_t gsm_address_decode(const std::uint8_t* field, char* text);  // '*', '#', 'a'-'c' too
std::size_t sms_sc_address_to_text(const std::uint8_t* field, char* text);
// Encoders write at most SMS_ADDRESS_FIELD bytes and return how many they wrote. Characters
// that are no digits are skipped; digits past the twentieth are cut.
std::size_t sms_text_to_sc_address(const char* text, std::uint8_t* field);
std::size_t gsm_address_encode(const char* text, std::uint8_t* field);
std::size_t gsm_address_encode_ext(const char* text, std::uint8_t* field);
// A called-party BCD number {length, type, digits}: the total bytes written, 254 for a
// character outside 0-9 * # a b c, 255 when `capacity` runs out.
inline constexpr std::uint8_t BCD_BAD_CHARACTER = 254, BCD_NO_ROOM = 255;
std::uint8_t bcd_number_encode(const char* text, std::uint8_t ton_npi, std::uint8_t capacity, std::uint8_t mode,
                               std::uint8_t* out);

// ---- packing ----
// Septets (one per byte, bit 7 ignored) to octets, least significant bit first; returns
// ceil(7 count / 8).
std::size_t gsm7_pack(std::uint8_t* out, const std::uint8_t* septets, std::size_t count);
// count septets, one per output byte.
void sms_unpack_7bit(std::uint8_t* out, const std::uint8_t* packed, std::size_t count);
void gsm7_unpack(std::uint8_t* out, const std::uint8_t* packed, std::size_t count);

// ---- alphabets ----
// GSM text to UCS-2; *length in: GSM bytes, out: characters (also returned). An escape with an
// unlisted code drops both, an escape at the end gives nothing.
std::size_t sms_gsm_to_ucs2(Ucs2Char* out, const std::uint8_t* gsm, std::size_t* length);
// A new phone-heap copy (the caller releases it); *length out in bytes. Null for no text.
Ucs2Char* sms_gsm_text_to_ucs2(const std::uint8_t* gsm, std::size_t* length);
// UCS-2 to GSM: the default alphabet, then the national fallback, then the extension (written
// as the escape and its code); anything else a space. A null `out` only counts.
std::size_t sms_ucs2_to_gsm(std::uint8_t* out, const Ucs2Char* text, std::size_t length);
// A new phone-heap copy through *out (null for no text); returns its length.
std::size_t sms_ucs2_text_to_gsm(const Ucs2Char* text, std::size_t length, std::uint8_t** out);
// Mode 2: GSM to the code page, stopping at a 0xFF byte (made 0); other modes: the code page
// to GSM, a 0 byte (or no table) giving 0xFF. In place.
inline constexpr std::uint8_t SMS_CHARSET_TO_GSM = 1;
inline constexpr std::uint8_t SMS_CHARSET_TO_LOCAL = 2;
void sms_charset_convert(std::uint8_t mode, std::uint8_t* text, std::size_t count);
// True once sms_charset_init has found the package's pair.
bool sms_charset_ready();
// Characters the display cannot show, replaced in place.
void sms_char_substitute(std::uint8_t* text, std::size_t count);
// Finds the language package's code-page pair; run at power-up.
inline constexpr std::size_t SMS_CHARSET_TABLE = 512;
inline constexpr std::size_t SMS_CHARSET_DATA_OFFSET = 16;  // into the package's record
void sms_charset_init();
// Where the package's GSM character-table record is found (the MMI's package loader), set at
// start-up; unset, the codecs work without the code-page pair.
void sms_charset_source_set(const std::uint8_t* (*gsm_table_record)());

// ---- TP fields ----
// Positions by side and message type; null or 0 where the record has no such field.
std::uint8_t* sms_first_octet_ptr(std::uint8_t side, std::uint8_t* record);
std::uint8_t* sms_dcs_ptr(std::uint8_t side, std::uint8_t* record);
std::uint8_t* sms_user_data_ptr(std::uint8_t side, std::uint8_t* record);
// Clamped to 160 septets or 140 octets by the alphabet.
std::uint8_t sms_user_data_length(std::uint8_t side, std::uint8_t* record);
void sms_user_data_length_set(std::uint8_t side, std::uint8_t* record, std::uint8_t value);
std::uint8_t sms_alphabet_of_dcs(std::uint8_t dcs);
std::uint8_t sms_dcs_alphabet(std::uint8_t side, std::uint8_t* record);
// The user data's size in octets (7-bit lengths converted), clamped to 140.
std::size_t sms_user_data_octets(std::uint8_t side, std::uint8_t* record);

// ---- user-data header ----
// Header length octet (0 without TP-UDHI), clamped so that the header ends inside the user data.
std::uint8_t sms_udh_length(std::uint8_t side, std::uint8_t* record);
void sms_udh_length_set(std::uint8_t side, std::uint8_t* record, std::uint8_t value);
void sms_udhi_set(std::uint8_t side, std::uint8_t* record);
// Text length behind the header: septets for 7-bit, octets otherwise.
std::uint8_t sms_text_length(std::uint8_t side, std::uint8_t* record);
std::uint8_t sms_udh_element_count(std::uint8_t side, std::uint8_t* record);

// A parsed header element: its fields in order (16-bit fields big-endian in the record), and
// for the kinds with free data a pointer to it and its size.
inline constexpr std::size_t SMS_UDH_VALUES = 10;
struct SmsUdhElement {
  std::uint8_t id = 0;
  std::uint8_t length = 0;
  std::array<std::uint16_t, SMS_UDH_VALUES> value{};
  const std::uint8_t* rest = nullptr;
  std::uint8_t rest_length = 0;
};
inline constexpr std::uint8_t UDH_CONCAT_8 = 0, UDH_PORTS_16 = 5, UDH_CONCAT_16 = 8;
// Element n; past the last, {0, 0}. Returns whether n was found.
bool sms_udh_element_get(std::uint8_t side, std::uint8_t* record, std::uint8_t n, SmsUdhElement* out);
// Appends an element behind the existing ones; false when it would not fit the user data.
bool sms_udh_element_add(std::uint8_t side, std::uint8_t* record, const SmsUdhElement& element);

// Writes the text behind the header. Modes: 0 UCS-2 converted to GSM and packed, 1 8-bit
// bytes, 2 GSM characters packed, 3 UCS-2 (count characters). Cut to what fits.
void sms_user_data_set(std::uint8_t side, std::uint8_t* record, const void* text, std::size_t count,
                       std::uint8_t mode);

// Byte routines.
inline std::uint16_t get_be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint8_t put_octet(std::uint8_t* p, std::uint8_t v) {
  *p = v;
  return 1;
}
inline std::uint8_t high_byte(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
inline std::uint8_t low_byte(std::uint16_t v) { return static_cast<std::uint8_t>(v); }
