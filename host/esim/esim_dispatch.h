// The configuration's dispatcher: every call of a phone function from the simulation (task
// entries, interrupt handlers, the power-on entry) goes through EsimDispatch, so that the
// keyboard's handler can run as an interrupt of the phone kernel.
#pragma once

#include <cstdint>

#include "host/esim/esim_types.h"

// Calls fn(arg) on the calling thread; the function registered as the kernel's interrupt goes
// through the registered caller instead (which runs it with the phone's tasks held).
void EsimDispatch(EsimFunction fn, std::uintptr_t arg);

// The phone side, at start-up: which handler needs the kernel, and how to call it there.
void EsimDispatchSetInterruptCall(EsimFunction handler, void (*call)(EsimFunction fn, std::uintptr_t arg));
