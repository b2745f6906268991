#include "platform/kernel/os_ring.h"

#include <gmock/gmock.h>

#include "platform/kernel/os_test_kernel.h"

namespace os_test {
namespace {

using ::testing::ElementsAre;

class RingTest : public KernelTest {};

TEST_F(RingTest, ARingOfSizeNHoldsNMinusOne) {
  start({3});
  for (int i = 0; i < 9; ++i) EXPECT_EQ(os_msg_send(2, 200 + i), 1) << i;
  EXPECT_EQ(os_msg_send(2, 299), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(os_msg_send_urgent(2, 400 + i), 1) << i;
  EXPECT_EQ(os_msg_send_urgent(2, 499), 0);
  // Bad task numbers and missing rings refuse.
  EXPECT_EQ(os_msg_send(16, 1), 0);
  EXPECT_EQ(os_msg_send_urgent(0, 1), 0);  // task 0 has no urgent ring
  run_in(3, [] { os_task_resume(2); });
  EXPECT_THAT(received(2), ElementsAre(400, 401, 402, 403, 200, 201, 202, 203, 204, 205, 206, 207, 208));
  EXPECT_EQ(os_msg_send(2, 300), 1);
}

TEST_F(RingTest, ReceiveTakesExpiredTimersThenUrgentThenNormal) {
  // Task 15 owns timers 152..161. It fills its own stream, then blocks on a semaphore so that
  // the timers expire while it is not receiving.
  static std::atomic<int> count_seen;
  count_seen = -1;
  harness().scripts[15] = [] {
    os_sem_take(3);
    os_msg_send(15, 250);
    os_msg_send_urgent(15, 251);
    os_msg_send(15, 252);
    os_timer_start(153, 1);
    os_timer_start(152, 1);
    os_timer_start(154, 2);
    os_sem_take(3);  // blocks until the test gives it
    count_seen = os_msg_count();
    for (int i = 0; i < 6; ++i) note(15, os_msg_receive());
    os_msg_receive();
  };
  start({15});
  tick(2);
  os_sem_give(3);  // from this shell thread
  ASSERT_TRUE(os_quiescent_wait());
  EXPECT_EQ(count_seen, 6);
  EXPECT_THAT(received(15), ElementsAre(192 + 153, 192 + 152, 192 + 154, 251, 250, 252));
}

TEST_F(RingTest, AFullRingBlocksSendersInPriorityOrder) {
  table_[1].priority = 1;    // controller
  table_[2].ring = 3;        // the receiver holds two
  table_[2].priority = 100;  // and runs last
  table_[3].priority = 50;
  table_[4].priority = 40;
  table_[5].priority = 50;
  for (int n : {3, 4, 5}) {
    harness().scripts[n] = [n] {
      os_msg_send_wait(2, 300 + n);
      note(static_cast<std::uint8_t>(n), 900);
      os_msg_receive();
    };
  }
  start({1});
  run_in(1, [] {
    os_msg_send(2, 301);
    os_msg_send(2, 302);
    os_task_resume(3);
    os_task_resume(5);
    os_task_resume(4);
  });
  for (int n : {3, 4, 5}) EXPECT_EQ(os_task_state(n), OS_TASK_BLOCKED) << n;
  run_in(1, [] { os_task_resume(2); });
  EXPECT_THAT(received(2), ElementsAre(301, 302, 304, 303, 305));
}

TEST_F(RingTest, ASuspendedBlockedSenderRetriesItsPostWhenResumed) {
  table_[1].priority = 1;  // controller
  table_[2].ring = 2;      // the receiver holds one
  harness().scripts[3] = [] {
    os_msg_send_wait(2, 281);
    note(3, 900);
    os_msg_receive();
  };
  start({1});
  run_in(1, [] {
    os_msg_send(2, 280);
    os_task_resume(3);
  });
  EXPECT_EQ(os_task_state(3), OS_TASK_BLOCKED);
  run_in(1, [] {
    os_task_suspend(3);
    os_task_resume(2);
  });
  EXPECT_THAT(received(2), ElementsAre(280));
  EXPECT_EQ(os_task_state(3), OS_TASK_DORMANT);
  run_in(1, [] { os_task_resume(3); });
  EXPECT_THAT(received(2), ElementsAre(280, 281));
  EXPECT_THAT(received(3), ElementsAre(900));
}

TEST_F(RingTest, UrgentOnlyModeIgnoresNormalPostsUntilSatisfied) {
  start({15, 14});
  run_in(15, [] { os_msg_urgent_only(); });
  EXPECT_EQ(os_msg_send(15, 260), 1);
  ASSERT_TRUE(os_quiescent_wait());
  EXPECT_TRUE(received(15).empty());
  EXPECT_EQ(os_task_state(15), OS_TASK_WAITING);
  // An own timer's expiry satisfies it and clears the mode: the normal entry follows.
  run_in(14, [] {});  // a kernel call elsewhere changes nothing
  run_in(15, [] {}, /*urgent=*/true);
  EXPECT_THAT(received(15), ElementsAre(260));
  run_in(15, [] {
    os_msg_urgent_only();
    os_timer_start(155, 1);
  });
  EXPECT_EQ(os_msg_send(15, 261), 1);
  // A one-tick timer started between ticks expires at the first or the second one.
  tick(2);
  EXPECT_THAT(received(15), ElementsAre(260, 192 + 155, 261));
}

TEST_F(RingTest, WaitingPostFromAShellThreadRetriesUntilThereIsRoom) {
  table_[2].ring = 2;  // one entry
  start({3});
  EXPECT_EQ(os_msg_send(2, 270), 1);
  std::thread sender([] { os_msg_send_wait(2, 271); });
  run_in(3, [] { os_task_resume(2); });
  sender.join();
  ASSERT_TRUE(os_quiescent_wait());
  EXPECT_THAT(received(2), ElementsAre(270, 271));
}

}  // namespace
}  // namespace os_test
