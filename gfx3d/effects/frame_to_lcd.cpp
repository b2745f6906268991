#include "gfx3d/effects/ss3d.h"

namespace {

// The 8 x 8 Bayer matrix as 4 B + 1, by column then row: luminance 0 is always black and 253
// and above always white.
constexpr std::array<std::array<std::uint8_t, 8>, 8> kThreshold = {{
    {1, 193, 49, 241, 13, 205, 61, 253},
    {129, 65, 177, 113, 141, 77, 189, 125},
    {33, 225, 17, 209, 45, 237, 29, 221},
    {161, 97, 145, 81, 173, 109, 157, 93},
    {9, 201, 57, 249, 5, 197, 53, 245},
    {137, 73, 185, 121, 133, 69, 181, 117},
    {41, 233, 25, 217, 37, 229, 21, 213},
    {169, 105, 153, 89, 165, 101, 149, 85},
}};

}  // namespace

void glFrameToLcd(std::uint8_t* output, const std::uint8_t* frame, int columns, int rows, int stride) {
  if (!output || !frame || rows < 8 || columns <= 0) return;
  for (int p = 0; p < rows / 8; ++p)
    for (int x = 0; x < columns; ++x) {
      std::uint8_t byte = 0;
      for (int k = 0; k < 8; ++k)
        if (frame[(8 * p + k) * stride + x] < kThreshold[static_cast<std::size_t>(x % 8)][static_cast<std::size_t>(k)])
          byte = static_cast<std::uint8_t>(byte | (1u << k));
      *output++ = byte;
    }
}
