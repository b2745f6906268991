/*
 * Builds, draws and copies one-bit images whose header, pixel plane and mask plane share one byte
 * array. Decoded rows enter through the sink table, become colour and alpha values and are
 * dithered one pixel at a time into the sink's target, so set_size has to succeed before rows
 * arrive and finish has to follow them. Drawing and raw transfers first cut their rectangle to the
 * target, then use one gfx_blit or a loop over single bits. A set bit means black in the pixel
 * plane and opaque in the mask, with bit 0 the top row of a page of eight.
 */
#include "java/gfx/java_image.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "java/gfx/java_gfx.h"
#include "mmi/framework/gfx/gfx_blit.h"

namespace {

using i64 = std::int64_t;

// Room behind the planes beyond the 14-byte header.
constexpr std::size_t kDataSpare = 16;

// Ordered dither offsets by row y mod 4 and column x mod 4, times 11 for a display of two levels.
constexpr std::array<std::array<int, 4>, 4> kDither = {
    {{-8, -2, 1, 7}, {3, 5, -6, -4}, {-1, -7, 6, 0}, {4, 2, -3, -5}}};
// Scales the table's range of -8 to 7 to offsets from -88 to 77. Full white drops to 167 at worst
// and full black rises to 77, so neither crosses the luminance limit of 128 and both stay free of
// speckle.
constexpr int kDitherScale = 11;
// Alpha above this is opaque.
constexpr int kAlphaThreshold = 80;
constexpr std::uint16_t kSetBlack = GFX_OP_MASK_CLEAR | GFX_OP_SET;    // 0x2001
constexpr std::uint16_t kSetWhite = GFX_OP_MASK_CLEAR | GFX_OP_CLEAR;  // 0x2011

// Size of one plane. height8 is the height rounded up to a multiple of 8, so the division is
// exact: 10 x 12 pixels have height8 16, two pages and 20 bytes.
std::size_t plane_bytes(const GfxBitmap* b) { return std::size_t{b->row_bytes} * (b->height8 / 8); }

// Adds the offset for the pixel's place to each channel and compares the luminance with 128. Grey
// 128 at (0, 0) gets -88, becomes 40 with luminance 39 and turns black; at (3, 0) it gets +77,
// becomes 205 with luminance 204 and turns white. A null target or a place outside it is ignored,
// so rows longer than the image do no harm.
void dither_pixel(GfxBitmap* t, int x, int y, int r, int g, int b, int a) {
  if (t == nullptr || x < 0 || y < 0 || x >= t->width || y >= t->height) return;
  const int off = kDither[std::size_t(y % 4)][std::size_t(x % 4)] * kDitherScale;
  r = std::clamp(r + off, 0, 255);
  g = std::clamp(g + off, 0, 255);
  b = std::clamp(b + off, 0, 255);
  const int luminance = (76 * r + 150 * g + 29 * b) >> 8;
  // The mark lives in the bitmap and has to be set before the pixel call. It keeps the last
  // pixel's value afterwards, which is why sink_finish puts it back to 255.
  t->mask_mark = a > kAlphaThreshold ? 255 : 0;
  gfx_pixel_set(t, std::uint8_t(x), std::uint8_t(y), luminance >= 128 ? kSetWhite : kSetBlack);
}

void sink_set_palette(ImageSink* s, const std::uint32_t* entries, int count) {
  count = std::clamp(count, 0, IMAGE_SINK_PALETTE_SIZE);
  // Clearing first makes an index beyond count read 0, which is black with alpha 0 and therefore
  // transparent, instead of a colour left from an earlier palette.
  s->palette.fill(0);
  std::copy(entries, entries + count, s->palette.begin());
  s->palette_set = true;
}

bool sink_set_size(ImageSink* s, int width, int height) {
  // Both sides -1 ask the allocator to release the data array; the target pointed into that array,
  // so it is dropped too.
  if (width == -1 && height == -1) {
    s->allocate(s->owner, -1, -1, 0);
    s->target = nullptr;
    return true;
  }
  // A refused size returns before the allocator runs and leaves the present target as it was,
  // while a failed allocation below sets the target to null.
  if (width < 1 || height < 1 || width > JAVA_IMAGE_MAX_SIDE || height > JAVA_IMAGE_MAX_SIDE) return false;
  const std::size_t bytes = java_image_data_size(width, height);
  std::uint8_t* data = s->allocate(s->owner, width, height, bytes);
  s->target = data ? java_image_init(data, width, height) : nullptr;
  return s->target != nullptr;
}

void sink_palette_row(ImageSink* s, int y, const std::uint8_t* indexes, int width) {
  if (s->blank) return;
  for (int x = 0; x < width; ++x) {
    const std::uint32_t c = s->palette[indexes[x]];
    dither_pixel(s->target, x, y, int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF), int(c >> 24));
  }
}

void sink_colour_row(ImageSink* s, int y, const std::uint8_t* samples, int width, bool colour, bool alpha) {
  if (s->blank) return;
  // Samples per pixel: 1 for grey, 2 for grey with alpha, 3 for colour, 4 for colour with alpha.
  // Alpha is the last of them, hence p[n - 1].
  const int n = (colour ? 3 : 1) + (alpha ? 1 : 0);
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* p = samples + std::size_t(x) * std::size_t(n);
    const int r = p[0], g = colour ? p[1] : p[0], b = colour ? p[2] : p[0];
    int a = alpha ? p[n - 1] : 255;
    // The key is compared with the samples before dithering changes them, and a match overrides
    // whatever alpha the row carried.
    if (s->key_set && r == s->key_red && g == s->key_green && b == s->key_blue) a = 0;
    dither_pixel(s->target, x, y, r, g, b, a);
  }
}

void sink_copy_from(ImageSink* s, const GfxBitmap* source) {
  if (s->target && source) java_image_copy(s->target, source);
}

void sink_finish(ImageSink* s) {
  if (s->target) s->target->mask_mark = 255;
}

// Reports 0 x 0 while there is no target, which lets a caller tell that no bitmap was made.
void sink_get_size(const ImageSink* s, int* width, int* height) {
  *width = s->target ? s->target->width : 0;
  *height = s->target ? s->target->height : 0;
}

// A byte holds eight pixels of one column. With a stride of 20, pixel (5, 10) is in page 1, byte
// 20 + 5 = 25, bit 2. Nothing is checked here, so callers have to cut their rectangle to the
// bitmap first.
int bit_of(const std::uint8_t* plane, int stride, int x, int y) {
  return plane[std::size_t(y / 8) * std::size_t(stride) + std::size_t(x)] >> (y % 8) & 1;
}

void put_bit(std::uint8_t* plane, int stride, int x, int y, bool on) {
  std::uint8_t& byte = plane[std::size_t(y / 8) * std::size_t(stride) + std::size_t(x)];
  const auto bit = std::uint8_t(1u << (y % 8));
  byte = on ? std::uint8_t(byte | bit) : std::uint8_t(byte & ~bit);
}

// Where pixel (i, j) of a caller's rectangle lies: its byte and bit.
struct BitAt {
  std::size_t byte;
  int bit;
};
// In rows format index 10 gives byte 1 and bit 7 - 2 = 5; in pages format row 10 gives the second
// page and bit 2. The index must not be negative, which java_pixels_in_bounds has settled before
// the loops get here.
BitAt locate(const JavaPixels& p, int i, int j) {
  if (p.format == JAVA_PIXELS_ROWS) {
    const i64 index = p.offset + i64(j) * p.scanlength + i;
    return {std::size_t(index / 8), 7 - int(index % 8)};
  }
  const i64 index = p.offset + i64(j / 8) * p.scanlength + i;
  return {std::size_t(index), j % 8};
}

// The first and last array element a rectangle addresses.
bool span_inside(i64 offset, i64 rows, i64 scan, i64 width, i64 size) {
  // A negative scan length puts the last row lowest in the array. Two rows of width 10 with offset
  // 10 and scan -10 have step -10, so they span 0 to 19 and need a size of 20.
  const i64 step = (rows - 1) * scan;
  const i64 lo = offset + std::min<i64>(0, step);
  const i64 hi = offset + std::max<i64>(0, step) + width - 1;
  return lo >= 0 && hi < size;
}

// The rectangle (x, y, w, h) cut to the clip; false when nothing is left.
bool cut(const JavaClip& clip, i64 x, i64 y, i64 w, i64 h, JavaClip* out) {
  // The sums are 64-bit, so x + w - 1 cannot wrap for int arguments. A result that is kept lies
  // within the clip, so it fits int again.
  const i64 x0 = std::max<i64>(x, clip.x0), y0 = std::max<i64>(y, clip.y0);
  const i64 x1 = std::min<i64>(x + w - 1, clip.x1), y1 = std::min<i64>(y + h - 1, clip.y1);
  if (w <= 0 || h <= 0 || x0 > x1 || y0 > y1) return false;
  *out = {int(x0), int(y0), int(x1), int(y1)};
  return true;
}

// Cuts a caller's clip to the bitmap, since the pixel loops write without checks of their own. The
// result may be empty, with x0 above x1, and cut rejects that.
JavaClip inside(const GfxBitmap* t, const JavaClip& c) {
  return {std::max(c.x0, 0), std::max(c.y0, 0), std::min(c.x1, t->width - 1), std::min(c.y1, t->height - 1)};
}

}  // namespace

const ImageSinkOps java_image_sink_ops = {sink_set_palette, sink_set_size, sink_palette_row, sink_colour_row,
                                          sink_copy_from,   sink_finish,   sink_get_size};

// Resets the whole sink, so there is no target until set_size succeeds. The owner pointer is kept
// and handed to the allocator later, so what it points to has to outlive the use of the sink.
void java_image_sink_init(ImageSink* sink, std::uint8_t* (*allocate)(void*, int, int, std::size_t), void* owner,
                          bool blank) {
  *sink = ImageSink{};
  sink->ops = &java_image_sink_ops;
  sink->allocate = allocate;
  sink->owner = owner;
  sink->blank = blank;
}

// java_image_init clears exactly this many bytes, spare included, so an array made by any other
// formula must not be smaller.
std::size_t java_image_data_size(int width, int height) {
  return gfx_bitmap_size(width, height, GFX_BITMAP_MASK) + kDataSpare;
}

GfxBitmap* java_image_init(std::uint8_t* data, int width, int height) {
  if (data == nullptr || width < 1 || height < 1 || width > JAVA_IMAGE_MAX_SIDE || height > JAVA_IMAGE_MAX_SIDE)
    return nullptr;
  std::memset(data, 0, java_image_data_size(width, height));
  auto* b = reinterpret_cast<GfxBitmap*>(data);
  gfx_bitmap_init(b, width, height, GFX_BITMAP_MASK);
  return b;
}

// The header is read out of the array itself, so each field is compared with what the sides imply
// before the planes are used. For 10 x 12 that means row_bytes 10, height8 16, mask_offset 20 and
// at least 40 bytes behind the header. The first size test also keeps the later subtraction from
// wrapping.
GfxBitmap* java_image_bitmap_in(std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < sizeof(GfxBitmap)) return nullptr;
  auto* b = reinterpret_cast<GfxBitmap*>(data);
  const int w = b->width, h = b->height;
  if (w < 1 || w > JAVA_IMAGE_MAX_SIDE || h < 1 || h > JAVA_IMAGE_MAX_SIDE || b->row_bytes != w ||
      b->height8 != (h + 7) / 8 * 8 || b->second_offset != 0)
    return nullptr;
  const std::size_t plane = plane_bytes(b);
  if (b->mask_offset != plane || 2 * plane > size - sizeof(GfxBitmap)) return nullptr;
  return b;
}

JavaClip java_clip_whole(const GfxBitmap* t) { return {0, 0, t->width - 1, t->height - 1}; }

void java_image_draw(GfxBitmap* target, const JavaClip& clip, const GfxBitmap* image, int x, int y, int anchor,
                     bool inverted) {
  if (target == nullptr || image == nullptr || target == image) return;
  const i64 w = image->width, h = image->height;
  // Moves the anchor point to the top left corner. A width of 11 centred on x = 50 starts at 45
  // and ends at 55. With neither a centre nor a right or bottom bit the point is already that
  // corner.
  i64 ax = x, ay = y;
  if (anchor & JAVA_HCENTER)
    ax -= w / 2;
  else if (anchor & JAVA_RIGHT)
    ax -= w;
  if (anchor & JAVA_VCENTER)
    ay -= h / 2;
  else if (anchor & JAVA_BOTTOM)
    ay -= h;
  JavaClip r{};
  if (!cut(inside(target, clip), ax, ay, w, h, &r)) return;
  const auto op = std::uint16_t((inverted ? GFX_OP_CLEAR : GFX_OP_SET) | GFX_OP_MASKS);
  // r.x0 - ax and r.y0 - ay skip the columns and rows of the image that the clip cut off at the
  // left and top.
  gfx_blit(target, image, std::int16_t(r.x0), std::int16_t(r.y0), std::int16_t(r.x0 - ax), std::int16_t(r.y0 - ay),
           std::int16_t(r.x1 - r.x0 + 1), std::int16_t(r.y1 - r.y0 + 1), op);
}

bool java_pixels_in_bounds(const JavaPixels& p, int width, int height) {
  // An empty rectangle addresses nothing, so it passes even with null pixels.
  if (width <= 0 || height <= 0) return true;
  auto fits = [&](std::size_t size) {
    // Rows format counts in pixels, so the array holds size * 8 of them. Pages format counts in
    // bytes and steps by pages: a height of 12 needs (12 - 1) / 8 + 1 = 2.
    if (p.format == JAVA_PIXELS_ROWS) return span_inside(p.offset, height, p.scanlength, width, i64(size) * 8);
    return span_inside(p.offset, (height - 1) / 8 + 1, p.scanlength, width, i64(size));
  };
  if (p.pixels == nullptr || !fits(p.pixels_size)) return false;
  return p.mask == nullptr || fits(p.mask_size);
}

int java_quarter_turns(int manipulation) {
  // The flip bits are multiples of 4096, so the remainder drops them. Adding 45 rounds to the
  // nearest quarter: 270 gives 315 / 90 = 3, and 350 gives 395 / 90 = 4, which wraps to 0. The
  // result is kept within 0 to 3.
  const int q = (manipulation % 4096 + 45) / 90 % 4;
  return q < 0 ? q + 4 : q;
}

void java_pixels_draw(GfxBitmap* target, const JavaClip& clip, const JavaPixels& src, int x, int y, int width,
                      int height, int manipulation) {
  if (target == nullptr || width <= 0 || height <= 0 || !java_pixels_in_bounds(src, width, height)) return;
  const int turns = java_quarter_turns(manipulation);
  const bool flip_h = manipulation & JAVA_FLIP_HORIZONTAL, flip_v = manipulation & JAVA_FLIP_VERTICAL;
  // An odd number of turns swaps the sides, and it is this turned rectangle that gets clipped.
  const int tw = turns % 2 ? height : width, th = turns % 2 ? width : height;
  JavaClip r{};
  if (!cut(inside(target, clip), x, y, tw, th, &r)) return;
  std::uint8_t* main = gfx_bitmap_main(target);
  std::uint8_t* mask = gfx_bitmap_mask(target);

  // The caller's planes as the source of one raster copy: pages format, no turn or flip, and
  // the offsets within what the copy takes.
  if (manipulation == 0 && src.format == JAVA_PIXELS_PAGES && src.scanlength >= width &&
      src.scanlength <= GFX_MAX_SIDE && r.x0 - x <= GFX_MAX_SIDE && r.y0 - y <= GFX_MAX_SIDE && height <= 0x7FFF) {
    GfxBitmapRef ref{};
    // The scan length stands in as the source's width, so the blit steps from page to page
    // correctly while the cut width leaves out the bytes beyond the rectangle.
    ref.header.width = std::uint16_t(src.scanlength);
    ref.header.height = std::uint16_t(height);
    ref.header.row_bytes = std::uint16_t(src.scanlength);
    ref.header.height8 = std::uint16_t((height + 7) & ~7);
    ref.main = src.pixels + src.offset;
    ref.mask = src.mask ? src.mask + src.offset : nullptr;
    gfx_blit(target, &ref.header, std::int16_t(r.x0), std::int16_t(r.y0), std::int16_t(r.x0 - x),
             std::int16_t(r.y0 - y), std::int16_t(r.x1 - r.x0 + 1), std::int16_t(r.y1 - r.y0 + 1),
             GFX_OP_SET | GFX_OP_MASKS | GFX_OP_POINTER_SOURCE);
    return;
  }

  for (int v = r.y0; v <= r.y1; ++v) {
    for (int u = r.x0; u <= r.x1; ++u) {
      // Undo the turns (each counter-clockwise), then the flips.
      int a = u - x, b = v - y, grid_w = tw, grid_h = th;
      // For a 3 x 2 source turned once, the target grid is 2 x 3, and target pixel (0, 0) maps to
      // source (3 - 1 - 0, 0) = (2, 0): the top right corner lands top left. The grid's sides swap
      // with each step because the next turn is undone on the unturned shape.
      for (int k = 0; k < turns; ++k) {
        const int na = grid_h - 1 - b, nb = a;
        a = na;
        b = nb;
        std::swap(grid_w, grid_h);
      }
      const int i = flip_h ? width - 1 - a : a, j = flip_v ? height - 1 - b : b;
      const BitAt at = locate(src, i, j);
      // A transparent source pixel leaves both planes of the target alone; a drawn one also
      // becomes opaque below.
      if (src.mask && !(src.mask[at.byte] >> at.bit & 1)) continue;
      const bool black = src.pixels[at.byte] >> at.bit & 1;
      put_bit(main, target->row_bytes, u, v, black);
      if (mask) put_bit(mask, target->row_bytes, u, v, true);
    }
  }
}

void java_pixels_fetch(const GfxBitmap* target, const JavaPixels& dst, int x, int y, int width, int height) {
  if (target == nullptr || width <= 0 || height <= 0 || !java_pixels_in_bounds(dst, width, height)) return;
  JavaClip r{};
  // Cut to the whole target and not to a drawing clip, since reading changes nothing there.
  if (!cut(java_clip_whole(target), x, y, width, height, &r)) return;
  const std::uint8_t* main = gfx_bitmap_main(target);
  const std::uint8_t* mask = target->mask_offset ? main + target->mask_offset : nullptr;
  for (int v = r.y0; v <= r.y1; ++v)
    for (int u = r.x0; u <= r.x1; ++u) {
      const BitAt at = locate(dst, u - x, v - y);
      const auto bit = std::uint8_t(1u << at.bit);
      auto write = [&](std::uint8_t* plane, bool on) {
        plane[at.byte] = on ? std::uint8_t(plane[at.byte] | bit) : std::uint8_t(plane[at.byte] & ~bit);
      };
      write(dst.pixels, bit_of(main, target->row_bytes, u, v));
      // A target without a mask plane counts as opaque everywhere. Other bits of the same array
      // byte are kept by write.
      if (dst.mask) write(dst.mask, mask ? bit_of(mask, target->row_bytes, u, v) : true);
    }
}

void java_image_copy(GfxBitmap* target, const GfxBitmap* source) {
  if (target == nullptr || source == nullptr || target == source) return;
  const int w = std::min(target->width, source->width), h = std::min(target->height, source->height);
  const std::uint8_t* s_main = gfx_bitmap_main(source);
  const std::uint8_t* s_mask = source->mask_offset ? s_main + source->mask_offset : nullptr;
  std::uint8_t* t_main = gfx_bitmap_main(target);
  std::uint8_t* t_mask = gfx_bitmap_mask(target);
  // Works a page byte at a time, both images aligned at their top left. A shared height of 12
  // gives page 0 the row mask 0xFF and page 1, with 4 rows left, 0x0F, so bits 4 to 7 of the
  // target keep their value.
  for (int page = 0; page * 8 < h; ++page) {
    // Only the rows both have.
    const auto rows = std::uint8_t(h - page * 8 >= 8 ? 0xFF : (1u << (h - page * 8)) - 1);
    for (int x = 0; x < w; ++x) {
      const std::size_t s_at = std::size_t(page) * source->row_bytes + std::size_t(x);
      const std::size_t t_at = std::size_t(page) * target->row_bytes + std::size_t(x);
      t_main[t_at] = std::uint8_t((t_main[t_at] & ~rows) | (s_main[s_at] & rows));
      if (t_mask) {
        const std::uint8_t m = s_mask ? s_mask[s_at] : 0xFF;
        t_mask[t_at] = std::uint8_t((t_mask[t_at] & ~rows) | (m & rows));
      }
    }
  }
}

void java_image_set(GfxBitmap* image, std::uint32_t argb) {
  if (image == nullptr) return;
  const int grey = (int(argb >> 16 & 0xFF) + int(argb >> 8 & 0xFF) + int(argb & 0xFF)) / 3;
  // Both planes have this size, and it includes the padding rows between height and height8.
  const std::size_t n = plane_bytes(image);
  std::memset(gfx_bitmap_main(image), grey, n);
  if (std::uint8_t* m = gfx_bitmap_mask(image)) std::memset(m, (argb >> 24) ? 0xFF : 0, n);
}
