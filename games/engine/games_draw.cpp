/*
 * Draws the games' pictures, lines and boxes, turning each object's mode into a raster operation
 * first; a raster of 0 draws nothing. Pictures go pixel by pixel into a GameBuffer when one is
 * given, otherwise to the screen through the graphics layer. Lines and boxes go to the screen
 * only. Masked pictures take two passes, clearing under the mask and then or-ing the picture in.
 */
#include "games/engine/games_draw.h"

#include <algorithm>

#include "mmi/framework/gfx/gfx_screen.h"

namespace {

constexpr std::uint16_t kMaskRaster = 64;  // clear where the mask is set
constexpr std::uint16_t kOrRaster = 2;

// The screen placements hold 8-bit values; without the clamp -3 would wrap to 253 instead of
// becoming 0.
std::uint8_t clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

int picture_bit(const std::uint8_t* bits, int picture_width, int x, int y) {
  // Each byte holds eight rows of one column, lowest bit on top. With width 10, the pixel at x 3,
  // y 9 is bit 1 of byte 13.
  return (bits[picture_width * (y / 8) + x] >> (y % 8)) & 1;
}

}  // namespace

int game_screen_width() { return GAME_SCREEN_WIDTH; }
int game_screen_height() { return GAME_SCREEN_HEIGHT; }

std::uint16_t games_raster_of_mode(std::uint16_t m) {
  if (m < 16 || m >= 48) return 0;
  // Modes 16 to 31 start from raster 1 and 32 to 47 from raster 2; the low four bits then vary it.
  // Mode 17 gives 17, mode 33 gives 18 and mode 36 gives 34.
  const std::uint16_t r = m < 32 ? 1 : 2;
  switch (m & 15) {
    case 1:
      return static_cast<std::uint16_t>(r + 16);
    case 2:
      return 4;
    case 4:
      return static_cast<std::uint16_t>(r + 32);
    default:
      return r;
  }
}

std::uint32_t games_pixel_op(int x, int y, std::uint16_t op, GameBuffer* buffer) {
  if (buffer == nullptr || x < 0 || x >= GAME_BUFFER_WIDTH || y < 0 || y >= GAME_BUFFER_ROWS) return 0;
  if (x >= buffer->width || y >= buffer->height) return 0;
  // Rows of bytes are GAME_BUFFER_WIDTH apart even when the buffer's own width is smaller.
  std::uint8_t& byte = buffer->bits[x + (y / 8) * GAME_BUFFER_WIDTH];
  const auto bit = static_cast<std::uint8_t>(1u << (y % 8));
  // Taking the remainder drops the 32 that some modes add, so 33 acts as 1 and 34 as 2.
  switch (op % 32) {
    case 1:
    case 2:
      byte = static_cast<std::uint8_t>(byte | bit);
      break;
    case 4:
      byte = static_cast<std::uint8_t>(byte ^ bit);
      break;
    case 17:
    case 24:
      byte = static_cast<std::uint8_t>(byte & ~bit);
      break;
    default:
      return 0;
  }
  return 1;
}

void games_pixel_blit(const GameBlitSource& s, GameBuffer* buffer) {
  int sx = s.src_x, sy = s.src_y, w = s.width, h = s.height;
  const bool inside = sx >= 0 && sy >= 0 && w > 0 && h > 0 && sx + w <= s.picture_width && sy + h <= s.picture_height;
  // A source rectangle that is empty or leaves the picture is replaced by the whole picture.
  if ((w == 0 && h == 0) || !inside) {
    sx = sy = 0;
    w = s.picture_width;
    h = s.picture_height;
  }
  // Flipping 0x10 gives the operation for the picture's clear pixels. Op 1 pairs with 17, so they
  // erase; op 2 pairs with 18, which games_pixel_op ignores, so they leave the buffer alone.
  const auto clear_op = static_cast<std::uint16_t>(s.op ^ 0x10);
  // The source offset also moves the target: dst_x -3, src_x 3 and width 7 fill columns 0 to 6
  // from picture columns 3 to 9.
  for (int i = s.dst_x + sx; i < s.dst_x + sx + w; ++i)
    for (int j = s.dst_y + sy; j < s.dst_y + sy + h; ++j) {
      const int bit = picture_bit(s.bits, s.picture_width, i - s.dst_x, j - s.dst_y);
      games_pixel_op(i, j, bit ? s.op : clear_op, buffer);
    }
}

void games_bitmap_draw(GameBuffer* buffer, const GameFrame* frame, int x, int y, std::uint16_t mode) {
  if (frame == nullptr || frame->width == 0 || frame->height == 0 || frame->bits == nullptr) return;
  std::uint16_t raster = games_raster_of_mode(mode);
  // Format 1 pictures choose by and_flag here: 8 makes clear pixels erase in a buffer, 2 makes set
  // pixels add.
  if (frame->format == 1 && (mode & 15) == 4) raster = frame->and_flag == 1 ? 8 : 2;
  if (raster == 0) return;
  const int w = frame->width, h = frame->height;
  const int right = buffer ? buffer->width - 1 : GAME_SCREEN_WIDTH - 1;
  const int bottom = buffer ? buffer->height - 1 : GAME_SCREEN_HEIGHT - 1;
  // The last column and row themselves count as off the screen.
  if (x + w <= 0 || y + h <= 0 || x >= right || y >= bottom) return;
  if (buffer != nullptr) {
    GameBlitSource s{frame->bits, w, h, x, y, x < 0 ? -x : 0, y < 0 ? -y : 0, x < 0 ? w + x : w, y < 0 ? h + y : h,
                     raster};
    if (frame->mask != nullptr) {
      GameBlitSource m = s;
      m.bits = frame->mask;
      m.op = 17;
      // Only the mask's set pixels clear: its clear ones pass through unchanged (or-ing nothing).
      for (int i = m.dst_x + m.src_x; i < m.dst_x + m.src_x + m.width; ++i)
        for (int j = m.dst_y + m.src_y; j < m.dst_y + m.src_y + m.height; ++j)
          if (picture_bit(m.bits, w, i - x, j - y)) games_pixel_op(i, j, 17, buffer);
      // Must follow the mask pass, which would otherwise erase picture pixels lying under the
      // mask.
      s.op = kOrRaster;
      for (int i = s.dst_x + s.src_x; i < s.dst_x + s.src_x + s.width; ++i)
        for (int j = s.dst_y + s.src_y; j < s.dst_y + s.src_y + s.height; ++j)
          if (picture_bit(s.bits, w, i - x, j - y)) games_pixel_op(i, j, kOrRaster, buffer);
      return;
    }
    games_pixel_blit(s, buffer);
    return;
  }
  GfxImage image{frame->bits, nullptr, static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(h)};
  // An overhang on the left or top becomes a source offset: x -3 with width 10 gives screen column
  // 0, source column 3 and width 7.
  ImagePlacement p{&image,
                   clamp8(std::max(x, 0)),
                   clamp8(std::max(y, 0)),
                   clamp8(x <= 0 ? -x : 0),
                   clamp8(y <= 0 ? -y : 0),
                   clamp8(x <= 0 ? w + x : w),
                   clamp8(y <= 0 ? h + y : h),
                   static_cast<std::uint8_t>(raster)};
  // With a mask, the raster from the mode is replaced by the same clear-then-or pair as in the
  // buffer.
  if (frame->mask != nullptr) {
    GfxImage mask{frame->mask, nullptr, image.width, image.height};
    ImagePlacement pm = p;
    pm.image = &mask;
    pm.op = kMaskRaster;
    scr_image_draw(&pm);
    p.op = kOrRaster;
  }
  scr_image_draw(&p);
}

void games_line_draw(const GameObject* line, int ox, int oy) {
  const std::uint16_t raster = games_raster_of_mode(line->mode);
  if (raster == 0) return;
  LinePlacement p{line->pattern,         clamp8(ox + line->x), clamp8(oy + line->y), clamp8(ox + line->x1),
                  clamp8(oy + line->y1), static_cast<std::uint8_t>(line->thickness), static_cast<std::uint8_t>(raster)};
  scr_line_draw(&p);
}

void games_box_draw(const GameObject* box, int ox, int oy) {
  const std::uint16_t raster = games_raster_of_mode(box->mode);
  if (raster == 0) return;
  const int x = ox + box->x, y = oy + box->y;
  // Thickness 0 means a filled rectangle, for which the pattern is not used.
  if (box->thickness == 0) {
    scr_rect_fill(clamp8(x), clamp8(y), clamp8(box->width), clamp8(box->height), raster);
    return;
  }
  BoxPlacement p{box->pattern, nullptr, static_cast<std::uint8_t>(box->thickness), clamp8(x), clamp8(y),
                 clamp8(box->width), clamp8(box->height), static_cast<std::uint8_t>(raster)};
  scr_box_draw(&p);
}

// Gives the common part of two rectangles: columns 0 to 9 and 6 to 15 give x 6 and width 4.
void games_rect_intersect(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh, int* x, int* y, int* w,
                          int* h) {
  const int left = std::max(ax, bx), top = std::max(ay, by);
  const int right = std::min(ax + aw, bx + bw), bottom = std::min(ay + ah, by + bh);
  *x = left;
  *y = top;
  // Rectangles apart on one axis get both sizes zero. Ones that just touch pass on, with a zero
  // size on the touching axis only.
  if (right < left || bottom < top) {
    *w = *h = 0;
    return;
  }
  *w = right - left;
  *h = bottom - top;
}
