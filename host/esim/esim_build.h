// Builds every OS-simulation object from a configuration record: hardware ports with their
// interrupt vectors, then tasks, then mailboxes. Simulation main thread, at start-up.
#pragma once

#include "host/esim/esim_config.h"

void esim_build(const EsimConfig& config);
// Tests: every OS-simulation table empty, the stop flag and key state cleared.
void esim_reset_all();
