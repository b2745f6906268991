// The pinball game behind its one game callback: the table built into the playfield, the
// play step (launch lane, flippers, nudge and tilt, the ball's physics, scoring, ball loss),
// the status bar, the score record, the saved game, title, score and game-over screens, and
// downloaded tables. UI task.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "games/pinball/pinball_physics.h"

inline constexpr std::uint32_t PINBALL_GAME_ID = 48;
inline constexpr std::size_t PINBALL_HISCORE_BYTES = 36;
inline constexpr std::size_t PINBALL_PROGRESS_BYTES = 100;
inline constexpr std::uint32_t PINBALL_SCORE_MAX = 999999;
inline constexpr std::uint32_t PINBALL_POPUP_MAX = 9999;
inline constexpr std::uint32_t PINBALL_OPTION_TABLE = 4;

// Game states and play phases.
inline constexpr std::uint8_t PINBALL_PLAYING = 0, PINBALL_SCORES = 1, PINBALL_PAGE = 2, PINBALL_TITLE = 3,
                              PINBALL_OVER = 4;
inline constexpr std::uint8_t PINBALL_IN_PLAY = 0, PINBALL_GAME_OVER = 1, PINBALL_BALL_LOST = 2,
                              PINBALL_ON_PLUNGER = 3;

std::uint32_t pinball_callback(std::uint32_t command, std::uint32_t arg, void* data);
// The checks a saved game read back must pass (the table it names must build, and its counts
// match the table's).
bool pinball_save_check(const std::uint8_t* data, std::size_t size);

// The score record's slot update for table t and final score s (36 bytes, little-endian).
void pinball_hiscores_update(std::uint8_t* record, std::uint32_t table, std::uint32_t score, std::uint32_t random);

// What a test looks at and sets.
struct PinballView {
  PinballPlay* play;
  std::uint8_t game_state, phase, balls, flippers_enabled;
  std::uint32_t score;
  std::uint16_t power;
  bool charging, launched;
  std::uint8_t nudges;
  std::uint32_t popup_value;
  const std::uint8_t* playfield;  // 96 x 144, pages of 8 rows
  const std::uint8_t* status;     // 96 x 11
  std::uint32_t table_id;
  std::uint8_t* group_multipliers;  // 15 groups
};
PinballView pinball_view();
void pinball_score_add_for_test(std::uint32_t points, std::uint8_t type, std::uint8_t group);
