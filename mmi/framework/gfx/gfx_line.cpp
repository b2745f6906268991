#include "mmi/framework/gfx/gfx_line.h"

#include <cstdlib>

namespace {

// A 0 in the pattern turns set into clear and clear into set.
std::uint16_t patterned(std::uint16_t op, const std::uint8_t* pattern, int column, int row) {
  if (!pattern) return op;
  return ((pattern[column & 7] >> (row & 7)) & 1) ? op : static_cast<std::uint16_t>(op ^ GFX_OP_INVERSE);
}

}  // namespace

void gfx_line_draw(GfxBitmap* b, const LinePlacement* l) {
  if (!b || !l || l->thickness == 0) return;
  const int x0 = l->x0, y0 = l->y0, x1 = l->x1, y1 = l->y1;
  const int dx = std::abs(x0 - x1), dy = std::abs(y0 - y1);
  const int sx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0;
  const int sy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
  const bool mirror_rows = x1 < x0;     // directions 1 and 3
  const bool mirror_columns = y1 < y0;  // directions 2 and 3
  const bool steep = dy > dx;
  const int major = steep ? dy : dx, minor = steep ? dx : dy;

  auto plot = [&](int x, int y) {
    for (int i = 0; i < l->thickness; ++i) {
      const int px = steep ? x + i : x, py = steep ? y : y + i;
      int c = std::abs(px - x0) % 8, r = std::abs(py - y0) % 8;
      if (mirror_rows) r = 7 - r;
      if (mirror_columns) c = 7 - c;
      gfx_pixel_put(b, px, py, patterned(l->op, l->pattern, c, r));
    }
  };

  int x = x0, y = y0, err = 2 * minor - major;
  for (int n = 0; n < major; ++n) {
    plot(x, y);
    while (err >= 0) {
      if (steep) x += sx; else y += sy;
      err -= 2 * major;
    }
    if (steep) y += sy; else x += sx;
    err += 2 * minor;
  }
  plot(x, y);
}

void gfx_box_draw(GfxBitmap* b, const BoxPlacement* box) {
  if (!b || !box) return;
  const int t = box->thickness, x = box->x, y = box->y, w = box->width, h = box->height;
  if (t > w / 2 || t > h / 2) return;
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) {
      const bool frame = col < x + t || col > x + w - t - 1 || row < y + t || row > y + h - t - 1;
      if (frame) {
        if (t > 0) gfx_pixel_put(b, col, row, patterned(box->op, box->frame_pattern, col - x, row - y));
      } else if (box->fill_pattern) {
        gfx_pixel_put(b, col, row, patterned(box->op, box->fill_pattern, col - x, row - y));
      }
    }
  }
}
