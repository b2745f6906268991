// Phone memory: every message block, record and buffer of the phone software comes from the
// phone heap through these calls. Blocks may be allocated on one thread and freed on another.
#pragma once

#include <cstddef>

// The size asked of the phone heap for a request of n bytes: 16 to 31 bytes more, so that
// size + 4 is a multiple of 16. 0 for a request whose rounding would wrap (refused).
std::size_t os_mem_block_size(std::size_t n);

// A block of at least n bytes. Task code: while the heap cannot serve it, other tasks run and
// it tries again. Null only for a refused size (wrapping, or above OS_MEM_MAX_REQUEST), and on
// a shell thread when the heap fails (which the heap reports as fatal).
void* os_mem_alloc(std::size_t n);
// One attempt; on failure the scheduler runs once and the result is null. Any thread.
void* os_mem_alloc_nowait(std::size_t n);
void* mem_try_alloc(std::size_t n);
// Releases a block; null and anything that is not a live block of the phone heap (a constant
// record, a timer's expiry code, a freed block) are ignored. Any thread.
void os_mem_free(void* block);
void mem_free(void* block);

// Creates the phone heap (power-on, before flash, EEPROM and persistent memory start).
void os_heap_init();
