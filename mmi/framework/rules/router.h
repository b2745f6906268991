// The event routers: the last two stages of the UI task's chain, which hand service and
// indication events to the framework's and the applications' functions. UI task only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mmi/framework/task/ui_services.h"

// Chain stages (router B runs before router A). Each answers the code unchanged.
std::uint16_t event_router_a(std::uint16_t code);
std::uint16_t event_router_b(std::uint16_t code);
// Whether code is one of router B's.
bool router_b_handles(std::uint16_t code);

// Points the chain's router entries at the two stages. Start-up.
void router_services_install(UiServices& services);

// Calls into modules not built yet go here by name with their arguments; unset, they do
// nothing. Tests record them.
using RouterCallFn = void (*)(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
void router_call_sink_set(RouterCallFn sink);
void router_call(const char* name, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0);

// The routers' calls into the kernel and the device task, and the states they read of
// modules not built yet. Defaults: the kernel's timers and the device task's requests; the
// current soft note's kind 0 and the time 0.
struct RouterTargets {
  void (*os_timer_start)(std::uint16_t id, std::uint16_t ticks);
  std::uint16_t (*os_timer_stop)(std::uint16_t id);
  void (*dev_request_6)();
  void (*dev_request_7)();
  void (*dev_request_11)();
  void (*dev_request_22)();
  std::uint8_t (*softnote_kind)();
  std::uintptr_t (*rtc_time_get)();
  std::uint8_t (*profile_current)();
  void (*mem_free)(void* block);
  // The SIM simulation: the image's load and save, the security requests 5500-5508 (by
  // their offset from 5500, with the event's two text arguments), the phonebook's lists and
  // the emergency-number test.
  void (*sim_read)();
  void (*sim_write)();
  void (*sim_security)(std::size_t request, std::uintptr_t a, std::uintptr_t b);
  void (*pb_lists_load)();
  bool (*emergency_number_check)(const char* dialled);
  // The call server's requests (events 5400-5426), by their cs_ names with the event's
  // arguments.
  void (*call_server)(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
  // The start of a MIDlet suite given on the command line, and the device's power state.
  int (*kvm_start)();
  std::uint8_t (*power_state)();
};
RouterTargets router_targets_default();
RouterTargets& router_targets();

// Kernel timers the routers use.
inline constexpr std::uint16_t ROUTER_LIGHTS_TIMER = 48;
inline constexpr std::uint16_t ROUTER_NOTE_REMOVAL_TIMER = 110;
// The last application number 1506 walks through.
inline constexpr std::uint16_t ROUTER_APPL_LAST = 257;

// State the routers keep between events.
struct RouterState {
  std::uint16_t last_882_application = 0;
  bool note_removal_pending = false;  // router B removes notes 81 and 82 at the next key
  bool kvm_start_waits = false;       // the start-up ended before the power-up switched the display on
};
extern RouterState Router;
void router_reset();
