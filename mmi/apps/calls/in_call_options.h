// The in-call options (application 83): which options the call situation offers, in which
// order, what each does, and the conference members menu for a private conversation. UI task.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The options, one bit each.
enum InCallOption : std::uint32_t {
  ICO_MUTE = 0x1,
  ICO_UNMUTE = 0x2,
  ICO_HOLD = 0x4,
  ICO_RETRIEVE = 0x8,
  ICO_BROWSER = 0x10,
  ICO_NEW_CALL = 0x20,
  ICO_END_ACTIVE = 0x40,
  ICO_SWAP = 0x80,
  ICO_CONFERENCE = 0x100,
  ICO_PRIVATE = 0x200,
  ICO_ANSWER = 0x400,
  ICO_REJECT = 0x800,
  ICO_SEND_DTMF = 0x1000,
  ICO_END_ALL = 0x2000,
  ICO_MENU = 0x4000,
  ICO_PHONEBOOK = 0x8000,
  ICO_LOCK_KEYS = 0x10000,
};
inline constexpr std::size_t IN_CALL_OPTIONS = 17;
inline constexpr std::uint32_t IN_CALL_OPTIONS_ALL = 0x1FFFF;

// The situation flags of the calls now.
std::uint16_t in_call_situation();
// The options the situation leaves (before the line profile's say).
std::uint32_t in_call_options_mask(std::uint16_t flags);
// The two options placed first and second for a situation (0: none).
struct InCallDefaults {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
};
InCallDefaults in_call_options_defaults(std::uint16_t flags);

// The current line's service profile bytes the options need (bytes 0, 4 and 6).
struct InCallProfile {
  std::uint8_t byte0 = 0;
  std::uint8_t byte4 = 0;
  std::uint8_t byte6 = 0;
};
// The offered options, in menu order, with their text ids.
struct InCallMenu {
  std::array<std::uint32_t, IN_CALL_OPTIONS> option{};
  std::array<std::uint16_t, IN_CALL_OPTIONS> text{};
  std::size_t count = 0;
};
// profile null: it could not be read. browser_value: what the active browser connection set
// reads (option 0x10 needs 3).
InCallMenu in_call_options_build(std::uint16_t flags, const InCallProfile* profile, std::uint8_t browser_value);

// Carries out an option: the application code the menu answers (1503 closes it, 220 stays).
std::uint16_t in_call_option_do(std::uint32_t option);

// The conference members offered for a private conversation: active members in ascending
// call number, at most five; each entry is the position in the member list.
struct ConferenceMembers {
  std::array<std::uint8_t, 5> position{};
  std::array<std::uint8_t, 5> slot{};
  std::size_t count = 0;
};
ConferenceMembers conference_members_offered();

// Application 83's handler.
std::uint16_t in_call_options_screen(std::uint16_t code);
