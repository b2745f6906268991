// Bitmap copies with raster operations and masks, and images drawn through them.
#pragma once

#include <cstdint>

#include "mmi/framework/gfx/gfx_bitmap.h"

// Page-format plane data and its size.
struct GfxImage {
  const std::uint8_t* data;
  const void* extra;  // not read by drawing
  std::uint8_t width;
  std::uint8_t height;
};

struct ImagePlacement {
  const GfxImage* image;
  std::uint8_t x, y;            // destination
  std::uint8_t src_x, src_y;
  std::uint8_t width, height;   // both 0: the whole image from (0, 0)
  std::uint8_t op;
};

// Copies the source rectangle (sx, sy, w, h) to (dx, dy); a negative dx or dy cuts the
// rectangle's left or top. With GFX_OP_POINTER_SOURCE the source is a GfxBitmapRef.
void gfx_blit(GfxBitmap* dst, const GfxBitmap* src, std::int16_t dx, std::int16_t dy, std::int16_t sx,
              std::int16_t sy, std::int16_t w, std::int16_t h, std::uint16_t op);

void gfx_image_draw(GfxBitmap* bitmap, const ImagePlacement* placement);
