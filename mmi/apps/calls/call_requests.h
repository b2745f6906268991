// The calls as other applications reach them: dial requests, the SIM's call control and
// the call-creation record the call server takes. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

// CallCreateRecord: 32 bytes from the phone heap, the call server's request. The two
// pointer words are pointer-sized (bytes 0 and 8); the rest keeps its byte places.
inline constexpr std::size_t CALL_CREATE_RECORD_SIZE = 32;
inline constexpr std::size_t CALL_NUMBER_BUFFER = 31;   // byte 0 the length, then the BCD number
inline constexpr std::size_t CALL_EXTRA_BUFFER = 10;    // byte 0 its length
inline constexpr std::size_t CALL_NUMBER_DIGITS = 32;   // the longest number text kept
inline constexpr std::size_t CCR_NUMBER = 0;            // pointer to the number buffer
inline constexpr std::size_t CCR_EXTRA = 8;             // pointer to extra parameters, or null
inline constexpr std::size_t CCR_EXTRA_LENGTH = 16;     // 32-bit
inline constexpr std::size_t CCR_GROUP = 20;            // 16-bit: -1 none, -2 suppressed
inline constexpr std::size_t CCR_ORIGIN = 22;           // 1, or a component's own byte
inline constexpr std::size_t CCR_SLOT = 23;
inline constexpr std::size_t CCR_IDENTITY = 24;         // 0 network, 1 show, 2 hide own number
inline constexpr std::size_t CCR_TYPE = 25;             // 1 component, 2 typed, 3/4 data, 10 SIM toolkit
inline constexpr std::size_t CCR_LINE = 26;             // 3 line 1, 4 line 2
inline constexpr std::size_t CCR_PARAMETER = 28;

// The record and its number and extra buffers come as one phone-heap block, so the one who
// ends up with it (the call server's request, a copy's receiver) frees it with one mem_free.
inline constexpr std::size_t CALL_CREATE_BLOCK_SIZE = CALL_CREATE_RECORD_SIZE + CALL_NUMBER_BUFFER + CALL_EXTRA_BUFFER;
// A record for number (null when the number cannot be encoded or is longer than
// CALL_NUMBER_DIGITS); free it with call_create_record_free unless it is handed on.
std::uint8_t* call_create_record_build(const char* number, std::uint8_t type, std::uint8_t identity,
                                       std::int16_t group, std::uint8_t origin, std::uint8_t line);
void call_create_record_free(std::uint8_t* record);
// Sets the extra parameters (at most CALL_EXTRA_BUFFER bytes; none when n is 0).
void call_create_record_extra_set(std::uint8_t* record, const std::uint8_t* bytes, std::size_t n);
std::uint8_t* call_create_record_copy(const std::uint8_t* record);

// Kinds of call_dial_request.
enum CallDialKind : std::uint8_t {
  CALL_DIAL_TYPED = 0,       // dial_buffer
  CALL_DIAL_COMPONENT = 1,   // argument: a CallComponentDial (phone heap, freed here)
  CALL_DIAL_BUFFER = 2,      // dial_buffer through dial_number
  CALL_DIAL_REDIAL = 3,
  CALL_DIAL_NUMBER = 4,      // dial_number
  CALL_DIAL_SIM_TOOLKIT = 5, // argument: a CallToolkitDial (phone heap, freed here)
  CALL_DIAL_RECORD = 6,      // argument: a ready CallCreateRecord
};

// A number another component dials (kind 1). number is a phone-heap text freed with it.
struct CallComponentDial {
  char* number = nullptr;
  std::uint8_t kind = 0;      // 1 type 3, 2 type 4, 8 type 1 on line 2, else type 1 on line 1
  std::uint8_t identity = 0;  // 1 show own number, 2 hide it, else network default
  std::int16_t group = -1;
  std::uint8_t origin = 1;
};

// The SIM toolkit's set-up call (kind 5). The texts are phone-heap blocks freed with it.
struct CallToolkitDial {
  char* number = nullptr;
  char16_t* name = nullptr;   // used when name_valid
  bool name_valid = false;
  std::uint8_t* subaddress = nullptr;
  std::uint8_t subaddress_length = 0;
};

// Builds a call request and hands it to the call event handler; a failure shows its note.
void call_dial_request(std::uint8_t kind, std::uintptr_t argument = 0);

// The SIM's call control. The request is the caller's; what goes on is copied.
enum CallControlKind : std::uint8_t {
  CC_KIND_CALL_TOOLKIT = 1,  // a SIM toolkit call
  CC_KIND_CALL = 2,
  CC_KIND_SS_TOOLKIT = 3,    // a supplementary-service request of the SIM toolkit
  CC_KIND_SS = 4,
  CC_KIND_USSD_RECORD = 5,   // a prepared USSD request record
  CC_KIND_USSD_TEXT = 6,
};
inline constexpr std::size_t CC_SS_REQUEST_SIZE = 50;
inline constexpr std::size_t CC_USSD_RECORD_SIZE = 163;
inline constexpr std::uint8_t CC_USSD_CODING_UCS2 = 72;
struct CallControlRequest {
  std::uint8_t kind = 0;
  std::uint8_t source = 0;         // the SS requester (kinds 3, 4); the USSD requester (5)
  std::uint8_t ussd_kind = 0;      // kind 6
  std::uint16_t key = 0;           // kinds 1, 2: the key that made the call
  const void* data = nullptr;      // call record, 50-byte SS request or 163-byte USSD record
  std::size_t data_size = 0;       // kinds 3, 4: the SS request's size when it is not 50 bytes
  const void* text = nullptr;      // SS text (8-bit) or USSD text
  std::uint8_t coding = 0;         // USSD text: CC_USSD_CODING_UCS2 or 8-bit
};
// False for a kind not listed or a copy that cannot be made. Calls answer at once with
// event 6028 (key, a copy of the record).
bool call_control_request(const CallControlRequest& request);

// Where the SIM's call control hands the other kinds on; each takes the phone-heap copies.
struct SimCallControlHooks {
  void (*ss_request_forward)(std::uint8_t* request, char* text, std::uint8_t source) = nullptr;
  void (*ussd_request_start)(std::uint8_t* record, std::uint8_t requester) = nullptr;
  void (*ussd_record_build)(void* text, bool ucs2, std::uint8_t kind) = nullptr;
};
void sim_call_control_hooks_set(const SimCallControlHooks& hooks);
