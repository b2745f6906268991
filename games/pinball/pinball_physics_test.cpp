// The ball's motion against hand-worked cases: free fall, crossing a segment at its end
// point, a one-way flat wall, a kicker, a hole, and a step with more hits than the list holds.
#include "games/pinball/pinball_physics.h"

#include <gtest/gtest.h>

#include "games/engine/games_hooks.h"

namespace {

class PinballPhysics : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = games_hooks();
    games_hooks().random = [] { return random_value; };
    random_value = 0;
  }
  void TearDown() override { games_hooks() = saved_; }

  // A play on a table whose walls are the given polyline, with extra elements after it.
  PinballPlay play_with(std::vector<PinballPoint> walls, std::vector<PinballElement> extra = {}) {
    def_.walls = std::move(walls);
    PinballPlay p;
    p.def = &def_;
    PinballElement w;
    w.type = PB_WALLS;
    w.lit = 1;
    p.elements.push_back(w);
    for (auto& e : extra) p.elements.push_back(e);
    return p;
  }
  // Puts the ball's centre at (cx, cy) in 1/16 pixel, moving by (vx, vy) this step.
  static void ball_centre(PinballPlay& p, int cx, int cy, int vx, int vy) {
    p.x = cx - 40;
    p.y = cy + 40;
    p.vx = vx;
    p.vy = vy;
    p.nx = p.x + vx;
    p.ny = p.y + vy;
  }

  static inline std::uint32_t random_value = 0;
  PinballTableDef def_;
  GamesHooks saved_;
};

TEST_F(PinballPhysics, FreeFallGainsThreePerStepUpToTheLimit) {
  PinballPlay p = play_with({{0, 0, 0}});
  int steps_to_limit = 0;
  for (int step = 1; step <= 60; ++step) {
    const int before = p.vy;
    pinball_physics_step(p);
    EXPECT_EQ(p.ny, p.y + p.vy);
    p.x = p.nx;
    p.y = p.ny;
    if (before > -PINBALL_SPEED_MAX) {
      EXPECT_EQ(p.vy, std::max(before - 3, -PINBALL_SPEED_MAX)) << step;
      if (p.vy == -PINBALL_SPEED_MAX) steps_to_limit = step;
    } else {
      EXPECT_EQ(p.vy, -PINBALL_SPEED_MAX);
    }
  }
  EXPECT_EQ(steps_to_limit, 43);
}

TEST_F(PinballPhysics, CrossingCountsTouchingAnEndPoint) {
  // An upright wall at column 20 from row 40 to row 60, crossed moving right (flag bit 0).
  PinballPlay p = play_with({{20, 40, 1}, {20, 60, 0}});
  const PinballSegment s = pinball_segment_get(p, p.elements[0], 0, false, 0);
  const struct {
    const char* what;
    int cy;
    int vx;
    bool hit;
  } cases[] = {
      {"through the middle", -800, 40, true},
      {"through the lower end point", -960, 40, true},
      {"through the upper end point", -640, 40, true},
      {"one unit past the lower end", -961, 40, false},
      {"moving left against the flag", -800, -40, false},
  };
  for (const auto& c : cases) {
    ball_centre(p, c.vx > 0 ? 300 : 340, c.cy, c.vx, 0);
    EXPECT_EQ(pinball_segment_cross(p, s), c.hit) << c.what;
  }
}

TEST_F(PinballPhysics, FlatOneWayWallStopsAFallingBallAndPassesARisingOne) {
  PinballPlay p = play_with({{10, 50, 4}, {30, 50, 0}});
  PinballHitList falling;
  ball_centre(p, 320, -768, 0, -40);
  ASSERT_TRUE(pinball_elements_test(p, &falling));
  ASSERT_EQ(falling.count, 1);
  pinball_hits_resolve(p, &falling);
  EXPECT_EQ(p.vy, 31) << "-(50 x -40) / 64: bounced back up";
  EXPECT_EQ(p.moved_y, -800 + 40) << "the ball's centre on the wall";
  PinballHitList rising;
  ball_centre(p, 320, -808, 0, 40);
  ASSERT_TRUE(pinball_elements_test(p, &rising));
  EXPECT_EQ(rising.count, 0);
}

TEST_F(PinballPhysics, KickerAtTopSpeedStopsTheBallAndHolesCaptureIt) {
  PinballElement kicker;
  kicker.type = PB_KICKER;
  kicker.x = 30;
  kicker.y = 60;
  kicker.lit = 1;
  PinballElement hole;
  hole.type = PB_HOLE;
  hole.x = 40;
  hole.y = 20;
  hole.lit = 1;
  PinballPlay p = play_with({{0, 0, 0}}, {kicker, hole});
  PinballHitList h;
  h.count = 1;
  h.element[0] = 1;
  h.segment[0] = 1;
  ball_centre(p, 16 * 36, -16 * 62, 0, PINBALL_SPEED_MAX);
  pinball_hits_resolve(p, &h);
  EXPECT_EQ(p.vx, 0);
  EXPECT_EQ(p.vy, 0);

  // An even random x speed sends the ball from the hole down and to the left.
  for (std::uint32_t r : {4u, 95u}) {
    random_value = r;
    PinballHitList hh;
    hh.count = 1;
    hh.element[0] = 2;
    hh.segment[0] = 0;
    p.captured = 0;
    ball_centre(p, 16 * 47, -16 * 27, 10, -10);
    pinball_hits_resolve(p, &hh);
    const int v = static_cast<int>(r % 90);
    EXPECT_EQ(p.vx, v % 2 == 0 ? -v : v) << r;
    EXPECT_EQ(p.vy, v % 2 == 0 ? -v : v) << r;
    EXPECT_EQ(p.captured, 1);
    EXPECT_EQ(p.moved_x, (40 + 7) * 16 - 40) << "at the hole's centre";
    EXPECT_EQ(p.moved_y, -16 * 20 - 112 + 40);
  }
}

TEST_F(PinballPhysics, HitsBeyondTheListAreIgnored) {
  // Twenty flat walls on one row, back and forth: every one is crossed in the same step.
  std::vector<PinballPoint> zigzag;
  for (int i = 0; i <= 20; ++i) zigzag.push_back({static_cast<std::int16_t>(i % 2 ? 30 : 10), 50, 4});
  PinballPlay p = play_with(zigzag);
  PinballHitList h;
  ball_centre(p, 320, -768, 0, -40);
  ASSERT_TRUE(pinball_elements_test(p, &h));
  EXPECT_EQ(h.count, PINBALL_HITS_MAX);
  EXPECT_EQ(h.dropped, 10u);
  pinball_hits_resolve(p, &h);
  EXPECT_GT(p.vy, 0);
}

TEST_F(PinballPhysics, TeleportPicksAmongAtMostThirtyTwoOtherSaucers) {
  std::vector<PinballElement> saucers;
  for (int i = 0; i < 40; ++i) {
    PinballElement e;
    e.type = PB_SAUCER;
    e.x = static_cast<std::int16_t>(i * 2);
    e.y = 30;
    e.group = 2;
    e.lit = 1;
    saucers.push_back(e);
  }
  PinballPlay p = play_with({{0, 0, 0}}, saucers);
  random_value = 0xFFFFFFFF;
  PinballHitList h;
  h.count = 1;
  h.element[0] = 1;
  ball_centre(p, 100, -480, 20, 0);
  pinball_hits_resolve(p, &h);
  // 0xFFFFFFFF mod 32 = 31: the 32nd candidate, element 33 (x = 64).
  EXPECT_EQ(p.moved_x, (64 + 5) * 16 - 40);
  EXPECT_EQ(p.captured, 1);
}

}  // namespace
