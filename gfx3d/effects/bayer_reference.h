// The 8 x 8 Bayer matrix by its recursive definition, M(2n) = [[4M, 4M + 2], [4M + 3, 4M + 1]]:
// the dither of the references that check the savers, kept apart from the engine's own table.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace gfx3d_test {

inline std::array<std::array<int, 8>, 8> bayer_reference() {
  std::vector<std::vector<int>> m = {{0}};
  while (m.size() < 8) {
    const std::size_t n = m.size();
    std::vector<std::vector<int>> b(2 * n, std::vector<int>(2 * n));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        b[i][j] = 4 * m[i][j];
        b[i][j + n] = 4 * m[i][j] + 2;
        b[i + n][j] = 4 * m[i][j] + 3;
        b[i + n][j + n] = 4 * m[i][j] + 1;
      }
    m = b;
  }
  std::array<std::array<int, 8>, 8> out{};
  for (std::size_t i = 0; i < 8; ++i)
    for (std::size_t j = 0; j < 8; ++j) out[i][j] = m[i][j];
  return out;
}

}  // namespace gfx3d_test
