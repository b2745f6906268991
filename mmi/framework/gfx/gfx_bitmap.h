// Monochrome bitmaps in the display's page layout, and the fills and pixel writes on them.
// Page p of a plane holds rows 8p..8p+7 as one run of `width` bytes, bit k of byte x being
// row 8p+k of column x; a set bit is a dark pixel. Phone tasks only; no locks (only one phone
// task runs at a time and no drawing call makes a kernel call).
#pragma once

#include <cstddef>
#include <cstdint>

// The 14-byte header; the planes follow it (main, then second, then mask).
struct GfxBitmap {
  std::uint16_t width;          // 1..255 columns
  std::uint16_t height;         // 1..255 rows
  std::uint16_t row_bytes;      // bytes of one page row, equal to width
  std::uint16_t height8;        // height rounded up to a multiple of 8
  std::uint16_t second_offset;  // from the main plane; 0 = no second (blink) plane
  std::uint16_t mask_offset;    // from the main plane; 0 = no mask plane
  std::uint16_t mask_mark;      // while nonzero, fills and pixel writes also set the mask
};
static_assert(sizeof(GfxBitmap) == 14);

// The pointer form: the planes lie elsewhere (images, borrowed planes). Read by gfx_blit as
// its source when the operation has GFX_OP_POINTER_SOURCE.
struct GfxBitmapRef {
  GfxBitmap header;
  const std::uint8_t* main;
  const std::uint8_t* mask;
};

inline constexpr int GFX_MAX_SIDE = 255;
inline constexpr int GFX_SCREEN_WIDTH = 96;
inline constexpr int GFX_SCREEN_HEIGHT = 65;

// Creation flags.
inline constexpr std::uint16_t GFX_BITMAP_SECOND = 0x01;
inline constexpr std::uint16_t GFX_BITMAP_MASK = 0x02;

// Raster operations; the bits above the low five are flags.
inline constexpr std::uint16_t GFX_OP_SET = 1;
inline constexpr std::uint16_t GFX_OP_OR = 2;
inline constexpr std::uint16_t GFX_OP_XOR = 4;
inline constexpr std::uint16_t GFX_OP_AND = 8;
inline constexpr std::uint16_t GFX_OP_INVERSE = 0x10;
inline constexpr std::uint16_t GFX_OP_CLEAR = 17;
inline constexpr std::uint16_t GFX_OP_CLEAR_ALT = 24;
inline constexpr std::uint16_t GFX_OP_BLINK = 0x20;         // also set the second plane (else clear it)
inline constexpr std::uint16_t GFX_OP_CLEAR_UNDER = 64;     // blit: clear where the source is set
inline constexpr std::uint16_t GFX_OP_MASK_CLEAR = 0x2000;  // pixel: with mask_mark 0, clear the mask bit
inline constexpr std::uint16_t GFX_OP_MASKS = 0x4000;       // blit: use and update masks
inline constexpr std::uint16_t GFX_OP_POINTER_SOURCE = 0x8000;

std::size_t gfx_bitmap_size(int width, int height, std::uint16_t flags);
// A bitmap from the phone heap, cleared; null for a side of 0 or above 255, or no room.
GfxBitmap* gfx_bitmap_create(int width, int height, std::uint16_t flags);
// `bitmap` must have room for the header and gfx_bitmap_size bytes behind it.
void gfx_bitmap_init(GfxBitmap* bitmap, int width, int height, std::uint16_t flags);
void gfx_bitmap_free(GfxBitmap* bitmap);  // null and the screen are ignored
void gfx_bitmap_clear(GfxBitmap* bitmap);

// The planes of an inline bitmap; null when it has none of that kind.
std::uint8_t* gfx_bitmap_main(GfxBitmap* bitmap);
const std::uint8_t* gfx_bitmap_main(const GfxBitmap* bitmap);
std::uint8_t* gfx_bitmap_second(GfxBitmap* bitmap);
std::uint8_t* gfx_bitmap_mask(GfxBitmap* bitmap);
// 0 or 1 from the main plane; 0 outside.
int gfx_pixel_get(const GfxBitmap* bitmap, int x, int y);

void gfx_rect_fill(GfxBitmap* bitmap, std::uint8_t x, std::uint8_t y, std::uint8_t w, std::uint8_t h,
                   std::uint16_t op);
void gfx_pixel_set(GfxBitmap* bitmap, std::uint8_t x, std::uint8_t y, std::uint16_t op);
// The same with full-integer coordinates: nothing outside the bitmap (lines and boxes).
void gfx_pixel_put(GfxBitmap* bitmap, int x, int y, std::uint16_t op);

// Copies page `page` of the main plane (width bytes). Page 0 takes a snapshot of the whole
// plane, later pages read it, the last page releases it; a read without a snapshot of this
// bitmap takes one first.
void gfx_page_snapshot_read(const GfxBitmap* bitmap, std::uint8_t* buffer, int page);

// The screen: 96 x 65 with a second plane, made once by gfx_init (null before).
GfxBitmap* gfx_screen_get();
// Creates the screen bitmap when there is none; gfx_init's first half.
void gfx_screen_create();
