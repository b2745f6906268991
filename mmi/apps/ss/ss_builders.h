// The strings the forwarding, barring and waiting menus build, and the password and
// forwarded-to number screens (applications 80, 81 and 82) that complete them. A finished
// string goes out as event 3001. UI task only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

inline constexpr std::uint16_t SS_PASSWORD_CHANGE_SCREEN = 80;
inline constexpr std::uint16_t SS_FORWARD_NUMBER_SCREEN = 81;
inline constexpr std::uint16_t SS_BARRING_PASSWORD_SCREEN = 82;
inline constexpr std::uint16_t EV_SS_PASSWORD_ENTERED = 3006, EV_SS_NEW_PASSWORD = 3008, EV_SS_PASSWORD_REPEAT = 3009;

// Event 3001's argument: the text and whether it carries a password. Owned by the receiver.
struct SsBuiltString {
  std::string text;
  bool carries_password = false;
  bool waiting_menu = false;  // built by the call-waiting menu
  ~SsBuiltString();  // wipes the text
};
std::unique_ptr<SsBuiltString> ss_built_string_adopt(std::uintptr_t arg);

// An entry of the result screen's list menus 14 and 15.
struct SsListItem {
  std::uint8_t basic_service = 0;
  std::uint8_t flag = 0;        // picks the frame text (ss_service_frame_text)
  std::uintptr_t parameter = 0; // the entry's index
  std::uint16_t event = 0;      // 0: no selection event
  std::uint8_t softkeys = 0;
  std::uint16_t text = 0;       // a fixed entry's text; 0 for a basic service's entry
};
inline constexpr std::uint8_t SS_LIST_MENU = 14, SS_ENTRY_MENU = 15;
inline constexpr std::size_t SS_LIST_ITEMS_MAX = 16;

struct SsScreenHooks {
  // Creates list menu `menu` (attributes a, title) with the items and opens it at item 1.
  void (*list_open)(std::uint8_t menu, std::uint8_t attributes, std::uint16_t title, const SsListItem* items,
                    std::size_t count) = nullptr;
  void (*lists_free)() = nullptr;
  void (*menu_activate)() = nullptr;
  // A note of text `text` formatted with a string.
  void (*note_string_show)(std::uint8_t kind, std::uint16_t text, const char* value) = nullptr;
  // Opens the query on `buffer` (SS_ENTRY_MAX characters and a terminator); masked for passwords.
  void (*query_open)(std::uint8_t* buffer, std::uint16_t prompt, std::uint16_t completion, bool masked) = nullptr;
  void (*error_signal)() = nullptr;  // event 410
  void (*app_start)(std::uint16_t application, std::uintptr_t argument) = nullptr;
  // The digits typed in idle (0-terminated, or null), and clearing them.
  const std::uint8_t* (*idle_digits)() = nullptr;
  void (*idle_digits_clear)() = nullptr;
};
void ss_screen_hooks_set(const SsScreenHooks& hooks);
inline constexpr std::size_t SS_ENTRY_MAX = 40;

// The string under construction (for the screens and tests).
const std::string& ss_string_built();

void ss_forwarding_string_start(std::uint8_t kind);
void ss_forwarding_string_send(std::uint8_t action);
void ss_barring_string_start(std::uint8_t kind);
void ss_barring_string_send(std::uint8_t action);
void ss_waiting_string_send(std::uint8_t action);
void ss_no_reply_time_append();

std::uint16_t ss_password_change_screen(std::uint16_t code);
// Application 81: the forwarded-to number. Started with an argument: the idle digits, else
// the remembered one. Without: the mailbox number of the line in use, asked of the voice
// mailbox service (3210, answered by 3200 with the number or 3201 without one).
std::uint16_t ss_forward_number_screen(std::uint16_t code);
inline constexpr std::uint16_t SS_EV_MAILBOX_NUMBER = 3200, SS_EV_NO_MAILBOX_NUMBER = 3201;
inline constexpr std::uint16_t APPL_MAILBOX_NUMBER_ENTRY = 60;
inline constexpr std::size_t SS_MAILBOX_NUMBER_BYTES = 41;
// What application 81 asks of the voice mailbox and the dialler; unset, it always starts as
// with an argument.
struct SsMailboxHooks {
  // Raises 3210 for the number of line 2 or 1 into `number` (SS_MAILBOX_NUMBER_BYTES).
  void (*number_request)(bool line2, char* number) = nullptr;
  bool (*operator_b)() = nullptr;          // the SIM's operator repeats a line-2 request for line 1
  void (*number_cut)(char* number) = nullptr;  // cut at its post-dial part
};
void ss_mailbox_hooks_set(const SsMailboxHooks& hooks);
inline constexpr std::uint16_t SS_SETTING_FORWARD_NUMBER_LINE_2 = 1863;
inline constexpr std::size_t SS_PACKED_NUMBER_BYTES = 17;
std::uint16_t ss_barring_password_screen(std::uint16_t code);
