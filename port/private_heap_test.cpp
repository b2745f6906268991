#include "port/private_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace port {
namespace {

TEST(PrivateHeap, WalkFindsEveryLiveBlockAndValidateAgrees) {
  PrivateHeap heap(1 << 20);
  ASSERT_TRUE(heap.ok());
  std::mt19937 rng(7);
  std::map<void*, std::size_t> live;
  for (int i = 0; i < 5000; ++i) {
    if (live.empty() || rng() % 3) {
      std::size_t n = rng() % 700;
      void* p = heap.allocate(n);
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % PrivateHeap::kAlign, 0u);
      std::memset(p, 0xA5, n);
      live[p] = n;
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      ASSERT_TRUE(heap.free(it->first));
      live.erase(it);
    }
  }
  std::map<void*, std::size_t> walked;
  ASSERT_TRUE(heap.walk([&](const PrivateHeap::BlockInfo& b) {
    if (b.busy) walked[b.data] = b.size;
  }));
  EXPECT_EQ(walked, live);
  for (auto& [p, n] : live) {
    EXPECT_TRUE(heap.validate(p));
    EXPECT_EQ(heap.block_size(p), n);
  }
  EXPECT_TRUE(heap.validate_all());
}

TEST(PrivateHeap, ValidateRejectsForeignFreedAndInteriorPointers) {
  PrivateHeap heap(1 << 16);
  int on_stack = 0;
  std::vector<char> elsewhere(64);
  void* a = heap.allocate(100);
  void* b = heap.allocate(100);
  ASSERT_TRUE(heap.free(b));
  const void* cases[] = {
      nullptr, &on_stack, elsewhere.data(), b,
      static_cast<char*>(a) + 16, static_cast<char*>(a) + 1,
      reinterpret_cast<const void*>(heap.first_block() - PrivateHeap::kHeader),
      reinterpret_cast<const void*>(UINTPTR_MAX & ~std::uintptr_t{15}),
  };
  for (const void* p : cases) {
    EXPECT_FALSE(heap.validate(p)) << p;
    EXPECT_EQ(heap.block_size(p), 0u) << p;
  }
  EXPECT_FALSE(heap.free(b)) << "double free must be refused";
  EXPECT_FALSE(heap.free(&on_stack));
  EXPECT_TRUE(heap.validate(a));
  EXPECT_TRUE(heap.validate_all());
}

TEST(PrivateHeap, CorruptedHeaderIsDetected) {
  PrivateHeap heap(1 << 16);
  auto* a = static_cast<unsigned char*>(heap.allocate(32));
  auto* b = static_cast<unsigned char*>(heap.allocate(32));
  ASSERT_TRUE(heap.validate(b));
  // An overrun of a's payload runs into b's header.
  std::memset(a, 0x5A, 32 + PrivateHeap::kHeader);
  EXPECT_FALSE(heap.validate(b));
  EXPECT_FALSE(heap.free(b));
  EXPECT_FALSE(heap.validate_all());
  EXPECT_FALSE(heap.walk([](const PrivateHeap::BlockInfo&) {}));
}

TEST(PrivateHeap, OversizedRequestsAreRefusedNotWrapped) {
  PrivateHeap heap(1 << 16);
  std::size_t before = heap.free_bytes();
  for (std::size_t n : {SIZE_MAX, SIZE_MAX - 8, SIZE_MAX - 15, SIZE_MAX / 2, std::size_t{1} << 40})
    EXPECT_EQ(heap.allocate(n), nullptr) << n;
  EXPECT_EQ(heap.free_bytes(), before);
  EXPECT_TRUE(heap.validate_all());
}

TEST(PrivateHeap, GrowsPastItsInitialSizeAndCoalescesBack) {
  PrivateHeap heap(1 << 16, 1 << 24);
  std::size_t initial = heap.committed_bytes();
  std::vector<void*> blocks;
  for (int i = 0; i < 64; ++i) blocks.push_back(heap.allocate(8000));
  for (void* p : blocks) ASSERT_NE(p, nullptr);
  EXPECT_GT(heap.committed_bytes(), initial);
  for (void* p : blocks) ASSERT_TRUE(heap.free(p));
  // Everything freed merges into one block covering the arena.
  EXPECT_EQ(heap.largest_free_block(), heap.committed_bytes() - PrivateHeap::kHeader);
  EXPECT_EQ(heap.free_bytes(), heap.largest_free_block());
  EXPECT_TRUE(heap.validate_all());
  EXPECT_EQ(heap.allocate(std::size_t{1} << 25), nullptr) << "past the reserve";
}

TEST(PrivateHeap, ZeroByteRequestGivesADistinctBlock) {
  PrivateHeap heap(1 << 16);
  void* a = heap.allocate(0);
  void* b = heap.allocate(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a, b);
  EXPECT_TRUE(heap.validate(a));
  EXPECT_EQ(heap.block_size(a), 0u);
}

TEST(PrivateHeap, ConcurrentAllocateAndFree) {
  PrivateHeap heap(1 << 20);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&heap, t] {
      std::mt19937 rng(t);
      std::vector<void*> mine;
      for (int i = 0; i < 20000; ++i) {
        if (mine.size() < 50 && rng() % 2) {
          if (void* p = heap.allocate(rng() % 300)) mine.push_back(p);
        } else if (!mine.empty()) {
          EXPECT_TRUE(heap.free(mine.back()));
          mine.pop_back();
        }
      }
      for (void* p : mine) EXPECT_TRUE(heap.free(p));
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_TRUE(heap.validate_all());
  EXPECT_EQ(heap.free_bytes(), heap.committed_bytes() - PrivateHeap::kHeader);
}

}  // namespace
}  // namespace port
