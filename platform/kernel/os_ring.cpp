/*
 * Passes messages between tasks through circular buffers, with blocking at both ends. A post
 * writes into the target's ring and readies the target if it is waiting; a receive takes one entry
 * and readies one blocked sender. Woken tasks are handed nothing: both waiting loops start over
 * and test the rings again. The waiting calls enable interrupts before os_schedule, which may
 * switch tasks. ring_init must run before the kernel accepts posts.
 */
#include "platform/kernel/os_ring.h"

#include <array>

#include "platform/kernel/os_internal.h"

namespace os_internal {

namespace {

// Every ring is carved from this one pool at kernel start.
std::array<OsMessage, OS_RING_POOL_ENTRIES> g_pool;

// Callers must check task against OS_MAX_TASKS first, because the index is used unchecked.
OsRing& ring_of(std::uint8_t task, bool urgent) {
  OsTaskQueue& q = g_os.queue[task];
  return urgent ? q.urgent : q.normal;
}

std::uint8_t next_slot(const OsRing& r) { return r.write + 1 == r.size ? 0 : r.write + 1; }

// The ring must not be empty. read names the slot taken last, so the index steps first: with size
// 3 and read 2, it wraps to 0 and slots[0] is returned.
OsMessage take(OsRing& r) {
  r.read = r.read + 1 == r.size ? 0 : r.read + 1;
  return r.slots[r.read];
}

// Any thread: the non-blocking post.
std::uint8_t post(std::uint8_t task, OsMessage message, bool urgent) {
  preempt();
  if (task >= OS_MAX_TASKS) return 0;
  os_int_lock();
  OsRing& r = ring_of(task, urgent);
  // Full means that one more step of write would land on read, since equal indexes mean empty.
  // With size 10, nine posts fit and the tenth is refused.
  if (!g_os.kernel_running || r.size < 2 || next_slot(r) == r.read) {
    os_int_unlock();
    return 0;
  }
  r.write = next_slot(r);
  r.slots[r.write] = message;
  OsTcb& receiver = g_os.tcb[task];
  // Only a receiver in OS_TASK_WAITING is woken; one blocked on a semaphore or a full ring finds
  // the entry at its next receive.
  bool woke = receiver.state == OS_TASK_WAITING;
  if (woke) make_ready(receiver);
  leave_after_wake(woke);
  return 1;
}

void post_wait(std::uint8_t task, OsMessage message, bool urgent) {
  if (!on_fiber_thread()) {
    // A shell thread cannot block in the kernel: it retries until the post succeeds.
    for (;;) {
      if (post(task, message, urgent)) return;
      if (task >= OS_MAX_TASKS) return;
      os_int_lock();
      bool hopeless = !g_os.kernel_running || ring_of(task, urgent).size < 2;
      os_int_unlock();
      if (hopeless) return;
      foreign_pause();
    }
  }
  preempt();
  if (task >= OS_MAX_TASKS) return;
  for (;;) {
    int_disable();
    OsRing& r = ring_of(task, urgent);
    if (!g_os.kernel_running || r.size < 2) {
      int_enable();
      return;
    }
    if (next_slot(r) == r.read) {
      OsTaskQueue& q = g_os.queue[task];
      OsTcb& self = g_os.tcb[g_os.current];
      self.state = OS_TASK_BLOCKED;
      list_insert(urgent ? q.urgent_senders : q.normal_senders, self);
      int_enable();
      os_schedule();
      // The wake reserves no slot: another sender may have filled it, or a suspend and resume may
      // have brought this task back, so the ring is tested again.
      continue;
    }
    r.write = next_slot(r);
    r.slots[r.write] = message;
    OsTcb& receiver = g_os.tcb[task];
    if (receiver.state == OS_TASK_WAITING) {
      make_ready(receiver);
      int_enable();
      os_schedule();
    } else {
      int_enable();
    }
    return;
  }
}

}  // namespace

void ring_init(const OsTaskTable& table) {
  std::size_t used = 0;
  bool exhausted = false;
  for (std::size_t i = 0; i < OS_MAX_TASKS; ++i) {
    OsTaskQueue& q = g_os.queue[i];
    q = OsTaskQueue{};
    for (bool urgent : {false, true}) {
      OsRing& r = urgent ? q.urgent : q.normal;
      std::uint8_t size = urgent ? table[i].urgent_ring : table[i].ring;
      if (size < 2) continue;
      if (used + size > g_pool.size()) {
        exhausted = true;
        continue;
      }
      r.slots = &g_pool[used];
      r.size = size;
      used += size;
    }
    if (table[i].start && q.normal.size >= 2) {
      // Slot 1, not 0, because take steps read on from 0 before it looks.
      q.normal.slots[1] = OS_MSG_START;
      q.normal.write = 1;
    }
  }
  if (exhausted) report_error("Ring pool exhausted - increase OS_RING_POOL_ENTRIES");
}

}  // namespace os_internal

using namespace os_internal;

std::uint8_t os_msg_send(std::uint8_t task, OsMessage message) { return post(task, message, false); }

std::uint8_t os_msg_send_urgent(std::uint8_t task, OsMessage message) {
  return post(task, message, true);
}

void os_msg_send_wait(std::uint8_t task, OsMessage message) { post_wait(task, message, false); }

void os_msg_send_urgent_wait(std::uint8_t task, OsMessage message) {
  post_wait(task, message, true);
}

// Fiber thread.
OsMessage os_msg_receive() {
  if (!on_fiber_thread()) return 0;
  for (;;) {
    preempt();
    int_disable();
    if (!g_os.kernel_running) {
      int_enable();
      return 0;
    }
    OsTcb& self = g_os.tcb[g_os.current];
    OsTaskQueue& q = g_os.queue[self.index];
    OsMessage message;
    if (timer_take_expired(q, &message)) {
      self.flags &= ~OS_TCB_URGENT_ONLY;
      int_enable();
      return message;
    }
    OsRing* r = nullptr;
    OsTcbList* senders = nullptr;
    if (q.urgent.count() != 0) {
      r = &q.urgent;
      senders = &q.urgent_senders;
    } else if (!(self.flags & OS_TCB_URGENT_ONLY) && q.normal.count() != 0) {
      r = &q.normal;
      senders = &q.normal_senders;
    }
    if (r) {
      message = take(*r);
      self.flags &= ~OS_TCB_URGENT_ONLY;
      if (OsTcb* sender = list_pop(*senders)) {
        make_ready(*sender);
        int_enable();
        os_schedule();
      } else {
        int_enable();
      }
      return message;
    }
    // Set before interrupts are enabled, so that a post from another thread in the gap before
    // os_schedule sees the state and readies this task instead of leaving it asleep with a message
    // queued.
    self.state = OS_TASK_WAITING;
    int_enable();
    os_schedule();
  }
}

std::uint8_t os_msg_count() {
  preempt();
  os_int_lock();
  const OsTaskQueue& q = g_os.queue[g_os.current];
  // Normal entries count even in urgent-only mode, so a nonzero result does not prove that the
  // next receive returns at once.
  unsigned n = q.expired_count + q.urgent.count() + q.normal.count();
  os_int_unlock();
  return static_cast<std::uint8_t>(n);
}

void os_msg_urgent_only() {
  preempt();
  os_int_lock();
  g_os.tcb[g_os.current].flags |= OS_TCB_URGENT_ONLY;
  os_int_unlock();
}

unsigned os_msg_pending(std::uint8_t task, bool urgent) {
  if (task >= OS_MAX_TASKS) return 0;
  os_int_lock();
  unsigned n = ring_of(task, urgent).count();
  os_int_unlock();
  return n;
}
