// The built-in outline font of the 3D text effects: 116 glyphs on a grid of signed bytes, their
// faces as triangle strips over one shared table of points. Glyphs 0-95 answer to the codes
// 0x21-0x80 (0x7F a dotless i, 0x80 a dotless j), 96-100 to the extra characters, 101-115 are
// the accent marks that composite characters place over (or under) a base glyph.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int OUTLINE_DIRECT = 96;
inline constexpr int OUTLINE_EXTRAS = 5;
inline constexpr int OUTLINE_MARKS = 15;
inline constexpr int OUTLINE_GLYPHS = OUTLINE_DIRECT + OUTLINE_EXTRAS + OUTLINE_MARKS;
inline constexpr int OUTLINE_COMPOSITES = 161;
inline constexpr std::uint16_t OUTLINE_FIRST_CODE = 0x21;
inline constexpr int OUTLINE_SPACE_ADVANCE = 80;
inline constexpr int OUTLINE_MARK_COMMA_BELOW = 13;

struct OutlinePoint {
  std::int8_t x, y;
};
struct OutlineGlyph {
  std::uint8_t code;
  std::uint8_t strips;
  const std::uint8_t* lengths;  // point count of each strip
  const std::uint16_t* points;  // point numbers of the strips, one after another
};
struct OutlineComposite {
  std::uint16_t character;
  std::uint8_t base;  // a direct glyph's code
  std::uint8_t mark;  // 0 grave .. 14 comma above
};

extern const std::array<OutlineGlyph, OUTLINE_GLYPHS> kOutlineGlyphs;
extern const std::array<std::uint16_t, OUTLINE_EXTRAS> kOutlineExtraCharacters;
extern const std::array<OutlineComposite, OUTLINE_COMPOSITES> kOutlineComposites;

// The shared point table.
const OutlinePoint* outline_points(std::size_t* count);
