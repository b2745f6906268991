/*
 * Checks that semaphore calls return at once without a kernel, and that a give runs waiters in the
 * right order and at the right moment. Tasks note codes in a log, and the tests compare its order.
 * Lower priority numbers are more urgent.
 */
#include "platform/kernel/os_sem.h"

#include <gmock/gmock.h>

#include "platform/kernel/os_test_kernel.h"

namespace os_test {
namespace {

using ::testing::ElementsAre;

class SemTest : public KernelTest {
 protected:
  std::vector<std::pair<int, OsMessage>> events() {
    std::vector<std::pair<int, OsMessage>> out;
    for (const LogEntry& e : log())
      if (e.message != kStarted) out.emplace_back(e.task, e.message);
    return out;
  }
  using E = std::pair<int, OsMessage>;
};

TEST(SemBeforeKernel, TakeAndGiveDoNothing) {
  // The count starts at 1, so with a running kernel the second take would have to wait;
  // os_sem_take tests kernel_running before the count.
  for (int i = 0; i < 3; ++i) os_sem_take(OS_SEM_PMM);  // returns at once
  os_sem_give(OS_SEM_PMM);
  os_sem_take(16);
  os_sem_give(200);
}

TEST_F(SemTest, AGiveToAMoreUrgentWaiterSwitchesAtOnce) {
  table_[2].priority = 50;  // low, holds the semaphore
  table_[3].priority = 10;  // high, waits for it
  start({2, 3});
  run_in(2, [] { os_sem_take(OS_SEM_PMM); });
  run_in(3, [] {
    os_sem_take(OS_SEM_PMM);
    note(3, 700);
  });
  EXPECT_EQ(os_task_state(3), OS_TASK_BLOCKED);
  run_in(2, [] {
    os_sem_give(OS_SEM_PMM);
    note(2, 701);
  });
  // 700 comes first because task 3 runs inside task 2's give, before that call returns.
  EXPECT_THAT(events(), ElementsAre(E{3, 700}, E{2, 701}));
  EXPECT_EQ(os_sem_count(OS_SEM_PMM), 0);
}

TEST_F(SemTest, AGiveAtInterruptLevelSwitchesAtTheNextKernelCall) {
  table_[2].priority = 50;
  table_[3].priority = 10;
  start({2, 3});
  run_in(2, [] { os_sem_take(OS_SEM_PMM); });
  run_in(3, [] {
    os_sem_take(OS_SEM_PMM);
    note(3, 700);
  });
  run_in(2, [] {
    os_int_level_raise();
    // At a raised level the give only marks a reschedule, so 701 and 702 are logged before
    // os_sched_point acts on it.
    os_sem_give(OS_SEM_PMM);
    note(2, 701);
    os_int_level_lower();
    note(2, 702);  // no kernel call yet
    os_sched_point();
    note(2, 703);
  });
  EXPECT_THAT(events(), ElementsAre(E{2, 701}, E{2, 702}, E{3, 700}, E{2, 703}));
}

TEST_F(SemTest, WaitersWakeMostUrgentFirstThenInBlockingOrder) {
  table_[1].priority = 1;
  table_[3].priority = 40;
  table_[4].priority = 30;
  table_[5].priority = 40;
  for (int n : {3, 4, 5}) {
    harness().scripts[n] = [n] {
      os_sem_take(OS_SEM_LCD);
      note(static_cast<std::uint8_t>(n), 710);
      os_sem_give(OS_SEM_LCD);
      os_msg_receive();
    };
  }
  start({1});
  run_in(1, [] {
    os_sem_take(OS_SEM_LCD);
    os_task_resume(3);
    os_task_resume(5);
    os_task_resume(4);
  });
  // One give is enough, as each waiter gives in turn. Task 4 has priority 30; tasks 3 and 5 tie at
  // 40 and keep their resume order.
  run_in(1, [] { os_sem_give(OS_SEM_LCD); });
  EXPECT_THAT(events(), ElementsAre(E{4, 710}, E{3, 710}, E{5, 710}));
  EXPECT_EQ(os_sem_count(OS_SEM_LCD), 1);
}

TEST_F(SemTest, AShellThreadGiveReleasesABlockedTask) {
  start({2, 3});
  run_in(2, [] { os_sem_take(OS_SEM_AUDIO); });
  run_in(3, [] {
    os_sem_take(OS_SEM_AUDIO);
    note(3, 720);
  });
  os_sem_give(OS_SEM_AUDIO);
  // The give from this thread only readies task 3; the fiber thread runs it later, so the log is
  // read once that thread is idle.
  ASSERT_TRUE(os_quiescent_wait());
  EXPECT_THAT(events(), ElementsAre(E{3, 720}));
}

}  // namespace
}  // namespace os_test
