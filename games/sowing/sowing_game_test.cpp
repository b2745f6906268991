// The sowing game behind its callback and the engine: saved games as they come back from
// persistent memory, a move of each side on the stepped tick, the hint's level, and the
// demonstrations' end.
#include "games/sowing/sowing_game.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "games/engine/games_api.h"
#include "games/engine/games_engine.h"
#include "games/engine/games_hooks.h"
#include "games/engine/games_menu.h"
#include "games/engine/games_test_hooks.h"
#include "mmi/framework/gfx/gfx_bitmap.h"
#include "port/byte_order.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A saved game written from its layout: pits, selection, phase, level, seeds in hand, stage.
Bytes saved(std::initializer_list<int> pits, int selected = 0, std::uint32_t phase = SOWING_PLAYER_TURN, int level = 1,
            int in_hand = 0, std::uint32_t stage = 0) {
  // Bytes not written below stay zero, among them the sowing position, the countdown and the
  // hand's picture. The fourteen pit values fill bytes 0 to 13.
  Bytes b(SOWING_SAVE_BYTES, 0);
  std::size_t i = 0;
  for (int p : pits) b[i++] = static_cast<std::uint8_t>(p);
  b[14] = static_cast<std::uint8_t>(selected);
  store_le32(b.data() + 20, phase);
  b[25] = static_cast<std::uint8_t>(level);
  b[27] = static_cast<std::uint8_t>(in_hand);
  store_le32(b.data() + 32, stage);
  return b;
}

// Twelve pits of four make 48, one of the three totals the check accepts.
const std::initializer_list<int> kStart = {4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0};

// The sound saves come first: if the check refused everything, the refusals below would prove
// nothing. The third has 44 seeds on the board and 4 in hand, which makes 48.
TEST(SowingData, CorruptedSavedGamesAreRefused) {
  ASSERT_TRUE(sowing_save_check(saved(kStart).data(), SOWING_SAVE_BYTES));
  ASSERT_TRUE(sowing_save_check(saved({3, 3, 3, 3, 3, 3, 0, 3, 3, 3, 3, 3, 3, 0}).data(), SOWING_SAVE_BYTES));
  ASSERT_TRUE(sowing_save_check(saved({4, 4, 0, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0}, 2, SOWING_PLAYER_SOWS, 1, 4, 1).data(),
                                SOWING_SAVE_BYTES))
      << "seeds in hand count towards the total";
  Bytes short_save = saved(kStart);
  short_save.pop_back();
  Bytes long_save = saved(kStart);
  long_save.push_back(0);
  Bytes hand_kind = saved(kStart);
  // Lowest byte of the little-endian hand kind, for which only 0 and 1 are accepted.
  hand_kind[64] = 2;
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"one byte short", short_save},
      {"one byte long", long_save},
      {"a seed too many", saved({5, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0})},
      {"a pit of 255", saved({255, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0})},
      {"selection 6", saved(kStart, 6)},
      {"level 0", saved(kStart, 0, SOWING_PLAYER_TURN, 0)},
      {"level 6", saved(kStart, 0, SOWING_PLAYER_TURN, 6)},
      {"phase 8", saved(kStart, 0, 8)},
      {"seeds in hand outside sowing", saved({4, 4, 0, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0}, 0, SOWING_PLAYER_TURN, 1, 4)},
      {"hand kind 2", hand_kind},
  };
  // Each case spoils a sound save in one respect. The one with seeds in hand still totals 48, so
  // only the rule that ties a filled hand to a sowing phase can refuse it.
  for (const auto& c : cases) EXPECT_FALSE(sowing_save_check(c.data.data(), c.data.size())) << c.what;
}

auto& g_store = games_test::records();
using games_test::other_game;

constexpr std::size_t kSlot = 3;  // the sowing game's place in the game table

// Runs the game through the engine's commands with replaced hooks and a small game table. As used
// here, command 0 is a tick, 1 a key, 3 a stop, 9 a demonstration, 10 a new game and 13 a
// continued one.
class SowingEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied before the quiet hooks go in, so that TearDown can put the originals back for other
    // tests.
    saved_ = games_hooks();
    games_test::quiet_hooks_install();
    GamesHooks& h = games_hooks();
    // A constant in place of random numbers keeps each run the same.
    h.random = [] { return std::uint32_t{0}; };
    gfx_screen_create();
    games_engine_release();
    GamesDir.loaded = false;
    // sowing_callback must stand at index kSlot, which is counted from 0.
    games_table_set({other_game, other_game, other_game, sowing_callback, other_game});
    ASSERT_EQ(games_command(5, 0), 1u);
    Games.game_index = kSlot;
    Games.item_index = 0;
    Games.mode = 1;
  }
  void TearDown() override {
    // The game is stopped and the engine released while the test hooks are still in place; the
    // original hooks return last.
    games_command(3, 0);
    games_engine_release();
    games_menu_free();
    GamesDir.loaded = false;
    games_hooks() = saved_;
  }
  // The option table the menus leave (mode, level, item, seeds per pit) and the value table
  // a saved game is kept with.
  static Bytes pairs(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> kv) {
    // Each pair takes eight bytes, key first, both little-endian: {4, 5} becomes 4, 0, 0, 0, 5, 0,
    // 0, 0.
    Bytes t;
    for (auto [k, v] : kv) {
      Bytes e(8);
      store_le32(e.data(), k);
      store_le32(e.data() + 4, v);
      t.insert(t.end(), e.begin(), e.end());
    }
    return t;
  }
  void options(std::uint32_t level, std::uint32_t seeds) {
    ASSERT_TRUE(games_dir_load());
    // Keys 2 and 4 are the level and seed options that new_game asks for.
    const Bytes o = pairs({{1, 1}, {2, level}, {3, 1}, {4, seeds}});
    ASSERT_TRUE(games_slot_write(games_block_offset(kSlot) + GAMES_BLOCK_OPTIONS, o.data(), o.size()));
    const Bytes v = pairs({{1, 1}, {2, level}, {3, 1}});
    ASSERT_TRUE(games_slot_write(games_block_offset(kSlot) + GAMES_BLOCK_VALUES, v.data(), v.size()));
    games_dir_store();
    games_dir_free();
  }
  void store_saved(const Bytes& s) {
    // Writes the option and value tables first, then the save into the same slot. The level of a
    // continued game comes from the save itself.
    options(1, 4);
    ASSERT_TRUE(games_dir_load());
    ASSERT_TRUE(games_slot_write(games_block_offset(kSlot) + GAMES_BLOCK_SAVE, s.data(), s.size()));
    games_dir_store();
    games_dir_free();
  }
  std::uint32_t continue_game() {
    Bytes s;
    games_dir_load();
    games_saved_game_read(&s);
    games_dir_store();
    games_dir_free();
    // The size travels as the command's argument, and the game compares it with the exact save
    // length.
    Games.command_arg = static_cast<std::uint32_t>(s.size());
    Games.command_data = s;
    Games.has_command_data = true;
    return games_command(13, 0);
  }
  // Ticks until the phase is reached; false when it is not within the bound.
  bool tick_until(std::uint32_t phase, int bound = 5000) {
    // The phase is tested before each tick, so one already reached costs no tick and a short phase
    // is not run past. The test after the loop covers the last tick.
    for (int t = 0; t < bound; ++t) {
      if (sowing_view().phase == phase) return true;
      games_command(0, 0);
    }
    return sowing_view().phase == phase;
  }
  void key(std::uint32_t k) { games_command(1, k); }
  GamesHooks saved_;
};

TEST_F(SowingEngine, ACorruptedSaveShowsNoContinueEntry) {
  // 9 seeds in place of 4 make a total of 53, which the check registered by the game refuses.
  store_saved(saved({9, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0}));
  EXPECT_FALSE(games_continue_available());
  store_saved(saved(kStart));
  EXPECT_TRUE(games_continue_available()) << "a sound one is offered";
}

TEST_F(SowingEngine, ThePlayersMoveIntoTheStoreGivesAnotherTurnThenTheComputerMoves) {
  options(3, 4);
  ASSERT_EQ(games_command(10, 0), 1u);
  ASSERT_EQ(Games.state, GAMES_PLAYING);
  ASSERT_TRUE(tick_until(SOWING_PLAYER_TURN)) << "the intro ends";
  EXPECT_EQ(sowing_view().level, 3);
  // Two steps right from pit 0 select pit 2, whose four seeds go to pits 3, 4, 5 and the store at
  // 6.
  key(6);
  key(6);
  EXPECT_EQ(sowing_view().selected, 2);
  key(5);
  EXPECT_EQ(sowing_view().phase, SOWING_PLAYER_SOWS);
  for (int seed = 0; seed < 4; ++seed) {
    // Read before each tick, so the values run 4, 3, 2, 1, and the fourth tick also finishes the
    // move.
    EXPECT_EQ(sowing_view().in_hand, 4 - seed) << "one seed per tick";
    games_command(0, 0);
  }
  EXPECT_EQ(sowing_view().phase, SOWING_PLAYER_TURN) << "the last seed in pit 6";
  EXPECT_EQ(*sowing_view().pits, (SowingBoard{4, 4, 0, 5, 5, 5, 1, 4, 4, 4, 4, 4, 4, 0}));
  // The selection is still on pit 2, so one step left selects pit 1.
  key(4);
  key(5);  // pit 1: four seeds to pits 2 to 5, the last in a full pit
  ASSERT_TRUE(tick_until(SOWING_COMPUTER_TURN, 10));
  ASSERT_TRUE(tick_until(SOWING_PLAYER_TURN)) << "the computer searched and sowed";
  // The computer's choice is not fixed here, only what holds for any move: no seed is lost and the
  // pit lies in its own row.
  int total = 0;
  for (auto v : *sowing_view().pits) total += v;
  EXPECT_EQ(total, 48);
  EXPECT_GE(sowing_view().computer_pit, 7);
  EXPECT_LE(sowing_view().computer_pit, 12);
}

TEST_F(SowingEngine, TheHintOnlyAtLevel1) {
  for (std::uint32_t level : {1u, 2u}) {
    options(level, 4);
    ASSERT_EQ(games_command(10, 0), 1u);
    ASSERT_TRUE(tick_until(SOWING_PLAYER_TURN));
    key(10);
    EXPECT_EQ(sowing_view().phase, level == 1 ? SOWING_HINT : SOWING_PLAYER_TURN) << "level " << level;
    // At level 2 the phase never left the player's turn, so this passes at once; at level 1 it
    // waits for the search to end.
    ASSERT_TRUE(tick_until(SOWING_PLAYER_TURN));
    if (level == 1) {
      // Repeats the search on the same board, which a hint does not change. It runs in slices of
      // 1000 steps where the game uses 100, so the result must not depend on the slice size.
      SowingSearch search;
      sowing_search_start(&search, *sowing_view().pits, SOWING_PLAYER, 5);
      while (!sowing_search_run(&search, 1000)) {
      }
      EXPECT_EQ(sowing_view().selected, search.best) << "the hint is the player's best move at depth 5";
    }
    // Stops this level's game before the next round starts a new one.
    games_command(3, 0);
  }
}

TEST_F(SowingEngine, AContinuedSowingCarriesOnFromWhereTheHandWas) {
  Bytes save = saved({4, 4, 0, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0}, 2, SOWING_PLAYER_SOWS, 1, 4, 1);
  // Without this the position would be 0 and the seeds would go to pits 1 to 4 instead of 3 to 6.
  save[26] = 2;  // the hand left pit 2 with its 4 seeds
  store_saved(save);
  ASSERT_TRUE(games_continue_available());
  ASSERT_EQ(continue_game(), 1u);
  key(7);  // a continued game waits for a key
  ASSERT_TRUE(tick_until(SOWING_PLAYER_TURN, 10)) << "phase " << sowing_view().phase << " in hand " << sowing_view().in_hand;
  EXPECT_EQ(*sowing_view().pits, (SowingBoard{4, 4, 0, 5, 5, 5, 1, 4, 4, 4, 4, 4, 4, 0}));
}

TEST_F(SowingEngine, TheEmptiedSideEndsTheGameWhichThenEndsAndDropsItsSave) {
  // One seed is left in the player's row. It brings the store from 20 to 21, and the sweep adds
  // the computer's 11 seeds to its 16, which gives 27.
  store_saved(saved({0, 0, 0, 0, 0, 1, 20, 2, 2, 2, 2, 2, 1, 16}, 5));
  ASSERT_EQ(continue_game(), 1u);
  key(5);  // the last seed of the row into the store
  games_command(0, 0);
  // A last seed in the store would normally earn another turn, but the empty row ends the game
  // first.
  ASSERT_EQ(sowing_view().phase, SOWING_OVER);
  EXPECT_EQ(*sowing_view().pits, (SowingBoard{0, 0, 0, 0, 0, 0, 21, 0, 0, 0, 0, 0, 0, 27}));
  std::uint32_t status = 1;
  int ticks = 0;
  // Status 2 reports that the game has ended. The bound only keeps a game that never ends from
  // hanging the test.
  for (; ticks < 200 && status != 2; ++ticks) status = games_command(0, 0);
  EXPECT_EQ(status, 2u) << "the game ends after its countdown and slide";
  EXPECT_GE(ticks, 40);
  EXPECT_FALSE(games_continue_available()) << "the finished game is not offered again";
}

TEST_F(SowingEngine, DemonstrationsPlayTheirKeysAndEndWhenTheComputerIsToMove) {
  // Boards expected at the end of each demonstration, in the order of their numbers.
  const SowingBoard after[] = {
      {0, 5, 5, 5, 5, 4, 0, 4, 4, 4, 4, 4, 4, 0},   // key 5 on pit 0
      {0, 5, 5, 5, 5, 4, 0, 4, 4, 4, 4, 4, 4, 0},   // right, left, then pit 0
      {4, 0, 1, 6, 6, 6, 1, 4, 4, 4, 4, 4, 4, 0},   // pit 2 into the store, then pit 1
      {3, 3, 0, 3, 3, 3, 8, 3, 3, 3, 3, 3, 3, 7},   // twelve seeds round the board
      {0, 1, 0, 1, 0, 0, 24, 2, 0, 0, 0, 0, 0, 20},  // a capture of pit 8
  };
  for (std::uint32_t n = 1; n <= 5; ++n) {
    // The demonstration's number reaches the game as the argument of the list entry command.
    Games.command_arg = n;
    ASSERT_EQ(games_command(9, 0), 1u) << n;
    std::uint32_t status = 1;
    for (int t = 0; t < 400 && status != 2; ++t) status = games_command(0, 0);
    EXPECT_EQ(status, 2u) << "demonstration " << n << " ends";
    EXPECT_EQ(Games.state, GAMES_MENU);
    // The pits can still be read because the end of a demonstration clears the drawn objects but
    // not the board's counts.
    EXPECT_EQ(*sowing_view().pits, after[n - 1]) << "demonstration " << n;
  }
}

}  // namespace
