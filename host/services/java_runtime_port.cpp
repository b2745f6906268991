#include "host/services/java_runtime_port.h"

#include <atomic>

namespace {
std::atomic<JavaRuntimePort*> g_runtime{nullptr};
}

void JavaRuntimeSet(JavaRuntimePort* runtime) { g_runtime = runtime; }
JavaRuntimePort* JavaRuntime() { return g_runtime; }

bool JavaStarted() {
  JavaRuntimePort* r = g_runtime;
  return r && r->java_started();
}

bool JavaDebuggerStart(std::uint16_t port, bool (*cancelled)()) {
  JavaRuntimePort* r = g_runtime;
  return r && r->debugger_start(kJavaDebuggerMode, port, cancelled);
}

void JavaDebuggerReset() {
  if (JavaRuntimePort* r = g_runtime) r->debugger_reset();
}
