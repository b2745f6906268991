// The security details texts: the question the HTTP loader puts to the user when a secure
// session reports a problem with its certificate, and the details page of the session's
// security record. One set of kept texts for the whole system; the date text of the
// certificate screens. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

// The record as WSPUserAckCons carries it (byte 0 the transaction, byte 1 the message id):
// key size, validity and character sets in network order, the cipher byte, the certificate's
// status (the reason), then three counted texts (subject, issuer, fingerprint).
inline constexpr std::size_t DETAILS_AT_KEY_BITS = 4;
inline constexpr std::size_t DETAILS_AT_FROM = 6;
inline constexpr std::size_t DETAILS_AT_UNTIL = 10;
inline constexpr std::size_t DETAILS_AT_CHARSET = 14;
inline constexpr std::size_t DETAILS_AT_ALGORITHM = 18;
inline constexpr std::size_t DETAILS_AT_REASON = 19;
inline constexpr std::size_t DETAILS_AT_TEXTS = 20;
inline constexpr std::size_t DETAILS_RECORD_BYTES = 572;
inline constexpr std::uint16_t DETAILS_CHARSET_LATIN1 = 4;

// Frees the kept texts; with a record (length bytes of it), keeps a copy and prepares the
// question, heading, key-size and algorithm texts.
void details_set(const std::uint8_t* record, std::size_t length);
// The kept reason byte (0 without a record).
std::uint8_t details_reason();
// New phone-heap texts the caller frees (null when the heap has no room): the question of
// the reason, and the details page (text 1823 without a record).
Ucs2Char* details_question_text();
Ucs2Char* details_text();

// "Month DD YYYY" of a WTLS time (seconds from 1970), into out (chars with the terminator).
inline constexpr std::size_t CERT_DATE_CHARS = 40;
void cert_date_text(std::uint32_t time, Ucs2Char out[CERT_DATE_CHARS]);
