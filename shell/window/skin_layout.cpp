#include "shell/window/skin_layout.h"

#include <cmath>

namespace {

// Our skin draws each key as an ellipse in its box; the outline follows it with the number of
// points the handset's table gives that key.
SkinKeyOutline ellipse_key(int key, int l, int t, int r, int b, int points) {
  SkinKeyOutline k{key, l, t, r, b, {}};
  const double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * M_PI * i / points;
    k.points.push_back({static_cast<int>(std::lround(cx + rx * std::cos(a))),
                        static_cast<int>(std::lround(cy + ry * std::sin(a)))});
  }
  return k;
}

}  // namespace

const std::array<SkinKeyOutline, kSkinKeyCount>& skin_key_table() {
  static const std::array<SkinKeyOutline, kSkinKeyCount> table = {
      ellipse_key(13, 233, 23, 265, 55, 12),   ellipse_key(25, 73, 368, 129, 411, 18),
      ellipse_key(26, 198, 369, 256, 413, 14), ellipse_key(24, 130, 381, 198, 421, 23),
      ellipse_key(23, 131, 443, 197, 477, 23), ellipse_key(14, 56, 422, 116, 470, 14),
      ellipse_key(15, 211, 424, 270, 471, 16), ellipse_key(1, 43, 476, 111, 521, 23),
      ellipse_key(2, 127, 493, 202, 532, 16),  ellipse_key(3, 214, 477, 284, 522, 20),
      ellipse_key(4, 42, 531, 112, 574, 23),   ellipse_key(5, 126, 546, 201, 585, 16),
      ellipse_key(6, 214, 532, 285, 575, 20),  ellipse_key(7, 46, 587, 114, 628, 18),
      ellipse_key(8, 126, 599, 201, 638, 18),  ellipse_key(9, 212, 588, 278, 629, 17),
      ellipse_key(12, 57, 641, 116, 678, 21),  ellipse_key(10, 128, 652, 195, 688, 20),
      ellipse_key(11, 208, 642, 266, 679, 22),
  };
  return table;
}

const std::array<SkinPoint, kLcdGlassPoints>& lcd_glass_outline() {
  // A rounded rectangle from x 54 to 276 and y 185 to 352 (from the top), 16 points a corner.
  static const std::array<SkinPoint, kLcdGlassPoints> outline = [] {
    std::array<SkinPoint, kLcdGlassPoints> pts{};
    const int l = 54, t = 185, r = 276, b = 352, rad = 14;
    const int cx[4] = {r - rad, l + rad, l + rad, r - rad};
    const int cy[4] = {t + rad, t + rad, b - rad, b - rad};
    int n = 0;
    for (int c = 0; c < 4; ++c) {
      for (int i = 0; i < 16; ++i) {
        const double a = -M_PI / 2 * c - M_PI / 2 * i / 15.0;  // counter-clockwise from the top right
        int x = static_cast<int>(std::lround(cx[c] + rad * std::cos(a)));
        int y = static_cast<int>(std::lround(cy[c] + rad * std::sin(a)));
        pts[n++] = {x, kSkinHeight - y};
      }
    }
    return pts;
  }();
  return outline;
}

const std::array<PcKeyRow, kPcKeyRows>& pc_key_table() {
  static const std::array<PcKeyRow, kPcKeyRows> table = [] {
    std::array<PcKeyRow, kPcKeyRows> t{};
    int n = 0;
    const PcKeyRow fixed[] = {{27, 13, 1},  {37, 25, 1},  {39, 26, 1},  {38, 24, 1},  {40, 23, 1},
                              {32, 33, 1},  {33, 255, 1}, {34, 255, 1}, {20, 11, 1},  {110, 11, 1},
                              {106, 12, 1}, {13, 14, 1},  {8, 15, 1}};
    for (const auto& row : fixed) t[n++] = row;
    // Digits follow a numeric keypad, where 7 8 9 is the top row.
    const int digit_key[10] = {10, 7, 8, 9, 4, 5, 6, 1, 2, 3};
    for (int d = 0; d < 10; ++d) {
      t[n++] = {48 + d, digit_key[d], 1};
      t[n++] = {96 + d, digit_key[d], 1};
    }
    const char* groups[] = {"ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ"};
    for (int g = 0; g < 8; ++g)
      for (int i = 0; groups[g][i]; ++i) t[n++] = {groups[g][i], g + 2, i + 1};
    return t;
  }();
  return table;
}

const PcKeyRow* pc_key_find(int vk) {
  for (const auto& row : pc_key_table())
    if (row.vk == vk) return &row;
  return nullptr;
}

const PcKeyRow* pc_key_find_handset(int key) {
  for (const auto& row : pc_key_table())
    if (row.key == key) return &row;
  return nullptr;
}
