// MIDlet images: one-bit bitmaps with a transparency mask kept inside the image's byte array,
// the sink that dithers decoded colours to them, drawing them, and moving raw pixels in and out
// with the handset's direct graphics. Java task only; nothing here allocates from the Java heap
// (the natives do, through the sink's allocator).
#pragma once

#include <cstddef>
#include <cstdint>

#include "java/gfx/png/image_sink.h"
#include "mmi/framework/gfx/gfx_bitmap.h"

// Images are at most this many pixels either way.
inline constexpr int JAVA_IMAGE_MAX_SIDE = 254;

// Pixel formats of the transfers: one bit per pixel in vertical pages of 8 (the bitmap's own
// layout, least significant bit at the top, scan length bytes per row of pages), or in rows
// (most significant bit first, scan length pixels per row).
inline constexpr int JAVA_PIXELS_PAGES = -1;
inline constexpr int JAVA_PIXELS_ROWS = 1;
// Manipulation bits beside the rotation in degrees.
inline constexpr int JAVA_FLIP_HORIZONTAL = 0x2000;
inline constexpr int JAVA_FLIP_VERTICAL = 0x4000;

// Bytes of an image's data array: the header and both planes, with room to spare.
std::size_t java_image_data_size(int width, int height);
// Lays a white, opaque bitmap into a data array of java_image_data_size bytes.
GfxBitmap* java_image_init(std::uint8_t* data, int width, int height);
// The bitmap inside an image's data array; null unless its header fits the array (sides 1 to
// JAVA_IMAGE_MAX_SIDE, a mask plane, no second plane).
GfxBitmap* java_image_bitmap_in(std::uint8_t* data, std::size_t size);

// The image sink. The allocator makes the data array (java_image_data_size bytes) in the owner;
// set_size initialises the bitmap in it. In blank mode the row writers do nothing.
extern const ImageSinkOps java_image_sink_ops;
void java_image_sink_init(ImageSink* sink,
                          std::uint8_t* (*allocate)(void* owner, int width, int height, std::size_t bytes), void* owner,
                          bool blank);

// An inclusive rectangle of the target that drawing may change.
struct JavaClip {
  int x0, y0, x1, y1;
};
JavaClip java_clip_whole(const GfxBitmap* target);

// Draws an image at an anchor (valid for images, 0 meaning top left) through its mask, copying
// its pixels or, inverted, flipping the target's where it is black.
void java_image_draw(GfxBitmap* target, const JavaClip& clip, const GfxBitmap* image, int x, int y, int anchor,
                     bool inverted);

// A caller's pixels and optional mask in one of the two formats; offsets count pixels in rows
// format and bytes in pages format.
struct JavaPixels {
  std::uint8_t* pixels;
  std::size_t pixels_size;
  std::uint8_t* mask;  // null: every pixel opaque
  std::size_t mask_size;
  std::int64_t offset;
  std::int64_t scanlength;
  int format;
};
// True when every pixel and mask bit a width x height rectangle addresses lies inside its array.
bool java_pixels_in_bounds(const JavaPixels& p, int width, int height);

// Rotation by (manipulation modulo 4096 + 45) / 90 quarter turns counter-clockwise after the
// flips. The rectangle (width x height before the turn) lands at (x, y), clipped.
void java_pixels_draw(GfxBitmap* target, const JavaClip& clip, const JavaPixels& src, int x, int y, int width,
                      int height, int manipulation);
int java_quarter_turns(int manipulation);
// Reads the target's pixels (and mask bits) of the rectangle into the caller's arrays; pixels
// outside the target leave the arrays alone.
void java_pixels_fetch(const GfxBitmap* target, const JavaPixels& dst, int x, int y, int width, int height);

// Both planes of the rectangle two images share, from source to target.
void java_image_copy(GfxBitmap* target, const GfxBitmap* source);
// Every pixel-plane byte the grey (red + green + blue) / 3, every mask byte 0xFF when the
// colour's alpha byte is not 0, else 0.
void java_image_set(GfxBitmap* image, std::uint32_t argb);

void java_image_natives_register();
