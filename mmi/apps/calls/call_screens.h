// The call screens: the outgoing-call screen (application 7), which takes a call request
// through the SIM's call control to the call server, and the incoming-call screen
// (application 89). UI task only.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t APPL_OUTGOING_CALL = 7;
inline constexpr std::uint16_t APPL_INCOMING_CALL = 89;

std::uint16_t outgoing_call_screen(std::uint16_t code);
std::uint16_t incoming_call_screen(std::uint16_t code);
// The record the outgoing-call screen holds (null when none).
std::uint8_t* outgoing_call_record();
void call_screens_reset();
