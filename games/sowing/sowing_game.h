// The sowing game against the computer behind its one game callback: board, hand and seed
// counts, the computer's search spread over ticks, the hint, demonstrations, title and saved
// games. UI task.
#pragma once
#include <cstddef>
#include <cstdint>

#include "games/sowing/sowing_rules.h"

inline constexpr std::uint32_t SOWING_GAME_ID = 1;
inline constexpr std::size_t SOWING_SAVE_BYTES = 68;

// Phases.
inline constexpr std::uint32_t SOWING_INTRO = 0;
inline constexpr std::uint32_t SOWING_PLAYER_SOWS = 1;
inline constexpr std::uint32_t SOWING_COMPUTER_SOWS = 2;
inline constexpr std::uint32_t SOWING_PLAYER_TURN = 3;
inline constexpr std::uint32_t SOWING_COMPUTER_TURN = 4;
inline constexpr std::uint32_t SOWING_OVER = 5;
inline constexpr std::uint32_t SOWING_HINT = 6;
inline constexpr std::uint32_t SOWING_END = 7;

std::uint32_t sowing_callback(std::uint32_t command, std::uint32_t arg, void* data);
// The checks a saved game read back must pass.
bool sowing_save_check(const std::uint8_t* data, std::size_t size);

// What a test looks at.
struct SowingView {
  const SowingBoard* pits;
  std::uint32_t phase;
  int selected, level, in_hand, demo;
  int computer_pit;
};
SowingView sowing_view();
