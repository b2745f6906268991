// What the games use of the layers around them: persistent group 130, the MMI's timers,
// tones, vibra, keypad game mode, phone features and the Java suite folder. Each entry has a
// default on the real module (or a call by name to the routers' sink where the module is
// not built yet); tests put in fakes. UI task.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/lib/ucs2.h"

inline constexpr std::uint8_t GAMES_PMM_GROUP = 130;

struct GamesHooks {
  // Persistent records of group 130. read answers the record's bytes (up to max) and their
  // count; false when the record is missing. write copies the data.
  bool (*record_read)(std::uint16_t index, std::uint8_t* out, std::size_t max, std::size_t* size);
  bool (*record_write)(std::uint16_t index, const std::uint8_t* data, std::size_t size);
  void (*timer_start)(std::uint16_t id, std::uint16_t ticks);
  void (*timer_stop)(std::uint16_t id);
  // A built-in tone (0-63) at the user's volume.
  void (*tone_play)(std::uint8_t tone);
  void (*vibra_on)();
  void (*vibra_off)();
  std::uint8_t (*acc_kind)();     // 2 with a car kit
  std::uint8_t (*vibra_busy)();   // 0 when free
  void (*keypad_game_mode)(bool on);
  std::uint8_t (*feature_get)(std::uint8_t key);  // the phone feature record
  void (*java_suite_folder_set)(std::uint8_t kind);
  void (*display_update)();
  std::uint32_t (*random)();
  // The high-score check key from the emulator's settings; empty when none is set.
  std::string (*score_key)();
  // Content-download service address 4, the games service (empty when unknown).
  std::vector<Ucs2Char> (*service_address)();
  // Opens a page of the games service in the browser session.
  void (*page_open)(const std::vector<Ucs2Char>& address);
  // Has the browser load a page of the games service in the background (the acknowledgements).
  void (*page_load)(const std::vector<Ucs2Char>& address);
};
GamesHooks games_hooks_default();
GamesHooks& games_hooks();

// The games' pseudo-random numbers (the C library's generator unless a test fixes them).
std::uint32_t random_int();

// Network features of kind 1 (the challenge page, the service id): phone feature 33 neither
// ' ' nor '0'.
bool games_hooks_feature_network();
