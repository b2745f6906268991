/*
 * Blocks and wakes tasks on counters, changing each count and wait list under the kernel's
 * interrupt lock. A give raises the count and readies one waiter, which then loops in os_sem_take
 * and competes for the count again.
 */
#include "platform/kernel/os_sem.h"

#include <array>

#include "platform/kernel/os_internal.h"

namespace os_internal {

namespace {

struct OsSemaphore {
  std::uint8_t count = 1;
  OsTcbList waiting;
};
std::array<OsSemaphore, OS_MAX_SEMAPHORES> g_sems;

}  // namespace

void sem_init() {
  for (OsSemaphore& s : g_sems) s = OsSemaphore{};
}

}  // namespace os_internal

using namespace os_internal;

void os_sem_take(std::uint8_t number) {
  if (number >= OS_MAX_SEMAPHORES) return;
  const bool fiber = on_fiber_thread();
  for (;;) {
    preempt();
    int_disable();
    if (!g_os.kernel_running) {
      int_enable();
      return;
    }
    OsSemaphore& sem = g_sems[number];
    if (sem.count > 0) {
      --sem.count;
      int_enable();
      return;
    }
    if (!fiber) {
      int_enable();
      foreign_pause();
      continue;
    }
    OsTcb& self = g_os.tcb[g_os.current];
    self.state = OS_TASK_BLOCKED;
    list_insert(sem.waiting, self);
    int_enable();
    os_schedule();
  }
}

void os_sem_give(std::uint8_t number) {
  if (number >= OS_MAX_SEMAPHORES) return;
  preempt();
  os_int_lock();
  if (!g_os.kernel_running) {
    os_int_unlock();
    return;
  }
  OsSemaphore& sem = g_sems[number];
  // The count rises even when a waiter is popped, since the waiter takes it itself: 0 becomes 1
  // here, then 0 in its os_sem_take loop. If another task gets there first, the waiter blocks
  // again.
  ++sem.count;
  OsTcb* waiter = list_pop(sem.waiting);
  if (waiter) make_ready(*waiter);
  leave_after_wake(waiter != nullptr);
}

std::uint8_t os_sem_count(std::uint8_t number) {
  if (number >= OS_MAX_SEMAPHORES) return 0;
  os_int_lock();
  std::uint8_t count = g_sems[number].count;
  os_int_unlock();
  return count;
}
