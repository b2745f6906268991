// The Games entry of the main menu down to a game of Link5: the title, a new game, the
// cursor moved and a stone placed by keys, the game left and continued. The main menu's frame
// comes from tools/images/golden_frames.py; the Link5 frames from tools/games/golden_link5.py,
// which composes them from the art of data/games and the game's layout; the pinball frames
// likewise from tools/games/golden_pinball.py, the shooter's from tools/games/golden_shooter.py
// (the level pack's source gives its terrain). A frame whose exact tick the test cannot choose
// (the launch, the shooter's play) is one of a run of frames, one per tick it may show at, that
// the build composes on the games' test seed. The crawler frames come from
// tools/games/golden_crawler.py, all but the food, which the test finds. The games run on a
// fixed seed of their own. The sowing frames come from tools/games/golden_sowing.py.
#include <algorithm>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/emulator/remote_screen.h"

namespace {

constexpr std::uint8_t KEY_DOWN = 23, KEY_SELECT = 25, KEY_BACK = 26, KEY_1 = 1, KEY_4 = 4, KEY_5 = 5, KEY_6 = 6, KEY_8 = 8;

class Games : public remote_screen::RemoteScreen {
 protected:
  void SetUp() override {
    emu_.set_env("Z7K4_GAMES_SEED", std::to_string(Z7K4_GAMES_TEST_SEED));
    RemoteScreen::SetUp();
  }
  // Whether a frame is the golden one with the crawler's food (a plus of five pixels) added at
  // the corner of one of the field's cells.
  static bool golden_with_food(const std::string& got, const std::string& golden) {
    if (got.size() != golden.size() || golden.empty()) return false;
    int x0 = 96, y0 = 65, n = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (got[i] == golden[i]) continue;
      if (got[i] != '1') return false;
      x0 = std::min(x0, static_cast<int>(i % 96));
      y0 = std::min(y0, static_cast<int>(i / 96));
      ++n;
    }
    if (n != 5 || x0 < 2 || (x0 - 2) % 4 != 0 || y0 < 11 || (y0 - 11) % 4 != 0 || x0 + 2 >= 96 || y0 + 2 >= 65) return false;
    auto at = [&](int dx, int dy) { return got[static_cast<std::size_t>((y0 + dy) * 96 + x0 + dx)] == '1'; };
    return at(1, 0) && at(0, 1) && at(1, 1) && at(2, 1) && at(1, 2);
  }
  // Frames until one shows one of the golden pictures with the food; the name it showed.
  ::testing::AssertionResult frame_with_food(const std::vector<std::string>& names, std::string* shown = nullptr) {
    std::vector<std::string> goldens;
    for (const std::string& n : names)
      goldens.push_back(remote_screen::pixels_of(
          remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (n + ".pbm"))));
    std::string last;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30); std::chrono::steady_clock::now() < until;) {
      auto r = receive(std::chrono::milliseconds(200));
      if (!r || r->kind != Record::kFrame) continue;
      last = RemoteUiClient::frame_to_pbm(r->frame);
      const std::string bits = remote_screen::pixels_of(last);
      for (std::size_t i = 0; i < names.size(); ++i)
        if (golden_with_food(bits, goldens[i])) {
          if (shown != nullptr) *shown = names[i];
          return ::testing::AssertionSuccess();
        }
    }
    const auto actual = std::filesystem::current_path() / (names[0] + ".actual.pbm");
    std::ofstream(actual) << last;
    return ::testing::AssertionFailure() << "no frame matched " << names[0] << " and the food; the last is in " << actual;
  }
  // A press held until the screen changes (screens whose frames are not composed here).
  ::testing::AssertionResult step(std::uint8_t k) {
    std::string err;
    while (receive(std::chrono::milliseconds(50))) {
    }
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    bool changed = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !changed && std::chrono::steady_clock::now() < until;) {
      auto r = receive(std::chrono::milliseconds(200));
      changed = r && r->kind == Record::kFrame;
    }
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    if (!changed) return ::testing::AssertionFailure() << "the screen did not change after key " << int(k);
    return ::testing::AssertionSuccess();
  }
  // Frames until one differs from the golden picture (a screen that ends by itself).
  ::testing::AssertionResult frame_leaves(const std::string& name) {
    const std::string golden = remote_screen::pixels_of(
        remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60); std::chrono::steady_clock::now() < until;) {
      auto r = receive(std::chrono::milliseconds(500));
      if (r && r->kind == Record::kFrame && remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)) != golden)
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the screen stayed " << name;
  }
  // The images of a run of plain PBMs (one golden frame each), as pixel strings.
  static std::vector<std::string> frames_of(const std::filesystem::path& path) {
    const std::string text = remote_screen::read_file(path);
    std::vector<std::string> out;
    for (std::size_t at = text.find("P1"); at != std::string::npos;) {
      const std::size_t next = text.find("P1", at + 2);
      out.push_back(remote_screen::pixels_of(text.substr(at, next == std::string::npos ? std::string::npos : next - at)));
      at = next;
    }
    return out;
  }
  // Frames until one is among the goldens (a screen whose exact tick the test cannot choose).
  ::testing::AssertionResult frame_among(const std::vector<std::string>& goldens, const std::string& name) {
    if (goldens.empty() || std::find(goldens.begin(), goldens.end(), std::string()) != goldens.end())
      return ::testing::AssertionFailure() << "no golden frames " << name;
    std::string last;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30); std::chrono::steady_clock::now() < until;) {
      auto r = receive(std::chrono::milliseconds(200));
      if (!r || r->kind != Record::kFrame) continue;
      last = RemoteUiClient::frame_to_pbm(r->frame);
      if (std::find(goldens.begin(), goldens.end(), remote_screen::pixels_of(last)) != goldens.end())
        return ::testing::AssertionSuccess();
    }
    const auto actual = std::filesystem::current_path() / (name + ".actual.pbm");
    std::ofstream(actual) << last;
    return ::testing::AssertionFailure() << "no frame was one of the " << goldens.size() << " of " << name
                                         << "; the last is in " << actual;
  }
  // Frames until one is none of the goldens (a screen that ends by itself).
  ::testing::AssertionResult frame_not_among(const std::vector<std::string>& goldens) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60); std::chrono::steady_clock::now() < until;) {
      auto r = receive(std::chrono::milliseconds(500));
      if (r && r->kind == Record::kFrame &&
          std::find(goldens.begin(), goldens.end(), remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame))) ==
              goldens.end())
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the screen stayed";
  }
  // A game key: the game acts when the key is released, so the press is held well past the
  // debounce (a few kernel ticks) and the frame is awaited after the release.
  ::testing::AssertionResult game_key(std::uint8_t k, const std::string& then) {
    std::string err;
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    return frame_becomes(then);
  }
};

TEST_F(Games, Link5IsPlayedFromTheGamesMenuLeftAndContinued) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
  for (const char* f : {"menu_main_2", "menu_main_3", "menu_main_4", "menu_main_5"}) ASSERT_TRUE(key(KEY_DOWN, f));
  ASSERT_TRUE(step(KEY_SELECT)) << "the games menu";
  ASSERT_TRUE(step(KEY_SELECT)) << "the game list";
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(step(KEY_DOWN));
  ASSERT_TRUE(step(KEY_SELECT)) << "Link5's title";
  ASSERT_TRUE(frame_becomes("link5_title_final")) << "the title ends on its final picture";
  ASSERT_TRUE(frame_leaves("link5_title_final")) << "and then gives way to the game menu by itself";
  ASSERT_TRUE(key(KEY_SELECT, "link5_new_game")) << "new game: the board, the cursor at (7, 7)";
  ASSERT_TRUE(game_key(KEY_4, "link5_cursor_6_7"));
  ASSERT_TRUE(game_key(KEY_5, "link5_stone_6_7")) << "the stone placed, the computer's turn";
  ASSERT_TRUE(step(KEY_SELECT)) << "left: the game menu, now with continue";
  ASSERT_TRUE(key(KEY_SELECT, "link5_stone_6_7")) << "continued: the same board";
  ASSERT_TRUE(step(KEY_SELECT)) << "left again";
  ASSERT_TRUE(step(KEY_BACK)) << "the game list";
  ASSERT_TRUE(step(KEY_BACK)) << "the games menu";
  EXPECT_TRUE(key(KEY_BACK, "menu_main_5")) << "back in the main menu at its Games entry";
}

TEST_F(Games, PinballIsStartedFromTheGamesMenuAndPlayedByKeys) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
  for (const char* f : {"menu_main_2", "menu_main_3", "menu_main_4", "menu_main_5"}) ASSERT_TRUE(key(KEY_DOWN, f));
  ASSERT_TRUE(step(KEY_SELECT)) << "the games menu";
  ASSERT_TRUE(step(KEY_SELECT)) << "the game list";
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(step(KEY_DOWN));
  ASSERT_TRUE(step(KEY_SELECT)) << "pinball's title";
  ASSERT_TRUE(frame_becomes("pinball_title")) << "the title with the ball and sparks gone";
  ASSERT_TRUE(frame_leaves("pinball_title")) << "the title ends by itself";
  ASSERT_TRUE(key(KEY_SELECT, "pinball_first_play")) << "new game: table 2, the ball on the plunger";
  ASSERT_TRUE(key(KEY_1, "pinball_flipper_up")) << "key 1 held: the left flipper up";
  ASSERT_TRUE(frame_becomes("pinball_first_play")) << "and down again once let go";
  ASSERT_TRUE(key(KEY_5, "pinball_plunger_pulled")) << "key 5 held: the plunger pulled to full power";
  std::vector<std::string> launched = frames_of(std::filesystem::path(Z7K4_GAME_RUNS_DIR) / "pinball_launched.pbm");
  ASSERT_EQ(launched.size(), 15u);
  launched.erase(launched.begin());
  EXPECT_TRUE(frame_among(launched, "pinball_launched")) << "let go: the ball shot up the lane, the view following it";
}

TEST_F(Games, CrawlerIsStartedFromTheGamesMenuAndSteeredByKeys) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
  for (const char* f : {"menu_main_2", "menu_main_3", "menu_main_4", "menu_main_5"}) ASSERT_TRUE(key(KEY_DOWN, f));
  ASSERT_TRUE(step(KEY_SELECT)) << "the games menu";
  ASSERT_TRUE(step(KEY_SELECT)) << "the game list, the crawler first";
  ASSERT_TRUE(step(KEY_SELECT)) << "the crawler's title";
  ASSERT_TRUE(frame_becomes("crawler_title_end")) << "the title's animation ends on its last picture";
  ASSERT_TRUE(frame_leaves("crawler_title_end")) << "and gives way to the game's menu";
  std::string err;
  ASSERT_TRUE(peer_.press(KEY_SELECT, &err)) << err;
  const auto first = frame_with_food({"crawler_first_play"});
  ASSERT_TRUE(peer_.release(KEY_SELECT, &err)) << err;
  ASSERT_TRUE(first) << "new game on the open field: seven segments right of (4, 7)";
  ASSERT_TRUE(peer_.press(KEY_8, &err)) << err;
  std::vector<std::string> turned;
  for (int r = 0; r < 6; ++r) turned.push_back("crawler_down_after_" + std::to_string(r));
  std::string shown;
  const auto down = frame_with_food(turned, &shown);
  ASSERT_TRUE(peer_.release(KEY_8, &err)) << err;
  EXPECT_TRUE(down) << "key 8 turns the crawler down, its body bent at the turn";
}

TEST_F(Games, SowingMoveByKeyEndsInTheStoreAndThePlayerGoesAgain) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
  for (const char* f : {"menu_main_2", "menu_main_3", "menu_main_4", "menu_main_5"}) ASSERT_TRUE(key(KEY_DOWN, f));
  ASSERT_TRUE(step(KEY_SELECT)) << "the games menu";
  ASSERT_TRUE(step(KEY_SELECT)) << "the game list";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(step(KEY_DOWN));
  ASSERT_TRUE(step(KEY_SELECT)) << "the sowing game's title";
  ASSERT_TRUE(frame_becomes("sowing_title_end")) << "the title slides in";
  ASSERT_TRUE(frame_leaves("sowing_title_end")) << "and gives way to the game's menu";
  ASSERT_TRUE(key(KEY_SELECT, "sowing_start")) << "new game: three seeds in every pit, the first chosen";
  ASSERT_TRUE(game_key(KEY_6, "sowing_pit_1")) << "key 6 moves the marker one pit right";
  ASSERT_TRUE(game_key(KEY_6, "sowing_pit_2"));
  ASSERT_TRUE(game_key(KEY_6, "sowing_pit_3"));
  EXPECT_TRUE(game_key(KEY_5, "sowing_again")) << "its seeds sown, the last in the store: the player again";
}

TEST_F(Games, ShooterIsStartedFromTheGamesMenuAndPlayedByKeys) {
  const std::filesystem::path dir(Z7K4_GAME_RUNS_DIR);
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
  for (const char* f : {"menu_main_2", "menu_main_3", "menu_main_4", "menu_main_5"}) ASSERT_TRUE(key(KEY_DOWN, f));
  ASSERT_TRUE(step(KEY_SELECT)) << "the games menu";
  ASSERT_TRUE(step(KEY_SELECT)) << "the game list";
  ASSERT_TRUE(step(KEY_DOWN));
  ASSERT_TRUE(step(KEY_SELECT)) << "the shooter's title";
  const std::vector<std::string> title = frames_of(dir / "shooter_title.pbm");
  ASSERT_TRUE(frame_among(title, "shooter_title")) << "the title after its moves, under the seed's stars";
  ASSERT_TRUE(frame_not_among(title)) << "the title ends by itself";
  std::string err;
  ASSERT_TRUE(peer_.press(KEY_SELECT, &err)) << err;
  const auto first = frame_among(frames_of(dir / "shooter_first_play.pbm"), "shooter_first_play");
  ASSERT_TRUE(peer_.release(KEY_SELECT, &err)) << err;
  ASSERT_TRUE(first) << "new game: the first level's dark sky, the terrain at scroll 0, the ship in its shield";
  ASSERT_TRUE(peer_.press(KEY_8, &err)) << err;
  const auto up = frame_among(frames_of(dir / "shooter_ship_up.pbm"), "shooter_ship_up");
  ASSERT_TRUE(peer_.release(KEY_8, &err)) << err;
  ASSERT_TRUE(up) << "key 8 held: the ship climbs to the top of its band";
  ASSERT_TRUE(peer_.press(KEY_1, &err)) << err;
  const auto fired = frame_among(frames_of(dir / "shooter_ship_fired.pbm"), "shooter_ship_fired");
  ASSERT_TRUE(peer_.release(KEY_1, &err)) << err;
  EXPECT_TRUE(fired) << "key 1 held: three bullets from the ship's nose, one every third tick";
}

}  // namespace
