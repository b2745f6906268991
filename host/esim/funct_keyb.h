// The simulation function keys: numbered commands that report what a desk cannot produce
// (a charger, car kits, a headset, SIM states, network coverage) and write a status text to
// TEXTUAL_OUTPUT_WINDOW. They run on the phone fiber thread (handed over by the call control,
// or from the UI task at event 1845).
#pragma once

#include <cstdint>
#include <string>

inline constexpr int FUNCT_KEYB_COMMANDS = 32;

// What the commands reach on the phone side, by the name of the phone function, with up to
// two arguments; the answer where the function has one. Filled in at start-up; unset, the
// commands change only their own state and texts.
struct FunctKeybHooks {
  std::uintptr_t (*phone_call)(const char* name, std::uintptr_t a, std::uintptr_t b) = nullptr;
  // The waits of the operator-logo commands; they sleep the phone task that runs them.
  void (*sleep_ms)(unsigned ms) = nullptr;
};
void funct_keyb_hooks_set(const FunctKeybHooks& hooks);

// Performs command n and writes its text; above 31 (and 15, 30) an empty text.
void funct_keyb_command(int n);
// Command 18, also the shell's call dialog.
void net_service_scroll();
// UI task (event 1845): runs commands 8 and 9 once, then sets PhoneUp; later calls do nothing.
void funct_keyb_sim_init();

// The last text written (tests and the status window).
std::string funct_keyb_text();
std::uint8_t funct_keyb_sim_status_code();
// Tests: every state byte as at start.
void funct_keyb_reset();
