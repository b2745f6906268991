// Sending a short message: a text cut into at most seven parts, one submit record per part
// with the header it needs (application ports, concatenation) and the text packed as GSM 03.40
// prescribes, each handed to the emulator's outgoing SMS file and then to the SMS server.
// Runs in the UI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::size_t SMS_MAX_PARTS = 7;
inline constexpr std::size_t SMS_BUILD_BUFFER = 161;
inline constexpr std::uint8_t SMS_REQUESTER_MESSAGES = 102;

// Codings of a request.
enum SmsCoding : std::uint8_t { SMS_CODING_GSM = 0, SMS_CODING_GSM_LOCAL = 1, SMS_CODING_UCS2 = 2, SMS_CODING_8BIT = 3 };
// Kinds 5, 6 and 8 carry a port block instead of the text.
struct SmsPortBlock {
  void* text;  // phone heap; released with the block
  std::uint16_t destination_port;
  std::uint16_t source_port;
  std::uint8_t ports;  // 1: ports present
};
struct SmsSendRequest {
  std::uint16_t length;  // octets (UCS-2: bytes without the end; GSM: characters)
  void* text;            // the text, or for kinds 5, 6 and 8 an SmsPortBlock
  std::uint8_t kind;
  std::uint8_t coding;
};

// Where a part goes besides the server: the emulator's outgoing SMS file (the shell); unset,
// nothing is written.
void sms_send_hooks_set(void (*shell_sms_send)(const std::uint8_t* submit_record));

// Request and template (a 252-byte submit record) are phone-heap blocks released here, with
// the request's port block and text.
void sms_send_message(SmsSendRequest* request, std::uint8_t* template_record);
// The parts a text needs; a zero length is taken from the text (UCS-2: bytes to the end;
// the default alphabet: its characters; 8-bit data needs its length).
std::uint8_t sms_part_count(const void* text, std::uint16_t length, std::uint8_t dcs, bool ports);
// A part's user data into buffer (SMS_BUILD_BUFFER bytes): returns TP-UDL, *octets the bytes.
std::uint8_t sms_user_data_build(std::uint8_t* buffer, const std::uint8_t* text, std::size_t length, std::uint8_t dcs,
                                 std::uint8_t total, std::uint8_t sequence, const SmsSendRequest* request,
                                 std::size_t* octets);

// The client's concatenation reference: advanced for every message of two or more parts.
std::uint8_t sms_concat_reference();
std::uint8_t sms_concat_reference_next();

// The cut of a text into parts (lengths in the alphabet's units; escape pairs kept whole).
struct SmsCut {
  std::uint8_t parts = 0;
  std::size_t start[SMS_MAX_PARTS] = {};
  std::size_t length[SMS_MAX_PARTS] = {};
  std::size_t dropped = 0;  // units past the seventh part
};
SmsCut sms_text_cut(const std::uint8_t* text, std::size_t length, std::uint8_t dcs, bool ports);

// The alphabet check and text submission beside the server.
inline constexpr std::uint16_t GSM_LOOKUP_ABSENT = 0xFF;
std::uint16_t gsm_char_lookup(Ucs2Char c);
bool ucs2_is_gsm(const Ucs2Char* text);
// A UCS-2 text as 255-byte slot records stored unsent through request 5211.
void sms_send_text(const Ucs2Char* text, std::uint8_t dcs);

// Tests: the reference and the hooks back to their start.
void sms_send_reset();
