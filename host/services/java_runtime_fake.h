// A stand-in Java runtime for tests of the shell: it records what the shell asks and answers
// what the test sets.
#pragma once

#include <array>
#include <atomic>

#include "host/services/java_runtime_port.h"

class FakeJavaRuntime final : public JavaRuntimePort {
 public:
  bool java_started() const override { return started; }
  bool debugger_start(int mode, std::uint16_t port, bool (*)()) override {
    last_debugger_mode = mode;
    last_debugger_port = port;
    ++debugger_starts;
    return debugger_answers;
  }
  void debugger_reset() override { ++debugger_resets; }
  void trace_switch_set(std::size_t index, bool on) override {
    if (index < trace_switches.size()) trace_switches[index] = on;
  }
  std::size_t heap_size() const override { return heap_bytes; }
  std::size_t heap_free() const override { return heap_free_bytes; }

  std::atomic<bool> started{false};
  bool debugger_answers = true;
  int last_debugger_mode = 0;
  std::uint16_t last_debugger_port = 0;
  std::atomic<int> debugger_starts{0};
  std::atomic<int> debugger_resets{0};
  std::array<bool, kVmTraceFlags> trace_switches{};
  std::size_t heap_bytes = 0;
  std::size_t heap_free_bytes = 0;
};
