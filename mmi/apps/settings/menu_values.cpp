/*
 * Turns a menu entry's event and value into the text shown beside it, and raises the volume note.
 * The menu engine's call picks the source by event number: a hook for timers, costs and the serial
 * number, or the content store for notification fields. The resulting string is then written into
 * one static buffer that window 39 shows, so each new value replaces the last.
 */
#include "mmi/apps/settings/menu_values.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "mmi/apps/content/content_store.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ucs2.h"

namespace {

MenuValueHooks g_hooks;
constexpr std::uint16_t kEventEntryText = 500;
constexpr std::uint16_t kEventSerial = 1707;
constexpr std::uintptr_t kEntrySerial = 9268;
constexpr std::uint16_t kEventCallTimer = 2200;
constexpr std::uint16_t kEventCallCost = 2205;
constexpr std::uint16_t kEventNotificationFirst = 6860;
constexpr std::array<int, 4> kNotificationTexts = {1, 2, 4, 5};
constexpr std::uint16_t kEventNote = 550;
constexpr std::uint16_t kTextVolume = 1682;

// Window 39's text: an inline reference over UCS-2, kept until the next value.
std::array<std::uint8_t, 2 * (MENU_VALUE_CHARS + 2)> g_value{};

// The length is bounded by the array, so a field that fills it without a terminator is still read
// correctly.
std::string field(int n, std::size_t max = std::string::npos) {
  const auto& f = ContentStore.notification[static_cast<std::size_t>(n)];
  std::string s(f.data(), strnlen(f.data(), f.size()));
  return s.substr(0, max);
}

}  // namespace

void menu_value_hooks_set(const MenuValueHooks& hooks) { g_hooks = hooks; }

std::string call_timer_text(std::uint32_t seconds) {
  // The largest count, 4294967295 seconds, gives "1193046:28:15", which fits with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return text;
}

bool notification_received() { return ContentStore.notification_received; }

std::string notification_text(int n) {
  switch (n) {
    case 0: return field(1);
    // Without field 3 the text is field 2 alone, with no leading space.
    case 1: return field(3).empty() ? field(2) : field(3) + " " + field(2);
    case 2: return field(3, 5) + " " + field(4, 9);
    case 3: return field(6);
    case 4: return field(3, 5) + " " + field(7, 9);
    case 5: return field(8);
    default: return "";
  }
}

std::string menu_value_text(std::uint16_t event, std::uintptr_t value) {
  if (event == kEventSerial && value == kEntrySerial) {
    // One byte more than the record, since a serial number may fill all its bytes and leave no
    // terminator.
    std::array<char, SERIAL_NUMBER_BYTES + 1> serial{};
    if (g_hooks.product_record_read == nullptr || !g_hooks.product_record_read(1, serial.data(), SERIAL_NUMBER_BYTES))
      return "";
    serial[SERIAL_NUMBER_BYTES] = '\0';
    return serial.data();
  }
  // The range is tested before the cast to eight bits, so a value of 256 cannot pass as kind 0.
  if (event == kEventCallTimer && value <= 3)
    return call_timer_text(g_hooks.call_timer_seconds != nullptr ? g_hooks.call_timer_seconds(static_cast<std::uint8_t>(value)) : 0);
  if (event == kEventCallCost && value <= 1) {
    std::array<char, MENU_VALUE_CHARS + 1> cost{};
    if (g_hooks.call_cost_text == nullptr || !g_hooks.call_cost_text(static_cast<std::uint8_t>(value), cost.data(), cost.size()))
      return "0";
    // The hook may write the whole buffer, so the last byte is forced to end the text.
    cost.back() = '\0';
    return cost.data();
  }
  // Event 6860 takes index 0 and so text 1; 6863 takes index 3 and so text 5.
  if (event >= kEventNotificationFirst && event < kEventNotificationFirst + kNotificationTexts.size())
    return notification_received() ? notification_text(kNotificationTexts[event - kEventNotificationFirst]) : "0";
  return "";
}

void menu_value_text_show(std::uint16_t event, std::uintptr_t value) {
  if (event == kEventEntryText) return;  // the menu engine shows the entry's own text
  const std::string text = menu_value_text(event, value);
  win_show(WIN_MENU_CURRENT_TEXT, text_inline_write_latin1(g_value.data(), g_value.size(), text.c_str()));
}

void volume_note_show() {
  const std::uint8_t level = g_hooks.volume_level != nullptr ? g_hooks.volume_level() : 0;
  ui_event_raise(ui_event_word(kEventNote, 2), 8, reinterpret_cast<std::uintptr_t>(text_ref(kTextVolume)));
  // The bar parts' contents are level bars the note's windows draw, so they must outlive the
  // note: {bar kind, count}.
  static LevelBar lit{}, unlit{};
  // The level counts from 0 and the bar from 1: level 3 lights 4, and a missing hook lights 1.
  lit = {0, static_cast<std::uint8_t>(level + 1)};
  unlit = {1, 10};
  ui_event_raise(ui_event_word(kEventNote, 2), 9, reinterpret_cast<std::uintptr_t>(&lit));
  ui_event_raise(ui_event_word(kEventNote, 2), 10, reinterpret_cast<std::uintptr_t>(&unlit));
}
