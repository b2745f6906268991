// The sowing game's rules and the computer's search: a board of 14 pit counts, one move sown
// with its capture or extra turn, the ending, and an alpha-beta search that runs a bounded
// number of steps per call so it can be spread over ticks. UI task.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t SOWING_PITS = 14;
inline constexpr int SOWING_PLAYER_STORE = 6;
inline constexpr int SOWING_COMPUTER_STORE = 13;
inline constexpr std::uint8_t SOWING_PLAYER = 3;
inline constexpr std::uint8_t SOWING_COMPUTER = 4;
inline constexpr int SOWING_SEARCH_MAX_DEPTH = 8;
inline constexpr std::int16_t SOWING_INFINITY = 32000;

// Pits 0 to 5 the player's, 6 the player's store, 7 to 12 the computer's, 13 its store.
using SowingBoard = std::array<std::uint8_t, SOWING_PITS>;

constexpr int sowing_first_pit(std::uint8_t side) { return side == SOWING_PLAYER ? 0 : 7; }
constexpr int sowing_store(std::uint8_t side) { return side == SOWING_PLAYER ? SOWING_PLAYER_STORE : SOWING_COMPUTER_STORE; }
constexpr std::uint8_t sowing_other(std::uint8_t side) { return side == SOWING_PLAYER ? SOWING_COMPUTER : SOWING_PLAYER; }
constexpr bool sowing_own_pit(std::uint8_t side, int pit) {
  return pit >= sowing_first_pit(side) && pit < sowing_first_pit(side) + 6;
}

// The position after pos for a seed of side's, skipping the other side's store.
int sowing_next(int pos, std::uint8_t side);

// How the last seed of a move landed.
enum class SowingEnd : std::uint8_t { kPass, kExtraTurn, kCapture };
// Sows pit (which must hold seeds) of side at once and applies the capture; last = the pit of
// the last seed.
SowingEnd sowing_play(SowingBoard& board, int pit, std::uint8_t side, int* last = nullptr);
// A capture after the last seed landed at pos: the seed and the facing pit's to the store.
void sowing_capture(SowingBoard& board, int pos, std::uint8_t side);
bool sowing_side_empty(const SowingBoard& board, std::uint8_t side);
bool sowing_over(const SowingBoard& board);
// Every seed left in the pits to its own side's store.
void sowing_sweep(SowingBoard& board);
int sowing_seed_total(const SowingBoard& board);

// The node's value for side; terminal nodes count the seeds left and the win bonus.
int sowing_evaluate(const SowingBoard& board, std::uint8_t side, bool terminal);
// The pit (board index) tried first at a node of side.
int sowing_first_move(const SowingBoard& board, std::uint8_t side);
// The search depth of a level (1 to 5) or of the hint.
int sowing_depth(int level, bool hint);

struct SowingNode {
  std::uint8_t side = SOWING_PLAYER;
  std::int16_t alpha = 0, beta = 0, value = 0;
  SowingBoard pits{};
  std::uint8_t first = 14;  // the move tried first, 14 until chosen
  std::uint8_t next = 0;    // moves tried so far
  std::uint8_t move = 0;    // the pit that led here from the parent
  bool terminal = false;
};

// The search's own stack: one node per depth below the root.
struct SowingSearch {
  std::array<SowingNode, SOWING_SEARCH_MAX_DEPTH + 1> stack{};
  int top = -1;  // -1: no search
  int budget = 0;
  int best = -1;  // the best pit found at the root
  bool done = false;
};

void sowing_search_start(SowingSearch* search, const SowingBoard& board, std::uint8_t side, int depth);
// Runs up to steps steps; true when the search is done (search->best holds the move).
bool sowing_search_run(SowingSearch* search, int steps);
