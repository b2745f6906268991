/*
 * Checks the kernel's task switching, interrupt delivery and shutdown by running it on a tick that
 * moves only when a test steps it. Most tests change the table, hooks or scripts before start(),
 * then run commands inside tasks and compare the log those tasks leave. run_in waits until the
 * kernel is idle again, so a test whose task stays busy uses post_command and goes on without
 * waiting. State shared with hooks and task code is held in statics, which outlive a test, so each
 * test resets what it uses.
 */
#include "platform/kernel/os_task.h"

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "platform/kernel/os_test_kernel.h"

namespace os_test {
namespace {

using ::testing::ElementsAre;

class TaskTest : public KernelTest {};

// Keeps the order in which tasks first ran. It goes by the message value alone, so a test that
// sent the value 1 as data would see it counted as a start.
std::vector<std::uint8_t> started_order(const std::vector<LogEntry>& log) {
  std::vector<std::uint8_t> out;
  for (const LogEntry& e : log)
    if (e.message == kStarted) out.push_back(e.task);
  return out;
}

TEST_F(TaskTest, AfterStartOnlyTheIdleTaskRunsAndStartMessagesWait) {
  OsTaskTable t = os_task_table_default();
  // The other slots keep no_op as their entry, so the idle task is the one slot with a real body
  // here, and nothing resumes the rest.
  t[0].entry = kEntries[0];
  table_ = t;
  start();
  EXPECT_EQ(os_current_task(), 0);
  EXPECT_EQ(os_task_state(0), OS_TASK_RUNNING);
  for (std::uint8_t i = 1; i < OS_MAX_TASKS; ++i) {
    EXPECT_EQ(os_task_state(i), OS_TASK_DORMANT) << int(i);
    // These are the rows of the default table whose start field is non-zero; each finds one start
    // message in its normal ring although its task is still dormant.
    const bool start_flag = i == 1 || i == 9 || i == 14 || i == 15;
    EXPECT_EQ(os_msg_pending(i, false), start_flag ? 1u : 0u) << int(i);
  }
  // Task 0's ring of size 2 holds exactly one message.
  EXPECT_EQ(os_msg_send(0, 300), 1);
  EXPECT_EQ(os_msg_send(0, 301), 0);
}

TEST_F(TaskTest, ReadyTasksRunByPriorityThenArrival) {
  // With the lowest value, task 1 keeps running through all five resumes, so the ready list is
  // complete before the first switch.
  table_[1].priority = 1;  // the controller outranks them all
  table_[2].priority = 30;
  table_[3].priority = 20;
  table_[4].priority = 30;
  table_[5].priority = 10;
  table_[6].priority = 20;
  start({1});
  run_in(1, [] {
    for (std::uint8_t t : {2, 3, 4, 5, 6}) os_task_resume(t);
  });
  // Priority 10 (task 5) comes first, then the two at 20, then the two at 30. Within a pair the
  // earlier resume wins: 3 before 6, 2 before 4.
  EXPECT_THAT(started_order(log()), ElementsAre(1, 5, 3, 6, 2, 4));
}

// Each millisecond of the tick marks a reschedule, so two busy tasks of equal priority take
// turns at their preemption points; without a tick the running one keeps the processor.
TEST_F(TaskTest, EqualPrioritiesTakeTurnsAtPreemptionPointsAfterATick) {
  table_[1].priority = 1;
  table_[2].priority = 40;
  table_[3].priority = 40;
  static std::atomic<int> last, spins_alone;
  last = 0;
  spins_alone = 0;
  for (int n : {2, 3}) {
    harness().scripts[n] = [n] {
      for (int i = 0; i < 3;) {
        // A task logs only if the other one logged last; otherwise it spins. The log can therefore
        // only alternate, and each task needs the other to run before its next entry.
        if (last != n) {
          note(static_cast<std::uint8_t>(n), 100 + i);
          last = n;
          ++i;
        } else {
          ++spins_alone;
        }
        os_sched_point();
      }
      // Waiting here keeps the script from returning, which a task entry must not do, and gives
      // the WAITING state that the polling loop below looks for.
      os_msg_receive();
    };
  }
  start({1});
  // run_in would time out here, because tasks 2 and 3 spin and the kernel does not become idle.
  post_command(1, [] {
    os_task_resume(2);
    os_task_resume(3);
  });
  while (spins_alone < 20000) std::this_thread::yield();
  EXPECT_THAT(received(3), ElementsAre());  // no tick yet: task 3 never ran
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(received(2).size() + received(3).size() == 6 && os_task_state(2) == OS_TASK_WAITING &&
           os_task_state(3) == OS_TASK_WAITING)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    // One millisecond is enough: tick_drain marks a reschedule for any drained time, even when the
    // countdown of 24 has not yet reached a kernel tick.
    ticks_.step(1);
    std::this_thread::yield();
  }
  ASSERT_TRUE(os_quiescent_wait());
  std::vector<std::uint8_t> order;
  for (const LogEntry& e : log())
    if (e.message != kStarted) order.push_back(e.task);
  EXPECT_THAT(order, ElementsAre(2, 3, 2, 3, 2, 3));
}

TEST_F(TaskTest, ResumeOfANonDormantTaskChangesNothing) {
  // Task 2 must outrank 3 and 6, so that both resumes are made before the resumed task could run.
  table_[2].priority = 1;
  start({2, 3});
  // Task 3 waits for a message; resuming it (twice) must not make it run again.
  run_in(2, [] {
    os_task_resume(3);
    os_task_resume(3);
    // Task 2 is the caller, so this covers resuming the running task as well.
    os_task_resume(2);
  });
  EXPECT_EQ(os_task_state(3), OS_TASK_WAITING);
  EXPECT_THAT(started_order(log()), ElementsAre(2, 3));
  // Resuming a dormant task twice makes it ready once: it starts once.
  run_in(2, [] {
    os_task_resume(6);
    os_task_resume(6);
  });
  EXPECT_THAT(started_order(log()), ElementsAre(2, 3, 6));
  EXPECT_EQ(os_task_state(6), OS_TASK_WAITING);
}

TEST_F(TaskTest, SuspendingTheRunningTaskReturnsOnlyAfterResume) {
  start({2, 3});
  run_in(2, [] {
    note(2, 500);
    // The switch away happens inside this call. Note 501 is logged only after task 3 resumes task
    // 2, which continues from here and does not start again.
    os_task_suspend(2);
    note(2, 501);
  });
  EXPECT_THAT(received(2), ElementsAre(500));
  EXPECT_EQ(os_task_state(2), OS_TASK_DORMANT);
  run_in(3, [] { os_task_resume(2); });
  EXPECT_THAT(received(2), ElementsAre(500, 501));
  // Bad numbers are ignored.
  run_in(3, [] {
    // 16 is the first number past the last slot, 15.
    os_task_resume(16);
    os_task_suspend(200);
  });
}

TEST_F(TaskTest, AReadyTaskSuspendedLeavesTheReadyList) {
  table_[2].priority = 1;
  start({2});
  run_in(2, [] {
    os_task_resume(3);  // ready, cannot run yet
    os_task_suspend(3);
  });
  // Had task 3 stayed in the ready list, it would have run and logged its start as soon as task 2
  // went back to waiting.
  EXPECT_EQ(os_task_state(3), OS_TASK_DORMANT);
  EXPECT_THAT(started_order(log()), ElementsAre(2));
}

// A busy low task; an interrupt from a shell thread readies a more urgent task, which must
// run inside the low task's very next kernel call.
TEST_F(TaskTest, TaskReadiedByAnInterruptRunsAtTheNextKernelCall) {
  table_[2].priority = 100;  // low
  table_[3].priority = 10;   // high
  static std::atomic<bool> spinning, irq_ran, stop;
  static std::atomic<int> calls_after_irq, seen_by_high;
  spinning = irq_ran = stop = false;
  calls_after_irq = 0;
  // -1 tells "task 3 never got the message" from the expected 0.
  seen_by_high = -1;
  harness().scripts[3] = [] {
    os_msg_receive();
    seen_by_high = calls_after_irq.load();
    // Ends the low task's loop; without it the kernel would not become idle and the wait below
    // would fail.
    stop = true;
    os_msg_receive();
  };
  start({3, 2});
  post_command(2, [] {
    spinning = true;
    while (!stop) {
      // The interrupt runs inside os_sched_point, so irq_ran turns true during that call. If the
      // switch to task 3 came even one call later, this line would have counted 1 first.
      if (irq_ran) ++calls_after_irq;
      os_sched_point();
    }
  });
  while (!spinning) std::this_thread::yield();
  os_interrupt_call(
      [](std::uintptr_t arg) {
        EXPECT_TRUE(os_on_fiber_thread());
        EXPECT_NE(os_int_level(), 0);
        irq_ran = true;
        EXPECT_EQ(os_msg_send(3, arg), 1);
      },
      42);
  EXPECT_TRUE(irq_ran);  // the poster returns once its interrupt ran
  ASSERT_TRUE(os_quiescent_wait());
  EXPECT_EQ(seen_by_high, 0);
}

TEST_F(TaskTest, PostAtRaisedLevelWakesOnlyAtTheNextKernelCall) {
  table_[2].priority = 100;
  table_[3].priority = 10;
  start({2, 3});
  run_in(2, [] {
    {
      OsIntLevelScope level;
      os_msg_send(3, 7);
      note(2, 600);  // still running: the post only marked a reschedule
    }
    // Leaving the scope lowers the level but the marked switch still needs a kernel call, so 7 is
    // logged between 600 and 601.
    os_sched_point();
    note(2, 601);
  });
  std::vector<std::pair<int, OsMessage>> order;
  for (const LogEntry& e : log())
    if (e.message != kStarted) order.emplace_back(e.task, e.message);
  EXPECT_THAT(order, ElementsAre(std::pair<int, OsMessage>{2, 600}, std::pair<int, OsMessage>{3, 7},
                                 std::pair<int, OsMessage>{2, 601}));
}

TEST_F(TaskTest, InterruptCallRunsOnTheCallerWhileNoKernelRuns) {
  static std::atomic<int> ran;
  ran = 0;
  // Without a fiber thread the handler has finished when the call returns, so the result can be
  // read at once.
  os_interrupt_call([](std::uintptr_t a) { ran = static_cast<int>(a); }, 5);
  EXPECT_EQ(ran, 5);
}

// Four shell threads post 100,000 blocks each to one task; every block arrives once, in
// each sender's order.
TEST_F(TaskTest, ForeignThreadsPostingToOneTaskLoseNothing) {
  constexpr int kThreads = 4;
  constexpr std::uint32_t kEach = 100000;
  table_[2].ring = 255;
  for (std::size_t i = 3; i < OS_MAX_TASKS; ++i) table_[i].ring = table_[i].urgent_ring = 0;
  // Needs no lock: only task 2 changes it while the kernel runs, and the test thread reads it
  // after the kernel is idle.
  static std::array<std::uint32_t, kThreads> next;
  static std::atomic<std::uint32_t> total, faults;
  next = {};
  total = faults = 0;
  struct Block {
    std::uint32_t thread;
    std::uint32_t seq;
  };
  harness().scripts[2] = [] {
    for (;;) {
      auto* b = reinterpret_cast<Block*>(os_msg_receive());
      if (b->thread >= kThreads || b->seq != next[b->thread]) ++faults;
      // Picks up from the block just seen, so one gap counts as one fault: expecting 5 and getting
      // 7 adds one, and 8 is expected next.
      if (b->thread < kThreads) next[b->thread] = b->seq + 1;
      // The block belongs to the receiver once its post succeeds; the sender does not touch it
      // again.
      os_mem_free(b);
      ++total;
    }
  };
  start({2});
  std::vector<std::thread> senders;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    senders.emplace_back([t] {
      for (std::uint32_t i = 0; i < kEach; ++i) {
        auto* b = static_cast<Block*>(os_mem_alloc(sizeof(Block)));
        ASSERT_NE(b, nullptr);
        *b = {t, i};
        // A full ring refuses the post and the same block is tried again, which keeps each
        // sender's order. The level raised here is a shell thread's, so it does not stop task 2
        // from emptying the ring meanwhile.
        OsIntLevelScope level;
        while (!os_msg_send(2, reinterpret_cast<OsMessage>(b))) std::this_thread::yield();
      }
    });
  }
  for (auto& s : senders) s.join();
  // Joined senders have only posted; the last blocks may still be in the ring.
  ASSERT_TRUE(os_quiescent_wait(60000));
  EXPECT_EQ(total, kThreads * kEach);
  EXPECT_EQ(faults, 0u);
  for (std::uint32_t n : next) EXPECT_EQ(n, kEach);
}

// Hooks add to this from both the shell and the fiber thread, hence the lock.
struct ShutdownLog {
  std::mutex mutex;
  std::vector<std::string> calls;
  void add(std::string s) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::move(s));
  }
};
ShutdownLog& shutdown_log() {
  static ShutdownLog l;
  return l;
}
std::string where() { return os_on_fiber_thread() ? "@fiber" : "@shell"; }

TEST_F(TaskTest, ShutdownSavesOnTheFiberThreadInOrder) {
  shutdown_log().calls.clear();
  hooks_.testsound_on = [] { shutdown_log().add("sound on"); };
  hooks_.testsound_off = [] { shutdown_log().add("sound off" + where()); };
  hooks_.pmm_busy = [] {
    shutdown_log().add("pmm" + where());
    return false;
  };
  hooks_.flash_lock_final = [] {
    os_sem_take(OS_SEM_FLASH);  // taken for good
    // The count is added to the text, so "lock@fiber0" also shows that the semaphore was down to 0
    // before the pages were saved.
    shutdown_log().add("lock" + where() + std::to_string(os_sem_count(OS_SEM_FLASH)));
  };
  hooks_.flash_pages_save = [] { shutdown_log().add("pages" + where()); };
  hooks_.flag_block_save = [] { shutdown_log().add("flags" + where()); };
  hooks_.sim_image_save = [] { shutdown_log().add("sim" + where()); };
  hooks_.hw_sim_close = [] { shutdown_log().add("close" + where()); };
  start({2, 3});
  os_shutdown();
  EXPECT_FALSE(os_kernel_started());
  EXPECT_THAT(shutdown_log().calls, ElementsAre("sound on", "pmm@shell", "lock@fiber0", "sound off@fiber",
                                                "pages@fiber", "flags@fiber", "sim@fiber", "close@shell"));
  // After shutdown posts are refused.
  EXPECT_EQ(os_msg_send(2, 9), 0);
}

// A stop while the start is still under way: no task ever ran, and the shell thread saves
// everything itself.
TEST_F(TaskTest, ShutdownBeforeAnyTaskRanStillSavesEverything) {
  shutdown_log().calls.clear();
  hooks_.flash_pages_save = [] { shutdown_log().add("pages" + where()); };
  hooks_.flag_block_save = [] { shutdown_log().add("flags" + where()); };
  hooks_.sim_image_save = [] { shutdown_log().add("sim" + where()); };
  os_platform_hooks_set(hooks_);
  os_task_table_set(table_);
  os_tick_source_set(&ticks_);
  // These are the steps of start() without os_kernel_start, so the fiber thread is still waiting
  // when the shutdown comes.
  os_platform_start();
  os_shutdown();
  EXPECT_FALSE(os_kernel_started());
  EXPECT_THAT(shutdown_log().calls, ElementsAre("pages@shell", "flags@shell", "sim@shell"));
}

TEST_F(TaskTest, ShutdownReachesTheIdleTaskPastABusyTask) {
  table_[2].priority = 10;
  start({2});
  // Task 2 never waits: only the idle task's boost lets the shutdown through.
  post_command(2, [] {
    // The loop must pass a kernel call each round, since a switch can happen nowhere else.
    for (;;) os_sched_point();
  });
  os_shutdown();
  EXPECT_FALSE(os_kernel_started());
}

TEST_F(TaskTest, ShutdownBeforePlatformStartOnlySwitchesTheSoundOff) {
  static int offs;
  offs = 0;
  hooks_.testsound_off = [] { ++offs; };
  hooks_.flash_pages_save = [] { ADD_FAILURE() << "saved without a kernel"; };
  os_platform_hooks_set(hooks_);
  os_shutdown();
  EXPECT_EQ(offs, 1);
}

TEST_F(TaskTest, DefaultTableStacksAreGenerous) {
  for (const OsTaskConfig& row : os_task_table_default()) {
    EXPECT_GE(os_task_stack_bytes(row.stack), std::size_t{row.stack} * 8);
    // no_op is also a template, so the cast is needed to pick the overload with no arguments.
    EXPECT_EQ(row.entry, static_cast<OsTaskEntry>(no_op));
  }
  EXPECT_EQ(os_task_table_default()[7].priority, 121);
  EXPECT_EQ(os_task_table_default()[0].priority, 255);
}

}  // namespace
}  // namespace os_test
