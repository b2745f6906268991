// Link5 behind its callback and the engine: saved games and challenge blobs as they come back
// from persistent memory or a download, the cursor's wrap, and a move of each side.
#include "games/link5/link5_game.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <tuple>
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

// The saved game's board, written here from the layout: column x in bytes 4x to 4x + 3, cell y
// in the pair at bits 7 - 2(y mod 4) and 6 - 2(y mod 4) of byte 4x + y / 4.
Bytes packed(const std::vector<std::tuple<int, int, int>>& stones) {
  Bytes b(LINK5_BOARD_BYTES, 0);
  // A stone of code 2 at (1, 5) goes to byte 4 + 5 / 4 = 5, shifted left by 6 - 2 * (5 % 4) = 4,
  // so it adds 0x20. The OR keeps the other three cells of the byte, but listing one cell with
  // both 1 and 2 would merge into the refused 3.
  for (auto [x, y, v] : stones) b[4 * x + y / 4] |= static_cast<std::uint8_t>(v << (6 - 2 * (y % 4)));
  return b;
}

// With a sound board and cursor the defaults give a save that passes link5_save_check, so a case
// names only the value it spoils.
Bytes saved(const Bytes& board, int cx, int cy, int level = 1, int rule = 0, int turn = 1, int challenge = 0) {
  Bytes s = board;
  s.resize(LINK5_SAVE_BYTES);
  // Cursor x is the low half of the word and y the high half: 7, 7 is stored as 07 00 07 00 in
  // bytes 60 to 63.
  store_le32(s.data() + 60, static_cast<std::uint32_t>(cx) | static_cast<std::uint32_t>(cy) << 16);
  s[64] = static_cast<std::uint8_t>(level);
  s[65] = static_cast<std::uint8_t>(rule);
  s[66] = static_cast<std::uint8_t>(turn);
  s[67] = static_cast<std::uint8_t>(challenge);
  return s;
}

// The length counts characters, not bytes, and each character takes two bytes, high byte first.
// The high byte is fixed at zero, so names must be plain ASCII; "Pack" takes 9 bytes.
void put_name(Bytes& b, const char* name) {
  b.push_back(static_cast<std::uint8_t>(std::strlen(name)));
  for (const char* p = name; *p; ++p) {
    b.push_back(0);
    b.push_back(static_cast<std::uint8_t>(*p));
  }
}

// A challenge blob, big-endian: name, id, type, two board names, four cursors, two boards.
Bytes challenge(int cx0, int cy0, const Bytes& board0, const Bytes& board1, std::uint32_t id = 2) {
  Bytes b;
  put_name(b, "Pack");
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
  b.push_back(0);
  put_name(b, "First");
  put_name(b, "Second");
  // The second board's cursor stays at 7, 7, so cases can spoil only the first. The whole blob is
  // 9 + 4 + 1 + 11 + 13 + 8 + 120 = 166 bytes.
  for (int v : {cx0, cy0, 7, 7}) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
  }
  b.insert(b.end(), board0.begin(), board0.end());
  b.insert(b.end(), board1.begin(), board1.end());
  return b;
}

// The packed bytes are compared with packed(), which works out the layout separately, because a
// round trip alone would not notice a mistake that packing and unpacking share.
TEST(Link5Data, TheBoardPacksAsItsLayoutSays) {
  Link5Board board{};
  board[static_cast<std::size_t>(link5_index(0, 0))] = LINK5_PLAYER;
  board[static_cast<std::size_t>(link5_index(1, 5))] = LINK5_COMPUTER;
  board[static_cast<std::size_t>(link5_index(14, 14))] = LINK5_PLAYER;
  board[static_cast<std::size_t>(link5_index(3, 3))] = LINK5_NEAR;  // marks are not stones
  Bytes out(LINK5_BOARD_BYTES);
  link5_board_pack(board, out.data());
  EXPECT_EQ(out, packed({{0, 0, 1}, {1, 5, 2}, {14, 14, 1}}));
  Link5Board back{};
  ASSERT_TRUE(link5_board_unpack(out.data(), &back));
  EXPECT_EQ(back[static_cast<std::size_t>(link5_index(1, 5))], LINK5_COMPUTER);
  EXPECT_EQ(back[static_cast<std::size_t>(link5_index(3, 3))], LINK5_EMPTY);
}

TEST(Link5Data, CorruptedSavedGamesAndChallengesAreRefused) {
  const Bytes board = packed({{7, 7, 1}, {8, 7, 2}});
  Bytes bad_cell = board;
  // Byte 10 holds cells 8 to 11 of column 2, so this spoils the empty cell (2, 8) and leaves both
  // stones as they were.
  bad_cell[10] |= 0xC0;  // a pair of 3
  // The unspoiled save must pass first, or the refusals below would not show that the one changed
  // value caused them.
  ASSERT_TRUE(link5_save_check(saved(board, 7, 7).data(), LINK5_SAVE_BYTES));
  struct SaveCase {
    const char* what;
    Bytes data;
  };
  Bytes short_save = saved(board, 7, 7);
  short_save.pop_back();
  Bytes long_save = saved(board, 7, 7);
  long_save.push_back(0);
  const std::vector<SaveCase> saves = {
      {"one byte short", short_save},       {"one byte long", long_save},
      {"cursor x of 15", saved(board, 15, 7)}, {"cursor y of 255", saved(board, 7, 255)},
      {"a cell code of 3", saved(bad_cell, 7, 7)}, {"level 0", saved(board, 7, 7, 0)},
      {"rule 2", saved(board, 7, 7, 1, 2)},  {"turn 3", saved(board, 7, 7, 1, 0, 3)},
  };
  for (const auto& c : saves) EXPECT_FALSE(link5_save_check(c.data.data(), c.data.size())) << c.what;

  Link5Challenge parsed;
  const Bytes good = challenge(6, 7, board, board);
  ASSERT_TRUE(link5_challenge_parse(good.data(), good.size(), &parsed));
  EXPECT_EQ(parsed.id, 2u);
  EXPECT_EQ(parsed.cursor_x[0], 6);
  Bytes cut = good;
  cut.pop_back();
  Bytes longer = good;
  longer.push_back(0);
  // Byte 0 is the length of the first name. 200 characters would take 400 bytes, more than the 166
  // of the whole blob.
  Bytes name_past_end = good;
  name_past_end[0] = 200;
  const std::vector<SaveCase> blobs = {
      {"cursor x of 15", challenge(15, 7, board, board)},
      {"cursor y of 255", challenge(6, 255, board, board)},
      {"a bad cell code", challenge(6, 7, board, bad_cell)},
      {"a board of 59 bytes", cut},
      {"a byte after the boards", longer},
      {"a name longer than the data", name_past_end},
      {"nothing", {}},
  };
  for (const auto& c : blobs) EXPECT_FALSE(link5_challenge_parse(c.data.data(), c.data.size(), &parsed)) << c.what;
}

auto& g_store = games_test::records();
using games_test::other_game;

// Runs Link5 inside the real engine with test hooks. The engine's state is global, so SetUp clears
// what an earlier test left before it installs the table, and TearDown releases it again. Tests
// then drive the game through games_command and look at it through link5_view.
class Link5Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = games_hooks();
    games_test::quiet_hooks_install();
    GamesHooks& h = games_hooks();
    // A constant random value keeps the computer's choices the same from run to run.
    h.random = [] { return std::uint32_t{0}; };
    gfx_screen_create();
    games_engine_release();
    GamesDir.loaded = false;
    // Link5 is the fifth entry, which is why the game index below and the block offsets in the
    // helpers are 4. Moving it in the table means changing them all.
    games_table_set({other_game, other_game, other_game, other_game, link5_callback});
    ASSERT_EQ(games_command(5, 0), 1u);
    Games.game_index = 4;
    Games.item_index = 0;
    Games.mode = 1;
  }
  void TearDown() override {
    games_command(3, 0);
    games_engine_release();
    games_menu_free();
    GamesDir.loaded = false;
    // The hooks go back last, so that the clean-up calls above still run on the test hooks.
    games_hooks() = saved_;
  }
  // Puts a saved game in place as a previous game would have left it.
  void store_saved(const Bytes& s) {
    ASSERT_TRUE(games_dir_load());
    ASSERT_TRUE(games_slot_write(games_block_offset(4) + GAMES_BLOCK_SAVE, s.data(), s.size()));
    // Three pairs of little-endian 32-bit words, 8 bytes a pair: (1, 1), (2, 1) and (3, 1).
    std::vector<std::uint8_t> values(24);
    const std::uint32_t pairs[3][2] = {{1, 1}, {2, 1}, {3, 1}};
    for (int i = 0; i < 3; ++i) {
      store_le32(values.data() + 8 * i, pairs[i][0]);
      store_le32(values.data() + 8 * i + 4, pairs[i][1]);
    }
    ASSERT_TRUE(games_slot_write(games_block_offset(4) + GAMES_BLOCK_VALUES, values.data(), values.size()));
    games_dir_store();
    games_dir_free();
  }
  // Reads the stored save back through the engine and passes it on as command data, with its size
  // as the argument. The directory is loaded only for the read and freed again before the command
  // runs.
  std::uint32_t continue_game() {
    Bytes s;
    games_dir_load();
    games_saved_game_read(&s);
    games_dir_store();
    games_dir_free();
    Games.command_arg = static_cast<std::uint32_t>(s.size());
    Games.command_data = s;
    Games.has_command_data = true;
    return games_command(13, 0);
  }
  GamesHooks saved_;
};

TEST_F(Link5Engine, ASavedGameWithABadCellShowsNoContinueAndIsDropped) {
  Bytes board = packed({{7, 7, 1}});
  // Sets cells 0 to 3 of column 0 to the refused code 3. The sound save stored afterwards goes
  // through the same helper, so the refusal must come from the cells and not from how the save was
  // put in place.
  board[0] = 0xFF;
  store_saved(saved(board, 7, 7));
  EXPECT_FALSE(games_continue_available());
  store_saved(saved(packed({{7, 7, 1}}), 7, 7));
  EXPECT_TRUE(games_continue_available()) << "a sound one is offered";
}

TEST_F(Link5Engine, CursorLeftFromTheEdgeWrapsToTheFirstFreeCellFromTheOtherSide) {
  // The cursor starts at x 0 and the stones fill x 10 to 14 of its row. A step left wraps to 14,
  // which is taken, and passes on to 9, the first free cell.
  store_saved(saved(packed({{10, 4, 1}, {11, 4, 2}, {12, 4, 1}, {13, 4, 2}, {14, 4, 1}}), 0, 4));
  ASSERT_EQ(continue_game(), 1u);
  ASSERT_EQ(Games.state, GAMES_PLAYING);
  games_command(2, 4);
  EXPECT_EQ(link5_view().cursor_x, 9);
  EXPECT_EQ(link5_view().cursor_y, 4);
}

TEST_F(Link5Engine, ThePlayersStoneThenTheComputersOnTheNextKey) {
  Games.command_arg = 1;
  ASSERT_EQ(games_command(10, 0), 1u);
  ASSERT_EQ(Games.state, GAMES_PLAYING);
  games_command(2, 5);
  // The view's board is a pointer and its other members are copies. The count after the second key
  // therefore reads the live board through v, while the turn has to come from a fresh
  // link5_view().
  const Link5View v = link5_view();
  EXPECT_EQ((*v.board)[static_cast<std::size_t>(link5_index(7, 7))], LINK5_PLAYER);
  EXPECT_EQ(v.turn, LINK5_COMPUTER);
  games_command(2, 6);
  int computer = 0;
  for (int i = 0; i < LINK5_CELLS; ++i) computer += (*v.board)[static_cast<std::size_t>(i)] == LINK5_COMPUTER;
  EXPECT_EQ(computer, 1);
  EXPECT_EQ(link5_view().turn, LINK5_PLAYER);
}

TEST_F(Link5Engine, ARefusedChallengeAnswers0AndStoresNothing) {
  const Bytes board = packed({{7, 7, 1}});
  const Bytes bad = challenge(15, 7, board, board);
  GameChallengeRecord r{LINK5_GAME_ID, 0, static_cast<std::uint32_t>(bad.size()), bad.data()};
  ASSERT_TRUE(games_dir_load());
  // The refused blob goes first, while the slot is still empty, so a size of 0 shows that nothing
  // was written. The same record with a sound blob is then accepted.
  EXPECT_EQ(games_engine_dispatch(GAME_CMD_CHALLENGE, 0, &r), 0u);
  EXPECT_EQ(games_slot_size(games_block_offset(4) + GAMES_BLOCK_CHALLENGES), 0);
  const Bytes good = challenge(6, 7, board, board);
  GameChallengeRecord ok{LINK5_GAME_ID, 0, static_cast<std::uint32_t>(good.size()), good.data()};
  EXPECT_EQ(games_engine_dispatch(GAME_CMD_CHALLENGE, 0, &ok), 1u);
  EXPECT_EQ(games_slot_size(games_block_offset(4) + GAMES_BLOCK_CHALLENGES), good.size());
  EXPECT_EQ(Games.games[4]->items[0].options[1].dynamic_values.size(), 2u) << "both boards offered";
  games_dir_store();
  games_dir_free();
}

}  // namespace

namespace {

// The demonstrations run themselves on ticks: the first ends with the player's five, the third
// with a double three that the professional rule forbids.
TEST_F(Link5Engine, TheFirstDemonstrationEndsInAFiveTheThirdInAForbiddenDoubleThree) {
  // Each pair is a demonstration number and the result code expected at its end. Both run in one
  // engine, so the second also relies on the first having returned to the menu.
  for (auto [n, result] : {std::pair{1u, 2}, {3u, 3}}) {
    Games.command_arg = n;
    ASSERT_EQ(games_command(9, 0), 1u);
    ASSERT_EQ(Games.state, GAMES_VIEWING);
    // The limit of 400 ticks makes a demonstration that never finishes fail the test instead of
    // hanging it.
    for (int t = 0; t < 400 && !link5_view().over; ++t) games_command(0, 0);
    EXPECT_TRUE(link5_view().over) << "demonstration " << n;
    EXPECT_EQ(link5_view().result, result) << "demonstration " << n;
    // Starts at a value other than 2 so that the loop sends at least one tick; the answer 2
    // reports that the game has ended.
    std::uint32_t status = 1;
    for (int t = 0; t < 400 && status != 2; ++t) status = games_command(0, 0);
    EXPECT_EQ(status, 2u) << "demonstration " << n << " ends the game";
    EXPECT_EQ(Games.state, GAMES_MENU);
  }
}

}  // namespace
