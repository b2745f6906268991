// The Games application's own rules: the play screen's key map, the level chooser's bounds
// and the service id's length.
#include "games/engine/games_appl.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "games/engine/games_api.h"
#include "games/engine/games_engine.h"
#include "games/engine/games_hooks.h"
#include "games/engine/games_menu.h"
#include "host/services/phone_heap.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/win/win_manager.h"

namespace {

// Codes 1 to 9 keep their number, but 10 gives index 0 and 12 gives index 10, so the map is no
// plain offset. Codes such as 0, 13 and 25 must give -1.
TEST(GamesAppl, ThePlayScreensKeyMap) {
  const std::vector<std::pair<std::uintptr_t, int>> cases = {
      {1, 1}, {5, 5}, {9, 9}, {10, 0}, {11, 11}, {12, 10}, {23, 13}, {24, 14}, {13, -1}, {25, -1}, {26, -1}, {0, -1}};
  for (auto [code, index] : cases) EXPECT_EQ(games_key_index(code), index) << code;
}

// Empties the event ring as it reads, so a bare call also serves to discard events before the step
// under test.
std::vector<std::uint16_t> raised() {
  std::vector<std::uint16_t> out;
  for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next()) out.push_back(c);
  return out;
}

TEST(GamesAppl, TheLevelChooserKeepsToOneAndTheLevelCount) {
  ASSERT_EQ(PhoneHeapCreate(), 1) << "the windows take phone-heap blocks";
  gfx_init();
  win_reset();
  // The handler table is in state order, so the state number less APPL_GAMES_FIRST is its index.
  const ApplHandler chooser = games_appl_handlers()[159 - APPL_GAMES_FIRST];
  UiEventRing = {};
  // Level 1 of 3 is set before the chooser is entered.
  games_level_chooser_set(1, 3);
  chooser(APPL_ENTER);
  // Drops whatever entering raised, so the next comparison sees the key's own events.
  raised();
  EXPECT_EQ(chooser(870), UI_EVENT_NONE);
  EXPECT_EQ(GamesAppl.level_shown, 1) << "no level below 1";
  EXPECT_EQ(raised(), std::vector<std::uint16_t>{411}) << "the error tone";
  // Two steps go from level 1 to 3; the third must leave 3 and raise one 411.
  chooser(871);
  chooser(871);
  raised();
  chooser(871);
  EXPECT_EQ(GamesAppl.level_shown, 3);
  EXPECT_EQ(raised(), std::vector<std::uint16_t>{411}) << "none above the count";
  win_reset();
  PhoneHeapDestroy();
}

TEST(GamesAppl, AServiceIdOfTwelveCharactersKeepsItsFirstTen) {
  // Static storage lets the hooks below use the map without a capture.
  static std::map<std::uint16_t, std::vector<std::uint8_t>> store;
  GamesHooks saved = games_hooks();
  games_hooks().record_read = [](std::uint16_t i, std::uint8_t* out, std::size_t max, std::size_t* size) {
    auto it = store.find(i);
    if (it == store.end()) return false;
    *size = it->second.size();
    // A record larger than the caller's room is not copied, but its size is still reported.
    if (*size <= max) std::copy(it->second.begin(), it->second.end(), out);
    return true;
  };
  games_hooks().record_write = [](std::uint16_t i, const std::uint8_t* d, std::size_t n) {
    store[i].assign(d, d + n);
    return true;
  };
  // Makes the next load read through the hooks just installed.
  GamesDir.loaded = false;
  ASSERT_TRUE(games_dir_load());
  games_dir_setup();
  const Ucs2Char id[13] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 0};
  EXPECT_EQ(games_request(3, 0, id), 1u);
  std::array<std::uint8_t, GAMES_SETTINGS_BYTES> s{};
  ASSERT_TRUE(games_settings_read(&s));
  // Characters lie two bytes apart: byte 22 holds the tenth, and byte 24, where 'K' would fall,
  // must be 0.
  EXPECT_EQ(s[4 + 2 * 9], 'J');
  EXPECT_EQ(s[4 + 2 * 10], 0) << "ended after ten";
  games_dir_free();
  games_hooks() = saved;
}

}  // namespace
