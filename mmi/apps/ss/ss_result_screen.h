// Application 79: waits for the answer of a request and shows it. UI task only.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t SS_RESULT_SCREEN = 79;
inline constexpr std::uint8_t SS_NOTE_WAITING = 58;
inline constexpr std::uint16_t SS_TEXT_WAITING = 1297;

// The handler (arguments in UiEventArgs).
std::uint16_t ss_result_screen(std::uint16_t code);
struct SsScreenHooks;
void ss_result_screen_hooks_set(const SsScreenHooks& hooks);
// True once a result, a USSD record or an abandon has arrived.
bool ss_result_arrived();
