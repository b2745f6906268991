// Level packs: the built-in pack's sections at their sizes (read back by an independent walk
// of the format here), packs composed here with the flags and level counts at their limits,
// and cut or mutated packs refused under AddressSanitizer.
#include "games/shooter/shooter_pack.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "games/shooter/shooter_test_pack.h"
#include "port/byte_order.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using shooter_test::compose;

bool parse(const Bytes& b, ShooterPack* p) { return shooter_pack_parse(b.data(), b.size(), p); }

TEST(ShooterPack, BuiltInPackHasItsSectionsAtTheirSizes) {
  const std::uint8_t* d = shooter_builtin_pack();
  // Walk the format by hand: each section's size from its own counts.
  std::size_t at = 0;
  std::vector<std::size_t> sizes;
  auto section = [&](std::size_t n) {
    sizes.push_back(n);
    at += n;
  };
  const std::size_t name = d[0];
  section(1 + 2 * name + 4 + 3);
  const std::uint8_t flags = d[1 + 2 * name + 5];
  EXPECT_EQ(flags, 15);
  const std::uint8_t t = d[at];
  std::size_t tiles = 0;
  for (std::size_t i = 0; i < t; ++i) tiles += d[at + 1 + i];
  section(1 + t);
  const std::uint8_t l = d[at];
  std::size_t waves = 0;
  for (std::size_t i = 0; i < l; ++i) waves += d[at + 1 + i];
  section(1 + l);
  const std::uint8_t m = d[at + 4];
  std::size_t cells = 0;
  for (std::size_t i = 0; i < m; ++i) cells += std::size_t{d[at + 5 + 2 * i]} * d[at + 6 + 2 * i];
  section(5 + 2u * m);
  section(6u * l);
  section(32 * tiles);
  section(cells);
  section(9 * waves);
  section(9u * l);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{8, 9, 9, 21, 48, 1088, 256, 1602, 72}));
  EXPECT_EQ(at, SHOOTER_BUILTIN_PACK_BYTES);

  ShooterPack p;
  ASSERT_TRUE(shooter_pack_parse(d, SHOOTER_BUILTIN_PACK_BYTES, &p));
  EXPECT_EQ(p.id, SHOOTER_BUILTIN_PACK_ID);
  ASSERT_EQ(p.levels.size(), 8u);
  const std::array<int, 8> wave_counts = {20, 24, 23, 20, 19, 38, 28, 6};
  const std::array<int, 8> bosses = {31, 32, 30, 34, 23, 35, 36, 44};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(p.levels[i].waves.size(), static_cast<std::size_t>(wave_counts[i]));
    EXPECT_EQ(p.levels[i].waves.back().pattern, 23) << "every level ends with its boss";
    EXPECT_EQ(p.levels[i].waves.back().kind, bosses[i]);
    EXPECT_NE(p.kind_defs[static_cast<std::size_t>(bosses[i] - 20)].boss, 0);
  }
  EXPECT_EQ(p.top_bits, 48);
  EXPECT_EQ(p.solid_bits, 253);
  EXPECT_EQ(p.bosses[7].window_top, 15);
  EXPECT_EQ(p.bosses[7].window_bottom, 24);
}

TEST(ShooterPack, FlagsAndLevelCountsAtTheirLimits) {
  ShooterPack p;
  const struct {
    const char* what;
    Bytes data;
    bool ok;
  } cases[] = {
      {"flags 15", compose(2, 15), true},
      {"flags 7: no boss settings", compose(2, 7), true},
      {"own enemy kinds", compose(1, 31), true},
      {"16 levels", compose(16, 7), true},
      {"17 levels", compose(17, 7), false},
      {"0 levels", compose(0, 7), false},
      {"flags 6: no levels", compose(2, 6), false},
      {"flags 32", compose(2, 32 + 7), false},
      {"a map of 13 rows", compose(1, 7, 0, 13), false},
      {"a wave of kind 60", compose(1, 7, 0, 2, 60), false},
      {"a wave of the ship's kind", compose(1, 7, 0, 2, 0), false},
      {"a map naming tile 2 of a one-tile set", compose(1, 7, 0, 2, 20, 2), false},
      {"own kinds: a wave of kind 21", compose(1, 31, 0, 2, 21), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.data, &p), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_TRUE(p.levels.empty()) << c.what;
    }
  }
  ASSERT_TRUE(parse(compose(2, 7, 20), &p));
  EXPECT_EQ(p.name[14], 'a' + 14);
  EXPECT_EQ(p.name[15], 0) << "the first 15 characters kept";
  EXPECT_EQ(p.bosses.size(), 2u);
  EXPECT_EQ(p.bosses[0].mode, 0) << "zero settings without bit 3";
  ASSERT_TRUE(parse(compose(1, 31), &p));
  ASSERT_EQ(p.picture_sets.size(), 1u);
  EXPECT_EQ(p.picture_sets[0].size(), 2u);
  EXPECT_EQ(p.picture_sets[0][1].bits[3], 0x05);
}

TEST(ShooterPack, CutAndMutatedPacksNeverReadPastTheirEnd) {
  for (const Bytes& full : {compose(2, 15), compose(1, 31, 3),
                            Bytes(shooter_builtin_pack(), shooter_builtin_pack() + SHOOTER_BUILTIN_PACK_BYTES)}) {
    ShooterPack p;
    ASSERT_TRUE(parse(full, &p));
    for (std::size_t n = 0; n < full.size(); n += (full.size() > 400 ? 7 : 1)) {
      const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_FALSE(parse(cut, &p)) << "cut at " << n;
    }
    std::mt19937 rng(99);
    for (int round = 0; round < 1500; ++round) {
      Bytes m = full;
      for (int k = 0; k < 3; ++k) m[rng() % m.size()] = static_cast<std::uint8_t>(rng());
      if (!parse(m, &p)) continue;
      for (const auto& lv : p.levels)
        for (const auto& w : lv.waves) EXPECT_TRUE(shooter_kind_valid(p, w.kind));
    }
  }
}

}  // namespace
