// Message rings: every task has a normal and an urgent ring of pointer-sized messages; a
// receive takes expired timers first, then urgent entries, then normal ones, each oldest
// first. A post never copies: one OsMessage travels.
#pragma once

#include <cstdint>

// A block from the phone heap (the receiver frees it) or a small code below OS_MSG_CODE_LIMIT
// (the start message, a timer's expiry code), or a timer's constant record, which
// os_mem_free ignores.
using OsMessage = std::uintptr_t;

inline constexpr OsMessage OS_MSG_START = 177;
inline constexpr OsMessage OS_MSG_CODE_LIMIT = 356;  // every code is below this

// Non-blocking posts: 1 when queued; 0 for a bad task, a task without that ring or a full
// ring (the sender keeps the block). Any thread; from a shell thread or an interrupt the
// receiver only runs at the fiber thread's next kernel call.
std::uint8_t os_msg_send(std::uint8_t task, OsMessage message);
std::uint8_t os_msg_send_urgent(std::uint8_t task, OsMessage message);
// Waiting posts: block the calling task while the ring is full (senders wake in priority
// order, equals in blocking order). Fiber thread; another thread retries until the post
// succeeds or the kernel stops. A bad task or a missing ring returns at once.
void os_msg_send_wait(std::uint8_t task, OsMessage message);
void os_msg_send_urgent_wait(std::uint8_t task, OsMessage message);
// The calling task's next message; blocks while there is none. Fiber thread.
OsMessage os_msg_receive();
// Expired timers + urgent + normal entries waiting for the calling task, modulo 256.
std::uint8_t os_msg_count();
// The calling task's next receive takes expired timers and urgent entries only.
void os_msg_urgent_only();

// For tests and the layers above: entries waiting in a task's rings (any thread).
unsigned os_msg_pending(std::uint8_t task, bool urgent);
