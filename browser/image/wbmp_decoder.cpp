// Type-0 WBMP to one 1-bit page frame: rows of ceil(width / 8) bytes, most significant bit
// first, a 0 bit black.
#include <cstring>

#include "browser/image/image_decoders.h"
#include "wap/wsp/wsp_hdr_reader.h"

namespace {

struct WbmpHeader {
  std::uint32_t width;
  std::uint32_t height;
  std::size_t rows;  // offset of the first row
};

// The header, checked against the size limit and the data's length in 64 bits.
bool read_header(const std::uint8_t* data, std::size_t length, WbmpHeader* h) {
  if (!data || length < 2 || data[0] != 0) return false;
  std::size_t pos = 2;  // type, fixed header
  if (!uintvar_decode(data, length, &pos, &h->width) || !uintvar_decode(data, length, &pos, &h->height)) return false;
  if (h->width == 0 || h->height == 0 || image_frame_bytes(h->width, h->height) > WBMP_MAX_DECODED_BYTES) return false;
  const std::uint64_t row_bytes = (static_cast<std::uint64_t>(h->width) + 7) / 8;
  if (row_bytes * h->height > length - pos) return false;
  h->rows = pos;
  return true;
}

}  // namespace

std::uint32_t wbmp_size(const std::uint8_t* data, std::size_t length) {
  WbmpHeader h{};
  if (!read_header(data, length, &h)) return 0;
  return static_cast<std::uint32_t>(image_frame_bytes(h.width, h.height));
}

bool wbmp_decode(std::uint8_t* output, std::size_t capacity, const std::uint8_t* data, std::size_t length,
                 std::uint16_t* width, std::uint16_t* height) {
  WbmpHeader h{};
  if (!output || !read_header(data, length, &h)) return false;
  const std::size_t size = static_cast<std::size_t>(image_frame_bytes(h.width, h.height));
  if (size > capacity) return false;
  std::memset(output, 0, size);
  std::uint8_t* bitmap = output + IMAGE_FRAME_HEADER_BYTES;
  const std::size_t row_bytes = (h.width + 7) / 8;
  for (std::size_t y = 0; y < h.height; ++y) {
    const std::uint8_t* row = data + h.rows + y * row_bytes;
    for (std::size_t x = 0; x < h.width; ++x)
      if (!(row[x / 8] & (0x80u >> (x % 8)))) bitmap[x + (y / 8) * h.width] |= static_cast<std::uint8_t>(1u << (y % 8));
  }
  if (width) *width = static_cast<std::uint16_t>(h.width);
  if (height) *height = static_cast<std::uint16_t>(h.height);
  return true;
}
