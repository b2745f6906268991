// Scripted runs of the crawler on the stepped tick: wrap-around, the tail cell, the grace tick,
// keys, points for food and bonus, and a field filled along a closed path.
#include "games/crawler/crawler_play.h"

#include <gtest/gtest.h>

#include <vector>

#include "games/engine/games_hooks.h"
#include "port/byte_order.h"

namespace {

std::uint32_t g_next = 0;
std::uint32_t counting_random() { return g_next++; }
std::uint32_t zero_random() { return 0; }

class CrawlerPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = games_hooks().random;
    g_next = 0;
    games_hooks().random = counting_random;
  }
  void TearDown() override { games_hooks().random = saved_; }
  std::uint32_t (*saved_)() = nullptr;
};

CrawlerCell cell(int x, int y) { return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)}; }

TEST_F(CrawlerPlayTest, TheFieldAndTheStartingCrawler) {
  EXPECT_EQ(crawler_field_columns(96), CRAWLER_COLUMNS);
  EXPECT_EQ(crawler_field_rows(65), CRAWLER_ROWS);
  const int periods[] = {660, 480, 380, 300, 230, 180, 140, 110, 90};
  for (int level = 1; level <= 9; ++level) EXPECT_EQ(crawler_speed_period(level), periods[level - 1]);
  CrawlerPlay p;
  crawler_start(p, cell(3, 4), 1);
  EXPECT_EQ(crawler_length(p), 7);
  EXPECT_EQ(p.tail, cell(4, 4));
  EXPECT_EQ(p.head, cell(10, 4));
  EXPECT_FALSE(crawler_grid_get(p, cell(3, 4))) << "the start cell is free again";
  for (int x = 4; x <= 10; ++x) EXPECT_TRUE(crawler_grid_get(p, cell(x, 4)));
}

TEST_F(CrawlerPlayTest, WrapsAroundBothWays) {
  games_hooks().random = zero_random;  // food in the first free cell, far from the path
  CrawlerPlay p;
  crawler_start(p, cell(14, 5), 1);
  p.food = cell(20, 10);
  ASSERT_EQ(p.head, cell(21, 5));
  crawler_tick(p);
  crawler_tick(p);
  EXPECT_EQ(p.head, cell(0, 5)) << "right from column 22 enters column 0";
  crawler_key(p, 2);
  for (int i = 0; i < 6; ++i) crawler_tick(p);
  EXPECT_EQ(p.head, cell(0, 12)) << "up from row 0 enters row 12";
  crawler_key(p, 4);
  crawler_tick(p);
  EXPECT_EQ(p.head, cell(22, 12)) << "left from column 0";
  crawler_key(p, 8);
  crawler_tick(p);
  EXPECT_EQ(p.head, cell(22, 0)) << "down from row 12";
  EXPECT_EQ(p.move_state, CRAWLER_MOVING);
  EXPECT_EQ(crawler_length(p), 7);
}

// A crawler of four round a square, its head about to enter the tail's cell.
CrawlerPlay square(bool grow) {
  CrawlerPlay p;
  p.running = true;
  p.level = 1;
  const CrawlerCell cells[] = {cell(5, 5), cell(6, 5), cell(6, 6), cell(5, 6)};
  for (std::size_t i = 0; i < 4; ++i) {
    p.ring[i] = cells[i];
    crawler_grid_set(p, cells[i], true);
  }
  p.tail_index = 0;
  p.head_index = 3;
  p.tail = cells[0];
  p.head = cells[3];
  p.direction = p.previous = p.requested = CRAWLER_UP;
  p.food = cell(20, 10);
  p.grow = grow;
  return p;
}

TEST_F(CrawlerPlayTest, TheTailCellIsFreeUnlessTheCrawlerJustAte) {
  CrawlerPlay p = square(false);
  crawler_tick(p);
  EXPECT_EQ(p.head, cell(5, 5));
  EXPECT_EQ(p.move_state, CRAWLER_MOVING);
  EXPECT_EQ(crawler_length(p), 4);
  EXPECT_TRUE(crawler_grid_get(p, cell(5, 5)));
  p = square(true);
  crawler_tick(p);
  EXPECT_EQ(p.head, cell(5, 6)) << "blocked: the tail stays after eating";
  EXPECT_EQ(p.move_state, CRAWLER_BLOCKED);
}

TEST_F(CrawlerPlayTest, TheGraceTickThenACrash) {
  for (bool turn : {true, false}) {
    CrawlerPlay p;
    crawler_grid_set(p, cell(12, 3), true);  // a wall ahead
    crawler_start(p, cell(4, 3), 2);
    p.food = cell(0, 12);
    ASSERT_EQ(p.head, cell(11, 3));
    crawler_tick(p);
    EXPECT_EQ(p.move_state, CRAWLER_BLOCKED);
    EXPECT_EQ(p.period, 100);
    EXPECT_EQ(p.head, cell(11, 3)) << "no move on the blocked step";
    if (turn) {
      crawler_key(p, 2);
      crawler_tick(p);
      EXPECT_EQ(p.head, cell(11, 2)) << "the turn within the grace tick saves it";
      EXPECT_EQ(p.move_state, CRAWLER_MOVING);
      EXPECT_EQ(p.period, crawler_speed_period(2));
      continue;
    }
    crawler_tick(p);
    EXPECT_EQ(p.move_state, CRAWLER_CRASHED);
    EXPECT_EQ(p.tone, 4001u);
    EXPECT_EQ(p.vibrate, 1);
    crawler_tick(p);
    EXPECT_TRUE(p.blink);
    EXPECT_TRUE(p.discard);
    EXPECT_EQ(p.period, 500);
  }
}

TEST_F(CrawlerPlayTest, KeysAgainstTheCurrentDirection) {
  const struct {
    std::uint8_t d;
    std::uint32_t key;
    std::uint8_t want;
  } cases[] = {
      {CRAWLER_RIGHT, 4, CRAWLER_RIGHT}, {CRAWLER_RIGHT, 1, CRAWLER_UP},   {CRAWLER_UP, 10, CRAWLER_LEFT},
      {CRAWLER_UP, 13, CRAWLER_LEFT},    {CRAWLER_UP, 11, CRAWLER_RIGHT},  {CRAWLER_LEFT, 14, CRAWLER_UP},
      {CRAWLER_DOWN, 2, CRAWLER_DOWN},   {CRAWLER_DOWN, 6, CRAWLER_RIGHT}, {CRAWLER_UP, 8, CRAWLER_UP},
      {CRAWLER_LEFT, 6, CRAWLER_LEFT},   {CRAWLER_UP, 3, CRAWLER_RIGHT},   {CRAWLER_LEFT, 3, CRAWLER_UP},
      {CRAWLER_DOWN, 7, CRAWLER_LEFT},   {CRAWLER_RIGHT, 7, CRAWLER_DOWN}, {CRAWLER_RIGHT, 9, CRAWLER_DOWN},
      {CRAWLER_DOWN, 9, CRAWLER_RIGHT},  {CRAWLER_RIGHT, 5, CRAWLER_RIGHT},
  };
  for (const auto& c : cases) {
    CrawlerPlay p;
    p.direction = p.requested = c.d;
    crawler_key(p, c.key);
    EXPECT_EQ(p.requested, c.want) << "direction " << int(c.d) << " key " << c.key;
  }
  // Several keys in one tick: each judged against the direction, the last counts.
  CrawlerPlay p;
  p.direction = p.requested = CRAWLER_RIGHT;
  crawler_key(p, 2);
  crawler_key(p, 4);
  EXPECT_EQ(p.requested, CRAWLER_UP);
}

TEST_F(CrawlerPlayTest, PointsAtLevel3ForFoodAndTheBonus) {
  CrawlerPlay p;
  crawler_start(p, cell(0, 2), 3);
  auto food_ahead = [&p] {
    p.food = crawler_step_cell(p.head, p.direction);
    crawler_tick(p);
  };
  food_ahead();
  EXPECT_EQ(p.score, 3u);
  EXPECT_EQ(p.countdown, 4);
  EXPECT_TRUE(p.grow);
  EXPECT_EQ(p.tone, 4000u);
  for (int i = 0; i < 4; ++i) food_ahead();
  EXPECT_EQ(p.score, 15u);
  EXPECT_EQ(p.countdown, 20) << "the fifth food";
  ASSERT_TRUE(p.bonus_visible);
  food_ahead();
  EXPECT_EQ(p.countdown, 19) << "food does not count while the bonus is shown; the move does";
  // Eaten on the first move after it appeared, and on the twentieth.
  for (int k : {1, 20}) {
    p.countdown = 20;
    p.bonus_visible = true;
    CrawlerCell at = p.head;
    for (int i = 0; i < k; ++i) at = crawler_step_cell(at, CRAWLER_RIGHT);
    p.bonus1 = at;
    p.bonus2 = crawler_step_cell(at, CRAWLER_RIGHT);
    p.food = cell(0, 12);
    const std::uint32_t before = p.score;
    for (int i = 0; i < k; ++i) crawler_tick(p);
    EXPECT_EQ(p.score - before, k == 1 ? 60u : 22u) << "eaten on move " << k;
    EXPECT_FALSE(p.bonus_visible);
    EXPECT_EQ(p.countdown, 0);
  }
  // Not eaten by the twentieth move: it goes.
  p.countdown = 20;
  p.bonus_visible = true;
  p.bonus1 = cell(0, 12);
  p.bonus2 = cell(1, 12);
  for (int i = 0; i < 19; ++i) crawler_tick(p);
  EXPECT_TRUE(p.bonus_visible);
  EXPECT_EQ(p.countdown, 1);
  crawler_tick(p);
  EXPECT_FALSE(p.bonus_visible);
  EXPECT_EQ(p.bonus1.x, CRAWLER_NONE);
}

TEST_F(CrawlerPlayTest, ABonusThatFindsNoPlaceLeavesNoCellsBehind) {
  games_hooks().random = zero_random;
  CrawlerPlay p;
  p.food = cell(0, 5);  // every try is in the food's column
  EXPECT_FALSE(crawler_bonus_place(p));
  EXPECT_EQ(p.bonus1.x, CRAWLER_NONE);
  EXPECT_EQ(p.bonus2.y, CRAWLER_NONE);
}

// The next cell of a closed path through all 299 cells: rows 0 to 12 snake through columns 1
// to 22, then the path wraps from (22, 12) to (0, 12) and climbs column 0 back to row 0.
CrawlerCell path_next(CrawlerCell c) {
  const int x = c.x, y = c.y;
  if (x == 0) return y == 0 ? cell(1, 0) : cell(0, y - 1);
  if (y % 2 == 0) {
    if (x < 22) return cell(x + 1, y);
    return y == 12 ? cell(0, 12) : cell(22, y + 1);
  }
  return x > 1 ? cell(x - 1, y) : cell(1, y + 1);
}

TEST_F(CrawlerPlayTest, FillingTheFieldGives100PointsAndEndsTheGame) {
  games_hooks().random = zero_random;
  CrawlerPlay p;
  crawler_start(p, cell(0, 0), 3);
  std::uint32_t last_gain = 0;
  for (int t = 0; t < 200000 && p.move_state != CRAWLER_CRASHED; ++t) {
    const CrawlerCell n = path_next(p.head);
    for (std::uint32_t k : {2u, 4u, 6u, 8u}) {
      CrawlerPlay probe = p;
      crawler_key(probe, k);
      if (crawler_step_cell(p.head, probe.requested) == n) crawler_key(p, k);
    }
    const std::uint32_t before = p.score;
    crawler_tick(p);
    if (p.score != before) last_gain = p.score - before;
    ASSERT_NE(p.move_state, CRAWLER_BLOCKED) << "the path never blocks, tick " << t;
  }
  ASSERT_EQ(p.move_state, CRAWLER_CRASHED);
  EXPECT_EQ(last_gain, 100u);
  EXPECT_EQ(crawler_length(p), CRAWLER_CELLS);
  for (int x = 0; x < CRAWLER_COLUMNS; ++x)
    for (int y = 0; y < CRAWLER_ROWS; ++y) EXPECT_TRUE(crawler_grid_get(p, cell(x, y)));
}

using Bytes = std::vector<std::uint8_t>;

// A saved game written from its layout: seven segments in slots 1 to 7 along row 4.
Bytes save_of_seven() {
  Bytes d(CRAWLER_SAVE_BYTES, 0);
  for (int i = 1; i <= 7; ++i) {
    d[24 + 4 * i] = static_cast<std::uint8_t>(4 * (i + 2) + 2);
    d[24 + 4 * i + 1] = 4 * 4 + 11;
    d[24 + 4 * i + 2] = i == 7 ? 6 : i == 1 ? 10 : 14;
  }
  std::uint8_t* b = d.data() + 1224;
  b[0] = 9;  // head cell
  b[1] = 4;
  b[2] = 3;  // tail cell
  b[3] = 4;
  store_le16(b + 4, 1);
  store_le16(b + 6, 7);
  store_le16(b + 8, CRAWLER_CELLS);
  b[10] = b[11] = CRAWLER_RIGHT;
  d[1236] = 11;
  d[1237] = 6;
  d[1240] = d[1241] = d[1242] = d[1243] = CRAWLER_NONE;
  d[1256] = CRAWLER_RIGHT;
  return d;
}

TEST(CrawlerSave, CorruptedSavedGamesAreRefused) {
  ASSERT_TRUE(crawler_save_check(save_of_seven().data(), CRAWLER_SAVE_BYTES));
  auto with = [](std::size_t at, std::uint8_t v) {
    Bytes d = save_of_seven();
    d[at] = v;
    return d;
  };
  auto with16 = [](std::size_t at, std::uint16_t v) {
    Bytes d = save_of_seven();
    store_le16(d.data() + at, v);
    return d;
  };
  Bytes wrapped = save_of_seven();  // a ring that wraps past the capacity is fine
  store_le16(wrapped.data() + 1228, 298);
  store_le16(wrapped.data() + 1230, 0);
  wrapped[24 + 4 * 298] = 2;
  wrapped[24 + 4 * 298 + 1] = 11;
  wrapped[24] = 6;
  wrapped[25] = 11;
  EXPECT_TRUE(crawler_save_check(wrapped.data(), CRAWLER_SAVE_BYTES));
  const struct {
    const char* what;
    Bytes d;
  } cases[] = {
      {"one byte short", Bytes(CRAWLER_SAVE_BYTES - 1, 0)},
      {"head index at the capacity", with16(1230, CRAWLER_CELLS)},
      {"tail index past the ring", with16(1228, 400)},
      {"capacity 0", with16(1232, 0)},
      {"capacity above the ring", with16(1232, 301)},
      {"a segment in column 23", with(24 + 4 * 3, 4 * 23 + 2)},
      {"a segment between cells", with(24 + 4 * 3 + 1, 12)},
      {"a segment in row 13", with(24 + 4 * 3 + 1, 4 * 13 + 11)},
      {"a segment frame of 28", with(24 + 4 * 3 + 2, 28)},
      {"the head outside the field", with(1224, 23)},
      {"direction 4", with(1234, 4)},
      {"requested direction 7", with(1256, 7)},
      {"move state 3", with(1249, 3)},
      {"food in column 40", with(1236, 40)},
      {"a bonus countdown of 21", with(1253, 21)},
  };
  for (const auto& c : cases) EXPECT_FALSE(crawler_save_check(c.d.data(), c.d.size())) << c.what;
}

TEST(CrawlerSave, TheScoreRecordKeepsTheBestPerMaze) {
  std::array<std::uint8_t, CRAWLER_SCORES_BYTES> r{};
  auto word = [&r](std::size_t n) { return load_le32(r.data() + 4 * n); };
  EXPECT_TRUE(crawler_record_update(&r, 40, 2, 0, 9));
  EXPECT_EQ(word(6), 40u);
  EXPECT_FALSE(crawler_record_update(&r, 30, 2, 0, 9)) << "below the best";
  EXPECT_EQ(word(6), 40u);
  EXPECT_EQ(word(0), 30u);
  EXPECT_EQ(word(1), 1u);
  EXPECT_EQ(word(2), 2u);
  EXPECT_EQ(word(3), 9u);
  // Downloaded mazes: the bests belong to one challenge id.
  EXPECT_TRUE(crawler_record_update(&r, 12, 7, 555, 1));
  EXPECT_EQ(word(12), 12u);
  EXPECT_EQ(word(10), 555u);
  EXPECT_EQ(word(1), 555u);
  EXPECT_FALSE(crawler_record_update(&r, 11, 7, 555, 1));
  EXPECT_TRUE(crawler_record_update(&r, 5, 7, 777, 1)) << "another challenge starts afresh";
  EXPECT_EQ(word(12), 5u);
  EXPECT_EQ(word(10), 777u);
}

TEST(CrawlerMazes, WallsFillTheirCellsAndADiagonalIsSkipped) {
  const struct {
    std::size_t maze;
    int walls, cells;  // cells counted by hand, shared corners once
  } cases[] = {{0, 0, 0}, {1, 4, 2 * 23 + 2 * 11}, {3, 4, 7 + 7 + 9 + 9}, {5, 8, 2 + 3 + 15 + 11 + 10 + 5 + 23 + 6 - 4}};
  for (const auto& c : cases) {
    CrawlerPlay p;
    EXPECT_EQ(crawler_walls_draw(p, crawler_built_in_maze(c.maze)), c.walls) << "maze " << c.maze;
    int set = 0;
    for (int x = 0; x < CRAWLER_COLUMNS; ++x)
      for (int y = 0; y < CRAWLER_ROWS; ++y) set += crawler_grid_get(p, cell(x, y));
    EXPECT_EQ(set, c.cells) << "maze " << c.maze;
    const CrawlerMaze& m = crawler_built_in_maze(c.maze);
    EXPECT_FALSE(crawler_grid_get(p, cell(m.start_x, m.start_y))) << "maze " << c.maze;
  }
}

TEST(CrawlerMazes, TheBorderMazeStopsTheWrap) {
  CrawlerPlay p;
  crawler_walls_draw(p, crawler_built_in_maze(1));
  crawler_start(p, cell(4, 7), 1);
  p.food = cell(1, 1);
  for (int i = 0; i < 10; ++i) crawler_tick(p);
  EXPECT_EQ(p.head, cell(21, 7));
  crawler_tick(p);
  EXPECT_EQ(p.move_state, CRAWLER_BLOCKED);
  crawler_tick(p);
  EXPECT_EQ(p.move_state, CRAWLER_CRASHED);
}

}  // namespace
