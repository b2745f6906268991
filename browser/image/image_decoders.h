// The browser's GIF (87a, 89a, animated or not) and WBMP (type 0) decoders. Both write frames of
// the display's page format: a 4-byte frame header (16-bit delay in hundredths of a second,
// 16-bit 0), then width x ceil(height / 8) bytes, byte x + (y / 8) * width holding pixel (x, y)
// in bit y % 8, a set bit black. Every colour that is not pure white is black. Callers ask for
// the size first, allocate, then decode. Any thread; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>

// The display the pictures are made for, and the largest decoded results the browser keeps.
inline constexpr std::uint32_t IMAGE_SCREEN_WIDTH = 96;
inline constexpr std::uint32_t IMAGE_SCREEN_HEIGHT = 65;
inline constexpr std::uint32_t GIF_MAX_DECODED_BYTES = 4064;
inline constexpr std::uint32_t WBMP_MAX_DECODED_BYTES = 8048;
inline constexpr std::uint32_t IMAGE_FRAME_HEADER_BYTES = 4;
// Frame delays below this are raised to it.
inline constexpr std::uint16_t GIF_MIN_DELAY = 10;
// Entries of the LZW string table; a stream that needs more is refused.
inline constexpr std::size_t GIF_LZW_TABLE_CODES = 1024;
inline constexpr unsigned GIF_LZW_MAX_BITS = 12;

// Bytes of one decoded frame of a w x h picture (frame header included).
inline constexpr std::uint64_t image_frame_bytes(std::uint64_t w, std::uint64_t h) {
  return w * ((h + 7) / 8) + IMAGE_FRAME_HEADER_BYTES;
}

// What the GIF decoder reports: the logical screen, the frames, and where they go. With
// `output` null only the record is filled; otherwise `capacity` bytes are there to write.
struct GifInfo {
  std::uint16_t width;
  std::uint16_t height;
  std::uint16_t reserved;  // 0
  std::uint16_t frame_count;
  std::uint16_t frame_size;
  std::uint8_t* output;
  std::size_t capacity;
};

// Total size of the decoded frames (frame count x frame size); 0 when the data is not a GIF
// this display can take (bad or truncated data, a screen above 96 x 65, more than
// GIF_MAX_DECODED_BYTES of frames).
std::uint32_t gif_size(const std::uint8_t* data, std::size_t length);
// Decodes into info->output (zeroed first) when it is set; fills the record either way.
// False on any fault in the data or when the frames would not fit info->capacity.
bool gif_decode(const std::uint8_t* data, std::size_t length, GifInfo* info);

// width x ceil(height / 8) + 4 for a complete type-0 WBMP; 0 for any other type, a truncated
// file, or a result above WBMP_MAX_DECODED_BYTES.
std::uint32_t wbmp_size(const std::uint8_t* data, std::size_t length);
// Writes the one frame (zero header, then the bitmap) into output of `capacity` bytes; false
// when wbmp_size refuses the data or the frame does not fit.
bool wbmp_decode(std::uint8_t* output, std::size_t capacity, const std::uint8_t* data, std::size_t length,
                 std::uint16_t* width, std::uint16_t* height);
