#include "mmi/framework/rules/router.h"

#include "host/services/midlet_launch.h"
#include "mmi/framework/task/ui_services.h"
#include "platform/drivers/device_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/servers/calls/call_server.h"
#include "platform/servers/sim/number_lists.h"
#include "platform/servers/sim/sim_image.h"
#include "platform/servers/sim/sim_sim.h"

#include <cstring>

namespace {

void call_server_request(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
  const auto id = static_cast<std::uint8_t>(a);
  const auto* record = reinterpret_cast<const std::uint8_t*>(a);
  auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
  if (is("cs_call_create")) cs_call_create(record);
  else if (is("cs_call_answer")) cs_call_answer(record);
  else if (is("cs_call_release")) cs_call_release(id);
  else if (is("cs_call_terminate")) cs_call_terminate(id);
  else if (is("cs_call_hold")) cs_call_hold(id);
  else if (is("cs_call_retrieve")) cs_call_retrieve(id);
  else if (is("cs_call_swap")) cs_call_swap(id);
  else if (is("cs_dtmf_send")) cs_dtmf_send(id, static_cast<std::uint8_t>(b));
  else if (is("cs_dtmf_stop")) cs_dtmf_stop(id);
  else if (is("cs_build_conference")) cs_build_conference(id, reinterpret_cast<const std::uint8_t*>(b));
  else if (is("cs_split_conference")) cs_split_conference();
}

// The security requests in the order of their events from 5500; the texts are the event's.
void sim_security_request(std::size_t request, std::uintptr_t a, std::uintptr_t b) {
  const auto* x = reinterpret_cast<const char*>(a);
  const auto* y = reinterpret_cast<const char*>(b);
  switch (request) {
    case 0: sim_pin_verify_start(x); break;
    case 1: sim_pin_change_start(x, y); break;
    case 2: sim_pin_disable_start(x); break;
    case 3: sim_pin_enable_start(x); break;
    case 4: sim_unblock_start(x, y); break;
    case 5: sim_reject(); break;
    case 6: sim_pin2_verify_start(x); break;
    case 7: sim_pin2_change_start(x, y); break;
    case 8: sim_pin2_unblock_start(x, y); break;
    default: break;
  }
}

RouterCallFn g_sink = nullptr;

}  // namespace

RouterState Router;

void router_reset() { Router = RouterState{}; }

void router_call_sink_set(RouterCallFn sink) { g_sink = sink; }

void router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  if (g_sink != nullptr) g_sink(name, a, b, c);
}

RouterTargets router_targets_default() {
  return {os_timer_start, os_timer_stop, dev_request_6, dev_request_7, dev_request_11, dev_request_22,
          [] { return std::uint8_t{0}; }, [] { return std::uintptr_t{0}; }, [] { return std::uint8_t{0}; }, mem_free,
          sim_read, sim_write, sim_security_request, pb_lists_load, emergency_number_check, call_server_request,
          ShellKvmStart, [] { return ui_services().power_state(); }};
}

RouterTargets& router_targets() {
  static RouterTargets targets = router_targets_default();
  return targets;
}

void router_services_install(UiServices& services) {
  services.event_router_a = event_router_a;
  services.event_router_b = event_router_b;
}
