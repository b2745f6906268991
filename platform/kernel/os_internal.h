// Kernel state shared by the kernel's own files; not for the layers above.
//
// Locking: the kernel mutex is "interrupts disabled". Task control blocks, lists, rings and
// timers change only while it is held. The fiber thread holds it inside kernel calls (and
// across a fiber switch, which stays on the same thread); a shell thread holds it only around
// a ring and ready-list edit. The wake mutex is a leaf lock for the fiber thread's idle wait.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/kernel/os_config.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_task.h"

namespace port {
class Fiber;
}

namespace os_internal {

struct OsTcb;

// A priority list of control blocks (ready list, ring sender lists, semaphore wait lists):
// lower priority value first, equals in arrival order.
struct OsTcbList {
  OsTcb* head = nullptr;
};

struct OsFiberRecord {
  std::unique_ptr<port::Fiber> fiber;
  OsTaskEntry entry = nullptr;
  bool running = false;
};

struct OsTcb {
  OsTcbList* list = nullptr;  // the list the block is on, or none
  OsTcb* next = nullptr;
  OsFiberRecord* context = nullptr;
  std::uint8_t priority = 0;
  std::uint8_t state = OS_TASK_DORMANT;
  std::uint8_t index = 0;
  std::uint8_t flags = 0;  // OS_TCB_URGENT_ONLY
};
inline constexpr std::uint8_t OS_TCB_URGENT_ONLY = 1;

void list_insert(OsTcbList& list, OsTcb& tcb);
void list_remove(OsTcb& tcb);  // from whatever list it is on
OsTcb* list_pop(OsTcbList& list);

struct OsTimer {
  OsTimer* link = nullptr;
  std::uint16_t delta = 0;
  std::uint8_t owner = 0;
  std::uint8_t flags = 0;
  std::uint8_t state = 1;
  std::uint16_t id = 0;
};

struct OsRing {
  OsMessage* slots = nullptr;
  std::uint8_t size = 0;   // below 2: no ring
  std::uint8_t write = 0;  // slot of the last entry written
  std::uint8_t read = 0;   // slot of the last entry read
  unsigned count() const { return size < 2 ? 0u : (write + size - read) % size; }
};

struct OsTaskQueue {
  OsRing normal;
  OsRing urgent;
  OsTcbList normal_senders;
  OsTcbList urgent_senders;
  OsTimer* expired_head = nullptr;  // expired and not yet received, oldest first
  OsTimer* expired_tail = nullptr;
  unsigned expired_count = 0;
};

struct OsKernel {
  std::array<OsTcb, OS_MAX_TASKS> tcb;
  std::array<OsFiberRecord, OS_MAX_TASKS> fiber;
  std::array<OsTaskQueue, OS_MAX_TASKS> queue;
  OsTcbList ready;
  std::atomic<std::uint8_t> current{0};
  bool kernel_running = false;  // written under the kernel mutex

  std::atomic<bool> resched_pending{false};
  // The interrupt level, split by who raised it. Only the fiber thread's own level (task code
  // that must not be switched, interrupts being run) holds back its task switches; a shell
  // thread's level matters to the tick alone, since the kernel mutex already keeps its posts
  // whole, and four busy posters must not starve the receiver.
  std::atomic<int> int_level{0};
  std::atomic<int> foreign_level{0};
  std::atomic<bool> int_disabled{false};  // some thread holds the kernel mutex

  // The tick thread's side: milliseconds flagged and not yet run, and the countdown the
  // fiber thread last published (the tick wakes an idle fiber thread only when it runs out).
  std::atomic<std::uint32_t> pending_ms{0};
  std::atomic<std::int32_t> ms_to_tick{OS_SPEED_DEFAULT};

  std::atomic<bool> irq_pending{false};
  std::atomic<bool> shutdown_requested{false};
};
extern OsKernel g_os;

// The calling thread is the phone fiber thread.
bool on_fiber_thread();
// "Disable interrupts": take the kernel mutex unless this thread holds it.
void int_disable();
// "Enable interrupts": release it and end any os_int_lock nesting of this thread.
void int_enable();
bool int_disabled_here();

// The preemption point every kernel call passes first: runs flagged ticks and queued
// interrupts, then the scheduler when a reschedule is pending at interrupt level 0.
void preempt();

// With the kernel mutex held: state 2 and onto the ready list.
void make_ready(OsTcb& tcb);
// Leaves an os_int_lock section in which a task may have been made ready: the scheduler runs
// now on the fiber thread at interrupt level 0, otherwise a reschedule is marked.
void leave_after_wake(bool woke);
// Marks a reschedule and wakes an idle fiber thread.
void mark_reschedule();
// Wakes the fiber thread from an idle wait (any thread).
void wake_fiber_thread();
// A shell thread's pause before it retries a post or a take that must wait.
void foreign_pause();

// Kernel start pieces, run with the kernel mutex held before the kernel runs.
void ring_init(const OsTaskTable& table);
void timer_init();
void sem_init();
void tick_init();

// Fiber thread, interrupts enabled: runs the flagged milliseconds (os_tick.cpp).
void tick_drain();
// Tick thread: one millisecond has passed.
void tick_callback();

// With the kernel mutex held: the timer's expiry value goes to its owner's stream.
bool timer_take_expired(OsTaskQueue& q, OsMessage* value);  // false when none
void timer_withdraw(OsTimer& t);
// The tick's step of the timer hardware's counter register.
void timer_hw_advance();

const OsPlatformHooks& hooks();

// An error the emulator reports (EmulatorError in the shell).
void report_error(const char* text);

}  // namespace os_internal
