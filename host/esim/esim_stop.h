// The simulation's stop: one flag that every blocking OS-simulation call watches. Any thread.
#pragma once

#include <chrono>

// Sets the flag and wakes every waiting call (mailbox reads, task sleeps).
void esim_stop_request();
bool esim_stopping();
// Sleeps up to the time; true when the stop came first.
bool esim_stop_wait_for(std::chrono::milliseconds time);
// Tests and a new start: the flag cleared.
void esim_stop_clear();
