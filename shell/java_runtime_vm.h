// The shell's view of the Java runtime over our virtual machine: its debugger agent, trace
// switches and heap figures. The Java task that starts MIDlets is not there yet, so no
// MIDlet is ever running.
#pragma once

#include "host/services/java_runtime_port.h"

class VmJavaRuntime : public JavaRuntimePort {
 public:
  bool java_started() const override { return false; }
  bool debugger_start(int mode, std::uint16_t port, bool (*cancelled)()) override;
  void debugger_reset() override;
  void trace_switch_set(std::size_t index, bool on) override;
  std::size_t heap_size() const override;
  std::size_t heap_free() const override;
};
