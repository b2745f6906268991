#include "shell/java_runtime_vm.h"

#include "java/vm/debugger.h"
#include "java/vm/vm.h"

bool VmJavaRuntime::debugger_start(int mode, std::uint16_t port, bool (*cancelled)()) {
  return jvm::vm_debugger_start(mode, port, kJavaDebuggerWaitMs, cancelled);
}

void VmJavaRuntime::debugger_reset() { jvm::vm_debugger_reset(); }

void VmJavaRuntime::trace_switch_set(std::size_t index, bool on) {
  if (index < kVmTraceOptions.size()) jvm::vm_trace_set(kVmTraceOptions[index], on);
}

std::size_t VmJavaRuntime::heap_size() const { return java_heap_size(); }
std::size_t VmJavaRuntime::heap_free() const { return java_heap_free(); }
