#include "mmi/framework/gfx/bitmap_ops.h"

#include <cstring>
#include <new>

#include "platform/kernel/os_mem.h"

namespace {

bool pixel_of(const MonoBitmap* b, int x, int y) {
  if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return false;
  return (b->data[(y / 8) * b->width + x] >> (y % 8)) & 1;
}

void pixel_on(MonoBitmap* b, int x, int y) {
  b->data[(y / 8) * b->width + x] |= static_cast<std::uint8_t>(1u << (y % 8));
}

}  // namespace

std::size_t mono_bitmap_bytes(int width, int height) {
  return static_cast<std::size_t>((height + 7) / 8) * static_cast<std::size_t>(width);
}

MonoBitmap* mono_bitmap_new(int width, int height) {
  if (width <= 0 || height <= 0 || width > 255 || height > 255) return nullptr;
  const std::size_t bytes = mono_bitmap_bytes(width, height);
  void* block = os_mem_alloc(sizeof(MonoBitmap) + bytes);
  if (!block) return nullptr;
  auto* b = new (block) MonoBitmap;
  b->data = static_cast<std::uint8_t*>(block) + sizeof(MonoBitmap);
  b->width = static_cast<std::uint8_t>(width);
  b->height = static_cast<std::uint8_t>(height);
  std::memset(b->data, 0, bytes);
  return b;
}

void mono_bitmap_free(MonoBitmap* bitmap) {
  if (bitmap) os_mem_free(bitmap);
}

GfxImage mono_bitmap_image(const MonoBitmap* bitmap) {
  if (!bitmap) return GfxImage{nullptr, nullptr, 0, 0};
  return GfxImage{bitmap->data, nullptr, bitmap->width, bitmap->height};
}

int mono_bitmap_pixel(const MonoBitmap* bitmap, int x, int y) { return pixel_of(bitmap, x, y) ? 1 : 0; }

bool mono_bitmap_from_ota(const OtaPicture& picture, MonoBitmap** out) {
  *out = nullptr;
  const std::size_t bits = std::size_t{picture.width} * picture.height;
  // The sizes come from the message itself: read nothing the message did not bring.
  if (bits == 0 || !picture.data || picture.length < (bits + 7) / 8) return false;
  MonoBitmap* b = mono_bitmap_new(picture.width, picture.height);
  if (!b) return false;
  std::size_t bit = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x, ++bit)
      if ((picture.data[bit / 8] >> (7 - bit % 8)) & 1) pixel_on(b, x, y);
  *out = b;
  return true;
}

MonoBitmap* mono_bitmap_crop(const MonoBitmap* source, int x, int y, int width, int height) {
  if (!source) return nullptr;
  MonoBitmap* b = mono_bitmap_new(width, height);
  if (!b) return nullptr;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      if (pixel_of(source, x + i, y + j)) pixel_on(b, i, j);
  return b;
}

MonoBitmap* mono_bitmap_mirror(const MonoBitmap* bitmap) {
  if (!bitmap) return nullptr;
  MonoBitmap* b = mono_bitmap_new(bitmap->width, bitmap->height);
  if (!b) return nullptr;
  const int w = bitmap->width;
  for (int p = 0; p < (bitmap->height + 7) / 8; ++p)
    for (int i = 0; i < w; ++i) b->data[p * w + i] = bitmap->data[p * w + (w - 1 - i)];
  return b;
}

void mono_bitmap_or(MonoBitmap* destination, const MonoBitmap* source, int x, int y, bool flip) {
  if (!destination || !source) return;
  for (int j = 0; j < source->height; ++j) {
    const int dy = y + j;
    if (dy < 0 || dy >= destination->height) continue;
    const int sy = flip ? source->height - 1 - j : j;
    for (int i = 0; i < source->width; ++i) {
      const int dx = x + i;
      if (dx >= 0 && dx < destination->width && pixel_of(source, i, sy)) pixel_on(destination, dx, dy);
    }
  }
}
