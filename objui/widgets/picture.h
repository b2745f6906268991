// Multi-frame pictures: a 32-byte header (little-endian words; width at 12, height at 16, a
// word at 20, the frame count at 24, the frame size at 28), then the frames, each a 4-byte
// frame header and its pixels in pages of 8 rows (byte x + width * (y / 8), bit y % 8, the top
// row in the least significant bit). The frame size in the header includes the frame header.
// Any task; the caller owns the memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmi/framework/gfx/gfx_blit.h"

inline constexpr std::size_t PICTURE_HEADER_SIZE = 32;
inline constexpr std::size_t PICTURE_FRAME_HEADER_SIZE = 4;
inline constexpr std::uint16_t PICTURE_COPY_EVENT = 1983;

std::uint16_t picture_width(const std::uint8_t* picture);
std::uint16_t picture_height(const std::uint8_t* picture);
std::uint16_t picture_word20(const std::uint8_t* picture);
std::uint16_t picture_frame_count(const std::uint8_t* picture);
std::uint32_t picture_frame_size(const std::uint8_t* picture);
// Frame i's pixels and its 4-byte header; null past the last frame.
std::uint8_t* picture_frame_bits(std::uint8_t* picture, std::uint16_t frame);
std::uint8_t* picture_frame_header(std::uint8_t* picture, std::uint16_t frame);
// Frame i as an image for the screen drawing; width and height cut to a byte.
GfxImage picture_frame_bitmap(std::uint8_t* picture, std::uint16_t frame);
// Pixels outside the picture or its frames read 0 and are not written.
bool picture_pixel(const std::uint8_t* picture, std::uint16_t frame, int x, int y);
void picture_set_pixel(std::uint8_t* picture, std::uint16_t frame, int x, int y, bool on);
// The bytes n frames of a width by height picture take (frame headers included), and the
// whole picture's.
std::uint32_t picture_frames_size(std::uint16_t width, std::uint16_t height, std::uint16_t frames);
std::uint32_t picture_total_size(const std::uint8_t* picture);
// Writes a header and clears the frames; the buffer holds picture_frames_size + 32 bytes.
void picture_init(std::uint8_t* picture, std::uint16_t width, std::uint16_t height, std::uint16_t frames,
                  std::uint16_t word20 = 0);
// The pixels of every frame in (sx, sy, w, h) of from to (dx, dy) of to; nothing when either
// picture is too small for the rectangle or to has fewer frames. True when copied.
bool picture_copy_rect(const std::uint8_t* from, int sx, int sy, int w, int h, std::uint8_t* to, int dx, int dy);
// A new picture (phone heap, the caller frees it) of the given size with from's frames, frame
// headers and pixels centred (cut when smaller); null when the heap has no room.
std::uint8_t* picture_copy_centred(const std::uint8_t* from, std::uint16_t width, std::uint16_t height);
// A heap copy whose header words at 0 and 12 to 28 are cut to 16 bits, posted to the MMI as
// event 1983 (the receiver owns it); false when no copy could be made or posted.
bool picture_post_copy(const std::uint8_t* picture);
