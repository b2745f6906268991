// Every tunable of the phone kernel, with its default and why it has that value.
// Limits that the handset's own tables fix (task count, ring pool, timer ids) are not
// tunables: changing them breaks the task and timer tables, and the checks below say so.
#pragma once

#include <cstddef>
#include <cstdint>

// Task slots. The task table, the timer owners and every `os_msg_send` caller number tasks
// 0..15; the table in os_task_table.cpp has exactly this many rows.
#define OS_MAX_TASKS 16

// Entries of the one ring pool from which every task's normal and urgent ring is carved at
// kernel start. The handset's table uses 433 of them; a custom table (tests) may use at most
// this many, and os_kernel_start reports "Ring pool exhausted - increase OS_RING_POOL_ENTRIES".
#define OS_RING_POOL_ENTRIES 435

// Kernel timers, with fixed ids 0..162 (os_timer_table.cpp has one row per id).
#define OS_MAX_TIMERS 163

// Kernel semaphores, numbered 0..15.
#define OS_MAX_SEMAPHORES 16

// The emulated speed: real milliseconds per kernel tick. 24 is real time (a tick stands for
// 24 ms of phone time); a stored value outside the range is clamped into it.
#define OS_SPEED_DEFAULT 24
#define OS_SPEED_MIN 1
#define OS_SPEED_MAX 48

// Phone milliseconds per kernel tick, whatever the speed.
#define OS_PHONE_MS_PER_TICK 24

// Milliseconds of the 1 ms tick delivered per wake-up of the tick thread. Each is still its
// own callback with its own skip rules; batching only saves wake-ups, so an idle handset costs
// little. At most 8, so the kernel tick (24 ms at the default speed) is never delayed by much.
#define OS_TICK_BATCH 4

// Fiber stacks. The table's figures were sized for a 32-bit handset; x86-64 frames are about
// twice as large and the sanitizers add red zones, and the Java task hosts the virtual
// machine's interpreter. Each fiber gets max(figure x OS_STACK_SCALE, OS_STACK_MIN_BYTES),
// with a guard page below it. Stacks are reserved, not committed, so generosity is cheap.
#define OS_STACK_SCALE 16
#define OS_STACK_MIN_BYTES (512u * 1024u)

// The longest an idle pass waits for something to happen (a post, an interrupt, a kernel tick)
// before it returns to the idle task anyway, so that polls in the idle loop still run.
#define OS_IDLE_WAIT_MAX_MS 100

// Largest request os_mem_alloc passes to the phone heap. A size whose rounding would wrap is
// refused; so is one far beyond any heap the handset could have, which the waiting allocation
// could otherwise wait for forever.
#define OS_MEM_MAX_REQUEST (std::size_t{1} << 30)

// Trace records carry at most this many payload bytes; longer payloads are cut.
#define OS_TRACE_MAX_PAYLOAD 180

#if OS_MAX_TASKS != 16
#error "OS_MAX_TASKS must stay 16: the task and timer tables are numbered for 16 slots"
#endif
#if OS_MAX_TIMERS != 163
#error "OS_MAX_TIMERS must stay 163: os_timer_table.cpp has one row per timer id"
#endif
#if OS_RING_POOL_ENTRIES < 433 || OS_RING_POOL_ENTRIES > 65535
#error "OS_RING_POOL_ENTRIES: the task table needs 433 entries; set 433..65535"
#endif
#if OS_SPEED_MIN < 1 || OS_SPEED_MAX > 32767 || OS_SPEED_DEFAULT < OS_SPEED_MIN || OS_SPEED_DEFAULT > OS_SPEED_MAX
#error "OS_SPEED_*: need 1 <= OS_SPEED_MIN <= OS_SPEED_DEFAULT <= OS_SPEED_MAX <= 32767"
#endif
#if OS_TICK_BATCH < 1 || OS_TICK_BATCH > 8
#error "OS_TICK_BATCH: set 1..8 milliseconds per tick-thread wake-up"
#endif
#if OS_STACK_SCALE < 1
#error "OS_STACK_SCALE must be at least 1"
#endif
#if OS_TRACE_MAX_PAYLOAD > 255
#error "OS_TRACE_MAX_PAYLOAD must fit the record's one-byte length field (at most 255)"
#endif
