// Operations on 1-bit pictures in the display's page format (pages of 8 rows, a byte per
// column, least significant bit on top): pictures received over the air, crops, mirrors and
// ORs, as the picture messages, logos, screen savers and the clock use them. New bitmaps come
// from the phone heap. Phone tasks (the UI task); no locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmi/framework/gfx/gfx_blit.h"

// Data holds ceil(height / 8) pages of `width` bytes.
struct MonoBitmap {
  std::uint8_t* data;
  std::uint8_t width;
  std::uint8_t height;
};

// A picture as it came over the air: row-major, 1 bit per pixel, most significant bit
// first, rows running on across byte boundaries; `length` is the bytes received.
struct OtaPicture {
  const std::uint8_t* data;
  std::size_t length;
  std::uint8_t width;
  std::uint8_t height;
};

std::size_t mono_bitmap_bytes(int width, int height);
// A new, cleared bitmap; null for a side of 0 or no room.
MonoBitmap* mono_bitmap_new(int width, int height);
void mono_bitmap_free(MonoBitmap* bitmap);  // null is ignored
// The bitmap as an image record for the drawing calls.
GfxImage mono_bitmap_image(const MonoBitmap* bitmap);
int mono_bitmap_pixel(const MonoBitmap* bitmap, int x, int y);  // 0 outside

// False (and *out null) when the picture is empty, holds fewer bytes than its size needs,
// or there is no room.
bool mono_bitmap_from_ota(const OtaPicture& picture, MonoBitmap** out);
// A new width x height bitmap copied from (x, y) of the source; y need not be a multiple of
// 8. Pixels outside the source read as clear. Null for an empty size or no room.
MonoBitmap* mono_bitmap_crop(const MonoBitmap* source, int x, int y, int width, int height);
// A new bitmap, left to right reversed.
MonoBitmap* mono_bitmap_mirror(const MonoBitmap* bitmap);
// ORs the source's set pixels into the destination with the source's top-left corner at
// (x, y), cut to the destination; with `flip` the source is taken upside down.
void mono_bitmap_or(MonoBitmap* destination, const MonoBitmap* source, int x, int y, bool flip);
