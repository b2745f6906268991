// The phone heap, for the fuzzer: plain malloc and free, so that the sanitizers see every block.
#include <cstdlib>

#include "platform/kernel/os_mem.h"

void* os_mem_alloc(std::size_t n) { return std::malloc(n ? n : 1); }
void os_mem_free(void* block) { std::free(block); }
