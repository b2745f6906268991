// Link5's judge and computer player on a table of positions drawn as text.
#include "games/link5/link5_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/engine/games_hooks.h"

namespace {

// Rows y = 0.. of "X" player, "O" computer; the free cells near stones are marked as the game does.
Link5Board board_of(const std::vector<std::string>& rows) {
  // Value-initialised to LINK5_EMPTY, so a row that is short, blank or left out simply means free
  // cells.
  Link5Board b{};
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == 'X' || rows[y][x] == 'O')
        b[static_cast<std::size_t>(link5_index(static_cast<int>(x), static_cast<int>(y)))] =
            rows[y][x] == 'X' ? LINK5_PLAYER : LINK5_COMPUTER;
  // Done after all stones are down. The marks 3 and 4 still count as free, so only stones spread
  // marks, whatever the order of the cells.
  for (int x = 0; x < LINK5_SIDE; ++x)
    for (int y = 0; y < LINK5_SIDE; ++y)
      if (!link5_free(b[static_cast<std::size_t>(link5_index(x, y))])) link5_mark_neighbours(b, x, y);
  return b;
}

// (x, y) is the free cell being tried: x is the position in the string, y the number of the row.
struct EvalCase {
  const char* what;
  std::vector<std::string> rows;
  int x, y;
  std::uint8_t rule;
  int code;
};

TEST(Link5Rules, CellCodesForThePlayer) {
  // The tried stone is not in the drawing: "..XXXX" holds 2..5 and a stone at 1 makes five, while
  // ".XXXXX" holds 1..5 and a stone at 6 makes six. In the double three the row is a broken one,
  // 3, 4 and 6, and the column is 2..4.
  const std::vector<EvalCase> cases = {
      {"five wins under the simple rule", {"", "", "..XXXX........."}, 1, 2, LINK5_RULE_SIMPLE, LINK5_FIVE},
      {"five wins under the professional rule", {"", "", "..XXXX........."}, 1, 2, LINK5_RULE_PRO, LINK5_FIVE},
      {"six is still a five under the simple rule", {"", "", ".XXXXX........."}, 6, 2, LINK5_RULE_SIMPLE, LINK5_FIVE},
      {"six loses under the professional rule", {"", "", ".XXXXX........."}, 6, 2, LINK5_RULE_PRO, LINK5_OVERLINE},
      {"double three is allowed under the simple rule",
       {"", "", "......X", "......X", "...XX..", "", ""}, 6, 4, LINK5_RULE_SIMPLE, LINK5_DOUBLE_THREE},
      {"double three loses under the professional rule",
       {"", "", "......X", "......X", "...XX..", "", ""}, 6, 4, LINK5_RULE_PRO, LINK5_DOUBLE_THREE_PRO},
      {"an open four", {"", "", "....XXX........"}, 7, 2, LINK5_RULE_SIMPLE, LINK5_OPEN_FOUR},
      {"double four under the professional rule",
       {"", "......X", "......X", "......X", "...XXX.", "", ""}, 6, 4, LINK5_RULE_PRO, LINK5_DOUBLE_FOUR_PRO},
  };
  for (const auto& c : cases)
    EXPECT_EQ(link5_cell_eval(board_of(c.rows), c.x, c.y, LINK5_PLAYER, c.rule), c.code) << c.what;
}

TEST(Link5Rules, AFourWhoseLineGoesOnWithAStoneBeyondAFreeEndIsClass71ForTheProPlayer) {
  // Placing at x = 4 makes XXXX at 2..5 with free 1 and 6 and a player stone at 7 beyond.
  const Link5Board b = board_of({"", "", "..XX.X.X......."});
  // A stone at 6 would join 2..5 to the one at 7 and make six, an overline here, so the four has
  // one winning end, x = 1, instead of two.
  EXPECT_EQ(link5_axis_class(b, 4, 2, LINK5_PLAYER, 1, LINK5_RULE_PRO), 71);
  // Six counts as five under this rule, so both ends win.
  EXPECT_EQ(link5_axis_class(b, 4, 2, LINK5_PLAYER, 1, LINK5_RULE_SIMPLE), 203) << "the simple rule calls it open";
  EXPECT_NE(link5_cell_eval(b, 4, 2, LINK5_PLAYER, LINK5_RULE_PRO), LINK5_OPEN_FOUR);
}

// Fixes the random source at 0 so that the chosen cell is repeatable. The whole hook table is
// copied first and put back after each test, so the change does not reach other tests.
class Link5Player : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks_ = games_hooks();
    games_hooks().random = [] { return std::uint32_t{0}; };
  }
  void TearDown() override { games_hooks() = hooks_; }
  GamesHooks hooks_;
};

struct MoveCase {
  const char* what;
  std::vector<std::string> rows;
  int level;
  std::vector<std::pair<int, int>> allowed;
};

TEST_F(Link5Player, ChoosesTheCellsThatMatter) {
  // OOOO at 1..4 can be completed at 0 or at 5, so either cell passes; the broken four at 2, 3, 5
  // and 6 has the single answer 4.
  const std::vector<MoveCase> cases = {
      {"completes its own five before defending, level 1",
       {"", "", ".OOOO..", "", ".XXXX..", ""}, 1, {{0, 2}, {5, 2}}},
      {"completes its own five before defending, level 3",
       {"", "", ".OOOO..", "", ".XXXX..", ""}, 3, {{0, 2}, {5, 2}}},
      {"always blocks the player's five", {"", "", "..XXXX..", "", "...O...O", ""}, 1, {{1, 2}, {6, 2}}},
      {"blocks a broken four of the player", {"", "", "..XX.XX", "", "...O..O", ""}, 2, {{4, 2}}},
      {"never ignores an open four at level 3", {"", "", "....XXX.....", "", "..O...O", ""}, 3,
       {{3, 2}, {7, 2}, {2, 2}, {8, 2}}},
  };
  for (const auto& c : cases) {
    int code = 0;
    const int cell = link5_best_move(board_of(c.rows), LINK5_COMPUTER, c.level, LINK5_RULE_SIMPLE, &code);
    bool ok = false;
    for (auto [x, y] : c.allowed) ok = ok || cell == link5_index(x, y);
    // The division undoes 15x + y; a result of -1 prints as (0, -1).
    EXPECT_TRUE(ok) << c.what << ": played (" << cell / 15 << ", " << cell % 15 << ")";
  }
}

TEST_F(Link5Player, APositionWithNoWorthwhileCellIsADraw) {
  // Runs of at most two along every line, both colours on each, so no line has room for five;
  // one free cell is left.
  Link5Board b{};
  // One step along the four axes changes x + 2y by 1, 2, 3 or -1. Modulo 4 that gives runs of two
  // along x and both diagonals, and alternating stones along y.
  for (int x = 0; x < LINK5_SIDE; ++x)
    for (int y = 0; y < LINK5_SIDE; ++y)
      b[static_cast<std::size_t>(link5_index(x, y))] = (x + 2 * y) % 4 < 2 ? LINK5_PLAYER : LINK5_COMPUTER;
  b[static_cast<std::size_t>(link5_index(7, 7))] = LINK5_NEAR;
  int code = 0;
  const int first = link5_cell_eval(b, 7, 7, LINK5_COMPUTER, LINK5_RULE_SIMPLE);
  const int second = link5_cell_eval(b, 7, 7, LINK5_PLAYER, LINK5_RULE_SIMPLE);
  ASSERT_LE(first, 4) << "the fixture must leave nothing worth a move";
  ASSERT_LE(second, 4);
  EXPECT_EQ(link5_best_move(b, LINK5_COMPUTER, 3, LINK5_RULE_SIMPLE, &code), -1);
  EXPECT_EQ(code, 1);
}

TEST(Link5Rules, NeighboursAreMarkedByDistanceKeepingTheSmaller) {
  Link5Board b{};
  b[static_cast<std::size_t>(link5_index(5, 5))] = LINK5_PLAYER;
  link5_mark_neighbours(b, 5, 5);
  EXPECT_EQ(b[static_cast<std::size_t>(link5_index(6, 6))], LINK5_NEAR) << "diagonal: sqrt(2) truncates to 1";
  EXPECT_EQ(b[static_cast<std::size_t>(link5_index(7, 5))], LINK5_FAR);
  // sqrt(8) is about 2.83 and truncates to 2, whereas the cell three away checked next stays
  // unmarked.
  EXPECT_EQ(b[static_cast<std::size_t>(link5_index(7, 7))], LINK5_FAR);
  EXPECT_EQ(b[static_cast<std::size_t>(link5_index(8, 5))], LINK5_EMPTY);
  b[static_cast<std::size_t>(link5_index(8, 5))] = LINK5_PLAYER;
  link5_mark_neighbours(b, 8, 5);
  EXPECT_EQ(b[static_cast<std::size_t>(link5_index(7, 5))], LINK5_NEAR) << "3 replaces 4";
  EXPECT_EQ(b[static_cast<std::size_t>(link5_index(5, 5))], LINK5_PLAYER) << "stones stay";
}

}  // namespace
