/*
 * Checks a paged 1-bit picture and builds a smaller one from it. Both the crop and the saver check
 * first pass the header check, so later arithmetic rests on sizes already matched to the data
 * length. The crop then rebuilds the header and copies the window frame by frame, realigning rows
 * to pages. No state is kept between calls.
 */
#include "mmi/apps/download/picture_crop.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint32_t kMark = 8;

// One byte holds eight rows of one column, so the height rounds up to whole pages: 96 x 65 takes
// 96 * 9 = 864 bytes.
std::uint64_t bitmap_bytes(std::uint64_t w, std::uint64_t h) { return w * ((h + 7) / 8); }

}  // namespace

bool picture_header_read(const std::uint8_t* data, std::size_t length, McdPicture* out) {
  if (!data || length < MCD_PICTURE_HEADER || load_le32(data) != kMark) return false;
  McdPicture p{};
  p.width = load_le32(data + 12);
  p.height = load_le32(data + 16);
  p.info = load_le32(data + 20);
  p.frames = load_le32(data + 24);
  const std::uint64_t total = load_le32(data + 28);
  // The 16-bit size limit keeps a frame below 2^30 bytes, so multiplying it by a 32-bit frame
  // count below cannot overflow 64 bits.
  if (p.width == 0 || p.height == 0 || p.frames == 0 || p.width > 0xFFFF || p.height > 0xFFFF) return false;
  const std::uint64_t frame = bitmap_bytes(p.width, p.height) + MCD_FRAME_HEADER;
  // Two 20 x 10 frames need 2 * (20 * 2 + 4) = 88 bytes after the header. The subtraction cannot
  // wrap because shorter input was refused above.
  if (frame * p.frames != total || total != length - MCD_PICTURE_HEADER) return false;
  p.frame_bytes = static_cast<std::uint32_t>(frame);
  *out = p;
  return true;
}

std::uint8_t* picture_crop(const std::uint8_t* data, std::size_t length, std::uint32_t x, std::uint32_t y,
                           std::uint32_t max_width, std::uint32_t max_height, std::size_t* out_length) {
  McdPicture p{};
  if (!picture_header_read(data, length, &p)) return nullptr;
  const std::uint32_t w = max_width < p.width ? max_width : p.width;
  const std::uint32_t h = max_height < p.height ? max_height : p.height;
  // Comparing with the remaining room avoids the wrap that x + w could have; a 120-wide picture
  // cut to 96 allows x up to 24.
  if (w == 0 || h == 0 || x > p.width - w || y > p.height - h) return nullptr;
  const std::uint64_t bitmap = bitmap_bytes(w, h);
  if (bitmap < 1 || bitmap > MCD_CROP_FRAME_MAX) return nullptr;
  const std::size_t frame = static_cast<std::size_t>(bitmap) + MCD_FRAME_HEADER;
  const std::size_t total = MCD_PICTURE_HEADER + frame * p.frames;
  auto* out = static_cast<std::uint8_t*>(os_mem_alloc(total));
  if (!out) return nullptr;
  std::memset(out, 0, total);
  const std::uint32_t header[8] = {kMark, 0, 0, w, h, p.info, p.frames, static_cast<std::uint32_t>(frame * p.frames)};
  for (int i = 0; i < 8; ++i) store_le32(out + 4 * i, header[i]);
  const std::uint32_t pages_in = (p.height + 7) / 8, pages_out = (h + 7) / 8;
  const std::uint32_t shift = y % 8, first_page = y / 8;
  for (std::uint32_t f = 0; f < p.frames; ++f) {
    const std::uint8_t* src = data + MCD_PICTURE_HEADER + static_cast<std::size_t>(f) * p.frame_bytes;
    std::uint8_t* dst = out + MCD_PICTURE_HEADER + static_cast<std::size_t>(f) * frame;
    std::memcpy(dst, src, MCD_FRAME_HEADER);
    const std::uint8_t* in = src + MCD_FRAME_HEADER;
    std::uint8_t* o = dst + MCD_FRAME_HEADER;
    for (std::uint32_t page = 0; page < pages_out; ++page) {
      const std::uint32_t at = first_page + page;
      for (std::uint32_t cx = 0; cx < w; ++cx) {
        const std::uint32_t column = x + cx;
        std::uint32_t bits = in[at * p.width + column] >> shift;
        // With y = 15, shift is 7: output row 0 is bit 7 of page 1 and rows 1 to 7 come from the
        // low bits of page 2. The last source page has no successor, and reading one would run
        // into the next frame or past the data.
        if (shift && at + 1 < pages_in) bits |= static_cast<std::uint32_t>(in[(at + 1) * p.width + column]) << (8 - shift);
        // Rows past the cut height stay clear.
        const std::uint32_t rows = h - page * 8;
        // For a height of 65, page 8 has one row left and the mask is 1.
        if (rows < 8) bits &= (1u << rows) - 1;
        o[page * w + cx] = static_cast<std::uint8_t>(bits);
      }
    }
  }
  *out_length = total;
  return out;
}

McdSaverCheck picture_saver_check(const std::uint8_t* data, std::size_t length) {
  McdPicture p{};
  if (!picture_header_read(data, length, &p)) return MCD_SAVER_BAD;
  // Size is tested before length because a crop also shortens the data.
  if (p.width > MCD_SCREEN_WIDTH || p.height > MCD_SCREEN_HEIGHT) return MCD_SAVER_CROP_FIRST;
  if (length > MCD_SAVER_MAX) return MCD_SAVER_TOO_LARGE;
  return MCD_SAVER_CHOOSE_SLOT;
}
