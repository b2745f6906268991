#include "platform/kernel/os_task.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_internal.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "port/fiber.h"
#include "port/tick_source.h"

namespace os_internal {

OsKernel g_os;

namespace {

OsPlatformHooks g_hooks;
OsTaskTable g_table = os_task_table_default();

port::TickSource* g_tick_source = nullptr;
std::unique_ptr<port::TickSource> g_own_tick_source;

std::mutex g_kernel_mutex;

// Per thread: whether this thread holds the kernel mutex, and its os_int_lock nesting. On the
// fiber thread these are shared by all tasks, as the one processor's interrupt flag was.
thread_local bool tl_fiber_thread = false;
thread_local bool tl_disabled = false;
thread_local int tl_depth = 0;
thread_local bool tl_enabled_on_entry = false;
thread_local bool tl_draining = false;

// The fiber thread and its start.
std::thread g_fiber_thread;
std::mutex g_start_mutex;
std::condition_variable g_start_cv;
bool g_release = false;
bool g_stop = false;
port::Fiber* g_base_fiber = nullptr;

std::atomic<bool> g_kernel_started{false};
std::atomic<int> g_shutting_down{0};
std::atomic<bool> g_power_up_done{false};
bool g_idle_hook_busy = false;
bool g_idle_boosted = false;

// The idle wait (fiber thread) and the quiescence wait (tests).
std::mutex g_wake_mutex;
std::condition_variable g_wake_cv;
std::condition_variable g_quiet_cv;
bool g_in_idle = false;

// Interrupts queued by other threads; each poster waits on its own item, on its stack.
struct IrqItem {
  OsInterruptHandler fn;
  std::uintptr_t arg;
  bool done;
  IrqItem* next;
};
std::mutex g_irq_mutex;
std::condition_variable g_irq_cv;
IrqItem* g_irq_head = nullptr;
IrqItem* g_irq_tail = nullptr;
bool g_irq_accepting = false;

bool wake_pending() {
  const std::int32_t to_tick = g_os.ms_to_tick.load(std::memory_order_relaxed);
  return g_os.irq_pending.load() || g_os.resched_pending.load() || g_os.shutdown_requested.load() ||
         g_os.pending_ms.load() >= static_cast<std::uint32_t>(to_tick < 1 ? 1 : to_tick);
}

// Fiber thread, interrupts enabled: nothing to run until something arrives. Stands in for
// the idle task's 1 ms sleep without waking a thousand times a second.
void idle_wait() {
  std::unique_lock<std::mutex> lock(g_wake_mutex);
  g_in_idle = true;
  if (!wake_pending()) {
    g_quiet_cv.notify_all();
    g_wake_cv.wait_for(lock, std::chrono::milliseconds(OS_IDLE_WAIT_MAX_MS), wake_pending);
  }
  g_in_idle = false;
}

void run_interrupt(OsInterruptHandler fn, std::uintptr_t arg) {
  os_int_level_raise();
  fn(arg);
  os_int_level_lower();
}

// Fiber thread: runs every queued interrupt in arrival order, then releases the posters.
void irq_drain() {
  IrqItem* list;
  {
    std::lock_guard<std::mutex> lock(g_irq_mutex);
    list = g_irq_head;
    g_irq_head = g_irq_tail = nullptr;
    g_os.irq_pending = false;
  }
  if (!list) return;
  for (IrqItem* it = list; it; it = it->next) run_interrupt(it->fn, it->arg);
  {
    std::lock_guard<std::mutex> lock(g_irq_mutex);
    for (IrqItem* it = list; it;) {
      IrqItem* next = it->next;  // the poster may leave as soon as done is set
      it->done = true;
      it = next;
    }
  }
  g_irq_cv.notify_all();
}

// Fiber thread: once a shutdown is asked for, the idle task becomes the most urgent task so
// that it reaches its hook (and the shutdown) whatever the other tasks do.
void boost_idle_task() {
  if (g_idle_boosted) return;
  g_idle_boosted = true;
  int_disable();
  OsTcb& idle = g_os.tcb[0];
  idle.priority = 0;
  if (idle.list == &g_os.ready) {
    list_remove(idle);
    list_insert(g_os.ready, idle);
  }
  int_enable();
  g_os.resched_pending = true;
}

void drain() {
  if (tl_draining) return;
  tl_draining = true;
  if (g_os.shutdown_requested.load()) boost_idle_task();
  if (g_os.pending_ms.load(std::memory_order_relaxed) != 0) tick_drain();
  if (g_os.irq_pending.load()) irq_drain();
  tl_draining = false;
}

void switch_fiber(OsTcb& from, OsTcb& to) {
  if (&from == &to) {
    report_error("Switch to same task as own one");
    to.state = OS_TASK_RUNNING;
    return;
  }
  to.state = OS_TASK_RUNNING;
  g_os.current = to.index;
  from.context->running = false;
  to.context->running = true;
  to.context->fiber->switch_to();
  // Resumed by another task's switch, still holding the kernel mutex it held.
}

// Fiber thread: the start routine of every task's fiber.
void task_start(std::uint8_t index) {
  // A new fiber starts inside the switch of the task before it, with interrupts disabled.
  int_enable();
  OsTaskEntry entry = g_os.fiber[index].entry;
  if (entry) {
    if (g_hooks.run_guarded)
      g_hooks.run_guarded(entry);
    else
      entry();
  }
  // An entry that returns leaves its task dormant for good.
  for (;;) {
    int_disable();
    g_os.tcb[index].state = OS_TASK_DORMANT;
    int_enable();
    os_schedule();
  }
}

void fiber_thread_main() {
  tl_fiber_thread = true;
  {
    std::unique_lock<std::mutex> lock(g_start_mutex);
    g_start_cv.wait(lock, [] { return g_release || g_stop; });
    if (!g_release) return;
  }
  g_base_fiber = &port::Fiber::convert_thread();
  {
    std::lock_guard<std::mutex> lock(g_irq_mutex);
    g_irq_accepting = true;
  }
  g_os.fiber[0].running = true;
  g_os.fiber[0].fiber->switch_to();
  // Back on the base fiber after the shutdown's saving: unwind and free every task's fiber.
  for (auto& record : g_os.fiber) record.fiber.reset();
  g_base_fiber = nullptr;
}

// Fiber thread, idle task: the saving half of the shutdown, then back to the base fiber;
// never returns.
[[noreturn]] void shutdown_run() {
  // Taken here, in task context, so that a holder of semaphore 5 can finish and give it.
  if (g_hooks.flash_lock_final) g_hooks.flash_lock_final();
  os_int_level_raise();
  os_timer_hw_idle();
  os_int_level_lower();
  g_tick_source->stop();
  if (g_hooks.testsound_off) g_hooks.testsound_off();
  for (auto& record : g_os.fiber) record.running = false;
  g_shutting_down = 1;
  if (g_hooks.flash_pages_save) g_hooks.flash_pages_save();
  if (g_hooks.flag_block_save) g_hooks.flag_block_save();
  if (g_hooks.sim_image_save) g_hooks.sim_image_save();
  {
    std::lock_guard<std::mutex> lock(g_irq_mutex);
    g_irq_accepting = false;
  }
  irq_drain();  // posters already queued are released; later ones run on their own thread
  int_disable();
  g_os.kernel_running = false;
  int_enable();
  g_base_fiber->switch_to();
  std::abort();  // not reached: the base fiber never switches back
}

}  // namespace

const OsPlatformHooks& hooks() { return g_hooks; }

bool on_fiber_thread() { return tl_fiber_thread; }

void int_disable() {
  if (tl_disabled) return;
  g_kernel_mutex.lock();
  tl_disabled = true;
  g_os.int_disabled.store(true, std::memory_order_relaxed);
}

void int_enable() {
  tl_depth = 0;
  if (!tl_disabled) return;
  tl_disabled = false;
  g_os.int_disabled.store(false, std::memory_order_relaxed);
  g_kernel_mutex.unlock();
}

bool int_disabled_here() { return tl_disabled; }

void list_insert(OsTcbList& list, OsTcb& tcb) {
  OsTcb** link = &list.head;
  while (*link && (*link)->priority <= tcb.priority) link = &(*link)->next;
  tcb.next = *link;
  *link = &tcb;
  tcb.list = &list;
}

void list_remove(OsTcb& tcb) {
  if (!tcb.list) return;
  for (OsTcb** link = &tcb.list->head; *link; link = &(*link)->next) {
    if (*link == &tcb) {
      *link = tcb.next;
      break;
    }
  }
  tcb.list = nullptr;
  tcb.next = nullptr;
}

OsTcb* list_pop(OsTcbList& list) {
  OsTcb* head = list.head;
  if (head) list_remove(*head);
  return head;
}

void make_ready(OsTcb& tcb) {
  tcb.state = OS_TASK_READY;
  list_insert(g_os.ready, tcb);
}

void wake_fiber_thread() {
  { std::lock_guard<std::mutex> lock(g_wake_mutex); }
  g_wake_cv.notify_one();
}

void mark_reschedule() {
  g_os.resched_pending = true;
  if (!tl_fiber_thread) wake_fiber_thread();
}

void leave_after_wake(bool woke) {
  if (woke && tl_fiber_thread && g_os.int_level.load() == 0) {
    os_int_unlock();
    os_schedule();
    return;
  }
  if (woke) mark_reschedule();
  os_int_unlock();
}

void foreign_pause() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

void preempt() {
  if (!tl_fiber_thread || tl_draining) return;
  if (!tl_disabled) drain();
  if (g_os.int_level.load() == 0 && g_os.resched_pending.load()) {
    g_os.resched_pending = false;
    os_schedule();
  }
}

void report_error(const char* text) {
  if (g_hooks.emulator_error)
    g_hooks.emulator_error(text);
  else
    std::fprintf(stderr, "Emulator error: %s\n", text);
}

}  // namespace os_internal

using namespace os_internal;

void os_platform_hooks_set(const OsPlatformHooks& hooks) { g_hooks = hooks; }

void os_tick_source_set(port::TickSource* source) { g_tick_source = source; }

void os_task_table_set(const OsTaskTable& table) { g_table = table; }

void os_task_entry_set(std::uint8_t task, OsTaskEntry entry) {
  if (task < OS_MAX_TASKS) g_table[task].entry = entry ? entry : static_cast<OsTaskEntry>(no_op);
}

const OsTaskTable& os_task_table() { return g_table; }

std::size_t os_task_stack_bytes(std::uint16_t figure) {
  std::size_t scaled = std::size_t{figure} * OS_STACK_SCALE;
  return scaled < OS_STACK_MIN_BYTES ? OS_STACK_MIN_BYTES : scaled;
}

// Shell thread (the power-on entry's).
void os_platform_start() {
  if (g_kernel_started.load()) return;
  // The heap comes first: the flash, EEPROM and persistent memory start before the kernel.
  os_heap_init();
  g_os.pending_ms = 0;
  g_os.resched_pending = false;
  g_os.shutdown_requested = false;
  g_release = false;
  g_stop = false;
  g_idle_boosted = false;
  g_idle_hook_busy = false;
  g_power_up_done = false;
  tick_init();
  if (!g_tick_source) {
    g_own_tick_source = std::make_unique<port::RealTickSource>(OS_TICK_BATCH);
    g_tick_source = g_own_tick_source.get();
  }
  g_tick_source->start(std::chrono::milliseconds(1), [](std::uint32_t) { tick_callback(); });
  g_fiber_thread = std::thread(fiber_thread_main);
  for (auto& record : g_os.fiber) record = OsFiberRecord{};
  if (g_hooks.testsound_on) g_hooks.testsound_on();
  g_shutting_down = 0;
  g_kernel_started = true;
}

// Shell thread (the power-on entry's), before the fiber thread runs anything.
void os_kernel_start() {
  if (!g_kernel_started.load() || g_release) return;
  int_disable();
  g_os.resched_pending = false;
  for (std::uint8_t i = 0; i < OS_MAX_TASKS; ++i) {
    OsTcb& tcb = g_os.tcb[i];
    tcb = OsTcb{};
    tcb.context = &g_os.fiber[i];
    tcb.priority = g_table[i].priority;
    tcb.state = OS_TASK_DORMANT;
    tcb.index = i;
    OsFiberRecord& record = g_os.fiber[i];
    record.entry = g_table[i].entry;
    record.running = false;
    record.fiber = std::make_unique<port::Fiber>([i] { task_start(i); },
                                                 os_task_stack_bytes(g_table[i].stack));
  }
  g_os.ready = OsTcbList{};
  g_os.tcb[0].state = OS_TASK_RUNNING;
  ring_init(g_table);
  timer_init();
  sem_init();
  g_os.kernel_running = true;
  g_os.current = 0;
  g_os.pending_ms = 0;
  int_enable();
  {
    std::lock_guard<std::mutex> lock(g_start_mutex);
    g_release = true;
  }
  g_start_cv.notify_all();
}

// Shell thread (the stop sequence); the fiber thread itself does the saving.
void os_shutdown() {
  if (!g_kernel_started.load()) {
    if (g_hooks.testsound_off) g_hooks.testsound_off();
    return;
  }
  if (tl_fiber_thread) {
    report_error("os_shutdown called from a phone task");
    return;
  }
  if (g_hooks.java_started && g_hooks.java_started()) {
    {
      OsIntLevelScope level;
      if (g_hooks.java_stop_request) g_hooks.java_stop_request();
    }
    for (int i = 0; i < 3000 && g_hooks.java_started(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (g_hooks.java_started()) {
      OsIntLevelScope level;
      if (g_hooks.java_ui_force_stop) g_hooks.java_ui_force_stop();
    }
  }
  while (g_hooks.pmm_busy && g_hooks.pmm_busy())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

  bool released;
  {
    std::lock_guard<std::mutex> lock(g_start_mutex);
    released = g_release;
    g_stop = true;
  }
  if (released) {
    g_os.shutdown_requested = true;
    wake_fiber_thread();
  } else {
    // No task ever ran: the saving happens here, with nothing else touching the phone.
    g_start_cv.notify_all();
    if (g_hooks.flash_lock_final) g_hooks.flash_lock_final();
    g_tick_source->stop();
    if (g_hooks.testsound_off) g_hooks.testsound_off();
    g_shutting_down = 1;
    if (g_hooks.flash_pages_save) g_hooks.flash_pages_save();
    if (g_hooks.flag_block_save) g_hooks.flag_block_save();
    if (g_hooks.sim_image_save) g_hooks.sim_image_save();
  }
  if (g_fiber_thread.joinable()) g_fiber_thread.join();
  g_tick_source->stop();
  if (g_own_tick_source) {
    g_own_tick_source.reset();
    g_tick_source = nullptr;
  }
  PhoneHeapDestroy();
  if (g_hooks.hw_sim_close) g_hooks.hw_sim_close();
  std::this_thread::yield();
  g_kernel_started = false;
}

void os_schedule() {
  if (!tl_fiber_thread) return;
  int_disable();
  g_os.resched_pending = false;
  for (;;) {
    OsTcb& cur = g_os.tcb[g_os.current];
    if (!g_os.ready.head) {
      if (cur.state == OS_TASK_RUNNING || !g_os.kernel_running) break;
      // Blocked with nothing ready (no idle task): wait for an interrupt or a post.
      int_enable();
      idle_wait();
      drain();
      int_disable();
      g_os.resched_pending = false;
      continue;
    }
    if (cur.state >= OS_TASK_BLOCKED) {
      switch_fiber(cur, *list_pop(g_os.ready));
      break;
    }
    if (cur.state == OS_TASK_READY) {
      list_remove(cur);
      cur.state = OS_TASK_RUNNING;
      if (!g_os.ready.head) break;
    }
    if (g_os.ready.head->priority <= cur.priority) {
      if (g_os.int_level.load() != 0) {
        // A running task is not switched at a raised level; its next kernel call does it.
        g_os.resched_pending = true;
        break;
      }
      OsTcb& next = *list_pop(g_os.ready);
      cur.state = OS_TASK_READY;
      list_insert(g_os.ready, cur);
      switch_fiber(cur, next);
    }
    break;
  }
  int_enable();
}

std::uint16_t os_sched_point() {
  preempt();
  return 0;
}

void os_task_resume(std::uint8_t task) {
  preempt();
  if (task >= OS_MAX_TASKS) return;
  int_disable();
  if (!g_os.kernel_running || g_os.tcb[task].state != OS_TASK_DORMANT) {
    int_enable();
    return;
  }
  make_ready(g_os.tcb[task]);
  int_enable();
  if (tl_fiber_thread && g_os.int_level.load() == 0)
    os_schedule();
  else
    mark_reschedule();
}

void os_task_suspend(std::uint8_t task) {
  preempt();
  if (task >= OS_MAX_TASKS) return;
  int_disable();
  if (!g_os.kernel_running) {
    int_enable();
    return;
  }
  OsTcb& tcb = g_os.tcb[task];
  if (tcb.state == OS_TASK_READY || tcb.state == OS_TASK_BLOCKED) list_remove(tcb);
  tcb.state = OS_TASK_DORMANT;
  int_enable();
  if (tl_fiber_thread)
    os_schedule();
  else
    mark_reschedule();
}

// Fiber thread, idle task (and the power-up's PC-link wait).
void os_idle_hook() {
  preempt();
  if (g_os.shutdown_requested.load() && g_os.current == 0) shutdown_run();
  if (!g_power_up_done.load() && g_kernel_started.load() && !g_idle_hook_busy &&
      g_hooks.power_up_ready && g_hooks.power_up_ready()) {
    g_idle_hook_busy = true;
    if (g_hooks.phone_power_up) g_hooks.phone_power_up();
    g_idle_hook_busy = false;
    g_power_up_done = true;
  }
  idle_wait();
  drain();
  if (g_os.shutdown_requested.load() && g_os.current == 0) shutdown_run();
}

void os_int_lock() {
  if (tl_depth == 0) {
    tl_enabled_on_entry = !tl_disabled;
    if (tl_enabled_on_entry) int_disable();
  }
  ++tl_depth;
}

void os_int_unlock() {
  if (tl_depth <= 0) return;
  if (--tl_depth == 0 && tl_enabled_on_entry) int_enable();
}

void os_int_level_raise() { (tl_fiber_thread ? g_os.int_level : g_os.foreign_level).fetch_add(1); }

void os_int_level_lower() {
  std::atomic<int>& level = tl_fiber_thread ? g_os.int_level : g_os.foreign_level;
  if (level.fetch_sub(1) <= 0) level.fetch_add(1);  // an unbalanced lower stays at 0
}

int os_int_level() { return g_os.int_level.load() + g_os.foreign_level.load(); }

void os_interrupt_call(OsInterruptHandler fn, std::uintptr_t arg) {
  if (!fn) return;
  if (tl_fiber_thread) {
    run_interrupt(fn, arg);
    return;
  }
  std::unique_lock<std::mutex> lock(g_irq_mutex);
  if (!g_irq_accepting) {
    // No fiber thread takes interrupts: run here, serialised with other such calls.
    run_interrupt(fn, arg);
    return;
  }
  IrqItem item{fn, arg, false, nullptr};
  if (g_irq_tail)
    g_irq_tail->next = &item;
  else
    g_irq_head = &item;
  g_irq_tail = &item;
  g_os.irq_pending = true;
  lock.unlock();
  wake_fiber_thread();
  lock.lock();
  g_irq_cv.wait(lock, [&item] { return item.done; });
}

std::uint8_t os_current_task() { return g_os.current; }

std::uint8_t os_task_state(std::uint8_t task) {
  if (task >= OS_MAX_TASKS) return 0;
  if (tl_disabled) return g_os.tcb[task].state;
  std::lock_guard<std::mutex> lock(g_kernel_mutex);
  return g_os.tcb[task].state;
}

bool os_kernel_started() { return g_kernel_started.load(); }
bool os_shutting_down() { return g_shutting_down.load() != 0; }
bool os_power_up_done() { return g_power_up_done.load(); }
bool os_on_fiber_thread() { return tl_fiber_thread; }

bool os_quiescent_wait(unsigned timeout_ms) {
  if (tl_fiber_thread) return false;
  std::unique_lock<std::mutex> lock(g_wake_mutex);
  return g_quiet_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [] { return g_in_idle && !wake_pending(); });
}
