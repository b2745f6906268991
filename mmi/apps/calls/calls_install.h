// Puts the calls into the UI task: the call-list and call events in front of the event
// routers, the framework's notes and texts behind the calls' hooks. Start-up.
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

void calls_install();
// Router calls by name that belong to the calls (true when taken).
bool calls_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
// The events the calls take before the routers: answers 220 when consumed. UI task.
std::uint16_t calls_event_hook(std::uint16_t code);
// The call list's soft-indicator line: the words (and, on a call line, the icon's picture) into
// soft indicators 8-14, cleared when text is null; other indicators are left alone. UI task.
void call_softi_line(std::uint8_t indicator, const Ucs2Char* text, std::uint8_t icon);
