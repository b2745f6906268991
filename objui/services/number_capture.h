// bcallbackApplication (object 95): the telephone numbers found in the current card's texts,
// offered in a list; the one the user confirms ends the WAP connection and goes to the phone
// for calling. MMI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "objui/panels/panel_app.h"
#include "objui/services/dialog.h"

inline constexpr std::uint32_t BCALLBACK_OPEN = 0x5810;
inline constexpr std::uint32_t BCALLBACK_SET_SOURCE = 0x5811;  // a = the card object
inline constexpr std::uint32_t BCALLBACK_RESET = 0x2082;
// Asked of the card object: a heap array of its UCS-2 texts, ended by a null pointer (ours to free).
inline constexpr std::uint32_t BCALLBACK_GET_TEXTS = 0x5894;
// Sent on: the options list closes the browser, the browser resumes its card timer.
inline constexpr std::uint32_t BCALLBACK_OPTIONS_CLOSE = 0x57C8;
inline constexpr std::uint32_t BCALLBACK_BROWSER_TIMER_RESUME = 0x574F;

inline constexpr std::uint8_t BCALLBACK_OBJECT_ID = 95;
inline constexpr std::uint8_t BCALLBACK_OPTIONS_ID = 74;
inline constexpr std::uint8_t BCALLBACK_BROWSER_ID = 70;
// The WSP server and its primitives: the disconnect request and its confirmation's key.
inline constexpr std::uint8_t BCALLBACK_WSP_RESOURCE = 41;
inline constexpr std::uint8_t BCALLBACK_WSP_DEINIT_REQ = 3;
inline constexpr std::uint16_t BCALLBACK_WSP_DEINIT_DONE_KEY = 0x2932;

// At most this many numbers are collected; a run holds at most RUN_MAX characters.
inline constexpr std::size_t BCALLBACK_MAX_NUMBERS = 20;
inline constexpr std::size_t BCALLBACK_RUN_MAX = 30;
inline constexpr std::size_t BCALLBACK_MIN_TAKEN = 3;
inline constexpr std::size_t BCALLBACK_DIAL_BYTES = BCALLBACK_RUN_MAX + 1;

// One number: its text is a text reference {4, 255, UCS-2}; text points at the characters.
struct BcallbackNumber {
  std::uint16_t* text;
  std::uint16_t index;
};

enum : std::uint8_t {
  BCALLBACK_IDLE = 0,
  BCALLBACK_NONE_FOUND = 1,
  BCALLBACK_CHOOSING = 2,
  BCALLBACK_DISCONNECTING = 3,
  BCALLBACK_DISCONNECTED = 4,
  BCALLBACK_KEEP = 5,
  BCALLBACK_DIAL = 6,
  BCALLBACK_RESUME = 7,
};

struct BcallbackApp {
  PanelApp app;
  const std::uint16_t* chosen;
  BcallbackNumber* numbers;  // BCALLBACK_MAX_NUMBERS + 1 entries, the last {0, 0}
  Object* source;
  std::uint8_t count;
  std::uint8_t state;
  std::uint8_t follow_up;
  DialogListItem items[BCALLBACK_MAX_NUMBERS + 1];
  DialogListRequest list;
  DialogNoteRequest note;
};

extern const ClassDescriptor BcallbackApp_Class;

BcallbackApp* bcallback_instance();
int bcallback_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);

// Collects the numbers of texts (ended by a null pointer) into numbers (BCALLBACK_MAX_NUMBERS
// + 1 entries, the one after the last {0, 0}); answers the count. The texts are allocated in the
// phone heap; bcallback_free_numbers releases them.
std::uint8_t bcallback_collect(const std::uint16_t* const* texts, BcallbackNumber* numbers);
void bcallback_free_numbers(BcallbackNumber* numbers);

// The number handed to the phone (8-bit, 0-terminated), and who dials it.
const char* bcallback_dial_buffer();
using BcallbackDialHook = void (*)(const char* number);
void bcallback_set_dial_hook(BcallbackDialHook hook);
