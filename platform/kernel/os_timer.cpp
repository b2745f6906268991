/*
 * Keeps kernel timers in delta lists, where each timer stores only the ticks after the one before
 * it, so a tick has to touch just the head. Starting a timer inserts it by expiry; the tick
 * services pop what is due and expire() appends it to the owner's expired queue, from which
 * timer_take_expired hands out the table's expiry value. Lists, bases and timer states are shared
 * and change under the kernel lock, while the counter is atomic. Each list counts from its own
 * base, which must be brought forward or allowed for before an expiry is worked out.
 */
#include "platform/kernel/os_timer.h"

#include <algorithm>

#include "platform/kernel/os_internal.h"
#include "platform/kernel/os_tick.h"

namespace os_internal {

namespace {

// The single link field serves both the delta lists and the expired queue, so a timer may be on
// only one of them at a time.
std::array<OsTimer, OS_MAX_TIMERS> g_timers;
OsTimer* g_main = nullptr;    // delta list; the head's delta counts from g_main_base
OsTimer* g_second = nullptr;  // delta list; the head's delta counts from g_second_base
std::uint16_t g_main_base = 0;
std::uint16_t g_second_base = 0;
bool g_second_mode = false;
std::atomic<std::uint16_t> g_hw_counter{0};
std::atomic<std::uint8_t> g_hw_status{0};

std::uint16_t counter() { return g_hw_counter.load(std::memory_order_relaxed); }

// The flag alone does not decide: until regroup, flagged timers still run on the main list.
bool on_second_list(const OsTimer& t) { return g_second_mode && (t.flags & OS_TIMER_SECOND_LIST); }

OsTimer*& list_of(const OsTimer& t) { return on_second_list(t) ? g_second : g_main; }

// Ticks elapsed since base, in the timer hardware's 16-bit arithmetic.
std::uint16_t since(std::uint16_t base) { return static_cast<std::uint16_t>(counter() - base); }

// Charges the ticks since the base to the head alone, which shifts the whole list, then moves the
// base to now. The head stops at 0 rather than wrapping: a delta of 5 after 3 ticks becomes 2.
void main_update() {
  std::uint16_t elapsed = since(g_main_base);
  if (g_main) g_main->delta -= std::min(elapsed, g_main->delta);
  g_main_base = counter();
}

void delta_remove(OsTimer*& head, OsTimer& t) {
  for (OsTimer** link = &head; *link; link = &(*link)->link) {
    if (*link == &t) {
      // The successor takes over the removed delta so that its expiry stays put: deltas 3, 2, 4
      // without the middle one become 3, 6, and the last still expires at 9.
      if (t.link) t.link->delta += t.delta;
      *link = t.link;
      break;
    }
  }
  t.link = nullptr;
}

// Goes after every timer that expires on or before the same tick.
void delta_insert(OsTimer*& head, OsTimer& t, std::uint32_t expiry) {
  std::uint32_t sum = 0;
  OsTimer** link = &head;
  while (*link && sum + (*link)->delta <= expiry) {
    sum += (*link)->delta;
    link = &(*link)->link;
  }
  // Inserting expiry 5 into deltas 3, 4 (expiries 3 and 7) stops with sum 3: the new delta is 2
  // and the next one shrinks from 4 to 2, still expiring at 7.
  t.delta = static_cast<std::uint16_t>(expiry - sum);
  if (*link) (*link)->delta -= t.delta;
  t.link = *link;
  *link = &t;
}

// Ticks from the list's base to the timer's expiry.
std::uint32_t expiry_of(OsTimer* head, const OsTimer& t) {
  // For a timer that is not on the list this yields the whole list's length, so callers test for
  // the armed state first.
  std::uint32_t sum = 0;
  for (OsTimer* p = head; p; p = p->link) {
    sum += p->delta;
    if (p == &t) break;
  }
  return sum;
}

OsTimer* pop(OsTimer*& head) {
  OsTimer* t = head;
  head = t->link;
  t->link = nullptr;
  return t;
}

// Kernel mutex held.
void expire(OsTimer& t) {
  t.state = OS_TIMER_EXPIRED;
  t.delta = 0;
  // Timers without delivery or a valid owner end here, marked expired but queued nowhere.
  if (!(t.flags & OS_TIMER_DELIVER) || t.owner >= OS_MAX_TASKS) return;
  OsTaskQueue& q = g_os.queue[t.owner];
  t.link = nullptr;
  if (q.expired_tail)
    q.expired_tail->link = &t;
  else
    q.expired_head = &t;
  q.expired_tail = &t;
  ++q.expired_count;
  OsTcb& owner = g_os.tcb[t.owner];
  if (owner.state == OS_TASK_WAITING) {
    make_ready(owner);
    mark_reschedule();
  }
}

}  // namespace

// Kernel mutex held: an expired, not yet received timer leaves its owner's stream.
void timer_withdraw(OsTimer& t) {
  if (t.owner >= OS_MAX_TASKS) return;
  OsTaskQueue& q = g_os.queue[t.owner];
  OsTimer* prev = nullptr;
  for (OsTimer* p = q.expired_head; p; prev = p, p = p->link) {
    if (p != &t) continue;
    (prev ? prev->link : q.expired_head) = t.link;
    // The tail steps back with the removal, otherwise the next expiry would be linked behind a
    // timer that has left the queue. A null prev here means the queue is now empty.
    if (q.expired_tail == &t) q.expired_tail = prev;
    --q.expired_count;
    break;
  }
  t.link = nullptr;
}

// Takes the oldest expiry; with none queued it returns false and leaves value untouched. The state
// returns to idle so that a later start or stop does not search the queue for it.
bool timer_take_expired(OsTaskQueue& q, OsMessage* value) {
  OsTimer* t = q.expired_head;
  if (!t) return false;
  q.expired_head = t->link;
  if (!q.expired_head) q.expired_tail = nullptr;
  --q.expired_count;
  t->link = nullptr;
  t->state = OS_TIMER_IDLE;
  *value = os_timer_table()[t->id].expiry;
  return true;
}

void timer_init() {
  const OsTimerTable& table = os_timer_table();
  for (std::uint16_t id = 0; id < OS_MAX_TIMERS; ++id) {
    OsTimer& t = g_timers[id];
    t = OsTimer{};
    t.owner = table[id].owner;
    t.flags = table[id].flags;
    t.state = OS_TIMER_IDLE;
    t.id = id;
  }
  g_main = g_second = nullptr;
  g_second_mode = false;
  // The counter itself keeps running, so both empty lists start from its present value instead of
  // 0.
  g_main_base = g_second_base = counter();
  g_hw_status.fetch_and(static_cast<std::uint8_t>(~16u));
}

// The tick's part: one more tick on the counter register.
void timer_hw_advance() { g_hw_counter.fetch_add(1, std::memory_order_relaxed); }

}  // namespace os_internal

using namespace os_internal;

void os_timer_start(std::uint16_t id, std::uint16_t ticks) {
  preempt();
  if (id >= OS_MAX_TIMERS) return;
  os_int_lock();
  OsTimer& t = g_timers[id];
  std::uint32_t expiry = ticks == 0 ? 1 : ticks;
  // The second list's base is left alone here, so the ticks already gone are added: 100 ticks
  // started 10 after the base expire at 110. The cap keeps the delta within 16 bits. The main
  // list's base is moved to now instead and needs no offset.
  if (on_second_list(t))
    expiry = std::min<std::uint32_t>(expiry + since(g_second_base), 65535);
  else
    main_update();
  // The timer must leave its present list or queue before its link is reused. Only delivered
  // timers were ever queued.
  if (t.state == OS_TIMER_ARMED)
    delta_remove(list_of(t), t);
  else if (t.state == OS_TIMER_EXPIRED && (t.flags & OS_TIMER_DELIVER))
    timer_withdraw(t);
  delta_insert(list_of(t), t, expiry);
  t.state = OS_TIMER_ARMED;
  os_int_unlock();
}

std::uint16_t os_timer_stop(std::uint16_t id) {
  preempt();
  if (id >= OS_MAX_TIMERS) return 0;
  os_int_lock();
  OsTimer& t = g_timers[id];
  if (!on_second_list(t)) main_update();
  std::uint32_t left = 0;
  if (t.state == OS_TIMER_ARMED) {
    left = expiry_of(list_of(t), t);
    delta_remove(list_of(t), t);
    t.delta = 0;
  } else if (t.state == OS_TIMER_EXPIRED && (t.flags & OS_TIMER_DELIVER)) {
    timer_withdraw(t);
  }
  t.state = OS_TIMER_IDLE;
  os_int_unlock();
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(left, 65535));
}

// Leaves the lists as they are and subtracts the elapsed ticks instead: expiry 10 with 3 ticks
// gone gives 7, and an overdue timer gives 0.
std::uint16_t os_timer_remaining(std::uint16_t id) {
  preempt();
  if (id >= OS_MAX_TIMERS) return 0;
  os_int_lock();
  const OsTimer& t = g_timers[id];
  std::uint32_t left = 0;
  if (t.state == OS_TIMER_ARMED) {
    std::uint32_t expiry = expiry_of(list_of(t), t);
    std::uint32_t elapsed = since(on_second_list(t) ? g_second_base : g_main_base);
    left = expiry > elapsed ? expiry - elapsed : 0;
  }
  os_int_unlock();
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(left, 65535));
}

std::uint8_t os_timer_state(std::uint16_t id) {
  if (id >= OS_MAX_TIMERS) return 0;
  os_int_lock();
  std::uint8_t state = g_timers[id].state;
  os_int_unlock();
  return state;
}

void os_timer_regroup() {
  preempt();
  os_int_lock();
  // Both new lists will count from now, so the main list has to be current before it is split.
  main_update();
  g_second_mode = true;
  OsTimer* main = nullptr;
  OsTimer* second = nullptr;
  OsTimer** main_tail = &main;
  OsTimer** second_tail = &second;
  std::uint32_t expiry = 0;
  std::uint32_t main_last = 0;
  std::uint32_t second_last = 0;
  for (OsTimer* t = g_main; t;) {
    OsTimer* next = t->link;
    expiry += t->delta;
    bool to_second = t->flags & OS_TIMER_SECOND_LIST;
    std::uint32_t& last = to_second ? second_last : main_last;
    OsTimer**& tail = to_second ? second_tail : main_tail;
    // The delta is taken anew against the last timer of the same target list. Expiries 3 (main), 5
    // (second), 9 (main) become main deltas 3, 6 and second delta 5; appending in order keeps both
    // lists sorted.
    t->delta = static_cast<std::uint16_t>(expiry - last);
    last = expiry;
    t->link = nullptr;
    *tail = t;
    tail = &t->link;
    t = next;
  }
  g_main = main;
  g_second = second;
  g_main_base = g_second_base = counter();
  os_int_unlock();
}

void os_tick_timers() {
  os_int_lock();
  // Once the list is current, a zero delta means due; timers of the same tick follow with zero
  // deltas and expire in list order. Each is popped first because expire() reuses its link.
  main_update();
  while (g_main && g_main->delta == 0) expire(*pop(g_main));
  g_hw_status.store(16);
  os_int_unlock();
}

void os_tick_timers_second() {
  os_int_lock();
  if (!g_second_mode || !g_second) {
    os_int_unlock();
    return;
  }
  const std::uint32_t e = since(g_second_base);
  // Timers expire early by up to this window so that several are served together: at speed 24 it
  // is 416 ticks, at speed 48 it is 208.
  const std::uint32_t w = 10000u / static_cast<std::uint32_t>(os_speed());
  std::uint32_t sum = 0;
  while (g_second && sum + g_second->delta <= e + w) {
    sum += g_second->delta;
    expire(*pop(g_second));
  }
  // Restates the new head's expiry from the new base, including the deltas just popped. With e =
  // 50 and w = 416, an expiry of 500 stays and becomes 450. It cannot go negative, as the loop
  // stopped above e + w.
  if (g_second) g_second->delta = static_cast<std::uint16_t>(sum + g_second->delta - e);
  g_second_base = counter();
  g_hw_status.store(32);
  os_int_unlock();
}

void os_timer_hw_idle() {
  os_int_lock();
  main_update();
  os_int_unlock();
}

std::uint16_t os_timer_hw_counter() { return g_hw_counter.load(); }
std::uint8_t os_timer_hw_status() { return g_hw_status.load(); }
