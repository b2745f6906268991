// The shooter behind its callback and the engine: bullets per key press, the terrain's
// scroll around the boss wave, saved games written and read back, and a downloaded pack
// listed and played.
#include "games/shooter/shooter_game.h"

#include <gtest/gtest.h>

#include <vector>

#include "games/engine/games_api.h"
#include "games/engine/games_challenge.h"
#include "games/engine/games_engine.h"
#include "games/engine/games_hooks.h"
#include "games/engine/games_menu.h"
#include "games/engine/games_scene.h"
#include "games/engine/games_test_hooks.h"
#include "games/engine/one_game_engine_test.h"
#include "games/shooter/shooter_test_pack.h"
#include "mmi/framework/gfx/gfx_bitmap.h"
#include "mmi/framework/gfx/gfx_screen.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using games_test::other_game;

// The table rebuilt by hand in the downloaded pack test has to keep shooter_callback at this same
// index.
constexpr std::size_t kSlot = 1;  // the shooter's place in the game table

class ShooterEngine : public games_test::OneGameEngine {
 protected:
  void SetUp() override { start(kSlot, shooter_callback, [] { return std::uint32_t{1}; }); }
  // Tallies slots straight from the game state by kind, so an object counts whether or not it is
  // on the screen.
  static int count(std::uint8_t kind) {
    int n = 0;
    for (const auto& sl : shooter_state_for_test().slots) n += sl.kind == kind ? 1 : 0;
    return n;
  }
  // The read has to sit between loading and freeing the directory. The bytes are returned in a
  // vector of their own, which stays valid after the free and is empty when no save was found.
  static Bytes saved_game() {
    Bytes s;
    games_dir_load();
    games_saved_game_read(&s);
    games_dir_store();
    games_dir_free();
    return s;
  }
};

TEST_F(ShooterEngine, HoldingFireShootsThreeBulletsEveryThirdTick) {
  ASSERT_EQ(games_command(10, 0), 1u);
  games_command(1, 1);
  std::vector<int> after;
  for (int t = 0; t < 12; ++t) {
    tick();
    after.push_back(count(SK_BULLET));
  }
  // One entry per tick with the key held: bullets appear on ticks 1, 4 and 7, then the count stays
  // at 3 although the key is still down.
  EXPECT_EQ(after, (std::vector<int>{1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3}));
  // The release comes first so that the next command 1 counts as a new press. Nine ticks cover its
  // shots on ticks 1, 4 and 7, and the total of 6 also needs the first three bullets still in
  // flight.
  games_command(2, 1);
  games_command(1, 1);
  for (int t = 0; t < 9; ++t) tick();
  EXPECT_EQ(count(SK_BULLET), 6) << "a new press fires three more";
}

// Kept outside the test because the hook's lambda captures nothing; the test resets it before use.
std::uint32_t g_draws = 0;

TEST_F(ShooterEngine, TitleStarsTakeTheirColumnBeforeTheirRow) {
  // Draws 0, 1, 2, ...: star k at column 2k and row 2k + 1, light on the black title box.
  g_draws = 0;
  games_hooks().random = [] { return g_draws++; };
  ASSERT_EQ(games_command(14, 0), 1u);
  tick();
  // Two draws a star, so 60 draws make 30 stars.
  EXPECT_EQ(g_draws, 60u);
  for (int k : {0, 10, 20, 27}) {
    // For k = 10, draws 20 and 21 must light column 20, row 21. Pixel value 0 is light, 1 is dark.
    EXPECT_EQ(scr_pixel_get(static_cast<std::uint8_t>(2 * k), static_cast<std::uint8_t>(2 * k + 1)), 0) << "star " << k;
    EXPECT_EQ(scr_pixel_get(static_cast<std::uint8_t>(2 * k + 1), static_cast<std::uint8_t>(2 * k)), 1)
        << "no star with row and column swapped, " << k;
  }
}

// Unlit pixels of a slot's rectangle on the screen: over the black box of a dark level a
// drawn picture shows as light pixels, a hidden one not at all.
int light_pixels_of(std::size_t slot) {
  const ShooterState& s = shooter_state_for_test();
  int n = 0;
  // The rectangle may hang over a screen edge. The range tests come before the pixel read, since a
  // coordinate of -1 cast to a byte would become 255.
  for (int y = s.slots[slot].y; y < s.slots[slot].y + shooter_height(s, slot); ++y)
    for (int x = s.slots[slot].x; x < s.slots[slot].x + shooter_width(s, slot); ++x)
      n += x >= 0 && y >= 0 && x < 96 && y < 65 && scr_pixel_get(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)) == 0;
  return n;
}

TEST_F(ShooterEngine, OnADarkLevelTheShipBarsAndBossShowOverTheBlackBackground) {
  ASSERT_EQ(games_command(10, 0), 1u);
  ShooterState& s = shooter_state_for_test();
  ASSERT_EQ(s.mode, 18) << "the built-in pack starts on a dark level";
  for (int t = 0; t < 3; ++t) tick();
  // The slot number is used as an index next, so a missing ship must end the test here.
  ASSERT_NE(s.ship_slot, SHOOTER_NO_SLOT);
  EXPECT_GT(light_pixels_of(s.ship_slot), 0) << "the ship under the black box";
  int bar = 0;
  for (int x = 0; x < 96; ++x) bar += scr_pixel_get(static_cast<std::uint8_t>(x), 0) == 0;
  EXPECT_GT(bar, 0) << "the head-up bar under the black box";
  // With one wave left and a delay of 1, the boss wave is due at once instead of after the whole
  // level.
  s.waves_left = 1;
  s.delay = 1;
  for (int t = 0; t < 3 && s.boss_slot == SHOOTER_NO_SLOT; ++t) tick();
  ASSERT_NE(s.boss_slot, SHOOTER_NO_SLOT);
  // Waits until the boss has moved left to x = 60 or less, where up to 36 of the 96 columns can
  // show it; the tick limit keeps a stuck boss from hanging the test.
  for (int t = 0; t < 20 && s.slots[s.boss_slot].x > 60; ++t) tick();
  EXPECT_GT(light_pixels_of(s.boss_slot), 0) << "the boss under the black box";
}

TEST_F(ShooterEngine, TheScrollStopsOnceTheBossWaveIsOut) {
  ASSERT_EQ(games_command(10, 0), 1u);
  ShooterState& s = shooter_state_for_test();
  // A delay well above one tick, so no wave comes out during the scroll being measured.
  s.delay = 5;
  const std::uint16_t before = s.scroll;
  tick();
  EXPECT_EQ(s.scroll, before + 1) << "scrolls while a wave delay runs";
  s.waves_left = 1;
  s.delay = 1;
  tick();  // the boss wave comes out
  EXPECT_EQ(s.waves_left, 0);
  EXPECT_EQ(s.boss_state, SHOOTER_BOSS_PRESENT);
  // Sampled after the tick that brought the boss out, so a scroll step within that tick does not
  // matter.
  const std::uint16_t at = s.scroll;
  for (int t = 0; t < 5; ++t) tick();
  EXPECT_EQ(s.scroll, at);
}

TEST_F(ShooterEngine, SavedGameComesBackButNotAfterTheLastLevel) {
  ASSERT_EQ(games_command(10, 0), 1u);
  for (int t = 0; t < 25; ++t) tick();
  // A score set by hand, which a freshly started game would not show by chance after the restore.
  shooter_state_for_test().score = 1234;
  ASSERT_NE(games_command(3, 0), 0u);
  const Bytes s = saved_game();
  ASSERT_EQ(s.size(), SHOOTER_SAVE_BYTES);
  EXPECT_TRUE(shooter_save_check(s.data(), s.size()));
  // The saved bytes are handed over as the argument of command 13, which resumes the game from
  // them.
  Games.command_arg = static_cast<std::uint32_t>(s.size());
  Games.command_data = s;
  Games.has_command_data = true;
  ASSERT_EQ(games_command(13, 0), 1u);
  EXPECT_EQ(shooter_state_for_test().score, 1234);
  EXPECT_EQ(shooter_state_for_test().phase, SHOOTER_PLAYING);
  // The copy keeps its full size, so the refusal must come from the changed byte and not from the
  // length.
  Bytes broken = s;
  broken[144 + 2] = 9;  // the ship's slot of a kind no pack has
  EXPECT_FALSE(shooter_save_check(broken.data(), broken.size()));

  // Leaving the resumed game can write a save again. It is discarded here, or the empty result
  // expected at the end could not be told from an old save.
  games_command(3, 0);
  games_dir_load();
  game_save_discard();
  games_dir_store();
  games_dir_free();
  ASSERT_EQ(games_command(10, 0), 1u);
  shooter_state_for_test().level = 7;
  shooter_state_for_test().phase = SHOOTER_LEVEL_DONE;
  games_command(3, 0);
  EXPECT_TRUE(saved_game().empty()) << "the last level done saves nothing";
}

TEST_F(ShooterEngine, ADownloadedPackIsListedChosenAndPlayed) {
  // Two levels with boss settings, a name of two characters, pack id 9.
  Bytes pack = shooter_test::compose(2, 15, 2);
  // The record points into pack without copying it, so pack must outlive the receive call.
  GameChallengeRecord r{SHOOTER_GAME_ID, SHOOTER_CHALLENGE_TYPE, static_cast<std::uint32_t>(pack.size()), pack.data()};
  Games.state = GAMES_MENU;
  ASSERT_EQ(games_challenge_receive(r), 1u);
  std::uint32_t id = 0;
  // Receiving the pack also selects it: the option reads 9 with no choice made in the menu.
  ASSERT_EQ(game_option_get(SHOOTER_OPTION_PACK, &id), 1u);
  EXPECT_EQ(id, 9u);
  ASSERT_EQ(games_command(10, 0), 1u);
  EXPECT_EQ(shooter_state_for_test().pack->id, 9u);
  for (int t = 0; t < 40; ++t) tick();
  EXPECT_GT(shooter_state_for_test().in_use, 1);

  // At the next start-up the stored pack is listed again under its name.
  games_command(3, 0);
  // Imitates a restart: engine and menu are dropped and the directory is marked as not loaded, so
  // the listing must come from what was stored.
  games_engine_release();
  games_menu_free();
  GamesDir.loaded = false;
  games_table_set({other_game, shooter_callback, other_game, other_game, other_game});
  ASSERT_EQ(games_command(5, 0), 1u);
  const GameRecord* g = games_find(SHOOTER_GAME_ID);
  ASSERT_NE(g, nullptr);
  // Exactly one entry: the pack is neither lost nor listed twice.
  ASSERT_EQ(g->items[0].options[0].dynamic_values.size(), 1u);
  EXPECT_EQ(g->items[0].options[0].dynamic_values[0].value, 9u);
}

TEST_F(ShooterEngine, TheScoreScreenShipShootsTheTargetAndItsExplosionRunsOut) {
  std::array<std::uint8_t, SHOOTER_SCORE_RECORD_BYTES> record{};
  ASSERT_EQ(shooter_callback(GAME_CMD_RECORD, SHOOTER_SCORE_RECORD_BYTES, record.data()), 1u);
  // The screen's last four objects: ship, bullet, target, explosion.
  std::vector<GameObject*> o;
  // The objects are picked by their place in the layer's list, so the order in which the screen
  // adds them matters here.
  for (GameObject* c = game_root_layer()->first; c != nullptr; c = c->next) o.push_back(c);
  // Also keeps the unsigned subtractions below from wrapping round.
  ASSERT_GE(o.size(), 4u);
  GameObject *ship = o[o.size() - 4], *bullet = o[o.size() - 3], *target = o[o.size() - 2], *blast = o[o.size() - 1];
  bool bullet_seen = false;
  int t = 0;
  // Stops at the tick that hides the target; t reaches 60 only if that never happens.
  for (; t < 60 && game_object_mode_get(target) != GAME_MODE_HIDDEN; ++t) {
    shooter_callback(GAME_CMD_TICK, 0, nullptr);
    if (game_object_mode_get(bullet) != GAME_MODE_HIDDEN) {
      bullet_seen = true;
      EXPECT_EQ(game_pos_y(game_object_pos_get(bullet)), game_pos_y(game_object_pos_get(ship)) + 3) << "on the ship's row + 3";
    }
  }
  ASSERT_LT(t, 60) << "the target was never hit";
  EXPECT_TRUE(bullet_seen);
  EXPECT_EQ(game_object_mode_get(bullet), GAME_MODE_HIDDEN);
  std::vector<int> frames;
  // Samples before ticking, so the first entry is the frame shown at the moment of the hit. Frames
  // 0 to 4 last one tick each, and -1 marks the explosion as hidden.
  for (int k = 0; k < 8; ++k) {
    std::uint16_t f = 0;
    game_bitmap_frame_get(blast, &f);
    frames.push_back(game_object_mode_get(blast) == GAME_MODE_HIDDEN ? -1 : f);
    shooter_callback(GAME_CMD_TICK, 0, nullptr);
  }
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4, -1, -1, -1}));
  shooter_callback(GAME_CMD_STOP, 0, nullptr);
}

}  // namespace

