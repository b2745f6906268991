// The SMS parameter sets on the SIM (application 34: their list, also the sender's choice of
// a set) and one set or the common settings (application 35). UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t MSG_MENU_SETS = 19, MSG_MENU_SET = 18, MSG_MENU_CHOICE = 17;

// The parameter record (46 bytes) fields.
inline constexpr std::size_t PARAMS_SET = 0, PARAMS_ABSENT = 1, PARAMS_PID = 2, PARAMS_DCS = 3, PARAMS_VP = 4,
                             PARAMS_DA = 5, PARAMS_SC = 17, PARAMS_NAME = 29, PARAMS_NAME_BYTES = 17;

std::uint16_t msg_param_sets_appl(std::uint16_t code);
std::uint16_t msg_param_set_appl(std::uint16_t code);
// The value text of a settings entry (message type, validity period, the common settings) for
// the entry's event and value, 0 for another event; and the menu engine's value hook: shows it
// under the highlighted entry, false for an event not the messages'.
std::uint16_t option_value_text(std::uint16_t event, std::uintptr_t value);
bool option_value_show(std::uint16_t event, std::uintptr_t value);
// The text id of a message type and of a validity period.
std::uint16_t msg_type_text(std::uint8_t pid);
std::uint16_t msg_validity_text(std::uint8_t vp);
