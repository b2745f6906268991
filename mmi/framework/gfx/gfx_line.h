// Lines and boxes, solid or through an 8 x 8 pattern (byte c is pattern column c, bit r of
// it pattern row r). Coordinates are worked in full integers and clipped to the bitmap.
#pragma once

#include <cstdint>

#include "mmi/framework/gfx/gfx_bitmap.h"

struct LinePlacement {
  const std::uint8_t* pattern;  // 8 bytes, or null for solid
  std::uint8_t x0, y0, x1, y1;
  std::uint8_t thickness;  // pixels across the line; 0 draws nothing
  std::uint8_t op;
};

struct BoxPlacement {
  const std::uint8_t* frame_pattern;  // null = solid
  const std::uint8_t* fill_pattern;   // null = no fill
  std::uint8_t thickness;             // frame width; 0 = no frame
  std::uint8_t x, y, width, height;
  std::uint8_t op;
};

void gfx_line_draw(GfxBitmap* bitmap, const LinePlacement* line);
void gfx_box_draw(GfxBitmap* bitmap, const BoxPlacement* box);
