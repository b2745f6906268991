// The call screens: the outgoing-call screen (application 7), which takes a call request
// through the SIM's call control to the call server, and the incoming-call screen
// (application 89). UI task only.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t APPL_OUTGOING_CALL = 7;
inline constexpr std::uint16_t APPL_INCOMING_CALL = 89;

struct CallInfo;

// How call_party_show shows the caller: 0 closes the windows, 1 as notes (a call waiting),
// 2 in the incoming-call windows with the name, 3 with the number, 4 empties them.
enum CallPartyMode : std::uint8_t { PARTY_CLOSE = 0, PARTY_NOTES = 1, PARTY_NAME = 2, PARTY_NUMBER = 3, PARTY_EMPTY = 4 };
// The caller of the call in slot, from the incoming-call information.
void call_party_show(std::uint8_t mode, const CallInfo& party, std::uint8_t slot);
// The call-kind text that call_party_show shows first (0 when the language has none).
std::uint16_t call_party_kind_text(bool number, std::uint8_t call_mode, bool party_flag, bool notes);

std::uint16_t outgoing_call_screen(std::uint16_t code);
std::uint16_t incoming_call_screen(std::uint16_t code);
// The record the outgoing-call screen holds (null when none).
std::uint8_t* outgoing_call_record();
void call_screens_reset();
