// The sowing rules from tables of positions, and the computer's search against a small
// recursive alpha-beta written here from the rules.
#include "games/sowing/sowing_rules.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

SowingBoard board(std::initializer_list<int> v) {
  SowingBoard b{};
  std::size_t i = 0;
  for (int x : v) b[i++] = static_cast<std::uint8_t>(x);
  return b;
}

struct MoveCase {
  const char* what;
  SowingBoard before;
  int pit;
  std::uint8_t side;
  SowingEnd end;
  SowingBoard after;
};

TEST(SowingRules, MovesFromATableOfPositions) {
  const MoveCase cases[] = {
      {"player's last seed in pit 6 gives another turn", board({4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0}), 2,
       SOWING_PLAYER, SowingEnd::kExtraTurn, board({4, 4, 0, 5, 5, 5, 1, 4, 4, 4, 4, 4, 4, 0})},
      {"player passes over the computer's store", board({1, 1, 1, 0, 0, 10, 0, 1, 1, 1, 1, 1, 1, 0}), 5,
       SOWING_PLAYER, SowingEnd::kPass, board({2, 2, 2, 0, 0, 0, 1, 2, 2, 2, 2, 2, 2, 0})},
      {"computer skips the player's store", board({1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 3, 0}), 12, SOWING_COMPUTER,
       SowingEnd::kPass, board({2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1})},
      {"computer's seeds wrap from 5 to 7 and capture there", board({1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 8, 0}), 12, SOWING_COMPUTER,
       SowingEnd::kCapture, board({2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 4})},
      {"capture takes the facing pit", board({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0}), 0, SOWING_PLAYER,
       SowingEnd::kCapture, board({0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0})},
      {"capture facing an empty pit still banks the seed", board({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}), 2,
       SOWING_PLAYER, SowingEnd::kCapture, board({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2})},
      {"landing in the other side's empty pit is no capture", board({0, 0, 0, 0, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0}), 5,
       SOWING_PLAYER, SowingEnd::kPass, board({0, 0, 0, 0, 0, 0, 1, 1, 3, 0, 0, 0, 0, 0})},
      {"computer captures on its own side", board({0, 0, 0, 0, 4, 0, 0, 1, 0, 0, 0, 0, 0, 0}), 7, SOWING_COMPUTER,
       SowingEnd::kCapture, board({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5})},
      {"thirteen seeds come back to the emptied pit and capture", board({0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}), 2,
       SOWING_PLAYER, SowingEnd::kCapture, board({1, 1, 0, 1, 1, 1, 5, 1, 1, 1, 0, 1, 1, 0})},
  };
  for (const MoveCase& c : cases) {
    SowingBoard b = c.before;
    EXPECT_EQ(sowing_play(b, c.pit, c.side), c.end) << c.what;
    EXPECT_EQ(b, c.after) << c.what;
    EXPECT_EQ(sowing_seed_total(b), sowing_seed_total(c.before)) << c.what;
  }
}

TEST(SowingRules, TheEmptySideEndsTheGameAndSweeps) {
  SowingBoard b = board({0, 0, 0, 0, 0, 1, 10, 2, 0, 3, 0, 0, 0, 5});
  EXPECT_FALSE(sowing_over(b));
  EXPECT_EQ(sowing_play(b, 5, SOWING_PLAYER), SowingEnd::kExtraTurn);
  EXPECT_TRUE(sowing_over(b));
  sowing_sweep(b);
  EXPECT_EQ(b, board({0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 10}));
  // With the computer's row emptied the player's seeds go to the player's store.
  b = board({2, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0, 1, 9});
  EXPECT_EQ(sowing_play(b, 12, SOWING_COMPUTER), SowingEnd::kExtraTurn);
  ASSERT_TRUE(sowing_side_empty(b, SOWING_COMPUTER));
  sowing_sweep(b);
  EXPECT_EQ(b[SOWING_PLAYER_STORE], 9);
  EXPECT_EQ(b[SOWING_COMPUTER_STORE], 10);
}

TEST(SowingRules, TheMoveTriedFirst) {
  const struct {
    const char* what;
    SowingBoard b;
    std::uint8_t side;
    int pit;
  } cases[] = {
      {"the highest pit reaching the store", board({0, 0, 0, 3, 2, 1, 0, 4, 4, 4, 4, 4, 4, 0}), SOWING_PLAYER, 5},
      {"a capture of the most seeds", board({1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0}), SOWING_PLAYER, 0},
      {"captures of equal seeds: the higher pit", board({1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), SOWING_PLAYER, 3},
      {"else the fullest pit, the lower on ties", board({0, 6, 6, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0}), SOWING_PLAYER, 1},
      {"the computer's row", board({1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 2, 1, 0}), SOWING_COMPUTER, 12},
      {"the computer's capture", board({0, 5, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}), SOWING_COMPUTER, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(sowing_first_move(c.b, c.side), c.pit) << c.what;
}

TEST(SowingRules, DepthsByLevel) {
  const int want[] = {1, 3, 5, 7, 8};
  for (int level = 1; level <= 5; ++level) EXPECT_EQ(sowing_depth(level, false), want[level - 1]) << level;
  EXPECT_EQ(sowing_depth(1, true), 5);
}

// ---- the reference: rules and a recursive fail-hard alpha-beta, written from the rules ----
using Pits = std::vector<int>;
constexpr int kPlayer = 3, kComputer = 4;

int base_of(int side) { return side == kPlayer ? 0 : 7; }

// Plays pit p; returns true for another turn.
bool ref_play(Pits& b, int p, int side) {
  const int skip = side == kPlayer ? 13 : 6;
  int seeds = b[p], pos = p;
  b[p] = 0;
  while (seeds > 0) {
    pos = (pos + 1) % 14;
    if (pos == skip) continue;
    ++b[pos];
    --seeds;
  }
  const int store = base_of(side) + 6;
  if (pos == store) return true;
  if (pos >= base_of(side) && pos < store && b[pos] == 1) {
    b[store] += b[pos] + b[12 - pos];
    b[pos] = b[12 - pos] = 0;
  }
  return false;
}

bool ref_row_empty(const Pits& b, int first) {
  for (int i = 0; i < 6; ++i)
    if (b[first + i] != 0) return false;
  return true;
}

int ref_eval(const Pits& b, int side, bool terminal) {
  int v = b[13] - b[6];
  if (terminal) {
    for (int i = 0; i < 6; ++i) v += b[7 + i] - b[i];
    v += v > 0 ? 50 : v < 0 ? -50 : 0;
  }
  return side == kPlayer ? -v : v;
}

std::vector<int> ref_order(const Pits& b, int side) {
  const int i = base_of(side);
  int first = -1;
  for (int j = i + 5; j >= i && first < 0; --j)
    if (b[j] == i + 6 - j) first = j;
  if (first < 0) {
    int most = -1;
    for (int k = i + 5; k >= i; --k) {  // from the top so the higher pit wins ties
      const int land = k + b[k];
      if (b[k] > 0 && land < i + 6 && b[land] == 0 && b[12 - land] > most) {
        most = b[12 - land];
        first = k;
      }
    }
  }
  if (first < 0) {
    first = i;
    for (int k = i; k < i + 6; ++k)
      if (b[k] > b[first]) first = k;
  }
  std::vector<int> order{first};
  for (int k = i; k < i + 6; ++k)
    if (k != first) order.push_back(k);
  return order;
}

int ref_search(const Pits& b, int side, int alpha, int beta, int depth, int* best) {
  const bool terminal = ref_row_empty(b, 0) || ref_row_empty(b, 7);
  if (terminal || depth == 0) return ref_eval(b, side, terminal);
  for (int m : ref_order(b, side)) {
    if (alpha >= beta) break;
    if (b[m] == 0) continue;
    Pits c = b;
    int v;
    if (ref_play(c, m, side)) {
      v = ref_search(c, side, alpha, beta, depth - 1, nullptr);
    } else {
      v = -ref_search(c, side == kPlayer ? kComputer : kPlayer, -beta, -alpha, depth - 1, nullptr);
    }
    if (v > alpha) {
      alpha = v;
      if (best != nullptr) *best = m;
    }
  }
  return alpha;
}

int run_search(const SowingBoard& b, std::uint8_t side, int depth) {
  SowingSearch s;
  sowing_search_start(&s, b, side, depth);
  for (int tick = 0; tick < 2000000 && !sowing_search_run(&s, 100); ++tick) {
  }
  EXPECT_TRUE(s.done) << "the search did not end";
  return s.best;
}

TEST(SowingSearch, ChoosesTheReferenceMoveOverManyPositions) {
  std::mt19937 rng(84);
  int compared = 0;
  for (int round = 0; round < 60; ++round) {
    // Positions reached by random play from a full board, so seeds are spread as in games.
    SowingBoard b{};
    const int seeds = 3 + round % 3;
    for (int i = 0; i < 14; ++i) b[static_cast<std::size_t>(i)] = (i == 6 || i == 13) ? 0 : static_cast<std::uint8_t>(seeds);
    std::uint8_t side = SOWING_PLAYER;
    const int plies = static_cast<int>(rng() % 20);
    for (int p = 0; p < plies && !sowing_over(b); ++p) {
      int pit;
      do pit = sowing_first_pit(side) + static_cast<int>(rng() % 6);
      while (b[static_cast<std::size_t>(pit)] == 0);
      if (sowing_play(b, pit, side) != SowingEnd::kExtraTurn) side = sowing_other(side);
    }
    if (sowing_over(b)) continue;
    const Pits ref(b.begin(), b.end());
    for (int level = 1; level <= 5; ++level) {
      const int depth = sowing_depth(level, false);
      int want = -1;
      ref_search(ref, kComputer, -SOWING_INFINITY, SOWING_INFINITY, depth, &want);
      EXPECT_EQ(run_search(b, SOWING_COMPUTER, depth), want) << "round " << round << " level " << level;
      ++compared;
    }
    int hint = -1;
    ref_search(ref, kPlayer, -SOWING_INFINITY, SOWING_INFINITY, 5, &hint);
    EXPECT_EQ(run_search(b, SOWING_PLAYER, sowing_depth(1, true)), hint) << "hint, round " << round;
  }
  EXPECT_GT(compared, 100);
}

}  // namespace
