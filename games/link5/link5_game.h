// Link5, five in a row against the computer: board, cursor, rules, demonstrations, title,
// challenges and saved games, behind the one game callback. UI task.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "games/link5/link5_rules.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint32_t LINK5_GAME_ID = 61;
inline constexpr std::size_t LINK5_SAVE_BYTES = 68;
inline constexpr std::size_t LINK5_BOARD_BYTES = 60;
inline constexpr std::size_t LINK5_CHALLENGE_MAX = 2800;

std::uint32_t link5_callback(std::uint32_t command, std::uint32_t arg, void* data);

// The saved game's 60-byte board: 4 bytes per column, 2 bits per cell, the first cell in the
// top bits. Unpacking refuses a pair of 3.
void link5_board_pack(const Link5Board& board, std::uint8_t* out);
bool link5_board_unpack(const std::uint8_t* in, Link5Board* board);
// The checks a saved game read back must pass.
bool link5_save_check(const std::uint8_t* data, std::size_t size);

// A challenge blob, parsed and checked: names, id, type, two boards with their cursors.
struct Link5Challenge {
  std::vector<Ucs2Char> name;  // each ended by a zero, at most 15 characters
  std::uint32_t id = 0;
  std::uint8_t type = 0;
  std::vector<Ucs2Char> board_name[2];
  int cursor_x[2] = {0, 0}, cursor_y[2] = {0, 0};
  Link5Board board[2]{};
};
bool link5_challenge_parse(const std::uint8_t* data, std::size_t size, Link5Challenge* out);

// What a test looks at.
struct Link5View {
  const Link5Board* board;
  int cursor_x, cursor_y;
  std::uint8_t turn, level, rule, result, phase;
  bool over;
};
Link5View link5_view();
