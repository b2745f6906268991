// Start-up of the messages application: its handlers in the application table, and the
// events the routers hand on by name. UI task only.
//
// The routers call messages_router_call for:
//   "msg_event" (code, record): 3130 arrival (msg_arrival_announce), 3113 and 3114 sent or
//     failed while the sender is not current, 3152 and 3156, 3158 the memory status;
//   "appl_service_event" (code, a, b): 3103 a read nobody waits for, 1522 and 5241 the flash
//     message's release, 6577/6578 and 6411/6412 the PC link's template and short-text writes
//     and reads;
//   "msg_sms_text_received" (text): 3050, a line from the chat partner while the chat is covered.
#pragma once

#include <cstdint>

void messages_install();
// True when the name and code are the messages application's (records then released here).
bool messages_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
// Tests: every screen's state back to its start.
void messages_reset();
