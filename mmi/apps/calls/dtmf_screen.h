// The post-dial part of a dialled number played after the call connects: the continuation
// (application 22) takes the part of the last number after its 'p', 'w' or '+' and hands it
// to the DTMF screen (application 15), which sends it character by character, pausing at
// 'p' and asking at 'w'. UI task only.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t APPL_DTMF_SCREEN = 15;
inline constexpr std::uint16_t APPL_POST_DIAL = 22;
// Raised with the call's slot when an outgoing call connects with a post-dial part.
inline constexpr std::uint16_t EV_POST_DIAL_START = 2632;

std::uint16_t dtmf_screen(std::uint16_t code);
std::uint16_t post_dial_continuation(std::uint16_t code);
// Puts both screens into the application table.
void dtmf_screens_install();
// Whether a dialled number carries a post-dial part, so its connect starts the continuation.
bool post_dial_part_present(const char* number);
