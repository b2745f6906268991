// The call events: the call server's indications (2760), the deferred call-screen events
// (2761) and the in-call operations (2762), and the SEND strings typed during calls. UI task.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mmi/apps/calls/call_requests.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint16_t CALL_EVENT_INDICATION = 2760;
inline constexpr std::uint16_t CALL_EVENT_DEFERRED = 2761;
inline constexpr std::uint16_t CALL_EVENT_OPERATION = 2762;

// Indication codes (argument 1 of 2760).
enum CallIndication : std::uint8_t {
  CI_AUDIO_PATH_ON = 1,
  CI_REMOTE_ALERTING = 2,
  CI_OUTGOING_CONNECTED = 3,
  CI_TERMINATE = 4,
  CI_TERMINATE_COMPLETE = 5,
  CI_INCOMING = 6,
  CI_INCOMING_CONNECTED = 7,
  CI_DISCONNECT = 8,
  CI_RELEASED = 9,
  CI_RETRIEVED = 10,
  CI_SWAPPED = 12,
  CI_CONFERENCE_BUILT = 14,
  CI_CONFERENCE_SPLIT = 15,
  CI_FAILED = 16,
  CI_HELD = 17,
  CI_CIPHERING = 24,
  CI_SETUP_REFUSED = 26,
};

// The incoming-call information record's full form (the list keeps slot and tone).
struct CallInfo {
  std::uint8_t log_flag = 0;  // 1 unanswered, 2 to be logged as received, 0 logged
  std::array<char, CALL_NUMBER_DIGITS + 1> number{};
  std::array<Ucs2Char, 18> name{};
  bool withheld = false;
};
extern CallInfo CallInfoRecordFull;

// What the handler reaches outside the calls; unset entries do nothing.
struct CallEventHooks {
  void (*idle_digits_clear)() = nullptr;
  // The SIM toolkit's set-up call result.
  void (*toolkit_result)(std::uint8_t result, std::uint8_t cause) = nullptr;
  // The phonebook's name for a number (false: none).
  bool (*name_by_number)(const char* number, Ucs2Char* name) = nullptr;
  void (*mem_free)(void* block) = nullptr;  // the indications' records (os_mem_free when unset)
  // The ciphering icon of the status area (flag 0: ciphering off); none when unset.
  void (*ciphering_icon)(std::uint8_t flag) = nullptr;
};
void call_event_hooks_set(const CallEventHooks& hooks);
// Empties the digits typed in idle (through the hook).
void call_idle_digits_clear();
// The SIM toolkit's set-up call ends with this result (and cause) through the hook.
void call_toolkit_result(std::uint8_t result, std::uint8_t cause);

// The call server's last ciphering byte (indication 24), 0 until one comes.
std::uint8_t call_ciphering_byte();
// The handler of 2760-2762 with the event's arguments: 1 when the call list changed.
std::uint8_t call_event_handle(std::uint16_t code, unsigned count, std::uintptr_t a1, std::uintptr_t a2,
                               std::uintptr_t a3);
// Rule guard 19: the handler over the current event's arguments.
std::uint16_t call_event_guard(std::uint16_t code);
// False while the current application is 97; the call server then refuses an incoming call.
bool call_ui_accepts_call();
// A SEND string typed in idle while calls exist: 1 when it was one.
std::uint8_t send_string_handle(const char* text);
