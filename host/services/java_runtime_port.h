// What the shell needs of the Java runtime (the Java task and its virtual machine): the
// Java-started flag, the debugger agent, the machine's trace switches and its heap figures.
// The Java side registers its implementation at start-up; until then the shell sees no
// MIDlet, no debugger and no heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/services/command_line.h"

class JavaRuntimePort {
 public:
  virtual ~JavaRuntimePort() = default;
  // Set while a MIDlet (or the test agent) was asked to start and has not ended. Any thread.
  virtual bool java_started() const = 0;
  // Connects the debugger agent to the debug proxy on port (mode 1), waiting up to 15 s or
  // until cancelled (when given) answers true; true when it answered. Simulation main thread.
  virtual bool debugger_start(int mode, std::uint16_t port, bool (*cancelled)()) = 0;
  // Closes the debugger connection and restores the default debug port 2800. UI thread.
  virtual void debugger_reset() = 0;
  // One of the machine's global trace switches, in the order of kVmTraceOptions.
  virtual void trace_switch_set(std::size_t index, bool on) = 0;
  // The machine's heap size and free bytes; 0 before the heap exists. Status window.
  virtual std::size_t heap_size() const = 0;
  virtual std::size_t heap_free() const = 0;
};

constexpr int kJavaDebuggerMode = 1;
constexpr std::uint16_t kJavaDefaultDebugPort = 2800;
constexpr unsigned kJavaDebuggerWaitMs = 15000;

// The registered runtime; null clears it. The caller keeps ownership.
void JavaRuntimeSet(JavaRuntimePort* runtime);
JavaRuntimePort* JavaRuntime();

// Convenience wrappers that stand for "no Java runtime" when none is registered.
bool JavaStarted();
bool JavaDebuggerStart(std::uint16_t port, bool (*cancelled)() = nullptr);
void JavaDebuggerReset();
