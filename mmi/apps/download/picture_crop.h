// Downloaded multi-frame pictures (the browser's decoded form): the header's check against the
// record, the cut of every frame to a window (picture_crop) and what saving one as a screen
// saver needs first. UI task; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>

// Header: eight 32-bit little-endian words {8, 0, 0, width, height, delay info, frame count,
// frames' bytes}, then the frames: a 4-byte frame header and width x ceil(height / 8) bytes
// of page format each.
inline constexpr std::size_t MCD_PICTURE_HEADER = 32;
inline constexpr std::size_t MCD_FRAME_HEADER = 4;
// A cut frame's bitmap holds 1 to this many bytes.
inline constexpr std::size_t MCD_CROP_FRAME_MAX = 4060;
// A screen saver slot holds a whole picture of at most this many bytes.
inline constexpr std::size_t MCD_SAVER_MAX = 4096;
inline constexpr std::uint32_t MCD_SCREEN_WIDTH = 96, MCD_SCREEN_HEIGHT = 65;

struct McdPicture {
  std::uint32_t width, height, info, frames, frame_bytes;  // frame_bytes with the frame header
};
// The header of a picture of `length` bytes, when it agrees with the data: the mark, a size
// of 1 x 1 or more, at least one frame and exactly frames x frame bytes after the header.
bool picture_header_read(const std::uint8_t* data, std::size_t length, McdPicture* out);

// A new picture (phone heap, `out_length` bytes) of every frame cut to the window at (x, y) of
// at most max_width x max_height; null when the window does not fit or a frame's bitmap would
// not be 1 to 4060 bytes.
std::uint8_t* picture_crop(const std::uint8_t* data, std::size_t length, std::uint32_t x, std::uint32_t y,
                           std::uint32_t max_width, std::uint32_t max_height, std::size_t* out_length);

enum McdSaverCheck { MCD_SAVER_BAD, MCD_SAVER_CROP_FIRST, MCD_SAVER_TOO_LARGE, MCD_SAVER_CHOOSE_SLOT };
// What saving a downloaded picture as a screen saver needs: a crop when larger than the
// screen, a refusal above 4096 bytes, else the choice of a slot.
McdSaverCheck picture_saver_check(const std::uint8_t* data, std::size_t length);
