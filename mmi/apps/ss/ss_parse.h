// Where a key string goes: a service request through the SIM's call control to the transaction,
// anything else out as USSD; the typed (event 3000) and built (event 3001) strings. UI task only.
#pragma once

#include <cstdint>
#include <string>

#include "mmi/apps/ss/ss_string.h"

enum SsSource : std::uint8_t { SS_SOURCE_BUILT = 0, SS_SOURCE_TYPED = 1, SS_SOURCE_SIMTK = 3 };
enum : std::uint16_t { EV_SS_TYPED_STRING = 3000, EV_SS_BUILT_STRING = 3001, SS_RESULT_APP = 79 };

struct SsParseHooks {
  // The SIM's call control (kind 3 for a SIM toolkit source, else 4); false when refused.
  bool (*call_control_request)(std::uint8_t kind, std::uint8_t source, const std::string& text,
                               const SsRequest& request) = nullptr;
  std::uint8_t (*dial_flags)() = nullptr;
  void (*dial_flags_set)(std::uint8_t flags) = nullptr;
  void (*app_start)(std::uint16_t application, std::uintptr_t argument) = nullptr;
};
void ss_parse_hooks_set(const SsParseHooks& hooks);

// Parses a typed or built string and sends it; 1 when handled, 0 when a SIM toolkit request
// cannot be passed on. A string that carries a password never falls back to USSD.
int ss_string_parse(const std::string& text, std::uint8_t source, bool carries_password = false);
// True when the last string went out (the call-control flag the screens read).
bool ss_call_control_flag();
// Events 3000 and 3001: parse, then the waiting screen (79) or the refusal note.
void ss_typed_string_handle(const std::string& text);
void ss_built_string_handle(const std::string& text, bool carries_password, bool waiting_menu = false);
// True when the last string the user sent came from the call-waiting menu (the list's title).
bool ss_string_from_waiting_menu();
