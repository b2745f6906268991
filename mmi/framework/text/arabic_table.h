// The Arabic shaping table, U+0621 to U+06D3, generated at build time from Unicode's data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct ArabicShapeRow {
  std::uint16_t character;
  std::uint16_t isolated, final, initial, medial;  // 0: no such form
  std::uint8_t joining;                            // 0 none, 1 right, 2 dual, 3 transparent
};
inline constexpr std::size_t ARABIC_TABLE_ROWS = 85;
extern const std::array<ArabicShapeRow, ARABIC_TABLE_ROWS> ArabicShapeTable;  // by character
