// The key table of the editors' character input: each key's plain value (a character up to
// 100, else an event of its own). The rule engine asks for a key's plain value through its
// guard while an editor is open. The multi-tap letter lists join it with the text editor.
// UI task only.
#pragma once
#include <array>
#include <cstdint>

inline constexpr std::size_t MULTITAP_KEY_ROWS = 22;  // the last holds key 220
inline constexpr std::uint16_t MULTITAP_CHAR_EVENT = 202;

struct MultitapKeyRow {
  std::uint8_t key;
  std::uint16_t plain;  // up to 100 a character, else an event
};
extern const std::array<MultitapKeyRow, MULTITAP_KEY_ROWS> MultitapKeyTable;

// The row of a key; null for a key without one.
const MultitapKeyRow* multitap_key_row(std::uint8_t key);
// For the key in the event's first argument: raises its plain value (a character as 202)
// and answers 1; 0 for a key without a row.
std::uint16_t multitap_key_plain();
// Start-up: the rule engine's guard.
void multitap_guards_install();
