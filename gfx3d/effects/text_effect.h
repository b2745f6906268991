// 3D text effects: a short UCS-2 text animated on the 96 x 64 frame with the GL-like interface,
// each character an extruded glyph of the built-in outline font or a textured quad from an
// atlas of a bitmap font the caller renders. One static context; UI task only.
#pragma once

#include <cstdint>

inline constexpr int TEXT_EFFECT_MAX_CHARS = 80;
inline constexpr int TEXT_EFFECT_WIDTH = 96, TEXT_EFFECT_HEIGHT = 64;
inline constexpr int TEXT_EFFECT_KINDS = 4;  // 1 ring, 2 swing, 3 drop-in, 4 burst

enum TextEffectStatus : int { TEXT_EFFECT_OK = 0, TEXT_EFFECT_NO_CONTEXT = 1, TEXT_EFFECT_FAILED = 2 };

struct TextEffectGlyphMetrics {
  int width, height;
  int offset;  // rows of the glyph above its baseline
};
// Metrics of a bitmap-font character; false when the font cannot give them.
using TextEffectMetrics = bool (*)(std::uint16_t character, TextEffectGlyphMetrics* out);
// Renders the character into cell: height rows of width bytes, stride bytes apart, 1 per set
// pixel.
using TextEffectRender = void (*)(std::uint16_t character, std::uint8_t* cell, int stride);

int text_effect_init(TextEffectMetrics metrics, TextEffectRender render);
int text_effect_set_text(const std::uint16_t* text, int length);
int text_effect_set_effect(int kind);
int text_effect_set_inverse(int flag);
int text_effect_set_font(int preferred);  // 0 outline font, 1 bitmap atlas
// Draws one frame into output (96 columns, 64 rows, stride 96) after elapsed ms.
int text_effect_frame(std::uint8_t* output, std::uint32_t elapsed);
void text_effect_end();
// The renderer chosen for the text: 0 outline, 1 atlas, -1 none yet (tests).
int text_effect_font_in_use();
// The side-wall strips of character i of the prepared text in the outline font (vertex 2p is
// point p at the front, 2p + 1 at the back); 0 when there are none (tests).
int text_effect_wall_strips(int i, const std::uint16_t* const** strips, const std::uint8_t** lengths);

// The effects' sine: angle with 65536 = 180 degrees, result 16.16.
std::int32_t text_effect_sine(std::int32_t angle);
// About 16384 sin(2 pi p / 65536) for the low 16 bits of p.
std::int32_t text_effect_parabolic_sine(std::int32_t p);
