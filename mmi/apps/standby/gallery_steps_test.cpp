// The gallery's order of saver kinds in its three modes, with kinds that have no picture
// passed over, and the scroll bar's thumb.
#include "mmi/apps/standby/gallery_steps.h"

#include <gtest/gtest.h>

namespace {

TEST(GallerySteps, KindsFollowTheGalleryOrder) {
  // Each case is a single step, so has_picture plays no part; the 7, 13 and 14 rows check the jump
  // over the kinds between the stored and the built-in ones.
  struct Case {
    std::uint8_t from;
    bool forward;
    GalleryMode mode;
    std::uint8_t to;
  };
  const Case cases[] = {
      {0, true, GalleryMode::kAll, 1},          {7, true, GalleryMode::kAll, 14},
      {13, true, GalleryMode::kAll, 14},        {25, true, GalleryMode::kAll, 26},
      {27, true, GalleryMode::kAll, 0},         {0, false, GalleryMode::kAll, 27},
      {14, false, GalleryMode::kAll, 7},        {27, false, GalleryMode::kAll, 26},
      {25, true, GalleryMode::kBuiltInOnly, 20}, {20, false, GalleryMode::kBuiltInOnly, 25},
      {22, true, GalleryMode::kBuiltInOnly, 23}, {7, true, GalleryMode::kStoredOnly, 0},
      {0, false, GalleryMode::kStoredOnly, 7},  {3, true, GalleryMode::kStoredOnly, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gallery_kind_next(c.from, c.forward, c.mode), c.to)
        << static_cast<int>(c.from) << (c.forward ? " forward" : " back") << " in mode " << static_cast<int>(c.mode);
}

TEST(GallerySteps, KindsWithoutAPictureArePassedOver) {
  // Stored pictures 2 and 5, the built-ins from 14 and both clocks.
  auto has = [](std::uint8_t k) { return k == 2 || k == 5 || k >= 14; };
  EXPECT_EQ(gallery_kind_step(5, true, GalleryMode::kAll, has), 14) << "stepping past kind 7";
  // Wraps from the last clock to 0, then passes 0 and 1.
  EXPECT_EQ(gallery_kind_step(27, true, GalleryMode::kAll, has), 2);
  EXPECT_EQ(gallery_kind_step(14, false, GalleryMode::kAll, has), 5);
  // The stored-only order wraps after 7, so 6, 7, 0 and 1 are asked before 2.
  EXPECT_EQ(gallery_kind_step(5, true, GalleryMode::kStoredOnly, has), 2);
  EXPECT_EQ(gallery_kind_step(2, true, GalleryMode::kStoredOnly, [](std::uint8_t k) { return k == 2; }), 2)
      << "alone, a kind stays";
  // The six kinds of this mode come round to 20 again, which ends the search before its bound of
  // 22.
  EXPECT_EQ(gallery_kind_step(20, true, GalleryMode::kBuiltInOnly, [](std::uint8_t) { return false; }), 20)
      << "nothing anywhere: no endless search";
}

TEST(GallerySteps, TheThumbIsAtLeastSixPixelsAndReachesTheBottom) {
  struct Case {
    int h, total, position, top, height;
  };
  // The second row by hand: height 38 / 2 = 19, top (40 - 19 - 2) * 1 / 2 + 1 = 10. In the last
  // row 38 / 38 gives 1, which the minimum raises to 6.
  const Case cases[] = {
      {40, 2, 1, 1, 19}, {40, 2, 2, 10, 19}, {40, 22, 1, 1, 6}, {40, 22, 22, 31, 6},
      {40, 0, 1, 0, 38}, {40, 38, 38, 32, 6},
  };
  for (const Case& c : cases) {
    const GalleryThumb t = gallery_thumb(c.h, c.total, c.position);
    EXPECT_EQ(t.top, c.top) << c.total << " " << c.position;
    EXPECT_EQ(t.height, c.height) << c.total << " " << c.position;
    // With a total of 0 the thumb fills the box from 0, so the bound is asked only of real
    // positions.
    if (c.total > 0) {
      EXPECT_LE(t.top + t.height, c.h - 1) << "inside the box";
    }
  }
}

}  // namespace
