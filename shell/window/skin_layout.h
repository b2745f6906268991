// The handset face's geometry, in skin pixels (330 x 741), and the PC keyboard's map onto the
// handset's keys. Pure data: the view scales it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

constexpr int kSkinWidth = 330;
constexpr int kSkinHeight = 741;

struct SkinPoint {
  int x, y;
};

struct SkinKeyOutline {
  int key;                       // handset key code
  int left, top, right, bottom;  // bounding box
  std::vector<SkinPoint> points; // polygon, inside the box
};

constexpr int kSkinKeyCount = 19;
const std::array<SkinKeyOutline, kSkinKeyCount>& skin_key_table();

// The LCD on the skin: 96 x 65 pixels at two skin pixels each.
constexpr int kLcdSkinLeft = 72, kLcdSkinTop = 198, kLcdSkinRight = 264, kLcdSkinBottom = 328;
// The glass around it: 64 points, y measured upward from the skin's bottom edge.
constexpr int kLcdGlassPoints = 64;
const std::array<SkinPoint, kLcdGlassPoints>& lcd_glass_outline();

// One row of the PC key map: Windows virtual-key code, handset key, presses.
struct PcKeyRow {
  int vk, key, presses;
};
constexpr int kPcKeyRows = 59;
const std::array<PcKeyRow, kPcKeyRows>& pc_key_table();
// The first row with that virtual-key code, or null.
const PcKeyRow* pc_key_find(int vk);
// The first row with that handset key code, or null.
const PcKeyRow* pc_key_find_handset(int key);
