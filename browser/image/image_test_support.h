// Pictures for the image tests: 1-bit bitmaps, plain and raw PBM files, the page frames the
// decoders write, and ImageMagick and netpbm as the outside judges.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "browser/image/image_decoders.h"

namespace image_test {

using Bytes = std::vector<std::uint8_t>;

// Pixels sit in one row-major array, one byte each, and at() does no bounds check. Equality
// compares the size and the raw bytes, so black has to be stored as exactly 1 for two equal
// pictures to match.
struct Bitmap {
  unsigned w = 0, h = 0;
  std::vector<std::uint8_t> px;  // 1 = black, row by row
  bool at(unsigned x, unsigned y) const { return px[y * w + x] != 0; }
  bool operator==(const Bitmap&) const = default;
};

inline Bitmap make_bitmap(unsigned w, unsigned h, const std::function<bool(unsigned, unsigned)>& black) {
  Bitmap b{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) b.px[y * w + x] = black(x, y) ? 1 : 0;
  return b;
}

inline std::string describe(const Bitmap& b) {
  std::string s = std::to_string(b.w) + "x" + std::to_string(b.h) + "\n";
  for (unsigned y = 0; y < b.h; ++y) {
    for (unsigned x = 0; x < b.w; ++x) s += b.at(x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

// Collects the command's standard output only. A non-zero result is put in front of the output as
// "<exit N>", where N is the raw status from pclose, so on Linux an exit code of 1 reads "<exit
// 256>".
inline std::string run(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "<popen failed>";
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int rc = pclose(p);
  return rc == 0 ? out : "<exit " + std::to_string(rc) + ">" + out;
}

// Looks for the prefixes that run() puts in front, so the two functions must keep the same
// wording.
inline bool failed(const std::string& out) { return out.rfind("<exit", 0) == 0 || out.rfind("<popen", 0) == 0; }

// A file that can't be opened gives an empty vector, not an error.
inline Bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline void write_file(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline void write_pbm(const std::string& path, const Bitmap& b) {
  std::ofstream f(path);
  f << "P1\n" << b.w << " " << b.h << "\n";
  for (unsigned y = 0; y < b.h; ++y) {
    for (unsigned x = 0; x < b.w; ++x) f << (b.at(x, y) ? '1' : '0');
    f << "\n";
  }
}

// A colour picture as a plain PPM: colour(x, y) gives 0xRRGGBB.
inline void write_ppm(const std::string& path, unsigned w, unsigned h,
                      const std::function<std::uint32_t(unsigned, unsigned)>& colour) {
  std::ofstream f(path);
  f << "P3\n" << w << " " << h << "\n255\n";
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      const std::uint32_t c = colour(x, y);
      // Splits the packed colour from the high byte down: 0x102030 is written as "16 32 48".
      f << ((c >> 16) & 255) << " " << ((c >> 8) & 255) << " " << (c & 255) << "\n";
    }
}

// P1 or P4, as netpbm and ImageMagick write them (no comments).
inline bool read_pbm(const std::string& path, Bitmap* out) {
  const Bytes d = read_file(path);
  std::size_t pos = 0;
  // Stops on the whitespace that ends a token without consuming it; the P4 branch relies on that
  // position.
  auto token = [&]() {
    while (pos < d.size() && std::isspace(d[pos])) ++pos;
    std::string t;
    while (pos < d.size() && !std::isspace(d[pos])) t += static_cast<char>(d[pos++]);
    return t;
  };
  const std::string magic = token();
  const unsigned w = static_cast<unsigned>(std::stoul(token())), h = static_cast<unsigned>(std::stoul(token()));
  Bitmap b{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
  if (magic == "P4") {
    // Exactly one whitespace byte separates the P4 header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like whitespace.
    ++pos;
    // Each P4 row is padded to whole bytes, with the leftmost pixel in the highest bit. A width of
    // 10 takes 2 bytes, and x = 9 is bit 6 of the second.
    const std::size_t row = (w + 7) / 8;
    if (d.size() < pos + row * h) return false;
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x) b.px[y * w + x] = (d[pos + y * row + x / 8] >> (7 - x % 8)) & 1;
  } else if (magic == "P1") {
    // P1 digits may stand without spaces between them, so they are read one character at a time
    // instead of through token().
    for (std::size_t i = 0; i < b.px.size(); ++i) {
      while (pos < d.size() && d[pos] != '0' && d[pos] != '1') ++pos;
      if (pos >= d.size()) return false;
      b.px[i] = d[pos++] == '1';
    }
  } else {
    return false;
  }
  *out = b;
  return true;
}

// One page frame (after its header) as a bitmap.
inline Bitmap page_frame(const std::uint8_t* bitmap, unsigned w, unsigned h) {
  // Each byte holds eight pixels of one column, the lowest bit on top. With w = 84, the pixel x =
  // 3, y = 10 is bit 2 of byte 3 + 1 * 84 = 87.
  return make_bitmap(w, h, [&](unsigned x, unsigned y) { return (bitmap[x + (y / 8) * w] >> (y % 8)) & 1; });
}

// A scratch folder removed with the object.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp replaces the six X characters in place. If it fails, path stays empty and the
    // destructor removes nothing.
    std::string t = ::testing::TempDir() + "/z7k4_imgXXXXXX";
    if (mkdtemp(t.data())) path = t;
  }
  ~TempDir() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

}  // namespace image_test
