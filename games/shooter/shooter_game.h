// The shooter game behind its one game callback: registration, new game and levels, the
// play step with the ship, lives, continues, the score record, the saved game, title, score
// and final screens, demonstrations, and downloaded level packs. UI task.
#pragma once
#include <cstddef>
#include <cstdint>

#include "games/shooter/shooter_play.h"

inline constexpr std::uint32_t SHOOTER_GAME_ID = 2;
inline constexpr std::uint32_t SHOOTER_OPTION_PACK = 4;

std::uint32_t shooter_callback(std::uint32_t command, std::uint32_t arg, void* data);
// The checks a saved game read back must pass against the pack it was played on.
bool shooter_save_check(const std::uint8_t* data, std::size_t size);

ShooterState& shooter_state_for_test();
