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
  ~SsBuiltString();  // wipes the text
};
std::unique_ptr<SsBuiltString> ss_built_string_adopt(std::uintptr_t arg);

struct SsScreenHooks {
  // Opens the query on `buffer` (SS_ENTRY_MAX characters and a terminator); masked for passwords.
  void (*query_open)(std::uint8_t* buffer, std::uint16_t prompt, std::uint16_t completion, bool masked) = nullptr;
  void (*error_signal)() = nullptr;  // event 410
  void (*app_start)(std::uint16_t application, std::uintptr_t argument) = nullptr;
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
std::uint16_t ss_barring_password_screen(std::uint16_t code);
