// The sender (application 33): the one road by which any part of the handset sends an SMS.
// It takes a 252-byte submit record and a text descriptor, reads the SMS parameters, asks for
// what is missing (number, service-centre number, e-mail address), hands the message to the
// SMS server and shows the sending, sent and failed notes. UI task only.
//
// How to send from another application:
//   - a text of the user's: build an SmsSendRequest (platform/servers/sms/sms_send.h) with
//     kind MSG_SEND_NORMAL and the text, and call msg_send_start(submit or null, request);
//   - content (picture messages, ringing tones, profiles, business cards ...): kind 5 or 6,
//     the request's text a MsgContentRecord (below, phone heap) whose text is the content;
//   - Java: java_sms_send; a prepared user data with its port header: sms_raw_send.
// Every block handed over (submit record, request, content record and its text) is a phone
// heap block that the sender owns from the call on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmi/apps/messages/msg_record.h"
#include "platform/servers/sms/sms_send.h"

// Sending kinds.
inline constexpr std::uint8_t MSG_SEND_NORMAL = 0, MSG_SEND_OPTIONS = 1, MSG_SEND_MANY = 3, MSG_SEND_CHAT = 4,
                              MSG_SEND_CONTENT = 5, MSG_SEND_CONTENT_6 = 6, MSG_SEND_JAVA = 8;

// The content record of kinds 5, 6 and 8 (the request's text points at it).
struct MsgContentRecord {
  void* text;                   // the content, phone heap; released with the record
  const std::uint8_t* sending;  // note texts (text references), null for the defaults
  const std::uint8_t* sent;
  const std::uint8_t* failed;
  std::uint16_t destination_port;
  std::uint16_t source_port;
  std::uint16_t length;
  std::uint8_t ports;                            // 1: addressed to a port
  std::array<char, MSG_ADDRESS_TEXT> destination;  // kind 8: the number, 8-bit text
};

// Submit record fields.
inline constexpr std::size_t SUBMIT_SC = 1, SUBMIT_FO = 13, SUBMIT_MR = 14, SUBMIT_PID = 15, SUBMIT_DCS = 16,
                             SUBMIT_UDL = 17, SUBMIT_DA = 18, SUBMIT_VP = 30, SUBMIT_UD = 37;

// A new submit record (phone heap): first octet 0x11, protocol identifier 0.
std::uint8_t* msg_submit_new();
// Starts the sender; false when the SMS client is busy or the start could not be queued (the
// blocks are then released).
bool msg_send_start(std::uint8_t* submit, SmsSendRequest* request);
// Java messages: only for a request that passed the suite's SMS permission (the hook below).
bool java_sms_send(const char* destination, const void* text, std::uint16_t length, std::uint16_t destination_port,
                   std::uint16_t source_port, std::uint8_t coding);
// Content (kind 5) to a port, 8-bit: the data is copied; false when the client is busy or the
// start could not be queued.
bool msg_content_send(const std::uint8_t* data, std::uint16_t length, std::uint16_t destination_port,
                      std::uint16_t source_port);
// The user data (with its header) as it stands: first octet 0x51, scheme 0xF5.
bool sms_raw_send(std::uint16_t length, const std::uint8_t* user_data);

struct MsgSenderHooks {
  // The Java SMS permission of the requesting suite for this destination and port.
  bool (*java_sms_permitted)(const char* destination, std::uint16_t port) = nullptr;
  // The phonebook's name list for send-to-many (start kind 2 first, then 4): the picked
  // entry's number goes into `number` (MSG_ADDRESS_TEXT) before the completion is raised;
  // false when nothing can be listed. Unset: the number query asks for each recipient.
  bool (*pb_namelist_open)(char* number, std::uint8_t start_kind, std::uint16_t completion) = nullptr;
};
void msg_sender_hooks_set(const MsgSenderHooks& hooks);

std::uint16_t msg_sender_appl(std::uint16_t code);
// The notes; the event router calls the first two for 3113 and 3114 when the sender is not
// current (the result record stays the caller's).
void msg_sent_note(const std::uint8_t* result);
void msg_send_failed_note(const std::uint8_t* result);
void msg_sending_note(std::uint8_t pid);
// The failed note's text for a result record {sent flag, cause, cause kind, -, failure cause}.
std::uint16_t msg_failure_text(const std::uint8_t* result, std::uint16_t fallback);

// Unsent stored parts that a successful sending marks sent (the editor hands them over).
void msg_sender_stored_parts_set(const std::uint8_t* locations, std::size_t count);

// The last sending's result: 0 sent, 1 failed, 2 back, 3 still sending.
std::uint8_t msg_sender_last_result();
// Tests.
std::uint8_t msg_sender_state();
const char* msg_sender_number();
void msg_sender_reset();
