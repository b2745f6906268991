// The phone kernel's tasks: 16 task slots, each a fiber on the one phone fiber thread. Only
// one task runs at a time and a switch happens only inside a kernel call. Interrupts (the
// tick, key interrupts queued by shell threads) run on the fiber thread at the preemption
// point every kernel call passes, so task code is never torn.
//
// Threads: "fiber thread" calls are for phone task code; "any thread" calls are safe from
// shell threads too. Kernel calls never fail loudly: bad numbers are ignored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/kernel/os_config.h"

namespace port {
class TickSource;
}

// A task's entry: takes nothing and never returns.
using OsTaskEntry = void (*)();

// An empty routine: the entry of the never-started tasks and of disabled hooks.
inline void no_op() {}
template <typename... Args>
void no_op(Args...) {}

// One row of the task table.
struct OsTaskConfig {
  OsTaskEntry entry;
  std::uint16_t stack;        // the handset's stack figure in bytes (the fiber gets more)
  std::uint8_t priority;      // lower value = more urgent; 255 for the idle task
  std::uint8_t ring;          // normal ring size in entries (capacity size - 1; below 2: none)
  std::uint8_t urgent_ring;   // urgent ring size, same rule
  std::uint8_t start;         // non-zero: the normal ring holds OS_MSG_START at kernel start
};
using OsTaskTable = std::array<OsTaskConfig, OS_MAX_TASKS>;

// The handset's table, every entry no_op; the layers above fill in their entries.
const OsTaskTable& os_task_table_default();
// The table os_kernel_start will use: the default until changed. Not after os_kernel_start.
void os_task_table_set(const OsTaskTable& table);
void os_task_entry_set(std::uint8_t task, OsTaskEntry entry);
const OsTaskTable& os_task_table();
// Stack bytes a task's fiber gets for a table figure.
std::size_t os_task_stack_bytes(std::uint16_t figure);

// What the kernel calls in the layers above it; each unset hook does nothing (or answers 0).
// The upper layers fill these in at start-up, before os_platform_start.
struct OsPlatformHooks {
  // Runs a task's entry, turning a fault that escapes it into the emulator's error report.
  // Must let the fiber library's unwinding exception through (fibers are unwound at shutdown).
  void (*run_guarded)(OsTaskEntry entry) = nullptr;
  void (*testsound_on)() = nullptr;
  void (*testsound_off)() = nullptr;
  // Keyboard driver state, read on the fiber thread: the power-on flag (POWER released; the
  // tick does nothing while it is 0, and runs when the hook is unset), and whether the power
  // word is 2 with the power-on flag 1 (the idle hook's condition for the power-up).
  bool (*power_on_flag)() = nullptr;
  bool (*power_up_ready)() = nullptr;
  void (*phone_power_up)() = nullptr;   // fiber thread, idle task
  // The clock controller (register writes), the clock's seconds counter, its roll-over entry
  // (kind 1 second, 2 minute, 4 day) and its alarm entry; fiber thread, interrupt level.
  void (*rtc_reg_write)(std::uint16_t id, std::uint8_t value) = nullptr;
  void (*rtc_second_advance)() = nullptr;
  void (*rtc_rollover)(std::uint8_t kind) = nullptr;
  void (*rtc_alarm)() = nullptr;
  // The simulated hardware timer behind the stopwatch and charge-unit counters, once per
  // kernel tick; fiber thread, interrupt level.
  void (*hw_timer_tick)() = nullptr;
  // Shutdown, shell thread: the Java side (started flag, ask to end, force down) and the
  // persistent-memory busy byte.
  bool (*java_started)() = nullptr;
  void (*java_stop_request)() = nullptr;
  void (*java_ui_force_stop)() = nullptr;
  bool (*pmm_busy)() = nullptr;
  // Shutdown, fiber thread (idle task): the flash lock taken for good (takes semaphore 5),
  // then the flash pages, the clock's flag block and the SIM's working image saved. The SIM's
  // phonebook, messages and codes reach its file only there or at a power-down: an exit that
  // skipped it would lose them.
  void (*flash_lock_final)() = nullptr;
  void (*flash_pages_save)() = nullptr;
  void (*flag_block_save)() = nullptr;
  void (*sim_image_save)() = nullptr;
  // Shutdown, shell thread, after the fiber thread ended: the simulated hardware stops.
  void (*hw_sim_close)() = nullptr;
  // A fatal report ("Switch to same task as own one"); EmulatorError in the shell.
  void (*emulator_error)(const char* text) = nullptr;
};
void os_platform_hooks_set(const OsPlatformHooks& hooks);

// The tick's source; the default is a real 1 ms source. Set before os_platform_start; the
// kernel does not own it.
void os_tick_source_set(port::TickSource* source);

// Power-on, on the starting (shell) thread: creates the phone heap, starts the tick and the
// fiber thread, which waits for os_kernel_start.
void os_platform_start();
// Creates tasks, rings, timers and semaphores and lets the fiber thread run task 0.
void os_kernel_start();
// Stops the phone side cooperatively (any thread but the fiber thread): waits for a MIDlet
// and the persistent memory, lets the idle task save state and end the fiber thread, joins
// it and destroys the heap. Nothing before os_platform_start but the test sound switch.
void os_shutdown();

// Fiber thread.
void os_task_resume(std::uint8_t task);
void os_task_suspend(std::uint8_t task);
void os_schedule();
std::uint16_t os_sched_point();
void os_idle_hook();  // one step of the idle task: power-up once, then wait for work

// Critical section against interrupts and other threads: holding the kernel lock. Nested;
// any thread.
void os_int_lock();
void os_int_unlock();

// The interrupt level, raised around work that must not be interleaved (any thread,
// atomically): while it is raised the tick skips. Raised on the fiber thread, no kernel call
// switches tasks and a post that readies a task only marks a reschedule; a shell thread's
// posts only ever mark one, so its level holds back no switch.
void os_int_level_raise();
void os_int_level_lower();
int os_int_level();
class OsIntLevelScope {
 public:
  OsIntLevelScope() { os_int_level_raise(); }
  ~OsIntLevelScope() { os_int_level_lower(); }
  OsIntLevelScope(const OsIntLevelScope&) = delete;
  OsIntLevelScope& operator=(const OsIntLevelScope&) = delete;
};

// Runs fn(arg) as a simulated interrupt on the fiber thread. From another thread the call is
// queued and returns once it has run; while the fiber thread takes no interrupts (before the
// kernel runs, after shutdown) it runs on the calling thread at raised level.
using OsInterruptHandler = void (*)(std::uintptr_t arg);
void os_interrupt_call(OsInterruptHandler fn, std::uintptr_t arg);

// Kernel state for the layers above and for tests. Any thread.
std::uint8_t os_current_task();
std::uint8_t os_task_state(std::uint8_t task);  // 1 running .. 5 dormant; 0 bad number
bool os_kernel_started();                        // os_platform_start .. end of os_shutdown
bool os_shutting_down();                         // read by the flash emulation
bool os_power_up_done();
bool os_on_fiber_thread();

// Blocks the calling thread (not the fiber thread) until the fiber thread waits in an idle
// pass with nothing left to do; false after the time-out. For tests and benchmarks.
bool os_quiescent_wait(unsigned timeout_ms = 5000);

// Task states.
inline constexpr std::uint8_t OS_TASK_RUNNING = 1;
inline constexpr std::uint8_t OS_TASK_READY = 2;
inline constexpr std::uint8_t OS_TASK_BLOCKED = 3;
inline constexpr std::uint8_t OS_TASK_WAITING = 4;
inline constexpr std::uint8_t OS_TASK_DORMANT = 5;
