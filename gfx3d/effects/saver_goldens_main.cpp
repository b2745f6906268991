// Writes the golden LCD frames of the whole-emulator saver test, each made without this
// engine's rasteriser or text effects:
//   saver_3d_1.pbm    gallery scene 1 at scene time 0, drawn by OSMesa from the scene's commands;
//   saver_text_5.pbm  gallery item 5 ("ORVEL", the burst while it holds still), the outline
//                     glyphs' grid cells from data/3d/outline_font.txt under the burst's frustum.
// Both are dithered here with the 8 x 8 Bayer matrix built from its recursive definition.
// Usage: z7k4_saver_goldens OUT_DIR OUTLINE_FONT_SOURCE
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gfx3d/effects/bayer_reference.h"
#include "gfx3d/effects/ss3d.h"
#include "gfx3d/scene/c3d.h"
#include "gfx3d/scene/osmesa_renderer_test.h"

namespace {

constexpr int kWidth = 96, kRows = 64, kLcdRows = 65;

int bayer(int row, int col) {
  static const auto m = gfx3d_test::bayer_reference();
  return m[static_cast<std::size_t>(row % 8)][static_cast<std::size_t>(col % 8)];
}

// A 96 x 64 luminance frame, row 0 at the top, as a 96 x 65 plain PBM; the LCD's last row,
// which the saver never writes, is left white.
bool write_pbm(const std::string& path, const std::vector<int>& frame) {
  std::ofstream out(path);
  out << "P1\n" << kWidth << " " << kLcdRows << "\n";
  for (int y = 0; y < kLcdRows; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool black = y < kRows && frame[static_cast<std::size_t>(y * kWidth + x)] < 4 * bayer(y, x) + 1;
      out << (black ? '1' : '0') << (x + 1 < kWidth ? " " : "");
    }
    out << "\n";
  }
  return static_cast<bool>(out);
}

bool scene_golden(const std::string& path) {
  const Saver3dItem* item = ss3d_default_item(0);
  if (!item || !c3dInit(C3D_MEM_HEAP, 0, nullptr)) return false;
  C3dSceneInfo info{};
  c3dLoadScene(item->data, item->length, &info);
  if (c3dGetError() != 0) return false;
  if (!osmesa_begin(info.background[0], info.background[0], info.background[0])) return false;
  c3dSetRenderer(osmesa_renderer);
  c3dDrawScene(0);
  SceneFrame f{};
  osmesa_end(f);
  c3dDeleteScene();
  c3dExit();
  return write_pbm(path, std::vector<int>(f.begin(), f.end()));
}

// The glyph grids of the outline font's source: 6 columns by 10 rows, a cell 12 units.
std::map<int, std::vector<std::string>> read_grids(const std::string& path) {
  std::ifstream in(path);
  std::map<int, std::vector<std::string>> grids;
  std::string line;
  while (std::getline(in, line)) {
    unsigned code = 0;
    if (std::sscanf(line.c_str(), "glyph 0x%x", &code) != 1) continue;
    std::vector<std::string> rows;
    for (int r = 0; r < 10 && std::getline(in, line); ++r) rows.push_back(line);
    grids[static_cast<int>(code)] = rows;
  }
  return grids;
}

// The burst before it flies: the line centred, each glyph centred in its advance (its width
// plus 20), seen from 112.5 W down the z axis through glFrustum(-1.5, 1.5, -1, 1, 300, ...)
// over 96 x 64, W the larger of the line's advance and twice its height. Light on black.
bool text_golden(const std::string& path, const std::string& font) {
  const auto grids = read_grids(font);
  const std::string text = "ORVEL";
  struct Box {
    int x0, x1, y0, y1;  // font units, y up from the baseline
  };
  std::vector<Box> boxes;
  int total = 0, low = 1000, high = -1000;
  for (char ch : text) {
    const auto g = grids.find(ch);
    if (g == grids.end()) return false;
    Box b{1000, -1000, 1000, -1000};
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 6; ++c)
        if (g->second[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#') {
          b.x0 = std::min(b.x0, 12 * c), b.x1 = std::max(b.x1, 12 * (c + 1));
          b.y0 = std::min(b.y0, 12 * (7 - r)), b.y1 = std::max(b.y1, 12 * (8 - r));
        }
    boxes.push_back(b);
    total += b.x1 - b.x0 + 20;
    low = std::min(low, b.y0), high = std::max(high, b.y1);
  }
  const double w = std::max(total, 2 * (high - low));
  const double distance = 112.5 * w, mid = (low + high) / 2.0;
  std::vector<int> frame(kWidth * kRows, 0);
  double pen = -total / 2.0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Box& b = boxes[i];
    const double advance = b.x1 - b.x0 + 20, shift = pen + advance / 2 - (b.x0 + b.x1) / 2.0;
    const auto& grid = grids.at(text[i]);
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 6; ++c) {
        if (grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != '#') continue;
        const double left = (200 * (12 * c + shift) / distance + 1) * 48;
        const double right = (200 * (12 * (c + 1) + shift) / distance + 1) * 48;
        const double top = kRows - (300 * (12 * (8 - r) - mid) / distance + 1) * 32;
        const double bottom = kRows - (300 * (12 * (7 - r) - mid) / distance + 1) * 32;
        for (int y = 0; y < kRows; ++y)
          for (int x = 0; x < kWidth; ++x)
            if (x + 0.5 > left && x + 0.5 < right && y + 0.5 > top && y + 0.5 < bottom) frame[static_cast<std::size_t>(y * kWidth + x)] = 255;
      }
    pen += advance;
  }
  return write_pbm(path, frame);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR OUTLINE_FONT_SOURCE\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  if (!scene_golden(dir + "/saver_3d_1.pbm")) {
    std::fprintf(stderr, "the scene frame could not be drawn\n");
    return 1;
  }
  if (!text_golden(dir + "/saver_text_5.pbm", argv[2])) {
    std::fprintf(stderr, "the text frame could not be made from %s\n", argv[2]);
    return 1;
  }
  return 0;
}
