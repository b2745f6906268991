// USSD: the request records the MMI sends, the network's messages it receives, their codings
// (GSM default alphabet packed 7-bit, 8-bit, UCS-2) and the dialogue state the screens show.
// Shares the transaction state of ss_request.h. UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/lib/ucs2.h"

inline constexpr std::size_t USSD_DATA_MAX = 160;
// What fits in the 160 data bytes by coding, with nothing cut.
inline constexpr std::size_t USSD_DEFAULT_CHARS_MAX = 182;  // septets
inline constexpr std::size_t USSD_8BIT_CHARS_MAX = 81;      // and a zero byte
inline constexpr std::size_t USSD_UCS2_CHARS_MAX = 40;      // 80 bytes and a zero character
inline constexpr std::size_t USSD_UNPACKED_MAX = USSD_DATA_MAX * 8 / 7;  // 182
inline constexpr std::uint16_t USSD_REPLY_TIMER = 84;
inline constexpr std::uint16_t USSD_REPLY_TICKS = 2083;  // 50 seconds

enum : std::uint8_t { USSD_CODING_DEFAULT = 15, USSD_CODING_8BIT = 0x44, USSD_CODING_UCS2 = 0x48 };
enum : std::uint8_t { USSD_KIND_REPLY = 1, USSD_KIND_NEW = 2 };
// Kinds of a received record.
enum : std::uint8_t { USSD_RX_ASKS_REPLY = 1, USSD_RX_NOTIFICATION = 2, USSD_RX_END = 3 };
enum : std::uint16_t { EV_USSD_REQUEST = 5075, EV_USSD_NETWORK = 3020, EV_USSD_REPLY_TIMEOUT = 3023 };

// The record the MMI hands to the request start (in-process).
struct UssdRequestRecord {
  std::uint8_t coding = USSD_CODING_DEFAULT;
  std::uint8_t kind = USSD_KIND_NEW;
  std::uint8_t length = 0;
  std::array<std::uint8_t, USSD_DATA_MAX> data{};
};

// The network's message of event 3020 (the text as received).
struct UssdNetworkMessage {
  std::uint8_t coding = 0;
  std::uint8_t kind = 0;  // 1 the answer that ends the dialogue, 2 asks for a reply, else a notification
  std::vector<std::uint8_t> text;
};

struct UssdReceived {
  std::uint8_t requester = 0;  // 0, 4 the SIM toolkit, 7 the browser bridge
  std::uint8_t coding = 0;
  std::uint8_t kind = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, USSD_DATA_MAX> text{};
};

// The coding a typed text needs: 15 when every character is below 128, 0x44 when all are below
// 256, else 0x48.
std::uint8_t ussd_alphabet_choose(const Ucs2Char* text, std::size_t count);
// True when the text fits one request in the coding it needs (the entry's limit).
bool ussd_text_fits(const Ucs2Char* text, std::size_t count);
// The request record of a text in a coding; false (nothing built) when it does not fit.
bool ussd_record_make(std::uint8_t kind, const Ucs2Char* text, std::size_t count, std::uint8_t coding,
                      UssdRequestRecord* record);
// Decodes a received record's text to UCS-2; false when its coding is not shown.
bool ussd_text_decode(const UssdReceived& record, std::vector<Ucs2Char>* text);

// Builds the request and posts it as event 5075 (requester 1); false when it does not fit.
bool ussd_record_build(std::uint8_t kind, const Ucs2Char* text, std::size_t count, std::uint8_t coding);
// Sends a text: kind 1 a reply (no text releases the dialogue), kind 2 a new request, which
// passes the SIM's call control first.
bool ussd_send(std::uint8_t kind, const Ucs2Char* text, std::size_t count, std::uint8_t coding);
// The reply entry's text: an empty one sends nothing; else it goes out in the coding it needs,
// as a reply while the current record asks for one, else as a new request.
void ussd_reply_submit(const Ucs2Char* text, std::size_t count, bool reply_expected);
// Event 5075; the record is freed here.
void ussd_request_start(std::uint8_t requester, UssdRequestRecord* record);
// Event 3020: the network's message (null when the network ended the dialogue).
void ss_ussd_handle(std::unique_ptr<UssdNetworkMessage> message, bool pack);

struct UssdHooks {
  // Posts a built request as event 5075 (the platform refuses it while a code is asked).
  void (*request_post)(UssdRequestRecord* record) = nullptr;
  // The SIM's call control for a new request; false when it is refused.
  bool (*call_control)(const UssdRequestRecord& record) = nullptr;
  std::uint8_t (*dial_flags)() = nullptr;
  void (*dial_flags_set)(std::uint8_t flags) = nullptr;
  void (*idle_digits_clear)() = nullptr;
  void (*trace_request)(const UssdRequestRecord& record) = nullptr;
};
void ussd_hooks_set(const UssdHooks& hooks);
// The call-control flag of the last new request.
bool ussd_call_control_flag();
// Takes back the ownership a pointer argument carried.
std::unique_ptr<UssdReceived> ussd_received_adopt(std::uintptr_t arg);
UssdRequestRecord* ussd_record_new(const UssdRequestRecord& record);
void ussd_record_free(UssdRequestRecord* record);
