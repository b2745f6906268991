// Where each status kind stands in each layout mode, and the modes' windows.
#include "mmi/framework/status/status_area.h"

#include "mmi/framework/win/win_defs.h"

namespace {

constexpr std::uint8_t T = STATUS_TYPE_TEXT, I = STATUS_TYPE_IMAGE, L = STATUS_TYPE_LINE;
constexpr std::uint8_t R = STATUS_ALIGN_RIGHT, Lf = STATUS_ALIGN_LEFT, C = STATUS_ALIGN_CENTRE;

constexpr std::uint8_t N = WIN_STATUS_INDICATORS_NARROW, W = WIN_STATUS_INDICATORS_WIDE, X = WIN_NONE;
constexpr std::array<std::uint8_t, STATUS_MODES> kModeWindow = {N, W, W, W, W, W, N, W, N, X, X, X, X, X, X, X};

}  // namespace

// mode, type, alignment, priority, position; kind k owns rows StatusKindFirst[k] and on.
const std::array<StatusKindRow, STATUS_KIND_ROWS> StatusKindRows = {{
    {0, I, Lf, 7, 9},   {6, I, Lf, 7, 9},                                            // 0
    {2, I, Lf, 2, 2},   {4, I, Lf, 2, 2},                                            // 1
    {2, T, R, 4, 1},    {4, T, R, 4, 1},                                             // 2
    {0, I, Lf, 4, 6},   {6, I, Lf, 4, 6},                                            // 3
    {3, I, Lf, 2, 2},                                                                // 4
    {0, I, Lf, 4, 6},                                                                // 5
    {3, I, R, 3, 1},                                                                 // 6
    {1, T, R, 2, 2},                                                                 // 7
    {1, T, C, 3, 3},    {3, T, C, 3, 3},                                             // 8
    {1, L, Lf, 3, 4},   {3, L, Lf, 3, 4},                                            // 9
    {1, L, R, 3, 4},    {3, L, R, 3, 4},                                             // 10
    {2, I, Lf, 3, 3},   {4, I, Lf, 3, 3},                                            // 11
    {0, I, Lf, 9, 1},   {6, I, Lf, 12, 1},                                           // 12
    {0, I, Lf, 8, 4},   {6, I, Lf, 8, 4},                                            // 13
    {0, I, Lf, 8, 4},   {6, I, Lf, 8, 4},                                            // 14
    {0, I, Lf, 3, 5},   {6, I, Lf, 3, 5},                                            // 15
    {0, I, Lf, 5, 7},   {6, I, Lf, 5, 7},                                            // 16
    {0, I, Lf, 6, 8},   {6, I, Lf, 6, 8},                                            // 17
    {0, I, Lf, 2, 3},   {6, I, Lf, 2, 3},                                            // 18
    {0, I, Lf, 11, 10}, {3, I, Lf, 10, 6},  {6, I, Lf, 11, 10},                      // 19
    {0, I, Lf, 1, 2},                                                                // 20
    {0, I, Lf, 2, 3},                                                                // 21
    {0, T, Lf, 2, 2},                                                                // 22
    {0, T, R, 13, 1},   {6, T, R, 13, 1},                                            // 23
    {0, I, R, 14, 2},   {6, I, R, 14, 2},                                            // 24
    {0, I, R, 14, 3},   {6, I, R, 14, 3},                                            // 25
    {0, I, R, 12, 4},   {6, I, R, 12, 4},                                            // 26
    {5, T, R, 1, 2},                                                                 // 27
    {5, T, R, 1, 1},                                                                 // 28
    {5, T, Lf, 1, 1},                                                                // 29
    {5, I, Lf, 2, 2},                                                                // 30
    {0, I, Lf, 1, 1},   {3, I, Lf, 1, 1},   {1, I, Lf, 1, 1}, {2, I, Lf, 1, 1},
    {4, I, Lf, 1, 1},   {8, I, Lf, 1, 1},   {6, I, Lf, 1, 1}, {7, I, Lf, 1, 1},      // 31
    {0, I, Lf, 3, 13},  {1, I, Lf, 3, 2},   {6, I, Lf, 3, 2},                        // 32
    {7, I, R, 1, 3},                                                                 // 33
    {7, I, R, 1, 2},                                                                 // 34
    {7, I, R, 1, 1},                                                                 // 35
}};

const std::array<std::uint8_t, STATUS_KINDS + 1> StatusKindFirst = {
    0,  2,  4,  6,  8,  9,  10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32,
    34, 37, 38, 39, 40, 42, 44, 46, 48, 49, 50, 51, 52, 60, 63, 64, 65, 66};

const StatusKindRow* status_kind_row(std::uint8_t kind, std::uint16_t mode) {
  if (kind >= STATUS_KINDS) return nullptr;
  const std::size_t last = StatusKindFirst[kind + 1] - 1u;
  std::size_t r = StatusKindFirst[kind];
  while (StatusKindRows[r].mode != mode && r < last) ++r;
  return StatusKindRows[r].mode == mode ? &StatusKindRows[r] : nullptr;
}

std::uint8_t status_mode_window(std::uint16_t mode) { return mode < STATUS_MODES ? kModeWindow[mode] : WIN_NONE; }
