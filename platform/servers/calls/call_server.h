// The call server interface: the MMI's call requests, each a request for cc_task that returns
// at once, and the call indications cc_task raises as MMI events. Requests: UI task;
// indications: cc_task's thread (foreign-thread posts).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/drivers/ddi.h"

// MMI events of the call indications.
inline constexpr std::uint16_t CS_CALL_INDICATION = 2760;
inline constexpr std::uint16_t CS_CALL_REFUSED_EVENT = 2605;
inline constexpr std::uint16_t CS_CALL_ID_FREED = 5101;
inline constexpr std::uint16_t CS_DTMF_SENT = 5010;
inline constexpr std::uint16_t CS_DTMF_STOPPED = 5050;
inline constexpr std::uint16_t NW_SERVICE_ON = 5005;
inline constexpr std::uint16_t NW_SERVICE_OFF = 5006;
inline constexpr std::uint16_t NW_ROAMING_ON = 5007;
inline constexpr std::uint16_t NW_ROAMING_OFF = 5008;
inline constexpr std::uint16_t NW_PLMN_INFO = 5017;
inline constexpr std::uint16_t NW_PLMN_LIST = 5018;
inline constexpr std::uint16_t SMS_DRIVER_INDICATION = 5222;

// Sub-codes of CS_CALL_INDICATION.
enum CsIndication : std::uint8_t {
  CS_OUTGOING_CONNECTED = 3,
  CS_CALL_ENDED = 4,
  CS_INCOMING_CALL = 6,
  CS_ANSWERED_CONNECTED = 7,
  CS_CALL_RELEASED = 9,
  CS_CALL_RETRIEVED = 10,
  CS_CALLS_SWAPPED = 12,
  CS_CONFERENCE_BUILT = 16,
  CS_CALL_HELD = 17,
};

// Records of the indications (phone heap; the MMI frees them).
struct CsConnectedRecord {
  std::uintptr_t call_id;
  char* number;  // a copy in the same block
  std::uintptr_t more;
};
struct CsCauseRecord {
  std::uintptr_t call_id;
  std::uintptr_t cause;
};
// 32 bytes as the MMI reads it.
struct CsIncomingRecord {
  std::uintptr_t call_id;
  const char* number;  // the MMI's caller-number buffer
  std::uintptr_t second_type;
  const char* empty;
};
struct CsReleasedRecord {
  std::uintptr_t call_id;
  const char* number;  // null: none
};
inline constexpr std::size_t CS_CONFERENCE_RECORD = 28;
inline constexpr std::size_t CS_CALLER_NUMBER_CHARS = 32;

// What the interface reaches outside the platform; filled in at start-up.
struct CallServerHooks {
  void (*ui_event_post)(std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b,
                        std::uintptr_t c) = nullptr;
  // The MMI's call slots: a free call id (0: none) and whether it takes a call now.
  std::uint8_t (*call_slot_alloc)() = nullptr;
  bool (*call_ui_accepts_call)() = nullptr;
  // The shell's SMS test files after an acknowledgement or a refusal.
  void (*sms_test_mt_acked)() = nullptr;
  void (*sms_test_mt_rejected)() = nullptr;
};
void cs_hooks_set(const CallServerHooks& hooks);
// The MMI's caller-number buffer, where incoming-call records point.
const char* cs_caller_number();

// Requests.
void cs_register();
// request: {BCD number pointer, ..., byte 23 call id, byte 25 call type}.
void cs_call_create(const std::uint8_t* request);
void cs_call_answer(const std::uint8_t* request);  // call id at byte 4
void cs_call_release(std::uint8_t call_id);
void cs_call_terminate(std::uint8_t call_id);
void cs_call_hold(std::uint8_t call_id);
void cs_call_retrieve(std::uint8_t call_id);
void cs_call_swap(std::uint8_t call_id);
void cs_dtmf_send(std::uint8_t character, std::uint8_t call_id);
void cs_dtmf_stop(std::uint8_t call_id);
void cs_build_conference(std::uint8_t call_id, const std::uint8_t* request);
void cs_split_conference();
bool cs_call_params_get(std::uint8_t call_type, const void* request, const void** data, std::size_t* length);

// A BCD number {length byte, type byte, digits low semi-octet first} as text of at most
// out_size - 1 characters.
void cs_bcd_number_to_text(const std::uint8_t* bcd, char* out, std::size_t out_size);

// SMS acknowledgements towards the network. The record is the caller's phone-heap block.
struct CsSmsError {
  std::uint32_t kind;
  std::uint32_t cause;
};
void cs_sms_indicate_mt_ack(void* result);
void cs_sms_indicate_mt_error(CsSmsError* result);
void cs_sms_memory_available();

// Indications (cc_task).
std::uint8_t ui_cs_call_id_alloc();
void ui_cs_call_id_free(std::uint8_t id);
bool ui_cs_incoming_call(std::uint8_t id, const char* number, bool second_type);
void ui_cs_answered_connected(std::uint8_t id);
void ui_cs_outgoing_connected(std::uint8_t id, const char* number);
void ui_cs_call_released(std::uint8_t id, const char* number);
void ui_cs_call_ended(std::uint8_t id, std::uint32_t cause);
void ui_cs_call_held(std::uint8_t id);
void ui_cs_call_retrieved(std::uint8_t id);
void ui_cs_calls_swapped(std::uint8_t id);
void ui_cs_dtmf_sent();
void ui_cs_dtmf_stopped();
// The network indications (ui_nw_*) are the driver interface's (platform/drivers/ddi.h).
