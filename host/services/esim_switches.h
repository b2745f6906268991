// The shell's start switches: set once to fixed values when the simulation starts, read by the
// trace, the log, the display port and start-up. Any thread reads them.
#pragma once

#include <atomic>

struct EsimSwitches {
  std::atomic<bool> vibra{false};
  std::atomic<bool> native_ui{false};
  std::atomic<bool> remote_ui{false};
  std::atomic<bool> lcd_light_scaling{false};
  std::atomic<bool> thread_tagged_traces{false};
  std::atomic<bool> object_traces{false};
  std::atomic<bool> data_log{false};
  std::atomic<bool> trace_ring{false};
  std::atomic<bool> log_time_stamps{false};
};

EsimSwitches& esim_switches();
// The values the shipped emulator starts with (UI thread, once at start).
void esim_switches_init();
