// The idle screen, application 1: the digits typed in idle, the field-strength and battery
// bars, the screen-saver and keyguard timers, and the keys that open other applications.
// UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "mmi/framework/input/query_editor.h"

inline constexpr std::size_t IDLE_DIGITS_MAX = 30;
using IdleDigits = std::array<std::uint8_t, IDLE_DIGITS_MAX + 1>;
extern IdleDigits idle_digits;
extern IdleDigits idle_digits_alt;

// What the idle screen reads of modules written later; unset, they answer "none".
struct IdleHooks {
  // The automatic keyguard delay in seconds (the keyguard application's setting).
  std::uint16_t (*keyguard_delay_s)() = nullptr;
  // The screen saver's on flag and time-out index 0-5 (the active profile).
  bool (*saver_on)() = nullptr;
  std::uint8_t (*saver_timeout)() = nullptr;
  // The accessory kind and the emergency-number test.
  std::uint8_t (*acc_kind)() = nullptr;
  bool (*emergency_number)(const std::uint8_t* digits, std::size_t length) = nullptr;
  // The 3D screen saver (the 3D engine's ss3d_start, ss3d_next_frame, ss3d_stop): starts gallery
  // item n, gives the next frame's LCD pages (96 x 64) or null, stops.
  bool (*saver_3d_start)(int n) = nullptr;
  const std::uint8_t* (*saver_3d_frame)() = nullptr;
  void (*saver_3d_stop)() = nullptr;
  // Switches the active profile's 3D saver off in its stored record, after a failed start
  // (the idle screen has already set the active word).
  void (*saver_3d_off)() = nullptr;
  // The saver's pictures, records of the profiles' picture store (4 bytes, then a multi-frame
  // picture; phone heap, now the idle screen's): ui_picture_load and saver_picture_build.
  std::uint8_t* (*picture_load)(std::uint8_t group, std::uint8_t n) = nullptr;
  std::uint8_t* (*picture_build)(std::uint8_t kind) = nullptr;
  // The active profile's picture slot 1-6 (0 none).
  std::uint8_t (*profile_picture)() = nullptr;
  // Seconds of the real-time clock, RTC_NONE while it is not set (rtc_time_get).
  std::int32_t (*clock_seconds)() = nullptr;
  // The next cell-broadcast text to scroll (a phone-heap UCS-2 text, now the idle screen's),
  // or null (the cell-broadcast application's cb_idle_text_next).
  std::uint16_t* (*cb_text_next)() = nullptr;
  // The call list's question k (call_list_query), and its status bytes: the slot of a call in
  // states 2 to 5 (0), in state 6 (1), in state 1 (2); 0 for none.
  int (*call_list_query)(int k) = nullptr;
  std::uint8_t (*call_slot)(int which) = nullptr;
  // Whether the SIM lets the user choose the line: its line services (bits 0 and 1 of byte 2)
  // and the line profile of the line in UI word 45 (bit 2 of byte 6 clear).
  bool (*line_choice_allowed)() = nullptr;
  // The DTMF tone of a character typed during a call (dtmf_key_send), and the queue's clear.
  void (*dtmf_key_send)(std::uint8_t character) = nullptr;
  void (*dtmf_queue_clear)() = nullptr;
};
void idle_hooks_set(const IdleHooks& hooks);

std::uint16_t idle_handler(std::uint16_t code);
void idle_digits_clear();
void idle_digits_show();
void idle_digits_alt_show();
// Stops the 3D screen saver when the flag says it runs: timer 118, its window and the engine.
// Returns 0.
int idle_saver_3d_stop(bool running);
bool idle_saver_3d_running();

// The saver picture's animation: frame index, completed loops and the loops it runs.
struct IdleSaverState {
  bool picture_shown;
  std::uint8_t window;
  std::uint16_t frame, loops, loops_max;
  bool clock_shown;
};
IdleSaverState idle_saver_state();

// The rule engine's guards; each reads the current event's first argument. idle_install puts
// them in the rule table's places 241 to 244, in this order.
std::uint16_t idle_guard_digit_key();
std::uint16_t idle_guard_emergency_tail();
std::uint16_t idle_guard_car_kit();
std::uint16_t idle_guard_key_kind();

// The descriptor the idle digits are typed with (its softkeys change with the calls).
const QueryDescriptor& idle_digit_descriptor();

// The state as at power-on (tests and start-up).
void idle_reset();
// Start-up: the handler into the application table.
void idle_install();
