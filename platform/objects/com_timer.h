// ComMgr timers: one shared table of object timers; per hosting task a delta list of the
// running ones riding on a single kernel timer. An expiry is announced to the owner object
// with TIMER_EXPIRED (a = timer id, b = tag). Every call acts on the calling task's list.
#pragma once

#include <cstdint>

#include "platform/objects/object.h"

inline constexpr std::uint32_t TIMER_EXPIRED = 0x1A1A;

// Object timer slots; timer id = slot + COMMGR_TIMER_FIRST_ID, 0 = no timer.
inline constexpr std::uint16_t COMMGR_TIMER_SLOTS = 100;
inline constexpr std::uint16_t COMMGR_TIMER_FIRST_ID = 5;
inline constexpr std::uint16_t COMMGR_TIMER_LAST_ID = COMMGR_TIMER_SLOTS + COMMGR_TIMER_FIRST_ID - 1;

// Creation kinds: 0 and 1 one-shot, 2 periodic.
inline constexpr std::uint8_t COMMGR_TIMER_ONE_SHOT = 0;
inline constexpr std::uint8_t COMMGR_TIMER_ONE_SHOT_1 = 1;
inline constexpr std::uint8_t COMMGR_TIMER_PERIODIC = 2;

// The first call of a run clears the table. The calling task's list rides on the first
// kernel timer of the list (none when count is 0: such a task starts no object timer).
void ComMgr_TimerInit(const std::uint16_t* kernel_timers, std::uint8_t count);
// Timer id, or 0 when the table is full, the kind unknown or there is no owner.
std::uint16_t ComMgr_TimerCreate(std::uint8_t kind, std::uint8_t tag, Object* owner);
std::uint8_t ComMgr_TimerDelete(std::uint16_t id);
// (Re)starts; 0 ticks only stops. 0 for an invalid or free id, or a task without a list.
std::uint8_t ComMgr_TimerStart(std::uint16_t id, std::uint16_t ticks);
void ComMgr_TimerStop(std::uint16_t id);
std::uint16_t ComMgr_TimerRemaining(std::uint16_t id);
// The calling task's expiry: the UI task runs it for the expiry events of its kernel timers.
void ComMgr_TimerTick();

// Forgets every slot and list, so that the next ComMgr_TimerInit is the run's first.
void ComMgr_TimerReset();
