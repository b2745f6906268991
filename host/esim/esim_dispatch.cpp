/*
 * Runs a phone function directly, or through the caller registered at start-up when it is the
 * registered handler; a null function is ignored, so unbound entries do nothing.
 */
#include "host/esim/esim_dispatch.h"

#include <atomic>

namespace {
std::atomic<EsimFunction> g_kernel_handler{nullptr};
std::atomic<void (*)(EsimFunction, std::uintptr_t)> g_kernel_call{nullptr};
}  // namespace

void EsimDispatchSetInterruptCall(EsimFunction handler, void (*call)(EsimFunction, std::uintptr_t)) {
  g_kernel_call = call;
  g_kernel_handler = handler;
}

void EsimDispatch(EsimFunction fn, std::uintptr_t arg) {
  if (!fn) return;
  const auto call = g_kernel_call.load();
  if (call && fn == g_kernel_handler.load()) {
    call(fn, arg);
    return;
  }
  fn(arg);
}
