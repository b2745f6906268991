// The supplementary-service transaction: one request at a time between a requester in the
// handset (the user's screens, the SIM toolkit, the browser's SS bridge) and the SS server, its
// 30-second answer time-out, the result records, the SIM toolkit's terminal responses, the
// call-forwarding indicators of both lines and the network's SS notifications. UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "mmi/apps/ss/ss_string.h"

enum SsRequester : std::uint8_t {
  SS_REQUESTER_MMI = 1,
  SS_REQUESTER_FDN = 2,         // requests that must pass fixed dialling
  SS_REQUESTER_SIMTK_SS = 3,    // the SIM toolkit's SEND SS
  SS_REQUESTER_SIMTK_USSD = 4,  // the SIM toolkit's SEND USSD
  SS_REQUESTER_NONE = 6,        // no SIM toolkit transaction
  SS_REQUESTER_BROWSER = 7,     // the browser's SS bridge
};

enum SsResultCode : std::uint8_t {
  SS_RESULT_VALUE = 1,
  SS_RESULT_ERROR = 2,
  SS_RESULT_5064 = 3,
  SS_RESULT_5065 = 4,
  SS_RESULT_5069 = 6,
  SS_RESULT_5066 = 7,
  SS_RESULT_5068 = 8,
  SS_RESULT_BUSY = 9,
  SS_RESULT_UNSUPPORTED = 10,
  SS_RESULT_TIMEOUT = 11,
  SS_RESULT_USSD_ENDED = 166,
};

inline constexpr std::uint16_t SS_ANSWER_TIMER = 85;
inline constexpr std::uint16_t SS_ANSWER_TICKS = 1250;  // 30 seconds of 24 ms ticks

// Events this part raises and takes.
enum : std::uint16_t {
  EV_SS_USSD_BROWSER = 3025,
  EV_SS_RESULT_BROWSER = 3027,
  EV_SS_USSD_RECORD = 3030,
  EV_SS_NOTIFICATION = 3031,
  EV_SS_LONG_RESULT = 3032,
  EV_SS_SHORT_RESULT = 3033,
  EV_SS_TIMEOUT = 3034,
  EV_SS_LONG_ANSWER = 5061,
  EV_SS_NOTIFY = 5062,
  EV_SS_REQUEST = 5074,
  EV_SS_SIM_READY = 5110,
};

// The short result: handed by move to the receiver of 3027 or 3033 (one owner at a time).
struct SsResult {
  std::uint8_t requester = 0;  // 1-3, 7 for the browser, else 0
  std::uint8_t code = 0;
  std::array<std::uint8_t, 2> value{};
};

enum SsLongKind : std::uint8_t {
  SS_LONG_ACK = 0,
  SS_LONG_STATUS = 1,
  SS_LONG_FORWARD_LIST = 2,
  SS_LONG_SERVICE_LIST = 3,
  SS_LONG_STATUS_VALUE = 4,
  SS_LONG_DATA = 5,
};
enum : std::uint8_t { SS_STATUS_ACTIVE = 1, SS_STATUS_REGISTERED = 2, SS_STATUS_PROVIDED = 4, SS_STATUS_QUIESCENT = 8 };

// The 464-byte record holds at most 13 entries of 35 bytes and 455 services.
inline constexpr std::size_t SS_FORWARD_LIST_MAX = 13;
inline constexpr std::size_t SS_SERVICE_LIST_MAX = 455;

struct SsForwardEntry {
  std::uint8_t basic_service = 0;
  std::uint8_t status = 0;
  std::array<std::uint8_t, SS_NUMBER_FIELD> number{};  // type of number, BCD digits
  std::uint8_t number_length = 0;
  std::array<std::uint8_t, SS_SUBADDRESS_FIELD> subaddress{};
  std::uint8_t subaddress_length = 0;
  std::uint8_t no_reply_time = 0;
};

struct SsLongResult {
  std::uint8_t operation = 0;
  std::uint16_t code = 0;
  std::uint8_t requester = 0;
  std::uint8_t basic_service = 0;
  std::uint8_t kind = SS_LONG_ACK;
  std::uint8_t status = 0;
  std::uint8_t count = 0;  // entries or services; the value for kind 4
  std::array<std::uint8_t, SS_SERVICE_LIST_MAX> services{};
  std::array<SsForwardEntry, SS_FORWARD_LIST_MAX> entries{};
  std::array<std::uint8_t, 4> data{};  // kind 5
};

// A network notification of a call-related service.
struct SsNotification {
  std::uint32_t present = 0;  // bit 0 code, 1 status, 2 notification bits, 6 value, ...
  std::uint16_t code = 0;
  std::uint8_t status = 0;
  std::uint8_t bits = 0;
  std::uint8_t flag = 0;
  std::uint16_t value = 0;
};
inline constexpr std::size_t SS_NOTIFICATION_BYTES = 72;
// The notification's fields from the server's record (little-endian words).
SsNotification ss_notification_from_bytes(const std::uint8_t* bytes, std::size_t n);

inline constexpr std::uint8_t SS_STATUS_ITEM_FORWARD = 13;
inline constexpr std::size_t SIMTK_RESPONSE_BYTES = 16;
inline constexpr std::size_t SS_USSD_TEXT_MAX = 160;

// What the transaction reaches outside itself. Unset entries do nothing or read nothing.
struct SsRequestHooks {
  // The SS server (its answers come back as UI events).
  void (*server_invoke)(std::uint8_t operation, std::uint16_t code, const char* password) = nullptr;
  void (*server_register)(std::uint16_t code, const SsRequest& request) = nullptr;
  void (*server_register_password)(std::uint16_t code, const SsRequest& request) = nullptr;
  void (*server_ussd)(std::uint8_t operation, const std::uint8_t* data, std::uint8_t length, std::uint8_t coding) = nullptr;
  void (*timer_start)(std::uint16_t id, std::uint16_t ticks) = nullptr;
  void (*timer_stop)(std::uint16_t id) = nullptr;
  // Raises an event to the UI task; a pointer argument passes ownership to its receiver.
  void (*event_raise)(std::uint16_t code, std::uintptr_t a, std::uintptr_t b) = nullptr;
  // Posts a request record as event 5074 (the platform refuses it while a code is asked).
  void (*request_post)(std::uint8_t requester, SsRequest* request) = nullptr;
  // The SIM toolkit: its flag byte, the SEND SS answers and the terminal response.
  std::uint8_t (*simtk_flags)() = nullptr;
  void (*simtk_ss_error_answer)(std::uint8_t code, const SsResult* result) = nullptr;
  void (*simtk_ss_answer)(std::uint8_t kind, std::uint8_t operation) = nullptr;
  // The 16-byte response, with the last USSD text when there is one.
  void (*simtk_terminal_response)(const std::uint8_t* response, std::size_t n, const std::uint8_t* text,
                                  std::size_t text_n, std::uint8_t coding) = nullptr;
  void (*simtk_ussd_text)(const std::uint8_t* text, std::size_t n, std::uint8_t coding) = nullptr;
  bool (*fdn_allowed)(const char* text) = nullptr;
  // Settings and the SIM's forwarding flags.
  bool (*setting_read)(std::uint16_t id, std::uint8_t* bytes, std::size_t n) = nullptr;
  bool (*setting_write)(std::uint16_t id, const std::uint8_t* bytes, std::size_t n) = nullptr;
  bool (*sim_cf_flags_read)(std::uint8_t* flags) = nullptr;
  void (*sim_cf_flags_write)(std::uint8_t flags) = nullptr;
  bool (*known_sim)() = nullptr;  // the inserted SIM is the last one
  void (*status_item_set)(std::uint8_t item, std::uintptr_t value) = nullptr;
  void (*status_item_clear)(std::uint8_t item) = nullptr;
  void (*note_show)(std::uint8_t kind, std::uint16_t text, std::uint16_t value) = nullptr;
  void (*note_remove)(std::uint8_t kind) = nullptr;
  void (*trace)(const char* line) = nullptr;
  // The long result of the browser's SS bridge (requester 7); unset: event 3032 as for others.
  void (*bridge_long_result)(std::unique_ptr<SsLongResult> result) = nullptr;
};
void ss_request_hooks_set(const SsRequestHooks& hooks);
const SsRequestHooks& ss_request_hooks();

// Requests come from and go to the phone heap (the platform frees a refused one).
SsRequest* ss_request_new(const SsRequest& request);
void ss_request_free(SsRequest* request);  // wipes the passwords first
// Takes back the ownership a pointer argument carried.
std::unique_ptr<SsResult> ss_result_adopt(std::uintptr_t arg);
std::unique_ptr<SsLongResult> ss_long_result_adopt(std::uintptr_t arg);

// Event 5074. The request is freed here.
void ss_request_start(std::uint8_t requester, SsRequest* request);
// Hands a parsed request on: requester 3 for the SIM toolkit's sources 3 and 5, else 1.
void ss_request_forward(const SsRequest& request, std::uint8_t source);
// Answers `requester` at once without touching the pending transaction.
void ss_result_fail(std::uint8_t requester, std::uint8_t code);
void ss_result_begin();
void ss_result_send();
// A short answer of the SS server (events 5060 and 5063-5069).
void ss_short_answer(std::uint16_t event, std::uint8_t a, std::uint8_t b);
// Event 5061 from the SS server: kind, code and its record (phone heap, freed here).
void ss_result_record_build(std::uint8_t type, std::uint16_t value, std::uint8_t* answer);
void ss_request_timeout();
void ss_request_abandon(std::uint8_t requester);
void ss_request_reset();
void ss_notify_post(const std::uint8_t* notification, std::size_t n);
void ss_notify_show(const SsNotification& notification);
void ss_forward_flags_update(const SsLongResult& result);
void ss_forward_indicator_show();
void ss_settings_sim_reset();
void simtk_ss_result(std::uint8_t general, std::uint8_t additional);
// A terminal response alone, leaving the transaction as it is (a refusal to the SIM toolkit).
void simtk_terminal_response_send(std::uint8_t general, std::uint8_t additional);

bool ss_pending_get();
void ss_pending_set(bool pending);
std::uint8_t ss_requester_get();
void ss_requester_set(std::uint8_t requester);
bool ss_requester_is(std::uint8_t requester);
// The last USSD text, kept for the SIM toolkit's answer.
void ss_ussd_last_text_set(const std::uint8_t* text, std::size_t n, std::uint8_t coding);

// Setting 1855: forwarding active on line 1 (bit 0) and line 2 (bit 1).
inline constexpr std::uint16_t SS_SETTING_FORWARD_BITS = 1855;
inline constexpr std::uint16_t SS_SETTING_FORWARD_NUMBER = 1862;
