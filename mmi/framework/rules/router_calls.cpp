#include "mmi/framework/rules/router.h"
#include "platform/drivers/device_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"

namespace {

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
          [] { return std::uint8_t{0}; }, [] { return std::uintptr_t{0}; }, [] { return std::uint8_t{0}; }, mem_free};
}

RouterTargets& router_targets() {
  static RouterTargets targets = router_targets_default();
  return targets;
}

void router_services_install(UiServices& services) {
  services.event_router_a = event_router_a;
  services.event_router_b = event_router_b;
}
