// The screen saver's pictures by saver kind: the picture-message store's pictures, the user
// slots with their built-in pictures, the two clocks, and copying a kind's picture into the
// saver group. The built-in art is read straight from its PBM files.
#include "mmi/apps/profiles/picture_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/content/ota_picture.h"
#include "mmi/apps/profiles/profiles.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/rtc.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_fixture.h"

namespace {

// A plain PBM's pixels, row by row.
struct Pbm {
  int width = 0, height = 0;
  std::vector<int> pixels;
  bool at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)] != 0; }
};
Pbm pbm_read(int id) {
  char name[16];
  std::snprintf(name, sizeof name, "/%04d.pbm", id);
  std::ifstream in(std::string(Z7K4_IMAGE_DIR) + name);
  Pbm p;
  std::string line, magic;
  std::stringstream body;
  while (std::getline(in, line))
    if (line.empty() || line[0] != '#') body << line << '\n';
  body >> magic >> p.width >> p.height;
  int v = 0;
  while (body >> v) p.pixels.push_back(v);
  return p;
}

// The art of a picture message: index-dependent stripes.
bool art(int index, int x, int y) { return (x + 2 * y + index) % 5 == 0; }

std::int32_t g_clock = RTC_NONE;

class PictureStore : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiWords = {};
    profiles_reset();
    g_clock = RTC_NONE;
    ProfileHooks hooks;
    // Stored pictures: 3 is a 16 x 5 picture, 4 a text without a picture; the rest are empty.
    hooks.picture_message_read = [](std::uint8_t n) -> PictureMessageRecord* {
      if (n != 3 && n != 4) return nullptr;
      auto* r = static_cast<PictureMessageRecord*>(os_mem_alloc(sizeof(PictureMessageRecord)));
      std::memset(r, 0, sizeof *r);
      r->text = static_cast<Ucs2String>(os_mem_alloc(2 * sizeof(Ucs2Char)));
      r->text[0] = 'a';
      r->text[1] = 0;
      if (n == 3) {
        auto* b = static_cast<PictureMessageBitmap*>(os_mem_alloc(sizeof(PictureMessageBitmap)));
        std::memset(b, 0, sizeof *b);
        b->width = 16;
        b->height = 5;
        b->depth = 1;
        b->pixels = static_cast<std::uint8_t*>(os_mem_alloc(10));
        std::memset(b->pixels, 0, 10);
        for (int y = 0; y < 5; ++y)
          for (int x = 0; x < 16; ++x)
            if (art(n, x, y)) b->pixels[(y * 16 + x) / 8] |= static_cast<std::uint8_t>(0x80 >> ((y * 16 + x) % 8));
        r->picture = b;
      }
      return r;
    };
    hooks.clock_seconds = [] { return g_clock; };
    profile_hooks_set(hooks);
  }
  void TearDown() override {
    profile_hooks_set({});
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  // The record's pixels as a PBM would hold them.
  static Pbm pixels_of(const std::uint8_t* rec) {
    Pbm p;
    p.width = picture_store_width(rec);
    p.height = picture_store_height(rec);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) p.pixels.push_back(picture_store_pixel(rec, x, y) ? 1 : 0);
    return p;
  }
  static void expect_same(const Pbm& got, const Pbm& want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    EXPECT_EQ(got.pixels, want.pixels);
  }
  // Builds the kind's picture; its pixels, or an empty picture for none.
  static Pbm build(std::uint8_t kind) {
    std::uint8_t* rec = saver_picture_build(kind);
    if (rec == nullptr) return {};
    EXPECT_EQ(rec[0] | rec[1] << 8, PICTURE_STORE_VALUE);
    Pbm p = pixels_of(rec);
    os_mem_free(rec);
    return p;
  }
};

TEST_F(PictureStore, EachSaverKindGivesItsPicture) {
  // User slot 1 holds a 24 x 3 picture of its own; the other slots have none.
  std::vector<std::uint8_t> rows(9, 0);
  rows[0] = 0x80;  // (0, 0)
  rows[8] = 0x01;  // (23, 2)
  ASSERT_TRUE(picture_store_write_rows(1, 1, rows.data(), 24, 3));
  drain();

  Pbm stored;
  stored.width = 16;
  stored.height = 5;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 16; ++x) stored.pixels.push_back(art(3, x, y) ? 1 : 0);
  Pbm own;
  own.width = 24;
  own.height = 3;
  own.pixels.assign(72, 0);
  own.pixels[0] = own.pixels[71] = 1;

  struct Case {
    int kind;
    Pbm want;  // width 0: no picture
  };
  const Case cases[] = {
      {3, stored},          // a stored picture message
      {4, {}},              // a stored text without a picture
      {0, {}},              // an empty store place
      {14, {}},             // 14-19 have no picture
      {19, {}},
      {20, pbm_read(964)},  // no record: the slot's built-in picture
      {21, own},            // the slot's own picture
      {25, pbm_read(969)},
      {26, {}},             // the clock is not set
      {27, pbm_read(374)},  // the digital clock saver
      {28, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const Pbm got = build(static_cast<std::uint8_t>(c.kind));
    if (c.want.width == 0)
      EXPECT_EQ(got.width, 0);
    else
      expect_same(got, c.want);
  }
  // The picture slots find free slots through the loader: no built-in picture answers there.
  std::uint8_t* raw = ui_picture_load(PICTURE_STORE_GROUP_USER, 0);
  EXPECT_EQ(raw, nullptr);
  if (raw != nullptr) os_mem_free(raw);
}

TEST_F(PictureStore, TheAnalogClockShowsTheTimeWithinTheSaverWindow) {
  g_clock = 10 * 3600 + 10 * 60;  // 10:10
  const Pbm ten_past_ten = build(SAVER_KIND_ANALOG);
  ASSERT_GT(ten_past_ten.width, 0);
  EXPECT_LE(ten_past_ten.width, SAVER_CLOCK_WIDTH);
  EXPECT_LE(ten_past_ten.height, SAVER_CLOCK_HEIGHT);
  g_clock += 24 * 3600;  // the same time a day later
  EXPECT_EQ(build(SAVER_KIND_ANALOG).pixels, ten_past_ten.pixels);
  g_clock = 4 * 3600 + 40 * 60;  // 04:40: both hands elsewhere
  const Pbm twenty_to_five = build(SAVER_KIND_ANALOG);
  EXPECT_NE(twenty_to_five.pixels, ten_past_ten.pixels);
  g_clock = 4 * 3600 + 41 * 60;  // only the minute hand moves on
  EXPECT_NE(build(SAVER_KIND_ANALOG).pixels, twenty_to_five.pixels);
}

TEST_F(PictureStore, ASaverPictureIsCopiedIntoTheSaverGroup) {
  struct Case {
    int n, kind;
    Pbm want;
  };
  const Case cases[] = {{0, 22, pbm_read(966)}, {5, 27, pbm_read(374)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(saver_picture_store(static_cast<std::uint8_t>(c.n), static_cast<std::uint8_t>(c.kind)));
    drain();
    std::uint8_t* rec = ui_picture_load(PICTURE_STORE_GROUP_SAVER, static_cast<std::uint8_t>(c.n));
    ASSERT_NE(rec, nullptr);
    expect_same(pixels_of(rec), c.want);
    os_mem_free(rec);
  }
  EXPECT_FALSE(saver_picture_store(0, 4)) << "a kind without a picture writes nothing";
  EXPECT_FALSE(saver_picture_store(6, 20));
}

TEST_F(PictureStore, ABuiltInPictureTravelsWithAnExportedProfile) {
  std::size_t length = 0;
  std::uint8_t* out = saver_picture_export(23, &length);
  ASSERT_NE(out, nullptr);
  const Pbm want = pbm_read(967);
  ASSERT_EQ(length, 4u + 72 * 28 / 8);
  EXPECT_EQ(out[1], 72);
  EXPECT_EQ(out[2], 28);
  EXPECT_EQ(out[3], 1);
  std::vector<int> got;
  for (int i = 0; i < 72 * 28; ++i) got.push_back(out[4 + i / 8] >> (7 - i % 8) & 1);
  EXPECT_EQ(got, want.pixels);
  os_mem_free(out);
  // The digital clock is taller than a profile message carries.
  EXPECT_EQ(saver_picture_export(27, &length), nullptr);
  EXPECT_EQ(length, 0u);
}

}  // namespace
