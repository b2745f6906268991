// The LCD as the window shows it: each page-format frame converted into a 1-bit image
// (rows top to bottom, most significant bit leftmost, rows padded to 16-bit words, a set bit
// lit), with the display light's factor. Frames arrive on the LCD refresh path; the window
// paints on its own thread; both hold lcd_bitmap_lock() while they touch the image.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

// The process-wide lock of the LCD image.
std::mutex& lcd_bitmap_lock();

class LcdBitmap {
 public:
  // Any thread. Releases the old image and starts an all-dark one of the new size.
  void set_size(std::uint16_t width, std::uint16_t height);
  // LCD refresh path. False when neither the frame nor the light changed (nothing to
  // repaint); frame holds width x pages bytes.
  bool update(const std::uint8_t* frame, float light);

  // Under lcd_bitmap_lock().
  std::uint16_t width() const { return width_; }
  std::uint16_t height() const { return height_; }
  std::uint16_t stride() const { return stride_; }
  const std::vector<std::uint8_t>& bits() const { return bits_; }
  float light() const { return light_; }
  bool lit(int x, int y) const { return (bits_[x / 8 + y * stride_] >> (7 - x % 8)) & 1; }

 private:
  std::uint16_t width_ = 0;
  std::uint16_t height_ = 0;
  std::uint16_t pages_ = 0;
  std::uint16_t stride_ = 0;
  float light_ = 1.0f;
  std::vector<std::uint8_t> bits_;
  std::vector<std::uint8_t> last_frame_;  // sized by the first frame, kept for the run
};

// One colour channel brightened for the light factor: a factor above 1.0001 scales by
// (factor x 0.1 + 1.0), that is 307/256 with the light on.
std::uint8_t lcd_brighten(std::uint8_t channel, float light);
