// Pipeline keys and the program cache: which states share a program, least-recently-used
// eviction, programs that still run after they moved, and code pages that are never writable
// and executable at once.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gfx3d/gl/gl_api.h"
#include "gfx3d/gl/gl_context.h"
#include "gfx3d/jit/pipeline_key.h"
#include "gfx3d/jit/program_cache.h"

namespace {

constexpr int kW = 16, kH = 4;

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    glContextInit(memory_.data(), memory_.size());
    glTargetSize(GL_LUMINANCE8, kW, kH);
    glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_RGBA8, colour_.data(), 4 * kW);
    glSetBufferMemory(GL_DEPTH_BUFFER_BIT, 4, depth_.data(), 2 * kW);
  }
  void TearDown() override { glContextRelease(); }
  alignas(8) std::array<std::uint8_t, kContextMemoryMinimum> memory_{};
  std::array<std::uint32_t, kW * kH> colour_{};
  std::array<std::uint16_t, kW * kH> depth_{};
};

struct KeyCase {
  const char* name;
  std::function<void()> first, second;
  bool same;
};

TEST_F(Keys, StatesShareAKeyAndAProgramExactlyWhenTheyDrawAlike) {
  GlContext& c = gl_context();
  const KeyCase cases[] = {
      {"depth function with depth testing off", [] { glDisable(GL_DEPTH_TEST); gl_context().depth_function = 1; },
       [] { glDisable(GL_DEPTH_TEST); gl_context().depth_function = 6; }, true},
      {"depth function with depth testing on", [] { glEnable(GL_DEPTH_TEST); gl_context().depth_function = 1; },
       [] { glEnable(GL_DEPTH_TEST); gl_context().depth_function = 6; }, false},
      {"blending (ONE, ZERO) and blending off", [] { glEnable(GL_BLEND); glBlendFunc(GL_ONE, GL_ZERO); },
       [] { glDisable(GL_BLEND); }, true},
      {"blending (ONE, ONE) and blending off", [] { glEnable(GL_BLEND); glBlendFunc(GL_ONE, GL_ONE); },
       [] { glDisable(GL_BLEND); }, false},
      // A logic op replaces blending, COPY included.
      {"logic COPY over blending and blending alone",
       [] { glEnable(GL_BLEND); glBlendFunc(GL_DST_COLOR, GL_ZERO); glEnable(GL_COLOR_LOGIC_OP); gl_context().logic_op = LOP_COPY; },
       [] { glEnable(GL_BLEND); glBlendFunc(GL_DST_COLOR, GL_ZERO); }, false},
      {"alpha function with alpha testing off", [] { gl_context().alpha_function = 2; }, [] { gl_context().alpha_function = 5; }, true},
  };
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    k.first();
    derive_pipeline_key();
    fetch_pipeline_program();
    const std::uint32_t key1 = c.key1, key2 = c.key2, builds = c.stats.program_builds;
    const std::uint8_t* program = c.compiled_program;
    ASSERT_NE(program, nullptr);
    SetUp();
    k.second();
    c.stats.program_builds = builds;
    // The cache outlives the context only when nothing reset it: keep the first state's entry.
    c.program_cache_stale = 0;
    derive_pipeline_key();
    fetch_pipeline_program();
    EXPECT_EQ(c.key1 == key1 && c.key2 == key2, k.same);
    EXPECT_EQ(c.stats.program_builds == builds, k.same);
    EXPECT_EQ(c.compiled_program == program, k.same);
  }
}

// Entries of a fixed size whose code returns its own number.
std::vector<std::uint8_t> returning(int id, int size) {
  std::vector<std::uint8_t> code(static_cast<std::size_t>(size), 0xCC);
  code[0] = 0xB8;  // mov eax, id
  std::memcpy(&code[1], &id, 4);
  code[5] = 0xC3;  // ret
  return code;
}

int call(const std::uint8_t* entry) {
  return reinterpret_cast<int (*)()>(reinterpret_cast<std::uintptr_t>(entry))();
}

// The permissions of the mapping holding p, as /proc/self/maps lists them ("r-xp").
std::string permissions(const void* p) {
  std::ifstream maps("/proc/self/maps");
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  for (std::string line; std::getline(maps, line);) {
    unsigned long from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) == 3 && at >= from && at < to) return perms;
  }
  return "unmapped";
}

TEST(ProgramCacheArea, EvictsTheLeastRecentlyUsedAndMovedProgramsStillRun) {
  ProgramCache cache;
  ASSERT_TRUE(cache.usable());
  constexpr int kSize = 1000;  // four fit in the area
  // Keys that all fall into one bucket, so lookups walk a chain.
  std::vector<std::uint32_t> keys;
  for (std::uint32_t k = 1; keys.size() < 8; ++k)
    if (pipeline_key_hash(k, 0x12345) == 5) keys.push_back(k);
  for (int id = 0; id < 4; ++id) ASSERT_NE(cache.insert(keys[id], 0x12345, returning(id, kSize).data(), kSize), nullptr);
  EXPECT_EQ(cache.count(), 4);
  ASSERT_NE(cache.lookup(keys[0], 0x12345), nullptr);  // 0 is now the most recently used
  ASSERT_NE(cache.insert(keys[4], 0x12345, returning(4, kSize).data(), kSize), nullptr);
  EXPECT_EQ(cache.lookup(keys[1], 0x12345), nullptr) << "the least recently used goes, not the oldest";
  ASSERT_NE(cache.insert(keys[5], 0x12345, returning(5, kSize).data(), kSize), nullptr);
  EXPECT_EQ(cache.lookup(keys[2], 0x12345), nullptr);
  EXPECT_EQ(cache.count(), 4);
  EXPECT_EQ(cache.bytes_used(), 4 * kSize);
  for (int id : {0, 3, 4, 5}) {
    const std::uint8_t* entry = cache.lookup(keys[static_cast<std::size_t>(id)], 0x12345);
    ASSERT_NE(entry, nullptr) << id;
    EXPECT_EQ(call(entry), id);
  }
  EXPECT_EQ(permissions(cache.area()), "r-xp");
  // Entries lie back to back in address order.
  for (int i = 0; i < cache.count(); ++i) EXPECT_EQ(cache.entry(i).offset, static_cast<std::uint32_t>(i * kSize));
}

TEST(ProgramCacheArea, SizesRoundUpAndOversizedCodeIsRefused) {
  ProgramCache cache;
  ASSERT_TRUE(cache.usable());
  std::vector<std::uint8_t> code = returning(7, 13);
  ASSERT_NE(cache.insert(1, 1, code.data(), 13), nullptr);
  EXPECT_EQ(cache.bytes_used(), 16);
  std::vector<std::uint8_t> big(kEncoderBytes + 1, 0xCC);
  EXPECT_EQ(cache.insert(2, 2, big.data(), kEncoderBytes + 1), nullptr);
  big.resize(kEncoderBytes);
  big[0] = 0xC3;
  // The largest program still fits, evicting whatever it must.
  ASSERT_NE(cache.insert(3, 3, big.data(), kEncoderBytes), nullptr);
  EXPECT_EQ(call(cache.lookup(1, 1)), 7);
  EXPECT_EQ(cache.count(), 2);
}

// Distinct states drawn over and over: the area fills, programs are evicted, and the code area
// stays read-and-execute between every draw and after every eviction.
TEST_F(Keys, AfterEvictionsEveryProgramStillDrawsAsTheInterpreterDoes) {
  GlContext& c = gl_context();
  std::array<SpanEntry, kH> spans{};
  for (auto& s : spans) s = {2, 11};
  auto state = [&](int i) {
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    if (i & 1) glEnable(GL_DEPTH_TEST);
    c.depth_function = static_cast<std::uint8_t>((i >> 1) & 7);
    if (i & 16) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (i & 32) glEnable(GL_ALPHA_TEST);
    c.alpha_function = static_cast<std::uint8_t>(i % 7);
    glShadeModel((i & 64) ? GL_FLAT : GL_SMOOTH);
  };
  auto draw = [&](int i, bool interpreted) {
    force_pixel_interpreter(interpreted);
    state(i);
    derive_pipeline_key();
    fetch_pipeline_program();
    ProgramRegisterFile& r = c.regs;
    r.set_ptr(REG_SCANLINE, spans.data());
    r.set_ptr(REG_SCANLINESTOP, spans.data() + kH);
    r.set_sword(REG_XREF, 2);
    r.set_ptr(REG_FRAMEBUFFER, colour_.data());
    r.set_ptr(REG_DEPTHBUFFER, depth_.data());
    for (int q = 0; q < 8; ++q) {
      r.set_sword(REG_REF + q, (60 + 10 * q + i) << 16);
      r.set_sword(REG_XADD + q, (q + 1) << 14);
      r.set_sword(REG_YADD + q, (3 - q) << 15);
    }
    r.set_sword(REG_REF, 1 << 30);
    r.set_sword(REG_XADD, (i - 60) << 18);
    for (int ch = 0; ch < 4; ++ch) r.set_word(REG_VAL + INTERP_R + ch, static_cast<std::uint32_t>(40 * ch + i) << 16);
    run_pipeline_program();
    force_pixel_interpreter(false);
  };
  int evictions_seen = 0;
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = 0; i < 128; i += 1 + pass) {
      for (std::size_t k = 0; k < colour_.size(); ++k) colour_[k] = static_cast<std::uint32_t>(k * 2654435761u), depth_[k] = static_cast<std::uint16_t>(k * 977);
      draw(i, true);
      const auto want_colour = colour_;
      const auto want_depth = depth_;
      for (std::size_t k = 0; k < colour_.size(); ++k) colour_[k] = static_cast<std::uint32_t>(k * 2654435761u), depth_[k] = static_cast<std::uint16_t>(k * 977);
      const int before = program_cache().count();
      const std::uint32_t builds = c.stats.program_builds;
      draw(i, false);
      ASSERT_NE(c.compiled_program, nullptr) << i;
      // A build that did not grow the cache evicted at least one program.
      evictions_seen += c.stats.program_builds != builds && program_cache().count() <= before;
      ASSERT_EQ(colour_, want_colour) << "state " << i << " pass " << pass;
      ASSERT_EQ(depth_, want_depth) << "state " << i << " pass " << pass;
      ASSERT_EQ(permissions(program_cache().area()), "r-xp");
    }
  }
  EXPECT_GT(evictions_seen, 50);
  EXPECT_GT(c.stats.program_lookups, c.stats.program_builds);
}

// The system's memory, with mappings or permission changes refused on demand.
class RefusingMemory final : public CodeMemory {
 public:
  bool refuse_map = false;
  int protects_allowed = 1 << 30;
  int areas = 0;
  void* map(std::size_t bytes) override {
    if (refuse_map) return nullptr;
    ++areas;
    return system_code_memory().map(bytes);
  }
  bool protect(void* area, std::size_t bytes, bool writable) override {
    if (protects_allowed-- <= 0) return false;
    return system_code_memory().protect(area, bytes, writable);
  }
  void unmap(void* area, std::size_t bytes) override {
    --areas;
    system_code_memory().unmap(area, bytes);
  }
};

TEST(ProgramCacheArea, RefusedMemoryLeavesTheCacheEmptyAndUnmapped) {
  const std::vector<std::uint8_t> code = returning(3, 16);
  {
    RefusingMemory memory;
    memory.refuse_map = true;
    ProgramCache cache(memory);
    EXPECT_FALSE(cache.usable());
    EXPECT_EQ(cache.insert(1, 1, code.data(), 16), nullptr);
  }
  for (int allowed : {0, 1}) {  // refused going writable, or going back to executable
    SCOPED_TRACE(allowed);
    RefusingMemory memory;
    ProgramCache cache(memory);
    ASSERT_TRUE(cache.usable());
    memory.protects_allowed = allowed;
    EXPECT_EQ(cache.insert(1, 1, code.data(), 16), nullptr);
    EXPECT_EQ(cache.lookup(1, 1), nullptr);
    EXPECT_EQ(memory.areas, 0) << "an area that cannot be made executable is given back";
    EXPECT_FALSE(cache.usable());
  }
}

// Without executable memory every state is drawn by the interpreter, with the same pixels.
TEST_F(Keys, WithoutExecutableMemoryTheInterpreterDraws) {
  GlContext& c = gl_context();
  std::array<SpanEntry, kH> spans{};
  for (auto& s : spans) s = {1, 13};
  auto draw = [&] {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    derive_pipeline_key();
    fetch_pipeline_program();
    ProgramRegisterFile& r = c.regs;
    r.set_ptr(REG_SCANLINE, spans.data());
    r.set_ptr(REG_SCANLINESTOP, spans.data() + kH);
    r.set_sword(REG_XREF, 1);
    r.set_ptr(REG_FRAMEBUFFER, colour_.data());
    r.set_ptr(REG_DEPTHBUFFER, depth_.data());
    for (int q = 0; q < 8; ++q) r.set_sword(REG_REF + q, (50 + 20 * q) << 16), r.set_sword(REG_XADD + q, 3 << 15);
    run_pipeline_program();
  };
  depth_.fill(0xFFFF);
  force_pixel_interpreter(true);
  draw();
  const auto want = colour_;
  EXPECT_NE(want, decltype(colour_){});
  colour_.fill(0);
  depth_.fill(0xFFFF);
  RefusingMemory memory;
  memory.refuse_map = true;
  program_cache().use_memory(memory);
  SetUp();
  force_pixel_interpreter(false);
  draw();
  EXPECT_EQ(c.compiled_program, nullptr);
  EXPECT_EQ(colour_, want);
  program_cache().use_memory(system_code_memory());
}

}  // namespace
