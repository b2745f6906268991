#include "platform/kernel/os_trace.h"

#include <gmock/gmock.h>

#include <array>
#include <cstring>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::vector<std::uint8_t>>& records() {
  static std::vector<std::vector<std::uint8_t>> r;
  return r;
}

// Tracing without a kernel: the semaphore calls do nothing, the heap serves the blocks.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    records().clear();
    os_heap_init();
    mcu_trace_reset();
    mcu_trace_output_set([](const std::uint8_t* r, std::size_t n) { records().emplace_back(r, r + n); });
  }
  void TearDown() override {
    mcu_trace_reset();
    mcu_trace_output_set(nullptr);
    PhoneHeapDestroy();
  }
  // Tracing on, with these groups enabled (and these detailed).
  void enable(std::initializer_list<unsigned> groups, std::initializer_list<unsigned> detail = {}) {
    std::array<std::uint8_t, 64> masks{};
    for (unsigned g : groups) masks[g / 8] |= static_cast<std::uint8_t>(0x80u >> (g % 8));
    for (unsigned g : detail) masks[32 + g / 8] |= static_cast<std::uint8_t>(0x80u >> (g % 8));
    mcu_trace_configure(3, 9, 7, masks.data());
  }
  static std::vector<std::uint8_t> payload(const std::vector<std::uint8_t>& r) {
    return {r.begin() + 15, r.end()};
  }
};

TEST_F(TraceTest, RecordHeaderCarriesIdLengthAndSequence) {
  enable({0x6D});
  mcu_trace_dev(0x6D68, 5);
  mcu_trace_dev(0x6D69, 5);
  mcu_trace_dev(0x6E69, 5);  // group not enabled
  ASSERT_EQ(records().size(), 2u);
  const auto& r = records()[0];
  ASSERT_EQ(r.size(), 15u);
  // 4, media, device, own device, resource, length + 8, object, sender 1, id, stamp, seq, length
  EXPECT_THAT(r, ElementsAre(4, 3, 9, 0, 0, 0, 8, 7, 1, 0x6D, 0x68, 0xFF, 0xFF, 1, 0));
  EXPECT_THAT(payload(records()[1]), ElementsAre(5, 0));
  EXPECT_EQ(records()[1][13], 2);  // sequence
}

TEST_F(TraceTest, LongPayloadsAreCutTo180) {
  enable({0x12});
  std::vector<std::uint8_t> data(200, 0x33);
  mcu_trace_n(data.size(), 0x1201, data.data());
  ASSERT_EQ(records().size(), 1u);
  const auto& r = records()[0];
  EXPECT_EQ(r.size(), 15u + 180u);
  EXPECT_EQ(r[14], 180);
  EXPECT_EQ(r[5] << 8 | r[6], 188);
}

TEST_F(TraceTest, GroupZeroPassesWithAZeroMask) {
  enable({});
  EXPECT_EQ(mcu_trace_enabled(0x0001), 1);
  EXPECT_EQ(mcu_trace_enabled(0x0101), 0);
  mcu_trace_configure(0, 0, 0, nullptr);  // off
  EXPECT_EQ(mcu_trace_enabled(0x0001), 0);
}

TEST_F(TraceTest, DataLengthsFollowTheIdRules) {
  const std::pair<std::uint16_t, std::size_t> cases[] = {
      {0x4F40, 1}, {0x4F3A, 0}, {0x4F3B, 1}, {0x4F5A, 1}, {0x593A, 42}, {0x5244, 4},
      {0x5701, 0}, {0x5702, 1}, {0x5703, 0}, {0x4E50, 0}, {0x5A20, 0}, {0x4F5B, 0}};
  for (auto [id, n] : cases) EXPECT_EQ(mcu_trace_data_length(id), n) << std::hex << id;

  enable({0x4F, 0x53, 0x55, 0x59});
  std::array<std::uint8_t, 64> data{};
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  mcu_trace_data(0x593A, data.data());
  mcu_trace_data(0x4F5D, "abc");
  const std::uint8_t no = 0, yes = 1;
  mcu_trace_data(0x4F5E, &no);
  mcu_trace_data(0x4F5E, &yes);
  McuTraceNode second{{4, 5, 6}, nullptr};
  McuTraceNode first{{1, 2, 3}, &second};
  mcu_trace_data(0x5333, &first);
  McuTraceNamedRecord named{9, "hi", 7, 8, 10};
  mcu_trace_data(0x553E, &named);
  ASSERT_EQ(records().size(), 5u);
  EXPECT_EQ(payload(records()[0]).size(), 42u);
  EXPECT_THAT(payload(records()[1]), ElementsAre('a', 'b', 'c'));
  EXPECT_TRUE(payload(records()[2]).empty());
  EXPECT_THAT(payload(records()[3]), ElementsAre(1, 2, 3, 4, 5, 6));
  auto p = payload(records()[4]);
  ASSERT_EQ(p.size(), 2u + 14u);
  EXPECT_EQ(p[0], 9);
  EXPECT_EQ(p[1], 'h');
  EXPECT_EQ(p[3], 0);  // the text's terminator
  EXPECT_THAT(std::vector<std::uint8_t>(p.end() - 3, p.end()), ElementsAre(7, 8, 10));
}

TEST_F(TraceTest, EmittersLayOutTheirValues) {
  enable({0x20}, {0x20});
  mcu_trace_word(0x2001, 0x1234);
  mcu_trace_long(0x2002, 0x01020304);
  mcu_trace_2w(0x2003, 0x1122, 0x3344);
  const std::uint8_t block[] = {0xAA, 0xBB};
  mcu_trace_value_block(0x2004, 0x0102, block, 2);
  const std::uint8_t msg[] = {1, 2, 2, 4, 5, 6};
  mcu_trace_msg_head(0x2005, msg);
  ASSERT_EQ(records().size(), 5u);
  EXPECT_THAT(payload(records()[0]), ElementsAre(0x34, 0x12));
  EXPECT_THAT(payload(records()[1]), ElementsAre(4, 3, 2, 1));
  EXPECT_THAT(payload(records()[2]), ElementsAre(0x22, 0x11, 0x44, 0x33));
  EXPECT_THAT(payload(records()[3]), ElementsAre(1, 2, 0, 2, 0xAA, 0xBB));
  EXPECT_THAT(payload(records()[4]), ElementsAre(1, 2, 2, 4, 5, 6));
  enable({0x20});  // without detail: the value alone, low byte first
  mcu_trace_value_block(0x2004, 0x0102, block, 2);
  EXPECT_THAT(payload(records().back()), ElementsAre(2, 1));
}

TEST_F(TraceTest, ReceivedTracesOnlyHeapBlocks) {
  enable({0x68});
  mcu_trace_received(177);
  mcu_trace_received(192 + 20);
  static const std::uint8_t constant[4] = {1, 0, 0x9F, 0x05};
  mcu_trace_received(reinterpret_cast<OsMessage>(constant));
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(12));
  for (int i = 0; i < 12; ++i) block[i] = static_cast<std::uint8_t>(0x10 + i);
  mcu_trace_received(reinterpret_cast<OsMessage>(block));
  ASSERT_EQ(records().size(), 1u);
  EXPECT_THAT(payload(records()[0]), ElementsAreArray(block, 9));
  os_mem_free(block);
}

TEST_F(TraceTest, NothingIsTracedWhileOff) {
  mcu_trace(0x0001);
  mcu_trace_byte(0x6D01, 1);
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(tarvix_printf("^O %d %d %s\n", 1, 2, "x"), 0);
}

}  // namespace
