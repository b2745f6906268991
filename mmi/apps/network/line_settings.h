// The line and user-group setting screens: the closed-user-group index (application 105),
// the line confirmation (94) and the voice mailbox number entry (application 60). UI task only.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t APPL_MAILBOX_ENTRY = 60, APPL_CUG_INDEX = 105, APPL_LINE_CONFIRM = 94;
inline constexpr std::uint16_t LINE_EV_CONFIRMED = 2786;
inline constexpr std::int32_t CUG_VAR_INDEX = 1857;
inline constexpr std::size_t CUG_INDEX_DIGITS = 5;
inline constexpr std::uint32_t CUG_INDEX_LIMIT = 32768;  // values below it are indexes
inline constexpr std::uint16_t CUG_EV_DONE = 2682, CUG_EV_SET = 2681;
inline constexpr int UI_WORD_CUG_MODE = 124;
inline constexpr std::size_t MAILBOX_ENTRY_CHARS = 30;

// The group index typed: up to five digits and a value below 32768.
bool cug_index_accept(const char* text, std::uint16_t* value);
// The mailbox number typed: empty, or a number the dialler takes (digits, "*", "#", "+" first,
// "p" and "w" pauses, at most 30) that is not an emergency number.
bool mailbox_entry_accept(const char* text);

struct LineSettingsHooks {
  bool (*emergency_number)(const char* text) = nullptr;
};
void line_settings_hooks_set(const LineSettingsHooks& hooks);

std::uint16_t cug_index_handler(std::uint16_t code);
std::uint16_t mailbox_entry_handler(std::uint16_t code);
// Application 94: "Change line?"; yes raises 2786.
std::uint16_t line_confirm_handler(std::uint16_t code);
void line_settings_install();
