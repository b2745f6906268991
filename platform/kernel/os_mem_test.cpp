/*
 * Checks the phone-heap calls from the size arithmetic up to blocks passed between running tasks.
 * The size tests call a pure function and need no heap. The fixture tests do need one, and get it
 * either from os_heap_init directly or through platform start, so each must set it up before its
 * first allocation.
 */
#include "platform/kernel/os_mem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/kernel/os_test_kernel.h"

namespace os_test {
namespace {

TEST(OsMemBlockSize, RoundsSoThatSizePlusFourIsAMultipleOfSixteen) {
  // The pairs sit on both sides of a rounding step: 12 gives (28 + 19) & ~15 = 32, less 4 is 28,
  // while 13 gives 48 less 4, so 44.
  const std::pair<std::size_t, std::size_t> cases[] = {
      {0, 28}, {12, 28}, {13, 44}, {28, 44}, {29, 60}, {1000, 1020}};
  for (auto [n, s] : cases) EXPECT_EQ(os_mem_block_size(n), s) << n;
  for (std::size_t n = 0; n < 2000; ++n) {
    const std::size_t s = os_mem_block_size(n);
    EXPECT_EQ((s + 4) % 16, 0u) << n;
    EXPECT_GE(s, n + 16) << n;
    EXPECT_LE(s, n + 31) << n;
  }
}

TEST(OsMemBlockSize, SizesThatWouldWrapAreRefused) {
  const std::size_t max = std::numeric_limits<std::size_t>::max();
  // max - 34 is the smallest n for which n + 16 + 19 wraps; the last value would not wrap and is
  // refused by the limit alone.
  for (std::size_t n : {max, max - 15, max - 34, std::size_t{0xFFFFFFF0u} << 32, OS_MEM_MAX_REQUEST + 1})
    EXPECT_EQ(os_mem_block_size(n), 0u) << n;
  EXPECT_NE(os_mem_block_size(OS_MEM_MAX_REQUEST), 0u);
}

class MemTest : public KernelTest {};

TEST_F(MemTest, AllocationAndReleaseOnAnyThread) {
  os_heap_init();
  void* zero = os_mem_alloc(0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(PhoneHeapSize(zero), 28u);
  void* block = os_mem_alloc(13);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(PhoneHeapSize(block), 44u);
  std::memset(block, 0xA5, 13);
  EXPECT_EQ(os_mem_alloc(std::numeric_limits<std::size_t>::max()), nullptr);
  EXPECT_EQ(os_mem_alloc_nowait(std::numeric_limits<std::size_t>::max() - 8), nullptr);
  EXPECT_TRUE(harness().heap_errors.empty());  // refused before reaching the heap

  // Null, codes, constant records and freed blocks are ignored.
  static const std::uint8_t constant_record[4] = {1, 0, 0, 0};
  const std::size_t free_before = PhoneHeapBytesFree();
  os_mem_free(nullptr);
  os_mem_free(reinterpret_cast<void*>(std::uintptr_t{177}));
  os_mem_free(const_cast<std::uint8_t*>(constant_record));
  // A pointer inside a live block is not a block start, so it must not release the block.
  os_mem_free(static_cast<char*>(block) + 4);
  EXPECT_EQ(PhoneHeapBytesFree(), free_before);
  os_mem_free(block);
  EXPECT_GT(PhoneHeapBytesFree(), free_before);
  const std::size_t after = PhoneHeapBytesFree();
  // Nothing may be allocated between the two releases, since a reused address would be live again.
  os_mem_free(block);  // a second release
  EXPECT_EQ(PhoneHeapBytesFree(), after);
  mem_free(zero);
  EXPECT_FALSE(PhoneHeapValidate(zero));
  PhoneHeapDestroy();
}

TEST_F(MemTest, TheHeapExistsFromPlatformStartAndIsGoneAfterShutdown) {
  os_platform_hooks_set(hooks_);
  os_tick_source_set(&ticks_);
  os_platform_start();
  void* early = os_mem_alloc(100);  // flash and EEPROM start allocate before the kernel
  EXPECT_NE(early, nullptr);
  os_mem_free(early);
  start();
  os_shutdown();
  // A request of 8 rounds to a valid 28, so null here comes from the heap, not from size refusal.
  EXPECT_EQ(os_mem_alloc_nowait(8), nullptr);
}

TEST_F(MemTest, BlocksCrossFromTaskToTask) {
  harness().scripts[3] = [] {
    auto* p = static_cast<std::uint32_t*>(os_mem_alloc(sizeof(std::uint32_t)));
    *p = 4242;
    // The message value is the pointer itself, so the receiver takes over the block and frees it.
    os_msg_send(2, reinterpret_cast<OsMessage>(p));
    os_msg_receive();
  };
  // Static, so the captureless task lambda can write it.
  static std::uint32_t seen;
  harness().scripts[2] = [] {
    auto* p = reinterpret_cast<std::uint32_t*>(os_msg_receive());
    seen = *p;
    os_mem_free(p);
    os_msg_receive();
  };
  start({2, 3});
  EXPECT_EQ(seen, 4242u);
}

}  // namespace
}  // namespace os_test
