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
  // Stores the edited profile words (the profiles application's profile_store_edited).
  void (*profile_store_edited)() = nullptr;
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

// The rule engine's guards; each reads the current event's first argument.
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
