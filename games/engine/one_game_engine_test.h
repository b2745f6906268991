// The engine with one game in its slot of the table and stand-ins in the others, the quiet
// services of games_test_hooks.h and a fixed random number: the game is registered and chosen.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "games/engine/games_api.h"
#include "games/engine/games_engine.h"
#include "games/engine/games_hooks.h"
#include "games/engine/games_menu.h"
#include "games/engine/games_test_hooks.h"
#include "mmi/framework/gfx/gfx_bitmap.h"

namespace games_test {

class OneGameEngine : public ::testing::Test {
 protected:
  void start(std::size_t slot, GameCallback game, std::uint32_t (*random)()) {
    saved_ = games_hooks();
    quiet_hooks_install();
    games_hooks().random = random;
    games_hooks().vibra_on = [] {};
    games_hooks().vibra_off = [] {};
    gfx_screen_create();
    games_engine_release();
    GamesDir.loaded = false;
    GameTableArray table;
    table.fill(other_game);
    table[slot] = game;
    games_table_set(table);
    ASSERT_EQ(games_command(5, 0), 1u);
    Games.game_index = slot;
    Games.item_index = 0;
    Games.mode = 1;
  }
  void TearDown() override {
    games_command(3, 0);
    games_engine_release();
    games_menu_free();
    GamesDir.loaded = false;
    games_hooks() = saved_;
  }
  static std::uint32_t tick() { return games_command(0, 0); }

  GamesHooks saved_;
};

}  // namespace games_test
