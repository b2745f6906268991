// Image storage, the dithering sink, image drawing and the pixel transfers, against pictures
// computed in the test from the handset's rules.
#include "java/gfx/java_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "mmi/framework/gfx/gfx_test_reference.h"

namespace {

using gfx_test::plane_fill;
using gfx_test::plane_of;
using gfx_test::same;
using Pic = gfx_test::Image;

// An image's data array, exactly as large as the natives make it (ASan sees any overrun).
struct TestImage {
  // The bitmap pointer aims into this array, so the vector must not be resized after construction.
  // Returning a TestImage by value keeps the pointer good, since a moved vector hands over its
  // buffer; a copy's bitmap would still point into the original's array.
  std::vector<std::uint8_t> data;
  GfxBitmap* bitmap = nullptr;
  TestImage(int w, int h) : data(java_image_data_size(w, h)) { bitmap = java_image_init(data.data(), w, h); }
};

// A sink over a TestImage.
struct SinkImage {
  std::vector<std::uint8_t> data;
  // Counts the calls to allocate, so that a test can tell a size refused beforehand from one
  // refused after memory was asked for.
  int allocations = 0;
  ImageSink sink{};
  // The callback through which the sink obtains its array. The owner pointer is the SinkImage that
  // the constructor passed as this, so a SinkImage must stay where it was built. The 0xA5 filling
  // makes a byte the sink forgets to set show up as a mixed pattern instead of passing for white
  // or transparent.
  static std::uint8_t* allocate(void* owner, int, int, std::size_t bytes) {
    auto* s = static_cast<SinkImage*>(owner);
    ++s->allocations;
    s->data.assign(bytes, 0xA5);
    return s->data.data();
  }
  explicit SinkImage(bool blank = false) { java_image_sink_init(&sink, allocate, this, blank); }
  // Of use only after set_size has succeeded, since the array behind the target is obtained there.
  GfxBitmap* bitmap() { return sink.target; }
};

// The reference dither: the offsets of the 4 x 4 matrix times 11, clamped, then the luminance.
bool white_after_dither(int r, int g, int b, int x, int y) {
  // The sixteen cells hold the values -8 to 7 once each, the row chosen by y and the column by x.
  // Times 11 they shift a channel by -88 to 77.
  static const int m[4][4] = {{-8, -2, 1, 7}, {3, 5, -6, -4}, {-1, -7, 6, 0}, {4, 2, -3, -5}};
  auto c = [&](int v) {
    // For a channel of 128, the cell at (0, 0) gives 128 - 88 = 40 and the one at (3, 0) gives 128
    // + 77 = 205. The clamp matters near the ends: 20 - 88 becomes 0 instead of pulling the
    // weighted sum below what black gives.
    v += m[y % 4][x % 4] * 11;
    return v < 0 ? 0 : v > 255 ? 255 : v;
  };
  // The weights add up to 255, not 256, so a flat grey of 128 gives 127 and counts as black, while
  // 129 gives 128 and is white. Pure white stays white even at the lowest cell: 255 - 88 = 167
  // gives 166. Pure black stays black at the highest: 77 gives 76.
  return (76 * c(r) + 150 * c(g) + 29 * c(b)) / 256 >= 128;
}

TEST(JavaImageSink, AMutableImageIsWhiteOpaqueAndSidesStopAt254) {
  SinkImage s(true);
  ASSERT_TRUE(s.sink.ops->set_size(&s.sink, 254, 7));
  s.sink.ops->finish(&s.sink);
  // Besides the bitmap with its mask, the sink asks for 16 more bytes.
  EXPECT_EQ(s.data.size(), gfx_bitmap_size(254, 7, GFX_BITMAP_MASK) + 16);
  // A default Pic has no bit set, and a clear bit in plane 0 is white. As the array arrived full
  // of 0xA5, the sink must have cleared it itself.
  EXPECT_TRUE(same(plane_of(s.bitmap(), 0), Pic(254, 7)));
  Pic all(254, 7);
  all.rect(0, 0, 254, 7);
  EXPECT_TRUE(same(plane_of(s.bitmap(), 2), all));
  // Blank mode: rows change nothing.
  const std::uint8_t black[3 * 254] = {};
  s.sink.ops->write_colour_row(&s.sink, 0, black, 254, true, false);
  EXPECT_TRUE(same(plane_of(s.bitmap(), 0), Pic(254, 7)));
  // One past the longest side in either direction, a zero and a negative side. The count of 0
  // shows that the refusal comes before the allocator is called.
  for (auto [w, h] : {std::pair{255, 1}, {1, 255}, {0, 5}, {5, -2}}) {
    SinkImage t(true);
    EXPECT_FALSE(t.sink.ops->set_size(&t.sink, w, h)) << w << " x " << h;
    EXPECT_EQ(t.allocations, 0);
  }
}

// Compares whole 8 x 8 pictures with the reference dither, two periods of the matrix in both
// directions, then checks the alpha threshold with grey-and-alpha rows.
TEST(JavaImageSink, ColoursAreDitheredByTheMatrixAndAlphaAbove80IsOpaque) {
  struct Case {
    const char* name;
    int r, g, b;
  };
  const Case cases[] = {{"white", 255, 255, 255},
                        {"black", 0, 0, 0},
                        {"mid-grey", 128, 128, 128},
                        {"dark red", 140, 20, 20},
                        {"light green", 100, 200, 100}};
  for (const Case& c : cases) {
    SinkImage s;
    ASSERT_TRUE(s.sink.ops->set_size(&s.sink, 8, 8));
    std::vector<std::uint8_t> row;
    // Three bytes per pixel, red, green and blue, go with the flags true, false below; the later
    // row of grey and alpha pairs goes with false, true.
    for (int x = 0; x < 8; ++x) row.insert(row.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)});
    for (int y = 0; y < 8; ++y) s.sink.ops->write_colour_row(&s.sink, y, row.data(), 8, true, false);
    Pic want(8, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) want.set(x, y, !white_after_dither(c.r, c.g, c.b, x, y));
    EXPECT_TRUE(same(plane_of(s.bitmap(), 0), want)) << c.name;
  }
  // Mid-grey is a pattern, not one colour; white stays white.
  SinkImage s;
  ASSERT_TRUE(s.sink.ops->set_size(&s.sink, 4, 4));
  const std::uint8_t grey[] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
  for (int y = 0; y < 4; ++y) s.sink.ops->write_colour_row(&s.sink, y, grey, 4, true, false);
  const Pic p = plane_of(s.bitmap(), 0);
  int black = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) black += p.get(x, y);
  // By the reference, a grey of 128 is black at the nine cells with an offset of 0 or less and
  // white at the other seven. These two checks ask only for a mixture; the exact pattern was
  // compared above.
  EXPECT_GT(black, 0);
  EXPECT_LT(black, 16);

  // Grey and alpha: 80 is transparent, 81 opaque.
  SinkImage a;
  ASSERT_TRUE(a.sink.ops->set_size(&a.sink, 4, 1));
  // Pairs of grey and alpha. The greys differ too, so that a mask taken from the colour byte would
  // give another result than false, true, false, true.
  const std::uint8_t ga[] = {0, 80, 0, 81, 255, 0, 255, 255};
  a.sink.ops->write_colour_row(&a.sink, 0, ga, 4, false, true);
  const Pic mask = plane_of(a.bitmap(), 2);
  EXPECT_EQ(std::vector<bool>({mask.get(0, 0), mask.get(1, 0), mask.get(2, 0), mask.get(3, 0)}),
            std::vector<bool>({false, true, false, true}));
}

// The 9 x 9 size meets all sixteen cells of the matrix, so the key has to match whatever offset
// the dither adds at that place.
TEST(JavaImageSink, AColourKeyIsTransparentAtEveryCellOfTheDither) {
  SinkImage s;
  ASSERT_TRUE(s.sink.ops->set_size(&s.sink, 9, 9));
  // The key is put into the sink after the size is set and before the first row arrives, because
  // the mask is worked out as rows are written.
  s.sink.key_set = true;
  s.sink.key_red = 10, s.sink.key_green = 200, s.sink.key_blue = 30;
  std::vector<std::uint8_t> row;
  for (int x = 0; x < 9; ++x) row.insert(row.end(), {10, 200, 30});
  // One pixel off the key by one in blue stays opaque.
  row[3 * 4 + 2] = 31;
  for (int y = 0; y < 9; ++y) s.sink.ops->write_colour_row(&s.sink, y, row.data(), 9, true, false);
  Pic want(9, 9);
  // Byte 14 of the row is the blue of pixel 4, so column 4 is the one opaque column, in all nine
  // rows.
  want.rect(4, 0, 1, 9);
  EXPECT_TRUE(same(plane_of(s.bitmap(), 2), want));
}

TEST(JavaImageSink, PaletteIndexesAboveTheCountAreTransparent) {
  SinkImage s;
  ASSERT_TRUE(s.sink.ops->set_size(&s.sink, 4, 1));
  // Entries carry alpha in the top byte, then red, green and blue. The third has alpha 0x50, which
  // is 80 and so still transparent under the threshold tested above.
  const std::uint32_t pal[] = {0xFF000000u, 0xFFFFFFFFu, 0x50000000u};
  s.sink.ops->set_palette(&s.sink, pal, 3);
  const std::uint8_t idx[] = {0, 1, 2, 200};
  s.sink.ops->write_palette_row(&s.sink, 0, idx, 4);
  Pic main(4, 1), mask(4, 1);
  main.set(0, 0);
  // A transparent pixel still gets its colour in plane 0: entry 2 is black there although its mask
  // bit stays clear.
  main.set(2, 0);
  main.set(3, 0);  // entry 200 reads as transparent black
  mask.set(0, 0);
  mask.set(1, 0);
  EXPECT_TRUE(same(plane_of(s.bitmap(), 0), main));
  EXPECT_TRUE(same(plane_of(s.bitmap(), 2), mask));
}

TEST(JavaImageStorage, DamagedHeadersAreRefused) {
  TestImage img(20, 10);
  // The undamaged image has to be accepted first; otherwise the refusals below would prove
  // nothing.
  ASSERT_NE(java_image_bitmap_in(img.data.data(), img.data.size()), nullptr);
  struct Case {
    const char* name;
    void (*damage)(GfxBitmap*);
    // How many bytes are taken off the size handed to the check, without touching the array
    // itself.
    std::size_t cut;
  };
  // The width cases change row_bytes along with width, and the height case changes both height
  // fields, so that a mere disagreement between the fields is not what gets them refused. The last
  // case leaves the header alone and takes off the 16 extra bytes and one more.
  const Case cases[] = {
      {"width 255", [](GfxBitmap* b) { b->width = 255, b->row_bytes = 255; }, 0},
      {"width 0", [](GfxBitmap* b) { b->width = 0, b->row_bytes = 0; }, 0},
      {"taller than the array", [](GfxBitmap* b) { b->height = 200, b->height8 = 200; }, 0},
      {"row bytes", [](GfxBitmap* b) { b->row_bytes = 21; }, 0},
      {"mask past the planes", [](GfxBitmap* b) { b->mask_offset = 60000; }, 0},
      {"no mask", [](GfxBitmap* b) { b->mask_offset = 0; }, 0},
      {"a second plane", [](GfxBitmap* b) { b->second_offset = 40; }, 0},
      {"array one byte short", [](GfxBitmap*) {}, 16 + 1},
  };
  // Each case damages an image of its own, so one kind of damage can't hide another.
  for (const Case& c : cases) {
    TestImage t(20, 10);
    c.damage(t.bitmap);
    EXPECT_EQ(java_image_bitmap_in(t.data.data(), t.data.size() - c.cut), nullptr) << c.name;
  }
}

// A 5 x 3 image: black where (x + y) is even, transparent at (0, 0) and (4, 2).
TestImage sample_image() {
  TestImage img(5, 3);
  Pic main(5, 3), mask(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) main.set(x, y, (x + y) % 2 == 0), mask.set(x, y);
  // Both transparent pixels have an even x + y and are black in plane 0, so a draw that ignored
  // the mask would leave black marks there.
  mask.set(0, 0, false);
  mask.set(4, 2, false);
  plane_fill(img.bitmap, 0, main);
  plane_fill(img.bitmap, 2, mask);
  return img;
}

// The reference draw: the image at (x, y), opaque pixels copied (or flipping black), inside
// the clip.
Pic drawn(const Pic& under, int x, int y, const JavaClip& clip, bool inverted) {
  Pic want = under;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 5; ++i) {
      const int u = x + i, v = y + j;
      // Clip edges are inclusive on all four sides. A clip whose x1 lies below x0 lets no pixel
      // through, and as the clips used lie inside the target, this test also keeps set and get
      // within the picture.
      if (u < clip.x0 || u > clip.x1 || v < clip.y0 || v > clip.y1) continue;
      if ((i == 0 && j == 0) || (i == 4 && j == 2)) continue;
      const bool black = (i + j) % 2 == 0;
      // Inverted drawing is an exclusive or: a black image pixel flips what is under it, a white
      // one leaves it alone. Without inversion white pixels are painted as well.
      want.set(u, v, inverted ? want.get(u, v) != black : black);
    }
  return want;
}

TEST(JavaImageDraw, AnchorsClipAndMaskPlaceTheImage) {
  const TestImage img = sample_image();
  struct Case {
    int x, y, anchor;
    int left, top;  // where the reference puts the image
    JavaClip clip;
    bool inverted;
  };
  // The last column and row of the 20 x 12 target, not its size.
  const JavaClip all{0, 0, 19, 11};
  // Anchor 1 | 2 centres with halves rounded down: 10 - 5 / 2 = 8 and 6 - 3 / 2 = 5. Anchor 8 | 32
  // puts the right and bottom edges at the point: 10 - 5 = 5 and 6 - 3 = 3. Anchor 0 has to act
  // like 16 | 4, top left. At (17, 10) three columns and two rows remain visible, and at x =
  // -1000000 nothing may change.
  const Case cases[] = {
      {4, 4, 0, 4, 4, all, false},
      {4, 4, 16 | 4, 4, 4, all, false},
      {10, 6, 1 | 2, 8, 5, all, false},
      {10, 6, 8 | 32, 5, 3, all, false},
      {-2, -1, 16 | 4, -2, -1, all, false},
      {17, 10, 16 | 4, 17, 10, all, false},
      {3, 3, 16 | 4, 3, 3, {5, 4, 6, 4}, false},
      {3, 3, 16 | 4, 3, 3, {6, 6, 5, 5}, false},  // an empty clip
      {6, 2, 16 | 4, 6, 2, all, true},
      {-1000000, 3, 16 | 4, -1000000, 3, all, false},
  };
  for (const Case& c : cases) {
    TestImage target(20, 12);
    const Pic under = gfx_test::scatter(20, 12);
    plane_fill(target.bitmap, 0, under);
    java_image_draw(target.bitmap, c.clip, img.bitmap, c.x, c.y, c.anchor, c.inverted);
    EXPECT_TRUE(same(plane_of(target.bitmap, 0), drawn(under, c.left, c.top, c.clip, c.inverted)))
        << c.x << "," << c.y << " anchor " << c.anchor;
  }
}

// A source grid as rows of booleans, and the reference manipulations: flips first, then turns
// a quarter counter-clockwise each.
using Grid = std::vector<std::vector<int>>;  // [row][column]: 0 white, 1 black, 2 transparent
// The result has w rows of h columns, and its top row is the old right column read downwards: for
// a 7 x 4 grid, r[0][0] comes from g[0][6]. The grid needs at least one row, because the width is
// read from g[0].
Grid turn_ccw(const Grid& g) {
  const int h = int(g.size()), w = int(g[0].size());
  Grid r(static_cast<std::size_t>(w), std::vector<int>(static_cast<std::size_t>(h)));
  for (int row = 0; row < w; ++row)
    for (int col = 0; col < h; ++col)
      r[std::size_t(row)][std::size_t(col)] = g[std::size_t(col)][std::size_t(w - 1 - row)];
  return r;
}
// The order matters: a horizontal flip followed by a quarter turn gives another picture than the
// turn followed by the flip. The grid is taken by value, so the caller's source stays as it was
// for the next manipulation.
Grid manipulated(Grid g, int quarter_turns, bool flip_h, bool flip_v) {
  if (flip_h)
    for (auto& row : g) std::reverse(row.begin(), row.end());
  if (flip_v) std::reverse(g.begin(), g.end());
  for (int k = 0; k < quarter_turns; ++k) g = turn_ccw(g);
  return g;
}

// The pattern has no mirror symmetry that could hide a missing flip: for 7 columns the first row
// reads 2 0 0 1 0 2 1, and backwards 1 2 0 1 0 0 2. All three values occur.
Grid source_grid(int w, int h) {
  Grid g(static_cast<std::size_t>(h), std::vector<int>(static_cast<std::size_t>(w)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g[std::size_t(y)][std::size_t(x)] = (x * 7 + y * 3) % 5 == 0 ? 2 : (x * x + y) % 3 == 0;
  return g;
}

// The grid in rows format (pixels and mask, 8 pixels a byte) at a bit offset.
struct RowArrays {
  std::vector<std::uint8_t> pixels, mask;
  // The view only points into the two vectors, so the RowArrays must outlive it and keep its size.
  JavaPixels view(int offset, int scan) {
    return {pixels.data(), pixels.size(), mask.data(), mask.size(), offset, scan, JAVA_PIXELS_ROWS};
  }
};
RowArrays rows_of(const Grid& g, int offset, int scan) {
  const int h = int(g.size()), w = int(g[0].size());
  RowArrays a;
  // The last row counts w bits, not a whole scan, which makes the arrays as short as they can be:
  // 3 + 3 * 11 + 7 = 43 bits, or 6 bytes. Reading a full scan for the last row could then run off
  // the end.
  const std::size_t bits = std::size_t(offset + (h - 1) * scan + w);
  a.pixels.assign((bits + 7) / 8, 0);
  a.mask.assign((bits + 7) / 8, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(offset + y * scan + x);
      // The leftmost pixel of a byte is its highest bit. With offset 3 and scan 11, pixel (2, 1)
      // is bit 16, which is 0x80 of byte 2.
      const auto bit = std::uint8_t(0x80 >> (i % 8));
      if (g[std::size_t(y)][std::size_t(x)] == 1) a.pixels[i / 8] |= bit;
      // A set mask bit means opaque. A transparent cell leaves both bits clear, so its colour
      // can't be told from white without the mask.
      if (g[std::size_t(y)][std::size_t(x)] != 2) a.mask[i / 8] |= bit;
    }
  return a;
}

TEST(JavaPixels, RotationsAndFlipsFollowTheirReference) {
  const int w = 7, h = 4;
  const Grid g = source_grid(w, h);
  // Neither 3 nor 11 is a multiple of 8, so the four rows start at bits 3, 6, 1 and 4 of their
  // bytes.
  RowArrays arrays = rows_of(g, 3, 11);
  const int manipulations[] = {0,
                               90,
                               180,
                               270,
                               360,
                               44,
                               46,
                               JAVA_FLIP_HORIZONTAL,
                               JAVA_FLIP_VERTICAL,
                               270 | JAVA_FLIP_HORIZONTAL,
                               90 | JAVA_FLIP_VERTICAL,
                               180 | JAVA_FLIP_HORIZONTAL | JAVA_FLIP_VERTICAL};
  for (int m : manipulations) {
    // Angles are rounded to the nearest quarter turn once the flip bits are taken off: 44 + 45 =
    // 89 gives 0 turns, 46 + 45 = 91 gives 1, and 360 gives 4, which wraps to 0.
    const int turns = ((m % 4096) + 45) / 90 % 4;
    const Grid want_grid = manipulated(g, turns, m & JAVA_FLIP_HORIZONTAL, m & JAVA_FLIP_VERTICAL);
    TestImage target(16, 12);
    const Pic under = gfx_test::scatter(16, 12);
    plane_fill(target.bitmap, 0, under);
    // The target starts fully transparent, so the mask comparison shows exactly which pixels the
    // draw made opaque.
    Pic mask_under(16, 12);
    plane_fill(target.bitmap, 2, mask_under);
    java_pixels_draw(target.bitmap, java_clip_whole(target.bitmap), arrays.view(3, 11), 2, 1, w, h, m);
    Pic want = under, want_mask(16, 12);
    for (std::size_t row = 0; row < want_grid.size(); ++row)
      for (std::size_t col = 0; col < want_grid[row].size(); ++col) {
        const int v = want_grid[row][col];
        // A transparent source pixel leaves both planes of the target as they were.
        if (v == 2) continue;
        want.set(2 + int(col), 1 + int(row), v == 1);
        want_mask.set(2 + int(col), 1 + int(row));
      }
    EXPECT_TRUE(same(plane_of(target.bitmap, 0), want)) << "manipulation " << m;
    EXPECT_TRUE(same(plane_of(target.bitmap, 2), want_mask)) << "manipulation " << m;
  }
}

TEST(JavaPixels, ATurnedImageCoversItsTurnedSize) {
  // A 10 x 20 black image turned by 90 at the top left covers 20 x 10.
  TestImage img(10, 20);
  Pic black(10, 20);
  black.rect(0, 0, 10, 20);
  plane_fill(img.bitmap, 0, black);
  // The 20 rows are rounded up to 24, three pages of eight, at 10 bytes a page: 30 bytes.
  const std::size_t plane = 10 * 24 / 8;
  const JavaPixels p{gfx_bitmap_main(img.bitmap), plane, gfx_bitmap_mask(img.bitmap), plane, 0, 10, JAVA_PIXELS_PAGES};
  // The width and height passed on are those of the source, 10 x 20; the draw itself has to swap
  // them for the odd quarter turns.
  for (int m : {90, 270, 90 | JAVA_FLIP_HORIZONTAL}) {
    TestImage target(30, 30);
    java_pixels_draw(target.bitmap, java_clip_whole(target.bitmap), p, 0, 0, 10, 20, m);
    Pic want(30, 30);
    want.rect(0, 0, 20, 10);
    EXPECT_TRUE(same(plane_of(target.bitmap, 0), want)) << m;
  }
  // Without manipulation, the pages go straight through (the raster-copy path), clipped.
  TestImage target(30, 30);
  java_pixels_draw(target.bitmap, {3, 5, 8, 40}, p, 0, 0, 10, 20, 0);
  Pic want(30, 30);
  // Columns 3 to 8 are six, since the clip is inclusive. Rows end at 19 because the image does,
  // long before the clip's bottom at 40: 15 rows from 5.
  want.rect(3, 5, 6, 15);
  EXPECT_TRUE(same(plane_of(target.bitmap, 0), want));
}

TEST(JavaPixels, FetchWritesPixelAndMaskBitsAtTheSamePlace) {
  TestImage target(12, 9);
  const Pic main = gfx_test::scatter(12, 9);
  Pic mask(12, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) mask.set(x, y, (x + 2 * y) % 3 != 0);
  plane_fill(target.bitmap, 0, main);
  plane_fill(target.bitmap, 2, mask);
  // Rows format at bit offset 5, 9 pixels per row, from (8, 2): 6 x 5 read; the part beyond the
  // target's right edge (x 12, 13) is left as it was (set bits here).
  const int off = 5, scan = 9, x0 = 8, y0 = 2, w = 6, h = 5;
  // 5 + 9 * 5 = 50 bits need 7 bytes. They start as ones, so that a fetched white or transparent
  // pixel has to be written as a zero, and bits left alone stay recognisable.
  std::vector<std::uint8_t> pixels((off + scan * h + 7) / 8, 0xFF), bits((off + scan * h + 7) / 8, 0xFF);
  const JavaPixels p{pixels.data(), pixels.size(), bits.data(), bits.size(), off, scan, JAVA_PIXELS_ROWS};
  java_pixels_fetch(target.bitmap, p, x0, y0, w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const int at = off + j * scan + i;
      // The shift binds tighter than the and, so one bit is taken, highest first: for i = 4, j = 1
      // it is bit 18, found by shifting byte 2 right by 5.
      const bool px = pixels[std::size_t(at / 8)] >> (7 - at % 8) & 1,
                 mk = bits[std::size_t(at / 8)] >> (7 - at % 8) & 1;
      const bool outside = x0 + i >= 12;
      EXPECT_EQ(px, outside ? true : main.get(x0 + i, y0 + j)) << i << "," << j;
      EXPECT_EQ(mk, outside ? true : mask.get(x0 + i, y0 + j)) << i << "," << j;
    }
  // Pages format: byte offset + (row / 8) * scan + column, bit row % 8.
  std::vector<std::uint8_t> pages(2 * 20, 0);
  // A null mask asks for the pixels alone. Nine rows take two pages, and the last byte written is
  // 3 + 20 + 11 = 34 of the 40.
  const JavaPixels q{pages.data(), pages.size(), nullptr, 0, 3, 20, JAVA_PIXELS_PAGES};
  java_pixels_fetch(target.bitmap, q, 0, 0, 12, 9);
  // Here the lowest bit is the topmost row: row 8 is bit 0 of the second page, 20 bytes after the
  // first.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(pages[std::size_t(3 + (y / 8) * 20 + x)] >> (y % 8) & 1, int(main.get(x, y))) << x << "," << y;
}

TEST(JavaPixels, ArraysMustHoldEveryPixelTheRectangleAddresses) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  // 80 bits of pixels, but only 72 of mask, so the same rectangle can pass without the mask and
  // fail with it.
  std::vector<std::uint8_t> a(10), m(9);
  struct Case {
    int format;
    std::int64_t offset, scan;
    int w, h;
    bool with_mask, ok;
  };
  // Only the last bit or byte addressed counts. Offset 1 reaches 1 + 9 * 8 + 7 = 80, one past bit
  // 79. With scan -8 the last row starts at 72 - 72 = 0, and from 71 it would start at -1. Pages
  // are counted in bytes: 16 rows end at byte 5 + 4 = 9, while a seventeenth opens a third page.
  // The kMax cases give sums beyond 32 bits, which must not wrap round to a small index. A width
  // of 0 or less addresses nothing, so even offset -50 passes.
  const Case cases[] = {
      {JAVA_PIXELS_ROWS, 0, 8, 8, 10, false, true},   // exactly 80 bits
      {JAVA_PIXELS_ROWS, 1, 8, 8, 10, false, false},  // one past
      {JAVA_PIXELS_ROWS, -1, 8, 8, 2, false, false},
      {JAVA_PIXELS_ROWS, 72, -8, 8, 10, false, true},  // rows upwards from the last
      {JAVA_PIXELS_ROWS, 71, -8, 8, 10, false, false},
      {JAVA_PIXELS_ROWS, 0, kMax, 1, 2, false, false},
      {JAVA_PIXELS_ROWS, kMax, 1, kMax, 1, false, false},
      {JAVA_PIXELS_ROWS, 0, 8, 8, 10, true, false},   // the mask is one byte shorter
      {JAVA_PIXELS_PAGES, 0, 5, 5, 16, false, true},  // two pages of 5 bytes
      {JAVA_PIXELS_PAGES, 0, 5, 5, 17, false, false},
      {JAVA_PIXELS_PAGES, 5, 5, 6, 8, false, false},
      {JAVA_PIXELS_PAGES, 0, kMax, 1, 9, false, false},
      {JAVA_PIXELS_ROWS, 0, 8, 0, 10, false, true},  // nothing addressed
      {JAVA_PIXELS_ROWS, -50, 8, -3, 10, false, true},
  };
  for (const Case& c : cases) {
    // The mask's size is passed along even when its pointer is null; the null pointer alone says
    // that there is no mask to check.
    const JavaPixels p{a.data(), a.size(), c.with_mask ? m.data() : nullptr, m.size(), c.offset, c.scan, c.format};
    EXPECT_EQ(java_pixels_in_bounds(p, c.w, c.h), c.ok)
        << "format " << c.format << " offset " << c.offset << " scan " << c.scan << " " << c.w << " x " << c.h;
  }
}

TEST(JavaImageCopy, OnlyTheSharedRectangleIsCopied) {
  // A larger second image over a smaller first: exact-size arrays, so ASan sees an overrun.
  TestImage small(5, 3), large(9, 12);
  Pic black(9, 12), clear_mask(9, 12);
  black.rect(0, 0, 9, 12);
  plane_fill(large.bitmap, 0, black);
  plane_fill(large.bitmap, 2, clear_mask);
  java_image_copy(small.bitmap, large.bitmap);
  Pic all(5, 3);
  all.rect(0, 0, 5, 3);
  EXPECT_TRUE(same(plane_of(small.bitmap, 0), all));
  // The mask travels with the pixels: the clear mask of the large image has to arrive as well.
  EXPECT_TRUE(same(plane_of(small.bitmap, 2), Pic(5, 3)));
  // A smaller second over a taller first keeps the first's rows below it.
  TestImage tall(4, 12), tiny(6, 3);
  plane_fill(tiny.bitmap, 0, black);
  java_image_copy(tall.bitmap, tiny.bitmap);
  Pic want(4, 12);
  // The shared part is 4 x 3. Its lower edge falls inside the first page, where one byte holds
  // rows 0 to 7, so the copy must merge bits: whole bytes would also overwrite rows 3 to 7.
  want.rect(0, 0, 4, 3);
  EXPECT_TRUE(same(plane_of(tall.bitmap, 0), want));
}

TEST(JavaImageCopy, SetWritesTheGreyAsABytePatternAndTheAlphaAsTheMask) {
  TestImage img(6, 9);
  java_image_set(img.bitmap, 0x00FF0000u);  // grey 85 (0x55), alpha 0
  const std::uint8_t* main = gfx_bitmap_main(img.bitmap);
  // Six columns and two pages for nine rows make 12 bytes. The grey is the plain average, 255 / 3
  // = 85, not the weighted luminance of the dither, and goes in undithered: 0x55 sets rows 0, 2, 4
  // and 6 of a page.
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(main[i], 0x55);
  EXPECT_TRUE(same(plane_of(img.bitmap, 2), Pic(6, 9)));
  java_image_set(img.bitmap, 0x01FFFFFFu);
  // White turns into byte 0xFF, which sets all pixel bits, although a set bit is black elsewhere
  // in these tests. An alpha of 1 already makes the whole image opaque; the sink's threshold of 80
  // has no part here.
  Pic all(6, 9);
  all.rect(0, 0, 6, 9);
  EXPECT_TRUE(same(plane_of(img.bitmap, 0), all));
  EXPECT_TRUE(same(plane_of(img.bitmap, 2), all));
}

}  // namespace
