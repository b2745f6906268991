// Fills, pixels, lines, boxes, copies and images against images computed in the test.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "host/services/shell_files.h"
#include "mmi/framework/gfx/gfx_blit.h"
#include "mmi/framework/gfx/gfx_line.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/gfx/ppm_test_built.h"

namespace {

using gfx_test::Image;
using gfx_test::plane_fill;
using gfx_test::plane_of;
using gfx_test::same;
using gfx_test::scatter;

class Gfx : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gfx_test::heap_once();
    // gfx_init loads the fonts: from the package the build makes.
    ppm_test::built_package_use();
  }
};

// A bitmap freed at the end of the test.
struct Owned {
  GfxBitmap* b;
  Owned(int w, int h, std::uint16_t flags) : b(gfx_bitmap_create(w, h, flags)) {}
  ~Owned() { gfx_bitmap_free(b); }
};

bool fill_result(bool d, int op) {
  switch (op & 0x1F) {
    case 1:
    case 2: return true;
    case 4: return !d;
    case 17:
    case 24: return false;
    default: return d;
  }
}

TEST_F(Gfx, CreateSizeAndInit) {
  EXPECT_EQ(gfx_bitmap_create(0, 10, 0), nullptr);
  EXPECT_EQ(gfx_bitmap_create(256, 10, 0), nullptr);
  EXPECT_EQ(gfx_bitmap_create(10, 0, 0), nullptr);
  EXPECT_EQ(gfx_bitmap_size(96, 65, GFX_BITMAP_SECOND), 1728u);
  EXPECT_EQ(gfx_bitmap_size(10, 9, GFX_BITMAP_SECOND | GFX_BITMAP_MASK), 60u);

  Owned o(10, 9, GFX_BITMAP_SECOND | GFX_BITMAP_MASK);
  ASSERT_NE(o.b, nullptr);
  EXPECT_EQ(o.b->row_bytes, 10);
  EXPECT_EQ(o.b->height8, 16);
  EXPECT_EQ(o.b->second_offset, 20);
  EXPECT_EQ(o.b->mask_offset, 40);
  EXPECT_EQ(o.b->mask_mark, 255);
  Image ones(10, 9);
  ones.rect(0, 0, 10, 9);
  EXPECT_TRUE(same(plane_of(o.b, 0), Image(10, 9)));
  EXPECT_TRUE(same(plane_of(o.b, 1), Image(10, 9)));
  EXPECT_TRUE(same(plane_of(o.b, 2), ones));

  plane_fill(o.b, 0, scatter(10, 9));
  gfx_bitmap_clear(o.b);
  EXPECT_TRUE(same(plane_of(o.b, 0), Image(10, 9)));
  EXPECT_TRUE(same(plane_of(o.b, 2), ones));
  gfx_bitmap_free(nullptr);
}

TEST_F(Gfx, RectangleFills) {
  struct Case {
    int x, y, w, h, op;
  } cases[] = {
      {10, 3, 20, 7, 1},   {0, 0, 96, 65, 4}, {90, 60, 20, 20, 17}, {5, 5, 10, 0, 1},  {5, 5, 0, 10, 1},
      {96, 0, 5, 5, 1},    {0, 65, 5, 5, 1},  {3, 9, 5, 14, 24},    {20, 20, 8, 8, 8}, {40, 30, 10, 10, 0x21},
      {7, 17, 1, 1, 2},    {0, 8, 96, 8, 64},
  };
  for (bool mask_mark : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " op " << c.op
                                      << " mask_mark " << mask_mark);
      Owned o(96, 65, GFX_BITMAP_SECOND | GFX_BITMAP_MASK);
      const Image start = scatter();
      Image second_start(96, 65), mask_start(96, 65);
      second_start.rect(0, 0, 96, 30);
      mask_start.rect(50, 0, 46, 65);
      plane_fill(o.b, 0, start);
      plane_fill(o.b, 1, second_start);
      plane_fill(o.b, 2, mask_start);
      o.b->mask_mark = mask_mark ? 255 : 0;

      gfx_rect_fill(o.b, static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.y),
                    static_cast<std::uint8_t>(c.w), static_cast<std::uint8_t>(c.h), static_cast<std::uint16_t>(c.op));

      Image main = start, second = second_start, mask = mask_start;
      if (c.w > 0 && c.h > 0 && c.x < 96 && c.y < 65) {
        for (int y = c.y; y < std::min(65, c.y + c.h); ++y)
          for (int x = c.x; x < std::min(96, c.x + c.w); ++x) {
            main.set(x, y, fill_result(start.get(x, y), c.op));
            second.set(x, y, (c.op & 0x20) != 0);
            if (mask_mark) mask.set(x, y);
          }
      }
      EXPECT_TRUE(same(plane_of(o.b, 0), main));
      EXPECT_TRUE(same(plane_of(o.b, 1), second));
      EXPECT_TRUE(same(plane_of(o.b, 2), mask));
    }
  }
}

TEST_F(Gfx, XorFillTwiceRestores) {
  Owned o(96, 65, 0);
  plane_fill(o.b, 0, scatter());
  gfx_rect_fill(o.b, 13, 5, 50, 41, GFX_OP_XOR);
  gfx_rect_fill(o.b, 13, 5, 50, 41, GFX_OP_XOR);
  EXPECT_TRUE(same(plane_of(o.b, 0), scatter()));
}

TEST_F(Gfx, PixelMaskRules) {
  struct Case {
    int mask_mark, op;
    bool mask_after;
  } cases[] = {{255, 1, true}, {255, 0x2011, true}, {0, 1, true}, {0, 0x2001, false}, {0, 0x6001, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    Owned o(20, 20, GFX_BITMAP_MASK);
    o.b->mask_mark = static_cast<std::uint16_t>(c.mask_mark);
    gfx_pixel_set(o.b, 4, 11, static_cast<std::uint16_t>(c.op));
    gfx_pixel_set(o.b, 200, 3, GFX_OP_SET);  // outside: nothing
    EXPECT_EQ(plane_of(o.b, 2).get(4, 11), c.mask_after);
    Image main(20, 20);
    main.set(4, 11, fill_result(false, c.op));
    EXPECT_TRUE(same(plane_of(o.b, 0), main));
  }
}

using Points = std::vector<std::pair<int, int>>;

TEST_F(Gfx, LinesAsTheStepRuleDrawsThem) {
  struct Case {
    const char* what;
    int x0, y0, x1, y1, thickness;
    Points points;
  } cases[] = {
      {"shallow", 0, 0, 3, 1, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {"shallow reversed", 3, 1, 0, 0, 1, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {"thickness 0", 0, 0, 30, 20, 0, {}},
      {"vertical", 5, 5, 5, 9, 1, {{5, 5}, {5, 6}, {5, 7}, {5, 8}, {5, 9}}},
      {"diagonal up", 4, 4, 1, 1, 1, {{4, 4}, {3, 3}, {2, 2}, {1, 1}}},
      {"steep, 2 thick", 1, 0, 2, 4, 2,
       {{1, 0}, {2, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {2, 3}, {3, 3}, {2, 4}, {3, 4}}},
      {"shallow, 3 thick", 10, 30, 12, 30, 3,
       {{10, 30}, {10, 31}, {10, 32}, {11, 30}, {11, 31}, {11, 32}, {12, 30}, {12, 31}, {12, 32}}},
      {"a point", 7, 7, 7, 7, 1, {{7, 7}}},
      {"cut at the right edge", 93, 10, 93, 12, 5,
       {{93, 10}, {94, 10}, {95, 10}, {93, 11}, {94, 11}, {95, 11}, {93, 12}, {94, 12}, {95, 12}}},
      // Past column 255 a pixel stays outside; it never wraps round to column 0.
      {"no wrap past 255", 250, 5, 250, 8, 10, {}},
      {"no wrap down", 3, 250, 9, 250, 12, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Owned o(96, 65, 0);
    LinePlacement l{nullptr, static_cast<std::uint8_t>(c.x0), static_cast<std::uint8_t>(c.y0),
                    static_cast<std::uint8_t>(c.x1), static_cast<std::uint8_t>(c.y1),
                    static_cast<std::uint8_t>(c.thickness), GFX_OP_SET};
    gfx_line_draw(o.b, &l);
    Image want;
    for (auto [x, y] : c.points) want.set(x, y);
    EXPECT_TRUE(same(plane_of(o.b, 0), want));
  }
}

TEST_F(Gfx, PatternedLinesMirrorByDirection) {
  // Only row 0 of the pattern is ink: left to right the whole line is set; right to left the
  // rows are read mirrored (row 7), so the whole line is cleared.
  const std::uint8_t row0[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // Alternate columns: ink in even pattern columns.
  const std::uint8_t even[8] = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
  struct Case {
    const char* what;
    const std::uint8_t* pattern;
    int x0, y0, x1, y1;
    bool (*ink)(int x, int y);
  } cases[] = {
      {"forward", row0, 2, 20, 40, 20, [](int, int) { return true; }},
      {"backward", row0, 40, 20, 2, 20, [](int, int) { return false; }},
      {"alternate columns", even, 2, 20, 40, 20, [](int x, int) { return (x - 2) % 2 == 0; }},
      // Going up mirrors the columns: column c reads pattern column 7 - c.
      {"alternate columns going up", even, 2, 30, 40, 20, [](int x, int) { return (x - 2) % 2 == 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Owned o(96, 65, 0);
    Image start;
    start.rect(0, 0, 96, 65);
    plane_fill(o.b, 0, start);
    LinePlacement plain{nullptr, static_cast<std::uint8_t>(c.x0), static_cast<std::uint8_t>(c.y0),
                        static_cast<std::uint8_t>(c.x1), static_cast<std::uint8_t>(c.y1), 1, GFX_OP_CLEAR};
    // Where the line goes, from a solid clear line on a white bitmap.
    Owned track(96, 65, 0);
    plane_fill(track.b, 0, start);
    gfx_line_draw(track.b, &plain);
    LinePlacement l = plain;
    l.pattern = c.pattern;
    l.op = GFX_OP_SET;
    gfx_line_draw(o.b, &l);
    const Image path = plane_of(track.b, 0);
    Image want = start;
    for (int y = 0; y < 65; ++y)
      for (int x = 0; x < 96; ++x)
        if (!path.get(x, y)) want.set(x, y, c.ink(x, y));
    EXPECT_TRUE(same(plane_of(o.b, 0), want));
  }
}

TEST_F(Gfx, Boxes) {
  const std::uint8_t stripes[8] = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
  struct Case {
    const char* what;
    const std::uint8_t* frame;
    const std::uint8_t* fill;
    int t, x, y, w, h, op;
    void (*want)(Image&);
  } cases[] = {
      {"thickness 3 in height 5 draws nothing", nullptr, stripes, 3, 10, 10, 20, 5, 1, [](Image&) {}},
      {"solid frame", nullptr, nullptr, 1, 10, 10, 8, 6, 1,
       [](Image& i) {
         i.rect(10, 10, 8, 1);
         i.rect(10, 15, 8, 1);
         i.rect(10, 10, 1, 6);
         i.rect(17, 10, 1, 6);
       }},
      {"frame 2 with striped fill", nullptr, stripes, 2, 20, 20, 10, 8, 1,
       [](Image& i) {
         i.rect(20, 20, 10, 8);
         for (int x = 22; x < 28; ++x)
           if ((x - 20) % 2 == 1) i.rect(x, 22, 1, 4, false);
       }},
      {"striped frame, no fill", stripes, nullptr, 1, 0, 0, 6, 4, 1,
       [](Image& i) {
         for (int x = 0; x < 6; x += 2) {
           i.set(x, 0);
           i.set(x, 3);
         }
         i.rect(0, 0, 1, 4);
       }},
      {"fill only", nullptr, stripes, 0, 40, 40, 4, 3, 1, [](Image& i) {
         i.rect(40, 40, 1, 3);
         i.rect(42, 40, 1, 3);
       }},
      {"cut at the edge", nullptr, nullptr, 1, 90, 60, 20, 20, 1, [](Image& i) {
         i.rect(90, 60, 6, 1);
         i.rect(90, 60, 1, 5);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Owned o(96, 65, 0);
    BoxPlacement box{c.frame, c.fill, static_cast<std::uint8_t>(c.t), static_cast<std::uint8_t>(c.x),
                     static_cast<std::uint8_t>(c.y), static_cast<std::uint8_t>(c.w), static_cast<std::uint8_t>(c.h),
                     static_cast<std::uint8_t>(c.op)};
    gfx_box_draw(o.b, &box);
    Image want;
    c.want(want);
    EXPECT_TRUE(same(plane_of(o.b, 0), want));
  }
}

// The copy rule per pixel, for the comparison.
struct BlitCase {
  const char* what;
  int dx, dy, sx, sy, w, h, op;
};

void blit_reference(Image& main, Image& second, Image& mask, const Image& src, const Image* src_mask, bool dst_second,
                    bool dst_mask, BlitCase c) {
  if (c.sx < 0 || c.sy < 0 || c.dx >= main.width || c.dy >= main.height) return;
  if (c.dx < 0) {
    c.sx -= c.dx;
    c.w += c.dx;
    c.dx = 0;
  }
  if (c.dy < 0) {
    c.sy -= c.dy;
    c.h += c.dy;
    c.dy = 0;
  }
  if (c.sx >= src.width || c.sy >= src.height) return;
  c.w = std::min({c.w, src.width - c.sx, main.width - c.dx});
  c.h = std::min({c.h, src.height - c.sy, main.height - c.dy});
  for (int j = 0; j < c.h; ++j)
    for (int i = 0; i < c.w; ++i) {
      const int x = c.dx + i, y = c.dy + j;
      if ((c.op & 0x4000) && src_mask && !src_mask->get(c.sx + i, c.sy + j)) continue;
      const bool s = src.get(c.sx + i, c.sy + j), d = main.get(x, y);
      switch (c.op & 0x5F) {
        case 1: main.set(x, y, s); break;
        case 2: main.set(x, y, d || s); break;
        case 4:
        case 17:
        case 24: main.set(x, y, d != s); break;
        case 8: main.set(x, y, d && s); break;
        case 64: main.set(x, y, d && !s); break;
        default: break;
      }
      if (dst_second) second.set(x, y, (c.op & 0x20) != 0);
      if (dst_mask && (c.op & 0x4000)) mask.set(x, y);
    }
}

TEST_F(Gfx, BlitsClipAndCombine) {
  const BlitCase cases[] = {
      {"copy", 10, 10, 0, 0, 20, 20, 1},
      {"or clears the second plane", 10, 10, 3, 2, 20, 20, 2},
      {"negative dx", -3, 4, 2, 0, 30, 10, 1},
      {"negative dy", 5, -4, 0, 1, 10, 10, 1},
      {"negative past the source", -50, 0, 0, 0, 30, 30, 1},
      {"xor", 0, 7, 0, 0, 40, 30, 4},
      {"17 is xor", 1, 1, 0, 0, 40, 30, 17},
      {"and", 0, 3, 5, 5, 40, 30, 8},
      {"clear under", 60, 40, 0, 0, 40, 30, 64},
      {"blink", 33, 13, 1, 1, 7, 9, 0x21},
      {"cut at both edges", 80, 60, 0, 0, 40, 30, 1},
      {"with masks", 20, 20, 0, 0, 40, 30, 0x4001},
      {"masked or", 2, 5, 3, 3, 40, 30, 0x4002},
      {"negative source", 0, 0, -1, 0, 10, 10, 1},
      {"outside", 96, 0, 0, 0, 10, 10, 1},
      {"source start outside", 0, 0, 40, 0, 10, 10, 1},
      {"empty", 0, 0, 0, 0, 0, 10, 1},
      {"unknown op leaves main", 4, 4, 0, 0, 10, 10, 3},
  };
  Image src_main = scatter(40, 30), src_mask(40, 30);
  src_mask.rect(0, 0, 20, 30);
  src_mask.rect(20, 10, 20, 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Owned src(40, 30, GFX_BITMAP_SECOND | GFX_BITMAP_MASK);
    Owned dst(96, 65, GFX_BITMAP_SECOND | GFX_BITMAP_MASK);
    plane_fill(src.b, 0, src_main);
    plane_fill(src.b, 2, src_mask);
    Image main(96, 65), second(96, 65), mask(96, 65);
    for (int y = 0; y < 65; ++y)
      for (int x = 0; x < 96; ++x) {
        main.set(x, y, (x + y) % 3 == 0);
        second.set(x, y, (x / 4) % 2 == 0);
        mask.set(x, y, y > 30);
      }
    plane_fill(dst.b, 0, main);
    plane_fill(dst.b, 1, second);
    plane_fill(dst.b, 2, mask);
    gfx_blit(dst.b, src.b, static_cast<std::int16_t>(c.dx), static_cast<std::int16_t>(c.dy),
             static_cast<std::int16_t>(c.sx), static_cast<std::int16_t>(c.sy), static_cast<std::int16_t>(c.w),
             static_cast<std::int16_t>(c.h), static_cast<std::uint16_t>(c.op));
    blit_reference(main, second, mask, src_main, &src_mask, true, true, c);
    EXPECT_TRUE(same(plane_of(dst.b, 0), main));
    EXPECT_TRUE(same(plane_of(dst.b, 1), second));
    EXPECT_TRUE(same(plane_of(dst.b, 2), mask));
  }
}

TEST_F(Gfx, WholeCopyTakesTheSecondPlane) {
  gfx_init();
  GfxBitmap* screen = gfx_screen_get();
  Owned src(96, 65, GFX_BITMAP_SECOND);
  Image blink(96, 65);
  blink.rect(30, 20, 10, 10);
  plane_fill(src.b, 0, scatter());
  plane_fill(src.b, 1, blink);
  gfx_blit(screen, src.b, 0, 0, 0, 0, 96, 65, GFX_OP_SET);
  EXPECT_TRUE(same(plane_of(screen, 0), scatter()));
  EXPECT_TRUE(same(plane_of(screen, 1), blink));
  // The same bitmap as source and destination does nothing.
  gfx_blit(screen, screen, 1, 0, 0, 0, 96, 65, GFX_OP_XOR);
  EXPECT_TRUE(same(plane_of(screen, 0), scatter()));
  scr_clear();
  EXPECT_TRUE(same(plane_of(screen, 0), Image()));
  EXPECT_TRUE(same(plane_of(screen, 1), Image()));
}

TEST_F(Gfx, ImagesDrawThroughPointerFormSources) {
  // A 12 x 10 image: two pages of 12 bytes.
  Image picture = scatter(12, 10);
  std::uint8_t data[24] = {};
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x)
      if (picture.get(x, y)) data[(y / 8) * 12 + x] |= static_cast<std::uint8_t>(1u << (y % 8));
  const GfxImage image{data, nullptr, 12, 10};
  struct Case {
    const char* what;
    ImagePlacement p;
    BlitCase as;
  } cases[] = {
      {"whole", {&image, 5, 6, 3, 3, 0, 0, 1}, {"", 5, 6, 0, 0, 12, 10, 1}},
      {"part", {&image, 50, 60, 2, 1, 6, 8, 2}, {"", 50, 60, 2, 1, 6, 8, 2}},
      {"xor at the edge", {&image, 90, 0, 0, 0, 0, 0, 4}, {"", 90, 0, 0, 0, 12, 10, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Owned dst(96, 65, 0);
    Image main(96, 65), second(96, 65), mask(96, 65);
    main.rect(0, 0, 96, 4);
    plane_fill(dst.b, 0, main);
    gfx_image_draw(dst.b, &c.p);
    blit_reference(main, second, mask, picture, nullptr, false, false, c.as);
    EXPECT_TRUE(same(plane_of(dst.b, 0), main));
  }
}

TEST_F(Gfx, PageSnapshots) {
  Owned o(20, 20, 0);
  plane_fill(o.b, 0, scatter(20, 20));
  const std::vector<std::uint8_t> before(reinterpret_cast<std::uint8_t*>(o.b) + 14,
                                         reinterpret_cast<std::uint8_t*>(o.b) + 14 + 60);
  std::uint8_t page[20];
  gfx_page_snapshot_read(o.b, page, 0);
  EXPECT_EQ(0, std::memcmp(page, before.data(), 20));
  // Later pages come from the snapshot, not from what was drawn since.
  gfx_rect_fill(o.b, 0, 0, 20, 20, GFX_OP_XOR);
  gfx_page_snapshot_read(o.b, page, 1);
  EXPECT_EQ(0, std::memcmp(page, before.data() + 20, 20));
  gfx_page_snapshot_read(o.b, page, 2);
  EXPECT_EQ(0, std::memcmp(page, before.data() + 40, 20));
  // Without a snapshot a read takes one of the bitmap as it is now.
  gfx_page_snapshot_read(o.b, page, 1);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(page[x], static_cast<std::uint8_t>(~before[20 + x])) << x;
  gfx_page_snapshot_read(o.b, page, 3);  // no such page: nothing
  gfx_page_snapshot_read(o.b, page, 2);
}

TEST_F(Gfx, ScreenIsMadeOnceAndKept) {
  gfx_init();
  GfxBitmap* screen = gfx_screen_get();
  ASSERT_NE(screen, nullptr);
  gfx_init();
  EXPECT_EQ(gfx_screen_get(), screen);
  EXPECT_EQ(screen->width, 96);
  EXPECT_EQ(screen->height, 65);
  EXPECT_EQ(screen->second_offset, 864);
  EXPECT_EQ(screen->mask_offset, 0);
  gfx_bitmap_free(screen);  // ignored
  scr_rect_fill(0, 0, 3, 3, GFX_OP_SET);
  EXPECT_EQ(scr_pixel_get(2, 2), 1);
  scr_rect_clear(0, 0, 3, 3);
  EXPECT_EQ(scr_pixel_get(2, 2), 0);
  // Guarded drawing only while the guard is on.
  scr_guard_rect_fill(5, 5, 1, 1, GFX_OP_SET);
  EXPECT_EQ(scr_pixel_get(5, 5), 0);
  scr_guard_on();
  scr_guard_rect_fill(5, 5, 1, 1, GFX_OP_SET);
  scr_guard_off();
  EXPECT_EQ(scr_pixel_get(5, 5), 1);
  scr_clear();
}

}  // namespace
