// Cutting downloaded multi-frame pictures, judged pixel by pixel against a reference reader of
// the page format written here, and the screen-saver checks on the picture's size.
#include "mmi/apps/download/picture_crop.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }

// A picture whose pixel (x, y) of frame f is set by a pattern of all three, so a cut that
// takes a wrong row, column or frame shows.
bool pattern(std::uint32_t f, std::uint32_t x, std::uint32_t y) { return ((x * 7 + y * 3 + f * 5) % 11) < 5; }
Bytes picture(std::uint32_t w, std::uint32_t h, std::uint32_t frames) {
  const std::uint32_t frame = w * ((h + 7) / 8) + 4;
  Bytes b(32 + frame * frames, 0);
  put32(b, 0, 8);
  put32(b, 12, w);
  put32(b, 16, h);
  put32(b, 20, 10);
  put32(b, 24, frames);
  put32(b, 28, frame * frames);
  for (std::uint32_t f = 0; f < frames; ++f) {
    std::uint8_t* p = b.data() + 32 + f * frame;
    p[0] = static_cast<std::uint8_t>(10 + f);  // the frame's delay
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        if (pattern(f, x, y)) p[4 + (y / 8) * w + x] |= static_cast<std::uint8_t>(1u << (y % 8));
  }
  return b;
}
bool pixel(const std::uint8_t* pic, std::uint32_t f, std::uint32_t x, std::uint32_t y) {
  const std::uint32_t w = get32(pic + 12), h = get32(pic + 16);
  const std::uint32_t frame = w * ((h + 7) / 8) + 4;
  const std::uint8_t* p = pic + 32 + f * frame + 4;
  return (p[(y / 8) * w + x] >> (y % 8)) & 1;
}

class PictureCrop : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PhoneHeapCreate(), 1); }
  void TearDown() override { PhoneHeapDestroy(); }
};

TEST_F(PictureCrop, EveryFrameKeepsItsHeaderAndTheWindowsPixels) {
  struct Case {
    std::uint32_t w, h, frames, x, y, max_w, max_h;
  };
  const Case cases[] = {
      {120, 80, 1, 0, 0, 96, 65},  // the downloaded picture larger than the screen
      {120, 80, 2, 24, 15, 96, 65},  // the last window, rows not on a page boundary
      {120, 80, 3, 7, 3, 96, 65},
      {100, 70, 1, 4, 5, 96, 65},
      {40, 30, 2, 0, 0, 96, 65},  // smaller than the window: the whole picture
      {40, 30, 1, 5, 9, 10, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " frames " << c.frames << " at " << c.x << "," << c.y);
    const Bytes in = picture(c.w, c.h, c.frames);
    std::size_t n = 0;
    std::uint8_t* out = picture_crop(in.data(), in.size(), c.x, c.y, c.max_w, c.max_h, &n);
    ASSERT_NE(out, nullptr);
    const std::uint32_t w = std::min(c.w, c.max_w), h = std::min(c.h, c.max_h);
    EXPECT_EQ(get32(out + 12), w);
    EXPECT_EQ(get32(out + 16), h);
    EXPECT_EQ(get32(out + 24), c.frames);
    EXPECT_EQ(n, 32 + c.frames * (w * ((h + 7) / 8) + 4));
    McdPicture p{};
    EXPECT_TRUE(picture_header_read(out, n, &p)) << "the result is a picture again";
    int wrong = 0;
    for (std::uint32_t f = 0; f < c.frames; ++f) {
      EXPECT_EQ(out[32 + f * (w * ((h + 7) / 8) + 4)], 10 + f) << "frame header kept";
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) wrong += pixel(out, f, x, y) != pattern(f, c.x + x, c.y + y);
      // Rows below the height in the last page stay clear.
      for (std::uint32_t y = h; y < (h + 7) / 8 * 8; ++y)
        for (std::uint32_t x = 0; x < w; ++x) wrong += pixel(out, f, x, y);
    }
    EXPECT_EQ(wrong, 0);
    os_mem_free(out);
  }
}

TEST_F(PictureCrop, AWindowThatDoesNotFitOrAFrameTooLargeGivesNothing) {
  struct Case {
    Bytes picture;
    std::uint32_t x, y, max_w, max_h;
  };
  const Case cases[] = {
      {picture(120, 80, 1), 25, 0, 96, 65},  // one column too far
      {picture(120, 80, 1), 0, 16, 96, 65},  // one row too far
      {picture(120, 80, 1), 0, 0, 0, 65},
      {picture(400, 100, 1), 0, 0, 400, 100},  // 400 x 13 pages = 5200 bytes a frame
  };
  for (const Case& c : cases) {
    std::size_t n = 0;
    EXPECT_EQ(picture_crop(c.picture.data(), c.picture.size(), c.x, c.y, c.max_w, c.max_h, &n), nullptr);
  }
}

TEST_F(PictureCrop, AHeaderThatDisagreesWithItsDataIsRefused) {
  Bytes good = picture(20, 10, 2);
  McdPicture p{};
  ASSERT_TRUE(picture_header_read(good.data(), good.size(), &p));
  EXPECT_EQ(p.frame_bytes, 20u * 2 + 4);
  struct Case {
    std::size_t at;
    std::uint32_t value;
  };
  for (const Case c : {Case{0, 9}, Case{12, 0}, Case{16, 0}, Case{24, 0}, Case{24, 3}, Case{28, 87}, Case{12, 21},
                       Case{12, 0x10000}}) {
    SCOPED_TRACE(c.at);
    Bytes bad = good;
    put32(bad, c.at, c.value);
    EXPECT_FALSE(picture_header_read(bad.data(), bad.size(), &p));
  }
  EXPECT_FALSE(picture_header_read(good.data(), good.size() - 1, &p)) << "a byte missing";
  EXPECT_FALSE(picture_header_read(good.data(), 31, &p));
}

TEST_F(PictureCrop, AScreenSaverOf4096BytesIsTakenOneByteMoreIsNot) {
  // 32 header bytes and frames of 4 + width x pages: 8 frames of 56 x 65 (9 pages) make 4096,
  // 15 frames of 89 x 24 (3 pages) make 4097.
  const Bytes exact = picture(56, 65, 8);
  ASSERT_EQ(exact.size(), 4096u);
  EXPECT_EQ(picture_saver_check(exact.data(), exact.size()), MCD_SAVER_CHOOSE_SLOT);
  const Bytes over = picture(89, 24, 15);
  ASSERT_EQ(over.size(), 4097u);
  EXPECT_EQ(picture_saver_check(over.data(), over.size()), MCD_SAVER_TOO_LARGE);
  const Bytes large = picture(120, 80, 1);
  EXPECT_EQ(picture_saver_check(large.data(), large.size()), MCD_SAVER_CROP_FIRST) << "asks to crop";
  Bytes broken = exact;
  broken.pop_back();
  EXPECT_EQ(picture_saver_check(broken.data(), broken.size()), MCD_SAVER_BAD);
}

}  // namespace
