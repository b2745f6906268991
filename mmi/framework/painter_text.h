// The text painter: a window's text broken into lines by its layout style, measured or
// drawn. UI task only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mmi/framework/win_manager.h"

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
