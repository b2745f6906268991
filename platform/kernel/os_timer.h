// Kernel timers: 163 timers with fixed ids, each owned by one task, counting kernel ticks in
// delta lists. An expired timer puts its fixed expiry value into its owner's stream, ahead of
// both rings. After os_timer_regroup, timers marked for it run on a coarse second list.
//
// All calls work inside the kernel's critical section; any thread, normally task code.
#pragma once

#include <array>
#include <cstdint>

#include "platform/kernel/os_config.h"
#include "platform/kernel/os_ring.h"

inline constexpr std::uint8_t OS_TIMER_DELIVER = 1;      // the expiry goes to the owner
inline constexpr std::uint8_t OS_TIMER_SECOND_LIST = 2;  // moves to the second list at regroup
inline constexpr std::uint8_t OS_TIMER_NO_OWNER = 255;

// One row of the constant timer table.
struct OsTimerConfig {
  std::uint8_t flags;
  std::uint8_t owner;
  OsMessage expiry;  // a code below OS_MSG_CODE_LIMIT or the address of a constant record
};
using OsTimerTable = std::array<OsTimerConfig, OS_MAX_TIMERS>;
const OsTimerTable& os_timer_table();

// The constant record a UI or Java timer expires as: an EventMessage head (class 1, 0, the
// event word) for the UI task, {1, 0, type} for the Java task. The UI task reads it as the
// head of its pointer-aligned event message, so every record is aligned as that message is.
struct alignas(std::uintptr_t) OsTimerRecord {
  std::uint8_t cls;
  std::uint8_t zero;
  std::uint16_t word;
};
// The tone task's timers expire as a constant 8-byte tone request.
struct OsTimerToneRecord {
  std::uint8_t bytes[8];
};

// Timer states.
inline constexpr std::uint8_t OS_TIMER_IDLE = 1;
inline constexpr std::uint8_t OS_TIMER_ARMED = 2;
inline constexpr std::uint8_t OS_TIMER_EXPIRED = 3;

// (Re)starts a timer for ticks (0 counts as 1); a pending expiry of it is withdrawn.
void os_timer_start(std::uint16_t id, std::uint16_t ticks);
// Stops it: the ticks that were left, 0 when it was not armed; a pending expiry is withdrawn.
std::uint16_t os_timer_stop(std::uint16_t id);
// Ticks left on an armed timer; 0 otherwise.
std::uint16_t os_timer_remaining(std::uint16_t id);
std::uint8_t os_timer_state(std::uint16_t id);  // 0 for a bad id
// Switches the second-list mode on (once, at power-up).
void os_timer_regroup();

// The per-tick services of the two lists (the tick; the simulated timer hardware).
void os_tick_timers();
void os_tick_timers_second();
// Brings the main list's base up to date (shutdown).
void os_timer_hw_idle();

// The simulated timer hardware: the counter register the tick advances, and the status
// register the list services write (16 main list, 32 second list).
std::uint16_t os_timer_hw_counter();
std::uint8_t os_timer_hw_status();
