// The OS simulation's mailboxes: bounded rings of message references, read newest-priority
// first, written from any thread and read by the one task that owns each mailbox, which
// blocks with a time-out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/esim/esim_types.h"

constexpr std::size_t kMaxMailboxes = 130;
constexpr std::size_t kMailboxEntries = 200;
constexpr std::uint32_t kMailboxType = 1;
// A reference of this value was never a message: reading one is reported.
constexpr std::uintptr_t kInvalidMessageLocation = 192;

void esim_mbox_set_handle_base(EsimHandle base);

EsimStatus OSMboxCreate(const char* name, std::uint32_t type, EsimHandle* handle);
EsimStatus OSMboxWrite(EsimHandle handle, std::uintptr_t message, std::uint16_t length, std::uint16_t priority);
// 0, 1 when the ring is full (nothing is stored), 4 for an unknown handle or a stopped
// simulation.
EsimStatus InternalMboxWrite(EsimHandle handle, std::uintptr_t message, std::uint16_t length,
                             std::uint16_t priority, std::uint8_t sender, std::uint16_t extra);
// Waits up to timeout_ms (kEsimInfinite: no limit) for a message; 7 on time-out, 4 for an
// unknown handle or once the simulation stops (a task thread leaves instead). Any out may be null.
EsimStatus OSMboxRead(EsimHandle handle, std::uint32_t timeout_ms, std::uintptr_t* message, std::uint16_t* length,
                      std::uint32_t* time, std::uint16_t* priority, std::uint8_t* sender, std::uint16_t* extra);

std::size_t esim_mbox_count();
// The handle of the mailbox of that name, 0 when there is none.
EsimHandle esim_mbox_find(const char* name);
// Pending messages of a mailbox (tests and the status window); 0 for an unknown handle.
std::size_t esim_mbox_pending(EsimHandle handle);
// Wakes every waiting reader (the simulation stops).
void esim_mbox_wake_all();
// Tests: no mailboxes.
void esim_mbox_reset();
