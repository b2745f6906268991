// Fatal reports (EmulatorError), notes (EmulatorInfo) and the process exit code (StopCode).
// Until the window exists, reports go to the standard streams; the Qt shell replaces the
// sinks with its message boxes. Any thread; several threads may report at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// The shell's ways of showing a report; each unset entry takes the console form.
struct EmulatorReportHooks {
  // A fatal report's box (the caption is the shell's); blocks until dismissed.
  void (*error_box)(const char* text) = nullptr;
  void (*info_box)(const char* text) = nullptr;
  // Appends a dated note to the "Tck information" window.
  void (*tck_add_text)(const char* text) = nullptr;
  // Asks the main window to close; true when a visible skin view was asked.
  bool (*close_main_window)() = nullptr;
  // Silences the tone output before a report.
  void (*silence_tone)() = nullptr;
};
void EmulatorReportSetHooks(const EmulatorReportHooks& hooks);

// "-debugger": reports go to the standard streams instead of boxes.
void EmulatorReportSetConsoleMode(bool on);
bool EmulatorReportConsoleMode();
// A TCK mode: notes go to the "Tck information" window.
void EmulatorReportSetTckMode(bool on);

// The exit code: 0 at load, -1 after a fatal report.
std::int32_t StopCode();
void StopCodeSet(std::int32_t code);

// Formats at most 999 characters (longer texts are cut), reports the text as fatal, sets
// StopCode to -1 and closes the main window. Returns 1 when a window was asked to close.
// Without a window the report is remembered (EmulatorFatalPending) so that the program
// quits as soon as it can.
int EmulatorError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void EmulatorInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for text that is not a format (a text from outside may hold "%").
int EmulatorErrorText(const char* text);
void EmulatorInfoText(const char* text);

int ShellCloseMainWindow();

// A fatal report was made that no window could act on.
bool EmulatorFatalPending();
// Blocks until a fatal report is pending or the time-out passes; true when one is.
bool EmulatorFatalWait(std::chrono::milliseconds timeout);

// Tests: back to the state at load.
void EmulatorReportReset();
