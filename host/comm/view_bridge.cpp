#include "host/comm/view_bridge.h"

#include <mutex>

namespace {
// The view may go away on the UI thread while a frame arrives; calls hold the lock.
std::mutex g_view_mutex;
SkinView* g_view = nullptr;
}  // namespace

void shell_view_register(SkinView* view) {
  std::lock_guard<std::mutex> lock(g_view_mutex);
  g_view = view;
}

bool shell_view_lcd_set_size(std::uint16_t width, std::uint16_t height) {
  std::lock_guard<std::mutex> lock(g_view_mutex);
  if (!g_view) return false;
  g_view->lcd_set_size(width, height);
  return true;
}

bool shell_view_lcd_update(const std::uint8_t* frame, float light) {
  std::lock_guard<std::mutex> lock(g_view_mutex);
  if (!g_view || !g_view->has_window()) return false;
  g_view->lcd_update(frame, light);
  return true;
}

int shell_view_vibra_start(int milliseconds) {
  std::lock_guard<std::mutex> lock(g_view_mutex);
  return g_view ? g_view->vibra_start(milliseconds) : 0;
}
