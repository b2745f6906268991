// Link5's judge and computer player: one evaluation of what a stone on a free cell would make
// along the four lines through it, used for wins and forbidden moves of the player and to
// rank the computer's candidate cells. No state of its own beyond the board it is given.
#pragma once
#include <array>
#include <cstdint>

inline constexpr int LINK5_SIDE = 15;
inline constexpr int LINK5_CELLS = LINK5_SIDE * LINK5_SIDE;
// Cell values.
inline constexpr std::uint8_t LINK5_EMPTY = 0;
inline constexpr std::uint8_t LINK5_PLAYER = 1;
inline constexpr std::uint8_t LINK5_COMPUTER = 2;
inline constexpr std::uint8_t LINK5_NEAR = 3;  // empty, next to a stone
inline constexpr std::uint8_t LINK5_FAR = 4;   // empty, two from a stone

inline constexpr std::uint8_t LINK5_RULE_SIMPLE = 0;
inline constexpr std::uint8_t LINK5_RULE_PRO = 1;

// Codes.
inline constexpr int LINK5_FIVE = 1000;
inline constexpr int LINK5_OVERLINE = 1004;
inline constexpr int LINK5_DOUBLE_FOUR_PRO = 1003;
inline constexpr int LINK5_DOUBLE_THREE_PRO = 1002;
inline constexpr int LINK5_FOUR_THREE = 404;
inline constexpr int LINK5_OPEN_FOUR = 203;
inline constexpr int LINK5_DOUBLE_FOUR = 202;
inline constexpr int LINK5_FOUR_AND_THREE = 201;
inline constexpr int LINK5_DOUBLE_THREE = 200;
inline constexpr int LINK5_MAX_CANDIDATES = 32;

// Cell (x, y) at index 15x + y.
using Link5Board = std::array<std::uint8_t, LINK5_CELLS>;
constexpr int link5_index(int x, int y) { return LINK5_SIDE * x + y; }
constexpr bool link5_free(std::uint8_t v) { return v != LINK5_PLAYER && v != LINK5_COMPUTER; }

struct Link5HalfLine {
  int count;
  int gap;  // 1 none, 2 a gap followed by an own stone
  int free1, free2;
  int beyond1, beyond2;
};

// The class of one axis (1 along x, 2 along y, 3 and 4 the diagonals) for player p.
int link5_axis_class(const Link5Board& board, int x, int y, int p, int axis, std::uint8_t rule);
// The cell code of a stone of player p at the free cell (x, y).
int link5_cell_eval(const Link5Board& board, int x, int y, int p, std::uint8_t rule);
// Marks the free cells around a new stone with their distance (3 or 4, the smaller kept).
void link5_mark_neighbours(Link5Board& board, int x, int y);
// a + random_int() mod (b - a + 1); a when the range is 32768 or wider.
int link5_random(int a, int b);
// The computer's choice for player a: a cell index, or -1 (code 1) when none is worth it.
int link5_best_move(const Link5Board& board, int a, int level, std::uint8_t rule, int* code);
