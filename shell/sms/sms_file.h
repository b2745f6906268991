// SMS files on the desk: the 263-byte file (a 9-byte signature and one received-side record,
// UCS-2 text most significant byte first) read and written byte by byte, and the delivery of
// a record to the handset as if the radio had received it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t SMS_FILE_SIZE = 263;
inline constexpr std::size_t SMS_FILE_SIGNATURE_SIZE = 9;
inline constexpr std::array<std::uint8_t, SMS_FILE_SIGNATURE_SIZE> SMS_FILE_SIGNATURE = {0x00, 0x73, 0x6D, 0x73, 0x00,
                                                                                           0x01, 0x02, 0x03, 0x00};

// Positions in the received-side record (the deliver kind).
namespace sms_mt {
inline constexpr std::size_t MEMORY_TYPE = 0, LOCATION = 1, PDU_TYPE = 2, SC_ADDRESS = 3, MSG_PARAMS = 15,
                             PROTOCOL_ID = 16, DCS = 17, UDL = 18, ORIG_ADDRESS = 19, SC_TIME_STAMP = 31,
                             USER_DATA = 38;
inline constexpr std::size_t USER_DATA_FIELD = 216;  // the record's room; 140 octets are used
inline constexpr std::size_t TIME_STAMP = 7;
}  // namespace sms_mt

// 1 when path is an SMS file, else 0. Its record goes into target (254 bytes) when one is
// given; otherwise into a new phone-heap block that is delivered. UI thread.
int sms_file_read(const char* path, std::uint8_t* target);
// 1 when the file could be written: the signature, then the 254 bytes of record.
int sms_file_write(const char* path, const std::uint8_t* record);
// Whether path holds an SMS file (263 bytes with the signature).
bool sms_file_is_sms(const char* path);

// Hands a phone-heap record to the phone (which frees it), its UCS-2 text put into the phone's
// byte order first. 1, or 0 for no record. Any shell thread.
int sms_deliver(std::uint8_t* record);

// Swaps the two bytes of every UCS-2 character of a deliver record's text part (the user data
// behind the header); other alphabets stay. The text never reaches past the 140 octets of user
// data, whatever the record's lengths say.
void sms_record_ucs2_swap(std::uint8_t* record);

// A BCD byte of the time stamp: two decimal digits, the units in the high nibble.
inline std::uint8_t sms_stamp_byte(int value) {
  return static_cast<std::uint8_t>(((value % 10) << 4) | ((value / 10) % 10));
}
inline int sms_stamp_value(std::uint8_t byte) { return (byte & 0x0F) * 10 + (byte >> 4); }
