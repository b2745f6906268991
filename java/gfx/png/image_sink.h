// Where a decoded or created image goes: the record the PNG decoder writes rows into and the
// image code turns into a one-bit bitmap. An in-process record with pointers; Java task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mmi/framework/gfx/gfx_bitmap.h"

struct ImageSink;

// Pixels of one row as the decoder hands them over.
struct ImageSinkOps {
  // Copies count colours (alpha in the top byte); the entries above count read as transparent.
  void (*set_palette)(ImageSink* sink, const std::uint32_t* entries, int count);
  // Makes the target bitmap (white, opaque); false when it cannot be made. A size of -1
  // releases the owner's data instead.
  bool (*set_size)(ImageSink* sink, int width, int height);
  // One palette index per pixel.
  void (*write_palette_row)(ImageSink* sink, int y, const std::uint8_t* indexes, int width);
  // Red, green, blue (and alpha) per pixel when colour, else grey (and alpha).
  void (*write_colour_row)(ImageSink* sink, int y, const std::uint8_t* samples, int width, bool colour, bool alpha);
  // The whole source bitmap (both planes) into the target.
  void (*copy_from)(ImageSink* sink, const GfxBitmap* source);
  void (*finish)(ImageSink* sink);
  void (*get_size)(const ImageSink* sink, int* width, int* height);
};

inline constexpr int IMAGE_SINK_PALETTE_SIZE = 256;

struct ImageSink {
  const ImageSinkOps* ops;
  // Makes the data array for an image of this size (its bytes come from the image code) in the
  // owner, or drops the owner's data for -1; null when it cannot. The owner is whatever the
  // allocator needs (a Java image's reference, a test buffer).
  std::uint8_t* (*allocate)(void* owner, int width, int height, std::size_t bytes);
  void* owner;
  GfxBitmap* target;
  std::array<std::uint32_t, IMAGE_SINK_PALETTE_SIZE> palette;
  bool palette_set;
  std::uint8_t key_red, key_green, key_blue;
  bool key_set;
  // Row writers do nothing (a blank image is made only from its size).
  bool blank;
};
