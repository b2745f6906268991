// The SMS bearer of WDP (bearer 1), inside WDPServer: datagrams leave as SMS-SUBMIT messages
// through the SMS server (resource 2), as "//SCKL" text or as 8-bit data with a port header
// and, past 133 bytes, concatenation; received short messages with WDP ports (header elements
// or a text header) are reassembled and delivered to the handle that owns the destination
// port, and WCMP destination-unreachable reports reach the handle's user. UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/objects/msg_template.h"
#include "wap/wdp/wdp_server.h"

// The SMS server's records as this bearer reads and writes them (the server's side of the
// layout). The submit record: 0 type 2, 1-12 service-centre address, 13 first octet, 14
// message reference, 15 protocol identifier, 16 data coding scheme, 17 user-data length,
// 18-29 destination address, 30 validity period, 37-196 user data, 197 the closing byte.
inline constexpr std::size_t WDP_SMS_SUBMIT_RECORD = 362;
inline constexpr std::size_t WDP_SMS_SUBMIT_WIRE = 198;
inline constexpr std::size_t WDP_SMS_SUBMIT_UD = 37;
inline constexpr std::size_t WDP_SMS_SUBMIT_CLOSING = 197;
// The deliver record (message 0x11): 0 type (0 a message, 1 a report to answer), 1-12
// service-centre address, 13 first octet, 14 protocol identifier, 15 data coding scheme, 16
// user-data length, 17-28 originator address, 29-35 time stamp, 36-195 user data.
inline constexpr std::size_t WDP_SMS_DELIVER_RECORD = 360;
inline constexpr std::size_t WDP_SMS_DELIVER_WIRE = 196;
inline constexpr std::size_t WDP_SMS_DELIVER_UD = 36;
inline constexpr std::size_t WDP_SMS_REPORT_RECORD = 174;
inline constexpr std::uint8_t WDP_SMS_SUBMIT_ID = 1;
inline constexpr std::uint8_t WDP_SMS_DELIVER_ID = 0x11;
inline constexpr std::uint8_t WDP_SMS_REPORT_ID = 18;
extern const MsgTplOp WDP_SMS_SUBMIT_TEMPLATE[];
extern const MsgTplOp WDP_SMS_DELIVER_TEMPLATE[];

// Limits.
inline constexpr std::size_t WDP_SMS_DATAGRAM_MAX = 8010;      // longer datagrams are refused
inline constexpr std::size_t WDP_SMS_DELIVER_MAX = 8046;       // longer ones are cut
inline constexpr std::size_t WDP_SMS_TEXT_MAX = 160;           // characters of one text SMS
inline constexpr std::size_t WDP_SMS_SINGLE_MAX = 133;         // bytes of one data SMS
inline constexpr std::size_t WDP_SMS_SEGMENT_BYTES = 128;      // payload of one concatenated SMS
inline constexpr std::size_t WDP_SMS_SEGMENTS_MAX = 24;        // received messages of one datagram
// The reassembly table holds this many stored segments, of at most this many datagrams; a
// segment that has waited this long for its siblings (kernel ticks of 24 ms, ten minutes) is
// freed, so that a lost segment cannot hold memory for ever.
inline constexpr std::size_t WDP_SMS_STORED_MAX = 32;
inline constexpr std::size_t WDP_SMS_DATAGRAMS_IN_PROGRESS = 8;
inline constexpr std::uint64_t WDP_SMS_REASSEMBLY_TICKS = 25000;
inline constexpr std::uint16_t WDP_SMS_RESEND_TICKS = 83;
inline constexpr std::uint8_t WDP_SMS_RETRIES = 3;
inline constexpr std::uint16_t WDP_SMS_VCARD_PORT = 5501;

// Causes of a refused datagram (beside WDP_CAUSE_TOO_LONG and WDP_CAUSE_NOT_SENT).
inline constexpr std::uint8_t WDP_CAUSE_NO_CENTRE = 6;
inline constexpr std::uint8_t WDP_CAUSE_NO_DESTINATION = 7;
inline constexpr std::uint8_t WDP_CODE_WCMP = 9;
inline constexpr std::uint8_t WDP_CODE_SUSPENDED = 10;

enum WdpSmsSendState : std::uint8_t { WDP_SMS_IDLE = 0, WDP_SMS_SENDING = 1, WDP_SMS_WAITING = 2 };

// Plugs the bearer into WDPServer's table of bearers.
void wdp_sms_install();
// Tests: the queue, the datagram on the air and the reassembly table emptied (references
// released), the sequence counter back at 1.
void wdp_sms_reset();
// The clock of the reassembly time-out (kernel ticks); tests replace it.
using WdpSmsClock = std::uint64_t (*)();
WdpSmsClock& wdp_sms_clock();

// What the bearer holds (tests).
std::uint8_t wdp_sms_send_state();
std::size_t wdp_sms_queued();
std::size_t wdp_sms_stored_segments();
// The next sequence number: from 1, 65535 back to 1, skipping every value whose low byte is 0.
std::uint16_t wdp_sms_sequence_next();

// A text header of a received text (`sms_text_header_parse`): found, and its fields.
struct WdpSmsTextHeader {
  bool found = false;
  std::uint16_t destination = 0, source = 0;
  std::uint8_t reference = 0, count = 1, number = 1;
  std::size_t start = 0, end = 0;  // the header's characters [start, end), the delimiter after it not counted
};
WdpSmsTextHeader sms_text_header_parse(const std::uint8_t* text, std::size_t length);
