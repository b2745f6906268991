/*
 * Keeps a card's timer on top of a replaceable tick clock, converting between tenths of a second
 * and 24 ms ticks. The owner supplies the timer id on create, and the time waits in saved until a
 * start hands it to the clock. From then on the remaining time is read from the clock, until a
 * pause brings it back into saved.
 */
#include "browser/loader/timer_if.h"

#include "browser/app/browser_messages.h"
#include "platform/objects/com_timer.h"

namespace {

constexpr MessageMapEntry kTimerIfMap[] = {{0, nullptr}};

const TimerIfClock kComMgrClock = {ComMgr_TimerStart, ComMgr_TimerStop, ComMgr_TimerRemaining,
                                   ComMgr_TimerDelete};
const TimerIfClock* g_clock = &kComMgrClock;

// A ComMgr tick is 24 ms: a card's tenth is 100/24 ticks.
constexpr std::uint32_t kMsPerTenth = 100;
constexpr std::uint32_t kMsPerTick = 24;

}  // namespace

const ClassDescriptor TimerIF_Class = {&TimerIF_Class, &Object_Class, kTimerIfMap, 0, sizeof(TimerIF), "TimerIF"};

void timer_if_set_clock(const TimerIfClock* clock) { g_clock = clock ? clock : &kComMgrClock; }

// Division rounds down: 20 tenths are 2000 ms, giving 83 ticks. Zero still gives one tick, so a
// start always has a tick to count.
std::uint16_t timer_if_ticks(std::uint16_t tenths) {
  if (tenths == 0) return 1;
  return static_cast<std::uint16_t>(std::uint32_t{tenths} * kMsPerTenth / kMsPerTick);
}

std::uint16_t timer_if_tenths(std::uint16_t ticks) {
  const auto t = static_cast<std::uint16_t>(std::uint32_t{ticks} * kMsPerTick / kMsPerTenth);
  // A running timer with under a tenth left reports 1, because 0 in saved means no time is kept.
  return t == 0 && ticks != 0 ? 1 : t;
}

void TimerIF_Init(TimerIF* timer, Object* owner) {
  timer->head.cls = &TimerIF_Class;
  timer->owner = owner;
  timer->id = 0;
  timer->saved = 0;
}

bool TimerIF_Create(TimerIF* timer, std::uint8_t tag, std::uint16_t tenths) {
  timer->id = static_cast<std::uint16_t>(Object_Send1(timer->owner, BROWSER_TIMER_CREATE, tag));
  timer->saved = tenths;
  return timer->id != 0;
}

bool TimerIF_Start(TimerIF* timer) {
  if (timer->id == 0) return false;
  g_clock->start(timer->id, timer_if_ticks(timer->saved));
  // Clearing saved makes TimerIF_Remaining ask the clock again.
  timer->saved = 0;
  return true;
}

void TimerIF_Pause(TimerIF* timer) {
  if (timer->id == 0) return;
  // Read before the stop, while the clock is still counting. On a second pause saved is returned
  // unchanged.
  timer->saved = TimerIF_Remaining(timer);
  g_clock->stop(timer->id);
}

std::uint16_t TimerIF_Remaining(const TimerIF* timer) {
  if (timer->saved != 0) return timer->saved;
  if (timer->id == 0) return 0;
  return timer_if_tenths(g_clock->remaining(timer->id));
}

void TimerIF_Delete(TimerIF* timer) {
  if (timer->id != 0) g_clock->remove(timer->id);
  timer->id = 0;
  timer->saved = 0;
}
