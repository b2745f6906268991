// The PNG decoder of MIDlet images: checks every chunk, inflates the image data into one
// buffer of exactly its unpacked size, undoes the filters and Adam7, and hands palette or
// colour rows to an ImageSink. Hostile input fails cleanly. Java task only.
#pragma once

#include <cstdint>

#include "java/gfx/png/image_sink.h"
#include "java/gfx/png/png_source.h"

// Images are at most this many pixels either way; larger headers fail before any allocation.
inline constexpr std::uint32_t PNG_MAX_SIDE = 254;

enum class PngResult {
  ok,
  failed,     // not a PNG, a broken chunk, a bad CRC, a failed inflate or data ending early
  bad_size,   // a header of width or height 0 or above PNG_MAX_SIDE
  no_memory,  // the sink could not make its bitmap
};

// Where the inflated image data goes: a block of at least bytes, valid until the decode ends
// (the machine's heap, held as a temporary root, in the image native); null when there is none.
struct PngMemory {
  std::uint8_t* (*allocate)(void* ctx, std::uint32_t bytes);
  void* ctx;
};

PngResult java_png_decode(PngSource* source, ImageSink* sink, const PngMemory& memory);
