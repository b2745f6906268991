// The PMM's two kernel tasks: the writer (task 12) stores records too long to be written
// within the caller's call; the compaction task (task 11) copies the live pieces of a page
// with many dead bytes into a spare page and erases the old one.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t PMM_COMPACT_TASK = 11;
inline constexpr std::uint8_t PMM_WRITE_TASK = 12;
inline constexpr std::uint16_t PMM_COMPACT_TIMER = 142;        // retry while no spare page is free
inline constexpr std::uint16_t PMM_COMPACT_RETRY_TICKS = 8;

void pmm_write_task();    // entry of task 12
void pmm_compact_task();  // entry of task 11

// Shutdown hook (shell thread): true while any write or compaction is pending or running.
bool pmm_busy();
