// Picture conversions, crops, mirrors and ORs against pixel references in the test, and the
// clock face against the hands' directions and the placement rules worked out by hand.
#include "mmi/framework/gfx/bitmap_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mmi/framework/paint/clock_face.h"
#include "mmi/framework/gfx/gfx_test_reference.h"

namespace {

using gfx_test::Image;
using gfx_test::same;

struct Owned {
  MonoBitmap* b;
  explicit Owned(MonoBitmap* bitmap) : b(bitmap) {}
  ~Owned() { mono_bitmap_free(b); }
};

// Pixels read from the page bytes directly.
Image image_of(const MonoBitmap* b) {
  Image img(b->width, b->height);
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) img.set(x, y, (b->data[(y / 8) * b->width + x] >> (y % 8)) & 1);
  return img;
}

MonoBitmap* bitmap_from(const Image& img) {
  MonoBitmap* b = mono_bitmap_new(img.width, img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (img.get(x, y)) b->data[(y / 8) * img.width + x] |= static_cast<std::uint8_t>(1u << (y % 8));
  return b;
}

Image pseudo_random(int w, int h, unsigned seed) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      img.set(x, y, (seed >> 16) & 1);
    }
  return img;
}

class BitmapOps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gfx_test::heap_once(); }
};

TEST_F(BitmapOps, OtaPicturesTurnIntoPages) {
  for (auto [w, h] : {std::pair{72, 28}, std::pair{13, 11}, std::pair{1, 1}, std::pair{9, 17}}) {
    const Image want = pseudo_random(w, h, static_cast<unsigned>(w * 31 + h));
    std::vector<std::uint8_t> rows((w * h + 7) / 8, 0);
    for (int i = 0; i < w * h; ++i)
      if (want.get(i % w, i / w)) rows[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    MonoBitmap* out = nullptr;
    ASSERT_TRUE(mono_bitmap_from_ota({rows.data(), rows.size(), std::uint8_t(w), std::uint8_t(h)}, &out));
    Owned o(out);
    EXPECT_TRUE(same(image_of(out), want)) << w << "x" << h;
    // Bits of the last page below the picture stay clear.
    for (int x = 0; x < w; ++x) EXPECT_EQ(out->data[((h - 1) / 8) * w + x] >> (((h - 1) % 8) + 1), 0);
  }
  std::vector<std::uint8_t> short_data(251, 0xFF);  // 72 x 28 needs 252 bytes
  MonoBitmap* out = reinterpret_cast<MonoBitmap*>(1);
  EXPECT_FALSE(mono_bitmap_from_ota({short_data.data(), short_data.size(), 72, 28}, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(mono_bitmap_from_ota({short_data.data(), short_data.size(), 0, 28}, &out));
  EXPECT_FALSE(mono_bitmap_from_ota({nullptr, 0, 8, 8}, &out));
}

TEST_F(BitmapOps, CropTakesAnyRowAndClearsWhatLiesOutside) {
  const Image src_img = pseudo_random(20, 16, 7);
  Owned src(bitmap_from(src_img));
  struct {
    int x, y, w, h;
  } cases[] = {{0, 4, 8, 8}, {3, 0, 5, 16}, {5, 7, 10, 3}, {0, 0, 20, 16}, {15, 10, 10, 10}, {-2, -3, 6, 6}};
  for (auto c : cases) {
    Owned got(mono_bitmap_crop(src.b, c.x, c.y, c.w, c.h));
    ASSERT_NE(got.b, nullptr);
    Image want(c.w, c.h);
    for (int j = 0; j < c.h; ++j)
      for (int i = 0; i < c.w; ++i) want.set(i, j, src_img.get(c.x + i, c.y + j));
    EXPECT_TRUE(same(image_of(got.b), want)) << c.x << "," << c.y;
  }
  // 8 x 8 at y = 4: the lower half of page 0 and the upper half of page 1, byte by byte.
  Owned got(mono_bitmap_crop(src.b, 0, 4, 8, 8));
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(got.b->data[x], ((src.b->data[x] >> 4) | (src.b->data[20 + x] << 4)) & 0xFF) << x;
  EXPECT_EQ(mono_bitmap_crop(src.b, 0, 0, 0, 4), nullptr);
}

TEST_F(BitmapOps, MirrorReversesEveryPage) {
  const Image img = pseudo_random(11, 13, 3);
  Owned src(bitmap_from(img));
  Owned got(mono_bitmap_mirror(src.b));
  Image want(11, 13);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 11; ++x) want.set(x, y, img.get(10 - x, y));
  EXPECT_TRUE(same(image_of(got.b), want));
}

TEST_F(BitmapOps, OrIsCutToTheDestination) {
  const Image dst_img = pseudo_random(30, 20, 11);
  const Image src_img = pseudo_random(9, 13, 5);
  Owned src(bitmap_from(src_img));
  struct {
    int x, y;
    bool flip;
  } cases[] = {{3, 2, false}, {3, 2, true}, {-4, -5, false}, {25, 15, true}, {-4, 12, true}, {40, 0, false},
               {0, -13, false}};
  for (auto c : cases) {
    Owned dst(bitmap_from(dst_img));
    mono_bitmap_or(dst.b, src.b, c.x, c.y, c.flip);
    Image want = dst_img;
    for (int j = 0; j < 13; ++j)
      for (int i = 0; i < 9; ++i)
        if (src_img.get(i, c.flip ? 12 - j : j)) want.set(c.x + i, c.y + j);
    EXPECT_TRUE(same(image_of(dst.b), want)) << c.x << "," << c.y << " " << c.flip;
  }
}

// The clock with our own images: each hand points where its time says.
const GfxImage* minute_only(std::uint16_t id) { return id >= CLOCK_IMAGE_HOUR_FIRST ? nullptr : clock_image_get(id); }
const GfxImage* hour_only(std::uint16_t id) {
  return id >= CLOCK_IMAGE_MINUTE_FIRST && id < CLOCK_IMAGE_HOUR_FIRST ? nullptr : clock_image_get(id);
}

// The direction (degrees clockwise from 12) of the lit pixel farthest from the centre, and
// the distance of the nearest new pixel from it.
void hand_direction(const MonoBitmap* face, const Image& bare, double& degrees, double& nearest) {
  const double cx = face->width / 2, cy = face->height / 2;
  double far = -1;
  nearest = 1e9;
  const Image img = image_of(face);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      if (!img.get(x, y) || bare.get(x, y)) continue;
      const double d = std::hypot(x - cx, y - cy);
      nearest = std::min(nearest, d);
      if (d > far) {
        far = d;
        degrees = std::atan2(x - cx, cy - y) * 180.0 / M_PI;
        if (degrees < 0) degrees += 360;
      }
    }
}

double angle_gap(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

TEST_F(BitmapOps, ClockHandsPointAtTheirTime) {
  const GfxImage* face_image = clock_image_get(CLOCK_IMAGE_FACE);
  ASSERT_NE(face_image, nullptr);
  Owned bare(mono_bitmap_new(face_image->width, face_image->height));
  std::memcpy(bare.b->data, face_image->data, mono_bitmap_bytes(face_image->width, face_image->height));
  const Image bare_img = image_of(bare.b);

  clock_face_image_source_set(minute_only);
  for (int m = 0; m < 60; ++m) {
    Owned face(clock_face_compose({static_cast<std::uint8_t>(m % 24), static_cast<std::uint8_t>(m)}));
    ASSERT_NE(face.b, nullptr);
    double degrees = -1, nearest = 0;
    hand_direction(face.b, bare_img, degrees, nearest);
    EXPECT_LE(angle_gap(degrees, m * 6.0), 4.0) << "minute " << m << " points at " << degrees;
    EXPECT_LE(nearest, 3.0) << "minute " << m << " starts at the centre dot";
  }
  clock_face_image_source_set(hour_only);
  for (int h = 0; h < 24; ++h)
    for (int m = 0; m < 60; m += 12) {
      Owned face(clock_face_compose({static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(m)}));
      double degrees = -1, nearest = 0;
      hand_direction(face.b, bare_img, degrees, nearest);
      const double want = (h % 12) * 30.0 + (m / 12) * 6.0;
      EXPECT_LE(angle_gap(degrees, want), 8.0) << h << ":" << m << " points at " << degrees;
      EXPECT_LE(nearest, 3.0) << h << ":" << m;
    }
  clock_face_image_source_set(nullptr);
}

// Test images: an L (left column and top row) whose size tells the images apart, on a blank
// 21 x 21 face, so every mirror, flip and offset shows.
std::uint8_t test_width(std::uint16_t id) { return static_cast<std::uint8_t>(3 + id % 3); }
std::uint8_t test_height(std::uint16_t id) { return static_cast<std::uint8_t>(4 + id % 4); }
const GfxImage* test_source(std::uint16_t id) {
  static std::vector<std::vector<std::uint8_t>> datas(500);
  static std::vector<GfxImage> images(500);
  if (id >= 500) return nullptr;
  if (id == CLOCK_IMAGE_FACE) {
    datas[id].assign(mono_bitmap_bytes(21, 21), 0);
    images[id] = GfxImage{datas[id].data(), nullptr, 21, 21};
    return &images[id];
  }
  if (id < CLOCK_IMAGE_MINUTE_FIRST || id > CLOCK_IMAGE_HOUR_FIRST + 15) return nullptr;
  const int w = test_width(id), h = test_height(id);
  datas[id].assign(mono_bitmap_bytes(w, h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x == 0 || y == 0) datas[id][(y / 8) * w + x] |= static_cast<std::uint8_t>(1u << (y % 8));
  images[id] = GfxImage{datas[id].data(), nullptr, static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(h)};
  return &images[id];
}

void l_shape(Image& img, std::uint16_t id, int x, int y, bool mirrored, bool flipped) {
  const int w = test_width(id), h = test_height(id);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (i == 0 || j == 0) img.set(x + (mirrored ? w - 1 - i : i), y + (flipped ? h - 1 - j : j));
}

TEST_F(BitmapOps, ClockHandsArePlacedByTheirQuadrant) {
  clock_face_image_source_set(test_source);
  // 3:00: minute image 375 as drawn at (10 - 1, 10 - h + 1); hour entry 15, image 406 upside
  // down at (10 - 1, 10 - 1).
  {
    Owned face(clock_face_compose({3, 0}));
    ASSERT_NE(face.b, nullptr);
    Image want(21, 21);
    l_shape(want, 375, 9, 10 - test_height(375) + 1, false, false);
    l_shape(want, 406, 9, 9, false, true);
    EXPECT_TRUE(same(image_of(face.b), want));
  }
  // 21:30: minute entry 30, image 375 mirrored and upside down at (10 - w + 2, 10 - 1); hour
  // entry 9 x 5 + 2 = 47, image 391 + 13 mirrored at (10 - w + 2, 10 - h + 1).
  {
    Owned face(clock_face_compose({21, 30}));
    Image want(21, 21);
    l_shape(want, 375, 10 - test_width(375) + 2, 9, true, true);
    l_shape(want, 404, 10 - test_width(404) + 2, 10 - test_height(404) + 1, true, false);
    EXPECT_TRUE(same(image_of(face.b), want));
  }
  // 12:59: hour 0, entry 4 (quadrant 0); minute entry 59 (quadrant 3), image 376 mirrored.
  {
    Owned face(clock_face_compose({12, 59}));
    Image want(21, 21);
    l_shape(want, 376, 10 - test_width(376) + 2, 10 - test_height(376) + 1, true, false);
    l_shape(want, 395, 9, 10 - test_height(395) + 1, false, false);
    EXPECT_TRUE(same(image_of(face.b), want));
  }
  clock_face_image_source_set([](std::uint16_t) -> const GfxImage* { return nullptr; });
  EXPECT_EQ(clock_face_compose({1, 2}), nullptr);
  clock_face_image_source_set(nullptr);
}

}  // namespace
