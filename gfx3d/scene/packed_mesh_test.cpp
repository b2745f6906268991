// Packed meshes written bit by bit in the test, decoded into scene meshes.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "gfx3d/scene/c3d.h"
#include "gfx3d/scene/packed_mesh.h"
#include "gfx3d/scene/scene_bits_test.h"

namespace {

// One index of the index section.
struct Idx {
  enum Kind { NEW, SLOT, BACK } kind;
  std::uint32_t value = 0;
  int width = 0;  // back-reference field width
};

struct Block {
  std::uint32_t strips = 0, vertices = 3, length_width = 5, index_total = 3, wide = 1, attributes = 1;
  std::uint32_t pos_type = 3;
  float pos_scale = 1.0f / 32767, pos_bias = 0;
  std::vector<std::vector<Idx>> strip_list = {{{Idx::NEW}, {Idx::NEW}, {Idx::NEW}}};
  int residual = 3;
  // Positions as deltas: each component written as (selector, value) or zero.
  std::vector<std::int32_t> position_deltas = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool extension = false;
  std::uint32_t written = 0;  // vertices whose attributes are written; 0: all
  std::vector<std::uint8_t> bytes() const {
    LsbWriter w;
    w.put(13, 5).put(7, 5).put(23, 5).put(0, 8).put(strips ? strips : strip_list.size(), 16).put(vertices, 16).put(length_width - 1, 5);
    w.put(index_total, 16).put(wide, 1).put(attributes, 4);
    for (int a = 0; a < 4; ++a) {
      if (!(attributes & (1u << a))) continue;
      static constexpr std::array<std::uint32_t, 4> kCount = {3, 3, 2, 1};
      static constexpr std::array<std::uint32_t, 4> kType = {3, 1, 3, 0};
      w.put(kCount[static_cast<std::size_t>(a)], 2).put(a == 0 ? pos_type : kType[static_cast<std::size_t>(a)], 2);
      w.putf(a == 0 ? pos_scale : 1.0f / 256).putf(a == 0 ? pos_bias : 0);
    }
    w.put(extension, 1);
    if (extension) w.put(0, 4 * 32 + 8 + 16);
    for (const auto& s : strip_list) {
      w.put(s.size(), static_cast<int>(length_width));
      for (const Idx& i : s) {
        if (i.kind == Idx::NEW) w.put(0, 1);
        if (i.kind == Idx::SLOT) w.put(1, 1).put(1, 1).put(i.value, 5);
        if (i.kind == Idx::BACK) w.put(1, 1).put(0, 1).put(i.value, i.width);
      }
    }
    for (int a = 0; a < 4; ++a) {
      if (!(attributes & (1u << a))) continue;
      w.put(static_cast<std::uint32_t>(residual), 3);
      const std::size_t comps = a == 0 || a == 1 ? 3 : a == 2 ? 2 : 1;
      for (std::size_t k = 0; k < (written ? written : vertices) * comps; ++k) {
        const std::int32_t d = a == 0 && k < position_deltas.size() ? position_deltas[k] : 0;
        if (d == 0) {
          w.put(0, 1);
        } else if (d >= -4 && d <= 3) {
          w.put(1, 1).put(0, 1).put(static_cast<std::uint32_t>(d) & 7, 3);
        } else {
          w.put(1, 1).put(1, 1).put(static_cast<std::uint32_t>(d), residual + 2);
        }
      }
    }
    return w.bytes;
  }
};

class PackedMesh : public ::testing::Test {
 protected:
  void SetUp() override {
    c3dExit();
    ASSERT_TRUE(c3dInit(C3D_MEM_HEAP, 1 << 20, nullptr));
  }
  void TearDown() override { c3dExit(); }
  C3dMesh* decode(const Block& b) {
    const auto bytes = b.bytes();
    return packed_mesh_decode(bytes.data(), bytes.size(), 0);
  }
  static std::vector<std::uint16_t> indices(const C3dMesh* m) { return {m->indices, m->indices + m->index_count}; }
};

TEST_F(PackedMesh, IndexCodes) {
  struct Case {
    const char* name;
    std::uint32_t vertices;
    std::vector<Idx> strip;
    std::vector<std::uint16_t> want;  // empty: the decode fails
  };
  const std::vector<Case> cases = {
      {"new vertices count up", 40, {{Idx::NEW}, {Idx::NEW}, {Idx::NEW}}, {0, 1, 2}},
      {"slots before any change hold their number", 40, {{Idx::SLOT, 5}, {Idx::SLOT, 31}, {Idx::SLOT, 0}}, {5, 31, 0}},
      // After three new vertices N = 3 (top bit 1, so 2-bit distances); a distance of N is vertex 0.
      {"back-reference of N is vertex 0", 40, {{Idx::NEW}, {Idx::NEW}, {Idx::NEW}, {Idx::BACK, 3, 2}}, {0, 1, 2, 0}},
      {"back-reference past vertex 0 fails", 40, {{Idx::NEW}, {Idx::NEW}, {Idx::BACK, 3, 2}}, {}},
      // Round-robin replacement starts at slot 1; re-inserting a cached vertex changes nothing.
      {"new vertex 32 replaces slot 1", 40, std::vector<Idx>(33, Idx{Idx::NEW}), {}},
      {"index at the vertex count fails", 2, {{Idx::NEW}, {Idx::NEW}, {Idx::NEW}}, {}},
      {"slot naming a vertex beyond the count fails", 10, {{Idx::SLOT, 20}}, {}},
  };
  for (const Case& c : cases) {
    Block b;
    b.vertices = c.vertices;
    b.strip_list = {c.strip};
    b.index_total = static_cast<std::uint32_t>(c.strip.size());
    b.position_deltas.clear();
    C3dMesh* m = decode(b);
    if (std::string(c.name) == "new vertex 32 replaces slot 1") {
      ASSERT_NE(m, nullptr);
      continue;
    }
    if (c.want.empty()) {
      EXPECT_EQ(m, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(indices(m), c.want) << c.name;
  }
  // The slot that vertex 32 replaced: slot 1 now holds 32, slot 2 still 2.
  Block b;
  b.vertices = 40;
  b.length_width = 6;
  std::vector<Idx> s(33, Idx{Idx::NEW});
  s.push_back({Idx::SLOT, 1});
  s.push_back({Idx::SLOT, 2});
  s.push_back({Idx::SLOT, 0});
  b.strip_list = {s};
  b.index_total = static_cast<std::uint32_t>(s.size());
  b.position_deltas.clear();
  C3dMesh* m = decode(b);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->indices[33], 32);
  EXPECT_EQ(m->indices[34], 2);
  EXPECT_EQ(m->indices[35], 0);
}

TEST_F(PackedMesh, NarrowIndicesStopAt255) {
  Block b;
  b.vertices = 300;
  b.wide = 0;
  b.strip_list = {std::vector<Idx>(257, Idx{Idx::NEW})};  // the last is vertex 256
  b.index_total = 257;
  b.length_width = 9;
  b.position_deltas.clear();
  EXPECT_EQ(decode(b), nullptr);
  b.wide = 1;
  C3dMesh* m = decode(b);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->indices[255], 255);
}

TEST_F(PackedMesh, StripsAndCounts) {
  Block b;
  b.vertices = 4;
  b.strip_list = {{{Idx::NEW}, {Idx::NEW}, {Idx::NEW}}, {{Idx::SLOT, 1}, {Idx::SLOT, 2}, {Idx::NEW}}};
  b.index_total = 6;
  C3dMesh* m = decode(b);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->strip_count, 2);
  EXPECT_EQ(m->strips[0], 0);
  EXPECT_EQ(m->strips[1], 3);
  EXPECT_EQ(m->strips[2], 3);
  EXPECT_EQ(m->strips[3], 3);
  EXPECT_EQ(indices(m), (std::vector<std::uint16_t>{0, 1, 2, 1, 2, 3}));
  b.index_total = 5;  // the strips need more indices than the header allows
  EXPECT_EQ(decode(b), nullptr);

  Block empty;
  empty.strip_list = {};
  empty.index_total = 0;
  m = decode(empty);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->strip_count, 0);
  EXPECT_EQ(m->index_count, 0u);
}

TEST_F(PackedMesh, AttributeDeltasAndMapping) {
  Block b;
  b.residual = 0;  // long deltas of 2 bits: -2..1
  b.pos_type = 3;
  b.pos_scale = 100.0f / 32767;
  b.position_deltas = {1, -2, 0, -1, 1, 3, -4, 0, 0};
  // The 2-bit long code covers -2..1 only; 3 and -4 take the short code.
  C3dMesh* m = decode(b);
  ASSERT_NE(m, nullptr);
  const std::vector<std::int16_t> want = {100, -200, 0, 0, -100, 300, -400, -100, 300};
  EXPECT_EQ(std::vector<std::int16_t>(m->positions, m->positions + 9), want);

  // Values are kept at the stored width: an unsigned byte wraps from 0 to 255.
  Block u;
  u.pos_type = 0;
  u.pos_scale = 1.0f / 32767;
  u.position_deltas = {-1, 0, 0, 0, 0, 0, 0, 0, 0};
  m = decode(u);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->positions[0], 255);
  // Scale and bias push past the array's range: clamped.
  u.pos_scale = 1000.0f;
  u.pos_bias = -5.0f;
  m = decode(u);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->positions[0], 32767);
  EXPECT_EQ(m->positions[1], -32768);
}

TEST_F(PackedMesh, HostileBlocks) {
  const Block good;
  const auto g = good.bytes();
  ASSERT_NE(packed_mesh_decode(g.data(), g.size(), 0), nullptr);
  std::vector<std::function<std::vector<std::uint8_t>()>> cases = {
      [&] { auto b = g; b[0] ^= 1; return b; },  // signature
      [&] { Block b; b.attributes = 2; return b.bytes(); },  // no positions
      [&] { Block b; b.vertices = 65535; b.written = 3; return b.bytes(); },  // more vertices than the block holds
      [&] { Block b; b.strips = 65535; return b.bytes(); },
      [&] { Block b; b.index_total = 65535; return b.bytes(); },
      [&] { auto b = g; b.resize(b.size() / 2); return b; },
      [&] { auto b = g; b.resize(1); return b; },
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto before = c3d_memory_used();
    const auto b = cases[i]();
    EXPECT_EQ(packed_mesh_decode(b.data(), b.size(), 0), nullptr) << i;
    // Counts the block cannot hold are refused before anything is allocated.
    if (i >= 2 && i <= 4) {
      EXPECT_EQ(c3d_memory_used(), before) << i;
    }
  }
  // Every truncation of a good block fails cleanly.
  for (std::size_t n = 1; n < g.size(); ++n) EXPECT_EQ(packed_mesh_decode(g.data(), n, 0), nullptr) << n;
}

}  // namespace
