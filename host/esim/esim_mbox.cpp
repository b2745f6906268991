#include "host/esim/esim_mbox.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "host/esim/esim_stop.h"
#include "host/esim/esim_task.h"
#include "host/services/emulator_report.h"
#include "host/services/esim_trace.h"

namespace {
struct MailboxEntry {
  std::uintptr_t message = 0;
  std::uint16_t length = 0;
  std::uint8_t sender = 0;
  std::uint16_t priority = 0;
  std::uint32_t time = 0;
  std::uint16_t extra = 0;
  std::uint8_t read_mark = 0;
};

struct CMailbox {
  std::string name;
  std::uint32_t type = 0;
  // Guards the ring, its indexes and count. The condition wakes the reader: the emptiness
  // test and the wait happen under the mutex, so no write between them is lost.
  std::mutex mutex;
  std::condition_variable written;
  std::size_t read = 0;
  std::size_t write = 0;
  std::size_t count = 0;
  std::array<MailboxEntry, kMailboxEntries> ring{};
};

std::array<CMailbox, kMaxMailboxes> g_mailboxes;
std::atomic<std::size_t> g_count{0};
std::atomic<EsimHandle> g_base{1};

CMailbox* mailbox_of(EsimHandle handle) {
  const EsimHandle base = g_base;
  if (handle < base) return nullptr;
  const std::size_t index = handle - base;
  return index < g_count ? &g_mailboxes[index] : nullptr;
}

std::size_t prev(std::size_t i) { return (i + kMailboxEntries - 1) % kMailboxEntries; }
}  // namespace

void esim_mbox_set_handle_base(EsimHandle base) { g_base = base; }

EsimStatus OSMboxCreate(const char* name, std::uint32_t type, EsimHandle* handle) {
  const std::size_t index = g_count;
  if (index >= kMaxMailboxes) {
    EmulatorError("Too Many Mailboxes");
    return ESIM_INVALID_HANDLE;
  }
  if (type != kMailboxType) EmulatorError("unsupported mailbox type %d", static_cast<int>(type));
  CMailbox& m = g_mailboxes[index];
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.name = name ? name : "";
    m.type = type;
    m.read = m.write = m.count = 0;
  }
  g_count = index + 1;
  const EsimHandle h = static_cast<EsimHandle>(index + g_base);
  if (handle) *handle = h;
  EsimTrace("OSMboxCreate: Name=%s, Type=%d, Handle=%d", m.name.c_str(), static_cast<int>(type), h);
  std::this_thread::yield();
  return ESIM_OK;
}

EsimStatus OSMboxWrite(EsimHandle handle, std::uintptr_t message, std::uint16_t length, std::uint16_t priority) {
  return InternalMboxWrite(handle, message, length, priority, 0, 0);
}

EsimStatus InternalMboxWrite(EsimHandle handle, std::uintptr_t message, std::uint16_t length,
                             std::uint16_t priority, std::uint8_t sender, std::uint16_t extra) {
  CMailbox* m = mailbox_of(handle);
  if (!m) {
    EsimTrace("*** InternalMboxWrite: Unknown Handle=%d", handle);
    return ESIM_INVALID_HANDLE;
  }
  std::uint32_t now = 0;
  OSQueryCurrentTime(&now);
  {
    std::lock_guard<std::mutex> lock(m->mutex);
    if (m->count == kMailboxEntries) return ESIM_MBOX_FULL;
    // Step back over pending entries of lower priority, newest first; equal priorities keep
    // their order of arrival.
    std::size_t slot = m->write;
    std::size_t passed = 0;
    while (passed < m->count && m->ring[prev(slot)].priority < priority) {
      slot = prev(slot);
      ++passed;
    }
    // Move the passed entries one place on, newest first.
    for (std::size_t i = 0, to = m->write; i < passed; ++i) {
      const std::size_t from = prev(to);
      m->ring[to] = m->ring[from];
      to = from;
    }
    m->ring[slot] = MailboxEntry{message, length, sender, priority, now, extra, 0};
    ++m->count;
    m->write = (m->write + 1) % kMailboxEntries;
  }
  m->written.notify_all();
  std::this_thread::yield();
  esim_task_leave_if_stopping();
  return ESIM_OK;
}

EsimStatus OSMboxRead(EsimHandle handle, std::uint32_t timeout_ms, std::uintptr_t* message, std::uint16_t* length,
                      std::uint32_t* time, std::uint16_t* priority, std::uint8_t* sender, std::uint16_t* extra) {
  CMailbox* m = mailbox_of(handle);
  if (!m) {
    EsimTrace("*** OSMboxRead: Unknown Handle=%d", handle);
    return ESIM_INVALID_HANDLE;
  }
  EsimTrace("OSMboxRead: Name=%s, Handle=%d, TimeToWait=%d", m->name.c_str(), handle, static_cast<int>(timeout_ms));
  MailboxEntry e;
  std::size_t location;
  std::size_t count;
  {
    std::unique_lock<std::mutex> lock(m->mutex);
    auto ready = [m] { return m->count > 0 || esim_stopping(); };
    if (timeout_ms == kEsimInfinite)
      m->written.wait(lock, ready);
    else if (!m->written.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready))
      return ESIM_TIMEOUT;
    if (esim_stopping()) {
      lock.unlock();
      esim_task_leave_if_stopping();
      return ESIM_INVALID_HANDLE;
    }
    location = m->read;
    m->ring[location].read_mark = 1;
    e = m->ring[location];
    m->read = (m->read + 1) % kMailboxEntries;
    count = --m->count;
  }
  if (e.message == kInvalidMessageLocation) EmulatorError("CMailbox::Read() - Invalid Message location");
  if (message) *message = e.message;
  if (length) *length = e.length;
  if (time) *time = e.time;
  if (priority) *priority = e.priority;
  if (sender) *sender = e.sender;
  if (extra) *extra = e.extra;
  EsimTrace("OSMboxRead - Message read: Name=%s, Handle=%d, Location=%d, Length=%d, Count=%d", m->name.c_str(),
            handle, static_cast<int>(location), e.length, static_cast<int>(count));
  return ESIM_OK;
}

std::size_t esim_mbox_count() { return g_count; }

EsimHandle esim_mbox_find(const char* name) {
  if (!name) return 0;
  const std::size_t n = g_count;
  for (std::size_t i = 0; i < n; ++i) {
    std::lock_guard<std::mutex> lock(g_mailboxes[i].mutex);
    if (g_mailboxes[i].name == name) return static_cast<EsimHandle>(i + g_base);
  }
  return 0;
}

std::size_t esim_mbox_pending(EsimHandle handle) {
  CMailbox* m = mailbox_of(handle);
  if (!m) return 0;
  std::lock_guard<std::mutex> lock(m->mutex);
  return m->count;
}

void esim_mbox_wake_all() {
  const std::size_t n = g_count;
  for (std::size_t i = 0; i < n; ++i) {
    // Taking the mutex orders the wake-up after a reader's test of the stop flag.
    { std::lock_guard<std::mutex> lock(g_mailboxes[i].mutex); }
    g_mailboxes[i].written.notify_all();
  }
}

void esim_mbox_reset() {
  const std::size_t n = g_count;
  for (std::size_t i = 0; i < n; ++i) {
    std::lock_guard<std::mutex> lock(g_mailboxes[i].mutex);
    g_mailboxes[i].read = g_mailboxes[i].write = g_mailboxes[i].count = 0;
  }
  g_count = 0;
  g_base = 1;
}
