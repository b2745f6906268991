// A small level pack composed byte by byte from the format, for the shooter's tests.
#pragma once
#include <cstdint>
#include <vector>

#include "games/shooter/shooter_pack.h"

namespace shooter_test {

using Bytes = std::vector<std::uint8_t>;

// A pack of `levels` levels (each one tile set of one tile, a 2 x 2 map, two waves), with the
// given flags; with bit 4 it brings one enemy kind and its picture set.
inline Bytes compose(int levels, int flags, int name_chars = 0, int rows = 2, int wave_kind = 20, int map_tile = 1) {
  Bytes b;
  auto u8 = [&b](int v) { b.push_back(static_cast<std::uint8_t>(v)); };
  u8(name_chars);
  for (int i = 0; i < name_chars; ++i) {
    u8(0);
    u8('a' + i);
  }
  for (int v : {0, 0, 0, 9}) u8(v);  // pack id 9
  u8(7);                             // pack byte
  u8(flags);
  u8(0);
  const bool kinds = (flags & SHOOTER_HAS_KINDS) != 0;
  if (kinds) u8(1);
  u8(levels);
  for (int i = 0; i < levels; ++i) u8(1);
  u8(levels);
  for (int i = 0; i < levels; ++i) u8(2);
  u8(0);
  u8(0);
  u8(0);
  u8(0);
  u8(levels);
  for (int i = 0; i < levels; ++i) {
    u8(2);
    u8(rows);
  }
  if (kinds) {
    u8(1);
    u8(2);  // frames
    u8(4);
    u8(3);
    u8(0);  // kind 20's picture set
    for (int v : {2, 20, 0, 0}) u8(v);
  }
  for (int i = 0; i < levels; ++i)
    for (int v : {2, 0, 0, 0, 0, 32}) u8(v);
  for (int i = 0; i < levels * 32; ++i) u8(0xF0);
  for (int i = 0; i < levels * 2 * rows; ++i) u8(map_tile);
  for (int i = 0; i < levels; ++i) {
    for (int v : {3, wave_kind, 18, 1, 6, 30, 20, 0, 1}) u8(v);
    for (int v : {1, 20, 0, 1, 23, 0, 20, 20, 10}) u8(v);
  }
  if (flags & SHOOTER_HAS_BOSSES)
    for (int i = 0; i < levels; ++i)
      for (int v : {1, 5, 0, 0, 0, 3, 1, 0, 0}) u8(v);
  if (kinds)
    for (int f = 0; f < 2; ++f)
      for (int k = 0; k < 4; ++k) u8(0x05);
  return b;
}

}  // namespace shooter_test
