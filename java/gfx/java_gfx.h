// Drawing of the MIDP Graphics into a one-bit bitmap: the clip and rounding rules of the
// handset, its font choice, and the natives that read a Graphics object. Java task only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mmi/framework/gfx/gfx_bitmap.h"
#include "mmi/framework/gfx/gfx_font.h"

// Anchor bits.
inline constexpr int JAVA_HCENTER = 1, JAVA_VCENTER = 2, JAVA_LEFT = 4, JAVA_RIGHT = 8;
inline constexpr int JAVA_TOP = 16, JAVA_BOTTOM = 32, JAVA_BASELINE = 64;
inline constexpr int JAVA_SIZE_SMALL = 8, JAVA_SIZE_MEDIUM = 0, JAVA_SIZE_LARGE = 16;
inline constexpr int JAVA_STYLE_BOLD = 1;
// Texts this wide or wider are cut (bitmaps have at most 255 columns).
inline constexpr int JAVA_TEXT_MAX_WIDTH = 256;

// What one drawing call works with: the target, its clip (inclusive corners, inside the target)
// and the pen. Pixel 1 is white.
struct JavaPen {
  GfxBitmap* target;
  int cx0, cy0, cx1, cy1;
  int pixel;
  bool dotted;
};
// The whole target as the clip.
JavaPen java_pen(GfxBitmap* target, int pixel, bool dotted);

void java_draw_line(const JavaPen& pen, int x0, int y0, int x1, int y1);
void java_draw_rect(const JavaPen& pen, int x, int y, int w, int h);
void java_fill_rect(const JavaPen& pen, int x, int y, int w, int h);
void java_draw_round_rect(const JavaPen& pen, int x, int y, int w, int h, int aw, int ah);
void java_fill_round_rect(const JavaPen& pen, int x, int y, int w, int h, int aw, int ah);
void java_draw_arc(const JavaPen& pen, int x, int y, int w, int h, int start, int arc);
void java_fill_arc(const JavaPen& pen, int x, int y, int w, int h, int start, int arc);
// Scan-line fill of n points (translation already added) in the pen's colour; n < 3 draws nothing.
void java_fill_polygon(const JavaPen& pen, const std::int32_t* xs, const std::int32_t* ys, int n);

bool java_anchor_valid(int anchor, int forbidden);
// The handset font of a Java style and size, and its metrics from the glyph of "A".
const FontRecord* java_font_choose(int style, int size);
void java_font_metrics(int face, int style, int size, int* ascent, int* descent, int* leading);
int java_text_width(const FontRecord* font, const std::uint16_t* text, std::size_t n);
// Draws logical text; false for an invalid anchor (nothing drawn).
bool java_text_draw(const JavaPen& pen, bool clipped, const FontRecord* font, const std::uint16_t* text,
                    std::size_t n, int x, int y, int anchor);
// Cuts a text to a width with "..."; returns the length unchanged (out empty) when it fits.
std::size_t java_text_fit(const std::uint16_t* text, std::size_t length, int face, int style, int size,
                          int max_width, std::u16string* out);

void java_gfx_natives_register();

// The Java screen's bitmap, the target of a Graphics without an image (null: none).
void java_gfx_screen_set(GfxBitmap* screen);
GfxBitmap* java_gfx_screen();
// The bitmap an image's byte array holds, or null when its header does not fit the array.
GfxBitmap* java_gfx_bitmap_in(std::uint8_t* bytes, std::size_t size);
