// The text painter: a window's text broken into lines by its layout style, measured or
// drawn. UI task only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mmi/framework/gfx/gfx_font.h"
#include "mmi/framework/win/win_manager.h"

inline constexpr std::size_t PAINTER_TEXT_MAX = 512;  // characters of one text, with the end
inline constexpr std::size_t PAINTER_TEXT_LINES = 64;  // lines one pass lays out
inline constexpr std::size_t PAINTER_DRAW_CHUNK = 48;  // characters per text draw call
inline constexpr std::uint8_t PAINTER_OVERFLOW_FONT = 4;

inline constexpr int TEXT_RENDER_MEASURE = -1;
inline constexpr int TEXT_RENDER_COUNT = -2;

// Mode -1 measures (content size, overflow mark), -2 answers the laid-out characters, 0 and
// up draws from that line on. Answers the lines laid out (-1, 0 and up) or the count (-2).
int text_render(WinInstance* window, int mode);

// Slots 0, 1 and 18.
void paint_text(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_softkey(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);

// Resolves a window's content to UCS-2 in dst (PAINTER_TEXT_MAX units, always ended): a
// UCS-2 text, a text reference in the current language, or plain 8-bit text. The length.
std::size_t painter_text_resolve(const WinInstance* window, std::uint16_t* dst);
// The same for content that is not a window's: a UCS-2 text with ucs2, else a text
// reference or plain 8-bit text.
std::size_t painter_ref_resolve(const void* content, bool ucs2, std::uint16_t* dst);

// A string's width (advances) and its glyphs' largest ascent and descent in a font.
struct PainterTextExtent {
  int width, ascent, descent;
};
PainterTextExtent painter_string_extent(const FontRecord* font, const std::uint16_t* text);
// Draws a UCS-2 string on the screen with its pen at x and its baseline at y, in draw calls of
// PAINTER_DRAW_CHUNK characters; flags as the text call's. The pen after the string.
int painter_string_draw(const FontRecord* font, const std::uint16_t* text, int x, int baseline, std::uint8_t flags);
