// The timer of a WML card: one ComMgr timer of the owner, with the card's times in tenths of
// a second converted to and from timer ticks. UI task only.
#pragma once

#include <cstdint>

#include "platform/objects/object.h"

struct TimerIF {
  Object head;
  Object* owner;           // creates the ComMgr timer on BROWSER_TIMER_CREATE
  std::uint16_t id;        // 0: none
  std::uint16_t saved;     // tenths of a second kept while stopped; 0: none
};

extern const ClassDescriptor TimerIF_Class;

// The tick side, the ComMgr timers unless a test puts its own clock in.
struct TimerIfClock {
  std::uint8_t (*start)(std::uint16_t id, std::uint16_t ticks);
  void (*stop)(std::uint16_t id);
  std::uint16_t (*remaining)(std::uint16_t id);
  std::uint8_t (*remove)(std::uint16_t id);
};
void timer_if_set_clock(const TimerIfClock* clock);  // null: the ComMgr timers

std::uint16_t timer_if_ticks(std::uint16_t tenths);
std::uint16_t timer_if_tenths(std::uint16_t ticks);

void TimerIF_Init(TimerIF* timer, Object* owner);
// False when the owner gave no timer.
bool TimerIF_Create(TimerIF* timer, std::uint8_t tag, std::uint16_t tenths);
bool TimerIF_Start(TimerIF* timer);
void TimerIF_Pause(TimerIF* timer);
std::uint16_t TimerIF_Remaining(const TimerIF* timer);
void TimerIF_Delete(TimerIF* timer);
inline bool TimerIF_Exists(const TimerIF* timer) { return timer && timer->id != 0; }
