#include "mmi/framework/gfx/gfx_blit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

struct Source {
  int width, height, stride;
  const std::uint8_t* main;
  const std::uint8_t* mask;  // null: none
};

int bit_at(const std::uint8_t* plane, int stride, int x, int y) {
  return (plane[static_cast<std::size_t>(y / 8) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)] >>
          (y % 8)) &
         1;
}

}  // namespace

void gfx_blit(GfxBitmap* dst, const GfxBitmap* src, std::int16_t dx_in, std::int16_t dy_in, std::int16_t sx_in,
              std::int16_t sy_in, std::int16_t w_in, std::int16_t h_in, std::uint16_t op) {
  if (!dst || !src || dst == src || sx_in < 0 || sy_in < 0) return;
  int dx = dx_in, dy = dy_in, sx = sx_in, sy = sy_in, w = w_in, h = h_in;

  Source s{src->width, src->height, src->width, nullptr, nullptr};
  if (op & GFX_OP_POINTER_SOURCE) {
    const auto* ref = reinterpret_cast<const GfxBitmapRef*>(src);
    s.main = ref->main;
    s.mask = ref->mask;
  } else {
    s.main = gfx_bitmap_main(src);
    s.mask = src->mask_offset ? s.main + src->mask_offset : nullptr;
  }
  if (!s.main) return;

  if (dx == 0 && dy == 0 && sx == 0 && sy == 0 && w == dst->width && h == dst->height &&
      src->row_bytes == dst->row_bytes && src->height8 == dst->height8 && op == GFX_OP_SET) {
    const std::size_t n = std::size_t{dst->row_bytes} * (dst->height8 / 8);
    std::memcpy(gfx_bitmap_main(dst), s.main, n);
    if (dst->second_offset && src->second_offset)
      std::memcpy(gfx_bitmap_second(dst), s.main + src->second_offset, n);
    if (dst->mask_offset && s.mask) std::memcpy(gfx_bitmap_mask(dst), s.mask, n);
    return;
  }

  if (dx >= dst->width || dy >= dst->height) return;
  if (dx < 0) {
    sx -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    h += dy;
    dy = 0;
  }
  if (sx >= s.width || sy >= s.height) return;
  w = std::min({w, s.width - sx, dst->width - dx});
  h = std::min({h, s.height - sy, dst->height - dy});
  if (w < 1 || h < 1) return;

  std::uint8_t* main = gfx_bitmap_main(dst);
  std::uint8_t* second = gfx_bitmap_second(dst);
  std::uint8_t* mask = (op & GFX_OP_MASKS) ? gfx_bitmap_mask(dst) : nullptr;
  const bool masked = (op & GFX_OP_MASKS) && s.mask;
  const int last_row = dy + h - 1;
  for (int page = dy / 8; page <= last_row / 8; ++page) {
    for (int i = 0; i < w; ++i) {
      std::uint8_t f = 0, bits = 0;
      for (int k = 0; k < 8; ++k) {
        const int row = page * 8 + k;
        if (row < dy || row > last_row) continue;
        const int sxx = sx + i, syy = sy + (row - dy);
        if (masked && !bit_at(s.mask, s.stride, sxx, syy)) continue;
        f |= static_cast<std::uint8_t>(1u << k);
        if (bit_at(s.main, s.stride, sxx, syy)) bits |= static_cast<std::uint8_t>(1u << k);
      }
      const std::size_t at = static_cast<std::size_t>(page) * dst->row_bytes + static_cast<std::size_t>(dx + i);
      std::uint8_t d = main[at];
      switch (op & 0x5F) {
        case 1: d = static_cast<std::uint8_t>((d & ~f) | (bits & f)); break;
        case 2: d = static_cast<std::uint8_t>(d | (bits & f)); break;
        case 4:
        case 17:
        case 24: d = static_cast<std::uint8_t>(d ^ (bits & f)); break;
        case 8: d = static_cast<std::uint8_t>(d & (~f | bits)); break;
        case 64: d = static_cast<std::uint8_t>(d & ~(bits & f)); break;
        default: break;
      }
      main[at] = d;
      if (second) second[at] = (op & GFX_OP_BLINK) ? (second[at] | f) : static_cast<std::uint8_t>(second[at] & ~f);
      if (mask) mask[at] |= f;
    }
  }
}

void gfx_image_draw(GfxBitmap* b, const ImagePlacement* p) {
  if (!b || !p || !p->image || !p->image->data) return;
  const GfxImage& img = *p->image;
  GfxBitmapRef ref{};
  ref.header.width = img.width;
  ref.header.height = img.height;
  ref.header.row_bytes = img.width;
  ref.header.height8 = static_cast<std::uint16_t>((img.height + 7) & ~7);
  ref.header.mask_mark = 255;
  ref.main = img.data;
  ref.mask = nullptr;
  const auto op = static_cast<std::uint16_t>(p->op | GFX_OP_POINTER_SOURCE);
  if (p->width == 0 && p->height == 0)
    gfx_blit(b, &ref.header, p->x, p->y, 0, 0, img.width, img.height, op);
  else
    gfx_blit(b, &ref.header, p->x, p->y, p->src_x, p->src_y, p->width, p->height, op);
}
