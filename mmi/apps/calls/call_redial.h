// The automatic redial (application 23): after an outgoing call fails it waits, with growing
// waits, and dials the last number again until the attempt limit or the user stops it.
// UI task only.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t APPL_REDIAL = 23;
// The start argument of a redial started by the failed call's end.
inline constexpr std::uintptr_t REDIAL_STARTED_BY_CALL_END = 5100;
// Timer 50: one step of a wait; its expiry is event 1435.
inline constexpr std::uint8_t REDIAL_TIMER = 50;
inline constexpr std::uint16_t REDIAL_STEP_TICKS = 166;

// What the redial reads outside the calls; unset entries read 0.
struct RedialHooks {
  std::uint8_t (*product_feature)(unsigned key) = nullptr;
};
void redial_hooks_set(const RedialHooks& hooks);

std::uint16_t redial_screen(std::uint16_t code);
void redial_screen_install();
