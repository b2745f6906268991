// Fonts: the records of the language package's "FONT" chunk (checked when loaded), the
// built-in "ftest" font, lookup by name and style, and glyph lookup along fallback chains.
// Font records are read in place with explicit little-endian byte code.
#pragma once

#include <cstddef>
#include <cstdint>

// A 44-byte font record, read in place: strip, metric and range tables (offsets from the
// record), last metric and range rows, default range row, default character, flags, name,
// style and fallback step.
struct FontRecord {
  std::uint8_t bytes[44];
};
static_assert(sizeof(FontRecord) == 44);

struct GlyphInfo {
  const std::uint8_t* strip;  // the strip's plane data
  std::uint32_t first_row;    // the glyph's first row in the strip
  std::uint8_t height;
  std::uint8_t ascent;
  std::uint8_t width;  // of the strip: the glyph cell, also the byte distance between pages
  std::uint8_t x_offset;
  std::uint8_t extra_advance;
  std::uint8_t kerning;  // always 0
};

inline constexpr std::size_t GFX_FONT_RECORD_BYTES = 44;
// Fonts of the package the table takes at most; more are left out, and so reported.
inline constexpr std::size_t GFX_MAX_FONTS = 64;
// Fonts a glyph lookup tries along a fallback chain before it takes the default glyph.
inline constexpr std::size_t GFX_FONT_CHAIN_MAX = 8;
inline constexpr std::size_t GFX_FONT_NAME_BYTES = 11;
inline constexpr std::size_t GFX_FONT_STYLE_BYTES = 6;
inline constexpr int GFX_GLYPH_MAX_ROWS = 24;

// Loads the font table from the package (the built-in font when it has no usable fonts).
void gfx_font_table_load();
// The table: its first font record and the count; the built-in font when none is loaded.
const FontRecord* gfx_font_table(std::size_t* count);
bool gfx_font_table_loaded();
const FontRecord* gfx_font_builtin();

// 0: name and style matched; 2: the name only (the last font of that name is returned); 1: no
// such name (the built-in font is returned). A font that failed its checks is never found.
int gfx_font_find(const char* name, const char* style, const FontRecord** out);
int scr_font_find(const char* name, const char* style, const FontRecord** out);

// 1 when the default glyph was used, else 0. A font that is not a sound one of the table is
// treated as the built-in font.
int gfx_glyph_find(const FontRecord* font, GlyphInfo* out, std::uint16_t character);
int scr_glyph_find(const FontRecord* font, GlyphInfo* out, std::uint16_t character);

// Where rejected fonts are reported; standard error until the shell sets it.
void gfx_font_report_set(void (*report)(const char* text));
