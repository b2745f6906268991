// Test harness for the kernel tests: a kernel on a stepped tick with a test task table.
// Each test task logs what it receives; a message may instead be a command (a function the
// test thread hands over), which the task runs in its own context.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_sem.h"
#include "platform/kernel/os_task.h"
#include "platform/kernel/os_tick.h"
#include "platform/kernel/os_timer.h"
#include "port/tick_source.h"

namespace os_test {

struct LogEntry {
  std::uint8_t task;
  OsMessage message;
  std::uint64_t tick;
  bool operator==(const LogEntry&) const = default;
};

inline constexpr OsMessage kStarted = 1;  // logged by a task when it first runs

struct Harness {
  std::mutex mutex;
  std::vector<LogEntry> log;
  std::set<const void*> commands;
  std::array<std::function<void()>, OS_MAX_TASKS> scripts;
  std::atomic<bool> power_on{true};
  std::vector<std::string> heap_errors;
};
inline Harness& harness() {
  static Harness h;
  return h;
}

// Fiber thread.
inline void note(std::uint8_t task, OsMessage m) {
  std::lock_guard<std::mutex> lock(harness().mutex);
  harness().log.push_back({task, m, os_tick_count()});
}

// A task's body: its script if the test gave one, else the log-and-command loop.
template <int N>
void task_body() {
  auto& h = harness();
  if (N == 0) {
    if (h.scripts[0]) h.scripts[0]();
    for (;;) {
      os_idle_hook();
      os_sched_point();
    }
  }
  if (h.scripts[N]) {
    h.scripts[N]();
    return;
  }
  note(N, kStarted);
  for (;;) {
    OsMessage m = os_msg_receive();
    const std::function<void()>* command = nullptr;
    {
      std::lock_guard<std::mutex> lock(h.mutex);
      auto* p = reinterpret_cast<const void*>(m);
      if (h.commands.count(p)) command = static_cast<const std::function<void()>*>(p);
    }
    if (command)
      (*command)();
    else
      note(N, m);
  }
}

template <std::size_t... I>
constexpr std::array<OsTaskEntry, OS_MAX_TASKS> make_entries(std::index_sequence<I...>) {
  return {&task_body<I>...};
}
inline constexpr auto kEntries = make_entries(std::make_index_sequence<OS_MAX_TASKS>{});

// A table of test tasks: priority 50 + task number, rings of 10 and 5, no start message.
inline OsTaskTable test_table() {
  OsTaskTable t{};
  for (std::size_t i = 0; i < OS_MAX_TASKS; ++i)
    t[i] = {kEntries[i], 8000, static_cast<std::uint8_t>(50 + i), 10, 5, 0};
  t[0].priority = 255;
  t[0].ring = 2;
  t[0].urgent_ring = 0;
  return t;
}

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& h = harness();
    h.log.clear();
    h.commands.clear();
    h.scripts = {};
    h.power_on = true;
    h.heap_errors.clear();
    PhoneHeapSetErrorHook([](const char* text) {
      std::lock_guard<std::mutex> lock(harness().mutex);
      harness().heap_errors.push_back(text);
    });
    hooks_.power_on_flag = [] { return harness().power_on.load(); };
    table_ = test_table();
  }

  void TearDown() override {
    if (os_kernel_started()) os_shutdown();
    os_platform_hooks_set({});
    os_tick_source_set(nullptr);
    os_task_table_set(os_task_table_default());
    os_speed_set(OS_SPEED_DEFAULT);
    PhoneHeapSetErrorHook(nullptr);
  }

  // Starts the kernel; the idle task then resumes the tasks named.
  void start(std::vector<std::uint8_t> resume = {}) {
    auto& h = harness();
    auto user_boot = h.scripts[0];
    h.scripts[0] = [resume, user_boot] {
      if (user_boot) user_boot();
      for (std::uint8_t t : resume) os_task_resume(t);
    };
    os_platform_hooks_set(hooks_);
    os_task_table_set(table_);
    os_tick_source_set(&ticks_);
    os_platform_start();
    os_kernel_start();
    ASSERT_TRUE(os_quiescent_wait());
  }

  // Runs fn in task's context and waits until the kernel is idle again.
  void run_in(std::uint8_t task, std::function<void()> fn, bool urgent = false) {
    post_command(task, std::move(fn), urgent);
    ASSERT_TRUE(os_quiescent_wait());
  }
  void post_command(std::uint8_t task, std::function<void()> fn, bool urgent = false) {
    auto holder = std::make_unique<std::function<void()>>(std::move(fn));
    const void* p = holder.get();
    {
      std::lock_guard<std::mutex> lock(harness().mutex);
      harness().commands.insert(p);
    }
    OsMessage m = reinterpret_cast<OsMessage>(p);
    ASSERT_EQ(urgent ? os_msg_send_urgent(task, m) : os_msg_send(task, m), 1);
    held_.push_back(std::move(holder));
  }

  // Kernel ticks, one at a time, each run to the end before the next.
  void tick(unsigned n = 1) {
    for (unsigned i = 0; i < n; ++i) {
      ticks_.step(static_cast<std::uint32_t>(ms_per_tick_));
      ms_per_tick_ = os_speed();
      ASSERT_TRUE(os_quiescent_wait());
    }
  }

  std::vector<LogEntry> log() {
    std::lock_guard<std::mutex> lock(harness().mutex);
    return harness().log;
  }
  // The messages one task logged, in order.
  std::vector<OsMessage> received(std::uint8_t task) {
    std::vector<OsMessage> out;
    for (const LogEntry& e : log())
      if (e.task == task && e.message != kStarted) out.push_back(e.message);
    return out;
  }

  OsPlatformHooks hooks_;
  OsTaskTable table_;
  port::SteppedTickSource ticks_;
  int ms_per_tick_ = OS_PHONE_MS_PER_TICK;  // the countdown starts at 24 whatever the speed
  std::vector<std::unique_ptr<std::function<void()>>> held_;
};

}  // namespace os_test
