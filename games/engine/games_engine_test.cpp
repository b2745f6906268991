// The engine, its scene and its saved data, with a recording game and an in-memory group 130.
#include "games/engine/games_engine.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "games/engine/games_api.h"
#include "games/engine/games_draw.h"
#include "games/engine/games_hooks.h"
#include "games/engine/games_menu.h"
#include "games/engine/games_scene.h"
#include "games/engine/games_test_hooks.h"
#include "games/engine/games_texts.h"
#include "mmi/framework/gfx/gfx_bitmap.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "port/byte_order.h"

namespace {

// The same map that record_write below fills, so a test can damage a stored record and have the
// engine load it again.
auto& g_store = games_test::records();
std::vector<std::pair<std::uint32_t, std::uint32_t>> g_calls;
std::vector<std::uint16_t> g_timer_ticks;

// Stands in for all five games. It finds its id by the length of the record list, which works
// because the engine adds a record before calling its callback.
std::uint32_t fake_game(std::uint32_t command, std::uint32_t arg, void*) {
  g_calls.push_back({command, arg});
  if (command == GAME_CMD_REGISTER) {
    // Static because GameMenuItem keeps only a pointer to the mode, which must outlive this call.
    // The level flag of 1 is what adds a level entry to the options menu.
    static const GameModeDesc mode = {16, nullptr, 0, 0, 1, 3};
    static const GameOptionValue values[] = {{4014, 0}, {4015, 1}};
    const std::uint32_t id = GAME_IDS[Games.games.size() - 1];
    // The 8 is the largest save this game may store; the save tests work with 8 and 9 bytes.
    return game_register(id, 4007, 0, 8, 0) && game_menu_item_add(4007, 1, 1) && game_menu_mode_set(1, &mode) &&
           game_menu_option_add(1, 4010, 1, 4, values, 2) && game_menu_option_add(1, 4011, 1, 5, values, 2);
  }
  return 1;
}

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = games_hooks();
    g_calls.clear();
    g_timer_ticks.clear();
    // Installed first, so that the two hooks set below replace the quiet ones.
    games_test::quiet_hooks_install();
    GamesHooks& h = games_hooks();
    h.record_write = [](std::uint16_t i, const std::uint8_t* d, std::size_t n) {
      if (i > 24) return false;  // the group's size
      g_store[i].assign(d, d + n);
      return true;
    };
    h.timer_start = [](std::uint16_t id, std::uint16_t ticks) {
      if (id == GAMES_TICK_TIMER) g_timer_ticks.push_back(ticks);
    };
    gfx_screen_create();
    // The engine is global, and initialization returns early unless it is idle; without this a
    // test would run on the records of the one before.
    games_engine_release();
    // Forces the next load to go to the stored record instead of a copy left in memory.
    GamesDir.loaded = false;
    games_table_set({fake_game, fake_game, fake_game, fake_game, fake_game});
  }
  void TearDown() override {
    games_engine_release();
    games_menu_free();
    GamesDir.loaded = false;
    // Put back last, so the releases above still run with the test's hooks.
    games_hooks() = saved_;
  }
  // A failed ASSERT in here leaves only this helper, not the test that called it.
  void init() {
    ASSERT_EQ(games_command(5, 0), 1u);
    ASSERT_EQ(Games.state, GAMES_MENU);
  }
  // Makes the menu's choice directly. Mode 1 matters, since command 10 starts nothing in another
  // mode.
  void choose(std::uint8_t game) {
    Games.game_index = game;
    Games.item_index = 0;
    Games.mode = 1;
  }
  GamesHooks saved_;
};

TEST_F(Engine, TickPeriodsTurnIntoTimerTicks) {
  // The division drops the remainder: 300 gives 285 / 24 = 11.875 and so 11, which rounding would
  // turn into 12.
  for (auto [ms, ticks] : {std::pair{100u, 3}, {200u, 7}, {300u, 11}}) EXPECT_EQ(games_period_ticks(ms), ticks) << ms;
}

TEST_F(Engine, KeysReachThePlayingGameOnlyWithFlagBit1AndTheViewerOnlyKey12) {
  init();
  choose(4);
  ASSERT_TRUE(games_dir_load());
  Games.command_arg = 1;
  // Runs the starting, new, last and play steps in one go, which is why the state is already
  // GAMES_PLAYING afterwards.
  games_command(10, 0);
  ASSERT_EQ(Games.state, GAMES_PLAYING);
  // Argument 0 clears GAMES_FLAG_KEYS, which holds back ticks as well as keys.
  games_request(6, 0, nullptr);
  g_calls.clear();
  games_command(1, 5);
  EXPECT_TRUE(g_calls.empty()) << "keys off: nothing called";
  EXPECT_EQ(game_key_state(5), 0);
  // The game is not called, yet dispatch still asks for a redraw, and service draws and clears it
  // within the same command.
  games_command(0, 0);
  EXPECT_TRUE(Games.pending == 0) << "the tick's redraw was serviced";
  games_request(6, 1, nullptr);
  games_command(1, 5);
  EXPECT_EQ(game_key_state(5), GAME_KEY_DOWN_BIT | GAME_KEY_CHANGED_BIT);
  games_command(2, 5);
  // No tick came between the press and the release, so the changed bit is still set: 1 | 4 = 5.
  EXPECT_EQ(game_key_state(5), GAME_KEY_RELEASED_BIT | GAME_KEY_CHANGED_BIT);
  // The stop raises an end request and service carries it out, which turns the result into 2.
  EXPECT_EQ(games_command(3, 0), 2u) << "stopping ends the game";
  EXPECT_EQ(Games.state, GAMES_MENU);
  EXPECT_EQ(game_root_layer()->child_count, 0u);
  games_dir_free();

  // The title command leads from the menu to GAMES_VIEWING, where only key 12 is passed on.
  games_command(14, 0);
  ASSERT_EQ(Games.state, GAMES_VIEWING);
  g_calls.clear();
  games_command(1, 5);
  EXPECT_TRUE(g_calls.empty()) << "viewing ignores key 5";
  games_command(1, 12);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], (std::pair<std::uint32_t, std::uint32_t>{GAME_CMD_KEY_DOWN, 12}));
}

TEST_F(Engine, ScenePoolsGrowAndShrinkByBlocks) {
  // The scene needs only its pools, so no game is registered here.
  ASSERT_TRUE(games_pools_create());
  static const std::uint8_t bits[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  static const GameFrame frame = {8, 8, 1, bits, nullptr, 0, 0};
  std::vector<GameObject*> objs;
  // One more than the ten bitmaps that fit in a block.
  for (int i = 0; i < 11; ++i) objs.push_back(game_bitmap_create(game_root_layer(), 16, 0, &frame, 1));
  EXPECT_EQ(games_pool_blocks(GamePoolKind::kBitmaps), 2u) << "the eleventh bitmap takes a second block";
  game_object_delete(objs[10]);
  EXPECT_EQ(games_pool_blocks(GamePoolKind::kBitmaps), 1u) << "its block is freed again";
  bool container = false;
  // objs[10] now points into a block that has been given back, so this covers memory that is gone,
  // not just a slot marked free.
  EXPECT_FALSE(games_object_check(objs[10], &container)) << "a deleted object fails the handle check";
}

TEST_F(Engine, DrawingHidesHiddenLayersAndClipsAtTheEdges) {
  ASSERT_TRUE(games_pools_create());
  static const std::uint8_t bits[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  static const GameFrame frame = {8, 8, 1, bits, nullptr, 0, 0};
  // Created with 0 where the visible objects get 16. Its child has 16 and must still not appear.
  GameObject* hidden = game_layer_create(game_root_layer(), 0, game_pos(0, 0), 96, 65);
  game_bitmap_create(hidden, 16, game_pos(40, 40), &frame, 1);
  game_bitmap_create(game_root_layer(), 16, game_pos(95, 0), &frame, 1);
  game_bitmap_create(game_root_layer(), 16, game_pos(-3, 20), &frame, 1);
  games_scene_draw();
  GfxBitmap* screen = gfx_screen_get();
  EXPECT_EQ(gfx_pixel_get(screen, 40, 40), 0) << "a hidden layer hides its children";
  EXPECT_EQ(gfx_pixel_get(screen, 95, 0), 0) << "x = 95 is off the screen";
  // Eight columns from x = -3 cover -3 to 4, so columns 0 to 4 are set and 5 to 9 stay clear.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(gfx_pixel_get(screen, x, 20), x < 5 ? 1 : 0) << x;
}

TEST_F(Engine, FramesStepRoundAndReorderingKeepsToItsContainer) {
  ASSERT_TRUE(games_pools_create());
  static const std::uint8_t bits[1] = {1};
  static const GameFrame frames[3] = {{1, 1, 1, bits, nullptr, 0, 0}, {1, 1, 1, bits, nullptr, 0, 0}, {1, 1, 1, bits, nullptr, 0, 0}};
  GameObject* b = game_bitmap_create(game_root_layer(), 16, 0, frames, 3);
  std::uint16_t f = 0;
  // Step 0 goes backwards and wraps from frame 0 to 2; step 1 goes forwards and wraps from 2 to 0.
  game_bitmap_frame_step(b, 0);
  game_bitmap_frame_get(b, &f);
  EXPECT_EQ(f, 2);
  game_bitmap_frame_step(b, 1);
  game_bitmap_frame_get(b, &f);
  EXPECT_EQ(f, 0);
  game_bitmap_frame_set(b, 3);
  game_bitmap_frame_get(b, &f);
  EXPECT_EQ(f, 0) << "frame n = count is ignored";
  GameObject* layer = game_layer_create(game_root_layer(), 16, 0, 10, 10);
  GameObject* inner = game_bitmap_create(layer, 16, 0, frames, 1);
  GameObject* other = game_bitmap_create(game_root_layer(), 16, 0, frames, 1);
  // b is already in the root while inner belongs to layer, so there is no place to move to, and
  // the order must stay as it was.
  EXPECT_EQ(game_object_attach(b, game_root_layer(), inner), 0u) << "a stranger sibling within the same container fails";
  EXPECT_EQ(game_root_layer()->first, b);
  // Here the container changes, so the same kind of stranger is accepted and the object goes ahead
  // of inner.
  EXPECT_EQ(game_object_attach(other, layer, b), 1u);
  EXPECT_EQ(layer->first, other) << "a stranger sibling in a new container puts it first";
}

TEST_F(Engine, AForeignGameIdResetsTheDirectory) {
  init();
  ASSERT_TRUE(g_store.count(0));
  std::vector<std::uint8_t> dir = g_store[0];
  // 999 is not in GAME_IDS. The save size of 3 is planted beside it to show that the whole save
  // entry is cleared, not just the id corrected.
  store_le32(dir.data() + games_block_offset(2), 999);
  store_le16(dir.data() + games_block_offset(2) + GAMES_BLOCK_SAVE + 2, 3);
  g_store[0] = dir;
  // Without the release, command 5 would find the engine running and leave the directory alone.
  games_engine_release();
  init();
  EXPECT_EQ(load_le32(g_store[0].data() + games_block_offset(2)), GAME_IDS[2]);
  EXPECT_EQ(load_le16(g_store[0].data() + games_block_offset(2) + GAMES_BLOCK_SAVE + 2), 0);
}

TEST_F(Engine, CorruptedDirectoriesAreRefusedWithoutAContinueEntry) {
  init();
  const std::vector<std::uint8_t> good = g_store[0];
  struct Case {
    const char* what;
    std::size_t at;
    std::uint16_t value;
  };
  const Case cases[] = {
      {"directory size", 2, 633},
      {"next free above 26", 0, 200},
      {"a slot naming record 255", games_block_offset(4) + GAMES_BLOCK_SAVE, 255},
      {"a save larger than the game's", games_block_offset(4) + GAMES_BLOCK_SAVE + 2, 9},
  };
  for (const Case& c : cases) {
    // Each case starts from the good copy, so exactly one field is wrong at a time.
    std::vector<std::uint8_t> bad = good;
    store_le16(bad.data() + c.at, c.value);
    g_store[0] = bad;
    GamesDir.loaded = false;
    ASSERT_TRUE(games_dir_load());
    EXPECT_EQ(games_slot_size(games_block_offset(4) + GAMES_BLOCK_SAVE), 0) << c.what;
    choose(4);
    // Cleared again so that the question about continuing starts from the damaged record, not from
    // the copy loaded above.
    GamesDir.loaded = false;
    EXPECT_FALSE(games_continue_available()) << c.what;
  }
  g_store[0].resize(100);
  GamesDir.loaded = false;
  ASSERT_TRUE(games_dir_load());
  // The first word is the next free record number, and a new directory starts it at 1.
  EXPECT_EQ(load_le16(GamesDir.bytes.data()), 1) << "a short record is made new";
  GamesDir.loaded = false;
}

TEST_F(Engine, SaveTooLargeKeepsTheOldOneAndContinueNeedsTheSameItemAndMode) {
  init();
  choose(4);
  const std::uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::uint8_t big[9] = {};
  // Eight bytes just fit and nine do not. The refused save must leave the first one intact, which
  // the read below confirms.
  EXPECT_EQ(game_save(8, first), 1u);
  EXPECT_EQ(game_save(9, big), 0u);
  std::vector<std::uint8_t> save;
  ASSERT_TRUE(games_dir_load());
  ASSERT_TRUE(games_saved_game_read(&save));
  EXPECT_EQ(save, std::vector<std::uint8_t>(first, first + 8));
  games_dir_free();
  EXPECT_TRUE(games_continue_available());
  Games.mode = 2;
  EXPECT_FALSE(games_continue_available()) << "another mode";
  // Also sets the mode back to 1, so only the game differs from the one that saved.
  choose(3);
  EXPECT_FALSE(games_continue_available()) << "another game";
}

TEST_F(Engine, MenuOfAGameWithOneItemTwoOptionsAndTheLevelFlag) {
  init();
  ASSERT_EQ(games_menu_select(-1, 0), 1u);
  ASSERT_EQ(games_menu_select(0, 0), 1u);  // select game
  ASSERT_EQ(games_menu_select(4, 0), 1u);  // the fifth game
  const GamesMenuLevel* l = games_menu_current();
  ASSERT_NE(l, nullptr);
  // The continue entry is counted although it is hidden for want of a saved game.
  ASSERT_EQ(l->entries.size(), 4u) << "continue, new game, options, instructions";
  EXPECT_EQ(l->entries[0]->type, 4u);
  EXPECT_EQ(l->entries[1]->type, 1u);
  ASSERT_NE(l->entries[2]->sub, nullptr);
  EXPECT_EQ(l->entries[2]->sub->entries.size(), 3u) << "two options and the level";
  EXPECT_EQ(l->entries[3]->type, 11u);
  EXPECT_TRUE(GamesMenu.continue_hidden);
  games_command(3, 0);  // the title's stop
  games_menu_select(0, 1);
  games_menu_select(0, 1);
  games_menu_select(0, 1);
  EXPECT_EQ(GamesMenu.current, GAMES_MENU_CLOSED) << "back from level 0 closes";
}

TEST_F(Engine, AFullStackRefusesTheEleventhLevel) {
  init();
  ASSERT_EQ(games_menu_select(-1, 0), 1u);
  // Fills the stack by hand instead of walking down through real levels.
  GamesMenu.depth = GAMES_MENU_STACK;
  const std::int16_t before = GamesMenu.current;
  EXPECT_EQ(games_menu_select(0, 0), 0u);
  EXPECT_EQ(GamesMenu.current, before);
}

TEST_F(Engine, TheNumberPanelDrawsLeadingZerosOrRightAligns) {
  ASSERT_TRUE(games_pools_create());
  auto digits = [] {
    std::vector<int> xs;
    for (GameObject* o = game_root_layer()->first; o != nullptr; o = o->next)
      if (o->type == GAME_OBJ_BITMAP && o->frames->width == 6 && o->frames->height == 8) xs.push_back(o->x);
    return xs;
  };
  game_score_panel(5, 1, 42, 0);
  const std::vector<int> all = digits();
  ASSERT_EQ(all.size(), 5u) << "00042";
  // Empties the scene, or the second count would include the first panel's digits.
  game_object_delete(game_root_layer());
  game_score_panel(5, 1, 42, 1);
  const std::vector<int> two = digits();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], all[3]) << "42 in the last two places";
  EXPECT_EQ(two[1], all[4]);
}

}  // namespace

namespace {

TEST_F(Engine, NoRecordAbove25IsWrittenAndTheDirectoryStaysSound) {
  init();
  choose(4);
  ASSERT_TRUE(games_dir_load());
  store_le16(GamesDir.bytes.data(), GAMES_RECORD_LAST + 1);  // every number given out
  const std::size_t slot = games_block_offset(4) + GAMES_BLOCK_CHALLENGES;
  // With no number of its own the slot has to ask for a new one, and none is left.
  store_le16(GamesDir.bytes.data() + slot, 0);
  const std::uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_FALSE(games_slot_write(slot, data, sizeof data));
  EXPECT_EQ(games_slot_record(slot), 0) << "the slot keeps no number it cannot use";
  EXPECT_EQ(g_store.count(26), 0u);
  games_dir_store();
  games_dir_free();
  ASSERT_TRUE(games_dir_load());
  // A directory that failed its checks would have been made new and would start with 1 here.
  EXPECT_EQ(load_le16(GamesDir.bytes.data()), GAMES_RECORD_LAST + 1) << "the stored directory still passes its checks";
  games_dir_free();
}

}  // namespace
