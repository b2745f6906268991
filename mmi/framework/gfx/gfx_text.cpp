#include "mmi/framework/gfx/gfx_text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>


namespace {

constexpr std::size_t kStringMax = 255;

std::uint8_t (*g_power_state)() = nullptr;

bool display_on() {
  if (!g_power_state) return true;
  const std::uint8_t s = g_power_state();
  return s == 3 || s == 5 || s == 6 || s == 7;
}

// Rows 0..height-1 of the glyph's column x, bit r the glyph's row r.
std::uint32_t glyph_column(const GlyphInfo& g, int x) {
  std::uint32_t bits = 0;
  for (int r = 0; r < g.height; ++r) {
    const std::uint32_t row = g.first_row + static_cast<std::uint32_t>(r);
    const std::uint8_t byte = g.strip[static_cast<std::size_t>(row / 8) * g.width + static_cast<std::size_t>(x)];
    if ((byte >> (row % 8)) & 1) bits |= 1u << r;
  }
  return bits;
}

}  // namespace

void gfx_power_state_source_set(std::uint8_t (*power_state)()) { g_power_state = power_state; }

void gfx_text_draw(GfxBitmap* b, const TextPlacement* t) {
  if (!b || !t || !display_on() || !gfx_font_table_loaded()) return;
  if (t->x >= b->width || t->y >= b->height || !t->font || !t->text || t->max_chars == 0 || t->text[0] == 0 ||
      t->mode != 1)
    return;
  const bool styled = (t->flags & GFX_TEXT_STYLED) && (t->style_enable & 1);
  const bool underline = styled && (t->style & GFX_STYLE_UNDERLINE);
  const bool strike = styled && (t->style & GFX_STYLE_STRIKE);
  const int op = t->flags & 0x0F;
  const int width = b->width, height = b->height, y = t->y;
  std::uint8_t* main = gfx_bitmap_main(b);

  int pen = t->x, drawn = 0;
  int box_right = -1, box_top = y, box_bottom = y;
  for (std::size_t i = 0; t->text[i] && drawn < t->max_chars && pen < width; ++i) {
    GlyphInfo g{};
    gfx_glyph_find(t->font, &g, t->text[i]);
    const int rows = g.height + (underline ? 1 : 0);
    const int origin = pen + g.x_offset;
    const int top = y - g.ascent;
    const int first_col = std::max(origin, 0);
    const int last_col = std::min(origin + g.width - 1, width - 1);
    const int next_pen = (last_col >= first_col ? last_col + 1 : origin) + g.extra_advance + t->spacing;
    const bool last_char = t->text[i + 1] == 0 || drawn + 1 == t->max_chars || next_pen >= width;
    const int drop = top < 0 ? -top : 0;
    const int first_row = top + drop;
    const std::uint32_t cell = ((rows >= 32 ? 0xFFFFFFFFu : (1u << rows) - 1)) >> drop;

    for (int col = first_col; col <= last_col; ++col) {
      std::uint32_t bits = glyph_column(g, col - origin);
      const bool last_column = last_char && col == last_col;
      if (!last_column || bits) {
        if (underline) bits |= 1u << g.height;
        if (strike) bits |= 1u << (g.ascent / 2 + 1);
      }
      bits >>= drop;
      bits &= cell;
      if (t->flags & GFX_TEXT_INVERSE) bits = ~bits & cell;
      for (int k = 0; k < rows - drop; ++k) {
        const int row = first_row + k;
        if (row >= height) break;
        std::uint8_t& byte = main[static_cast<std::size_t>(row / 8) * b->row_bytes + static_cast<std::size_t>(col)];
        const auto bit = static_cast<std::uint8_t>(1u << (row % 8));
        const bool ink = (bits >> k) & 1;
        switch (op) {
          case GFX_TEXT_REPLACE: byte = ink ? (byte | bit) : static_cast<std::uint8_t>(byte & ~bit); break;
          case GFX_TEXT_OR: if (ink) byte |= bit; break;
          case GFX_TEXT_XOR: if (ink) byte ^= bit; break;
          case GFX_TEXT_AND: if (!ink) byte = static_cast<std::uint8_t>(byte & ~bit); break;
          default: break;
        }
      }
    }
    if (last_col >= first_col) {
      box_right = last_col;  // the box ends with the last glyph
      box_top = std::min(box_top, first_row);
      box_bottom = std::max(box_bottom, std::min(top + rows - 1, height - 1));
    }
    pen = next_pen;
    ++drawn;
  }

  if (std::uint8_t* second = gfx_bitmap_second(b)) {
    for (int col = t->x; col <= box_right; ++col)
      for (int row = box_top; row <= box_bottom; ++row) {
        std::uint8_t& byte = second[static_cast<std::size_t>(row / 8) * b->row_bytes + static_cast<std::size_t>(col)];
        const auto bit = static_cast<std::uint8_t>(1u << (row % 8));
        byte = (t->flags & GFX_TEXT_BLINK) ? (byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
      }
  }
}

void gfx_string_draw(GfxBitmap* b, const char* s, std::uint8_t x, std::uint8_t y) {
  if (!b || !s) return;
  // The temporary wide copy lives on the stack: no heap call, so no task switch, mid-drawing.
  std::uint16_t wide[kStringMax + 1];
  const std::size_t n = strnlen(s, kStringMax);
  for (std::size_t i = 0; i < n; ++i) wide[i] = static_cast<std::uint8_t>(s[i]);
  wide[n] = 0;
  TextPlacement t{};
  t.font = gfx_font_builtin();
  t.text = wide;
  t.x = x;
  t.y = y;
  t.max_chars = static_cast<std::uint8_t>(kStringMax);
  t.mode = 1;
  t.flags = GFX_TEXT_REPLACE;
  gfx_text_draw(b, &t);
}
