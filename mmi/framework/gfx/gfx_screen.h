// The screen bitmap's start-up and the drawing calls on it, with the guarded forms the
// browser and the object UI toolkit use while they own the screen.
#pragma once

#include <cstdint>

#include "mmi/framework/gfx/gfx_bitmap.h"
#include "mmi/framework/gfx/gfx_blit.h"
#include "mmi/framework/gfx/gfx_font.h"
#include "mmi/framework/gfx/gfx_line.h"
#include "mmi/framework/gfx/gfx_text.h"

// Power-up, and again when the object UI toolkit's text output starts: creates the screen
// bitmap when there is none and loads the font table.
void gfx_init();

void scr_clear();
void scr_rect_fill(std::uint8_t x, std::uint8_t y, std::uint8_t w, std::uint8_t h, std::uint16_t op);
void scr_rect_clear(std::uint8_t x, std::uint8_t y, std::uint8_t w, std::uint8_t h);
void scr_pixel_set(std::uint8_t x, std::uint8_t y, std::uint16_t op);
int scr_pixel_get(std::uint8_t x, std::uint8_t y);
void scr_line_draw(const LinePlacement* line);
void scr_box_draw(const BoxPlacement* box);
void scr_image_draw(const ImagePlacement* placement);
void scr_text_draw(const TextPlacement* placement);
void scr_string_draw(const char* string, std::uint8_t x, std::uint8_t y);
// Page `page` of the screen's main plane, for the PC test link.
void scr_page_read(std::uint8_t* buffer, int page);

void scr_guard_on();
void scr_guard_off();
bool scr_guard_get();
void scr_guard_rect_fill(std::uint8_t x, std::uint8_t y, std::uint8_t w, std::uint8_t h, std::uint16_t op);
void scr_guard_image_draw(const ImagePlacement* placement);
void scr_guard_text_draw(const TextPlacement* placement);
void scr_guard_line_draw(const LinePlacement* line);
void scr_guard_box_draw(const BoxPlacement* box);
