// Puts the supplementary services into the handset: the SS server's answers as UI events, the
// transaction's hooks to timers, notes, settings and the SIM, the result screen, and the router
// calls that reach the transaction. UI task only.
#pragma once

#include <cstdint>
#include <string>

#include "mmi/apps/ss/ss_string.h"
#include "mmi/framework/input/text_editor.h"

// The SIM's call control of the calls application: kind 3 (a SIM toolkit SS request) or 4,
// the source, the string and its request; false when refused. Unset: every request passes.
using SsCallControlFn = bool (*)(std::uint8_t kind, std::uint8_t source, const std::string& text,
                                 const SsRequest& request);

void ss_install(SsCallControlFn call_control);
// The routers' calls by name that belong to the supplementary services; false for others.
bool ss_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
// The USSD reply entry's editor: `max_chars` at most, fewer when the text's coding needs it.
EditorDescriptor ussd_reply_entry_descriptor(std::size_t max_chars);
