// Scene files written field by field in the test, loaded, and broken in every way a table
// can list: each failure latches 4 and allocates nothing beyond the memory mode's limit.
#include <gtest/gtest.h>

#include <random>

#include "gfx3d/scene/c3d.h"
#include "gfx3d/scene/scene_bits_test.h"

namespace {

// Field widths of the test files' headers.
constexpr int kRecordBits = 3, kKindBits = 3, kPropBits = 3, kGeomBits = 3, kGeomIndex = 3, kMatIndex = 3, kTexIndex = 3;
constexpr int kTrackIndex = 3, kChildBits = 4, kAnimBits = 2, kKeyBits = 6, kFrameBits = 2, kLengthBits = 12;
constexpr int kRotationBits = 8, kTranslationBits = 8, kColourBits = 8;

struct File : MsbWriter {
  explicit File(std::uint32_t version = 22, std::uint32_t colour_flag = 1) {
    put(0x777, 12).put(version, 16).put(colour_flag, 1);
    for (int n : {kRecordBits - 3, kKindBits - 3, kPropBits - 3, kGeomBits - 3, 4, kGeomIndex, kMatIndex, kTexIndex}) put(static_cast<std::uint32_t>(n), 4);
    for (int n : {kTrackIndex, kChildBits, kAnimBits, kKeyBits, kFrameBits}) put(static_cast<std::uint32_t>(n), 4);
    put(kLengthBits, 5).put(kRotationBits - 4, 5).put(kTranslationBits - 8, 5).put(kColourBits, 4).putf(1.0f);
  }
  File& put(std::uint64_t v, int n) {
    MsbWriter::put(v, n);
    return *this;
  }
  File& putf(float f) {
    MsbWriter::putf(f);
    return *this;
  }
  File& raw(const std::vector<std::uint8_t>& b) {
    MsbWriter::raw(b);
    return *this;
  }
  File& record(std::uint32_t type) { return static_cast<File&>(put(type, kRecordBits)); }
  File& rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return static_cast<File&>(put(r, 8).put(g, 8).put(b, 8)); }
  File& scene(std::uint32_t capacity = 16) {
    record(1).put(capacity, 16).put(5, 3).put(1, 1);
    return rgb(10, 20, 30).rgb(40, 50, 60);
  }
  // Kind, presence of translation / rotation (no scale), animation count.
  File& node(std::uint32_t kind, const std::array<std::int32_t, 3>* t = nullptr, const std::array<std::int32_t, 4>* r = nullptr,
             std::uint32_t animations = 0) {
    put(kind, kKindBits).put(t != nullptr, 1).put(r != nullptr, 1).put(0, 1);
    if (t)
      for (auto v : *t) put(static_cast<std::uint32_t>(v), kTranslationBits);
    if (r)
      for (auto v : *r) put(static_cast<std::uint32_t>(v), kRotationBits);
    return static_cast<File&>(put(animations, kAnimBits));
  }
  File& camera() { return static_cast<File&>(node(2).put(100, 17).put(50000, 17).put(256, 12).put(192, 12)); }
  File& light() { return static_cast<File&>(node(3).rgb(255, 255, 255).put(257, 16)); }
  File& box(std::int32_t x = 100, std::int32_t y = 100, std::int32_t z = 100) {
    put(1, kGeomBits).put(0, 1);
    return static_cast<File&>(put(static_cast<std::uint32_t>(x), 9).put(static_cast<std::uint32_t>(y), 9).put(static_cast<std::uint32_t>(z), 9));
  }
  // A mesh node with an inline box and no material.
  File& box_node(std::uint32_t animations = 0) {
    node(1, nullptr, nullptr, animations).put(0, 1).put(0, 1).put(0, 1);
    return box();
  }
  // A predictive decoder that reads plain values of `width` bits: order 0, warm-up 0, residuals of one width.
  File& plain_decoder(std::uint32_t width) { return static_cast<File&>(put(0, 2).put(0, 2).put(0, 5).put(width, 4).put(width, 4).put(0, 1)); }
};

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    c3dExit();
    c3dGetError();
    ASSERT_TRUE(c3dInit(C3D_MEM_HEAP, 200000, nullptr));
  }
  void TearDown() override { c3dExit(); }
  std::int32_t load(const std::vector<std::uint8_t>& bytes) {
    c3dLoadScene(bytes.data(), static_cast<std::int32_t>(bytes.size()), &info_);
    return c3dGetError();
  }
  void reset() {
    c3dExit();
    ASSERT_TRUE(c3dInit(C3D_MEM_HEAP, 200000, nullptr));
  }
  C3dSceneInfo info_{};
};

File basic() {
  File f;
  f.scene().record(2).camera().record(2).light().record(2).box_node();
  f.record(0);
  return f;
}

TEST_F(Loader, LoadsScenesCameraLightAndMesh) {
  ASSERT_EQ(load(basic().bytes), C3D_ERR_NONE);
  EXPECT_TRUE(c3d_scene_ready());
  EXPECT_EQ(info_.background_mode, 5u);
  EXPECT_EQ(info_.background, (C3dColour{10, 20, 30, 255}));
  EXPECT_EQ(info_.flag, 1);
  ASSERT_EQ(c3d_node_count(), 3);
  const C3dNode& cam = *c3d_node(0);
  EXPECT_EQ(cam.kind, C3D_NODE_CAMERA);
  // near 100 / 65536 units x 32767: 49 or 50 after float rounding; width = 256 x n / 256.
  EXPECT_NEAR(cam.near_plane, 100 * 32767 / 65536, 1);
  EXPECT_EQ(cam.width, cam.near_plane);
  EXPECT_EQ(c3d_node(1)->intensity, 257);
  const C3dNode& mesh = *c3d_node(2);
  ASSERT_NE(mesh.mesh, nullptr);
  EXPECT_EQ(mesh.mesh->vertex_count, 8);
  // 100 of 9 bits stretched to 16: 100 x 128 + replication.
  EXPECT_EQ(mesh.mesh->positions[3], 100 * 128 + (100 * 128 >> 8));
}

TEST_F(Loader, EdgeCases) {
  {  // version 19: rejected at the header, nothing latched, no scene
    File f(19);
    f.scene().record(0);
    EXPECT_EQ(load(f.bytes), C3D_ERR_NONE);
    EXPECT_FALSE(c3d_scene_exists());
  }
  {  // a skip of 0 bytes takes only its count; the box node after it still loads
    File f;
    f.scene().record(6).put(0, kLengthBits).record(2).box_node().record(0);
    EXPECT_EQ(load(f.bytes), C3D_ERR_NONE);
    EXPECT_EQ(c3d_node_count(), 1);
    reset();
  }
  {  // the last record ends inside the final byte, no end record: loaded whole
    File f;
    f.scene().record(2).light();
    ASSERT_NE(f.bits % 8, 0u);
    EXPECT_EQ(load(f.bytes), C3D_ERR_NONE);
    EXPECT_TRUE(c3d_scene_ready());
    EXPECT_EQ(c3d_node_count(), 1);
    reset();
  }
  {  // a group of child count 0 reads one child
    File f;
    f.scene().record(2).node(0).put(0, kChildBits).box_node().record(2).box_node().record(0);
    EXPECT_EQ(load(f.bytes), C3D_ERR_NONE);
    ASSERT_EQ(c3d_node_count(), 3);
    EXPECT_EQ(c3d_node(0)->child_count, 1);
    reset();
  }
  {  // version 21 texture records of embedded images cannot be passed over
    File f(21);
    f.scene().record(4).put(1, 3).put(0, 1).record(0);
    EXPECT_EQ(load(f.bytes), C3D_ERR_BAD_ARGUMENT);
    reset();
  }
  {  // version 22 passes the embedded image over and stands a white texel in its place
    File f(22);
    f.scene().record(4).put(1, 3).put(0, 1).put(3, kLengthBits).raw({1, 2, 3}).record(0);
    EXPECT_EQ(load(f.bytes), C3D_ERR_NONE);
    reset();
  }
}

TEST_F(Loader, RotationKeysAboveTheUnitSphereAreNormalised) {
  // One rotation track of two keys with values coded plainly in 10 bits, scale b = 1/16384 x 8:
  // x = 300 x 8 = 2400 and then 20000 (x^2 > 2^28).
  File f;
  f.scene().record(2).box_node(1);
  f.put(C3D_PROP_ROTATION, kPropBits).put(1, 2).put(0, 1);  // linear, inline
  f.put(0, 4).putf(8.0f / 16384).put(2, kKeyBits);
  f.plain_decoder(10).plain_decoder(13);
  // key 0: time 100, (300, 0, 0), sign 0; key 1: time 100, (2500, 0, 0) x 8 = 20000, sign 1
  f.put(100, 10).put(300, 13).put(0, 13).put(0, 13).put(0, 1);
  f.put(100, 10).put(2500, 13).put(0, 13).put(0, 13).put(1, 1);
  f.record(0);
  ASSERT_EQ(load(f.bytes), C3D_ERR_NONE);
  const C3dAnimation* an = c3d_node(0)->animations;
  ASSERT_NE(an, nullptr);
  const C3dKey& k0 = an->track->keys[0];
  EXPECT_EQ(k0.i[0], 2400);
  EXPECT_EQ(k0.i[3], static_cast<std::int16_t>(c3d_isqrt((1u << 28) - 2400u * 2400u)));
  const C3dKey& k1 = an->track->keys[1];
  // (20000, 0, 0, 0) normalised is the negated unit x; the sign bit then negates w, which is 0.
  EXPECT_NEAR(k1.i[0], -16384, 2);
  EXPECT_EQ(k1.i[3], 0);
  EXPECT_EQ(k1.duration, 100u);
}

TEST_F(Loader, ReferencesMustNameACreatedObject) {
  // Geometry 0 is created by a geometry record; a node naming index 1 (the count) fails.
  for (std::uint32_t index : {0u, 1u}) {
    File f;
    f.scene().record(3).box().record(2).node(1).put(1, 1).put(index, kGeomIndex).put(0, 1).put(0, 1).record(0);
    EXPECT_EQ(load(f.bytes), index == 0 ? C3D_ERR_NONE : C3D_ERR_BAD_ARGUMENT) << index;
    reset();
  }
}

TEST_F(Loader, BrokenFilesLatchFourWithinThePolicy) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, File f) { cases.push_back({name, f.bytes}); };
  { File f; f.record(2).box_node(); add("node before the scene record", f); }
  { File f; f.scene().scene(); add("second scene record", f); }
  { File f; f.scene().record(7).put(0, 16); add("record type 7", f); }
  { File f; f.scene().record(2).node(5); add("node kind 5", f); }
  { File f; f.scene().record(2).node(1).put(0, 1).put(0, 1).put(0, 1).put(6, kGeomBits).put(0, 1); add("geometry type 6", f); }
  { File f; f.scene(0); add("capacity 0", f); }
  { File f; f.scene(2).record(2).box_node().record(2).box_node().record(2).box_node(); add("node table full", f); }
  { File f; f.scene().record(2).node(0).put(1, kChildBits).box_node(); add("group cut off", f); }
  { File f; f.scene().record(6).put(4000, kLengthBits); add("skip past the end", f); }
  { File f; f.scene().record(3).put(0, kGeomBits).put(0, 1).put(0, kFrameBits).put(4000, kLengthBits).put(0, 16); add("packed mesh longer than the file", f); }
  {  // a raw texture of 32768 x 32768 texels in a file of a few bytes
    File f; f.scene().record(4).put(0, 3).put(0, 1).put(0, 2).put(15, 4).put(15, 4).put(7, 3).put(0, 16); add("huge texture", f);
  }
  {  // 63 keys of no bits at all: every duration 0, so the track cannot be bound
    File f; f.scene().record(2).box_node(1).put(2, kPropBits).put(1, 2).put(0, 1).put(0, 4).putf(1).put(63, kKeyBits);
    f.plain_decoder(0).plain_decoder(0).record(0);
    add("track of zero durations", f);
  }
  { File f; f.scene().record(2).box_node(1).put(2, kPropBits).put(3, 2).put(0, 1); add("animation mode 3", f); }
  { File f; f.scene().record(2).box_node(1).put(6, kPropBits).put(1, 2).put(0, 1); add("property 6", f); }
  {  // a group nested deeper than the group stack
    File f; f.scene(64).record(2);
    for (int i = 0; i < 16; ++i) f.node(0).put(0, kChildBits);
    f.box_node();
    add("groups 16 deep", f);
  }
  for (const Case& c : cases) {
    reset();
    EXPECT_EQ(load(c.bytes), C3D_ERR_BAD_ARGUMENT) << c.name;
    EXPECT_LE(c3d_memory_used(), 200000) << c.name;
  }

  // Every truncation of a good file either stops in the header (nothing latched, no scene) or latches 4.
  const auto good = basic().bytes;
  for (std::size_t n = 1; n < good.size(); ++n) {
    reset();
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    const std::int32_t e = load(cut);
    if (n < 17) {
      EXPECT_EQ(e, C3D_ERR_NONE) << n;
      EXPECT_FALSE(c3d_scene_exists()) << n;
    } else if (e != C3D_ERR_NONE) {
      EXPECT_EQ(e, C3D_ERR_BAD_ARGUMENT) << n;
    }
  }

  // Random damage: never a crash, never an error other than 4, never memory past the limit.
  std::mt19937 rng(87);
  for (int round = 0; round < 2000; ++round) {
    auto bytes = good;
    for (int k = 0; k < 1 + round % 4; ++k) bytes[rng() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    reset();
    const std::int32_t e = load(bytes);
    EXPECT_TRUE(e == C3D_ERR_NONE || e == C3D_ERR_BAD_ARGUMENT) << round << " " << e;
    EXPECT_LE(c3d_memory_used(), 200000);
    if (c3d_scene_ready()) c3dDrawScene(static_cast<std::uint32_t>(round * 40));
    c3dGetError();
  }
}

}  // namespace
