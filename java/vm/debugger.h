// The virtual machine's debugger agent: KDWP (the part of JDWP a small CLDC machine
// serves) over a TCP connection to a debug proxy or a JDWP debugger on this machine.
//
// The agent connects before a run; the run then reports VM_START (its threads suspended
// in mode 1, so that breakpoints can be set before any code runs; none suspended in other
// modes), serves commands while it runs and sends VM_DEATH at its end, which also closes
// the connection. A connection the debugger closes detaches it and the program runs on.
#pragma once

#include <cstdint>

namespace jvm {

constexpr uint16_t kDebuggerDefaultPort = 2800;
constexpr int kDebuggerModeSuspend = 1;

// Connects to the proxy on 127.0.0.1:port, retrying until wait_ms have passed, and does the
// handshake; true when a debugger is attached. cancelled, when given, is asked every few
// milliseconds and ends the wait early when it answers true (the emulator is asked to stop).
// Any thread, while no run is under way.
bool vm_debugger_start(int mode, uint16_t port, unsigned wait_ms = 15000, bool (*cancelled)() = nullptr);
// Closes the debugger connection (a run goes on without it) and restores the default port.
// Any thread.
void vm_debugger_reset();
bool vm_debugger_attached();
// The port of the last start (kDebuggerDefaultPort after a reset).
uint16_t vm_debugger_port();

}  // namespace jvm
