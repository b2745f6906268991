#include "platform/servers/network/ss_sim.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_trace.h"

namespace {
SsHooks g_hooks;

struct ForwardEntry {
  std::uint8_t status;
  std::uint8_t service;
  std::uint8_t byte2;
  const char* number;
  std::uint8_t no_reply_s;
};
// Sample forwarded-to numbers of 10, 10, 16, 16 and 20 digits.
constexpr std::array<ForwardEntry, SS_FORWARD_ENTRIES> kForwards = {{
    {24, 11, 0, "0401112233", 30},
    {13, 13, 0, "0409876543", 25},
    {21, 17, 0, "4420712345678901", 20},
    {7, 15, 4, "4930123456789012", 15},
    {45, 16, 0, "35840123456789012345", 5},
}};
constexpr std::uint16_t kForwardCodes[] = {2, 4, 21, 61, 62, 67};
constexpr std::uint16_t kGroupCodes[] = {30, 33, 35, 43, 77, 330, 331, 332, 333, 351, 353};
constexpr std::uint16_t kStatusCodes[] = {31, 76};
constexpr std::uint8_t kGroups[] = {29, 26, 24, 22, 20, 21};

template <std::size_t N>
bool among(const std::uint16_t (&codes)[N], std::uint16_t c) {
  return std::find(std::begin(codes), std::end(codes), c) != std::end(codes);
}

void answer(std::uint8_t kind, std::uint16_t code, std::uint8_t* record = nullptr) {
  const std::uint8_t payload[3] = {kind, static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8)};
  mcu_trace_n(sizeof payload, 22043, payload);
  if (g_hooks.ui_event_post)
    g_hooks.ui_event_post(SS_ANSWER_EVENT, 3, kind, code, reinterpret_cast<std::uintptr_t>(record));  // now the MMI frees it
  else
    mem_free(record);
}

// A password block (text ending in a zero byte) is wiped before the heap takes it back.
void password_free(void* block) {
  if (block == nullptr) return;
  auto* text = static_cast<volatile char*>(block);
  for (std::size_t i = 0; text[i] != 0; ++i) text[i] = 0;
  mem_free(block);
}

void request(std::uint16_t event, std::uint8_t type, void* record) {
  std::uint8_t state = 0;
  if (g_hooks.security_code_asked && g_hooks.security_code_asked(&state)) {
    mem_free(record);
    if (type == 2) {
      auto* refusal = static_cast<std::uint8_t*>(os_mem_alloc_nowait(4));
      if (refusal) {
        refusal[0] = 2;
        refusal[1] = event == 5074 ? 5 : 1;
        refusal[2] = state;
        refusal[3] = 0;
        if (g_hooks.refusal_release)
          g_hooks.refusal_release(refusal);
        else
          mem_free(refusal);
      }
    }
    return;
  }
  if (g_hooks.ui_event_post)
    g_hooks.ui_event_post(event, 2, type, reinterpret_cast<std::uintptr_t>(record), 0);
  else
    mem_free(record);
}
}  // namespace

void ss_hooks_set(const SsHooks& hooks) { g_hooks = hooks; }

std::uint8_t* ss_interrogation_record(std::uint16_t code) {
  const bool forwards = among(kForwardCodes, code), groups = among(kGroupCodes, code),
             status = among(kStatusCodes, code);
  if (!forwards && !groups && !status) return nullptr;
  auto* r = static_cast<std::uint8_t*>(os_mem_alloc_nowait(SS_RESULT_RECORD));
  if (!r) return nullptr;
  std::memset(r, 0, SS_RESULT_RECORD);
  if (forwards) {
    r[2] = 3;
    r[3] = SS_FORWARD_ENTRIES;
    for (std::size_t i = 0; i < SS_FORWARD_ENTRIES; ++i) {
      std::uint8_t* e = r + 4 + i * SS_FORWARD_ENTRY;
      e[0] = kForwards[i].status;
      e[1] = kForwards[i].service;
      e[2] = kForwards[i].byte2;
      std::memcpy(e + 3, kForwards[i].number, std::strlen(kForwards[i].number));
      e[36] = kForwards[i].no_reply_s;
    }
  } else if (groups) {
    r[2] = 2;
    r[3] = sizeof kGroups;
    std::memcpy(r + 4, kGroups, sizeof kGroups);
  } else {
    r[2] = 0;
  }
  return r;
}

void ss_register_password(std::uint16_t code, void* old_password, void* new_password, void* again) {
  password_free(old_password);
  password_free(new_password);
  password_free(again);
  answer(SS_PASSWORD_REGISTERED, code);
}

void ss_register(std::uint16_t code, void* number, void* subaddress) {
  mem_free(number);
  mem_free(subaddress);
  answer(SS_REGISTERED, code);
}

void ss_invoke(std::uint8_t operation, std::uint16_t code, void* data) {
  password_free(data);
  switch (operation) {
    case SS_OP_ERASE: answer(SS_ERASED, code); break;
    case SS_OP_ACTIVATE: answer(SS_ACTIVATED, code); break;
    case SS_OP_DEACTIVATE: answer(SS_DEACTIVATED, code); break;
    case SS_OP_INTERROGATE:
      if (std::uint8_t* r = ss_interrogation_record(code)) answer(SS_INTERROGATED, code, r);
      break;
    default: break;
  }
}

void ss_ussd_invoke(std::uint8_t, const std::uint8_t*, std::uint8_t, std::uint8_t) {}

void ss_request_5074_ddi(std::uint8_t type, void* record) { request(5074, type, record); }
void ss_request_5075_ddi(std::uint8_t type, void* record) { request(5075, type, record); }
