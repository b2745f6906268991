// How the core reaches the handset view without knowing the window toolkit: the shell
// registers its view here while one is visible; every call does nothing when none is.
#pragma once

#include <cstdint>

class SkinView {
 public:
  virtual ~SkinView() = default;
  virtual bool has_window() const = 0;
  // LCD refresh path; the view copies what it needs before returning.
  virtual void lcd_set_size(std::uint16_t width, std::uint16_t height) = 0;
  virtual void lcd_update(const std::uint8_t* frame, float light) = 0;
  // Phone fiber thread. Returns non-zero when the shake started.
  virtual int vibra_start(int milliseconds) = 0;
};

// UI thread: the view that is now visible, or null when it goes away.
void shell_view_register(SkinView* view);
// False when no view is visible (nothing happened).
bool shell_view_lcd_set_size(std::uint16_t width, std::uint16_t height);
bool shell_view_lcd_update(const std::uint8_t* frame, float light);
int shell_view_vibra_start(int milliseconds);
