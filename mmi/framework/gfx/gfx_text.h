// Text drawn column by column straight from the font strips.
#pragma once

#include <cstdint>

#include "mmi/framework/gfx/gfx_bitmap.h"
#include "mmi/framework/gfx/gfx_font.h"

struct TextPlacement {
  const FontRecord* font;
  const std::uint16_t* text;  // UCS-2, zero-terminated
  std::uint8_t x;             // pen column of the first character
  std::uint8_t y;             // baseline row
  std::uint8_t max_chars;     // characters drawn at most (0 draws nothing)
  std::uint8_t mode;          // 1 = draw; any other value draws nothing
  std::int8_t spacing;        // columns added after every glyph
  std::uint8_t flags;         // bits 0-3 operation (1, 2, 4, 8); 4 inverse; 5 blink box; 7 style applies
  std::uint8_t style_enable;  // bit 0: the style byte applies (with flags bit 7)
  std::uint8_t style;         // bit 0 underline, bit 1 strike-through
};

inline constexpr std::uint8_t GFX_TEXT_REPLACE = 1;
inline constexpr std::uint8_t GFX_TEXT_OR = 2;
inline constexpr std::uint8_t GFX_TEXT_XOR = 4;
inline constexpr std::uint8_t GFX_TEXT_AND = 8;
inline constexpr std::uint8_t GFX_TEXT_INVERSE = 0x10;
inline constexpr std::uint8_t GFX_TEXT_BLINK = 0x20;
inline constexpr std::uint8_t GFX_TEXT_STYLED = 0x80;
inline constexpr std::uint8_t GFX_STYLE_UNDERLINE = 0x01;
inline constexpr std::uint8_t GFX_STYLE_STRIKE = 0x02;

void gfx_text_draw(GfxBitmap* bitmap, const TextPlacement* placement);
// An 8-bit string (at most 255 characters; 0x80 and above draw as the default glyph) in the
// built-in font at pen x and baseline y, replacing the glyph cells.
void gfx_string_draw(GfxBitmap* bitmap, const char* string, std::uint8_t x, std::uint8_t y);

// Text is drawn only while the display is on (device power states 3, 5, 6 and 7). The device
// task gives its power-state reader here; until then the display counts as on.
void gfx_power_state_source_set(std::uint8_t (*power_state)());
