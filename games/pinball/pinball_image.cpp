/*
 * Composes pictures into the pinball game's own image planes. A blit narrows the source to the
 * wanted part, cutting it into a temporary buffer if the part starts inside the picture, then
 * scales or mirrors into another one if needed, and finally hands the result to the engine's
 * bitmap drawing. Lines are stepped pixel by pixel through the engine's pixel operation. Bits are
 * packed in pages, one byte per column with the top row in the lowest bits: 8 rows a byte for
 * 1-bit pictures, 4 for 2-bit ones.
 */
#include "games/pinball/pinball_image.h"

#include <cstdlib>
#include <vector>

#include "games/engine/games_draw.h"

namespace {

std::size_t g_temporaries = 0;

// The buffer is zeroed because scale() only ORs pixels in. The count lets a caller see whether a
// blit needed a copy.
std::vector<std::uint8_t> temporary(std::size_t n) {
  ++g_temporaries;
  return std::vector<std::uint8_t>(n, 0);
}

// per_page is the number of rows in a byte. In a 2-bit picture row 5 lies in page 1 at shift 2.
int get_bit(const std::uint8_t* bits, int w, int x, int y, int per_page) {
  const int shift = per_page == 8 ? y % 8 : 2 * (y % 4);
  const int mask = per_page == 8 ? 1 : 3;
  return (bits[w * (y / per_page) + x] >> shift) & mask;
}

void scale(const std::uint8_t* src, std::uint8_t* dst, int a, int b, int w, int h, std::uint32_t flags, int per_page) {
  const int shift_unit = per_page == 8 ? 1 : 2;
  for (int r = 0; r < b; ++r)
    for (int c = 0; c < a; ++c) {
      // Picks the nearest source pixel at or before the exact place: from 4 to 8 columns, target
      // column 5 reads source column 2. Mirroring is then applied to the source position, so it
      // works at every scale.
      int sx = w * c / a, sy = h * r / b;
      if (flags & PINBALL_MIRROR_Y) sy = h - 1 - sy;
      if (flags & PINBALL_MIRROR_X) sx = w - 1 - sx;
      const int v = get_bit(src, w, sx, sy, per_page);
      dst[a * (r / per_page) + c] |= static_cast<std::uint8_t>(v << (shift_unit * (r % per_page)));
    }
}

GameBuffer buffer_of(std::uint8_t* bits, const PinballImage* t) { return {bits, t->width, t->height}; }

}  // namespace

std::size_t pinball_image_temporaries() { return g_temporaries; }

void pinball_image_cut(std::uint8_t* out, const GameFrame* source, std::uint32_t offset, int height, int width) {
  const int x = game_pos_x(offset), y = game_pos_y(offset);
  const int s = y % 8;
  const int src_pages = (source->height + 7) / 8;
  const int pages = (height - 1) / 8 + 1;
  // Columns and pages outside the source read as empty, so a part may hang over its edge.
  auto byte_at = [&](int col, int page) -> unsigned {
    if (col < 0 || col >= source->width || page < 0 || page >= src_pages) return 0;
    return source->bits[source->width * page + col];
  };
  for (int p = 0; p < pages; ++p)
    for (int c = 0; c < width; ++c) {
      const int page = y / 8 + p;
      const unsigned b = byte_at(x + c, page);
      const unsigned n = page + 1 < src_pages ? byte_at(x + c, page + 1) : 0;
      // Joins the lower rows of one page with the upper rows of the next. With s = 3, bits 3-7 of
      // b move to 0-4 and bits 0-2 of n fill 5-7. With s = 0 the mask for n is 0 and b passes
      // unchanged.
      out[width * p + c] = static_cast<std::uint8_t>((((n & (255u >> (8 - s))) << 8) | (b & (255u << s))) >> s);
    }
}

void pinball_scale_1bit(const std::uint8_t* src, std::uint8_t* dst, int a, int b, int w, int h, std::uint32_t flags) {
  scale(src, dst, a, b, w, h, flags, 8);
}
void pinball_scale_2bit(const std::uint8_t* src, std::uint8_t* dst, int a, int b, int w, int h, std::uint32_t flags) {
  scale(src, dst, a, b, w, h, flags, 4);
}

std::uint32_t pinball_image_blit(PinballImage* target, const GameFrame* source, std::uint16_t mode, std::uint32_t pos,
                                 int width, int height, std::uint32_t src_offset, int src_width, int src_height,
                                 std::uint32_t, std::uint32_t flags) {
  if (target == nullptr || source == nullptr || width <= 0 || height <= 0 || source->bits == nullptr) return 0;
  if (src_width <= 0 || src_height <= 0) return 0;
  const int per_page = source->format == 2 ? 4 : 8;
  GameFrame pic = *source;
  pic.width = static_cast<std::uint16_t>(src_width);
  pic.height = static_cast<std::uint16_t>(src_height);
  std::vector<std::uint8_t> cut_bits, cut_mask, scaled_bits, scaled_mask;
  const bool both_masks = source->mask != nullptr && target->mask != nullptr;
  const int ox = game_pos_x(src_offset), oy = game_pos_y(src_offset);
  if ((ox >= 1 && ox <= source->width - 1) || (oy > 0 && oy < source->height)) {
    // Cutting works on pages of 8 rows, so part of a 2-bit picture is refused.
    if (source->format == 2) return 0;
    const std::size_t n = static_cast<std::size_t>(src_width) * ((src_height - 1) / 8 + 1);
    cut_bits = temporary(n);
    pinball_image_cut(cut_bits.data(), source, src_offset, src_height, src_width);
    pic.bits = cut_bits.data();
    pic.mask = nullptr;
    // The mask is cut along with the picture when the target has a mask plane too; otherwise the
    // cut part is drawn without one.
    if (both_masks) {
      cut_mask = temporary(n);
      GameFrame m = *source;
      m.bits = source->mask;
      pinball_image_cut(cut_mask.data(), &m, src_offset, src_height, src_width);
      pic.mask = cut_mask.data();
    }
  } else if (src_width > source->width || src_height > source->height) {
    return 0;  // a part larger than the picture would be read past its end
  }
  // Mirroring needs the scaled copy even at equal size. An equal-size blit from offset 0 without
  // flags reaches the drawing with the source's own bits.
  if (width != src_width || height != src_height || flags != 0) {
    const std::size_t n = static_cast<std::size_t>(width) * ((height - 1) / per_page + 1);
    scaled_bits = temporary(n);
    scale(pic.bits, scaled_bits.data(), width, height, src_width, src_height, flags, per_page);
    if (pic.mask != nullptr && both_masks) {
      scaled_mask = temporary(n);
      scale(pic.mask, scaled_mask.data(), width, height, src_width, src_height, flags, per_page);
      pic.mask = scaled_mask.data();
    } else if (pic.mask != nullptr) {
      // The target has no mask plane here, but the drawing below still gets pic with its mask, so
      // the mask must match the new size.
      scaled_mask = temporary(n);
      scale(pic.mask, scaled_mask.data(), width, height, src_width, src_height, flags, per_page);
      pic.mask = scaled_mask.data();
    }
    pic.bits = scaled_bits.data();
    pic.width = static_cast<std::uint16_t>(width);
    pic.height = static_cast<std::uint16_t>(height);
  }
  if (target->bits != nullptr) {
    const int x = game_pos_x(pos), y = game_pos_y(pos);
    GameBuffer image = buffer_of(target->bits, target);
    if (target->mask == nullptr) {
      games_bitmap_draw(&image, &pic, x, y, mode);
    } else {
      // With a mask plane the two are kept apart: the picture is drawn unmasked into the bits, and
      // its mask goes into the target's mask with mode 32, whatever mode was asked for. A source
      // without a mask leaves that plane alone.
      GameFrame plain = pic;
      plain.mask = nullptr;
      games_bitmap_draw(&image, &plain, x, y, mode);
      if (pic.mask != nullptr) {
        GameFrame m = pic;
        m.bits = pic.mask;
        m.mask = nullptr;
        GameBuffer mask = buffer_of(target->mask, target);
        games_bitmap_draw(&mask, &m, x, y, 32);
      }
    }
  }
  return 1;
}

std::uint32_t pinball_image_line(PinballImage* target, std::uint16_t mode, std::uint32_t start, std::uint32_t end,
                                 std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint16_t) {
  if (target == nullptr || target->bits == nullptr) return 0;
  // A mode without a raster operation draws nothing and answers 0. The value, pattern and
  // thickness arguments are ignored: lines are solid and one pixel wide.
  const std::uint16_t op = games_raster_of_mode(mode);
  if (op == 0) return 0;
  GameBuffer image = buffer_of(target->bits, target);
  int x0 = game_pos_x(start), y0 = game_pos_y(start);
  const int x1 = game_pos_x(end), y1 = game_pos_y(end);
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  // Bresenham's line with dy kept negative, so one error term serves all directions. From (0,0) to
  // (3,1) it draws (0,0), (1,0), (2,1), (3,1). Both ends are drawn, and equal ends give one pixel.
  int err = dx + dy;
  for (;;) {
    games_pixel_op(x0, y0, op, &image);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  return 1;
}
