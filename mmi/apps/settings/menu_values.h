// The texts that menu entries show as their current value (call timers, call costs, the serial
// number, the last notification record's fields), and the volume note. UI task only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t MENU_VALUE_CHARS = 24;     // window 39's buffer, terminator apart
inline constexpr std::size_t SERIAL_NUMBER_BYTES = 20;  // product data record 1

// What the values come from; unset, a timer reads 0, a cost "0" and the serial number empty.
struct MenuValueHooks {
  std::uint32_t (*call_timer_seconds)(std::uint8_t kind) = nullptr;  // kinds 0-3, current line
  // The call cost of kind 0 or 1 as text (units or currency); false when unknown.
  bool (*call_cost_text)(std::uint8_t kind, char* out, std::size_t capacity) = nullptr;
  bool (*product_record_read)(std::uint8_t record, char* out, std::size_t capacity) = nullptr;
  std::uint8_t (*volume_level)() = nullptr;  // the audio path's current level
};
void menu_value_hooks_set(const MenuValueHooks& hooks);

// "HH:MM:SS"; hours beyond 99 keep their digits.
std::string call_timer_text(std::uint32_t seconds);
// Text n (0-5) of the kept notification fields.
std::string notification_text(int n);
bool notification_received();
// The value text of an entry (event, entry value), empty when the event shows none.
std::string menu_value_text(std::uint16_t event, std::uintptr_t value);
// The menu engine's hook: the text into window 39.
void menu_value_text_show(std::uint16_t event, std::uintptr_t value);
// Event 1306.
void volume_note_show();
