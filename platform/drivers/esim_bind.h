// Ties the handset's power-on entry and its keyboard interrupt to the OS simulation's
// configuration record: the KEYBOARD port's handler then runs as a kernel interrupt on the
// fiber thread. Before start-up (simulation main thread or main).
#pragma once

struct EsimConfig;
struct OsPlatformHooks;

void phone_esim_bind(EsimConfig& config);
// Undoes the binding (tests).
void phone_esim_unbind(EsimConfig& config);

// The whole binding a start of the emulator needs from this layer: the record as above, the
// kernel's keyboard power flags, power-up, guarded task runs, fatal reports and the simulated
// hardware's stop added to hooks (which may already hold other layers' entries) and handed to
// the kernel, and the phone's power-down for EsimShutdown.
void phone_handset_bind(EsimConfig& config, OsPlatformHooks& hooks);
