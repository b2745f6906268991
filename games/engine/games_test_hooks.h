// The games' services as the tests give them: group 130 kept in memory, timers, tones and the
// display doing nothing, and a stand-in game that only registers itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "games/engine/games_api.h"
#include "games/engine/games_engine.h"
#include "games/engine/games_hooks.h"

namespace games_test {

inline std::map<std::uint16_t, std::vector<std::uint8_t>>& records() {
  static std::map<std::uint16_t, std::vector<std::uint8_t>> r;
  return r;
}

// Empties the records and points the hooks at them; the other services do nothing.
inline void quiet_hooks_install() {
  records().clear();
  GamesHooks& h = games_hooks();
  h.record_read = [](std::uint16_t i, std::uint8_t* out, std::size_t max, std::size_t* size) {
    auto it = records().find(i);
    if (it == records().end()) return false;
    *size = it->second.size();
    if (*size <= max) std::copy(it->second.begin(), it->second.end(), out);
    return true;
  };
  h.record_write = [](std::uint16_t i, const std::uint8_t* d, std::size_t n) {
    records()[i].assign(d, d + n);
    return true;
  };
  h.timer_start = [](std::uint16_t, std::uint16_t) {};
  h.timer_stop = [](std::uint16_t) {};
  h.tone_play = [](std::uint8_t) {};
  h.display_update = [] {};
}

// A game of the table that only registers itself (its name text 4007) in the next slot.
inline std::uint32_t other_game(std::uint32_t command, std::uint32_t, void*) {
  if (command != GAME_CMD_REGISTER) return 1;
  return game_register(GAME_IDS[Games.games.size() - 1], 4007, 0, 0, 0);
}

}  // namespace games_test
