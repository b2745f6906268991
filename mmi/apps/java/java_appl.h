// The Java application (150) and the Java alert application (151) in the UI task: the start
// request, the keys to the Java task, the Java screen around other screens, and the end of a
// run with its report. UI task only, but for the Java-running flag, which any thread reads.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint16_t JAVA_APPL = 150;
inline constexpr std::uint16_t JAVA_ALERT_APPL = 151;
inline constexpr std::uint16_t JAVA_EXIT_NONE = 2001;

// The event hooks' events.
inline constexpr std::uint16_t JAVA_HOOK_SMS_SENT = 3113;
inline constexpr std::uint16_t JAVA_HOOK_SMS_FAILED = 3114;
inline constexpr std::uint16_t JAVA_HOOK_CALL_STATE = 2760;
inline constexpr std::uint16_t JAVA_HOOK_SC_ADDRESS = 3231;
inline constexpr std::uint16_t JAVA_HOOK_SC_REQUEST = 3230;

void java_appl_install();
std::uint16_t java_appl_handler(std::uint16_t code);
std::uint16_t java_alert_appl_handler(std::uint16_t code);

// Path (UCS-2, copied) or empty for the agent; argument 8-bit or null.
void java_vm_start_request(const std::u16string* path, const char* argument);
void java_screen_hide();
void java_screen_show();
// 1 when a message was sent. state 0 pressed, 1 released.
int java_key_send(int state, int key);
// The Java key code of an MMI key number; 0 when it has none.
int java_key_code(int key);
void java_alert_show(const char* text);
// The emulator's shutdown: after 3 s without an end.
void java_ui_force_stop();
// The emulator's shutdown asks a running MIDlet to end (a leave request the application
// treats as End). Any thread, with the interrupt level raised.
void java_stop_request();

// The Java-running flag: set by a start request, cleared at the end of the run. Any thread.
bool java_appl_running();
// The end-of-run bookkeeping: releases the installed path, clears the flag and tells the shell.
void java_end_notify();

// What the application needs of the neighbours, filled in at start-up; each may stay null.
struct JavaApplHooks {
  // A call is present (the MMI's call state).
  bool (*call_present)() = nullptr;
  // The Java screen's overlays and saved screens.
  void (*screen_push)() = nullptr;
  void (*screen_pop)() = nullptr;
  void (*call_indicator)(bool on) = nullptr;
  void (*overlays_clear)() = nullptr;
};
void java_appl_hooks_set(const JavaApplHooks& hooks);

// Tests: the state the table works on.
struct JavaApplState {
  bool screen_hidden = false;
  bool java_screen_shown = false;
  bool keys_to_objects = false;
  bool end_key_exits = true;
  bool pending_exit = false;
  int exit_code = JAVA_EXIT_NONE;
  std::string exit_text;
  int last_exit_code = 0;
};
const JavaApplState& java_appl_state();
