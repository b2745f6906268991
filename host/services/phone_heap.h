// The phone heap: all memory of the handset software (kernel messages, records, the Java
// heap) comes from one private heap created at power-on and destroyed at shutdown.
// Every call is thread-safe: the fiber thread, shell threads and socket threads all use it.
#pragma once

#include <cstddef>
#include <cstdint>

// The "-heapsize" option's value (0 when absent); read by the next PhoneHeapCreate.
void PhoneHeapConfigure(long heapsize_option);
// Where fatal heap failures are reported ("Memory Error"); the shell points it at its error box.
void PhoneHeapSetErrorHook(void (*hook)(const char* text));

// The initial size for a "-heapsize" value: a Java heap above 160 KB grows the heap by as much.
std::size_t PhoneHeapInitialSize(long heapsize_option);

// 1 on success, 0 when the heap cannot be created.
int PhoneHeapCreate();
// A block of n bytes (not zeroed), or null after reporting "Memory Error".
void* PhoneHeapAlloc(std::size_t n);
// Non-zero when the block was released; 0 for anything that is not a live block.
int PhoneHeapFree(void* block);
// Non-zero when block is a live block of the heap; safe on any pointer.
int PhoneHeapValidate(const void* block);
// The block's size; 0 for an address at or below the lowest block or not a live block.
std::size_t PhoneHeapSize(const void* block);
void PhoneHeapDestroy();

// Statistics for the status window.
std::size_t PhoneHeapBytesFree();
std::size_t PhoneHeapLargestFree();
