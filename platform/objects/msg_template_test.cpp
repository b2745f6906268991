#include "platform/objects/msg_template.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/objects/com_mgr.h"

namespace {

struct Rec {
  std::uint8_t flags;
  std::uint8_t count;
  std::uint16_t half;
  std::uint32_t word;
  char name[8];
  std::uint16_t list[4];
  std::uint8_t opt[3];
  std::uint8_t item_a[3];
  std::uint16_t item_b[3];
  std::uint16_t zlist[4];
  std::uint8_t raw[3];
  struct Inner {
    std::uint8_t tag;
    std::uint16_t value;
  } inner;
};

constexpr std::uint16_t off(std::size_t o) { return static_cast<std::uint16_t>(o); }
constexpr MsgTplOp op(std::uint8_t code, std::uint8_t v = 0, std::uint8_t b2 = 0, std::uint8_t b3 = 0,
                      std::size_t offset = 0, std::uint16_t size = 0, std::uint32_t value = 0,
                      const MsgTplOp* sub = nullptr) {
  return {code, v, b2, b3, off(offset), size, value, sub};
}
constexpr MsgTplOp kEnd = op(MSGTPL_END);

constexpr MsgTplOp kFixed[] = {op(MSGTPL_FIXED, 0, 0, 0, offsetof(Rec, half), 2),
                               op(MSGTPL_FIXED, 0, 0, 0, offsetof(Rec, word), 4),
                               op(MSGTPL_FIXED, 0, 0, 0, offsetof(Rec, flags), 1),
                               op(MSGTPL_FIXED, 0, 0, 0, offsetof(Rec, raw), 3), kEnd};
constexpr MsgTplOp kString[] = {op(MSGTPL_FIXED, 0, 0, 0, offsetof(Rec, flags), 1),
                                op(MSGTPL_TERMINATED, 0, 0, 0, offsetof(Rec, name), 8, 1), kEnd};
// A count byte into variable 1, then that many 16-bit numbers.
constexpr MsgTplOp kCounted[] = {op(MSGTPL_FIXED, 1, 0, 0, offsetof(Rec, count), 1),
                                 op(MSGTPL_COUNTED, 0, 0, 1, offsetof(Rec, list), 8, 2), kEnd};
// Three option bytes present only when bit 7 of the flags is set.
constexpr MsgTplOp kOptional[] = {op(MSGTPL_FIXED, 1, 0, 0, offsetof(Rec, flags), 1),
                                  op(MSGTPL_IF_VAR, 1, MSGTPL_ALL_SET, 0x80),
                                  op(MSGTPL_FIXED, 0, 0, 0, offsetof(Rec, opt), 3),
                                  op(MSGTPL_END_IF),
                                  op(MSGTPL_FIXED, 0, 0, 0, offsetof(Rec, half), 2), kEnd};
constexpr MsgTplOp kItem[] = {op(MSGTPL_FIXED, 0, 0, 0, offsetof(Rec, item_a), 1),
                              op(MSGTPL_FIXED, 0, 0, 0, offsetof(Rec, item_b), 2), kEnd};
// A count byte, then as many items as it says, at most three (the record's arrays).
constexpr MsgTplOp kLoop[] = {op(MSGTPL_FIXED, 1, 0, 0, offsetof(Rec, count), 1),
                              op(MSGTPL_LOOP, 1, 0, 0, 0, 3, 0, kItem), kEnd};
constexpr MsgTplOp kFixedLoop[] = {op(MSGTPL_LOOP, 0, 2, 0, 0, 0, 0, kItem), kEnd};
constexpr MsgTplOp kZeroEnded[] = {op(MSGTPL_TERMINATED, 0, 0, 0, offsetof(Rec, zlist), 8, 2), kEnd};
constexpr MsgTplOp kInner[] = {op(MSGTPL_FIXED, 0, 0, 0, offsetof(Rec::Inner, tag), 1),
                               op(MSGTPL_FIXED, 0, 0, 0, offsetof(Rec::Inner, value), 2), kEnd};
constexpr MsgTplOp kNested[] = {op(MSGTPL_SUB_AT, 0, 0, 0, offsetof(Rec, inner), 0, 0, kInner),
                                op(MSGTPL_SUB, 0, 0, 0, 0, 0, 0, kString),
                                op(MSGTPL_FIXED, 1, 0, 0, offsetof(Rec, count), 1),
                                op(MSGTPL_COUNTED, 0, 0, 1, offsetof(Rec, list), 8, 2),
                                op(99),  // unknown: stepped over
                                kEnd};

Rec base() {
  Rec r{};
  return r;
}

struct RoundTrip {
  const char* name;
  const MsgTplOp* tpl;
  Rec record;
  std::vector<std::uint8_t> wire;  // empty: not checked
};

std::vector<RoundTrip> round_trips() {
  std::vector<RoundTrip> cases;
  Rec r = base();
  r.half = 0x0A0B;
  r.word = 0x01020304;
  r.flags = 0x55;
  r.raw[0] = 'x';
  r.raw[1] = 'y';
  r.raw[2] = 'z';
  cases.push_back({"fixed", kFixed, r, {0x0A, 0x0B, 1, 2, 3, 4, 0x55, 'x', 'y', 'z'}});
  r = base();
  r.flags = 1;
  std::strcpy(r.name, "abc");
  cases.push_back({"string", kString, r, {1, 'a', 'b', 'c', 0}});
  r = base();
  std::memcpy(r.name, "abcdefgh", 8);  // fills the capacity: no terminator on the wire
  cases.push_back({"string at capacity", kString, r, {0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}});
  r = base();
  r.count = 3;
  r.list[0] = 0x1234;
  r.list[1] = 0;
  r.list[2] = 0xFFFF;
  cases.push_back({"counted", kCounted, r, {3, 0x12, 0x34, 0, 0, 0xFF, 0xFF}});
  r = base();
  r.flags = 0x81;
  r.opt[0] = 7;
  r.opt[1] = 8;
  r.opt[2] = 9;
  r.half = 0x0102;
  cases.push_back({"optional present", kOptional, r, {0x81, 7, 8, 9, 1, 2}});
  r = base();
  r.flags = 0x01;
  r.half = 0x0102;
  cases.push_back({"optional absent", kOptional, r, {0x01, 1, 2}});
  r = base();
  r.count = 3;
  for (int i = 0; i < 3; ++i) {
    r.item_a[i] = static_cast<std::uint8_t>(10 + i);
    r.item_b[i] = static_cast<std::uint16_t>(0x100 * (i + 1) + i);
  }
  cases.push_back({"loop from a variable", kLoop, r, {3, 10, 1, 0, 11, 2, 1, 12, 3, 2}});
  r = base();
  cases.push_back({"loop of zero", kLoop, r, {0}});
  r = base();
  r.item_a[0] = 1;
  r.item_a[1] = 2;
  r.item_b[1] = 0x0304;
  cases.push_back({"fixed loop", kFixedLoop, r, {1, 0, 0, 2, 3, 4}});
  r = base();
  r.zlist[0] = 5;
  r.zlist[1] = 0;
  cases.push_back({"zero-ended numbers", kZeroEnded, r, {0, 5, 0, 0}});
  r = base();
  r.zlist[0] = 1;
  r.zlist[1] = 2;
  r.zlist[2] = 3;
  r.zlist[3] = 4;
  cases.push_back({"zero-ended numbers at capacity", kZeroEnded, r, {0, 1, 0, 2, 0, 3, 0, 4}});
  r = base();
  r.inner.tag = 9;
  r.inner.value = 0xBEEF;
  r.flags = 2;
  std::strcpy(r.name, "hi");
  r.count = 1;
  r.list[0] = 0x4242;
  cases.push_back({"nested", kNested, r, {9, 0xBE, 0xEF, 2, 'h', 'i', 0, 1, 0x42, 0x42}});
  return cases;
}

// Records sit between guard bytes, so a write past the record shows.
struct Guarded {
  std::uint8_t before[16];
  Rec record;
  std::uint8_t after[16];
};
constexpr std::uint8_t kGuard = 0xA5;
Guarded guarded() {
  Guarded g;
  std::memset(&g, kGuard, sizeof g);
  std::memset(&g.record, 0, sizeof g.record);
  return g;
}
bool guards_intact(const Guarded& g) {
  for (std::uint8_t b : g.before)
    if (b != kGuard) return false;
  for (std::uint8_t b : g.after)
    if (b != kGuard) return false;
  return true;
}

TEST(MsgTemplateTest, MeasureEqualsPackedLengthAndUnpackInvertsPack) {
  for (const RoundTrip& c : round_trips()) {
    SCOPED_TRACE(c.name);
    const std::uint16_t measured = MsgTpl_Pack(nullptr, &c.record, c.tpl);
    std::vector<std::uint8_t> wire(measured + 4, 0xEE);
    EXPECT_EQ(MsgTpl_Pack(wire.data(), &c.record, c.tpl), measured);
    EXPECT_EQ(wire[measured], 0xEE);  // nothing written beyond the measured length
    wire.resize(measured);
    if (!c.wire.empty()) {
      EXPECT_EQ(wire, c.wire);
    }
    Guarded g = guarded();
    EXPECT_EQ(MsgTpl_Unpack(wire.data(), &g.record, c.tpl, measured), wire.data() + measured);
    EXPECT_EQ(std::memcmp(&g.record, &c.record, sizeof(Rec)), 0);
    EXPECT_TRUE(guards_intact(g));
  }
}

TEST(MsgTemplateTest, ALongerStringPacksOnlyItsCapacity) {
  struct Long {
    std::uint8_t flags;
    char name[12];
  } r{};
  std::strcpy(r.name, "0123456789");
  constexpr MsgTplOp tpl[] = {op(MSGTPL_TERMINATED, 0, 0, 0, offsetof(Long, name), 8, 1), kEnd};
  std::uint8_t wire[16];
  EXPECT_EQ(MsgTpl_Pack(wire, &r, tpl), 8);
  EXPECT_EQ(std::memcmp(wire, "01234567", 8), 0);
}

TEST(MsgTemplateTest, CutsInsideAFieldAreRefusedAndNeverReadOrWritePastTheBlock) {
  for (const RoundTrip& c : round_trips()) {
    SCOPED_TRACE(c.name);
    const std::uint16_t n = MsgTpl_Pack(nullptr, &c.record, c.tpl);
    std::vector<std::uint8_t> full(n);
    MsgTpl_Pack(full.data(), &c.record, c.tpl);
    for (std::uint16_t cut = 1; cut < n; ++cut) {
      // An exactly sized heap copy: ASan reports any read past the cut.
      std::vector<std::uint8_t> block(full.begin(), full.begin() + cut);
      Guarded g = guarded();
      const std::uint8_t* end = MsgTpl_Unpack(block.data(), &g.record, c.tpl, cut);
      if (end) {
        EXPECT_LE(end, block.data() + cut) << cut;
      }
      EXPECT_TRUE(guards_intact(g)) << cut;
    }
  }
}

TEST(MsgTemplateTest, TruncationAndCorruptionCases) {
  struct Case {
    const char* name;
    const MsgTplOp* tpl;
    std::vector<std::uint8_t> wire;
    bool refused;
    std::size_t used;  // when accepted
  } cases[] = {
      // The length ends at a field boundary: the run just stops.
      {"stops between fields", kFixed, {0x0A, 0x0B}, false, 2},
      {"cut inside a 32-bit field", kFixed, {0x0A, 0x0B, 1, 2}, true, 0},
      {"string cut before its terminator", kString, {1, 'a', 'b'}, true, 0},
      {"count beyond the loop's bound", kLoop, {4, 1, 0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4}, true, 0},
      // The count clamps to the field's capacity: 200 elements of 2 bytes read 8 bytes.
      {"count beyond the capacity", kCounted, {200, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false, 9},
      {"counted elements cut", kCounted, {3, 1, 2, 3}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Guarded g = guarded();
    const std::uint8_t* end =
        MsgTpl_Unpack(c.wire.data(), &g.record, c.tpl, static_cast<std::uint16_t>(c.wire.size()));
    if (c.refused)
      EXPECT_EQ(end, nullptr);
    else
      EXPECT_EQ(end, c.wire.data() + c.used);
    EXPECT_TRUE(guards_intact(g));
  }
}

TEST(MsgTemplateTest, ConditionsOnVariablesAndRecordValues) {
  struct Case {
    std::uint8_t condition;
    std::uint8_t constant;
    std::uint8_t value;
    bool holds;
  } cases[] = {
      {MSGTPL_LT, 5, 4, true},        {MSGTPL_LT, 5, 5, false},        {MSGTPL_LE, 5, 5, true},
      {MSGTPL_EQ, 5, 5, true},        {MSGTPL_EQ, 5, 6, false},        {MSGTPL_GE, 5, 5, true},
      {MSGTPL_GT, 5, 5, false},       {MSGTPL_NE, 5, 6, true},         {MSGTPL_ALL_SET, 0x81, 0x83, true},
      {MSGTPL_ALL_SET, 0x80, 0x7F, false}, {MSGTPL_NONE_SET, 0x80, 0x7F, true}, {8, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.condition) << " " << int(c.constant) << " " << int(c.value));
    const MsgTplOp by_var[] = {op(MSGTPL_LOAD, 1, 0, 0, offsetof(Rec, flags), 1),
                               op(MSGTPL_IF_VAR, 1, c.condition, c.constant),
                               op(MSGTPL_FIXED, 0, 0, 0, offsetof(Rec, word), 4), op(MSGTPL_END_IF), kEnd};
    const MsgTplOp by_record[] = {op(MSGTPL_IF_RECORD, 0, c.condition, c.constant, offsetof(Rec, flags), 1),
                                  op(MSGTPL_FIXED, 0, 0, 0, offsetof(Rec, word), 4), op(MSGTPL_END_IF),
                                  kEnd};
    Rec r{};
    r.flags = c.value;
    EXPECT_EQ(MsgTpl_Pack(nullptr, &r, by_var), c.holds ? 4 : 0);
    EXPECT_EQ(MsgTpl_Pack(nullptr, &r, by_record), c.holds ? 4 : 0);
  }
}

TEST(MsgTemplateTest, FillsActOnlyWhenUnpackingAndBreakEndsTheLoop) {
  // Each element's b is pre-filled with 0xFF and the loop breaks when the index reaches 2.
  static constexpr MsgTplOp body[] = {op(MSGTPL_FILL_FIELD, 0xFF, 0, 0, offsetof(Rec, item_b), 2),
                               op(MSGTPL_IF_VAR, 0, MSGTPL_EQ, 2), op(MSGTPL_BREAK), op(MSGTPL_END_IF),
                               op(MSGTPL_FIXED, 0, 0, 0, offsetof(Rec, item_a), 1), kEnd};
  constexpr MsgTplOp tpl[] = {op(MSGTPL_LOOP, 0, 3, 0, 0, 0, 0, body), kEnd};
  const std::uint8_t wire[] = {7, 8, 9};
  Rec r{};
  EXPECT_EQ(MsgTpl_Unpack(wire, &r, tpl, 3), wire + 1);
  EXPECT_EQ(r.item_a[0], 7);
  EXPECT_EQ(r.item_a[1], 0);
  EXPECT_EQ(r.item_b[0], 0xFFFF);
  EXPECT_EQ(r.item_b[1], 0xFFFF);
  EXPECT_EQ(r.item_b[2], 0);
  Rec packed{};
  EXPECT_EQ(MsgTpl_Pack(nullptr, &packed, tpl), 1);
  EXPECT_EQ(packed.item_b[0], 0);  // packing never fills
}

TEST(MsgTemplateTest, ATemplateThatContainsItselfIsRefused) {
  static MsgTplOp self[2];
  self[0] = op(MSGTPL_SUB, 0, 0, 0, 0, 0, 0, self);
  self[1] = kEnd;
  Rec r{};
  const std::uint8_t wire[] = {1, 2};
  EXPECT_EQ(MsgTpl_Unpack(wire, &r, self, 2), nullptr);
}

class MsgTemplateMessageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
};

TEST_F(MsgTemplateMessageTest, BuildAndParseFrameThePayloadAfterTheTwoHeadBytes) {
  Rec r{};
  r.count = 2;
  r.list[0] = 0x0102;
  r.list[1] = 0x0304;
  std::uint8_t* payload = MsgTpl_BuildMessage(0x42, &r, kCounted);
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(ComMgr_MessageSize(payload), 2 + 5);
  const std::uint8_t want[] = {0, 0x42, 2, 1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(payload, want, sizeof want), 0);
  Rec back{};
  EXPECT_EQ(MsgTpl_ParseMessage(payload, &back, kCounted), 5);
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
  // A cut message: its length says one number is missing.
  zl_set_length(zl_header(payload), 2 + 2 + 3);
  EXPECT_EQ(MsgTpl_ParseMessage(payload, &back, kCounted), -1);
  ComMgr_FreeMessage(payload);
}

}  // namespace
