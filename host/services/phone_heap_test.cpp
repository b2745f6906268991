#include "host/services/phone_heap.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(PhoneHeap, InitialSizeFollowsTheJavaHeapOption) {
  struct Case {
    long option;
    std::size_t size;
  } cases[] = {{0, 524288}, {-5, 524288}, {163840, 524288}, {163841, 524289}, {200000, 560448}};
  for (auto c : cases) EXPECT_EQ(PhoneHeapInitialSize(c.option), c.size) << c.option;
}

class PhoneHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapConfigure(0);
    ASSERT_EQ(PhoneHeapCreate(), 1);
  }
  void TearDown() override { PhoneHeapDestroy(); }
};

TEST_F(PhoneHeapTest, AllocateFreeAndStatistics) {
  std::size_t start = PhoneHeapBytesFree();
  EXPECT_GE(start, 524288u - 64);
  void* p = PhoneHeapAlloc(1000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PhoneHeapSize(p), 1000u);
  EXPECT_NE(PhoneHeapValidate(p), 0);
  EXPECT_EQ(PhoneHeapBytesFree(), start - 1000);
  EXPECT_LT(PhoneHeapLargestFree(), start);
  EXPECT_EQ(PhoneHeapFree(p), 1);
  EXPECT_EQ(PhoneHeapBytesFree(), start);
  EXPECT_EQ(PhoneHeapValidate(p), 0);
  EXPECT_EQ(PhoneHeapFree(p), 0);
}

TEST_F(PhoneHeapTest, AddressesAtOrBelowTheLowestBlockAreNotTheHeaps) {
  int local = 0;
  for (const void* p : {static_cast<const void*>(nullptr), static_cast<const void*>(&local),
                        reinterpret_cast<const void*>(std::uintptr_t{192})}) {
    EXPECT_EQ(PhoneHeapSize(p), 0u);
    EXPECT_EQ(PhoneHeapValidate(p), 0);
  }
}

std::string g_reported;
void record(const char* text) { g_reported = text; }

TEST_F(PhoneHeapTest, AnUnsatisfiableRequestReportsMemoryError) {
  PhoneHeapSetErrorHook(record);
  g_reported.clear();
  EXPECT_EQ(PhoneHeapAlloc(SIZE_MAX - 8), nullptr);
  EXPECT_EQ(g_reported, "Memory Error");
  PhoneHeapSetErrorHook(nullptr);
}

TEST(PhoneHeapDeathTest, WithoutAHookMemoryErrorEndsTheEmulator) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PhoneHeapCreate();
        PhoneHeapAlloc(SIZE_MAX - 8);
      },
      ::testing::ExitedWithCode(1), "Emulator error: Memory Error");
}

TEST(PhoneHeapNoHeap, CallsBeforeCreateAreHarmless) {
  int x = 0;
  // After the shutdown's destroy a shell thread may still post: it gets no block and no report.
  PhoneHeapSetErrorHook(record);
  g_reported.clear();
  PhoneHeapCreate();
  PhoneHeapDestroy();
  EXPECT_EQ(PhoneHeapAlloc(16), nullptr);
  EXPECT_EQ(g_reported, "");
  PhoneHeapSetErrorHook(nullptr);
  EXPECT_EQ(PhoneHeapValidate(&x), 0);
  EXPECT_EQ(PhoneHeapSize(&x), 0u);
  EXPECT_EQ(PhoneHeapFree(&x), 0);
}

}  // namespace
