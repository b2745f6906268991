// Compositing into an off-screen image against a pixel-by-pixel reference: a direct copy
// without temporary buffers, column doubling, clipping at the image's edges, mirroring, and
// the cut of a part that starts inside a page.
#include "games/pinball/pinball_image.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

constexpr int kW = 96, kH = 144;

// Reads one pixel without using the code under test; stride is the number of columns in a page
// row.
int pixel(const std::uint8_t* bits, int stride, int x, int y) { return (bits[stride * (y / 8) + x] >> (y % 8)) & 1; }

struct Picture {
  int w, h;
  std::vector<std::uint8_t> bits;
  // The frame points into this picture's own bytes, so the Picture must outlive it.
  GameFrame frame() const { return {static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 1, bits.data(), nullptr, 0, 0}; }
};
// A picture with an irregular pattern, so shifted or mirrored copies differ.
Picture pattern(int w, int h) {
  Picture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * ((h + 7) / 8)), 0)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x * 7 + y * 3 + x * y) % 5 < 2) p.bits[static_cast<std::size_t>(w * (y / 8) + x)] |= 1 << (y % 8);
  return p;
}

struct Target {
  // 96 * 144 / 8 = 1728 bytes of image plus 16 guard bytes that show a write past its end.
  std::array<std::uint8_t, kW * kH / 8 + 16> bits{};
  // The image points at this object's own array, so a copied Target would still draw into the
  // first one.
  PinballImage image{kW, kH, 1, bits.data(), nullptr, 0, 0};
};

TEST(PinballImage, EqualSizeDrawsDirectlyAndClipsAtTheEdges) {
  const Picture p = pattern(12, 20);
  const GameFrame f = p.frame();
  const struct {
    // One place lies fully inside; the others hang over the left edge, the lower right corner and
    // the top.
    int x, y;
  } places[] = {{10, 30}, {-5, 20}, {90, 130}, {40, -7}};
  for (const auto& at : places) {
    Target t;
    // 0xAA sets every odd row of a page, so an untouched pixel must read (y % 8) % 2. A blit that
    // cleared or spilled beyond its rectangle would break that pattern.
    t.bits.fill(0xAA);
    const std::size_t temps = pinball_image_temporaries();
    ASSERT_EQ(pinball_image_blit(&t.image, &f, 16, game_pos(at.x, at.y), 12, 20, 0, 12, 20, 0, 0), 1u);
    EXPECT_EQ(pinball_image_temporaries(), temps) << "no temporary buffer for a plain copy";
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // The engine's drawing skips a picture that starts on the last column or row.
        const bool inside =
            x >= at.x && x < at.x + 12 && y >= at.y && y < at.y + 20 && at.x < kW - 1 && at.y < kH - 1;
        const int want = inside ? pixel(p.bits.data(), 12, x - at.x, y - at.y) : (y % 8) % 2;
        ASSERT_EQ(pixel(t.bits.data(), kW, x, y), want) << at.x << "," << at.y << " pixel " << x << "," << y;
      }
    for (std::size_t i = kW * kH / 8; i < t.bits.size(); ++i) EXPECT_EQ(t.bits[i], 0xAA) << "past the image";
  }
}

TEST(PinballImage, ScalingDoublesColumnsAndMirrors) {
  const Picture p = pattern(4, 8);
  const GameFrame f = p.frame();
  const struct {
    std::uint32_t flags;
    bool mx, my;
  } cases[] = {{0, false, false}, {PINBALL_MIRROR_X, true, false}, {PINBALL_MIRROR_Y, false, true}, {3, true, true}};
  for (const auto& c : cases) {
    Target t;
    ASSERT_EQ(pinball_image_blit(&t.image, &f, 16, game_pos(3, 5), 8, 8, 0, 4, 8, 0, c.flags), 1u);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // Four columns become eight, so x / 2 is the source column, while the height stays 8. The
        // mirrored cases count from the far end: target column 0 reads source column 3.
        int sx = x / 2, sy = y;
        if (c.mx) sx = 3 - sx;
        if (c.my) sy = 7 - sy;
        EXPECT_EQ(pixel(t.bits.data(), kW, 3 + x, 5 + y), pixel(p.bits.data(), 4, sx, sy))
            << "flags " << c.flags << " at " << x << "," << y;
      }
  }
  Target t;
  EXPECT_EQ(pinball_image_blit(&t.image, &f, 16, 0, 0, 8, 0, 4, 8, 0, 0), 0u) << "nothing to draw at width 0";
}

TEST(PinballImage, CutStartsInsideAPage) {
  const Picture p = pattern(10, 24);
  const GameFrame f = p.frame();
  // The offsets cover a page boundary, two shifts inside the first page, and 9, which skips a
  // whole page and shifts by 1. Twelve rows need two pages of 6 columns.
  for (int oy : {0, 3, 7, 9}) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(6 * 2), 0);
    pinball_image_cut(out.data(), &f, game_pos(2, oy), 12, 6);
    for (int y = 0; y < 12 && oy + y < 24; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(pixel(out.data(), 6, x, y), pixel(p.bits.data(), 10, 2 + x, oy + y)) << oy << " " << x << "," << y;
  }
  // A blit of a part draws that part.
  Target t;
  // The offset (2, 3) is inside the picture, so this blit goes through the cut before drawing.
  ASSERT_EQ(pinball_image_blit(&t.image, &f, 16, game_pos(0, 0), 6, 12, game_pos(2, 3), 6, 12, 0, 0), 1u);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(pixel(t.bits.data(), kW, x, y), pixel(p.bits.data(), 10, 2 + x, 3 + y));
}

TEST(PinballImage, LinesAreDrawnIntoTheImage) {
  Target t;
  // Drawn from the bottom row to the top, so the upward step and both end pixels are covered.
  ASSERT_EQ(pinball_image_line(&t.image, 16, game_pos(85, 143), game_pos(85, 0), 1, nullptr, 0, 1), 1u);
  for (int y = 0; y < kH; ++y) EXPECT_EQ(pixel(t.bits.data(), kW, 85, y), 1) << y;
  EXPECT_EQ(pixel(t.bits.data(), kW, 84, 10), 0);
}

}  // namespace
