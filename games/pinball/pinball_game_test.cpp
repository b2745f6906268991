// The pinball game behind its callback and the engine: the plunger, nudging and tilt, the
// score and popup limits, the last ball's loss and the game-over screen, the score record's
// slots, saved games as they come back from persistent memory, and a downloaded table played
// from its challenge.
#include "games/pinball/pinball_game.h"

#include <gtest/gtest.h>

#include <vector>

#include "games/engine/games_api.h"
#include "games/engine/games_challenge.h"
#include "games/engine/games_engine.h"
#include "games/engine/games_hooks.h"
#include "games/engine/games_menu.h"
#include "games/engine/games_test_hooks.h"
#include "games/engine/one_game_engine_test.h"
#include "mmi/framework/gfx/gfx_bitmap.h"
#include "port/byte_order.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using games_test::other_game;

constexpr std::size_t kSlot = 2;  // the pinball game's place in the game table

TEST(PinballScores, SlotsByTable) {
  Bytes rec(PINBALL_HISCORE_BYTES, 0);
  // Slots begin at byte 12 and take 8 bytes each: the table id, then its best score, both
  // little-endian. Slot 2 therefore has its id at byte 28 and its score at byte 32.
  auto slot = [&](int k) { return std::pair{load_le32(&rec[12 + 8 * k]), load_le32(&rec[16 + 8 * k])}; };
  const struct {
    std::uint32_t table, score;
    int slot;
    std::uint32_t best;
  } steps[] = {
      {2, 500, 0, 500},   {3, 700, 1, 700},   {2, 300, 0, 500},  // a lower score keeps the best
      {77, 900, 2, 900},  {78, 100, 2, 100},  // another downloaded table takes slot 2
      {2, 800, 0, 800},
  };
  // The record is carried from step to step, so the order matters: 300 on table 2 must meet the
  // 500 left by the first step, and table 78 must find table 77 in slot 2, where its 100 replaces
  // a higher 900.
  for (const auto& s : steps) {
    pinball_hiscores_update(rec.data(), s.table, s.score, 1234);
    EXPECT_EQ(slot(s.slot), (std::pair{s.table, s.best})) << s.table << " " << s.score;
    // The first 12 bytes describe the latest game, not the best one: after the third step they
    // hold 300 while slot 0 still says 500.
    EXPECT_EQ(load_le32(&rec[0]), s.score);
    EXPECT_EQ(load_le32(&rec[4]), s.table);
    EXPECT_EQ(load_le32(&rec[8]), 1234u);
  }
}

class PinballEngine : public games_test::OneGameEngine {
 protected:
  void SetUp() override { start(kSlot, pinball_callback, [] { return std::uint32_t{0}; }); }
  // Commands 1 and 2 press and release a key. Key 5 works the plunger, 4 and 6 nudge, and 1 works
  // the first flipper.
  static void key_down(std::uint32_t k) { games_command(1, k); }
  static void key_up(std::uint32_t k) { games_command(2, k); }
  // Pulls the plunger for `ticks` charging ticks and lets go; ticks until the ball is on the
  // table. False when it never gets there.
  static bool launch(int ticks) {
    tick();  // the ball is put on the plunger
    key_down(5);
    // Runs ticks + 1 times, because the first tick with the key down sets the power to 40 and each
    // later one adds 2. launch(5) thus leaves at 50 and launch(10) at 60.
    for (int i = 0; i <= ticks; ++i) tick();
    key_up(5);
    // The ball still has to travel up the lane after the release; 100 ticks bound the wait so that
    // a stuck ball fails the test instead of hanging it.
    for (int i = 0; i < 100; ++i) {
      if (pinball_view().phase == PINBALL_IN_PLAY) return true;
      tick();
    }
    return false;
  }
  // Takes the ball off the table's bottom.
  static void lose_ball() {
    // Places the ball by hand, in 1/16 pixel with y upward, so -200 * 16 is 200 pixels down. The
    // speed is cleared so that the tick cannot carry it far from there.
    PinballPlay& p = *pinball_view().play;
    p.x = 40 * 16;
    p.y = -200 * 16;
    p.vx = p.vy = 0;
    tick();
  }
  static Bytes saved_game() {
    Bytes s;
    // The games directory is loaded just for this read and released again. An empty result means
    // that no game is saved.
    games_dir_load();
    games_saved_game_read(&s);
    games_dir_store();
    games_dir_free();
    return s;
  }
};

TEST_F(PinballEngine, PlungerPowerGrowsByTwoPerTickUpTo128) {
  ASSERT_EQ(games_command(10, 0), 1u);
  ASSERT_EQ(pinball_view().phase, PINBALL_ON_PLUNGER);
  tick();
  key_down(5);
  tick();
  EXPECT_TRUE(pinball_view().charging);
  EXPECT_EQ(pinball_view().power, 40);
  // 40 after the first tick plus 44 times 2 is exactly 128; the tick after this loop checks that
  // the power stays there.
  for (int i = 0; i < 44; ++i) tick();
  EXPECT_EQ(pinball_view().power, 128);
  tick();
  EXPECT_EQ(pinball_view().power, 128);
  key_up(5);
  tick();
  EXPECT_TRUE(pinball_view().launched);
  // The release turns the power into speed: all of it upward, and the same amount to the left.
  EXPECT_EQ(pinball_view().play->vy, 128);
  EXPECT_EQ(pinball_view().play->vx, -128);
}

TEST_F(PinballEngine, ReleasingAfterTheFirstChargingTickLaunchesAt42IntoTheEntry) {
  ASSERT_EQ(games_command(10, 0), 1u);
  tick();
  key_down(5);
  tick();
  tick();
  key_up(5);
  tick();
  EXPECT_EQ(pinball_view().power, 42);
  PinballPlay& p = *pinball_view().play;
  // The bound checked below comes to 36: from 1888 down to the entry at 27 * 16 = 432 is 1456,
  // which at 42 a tick takes 34 whole ticks, plus 2 spare.
  int ticks = 0;
  while (pinball_view().phase == PINBALL_ON_PLUNGER && ticks++ < 100) {
    // The speed must not change while the ball is in the lane: gravity starts with the play phase.
    EXPECT_EQ(p.vy, 42);
    tick();
  }
  ASSERT_EQ(pinball_view().phase, PINBALL_IN_PLAY);
  // Table 2 uses the definition with the ramp, entry (75, 27); the first play step then ran.
  EXPECT_LE(ticks, (1888 - 27 * 16) / 42 + 2);
}

TEST_F(PinballEngine, FourthNudgeWithinTenSecondsTilts) {
  ASSERT_EQ(games_command(10, 0), 1u);
  ASSERT_TRUE(launch(10));
  // No tick runs between the nudges, so they all fall within the time window.
  for (int n = 1; n <= 3; ++n) {
    key_down(4);
    key_up(4);
    EXPECT_EQ(pinball_view().nudges, n);
    EXPECT_EQ(pinball_view().flippers_enabled, 1) << n;
  }
  pinball_view().play->vy = 0;
  // The fourth nudge comes from the other key, which shows that both keys feed one count.
  key_down(6);
  key_up(6);
  EXPECT_EQ(pinball_view().flippers_enabled, 0);
  key_down(1);
  tick();
  EXPECT_EQ(pinball_view().play->flipper_state[0], PINBALL_FLIPPER_REST) << "flippers dead after the tilt";
  key_up(1);
  lose_ball();
  EXPECT_EQ(pinball_view().flippers_enabled, 1) << "back for the next ball";
  EXPECT_EQ(pinball_view().balls, 2);
}

TEST_F(PinballEngine, ScoreAndPopupStopAtTheirLimits) {
  ASSERT_EQ(games_command(10, 0), 1u);
  // Two additions of 999000 would make 1998000, which has to be cut to the limit.
  pinball_score_add_for_test(999000, PB_BUMPER, 0);
  pinball_score_add_for_test(999000, PB_BUMPER, 0);
  EXPECT_EQ(pinball_view().score, PINBALL_SCORE_MAX);
  // The popup shows the element's own points times its group's multiplier: 150 x 70 = 10500 is
  // over the limit, while 150 x 2 = 300 fits.
  pinball_view().group_multipliers[3] = 70;
  pinball_score_add_for_test(0, PB_HOLE, 3);
  EXPECT_EQ(pinball_view().popup_value, PINBALL_POPUP_MAX) << "150 x 70";
  pinball_view().group_multipliers[3] = 2;
  pinball_score_add_for_test(0, PB_HOLE, 3);
  EXPECT_EQ(pinball_view().popup_value, 300u);
}

TEST_F(PinballEngine, TheLastBallLostShowsGameOverThenEndsAndDropsTheSave) {
  ASSERT_EQ(games_command(10, 0), 1u);
  // Each round launches, scores 1000 and loses the ball, so the final score is 3000. The ball is
  // taken away as soon as it is in play, before it can add points of its own.
  for (int ball = 3; ball >= 1; --ball) {
    ASSERT_TRUE(launch(5)) << ball;
    pinball_score_add_for_test(1000, PB_BUMPER, 0);
    lose_ball();
    EXPECT_EQ(pinball_view().balls, ball - 1);
  }
  EXPECT_EQ(pinball_view().phase, PINBALL_GAME_OVER);
  // The end takes two ticks: the first answers 1 and leaves the score in the record, the second
  // answers 2.
  EXPECT_EQ(tick(), 1u);
  EXPECT_EQ(pinball_view().game_state, PINBALL_OVER);
  std::uint32_t size = 0;
  Bytes rec;
  ASSERT_TRUE(game_mode_record_read(&size, &rec));
  ASSERT_EQ(rec.size(), PINBALL_HISCORE_BYTES);
  EXPECT_EQ(load_le32(&rec[12]), 2u);
  EXPECT_EQ(load_le32(&rec[16]), 3000u);
  EXPECT_EQ(tick(), 2u) << "the game-over screen ends the game";
  EXPECT_TRUE(saved_game().empty());
}

TEST_F(PinballEngine, SavedGameComesBackAndBrokenOnesAreRefused) {
  ASSERT_EQ(games_command(10, 0), 1u);
  ASSERT_TRUE(launch(20));
  pinball_score_add_for_test(4200, PB_BUMPER, 0);
  const std::int32_t x = pinball_view().play->x;
  ASSERT_NE(games_command(3, 0), 0u);
  const Bytes s = saved_game();
  // Table 2: ten extra elements and two flippers.
  ASSERT_EQ(s.size(), PINBALL_SAVE_FIXED + 2 * 10 + 3 * 2);
  EXPECT_TRUE(pinball_save_check(s.data(), s.size()));
  // Each case is a copy of the good save with one byte changed, so a refusal can be put down to
  // that byte.
  auto with = [&s](std::size_t at, std::uint8_t v) {
    Bytes b = s;
    b[at] = v;
    return b;
  };
  Bytes speed = s;
  // The last four bytes hold a speed, which takes a 32-bit write rather than a single changed
  // byte.
  store_le32(&speed[s.size() - 4], 200);
  const struct {
    const char* what;
    Bytes data;
  } bad[] = {
      {"one byte short", Bytes(s.begin(), s.end() - 1)},
      {"unknown table", with(0, 9)},
      {"phase 7", with(4, 7)},
      {"no balls", with(5, 0)},
      {"extra count 9", with(121, 9)},
      {"lit byte 2", with(122, 2)},
      {"flipper frame 5", with(122 + 20, 5)},
      {"flipper state 3", with(122 + 20 + 2, 3)},
      {"multiplier 0", with(6 + 5, 0)},
      {"speed 200", speed},
  };
  for (const auto& c : bad) EXPECT_FALSE(pinball_save_check(c.data.data(), c.data.size())) << c.what;

  // The restore command takes its data from the engine's command fields, so size, bytes and flag
  // must be set before it is issued.
  Games.command_arg = static_cast<std::uint32_t>(s.size());
  Games.command_data = s;
  Games.has_command_data = true;
  ASSERT_EQ(games_command(13, 0), 1u);
  EXPECT_EQ(pinball_view().score, 4200u);
  EXPECT_EQ(pinball_view().play->x, x);
  EXPECT_EQ(pinball_view().phase, PINBALL_IN_PLAY);
  EXPECT_EQ(pinball_view().table_id, 2u);
}

TEST_F(PinballEngine, ADownloadedTableIsPlayedAndScoresInSlotTwo) {
  // Format 0: the first built-in definition with one drop target of group 1.
  Bytes body = {1, 0, 'X', 0, 0, 0, 201, 1, 0, 0, 0, 0, 0, 1, PB_DROP, 30, 60, 1};
  GameChallengeRecord r{PINBALL_GAME_ID, PINBALL_CHALLENGE_TYPE, static_cast<std::uint32_t>(body.size()), body.data()};
  Games.state = GAMES_MENU;
  ASSERT_EQ(games_challenge_receive(r), 1u);
  std::uint32_t id = 0;
  ASSERT_EQ(game_option_get(PINBALL_OPTION_TABLE, &id), 1u);
  ASSERT_EQ(id, 201u);
  Bytes broken = body;
  // The body has 18 bytes, so this is index 14, the type of its drop target. The table id stays
  // 201, so a broken copy that got through would show up in the checks below.
  broken[body.size() - 4] = 40;  // an element type no table knows
  GameChallengeRecord rb{PINBALL_GAME_ID, PINBALL_CHALLENGE_TYPE, static_cast<std::uint32_t>(broken.size()),
                         broken.data()};
  EXPECT_EQ(games_challenge_receive(rb), 0u) << "a table that cannot be played is refused";

  ASSERT_EQ(games_command(10, 0), 1u);
  EXPECT_EQ(pinball_view().table_id, 201u);
  // Eight elements of the built-in definition plus the drop target from the body.
  ASSERT_EQ(pinball_view().play->elements.size(), 8u + 1u);
  for (int ball = 3; ball >= 1; --ball) {
    ASSERT_TRUE(launch(5));
    lose_ball();
  }
  // This tick shows the game-over screen, by which time the score is in the record.
  tick();
  std::uint32_t size = 0;
  Bytes rec;
  ASSERT_TRUE(game_mode_record_read(&size, &rec));
  // 12 + 16 is the table id of slot 2, the one used for tables that are not built in.
  EXPECT_EQ(load_le32(&rec[12 + 16]), 201u);

  // At the next start-up the stored table is listed again under its name.
  games_command(3, 0);
  // Imitates a restart: the engine and menu are released and the directory is marked as not
  // loaded, so the table has to come back from storage. The game table is set again with pinball
  // at index 2.
  games_engine_release();
  games_menu_free();
  GamesDir.loaded = false;
  games_table_set({other_game, other_game, pinball_callback, other_game, other_game});
  ASSERT_EQ(games_command(5, 0), 1u);
  const GameRecord* g = games_find(PINBALL_GAME_ID);
  ASSERT_NE(g, nullptr);
  // One entry: the table received twice, once broken, is listed once.
  ASSERT_EQ(g->items[0].options[0].dynamic_values.size(), 1u);
  EXPECT_EQ(g->items[0].options[0].dynamic_values[0].value, 201u);
  const Ucs2Char* name = games_text_resolve(g, g->items[0].options[0].dynamic_values[0].text);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name[0], 'X');
}

}  // namespace
