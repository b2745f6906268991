// The supplementary-services network: answers the MMI's SS operations at once, in the caller's
// task, with fixed sample results (MMI event 5061).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t SS_ANSWER_EVENT = 5061;
inline constexpr std::size_t SS_RESULT_RECORD = 490;
inline constexpr std::size_t SS_FORWARD_ENTRIES = 5;
inline constexpr std::size_t SS_FORWARD_ENTRY = 37;

enum SsResultKind : std::uint8_t {
  SS_ACTIVATED = 1,
  SS_DEACTIVATED = 2,
  SS_REGISTERED = 3,
  SS_ERASED = 4,
  SS_INTERROGATED = 5,
  SS_PASSWORD_REGISTERED = 6,
};
enum SsNetworkOperation : std::uint8_t { SS_OP_ERASE = 11, SS_OP_ACTIVATE = 12, SS_OP_DEACTIVATE = 13, SS_OP_INTERROGATE = 14 };

struct SsHooks {
  void (*ui_event_post)(std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b,
                        std::uintptr_t c) = nullptr;
  // The SIM state's indicator code while it asks for a security code; false otherwise.
  bool (*security_code_asked)(std::uint8_t* code) = nullptr;
  // Where a refused request's answer goes (the release path).
  void (*refusal_release)(void* refusal) = nullptr;
};
void ss_hooks_set(const SsHooks& hooks);

// The buffers and data are phone-heap blocks, released here.
void ss_register_password(std::uint16_t code, void* old_password, void* new_password, void* again);
void ss_register(std::uint16_t code, void* number, void* subaddress);
void ss_invoke(std::uint8_t operation, std::uint16_t code, void* data);
// The USSD operation (1 a reply, 3 a new request, 0 a release; the data stays the caller's):
// no USSD network stands behind it, so nothing answers and the request ends at its time-out.
void ss_ussd_invoke(std::uint8_t operation, const std::uint8_t* data, std::uint8_t length, std::uint8_t coding);
void ss_request_5074_ddi(std::uint8_t type, void* record);
void ss_request_5075_ddi(std::uint8_t type, void* record);
// The interrogation record of an SS code (a new phone-heap block), null for an unknown code.
std::uint8_t* ss_interrogation_record(std::uint16_t code);
