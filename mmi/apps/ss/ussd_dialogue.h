// The USSD dialogue state: the received record being shown, its text in UCS-2, the 50-second
// reply time-out and the announcement of a text (the dialogue screen, a note, or the soft
// note USSD_MESSAGE_RECEIVED). UI task only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mmi/apps/ss/ussd.h"

inline constexpr std::uint8_t SOFTNOTE_USSD_MESSAGE_RECEIVED = 29;
inline constexpr std::uint16_t USSD_DIALOGUE_SCREEN = 113;
inline constexpr std::uint16_t USSD_TEXT_NOTICE = 1639;
inline constexpr int UI_WORD_CURRENT_APPLICATION = 76;

struct UssdUiHooks {
  void (*attention_tone)() = nullptr;  // event 411
  bool (*idle_digits_typed)() = nullptr;
  // The notice text (text 1639 with the message) as a note of kind 3 and as the soft note.
  void (*note_text_show)(std::uint8_t kind, const std::vector<Ucs2Char>& text) = nullptr;
  void (*softnote_set)(std::uint8_t type, const std::vector<Ucs2Char>& text) = nullptr;
  void (*softnote_clear)(std::uint8_t type) = nullptr;
  void (*app_start)(std::uint16_t application, std::uintptr_t argument) = nullptr;
};
void ussd_ui_hooks_set(const UssdUiHooks& hooks);

// Event 3030: makes the record the current one; false when there is nothing to show.
bool ussd_received_take(std::unique_ptr<UssdReceived> record);
// After a successful take: brings the text to the user.
void ussd_notice_show(std::uint8_t flag);
void ussd_dialogue_close(std::uint8_t flag);
// Frees the current record without releasing its dialogue.
void ussd_dialogue_forget();

inline constexpr std::uint16_t USSD_REPLY_SCREEN = 53;
inline constexpr std::size_t USSD_REPLY_CHARS = 182;

struct UssdScreenHooks {
  void (*view_open)(const std::vector<Ucs2Char>& text, std::uint8_t softkeys) = nullptr;
  void (*editor_open)(Ucs2Char* buffer, std::size_t max_chars) = nullptr;
};
void ussd_screen_hooks_set(const UssdScreenHooks& hooks);
// Application 113: the network's text, from which the user may reply.
std::uint16_t ussd_dialogue_screen(std::uint16_t code);
// Application 53: the reply entry.
std::uint16_t ussd_reply_screen(std::uint16_t code);
// Event 3023: the reply time-out.
void ussd_timeout();

const UssdReceived* ussd_current();
const std::vector<Ucs2Char>& ussd_text();
bool ussd_timed_out();
