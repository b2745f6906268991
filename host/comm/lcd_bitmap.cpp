#include "host/comm/lcd_bitmap.h"

#include <algorithm>
#include <cstring>

std::mutex& lcd_bitmap_lock() {
  static std::mutex lock;
  return lock;
}

void LcdBitmap::set_size(std::uint16_t width, std::uint16_t height) {
  std::lock_guard<std::mutex> guard(lcd_bitmap_lock());
  width_ = width;
  height_ = height;
  pages_ = static_cast<std::uint16_t>((height + 7) / 8);
  stride_ = static_cast<std::uint16_t>(2 * ((width + 15) / 16));
  bits_.assign(std::size_t{stride_} * height_, 0);
}

bool LcdBitmap::update(const std::uint8_t* frame, float light) {
  // Compared outside the lock: only this path writes the frame copy.
  const std::size_t frame_bytes = std::size_t{width_} * pages_;
  bool changed = last_frame_.empty();
  if (changed) {
    last_frame_.assign(frame_bytes, 0);
  } else {
    changed = std::memcmp(frame, last_frame_.data(), std::min(frame_bytes, last_frame_.size())) != 0;
  }
  if (!changed && light == light_) return false;

  std::lock_guard<std::mutex> guard(lcd_bitmap_lock());
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* row = bits_.data() + std::size_t{stride_} * y;
    std::memset(row, 0, stride_);
    for (int x = 0; x < width_; ++x) {
      bool dark = (frame[x + width_ * (y / 8)] >> (y % 8)) & 1;
      if (!dark) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  light_ = light;
  std::memcpy(last_frame_.data(), frame, std::min(frame_bytes, last_frame_.size()));
  return true;
}

std::uint8_t lcd_brighten(std::uint8_t channel, float light) {
  if (!(light > 1.0001f)) return channel;
  const int k = static_cast<int>((light * 0.1f + 1.0f) * 256.0f);
  return static_cast<std::uint8_t>(std::clamp(channel * k / 256, 0, 255));
}
