// The simulation's start and stop around the handset software: SimulationInit on the UI
// thread, then the simulation main thread with EsimDLLInit (every OS-simulation object and
// the phone's power-on) and EsimMain (the simulation tasks, POWER, then idle until the stop),
// and EsimShutdown on the UI thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "host/esim/esim_config.h"

// Plain values of the user's settings that start-up applies.
struct SimulationSettings {
  std::string working_directory;  // where "Settings.ini" and "LogsAndTraces" live
  std::vector<std::string> trace_filter;  // names that let a trace into the ring; empty: none
  bool trace_log = false;                 // trace lines go to the log file
};

// UI thread. Returns the native-UI switch (0 after "-help", which shows the help text).
int SimulationInit(const SimulationSettings& settings);
// Simulation main thread. 0 on success, 1 after an unknown command-line parameter, 2 when
// remote mode cannot bind its UI port, 22 when the debugger does not answer (or the stop was
// asked for while waiting for it).
int EsimDLLInit(const EsimConfig* config);
// Simulation main thread: returns once the simulation stops.
void EsimMain();
// UI thread: stops the phone side, the comm manager and every simulation thread.
void EsimShutdown();

// Starts the simulation main thread (EsimDLLInit, then EsimMain when the start succeeded);
// EsimShutdown joins it.
void SimulationMainThreadStart(const EsimConfig* config);

// The phone's power-down (os_shutdown), run by EsimShutdown when the power-on ran.
void EsimSetPowerDown(void (*power_down)());

// Flags of the start and stop. Any thread.
bool ShuttingDown();
bool PhoneUp();
void PhoneUpSet();
// EsimMain has reached its idle stage: the emulator is up.
bool EsimUp();
// Blocks until the emulator is up, a fatal report is pending or the time-out passes; true
// when it is up.
bool EsimWaitUp(std::chrono::milliseconds timeout);
bool EsimPowerOnRan();

// Tests: every start-up flag back to its state at load (and the OS-simulation tables empty).
void esim_startup_reset();
