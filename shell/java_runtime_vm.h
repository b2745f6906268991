// The shell's view of the Java runtime over our virtual machine: its debugger agent, trace
// switches and heap figures. Until the Java task runs MIDlets, the Java application's
// stand-in keeps the Java-started flag.
#pragma once

#include "host/services/java_runtime_port.h"
#include "mmi/apps/java_stand_in.h"

class VmJavaRuntime : public JavaRuntimePort {
 public:
  bool java_started() const override { return java_started_flag(); }
  bool debugger_start(int mode, std::uint16_t port, bool (*cancelled)()) override;
  void debugger_reset() override;
  void trace_switch_set(std::size_t index, bool on) override;
  std::size_t heap_size() const override;
  std::size_t heap_free() const override;
};
