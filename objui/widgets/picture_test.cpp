#include "objui/widgets/picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "mmi/framework/gfx/gfx_test_reference.h"
#include "platform/kernel/os_mem.h"

namespace {

class PictureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gfx_test::heap_once(); }
  std::vector<std::uint8_t> make(std::uint16_t w, std::uint16_t h, std::uint16_t frames) {
    std::vector<std::uint8_t> p(PICTURE_HEADER_SIZE + picture_frames_size(w, h, frames));
    picture_init(p.data(), w, h, frames, 0x1234);
    return p;
  }
};

// The byte places worked out by hand: a 10 by 12 picture has pages of 10 bytes, two of them
// per frame, so a frame takes 24 bytes with its header; frame 1's header is at 56, its pixels
// at 60, and pixel (3, 9) is bit 1 of byte 60 + 3 + 10.
TEST_F(PictureTest, HeaderFramesAndPixelsLieWhereThePageFormatPutsThem) {
  auto p = make(10, 12, 2);
  EXPECT_EQ(p.size(), 80u);
  EXPECT_EQ(picture_width(p.data()), 10);
  EXPECT_EQ(picture_height(p.data()), 12);
  EXPECT_EQ(picture_word20(p.data()), 0x1234);
  EXPECT_EQ(picture_frame_size(p.data()), 24u);
  EXPECT_EQ(picture_total_size(p.data()), 80u);
  EXPECT_EQ(picture_frame_header(p.data(), 1), p.data() + 56);
  EXPECT_EQ(picture_frame_bits(p.data(), 1), p.data() + 60);
  EXPECT_EQ(picture_frame_bits(p.data(), 2), nullptr);
  const GfxImage img = picture_frame_bitmap(p.data(), 1);
  EXPECT_EQ(img.data, p.data() + 60);
  EXPECT_EQ(img.width, 10);
  EXPECT_EQ(img.height, 12);

  picture_set_pixel(p.data(), 1, 3, 9, true);
  EXPECT_EQ(p[73], 0x02);
  EXPECT_TRUE(picture_pixel(p.data(), 1, 3, 9));
  EXPECT_FALSE(picture_pixel(p.data(), 0, 3, 9));
  picture_set_pixel(p.data(), 1, 3, 9, false);
  EXPECT_EQ(p[73], 0x00);
  // Outside the picture or its frames: nothing read or written.
  const std::vector<std::uint8_t> before = p;
  for (auto [f, x, y] : {std::tuple{0, 10, 0}, {0, 0, 12}, {0, -1, 0}, {2, 0, 0}}) {
    picture_set_pixel(p.data(), static_cast<std::uint16_t>(f), x, y, true);
    EXPECT_FALSE(picture_pixel(p.data(), static_cast<std::uint16_t>(f), x, y));
  }
  EXPECT_EQ(p, before);
}

// An 8 by 3 picture needs 8 bytes of page per frame (3 rows of one byte would not hold the
// page layout): filling frame 0 leaves frame 1 and its header alone, and a header whose frame
// size is too small keeps writes inside each frame.
TEST_F(PictureTest, FramesHoldTheirPagesWholeAndShortFrameSizesAreNotOverrun) {
  EXPECT_EQ(picture_frames_size(8, 3, 2), 24u);
  auto p = make(8, 3, 2);
  picture_frame_header(p.data(), 1)[0] = 0x77;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 8; ++x) picture_set_pixel(p.data(), 0, x, y, true);
  EXPECT_EQ(picture_frame_header(p.data(), 1)[0], 0x77);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_FALSE(picture_pixel(p.data(), 1, x, y)) << x << "," << y;

  // Frame size 7 (3 bytes of pixels): x 3 and beyond of page 0 lie outside the frame.
  p[28] = 7;
  const std::vector<std::uint8_t> before = p;
  picture_set_pixel(p.data(), 0, 5, 0, false);
  EXPECT_EQ(p, before);
  picture_set_pixel(p.data(), 0, 2, 0, false);
  EXPECT_FALSE(picture_pixel(p.data(), 0, 2, 0));
}

TEST_F(PictureTest, RectanglesCopyAcrossEveryFrameOnlyWhenBothPicturesHoldThem) {
  auto from = make(6, 6, 2);
  picture_set_pixel(from.data(), 0, 1, 1, true);
  picture_set_pixel(from.data(), 1, 2, 2, true);
  auto to = make(9, 9, 2);
  EXPECT_TRUE(picture_copy_rect(from.data(), 1, 1, 2, 2, to.data(), 5, 7));
  EXPECT_TRUE(picture_pixel(to.data(), 0, 5, 7));
  EXPECT_TRUE(picture_pixel(to.data(), 1, 6, 8));
  const std::vector<std::uint8_t> before = to;
  struct Case {
    int sx, sy, w, h, dx, dy;
  } refused[] = {{5, 0, 2, 2, 0, 0}, {0, 0, 2, 2, 8, 0}, {0, 0, 2, 2, 0, 8}, {-1, 0, 2, 2, 0, 0}, {0, 0, 0, 2, 0, 0}};
  for (const Case& c : refused) EXPECT_FALSE(picture_copy_rect(from.data(), c.sx, c.sy, c.w, c.h, to.data(), c.dx, c.dy));
  auto one_frame = make(9, 9, 1);
  EXPECT_FALSE(picture_copy_rect(from.data(), 0, 0, 2, 2, one_frame.data(), 0, 0));
  EXPECT_EQ(to, before);
}

// A 4 by 4 picture centred in 8 by 6 lands at (2, 1); in 2 by 2 its middle (1, 1)-(2, 2) is kept.
TEST_F(PictureTest, ACentredCopyKeepsFrameHeadersAndPlacesOrCutsThePixels) {
  auto from = make(4, 4, 2);
  picture_frame_header(from.data(), 1)[2] = 0x5A;
  picture_set_pixel(from.data(), 0, 0, 0, true);
  picture_set_pixel(from.data(), 1, 1, 2, true);
  std::uint8_t* big = picture_copy_centred(from.data(), 8, 6);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(picture_width(big), 8);
  EXPECT_EQ(picture_frame_count(big), 2);
  EXPECT_EQ(picture_frame_header(big, 1)[2], 0x5A);
  EXPECT_TRUE(picture_pixel(big, 0, 2, 1));
  EXPECT_TRUE(picture_pixel(big, 1, 3, 3));
  int ink = 0;
  for (int f = 0; f < 2; ++f)
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) ink += picture_pixel(big, static_cast<std::uint16_t>(f), x, y);
  EXPECT_EQ(ink, 2);
  os_mem_free(big);
  std::uint8_t* small = picture_copy_centred(from.data(), 2, 2);
  ASSERT_NE(small, nullptr);
  EXPECT_FALSE(picture_pixel(small, 0, 0, 0));  // (0, 0) of the old one is cut away
  EXPECT_TRUE(picture_pixel(small, 1, 0, 1));   // (1, 2)
  os_mem_free(small);
}

}  // namespace
