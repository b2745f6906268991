#include "mmi/framework/gfx/gfx_bitmap.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/kernel/os_mem.h"

namespace {

struct ScreenStore {
  GfxBitmap header;
  std::array<std::uint8_t, 2 * GFX_SCREEN_WIDTH * ((GFX_SCREEN_HEIGHT + 7) / 8)> planes;
};
static_assert(offsetof(ScreenStore, planes) == sizeof(GfxBitmap));

ScreenStore g_screen_store;
GfxBitmap* g_screen = nullptr;

// The page snapshot of gfx_page_snapshot_read and the bitmap it was taken of (null: none).
// A fixed buffer of the largest plane: taking a snapshot never fails and never switches tasks.
constexpr std::size_t kMaxPlaneBytes = GFX_MAX_SIDE * ((GFX_MAX_SIDE + 7) / 8);
std::array<std::uint8_t, kMaxPlaneBytes> g_snapshot;
const GfxBitmap* g_snapshot_of = nullptr;
std::size_t g_snapshot_bytes = 0;

std::size_t plane_bytes(const GfxBitmap* b) { return std::size_t{b->row_bytes} * (b->height8 / 8); }

// The main-plane change of a fill or pixel write on the bits of `mask`.
std::uint8_t apply(std::uint8_t d, std::uint8_t mask, std::uint16_t op) {
  switch (op & 0x1F) {
    case 1:
    case 2:
      return d | mask;
    case 4:
      return d ^ mask;
    case 17:
    case 24:
      return d & ~mask;
    default:
      return d;
  }
}

}  // namespace

std::size_t gfx_bitmap_size(int width, int height, std::uint16_t flags) {
  const int planes = 1 + (flags & GFX_BITMAP_SECOND ? 1 : 0) + (flags & GFX_BITMAP_MASK ? 1 : 0);
  return static_cast<std::size_t>(planes) * static_cast<std::size_t>((height + 7) / 8) *
         static_cast<std::size_t>(width);
}

GfxBitmap* gfx_bitmap_create(int width, int height, std::uint16_t flags) {
  if (width <= 0 || height <= 0 || width > GFX_MAX_SIDE || height > GFX_MAX_SIDE) return nullptr;
  void* block = os_mem_alloc(sizeof(GfxBitmap) + gfx_bitmap_size(width, height, flags));
  if (!block) return nullptr;
  auto* b = new (block) GfxBitmap{};
  gfx_bitmap_init(b, width, height, flags);
  return b;
}

void gfx_bitmap_init(GfxBitmap* b, int width, int height, std::uint16_t flags) {
  if (!b) return;
  b->width = static_cast<std::uint16_t>(width);
  b->height = static_cast<std::uint16_t>(height);
  b->row_bytes = static_cast<std::uint16_t>(width);
  b->height8 = static_cast<std::uint16_t>((height + 7) & ~7);
  const auto one = static_cast<std::uint16_t>(plane_bytes(b));
  b->second_offset = (flags & GFX_BITMAP_SECOND) ? one : 0;
  b->mask_offset = (flags & GFX_BITMAP_MASK) ? static_cast<std::uint16_t>(one + b->second_offset) : 0;
  b->mask_mark = 255;
  gfx_bitmap_clear(b);
}

void gfx_bitmap_free(GfxBitmap* b) {
  if (!b || b == g_screen) return;
  if (g_snapshot_of == b) g_snapshot_of = nullptr;
  os_mem_free(b);
}

void gfx_bitmap_clear(GfxBitmap* b) {
  if (!b) return;
  const std::size_t n = plane_bytes(b);
  std::memset(gfx_bitmap_main(b), 0, n);
  if (auto* s = gfx_bitmap_second(b)) std::memset(s, 0, n);
  if (auto* m = gfx_bitmap_mask(b)) std::memset(m, 0xFF, n);
}

std::uint8_t* gfx_bitmap_main(GfxBitmap* b) { return reinterpret_cast<std::uint8_t*>(b) + sizeof(GfxBitmap); }
const std::uint8_t* gfx_bitmap_main(const GfxBitmap* b) {
  return reinterpret_cast<const std::uint8_t*>(b) + sizeof(GfxBitmap);
}
std::uint8_t* gfx_bitmap_second(GfxBitmap* b) { return b->second_offset ? gfx_bitmap_main(b) + b->second_offset : nullptr; }
std::uint8_t* gfx_bitmap_mask(GfxBitmap* b) { return b->mask_offset ? gfx_bitmap_main(b) + b->mask_offset : nullptr; }

int gfx_pixel_get(const GfxBitmap* b, int x, int y) {
  if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return 0;
  return (gfx_bitmap_main(b)[(y / 8) * b->row_bytes + x] >> (y % 8)) & 1;
}

void gfx_rect_fill(GfxBitmap* b, std::uint8_t x, std::uint8_t y, std::uint8_t w, std::uint8_t h,
                   std::uint16_t op) {
  if (!b || w == 0 || h == 0 || x >= b->width || y >= b->height) return;
  const int cw = std::min<int>(w, b->width - x);
  const int ch = std::min<int>(h, b->height - y);
  std::uint8_t* main = gfx_bitmap_main(b);
  std::uint8_t* second = gfx_bitmap_second(b);
  std::uint8_t* mask = b->mask_mark ? gfx_bitmap_mask(b) : nullptr;
  const int last_row = y + ch - 1;
  for (int page = y / 8; page <= last_row / 8; ++page) {
    std::uint8_t rows = 0xFF;
    if (page == y / 8) rows &= static_cast<std::uint8_t>(0xFF << (y % 8));
    if (page == last_row / 8) rows &= static_cast<std::uint8_t>(0xFF >> (7 - last_row % 8));
    const std::size_t base = static_cast<std::size_t>(page) * b->row_bytes + x;
    for (int i = 0; i < cw; ++i) {
      main[base + i] = apply(main[base + i], rows, op);
      if (second) second[base + i] = (op & GFX_OP_BLINK) ? (second[base + i] | rows) : (second[base + i] & ~rows);
      if (mask) mask[base + i] |= rows;
    }
  }
}

void gfx_pixel_put(GfxBitmap* b, int x, int y, std::uint16_t op) {
  if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return;
  const std::size_t at = static_cast<std::size_t>(y / 8) * b->row_bytes + static_cast<std::size_t>(x);
  const auto bit = static_cast<std::uint8_t>(1u << (y % 8));
  std::uint8_t* main = gfx_bitmap_main(b);
  main[at] = apply(main[at], bit, op);
  if (std::uint8_t* second = gfx_bitmap_second(b))
    second[at] = (op & GFX_OP_BLINK) ? (second[at] | bit) : (second[at] & ~bit);
  if (std::uint8_t* mask = gfx_bitmap_mask(b)) {
    if (b->mask_mark)
      mask[at] |= bit;
    else if ((op & 0x6000) == GFX_OP_MASK_CLEAR)
      mask[at] &= ~bit;
  }
}

void gfx_pixel_set(GfxBitmap* b, std::uint8_t x, std::uint8_t y, std::uint16_t op) { gfx_pixel_put(b, x, y, op); }

void gfx_page_snapshot_read(const GfxBitmap* b, std::uint8_t* buffer, int page) {
  if (!b || !buffer || page < 0 || page >= b->height8 / 8) return;
  const std::size_t n = plane_bytes(b);
  if (page == 0 || g_snapshot_of != b || g_snapshot_bytes != n) {
    std::memcpy(g_snapshot.data(), gfx_bitmap_main(b), n);
    g_snapshot_of = b;
    g_snapshot_bytes = n;
  }
  std::memcpy(buffer, g_snapshot.data() + static_cast<std::size_t>(page) * b->row_bytes, b->row_bytes);
  if (page == b->height8 / 8 - 1) g_snapshot_of = nullptr;
}

GfxBitmap* gfx_screen_get() { return g_screen; }

void gfx_screen_create() {
  if (g_screen) return;
  g_screen = &g_screen_store.header;
  gfx_bitmap_init(g_screen, GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, GFX_BITMAP_SECOND);
}
