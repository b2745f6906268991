#include "platform/kernel/os_mem.h"

#include <cstdint>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_internal.h"

using namespace os_internal;

std::size_t os_mem_block_size(std::size_t n) {
  if (n > OS_MEM_MAX_REQUEST) return 0;
  const std::size_t m = n + 16;
  return ((m + 19) & ~std::size_t{15}) - 4;
}

namespace {

// The heap has its own lock, so the kernel lock is not taken around it: a shell thread
// allocates outside the kernel lock, and an allocation inside a task's critical section
// does not end that section.
void* try_heap(std::size_t n) {
  const std::size_t s = os_mem_block_size(n);
  return s == 0 ? nullptr : PhoneHeapAlloc(s);
}

}  // namespace

void* os_mem_alloc(std::size_t n) {
  preempt();
  if (os_mem_block_size(n) == 0) return nullptr;
  for (;;) {
    if (void* block = try_heap(n)) return block;
    // Only tasks at least as urgent as the caller run before it tries again.
    if (!on_fiber_thread()) return nullptr;
    os_schedule();
  }
}

void* os_mem_alloc_nowait(std::size_t n) {
  preempt();
  void* block = try_heap(n);
  if (!block) os_schedule();
  return block;
}

void* mem_try_alloc(std::size_t n) { return os_mem_alloc_nowait(n); }

void os_mem_free(void* block) {
  preempt();
  if (block && reinterpret_cast<std::uintptr_t>(block) >= OS_MSG_CODE_LIMIT && PhoneHeapValidate(block))
    PhoneHeapFree(block);
}

void mem_free(void* block) { os_mem_free(block); }

void os_heap_init() { PhoneHeapCreate(); }
