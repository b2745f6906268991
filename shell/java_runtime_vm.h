// The shell's view of the Java runtime over our virtual machine: its debugger agent, trace
// switches and heap figures; the Java application keeps the Java-running flag.
#pragma once

#include "host/services/java_runtime_port.h"
#include "mmi/apps/java/java_appl.h"

class VmJavaRuntime : public JavaRuntimePort {
 public:
  bool java_started() const override { return java_appl_running(); }
  bool debugger_start(int mode, std::uint16_t port, bool (*cancelled)()) override;
  void debugger_reset() override;
  void trace_switch_set(std::size_t index, bool on) override;
  std::size_t heap_size() const override;
  std::size_t heap_free() const override;
};
