// Test helpers: a plain pixel image to compute expected drawings with, and the reading of a
// bitmap's planes from their bytes, so that a comparison does not go through the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/gfx/gfx_bitmap.h"

namespace gfx_test {

// The phone heap, made once for the whole test program (bitmaps live across suites).
inline void heap_once() {
  static const int made = PhoneHeapCreate();
  ASSERT_EQ(made, 1);
}

struct Image {
  int width, height;
  std::vector<std::uint8_t> px;
  Image(int w = GFX_SCREEN_WIDTH, int h = GFX_SCREEN_HEIGHT) : width(w), height(h), px(w * h, 0) {}
  bool get(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && px[y * width + x]; }
  void set(int x, int y, bool v = true) {
    if (x >= 0 && y >= 0 && x < width && y < height) px[y * width + x] = v;
  }
  void rect(int x, int y, int w, int h, bool v = true) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) set(i, j, v);
  }
};

// Plane 0 main, 1 second, 2 mask, read from the bytes behind the header.
inline Image plane_of(const GfxBitmap* b, int plane) {
  const auto* base = reinterpret_cast<const std::uint8_t*>(b) + 14;
  const std::uint16_t offset = plane == 0 ? 0 : plane == 1 ? b->second_offset : b->mask_offset;
  Image img(b->width, b->height);
  if (plane != 0 && offset == 0) return img;
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) img.set(x, y, (base[offset + (y / 8) * b->width + x] >> (y % 8)) & 1);
  return img;
}

// Writes a plane from an image (test set-up without the drawing calls).
inline void plane_fill(GfxBitmap* b, int plane, const Image& img) {
  auto* base = reinterpret_cast<std::uint8_t*>(b) + 14;
  const std::uint16_t offset = plane == 0 ? 0 : plane == 1 ? b->second_offset : b->mask_offset;
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) {
      std::uint8_t& byte = base[offset + (y / 8) * b->width + x];
      const auto bit = static_cast<std::uint8_t>(1u << (y % 8));
      byte = img.get(x, y) ? (byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
    }
}

inline std::string picture(const Image& got, const Image& want) {
  std::string s;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      const bool g = got.get(x, y), w = want.get(x, y);
      s += g == w ? (g ? '#' : '.') : (g ? '+' : '-');
    }
    s += '\n';
  }
  return s;
}

// Equal images; otherwise the picture with '+' for extra and '-' for missing pixels.
inline ::testing::AssertionResult same(const Image& got, const Image& want) {
  if (got.px == want.px) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\n" << picture(got, want);
}

// A fixed scatter of dark pixels to draw over.
inline Image scatter(int w = GFX_SCREEN_WIDTH, int h = GFX_SCREEN_HEIGHT) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.set(x, y, ((x * 7 + y * 13) % 5) < 2);
  return img;
}

}  // namespace gfx_test
