// Kernel semaphores 0..15, each a count (1 at start) and a priority-ordered wait list. In
// practice each is a lock: every user takes before and gives after. Both calls do nothing
// before the kernel runs and for numbers of 16 or more.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t OS_SEM_POWER_UP = 4;
inline constexpr std::uint8_t OS_SEM_FLASH = 5;     // the EEPROM emulation's image
inline constexpr std::uint8_t OS_SEM_HW_REQUEST = 6;
inline constexpr std::uint8_t OS_SEM_LCD = 7;
inline constexpr std::uint8_t OS_SEM_FLASH_IO = 8;  // the flash page files
inline constexpr std::uint8_t OS_SEM_TRACE = 10;
inline constexpr std::uint8_t OS_SEM_PMM = 12;
inline constexpr std::uint8_t OS_SEM_AUDIO = 15;

// Task code: blocks while the count is 0 (waiters wake most urgent first, then earliest).
// A shell thread retries instead of blocking.
void os_sem_take(std::uint8_t number);
// Any thread and interrupt level: the first waiter becomes ready; at level 0 on the fiber
// thread a more urgent waiter runs at once.
void os_sem_give(std::uint8_t number);
// The count, for tests and status (0 for a bad number).
std::uint8_t os_sem_count(std::uint8_t number);
