#include "mmi/framework/win/layout_text.h"

#include <algorithm>
#include <utility>

#include "mmi/framework/win/layout_tags.h"

const std::array<LayoutFontRow, LAYOUT_FONTS> LayoutFontTable = {{
    {"large", "bold"},  {"small", "bold"}, {"medium", "bold"}, {"tiny", "plain"},
    {"ftest", "plain"}, {"chin", "plain"}, {"number", "bold"}, {"tiny", "bold"},
    {"digi", "24"},     {"digi", "13"},    {"chin14", "plain"}, {"small", "bold"},
    {"digi", "08"},     {"tiny", "plain"}, {"tiny", "plain"},   {"tiny", "bold"},
}};

namespace {

// Stand-in for the bidirectional module's mirroring until it is built: characters stay.
std::uint16_t mirror_of(std::uint16_t c) { return c; }

}  // namespace

const FontRecord* layout_font(std::uint8_t index) {
  const LayoutFontRow& row = LayoutFontTable[index < LAYOUT_FONTS ? index : 0];
  const FontRecord* font = nullptr;
  gfx_font_find(row.name, row.style, &font);
  return font;
}

int layout_text_width(std::uint8_t font_index, const std::uint16_t* text, std::size_t length) {
  if (text == nullptr) return 0;
  const FontRecord* font = layout_font(font_index);
  int width = 0;
  for (std::size_t i = 0; i < length && text[i] != 0; ++i) {
    GlyphInfo g{};
    gfx_glyph_find(font, &g, text[i]);
    width += g.width + g.extra_advance;
  }
  return width;
}

int layout_line_pixels(const WinStyle& style) {
  if (const int own = layout_line_height(style); own != 0) return own;
  const FontRecord* font = layout_font(style.font);
  if (font == nullptr) return 0;
  // Glyphs of a range share their cell height; the space stands for the font.
  GlyphInfo g{};
  gfx_glyph_find(font, &g, ' ');
  return g.height;
}

int layout_text_height(const WinInstance* w) {
  if (w == nullptr) return 0;
  const FontRecord* font = layout_font(w->style.font);
  int ascent = 0, descent = 0;
  auto measure = [&](std::uint16_t c) {
    GlyphInfo g{};
    gfx_glyph_find(font, &g, c);
    ascent = std::max<int>(ascent, g.ascent);
    descent = std::max<int>(descent, g.height - g.ascent);
  };
  if (w->content != nullptr) {
    if (w->def_flags & WIN_DEF_UCS2) {
      for (const auto* p = static_cast<const std::uint16_t*>(w->content); *p != 0; ++p) measure(*p);
    } else {
      for (const auto* p = static_cast<const unsigned char*>(w->content); *p != 0; ++p) measure(*p);
    }
  }
  const int height = std::max<int>(ascent + descent, layout_line_pixels(w->style));
  return height + w->style.margin_top + w->style.margin_bottom;
}

int layout_char_class(std::uint16_t c) {
  if (c <= 4 || c == 13) return 1;
  if (c >= 0x064B && c <= 0x0652) return 10;
  return 18;
}

void layout_control_skip(const std::uint16_t** cursor) {
  if (cursor == nullptr || *cursor == nullptr) return;
  const std::uint16_t* p = *cursor;
  const std::uint16_t c = *p;
  if (!((c >= 1 && c <= 4) || c == 13)) return;
  ++p;
  if (c == 2) {
    while (*p != 0 && *p != '>') ++p;
    if (*p == '>') ++p;
  }
  *cursor = p;
}

void layout_text_reverse(std::uint16_t* text, std::size_t length) {
  if (text == nullptr || length == 0) return;
  std::size_t i = 0, j = length - 1;
  for (; i < j; ++i, --j) {
    const std::uint16_t a = text[i];
    text[i] = mirror_of(text[j]);
    text[j] = mirror_of(a);
  }
  if (i == j) text[i] = mirror_of(text[i]);
}
