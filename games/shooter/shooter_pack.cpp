#include "games/shooter/shooter_pack.h"

#include <algorithm>

#include "port/byte_order.h"

namespace {

constexpr std::array<ShooterKindDef, SHOOTER_BUILTIN_KINDS> kKinds = {{
    {1, 20, 0, 0}, {2, 21, 0, 0}, {2, 22, 0, 0}, {4, 23, 0, 5}, {1, 24, 0, 0}, {1, 25, 0, 0}, {1, 26, 0, 0},
    {2, 27, 0, 0}, {2, 28, 0, 0}, {2, 29, 0, 0}, {4, 30, 0, 3}, {4, 31, 0, 1}, {4, 32, 0, 2}, {1, 33, 20, 0},
    {4, 34, 0, 4}, {4, 35, 0, 6}, {4, 36, 0, 7}, {1, 37, 0, 0}, {1, 38, 0, 0}, {1, 39, 0, 0}, {2, 40, 0, 0},
    {2, 41, 0, 0}, {2, 42, 0, 0}, {1, 43, 0, 0}, {4, 44, 0, 8}, {4, 45, 0, 0}, {4, 46, 0, 0}, {4, 47, 0, 0},
    {4, 48, 0, 0}, {4, 49, 0, 0}, {4, 50, 0, 0}, {1, 51, 0, 0}, {1, 52, 0, 0}, {1, 53, 0, 0},
}};
constexpr std::array<std::array<std::uint8_t, 2>, SHOOTER_BUILTIN_KINDS> kSizes = {{
    {9, 5},   {11, 5},  {6, 6},   {19, 21}, {5, 5},   {5, 5},   {5, 5},   {9, 5},   {9, 5},  {9, 5},  {22, 20},
    {20, 23}, {23, 21}, {5, 3},   {15, 25}, {18, 19}, {30, 25}, {7, 7},   {8, 5},   {7, 7},  {6, 7},  {8, 5},
    {10, 5},  {5, 5},   {38, 38}, {22, 17}, {25, 15}, {21, 20}, {22, 23}, {21, 18}, {22, 18}, {7, 7}, {7, 6},
    {7, 8},
}};

struct Reader {
  const std::uint8_t* d;
  std::size_t size;
  std::size_t at = 0;
  bool ok = true;
  bool has(std::size_t n) {
    if (!ok || n > size - at) ok = false;
    return ok;
  }
  std::uint8_t u8() { return has(1) ? d[at++] : 0; }
  std::uint16_t le16() {
    if (!has(2)) return 0;
    const std::uint16_t v = load_le16(d + at);
    at += 2;
    return v;
  }
  std::uint32_t be32() {
    if (!has(4)) return 0;
    const std::uint32_t v = load_be32(d + at);
    at += 4;
    return v;
  }
};

struct PictureSet {
  std::uint8_t frames, width, height;
};

std::size_t frame_bytes(std::uint8_t w, std::uint8_t h) { return static_cast<std::size_t>(w) * ((h + 7) / 8); }

}  // namespace

const ShooterKindDef& shooter_builtin_kind(std::size_t i) { return kKinds[i < kKinds.size() ? i : 0]; }
std::array<std::uint8_t, 2> shooter_builtin_kind_size(std::size_t i) { return kSizes[i < kSizes.size() ? i : 0]; }

bool shooter_kind_valid(const ShooterPack& p, std::uint8_t kind) {
  return kind == 3 || kind == 5 || (kind >= SHOOTER_FIRST_ENEMY && kind - SHOOTER_FIRST_ENEMY < p.kinds);
}

bool shooter_pack_parse(const std::uint8_t* data, std::size_t size, ShooterPack* out) {
  *out = ShooterPack{};
  ShooterPack p;
  Reader r{data, size};
  const std::uint8_t n = r.u8();
  if (!r.has(2u * n)) return false;
  for (std::size_t i = 0; i < n && i < SHOOTER_NAME_CHARS; ++i) p.name[i] = load_be16(data + r.at + 2 * i);
  r.at += 2u * n;
  p.id = r.be32();
  p.pack_byte = r.u8();
  p.flags = r.u8();
  p.spare = r.u8();
  const std::uint8_t need = SHOOTER_HAS_LEVELS | SHOOTER_HAS_TILES | SHOOTER_HAS_MAPS;
  if (!r.ok || p.flags >= 32 || p.spare >= 64 || (p.flags & need) != need) return false;
  const bool own_kinds = (p.flags & SHOOTER_HAS_KINDS) != 0;
  if (own_kinds) {
    p.kinds = r.u8();
    // Kind numbers are one byte below the free mark.
    if (!r.ok || p.kinds == 0 || SHOOTER_FIRST_ENEMY + p.kinds > SHOOTER_KIND_FREE) return false;
  }
  const std::uint8_t t = r.u8();
  std::vector<std::uint8_t> tile_counts(t);
  for (auto& c : tile_counts) c = r.u8();
  const std::uint8_t l = r.u8();
  if (!r.ok || l == 0 || l > SHOOTER_LEVELS_MAX || t < l) return false;
  std::vector<std::uint8_t> wave_counts(l);
  for (auto& c : wave_counts) c = r.u8();
  p.top_bits = r.le16();
  p.solid_bits = r.le16();
  const std::uint8_t m = r.u8();
  if (!r.ok || m < l) return false;
  p.maps.resize(m);
  for (auto& map : p.maps) {
    map.per_row = r.u8();
    map.rows = r.u8();
    // The scroll runs modulo the map's width, so a map needs a tile per row.
    if (map.rows > SHOOTER_MAP_ROWS_MAX || map.per_row == 0) return false;
  }
  std::vector<PictureSet> sets;
  if (own_kinds) {
    const std::uint8_t sp = r.u8();
    sets.resize(sp);
    for (auto& s : sets) {
      s.frames = r.u8();
      s.width = r.u8();
      s.height = r.u8();
      if (s.frames == 0 || s.width == 0 || s.height == 0) return false;
    }
    p.kind_set.resize(p.kinds);
    for (auto& k : p.kind_set) {
      k = r.u8();
      if (!r.ok || static_cast<std::size_t>(k) >= sets.size()) return false;
    }
    p.kind_defs.resize(p.kinds);
    for (auto& k : p.kind_defs) k = {r.u8(), r.u8(), r.u8(), r.u8()};
    if (!r.ok) return false;
  } else {
    p.kind_defs.assign(kKinds.begin(), kKinds.end());
  }
  for (std::size_t i = 0; i < p.kind_defs.size(); ++i) {
    const ShooterKindDef& k = p.kind_defs[i];
    if (k.frames == 0 || k.picture_kind < SHOOTER_FIRST_ENEMY || k.picture_kind - SHOOTER_FIRST_ENEMY >= p.kinds)
      return false;
    if (own_kinds && k.frames > sets[static_cast<std::size_t>(p.kind_set[k.picture_kind - SHOOTER_FIRST_ENEMY])].frames)
      return false;
  }
  p.levels.resize(l);
  for (std::size_t i = 0; i < l; ++i) {
    ShooterLevel& lv = p.levels[i];
    lv.wave_count = r.u8();
    for (auto& c : lv.checkpoints) c = r.u8();
    lv.mode = r.u8();
    if (!r.ok || lv.wave_count != wave_counts[i]) return false;
  }
  p.tile_sets.resize(t);
  for (std::size_t i = 0; i < t; ++i) {
    p.tile_sets[i].resize(tile_counts[i]);
    for (auto& tile : p.tile_sets[i]) {
      if (!r.has(SHOOTER_TILE_BYTES)) return false;
      std::copy_n(data + r.at, SHOOTER_TILE_BYTES, tile.begin());
      r.at += SHOOTER_TILE_BYTES;
    }
  }
  for (std::size_t i = 0; i < m; ++i) {
    ShooterMap& map = p.maps[i];
    const std::size_t cells = std::size_t{map.per_row} * map.rows;
    if (!r.has(cells)) return false;
    map.tiles.assign(data + r.at, data + r.at + cells);
    r.at += cells;
    if (i < l)
      for (std::uint8_t tile : map.tiles)
        if (tile > p.tile_sets[i].size()) return false;
  }
  for (std::size_t i = 0; i < l; ++i) {
    ShooterLevel& lv = p.levels[i];
    lv.waves.resize(lv.wave_count);
    for (auto& w : lv.waves) {
      w = {r.u8(), r.u8(), r.u8(), r.u8(), r.u8(), r.u8(), r.u8(), r.u8(), r.u8()};
      if (!r.ok || !shooter_kind_valid(p, w.kind)) return false;
    }
  }
  p.bosses.assign(l, ShooterBoss{});
  if (p.flags & SHOOTER_HAS_BOSSES)
    for (auto& b : p.bosses) {
      b = {r.u8(), r.u8(), r.u8(), r.u8(), r.u8(), r.u8(), r.u8(), r.u8(), r.u8()};
      if (!r.ok || b.mode > 3 || !shooter_kind_valid(p, b.shot_kind) ||
          (b.minion_kind != 0 && !shooter_kind_valid(p, b.minion_kind)))
        return false;
    }
  if (own_kinds) {
    for (const PictureSet& s : sets) {
      std::vector<GameFrame> frames;
      for (std::size_t f = 0; f < s.frames; ++f) {
        const std::size_t nb = frame_bytes(s.width, s.height);
        if (!r.has(nb)) return false;
        p.picture_bytes.emplace_back(data + r.at, data + r.at + nb);
        r.at += nb;
        frames.push_back({s.width, s.height, 1, p.picture_bytes.back().data(), nullptr, 0, 0});
      }
      p.picture_sets.push_back(std::move(frames));
    }
  }
  if (!r.ok) return false;
  *out = std::move(p);
  return true;
}
