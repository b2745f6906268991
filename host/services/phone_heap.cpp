#include "host/services/phone_heap.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "port/private_heap.h"

namespace {

constexpr std::size_t kDefaultHeapBytes = 524288;
constexpr long kJavaHeapIncluded = 163840;  // a Java heap this large fits the default heap

std::atomic<long> g_heapsize_option{0};
std::atomic<void (*)(const char*)> g_error_hook{nullptr};

// The heap pointer is swapped only at power-on and shutdown, when no phone code runs.
std::unique_ptr<port::PrivateHeap> g_heap;
std::atomic<port::PrivateHeap*> g_live{nullptr};
std::mutex g_stats_mutex;
std::size_t g_bytes_free = 0;
std::size_t g_largest_free = 0;

void report(const char* text) {
  if (auto hook = g_error_hook.load()) {
    hook(text);
    return;
  }
  std::fprintf(stderr, "Emulator error: %s\n", text);
  std::exit(1);
}

void note_largest(port::PrivateHeap& heap) {
  std::size_t largest = heap.largest_free_block();
  std::lock_guard<std::mutex> lock(g_stats_mutex);
  g_largest_free = largest;
}

}  // namespace

void PhoneHeapConfigure(long heapsize_option) { g_heapsize_option = heapsize_option; }

void PhoneHeapSetErrorHook(void (*hook)(const char*)) { g_error_hook = hook; }

std::size_t PhoneHeapInitialSize(long heapsize_option) {
  if (heapsize_option > kJavaHeapIncluded)
    return static_cast<std::size_t>(heapsize_option - kJavaHeapIncluded) + kDefaultHeapBytes;
  return kDefaultHeapBytes;
}

int PhoneHeapCreate() {
  std::size_t initial = PhoneHeapInitialSize(g_heapsize_option.load());
  auto heap = std::make_unique<port::PrivateHeap>(initial);
  if (!heap->ok()) {
    std::fprintf(stderr, "Local memory not allocated!!!!\n");
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(g_stats_mutex);
    g_bytes_free = heap->free_bytes();
    g_largest_free = heap->largest_free_block();
  }
  g_heap = std::move(heap);
  g_live = g_heap.get();
  return 1;
}

void* PhoneHeapAlloc(std::size_t n) {
  port::PrivateHeap* heap = g_live.load();
  // No heap yet or any more: a late post from a shell thread at shutdown gets nothing, it is
  // not an exhausted heap.
  if (!heap) return nullptr;
  void* block = heap->allocate(n);
  if (!block) {
    report("Memory Error");
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(g_stats_mutex);
    g_bytes_free -= std::min(g_bytes_free, n);
  }
  note_largest(*heap);
  return block;
}

int PhoneHeapFree(void* block) {
  port::PrivateHeap* heap = g_live.load();
  if (!heap) return 0;
  std::size_t size = heap->block_size(block);
  if (!heap->free(block)) return 0;
  {
    std::lock_guard<std::mutex> lock(g_stats_mutex);
    g_bytes_free += size;
  }
  note_largest(*heap);
  return 1;
}

int PhoneHeapValidate(const void* block) {
  port::PrivateHeap* heap = g_live.load();
  return heap && heap->validate(block) ? 1 : 0;
}

std::size_t PhoneHeapSize(const void* block) {
  port::PrivateHeap* heap = g_live.load();
  if (!heap || reinterpret_cast<std::uintptr_t>(block) < heap->first_block()) return 0;
  return heap->block_size(block);
}

void PhoneHeapDestroy() {
  g_live = nullptr;
  g_heap.reset();
  std::lock_guard<std::mutex> lock(g_stats_mutex);
  g_bytes_free = 0;
  g_largest_free = 0;
}

std::size_t PhoneHeapBytesFree() {
  std::lock_guard<std::mutex> lock(g_stats_mutex);
  return g_bytes_free;
}

std::size_t PhoneHeapLargestFree() {
  std::lock_guard<std::mutex> lock(g_stats_mutex);
  return g_largest_free;
}
