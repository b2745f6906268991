// Text measuring for the layout in the layout fonts, and the character helpers of the
// layout driver. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "mmi/framework/gfx/gfx_font.h"
#include "mmi/framework/win/win_manager.h"

inline constexpr std::size_t LAYOUT_FONTS = 16;

struct LayoutFontRow {
  const char* name;
  const char* style;
};
extern const std::array<LayoutFontRow, LAYOUT_FONTS> LayoutFontTable;

// The loaded font for a layout font index (an index outside the table is font 0); the
// built-in font when the package has none of that name.
const FontRecord* layout_font(std::uint8_t index);
// Sum of the glyphs' advances over the first length characters (stops at a 0 unit).
int layout_text_width(std::uint8_t font, const std::uint16_t* text, std::size_t length);
// Largest ascent plus largest descent over the window's text, at least its line height,
// plus the top and bottom margins. The content is UCS-2 when the definition says so, else
// 8-bit characters.
int layout_text_height(const WinInstance* window);
// The style's line height in pixels: its own, or for 0 the height of its font's glyph cells.
int layout_line_pixels(const WinStyle& style);
int layout_char_class(std::uint16_t character);
// Steps over a control code 1-4 or 13; after code 2 also over everything up to the next '>'.
void layout_control_skip(const std::uint16_t** cursor);
// Reverses the first length characters in place, each replaced by its mirrored form.
void layout_text_reverse(std::uint16_t* text, std::size_t length);
