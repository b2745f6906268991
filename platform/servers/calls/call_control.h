// The handset's call control: cc_task on CCMailbox keeps the call table, takes the call
// server's requests, talks to the network in frames over CC_MESSAGE_OUT and CC_MESSAGE_IN
// and raises the call indications.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/servers/calls/call_frame.h"

// The handset's own number. Its first character is the handset's channel byte, so it starts
// with neither partner's ('1', '5'), nor with "999", and is no emergency number.
inline constexpr const char* CC_OWN_NUMBER = "0401234567";
inline constexpr std::uint8_t CC_CALL_IDS = 8;

// Phone side: a request for cc_task; the frame goes to CS2CC. Any thread.
void cc_request_send(std::uint8_t code, std::size_t length, const void* data);
// cc_task: a message to the network, traced on RP2NW and written to CC_MESSAGE_OUT.
void cc_trace_copy_send(std::uint8_t code, std::size_t length, const void* data);

// Simulation task entry and the interrupt handlers (bound by name at start-up).
void cc_task(std::uintptr_t);
void message_interrupt(std::uintptr_t);
void funct_keyb_interrupt(std::uintptr_t);
void ServStateInterrupt(std::uintptr_t);

// One message as cc_task handles it; releases it (tests drive the task with this).
void cc_dispatch(EsimMessage* m);

// What the call control reaches outside the platform; filled in at start-up.
struct CallControlHooks {
  // A simulation action (function-key command); the phone side runs it on its own thread.
  void (*sim_action)(std::uint8_t command) = nullptr;
  // The service state (request 14: the registration's answer, the service button) for the
  // network simulation, which also reports the serving network; unset: only the service
  // indications.
  void (*service_state)(bool on) = nullptr;
};
void cc_hooks_set(const CallControlHooks& hooks);

// The call table as tests see it.
struct CcView {
  bool registered;
  std::uint8_t channel;
  std::uint8_t subscriber;
  std::uint8_t pending_id;
  std::uint8_t active_id;
  std::uint8_t held_id;
  bool swap_pending;
  std::uint16_t refs[CC_CALL_IDS + 1];
};
CcView cc_view();
// Tests: the table as at start.
void cc_reset();
// Registers the handlers and the task with the OS-simulation record. Before start-up.
void cc_bind();
