// SS_Server, the supplementary-services server (object 26, resource 6, in the UI task): takes
// SS operations, USSD strings and releases from objects and tasks, hands each to the MMI's
// supplementary-services module or, while the network asks for it, to the network's SS
// interface (resource 3) as an SS string, and publishes the outcomes on resource 6 (USSD and
// status results go to the WDP entity). A 1250-tick timer watches every request.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"
#include "platform/objects/conn_layer.h"

inline constexpr std::uint8_t SS_OBJECT_ID = 26;
inline constexpr std::uint8_t SS_RESOURCE = 6;
inline constexpr std::uint8_t SS_NETWORK_RESOURCE = 3;
inline constexpr std::uint8_t SS_STATE_RESOURCE = 9;
inline constexpr std::uint16_t SS_REQUEST_TICKS = 1250;
inline constexpr std::uint8_t SS_TID_LOCAL = 99;  // a request with this tid never goes to the network
inline constexpr std::size_t SS_USSD_MAX = 160;
inline constexpr std::size_t SS_STRING_CHARS = 14;  // of an SS string towards the network
inline constexpr std::size_t SS_NOTIFY_RECORD = 72;

// Message ids on resource 6.
inline constexpr std::uint8_t SS_MSG_OPERATION = 1, SS_MSG_RESULT = 2, SS_MSG_STATUS = 3, SS_MSG_USSD = 4,
                              SS_MSG_USSD_RESULT = 5, SS_MSG_NOTIFY = 6, SS_MSG_RELEASE = 7, SS_MSG_ACCEPTED = 8,
                              SS_MSG_NOT_SUPPORTED = 9, SS_MSG_DATA = 10;
// Status codes.
inline constexpr std::uint8_t SS_CODE_NETWORK_FAILED = 2, SS_CODE_BUSY = 9, SS_CODE_RELEASED = 12;

// The decoded SS operation (message 1).
struct SsOperation {
  std::uint8_t operation = 0;
  std::uint16_t code = 0;
  std::uint8_t byte = 0;
  std::uint8_t info_type = 0;
  std::array<std::uint8_t, 20> number{};  // info type 1
  std::uint8_t number_byte = 0;
  std::array<std::uint8_t, 23> block{};
  // Info type 2: 4 bytes (a password); 3: three 4-byte values (old, new and repeated password).
  std::array<std::uint8_t, 12> values{};
};
// The decoded USSD string (message 4).
struct SsUssd {
  std::uint8_t dcs = 0;
  std::uint8_t byte = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, SS_USSD_MAX> string{};
};

// What the MMI's SS module reports with its events (argument a points at the record). The
// records of 0xBD1 and 0xBD3 are the module's own, read here as bytes: the received USSD record
// {requester, coding, kind, length, 160 bytes of text} and the short result {requester, code,
// two values}. Their owner frees them after the event.
struct SsUssdResultRecord {  // 0xBD1
  std::array<std::uint8_t, 4> fields{};
  std::array<std::uint8_t, SS_USSD_MAX> string{};
};
inline constexpr std::size_t SS_USSD_RESULT_BYTES = 4 + SS_USSD_MAX;
struct SsNotifyRecord {  // 0xBD2
  std::uint32_t value = 0;
  std::array<std::uint8_t, 15> fields{};
  std::array<std::uint8_t, 18> data{};
};
struct SsStatusRecord {  // 0xBD3
  std::uint8_t requester = 0;
  std::uint8_t code = 0;
  std::array<std::uint8_t, 2> value{};  // codes 3 and 4 carry both as one 16-bit value
};
inline constexpr std::size_t SS_STATUS_BYTES = 4;
struct SsResultRecord {  // 0xBD4
  SsOperation operation;
  std::uint8_t result_type = 0;  // 1 to 5
  std::array<std::uint8_t, 456> result{};
};
static_assert(sizeof(SsUssdResultRecord) == SS_USSD_RESULT_BYTES && sizeof(SsStatusRecord) == SS_STATUS_BYTES,
              "the module's records are read as bytes");
struct SsDataRecord {  // 0xBD5
  std::uint8_t length = 0;
  std::array<std::uint8_t, 255> data{};
};

// The MMI's supplementary-services module; unset calls do nothing, busy answers false.
struct SsModule {
  void (*reset)() = nullptr;
  void (*start)(std::uint8_t result_code, const SsOperation* op) = nullptr;
  void (*ussd)(std::uint8_t result_code, const SsUssd* ussd) = nullptr;
  void (*timeout)() = nullptr;
  void (*notify_post)(const std::uint8_t* record72) = nullptr;
  void (*clear)(int) = nullptr;
  // The MMI code text of an operation (at most SS_STRING_CHARS characters are sent).
  std::size_t (*request_string)(const SsOperation* op, char* out, std::size_t capacity) = nullptr;
  bool (*busy)() = nullptr;
};
SsModule& ss_module();

// Replaceable timer of the request (tests step it by hand).
struct SsTimer {
  std::uint16_t (*create)(Object* owner);
  void (*start)(std::uint16_t id, std::uint16_t ticks);
  void (*stop)(std::uint16_t id);
  void (*remove)(std::uint16_t id);
};
SsTimer& ss_timer();

struct SS_Server {
  ConnLayer cl;
};
extern const ClassDescriptor SS_Server_Class;
SS_Server* ss_server();
int SS_Server_Initialize(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// Tests: the pending request freed, the flag cleared, the timer deleted.
void SS_Server_Reset();
bool ss_network_flag();
std::uint8_t ss_pending_kind();

// The text of a USSD string by its data coding scheme, as UCS-2; the character count.
std::size_t ussd_text_decode(std::uint8_t dcs, const std::uint8_t* data, std::size_t length, Ucs2Char* out,
                             std::size_t capacity);
