#include "mmi/framework/gfx/gfx_screen.h"

namespace {
bool g_guard = false;
}  // namespace

void gfx_init() {
  gfx_screen_create();
  gfx_font_table_load();
}

void scr_clear() { gfx_bitmap_clear(gfx_screen_get()); }
void scr_rect_fill(std::uint8_t x, std::uint8_t y, std::uint8_t w, std::uint8_t h, std::uint16_t op) {
  gfx_rect_fill(gfx_screen_get(), x, y, w, h, op);
}
void scr_rect_clear(std::uint8_t x, std::uint8_t y, std::uint8_t w, std::uint8_t h) {
  gfx_rect_fill(gfx_screen_get(), x, y, w, h, GFX_OP_CLEAR);
}
void scr_pixel_set(std::uint8_t x, std::uint8_t y, std::uint16_t op) { gfx_pixel_set(gfx_screen_get(), x, y, op); }
int scr_pixel_get(std::uint8_t x, std::uint8_t y) { return gfx_pixel_get(gfx_screen_get(), x, y); }
void scr_line_draw(const LinePlacement* line) { gfx_line_draw(gfx_screen_get(), line); }
void scr_box_draw(const BoxPlacement* box) { gfx_box_draw(gfx_screen_get(), box); }
void scr_image_draw(const ImagePlacement* p) {
  if (p && p->image) gfx_image_draw(gfx_screen_get(), p);
}
void scr_text_draw(const TextPlacement* p) { gfx_text_draw(gfx_screen_get(), p); }
void scr_string_draw(const char* s, std::uint8_t x, std::uint8_t y) { gfx_string_draw(gfx_screen_get(), s, x, y); }
void scr_page_read(std::uint8_t* buffer, int page) { gfx_page_snapshot_read(gfx_screen_get(), buffer, page); }

void scr_guard_on() { g_guard = true; }
void scr_guard_off() { g_guard = false; }
bool scr_guard_get() { return g_guard; }
void scr_guard_rect_fill(std::uint8_t x, std::uint8_t y, std::uint8_t w, std::uint8_t h, std::uint16_t op) {
  if (g_guard) scr_rect_fill(x, y, w, h, op);
}
void scr_guard_image_draw(const ImagePlacement* p) {
  if (g_guard) scr_image_draw(p);
}
void scr_guard_text_draw(const TextPlacement* p) {
  if (g_guard) scr_text_draw(p);
}
void scr_guard_line_draw(const LinePlacement* line) {
  if (g_guard) scr_line_draw(line);
}
void scr_guard_box_draw(const BoxPlacement* box) {
  if (g_guard) scr_box_draw(box);
}
