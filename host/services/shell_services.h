// The plain functions the phone software calls in the shell: vibra, display light, model
// name, the guard around task entries, the end of a MIDlet and the browser's settings file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Start-up wiring.
void ShellSetVibraActive(bool on);
// How the display light's change reaches the window: the LCD buffer is locked and the
// refresh signalled, so the frame goes out again with the new light.
void ShellSetLcdResend(void (*lock)(), void (*signal)());
void ShellSetDisplayRunning(bool running);
void ShellSetVibraSink(void (*vibra)(int milliseconds));

// Phone fiber thread.
void ShellVibra(int milliseconds);
// -1 changes nothing; below 0.1 the light goes off, otherwise on.
void ShellLcdLight(float level);
// The light byte the display port turns into the frame's light factor.
std::uint8_t ShellLcdLightByte();
// Copies "Z7K4" into buffer (at least 5 bytes); returns it.
char* ShellModelName(char* buffer);

// Runs a task's entry; an exception that escapes it is a fatal report. The unwinding of a
// deleted fiber is not an std::exception and passes through.
void ShellRunGuarded(void (*entry)());
void ShellSetFatalReporter(void (*error)(const char* text));

// The end of a MIDlet: closes the emulator when it was started for debugging and the
// "Close_On_Debug" setting is on.
struct ShellJavaExitState {
  bool shutting_down = false;
  bool close_on_debug = true;
  bool console_mode = false;     // "-debugger"
  bool descriptor_given = false; // "-Xdescriptor"
  std::function<void()> close_main_window;
  std::function<void()> clear_midlet_launched;
};
void ShellSetJavaExitState(const ShellJavaExitState& state);
void ShellJavaExitClose();

// Writes "Settings.ini" in dir when it is not there (readable by its owner only: it may
// hold passwords); returns false when it could not be written.
bool settings_ini_create(const std::string& dir);
