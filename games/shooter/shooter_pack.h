// Level packs of the shooter game: the byte format's parser (packs arrive as challenges of
// type 0 and are untrusted: every count, index and length is checked against the data), the
// parsed pack, the built-in pack and the built-in enemy kinds. UI task.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "games/engine/games_scene.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint16_t SHOOTER_CHALLENGE_TYPE = 0;
inline constexpr std::uint16_t SHOOTER_CHALLENGE_MAX = 2800;
inline constexpr std::size_t SHOOTER_BUILTIN_PACK_BYTES = 3113;
inline constexpr std::uint32_t SHOOTER_BUILTIN_PACK_ID = 1;
inline constexpr std::size_t SHOOTER_NAME_CHARS = 15;
inline constexpr std::size_t SHOOTER_LEVELS_MAX = 16;
inline constexpr std::size_t SHOOTER_MAP_ROWS_MAX = 12;
inline constexpr std::size_t SHOOTER_TILE_BYTES = 32;
inline constexpr std::size_t SHOOTER_WAVE_BYTES = 9;
inline constexpr std::size_t SHOOTER_BOSS_BYTES = 9;
inline constexpr std::uint8_t SHOOTER_BUILTIN_KINDS = 34;
inline constexpr std::uint8_t SHOOTER_FIRST_ENEMY = 20;
inline constexpr std::uint8_t SHOOTER_KIND_FREE = 127;

// Pack flags.
inline constexpr std::uint8_t SHOOTER_HAS_LEVELS = 1, SHOOTER_HAS_TILES = 2, SHOOTER_HAS_MAPS = 4,
                              SHOOTER_HAS_BOSSES = 8, SHOOTER_HAS_KINDS = 16;

struct ShooterWave {
  std::uint8_t count, kind, spacing, param, pattern, delay, y, fire, hp;
};
struct ShooterLevel {
  std::uint8_t wave_count = 0;
  std::array<std::uint8_t, 4> checkpoints{};
  std::uint16_t mode = 32;
  std::vector<ShooterWave> waves;
};
struct ShooterKindDef {
  std::uint8_t frames, picture_kind, side, boss;
};
struct ShooterMap {
  std::uint8_t per_row = 0, rows = 0;
  std::vector<std::uint8_t> tiles;
};
using ShooterTile = std::array<std::uint8_t, SHOOTER_TILE_BYTES>;
struct ShooterBoss {
  std::uint8_t mode, shot_kind, minion_kind, minion_dx, minion_dy, minion_pattern, minion_param, window_top,
      window_bottom;
};

struct ShooterPack {
  std::array<Ucs2Char, SHOOTER_NAME_CHARS + 1> name{};
  std::uint32_t id = 0;
  std::uint8_t pack_byte = 0, flags = 0, spare = 0;
  std::uint8_t kinds = SHOOTER_BUILTIN_KINDS;
  std::uint16_t top_bits = 0, solid_bits = 0;
  std::vector<ShooterKindDef> kind_defs;  // kind 20 + i
  std::vector<std::vector<ShooterTile>> tile_sets;
  std::vector<ShooterMap> maps;
  std::vector<ShooterLevel> levels;
  std::vector<ShooterBoss> bosses;  // one per level; zero settings without them
  // With enemy pictures of its own: the picture sets and, per kind, its set's frames.
  std::vector<std::vector<GameFrame>> picture_sets;
  std::vector<std::vector<std::uint8_t>> picture_bytes;
  std::vector<int> kind_set;  // per kind 20 + i: index into picture_sets
};

// The pack's usable parse; false (and `out` left empty) when any rule or length is broken.
bool shooter_pack_parse(const std::uint8_t* data, std::size_t size, ShooterPack* out);
// Whether the kind may appear in a wave or a boss setting of the pack.
bool shooter_kind_valid(const ShooterPack& pack, std::uint8_t kind);

const std::uint8_t* shooter_builtin_pack();
const ShooterKindDef& shooter_builtin_kind(std::size_t i);
// The built-in picture size of enemy kind 20 + i.
std::array<std::uint8_t, 2> shooter_builtin_kind_size(std::size_t i);
