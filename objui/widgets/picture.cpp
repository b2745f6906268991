#include "objui/widgets/picture.h"

#include <algorithm>
#include <cstring>

#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"

namespace {

constexpr std::size_t kWidth = 12, kHeight = 16, kWord20 = 20, kFrames = 24, kFrameSize = 28;

std::uint32_t page_bytes(std::uint32_t width, std::uint32_t height) { return width * ((height + 7) / 8); }

// The byte and bit of a pixel inside frame i, or false when outside.
bool locate(const std::uint8_t* p, std::uint16_t frame, int x, int y, std::size_t* at, int* bit) {
  const int w = picture_width(p), h = picture_height(p);
  if (!p || frame >= picture_frame_count(p) || x < 0 || y < 0 || x >= w || y >= h) return false;
  const std::uint32_t fs = picture_frame_size(p);
  const std::size_t index = static_cast<std::size_t>(x) + static_cast<std::size_t>(w) * static_cast<std::size_t>(y / 8);
  // A header whose frame size is too small for its pixels: keep inside the frame.
  if (fs < PICTURE_FRAME_HEADER_SIZE || index >= fs - PICTURE_FRAME_HEADER_SIZE) return false;
  *at = PICTURE_HEADER_SIZE + PICTURE_FRAME_HEADER_SIZE + static_cast<std::size_t>(frame) * fs + index;
  *bit = y % 8;
  return true;
}

}  // namespace

std::uint16_t picture_width(const std::uint8_t* p) { return p ? load_le16(p + kWidth) : 0; }
std::uint16_t picture_height(const std::uint8_t* p) { return p ? load_le16(p + kHeight) : 0; }
std::uint16_t picture_word20(const std::uint8_t* p) { return p ? load_le16(p + kWord20) : 0; }
std::uint16_t picture_frame_count(const std::uint8_t* p) { return p ? load_le16(p + kFrames) : 0; }
std::uint32_t picture_frame_size(const std::uint8_t* p) { return p ? load_le32(p + kFrameSize) : 0; }

std::uint8_t* picture_frame_header(std::uint8_t* p, std::uint16_t frame) {
  if (!p || frame >= picture_frame_count(p)) return nullptr;
  return p + PICTURE_HEADER_SIZE + static_cast<std::size_t>(frame) * picture_frame_size(p);
}
std::uint8_t* picture_frame_bits(std::uint8_t* p, std::uint16_t frame) {
  std::uint8_t* h = picture_frame_header(p, frame);
  return h ? h + PICTURE_FRAME_HEADER_SIZE : nullptr;
}
GfxImage picture_frame_bitmap(std::uint8_t* p, std::uint16_t frame) {
  return {picture_frame_bits(p, frame), nullptr, static_cast<std::uint8_t>(picture_width(p)),
          static_cast<std::uint8_t>(picture_height(p))};
}

bool picture_pixel(const std::uint8_t* p, std::uint16_t frame, int x, int y) {
  std::size_t at = 0;
  int bit = 0;
  return locate(p, frame, x, y, &at, &bit) && ((p[at] >> bit) & 1) != 0;
}
void picture_set_pixel(std::uint8_t* p, std::uint16_t frame, int x, int y, bool on) {
  std::size_t at = 0;
  int bit = 0;
  if (!locate(p, frame, x, y, &at, &bit)) return;
  if (on)
    p[at] = static_cast<std::uint8_t>(p[at] | (1u << bit));
  else
    p[at] = static_cast<std::uint8_t>(p[at] & ~(1u << bit));
}

// Each frame holds its pages whole: width * ceil(height / 8) bytes after its header.
std::uint32_t picture_frames_size(std::uint16_t width, std::uint16_t height, std::uint16_t frames) {
  return frames * (page_bytes(width, height) + PICTURE_FRAME_HEADER_SIZE);
}
std::uint32_t picture_total_size(const std::uint8_t* p) {
  return p ? static_cast<std::uint32_t>(PICTURE_HEADER_SIZE + picture_frame_count(p) * picture_frame_size(p)) : 0;
}

void picture_init(std::uint8_t* p, std::uint16_t width, std::uint16_t height, std::uint16_t frames, std::uint16_t word20) {
  std::memset(p, 0, PICTURE_HEADER_SIZE + picture_frames_size(width, height, frames));
  store_le32(p + kWidth, width);
  store_le32(p + kHeight, height);
  store_le32(p + kWord20, word20);
  store_le32(p + kFrames, frames);
  store_le32(p + kFrameSize, page_bytes(width, height) + PICTURE_FRAME_HEADER_SIZE);
}

bool picture_copy_rect(const std::uint8_t* from, int sx, int sy, int w, int h, std::uint8_t* to, int dx, int dy) {
  if (!from || !to || w <= 0 || h <= 0 || sx < 0 || sy < 0 || dx < 0 || dy < 0) return false;
  if (sx + w > picture_width(from) || sy + h > picture_height(from)) return false;
  if (dx + w > picture_width(to) || dy + h > picture_height(to)) return false;
  const std::uint16_t frames = picture_frame_count(from);
  if (picture_frame_count(to) < frames) return false;
  for (std::uint16_t f = 0; f < frames; ++f)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) picture_set_pixel(to, f, dx + x, dy + y, picture_pixel(from, f, sx + x, sy + y));
  return true;
}

std::uint8_t* picture_copy_centred(const std::uint8_t* from, std::uint16_t width, std::uint16_t height) {
  if (!from) return nullptr;
  const std::uint16_t frames = picture_frame_count(from);
  auto* to = static_cast<std::uint8_t*>(os_mem_alloc_nowait(PICTURE_HEADER_SIZE + picture_frames_size(width, height, frames)));
  if (!to) return nullptr;
  picture_init(to, width, height, frames, picture_word20(from));
  const int fw = picture_width(from), fh = picture_height(from);
  // Centred: a positive offset places the old picture inside, a negative one cuts it.
  const int ox = (width - fw) / 2, oy = (height - fh) / 2;
  const int sx = std::max(0, -ox), sy = std::max(0, -oy), dx = std::max(0, ox), dy = std::max(0, oy);
  const int w = std::min(fw - sx, width - dx), h = std::min(fh - sy, height - dy);
  auto* src = const_cast<std::uint8_t*>(from);
  for (std::uint16_t f = 0; f < frames; ++f) std::memcpy(picture_frame_header(to, f), picture_frame_header(src, f), PICTURE_FRAME_HEADER_SIZE);
  if (w > 0 && h > 0) picture_copy_rect(from, sx, sy, w, h, to, dx, dy);
  return to;
}

bool picture_post_copy(const std::uint8_t* p) {
  if (!p) return false;
  const std::uint32_t size = picture_total_size(p);
  auto* copy = static_cast<std::uint8_t*>(os_mem_alloc_nowait(size));
  if (!copy) return false;
  std::memcpy(copy, p, size);
  for (std::size_t off : {std::size_t{0}, kWidth, kHeight, kWord20, kFrames, kFrameSize})
    store_le32(copy + off, load_le32(copy + off) & 0xFFFF);
  if (ui_event_post(ui_event_word(PICTURE_COPY_EVENT, 1), reinterpret_cast<std::uintptr_t>(copy))) return true;
  os_mem_free(copy);  // nobody received it
  return false;
}
