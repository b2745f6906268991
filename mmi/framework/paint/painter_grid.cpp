// The special-character screen's painter: the content's characters in a grid of equal
// cells. UI task.
#include <algorithm>
#include <array>
#include <cstring>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/win/layout_tags.h"
#include "mmi/framework/win/layout_text.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/paint/painter_text.h"

namespace {

constexpr std::uint16_t MARKUP_OPEN = 2;
constexpr int CELL_PAD = 2;

struct GridChar {
  std::uint16_t c;
  std::uint8_t font;
  bool highlight;
};

// The characters with the font and highlight their mark-up gives them.
std::size_t grid_chars(const WinInstance* w, std::array<GridChar, PAINTER_TEXT_MAX>& out) {
  std::array<std::uint16_t, PAINTER_TEXT_MAX> text{};
  const std::size_t length = painter_text_resolve(w, text.data());
  std::uint8_t font = w->style.font;
  bool highlight = false;
  std::size_t n = 0;
  for (std::size_t i = 0; i < length;) {
    const std::uint16_t c = text[i];
    if (c == MARKUP_OPEN) {
      std::size_t j = i + 1;
      if (j < length && text[j] == '<') ++j;
      char tag[LAYOUT_TAG_MAX + 1] = {};
      std::size_t k = 0;
      while (j < length && text[j] != '>') {
        if (k < LAYOUT_TAG_MAX) tag[k++] = text[j] < 128 ? static_cast<char>(text[j]) : '?';
        ++j;
      }
      i = j < length ? j + 1 : j;
      if (std::strcmp(tag, "ATI") == 0) highlight = !highlight;
      if (tag[0] == 'F' && tag[1] == 'S' && tag[2] >= '0' && tag[2] <= '9' && tag[3] == '\0')
        font = static_cast<std::uint8_t>(tag[2] - '0');
      continue;
    }
    ++i;
    if ((c >= 1 && c <= 4) || c == 13) continue;
    out[n++] = {c, font, highlight};
  }
  return n;
}

}  // namespace

void paint_char_grid(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  if (kind == WIN_PAINT_MEASURE) return painter_measure_area(w);
  if (!painter_drawing(kind)) return;
  static std::array<GridChar, PAINTER_TEXT_MAX> chars;
  const std::size_t n = grid_chars(w, chars);
  if (n == 0) return;
  int cell_w = 0, ascent = 0, descent = 0;
  for (std::size_t i = 0; i < n; ++i) {
    GlyphInfo g{};
    gfx_glyph_find(layout_font(chars[i].font), &g, chars[i].c);
    cell_w = std::max(cell_w, g.width + g.extra_advance);
    ascent = std::max<int>(ascent, g.ascent);
    descent = std::max<int>(descent, g.height - g.ascent);
  }
  cell_w += CELL_PAD;
  const int cell_h = ascent + descent + CELL_PAD;
  const PainterBox box = painter_content_box(w);
  const int columns = std::max(1, box.width / cell_w);
  const int rows = std::max(1, box.height / cell_h);
  // The pixels the cells leave over go evenly between them.
  const int spare_x = std::max(0, box.width - columns * cell_w), spare_y = std::max(0, box.height - rows * cell_h);
  for (std::size_t i = 0; i < n && static_cast<int>(i) < columns * rows; ++i) {
    const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
    const int x = box.x + col * cell_w + (columns > 1 ? spare_x * col / (columns - 1) : 0);
    const int y = box.y + row * cell_h + (rows > 1 ? spare_y * row / (rows - 1) : 0);
    if (x >= GFX_SCREEN_WIDTH || y >= GFX_SCREEN_HEIGHT || x < 0 || y < 0) continue;
    const std::uint16_t one[2] = {chars[i].c, 0};
    const TextPlacement p{layout_font(chars[i].font), one, static_cast<std::uint8_t>(x + 1),
                          static_cast<std::uint8_t>(std::min(255, y + 1 + ascent)), 1, 1, 0, GFX_TEXT_REPLACE, 0, 0};
    scr_text_draw(&p);
    if (chars[i].highlight)
      scr_rect_fill(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                    static_cast<std::uint8_t>(std::min(cell_w, GFX_SCREEN_WIDTH - x)),
                    static_cast<std::uint8_t>(std::min(cell_h, GFX_SCREEN_HEIGHT - y)), GFX_OP_XOR);
  }
}
