// The machine in the Java task on a real kernel with a stepped tick: keys sent to task 7 and a
// delayed timer event reach a reader thread that waits in the event stream.
#include <gtest/gtest.h>

#include <atomic>

#include "java/port/java_msg.h"
#include "java/port/java_port.h"
#include "java/task/java_task.h"
#include "platform/kernel/os_test_kernel.h"

namespace {

class JavaTaskEvents : public os_test::KernelTest {};

TEST_F(JavaTaskEvents, KeysAndATimerReachTheWaitingReaderThread) {
  start({JAVA_TASK});
  java_natives_register();
  std::atomic<bool> ended{false};
  std::atomic<int> code{-100};
  testing::internal::CaptureStdout();
  post_command(JAVA_TASK, [&] {
    jvm::VmConfig c = {};
    c.port = java_vm_port();
    c.system_path = {Z7K4_TASK_TESTDATA};
    c.heap_size = JAVA_HEAP_DEFAULT;
    const char* argv[] = {"KeyReader"};
    code = jvm::vm_start(c, 1, argv);
    ended = true;
  });
  ASSERT_TRUE(os_quiescent_wait());
  // The reader waits now; a press and a release of '5'.
  java_msg_send(JAVA_MSG_KEY, java_msg_pack(0, '5'));
  java_msg_send(JAVA_MSG_KEY, java_msg_pack(1, '5'));
  for (int i = 0; i < 200 && !ended; ++i) tick(1);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ended) << out;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "key 1 53\nkey 2 53\ntimer 5\ndone\n");
}

// An alert with a timeout leaves when the timer event of its time comes: 2000 ms are 83 ticks
// of 24 ms (the delay is cut to whole ticks), seen by a thread that looks every 24 ms; a
// FOREVER alert is still shown 5 s later.
TEST_F(JavaTaskEvents, AnAlertLeavesAfterItsTimeoutAndAForeverAlertStays) {
  start({JAVA_TASK});
  java_natives_register();
  std::atomic<bool> ended{false};
  testing::internal::CaptureStdout();
  post_command(JAVA_TASK, [&] {
    jvm::VmConfig c = {};
    c.port = java_vm_port();
    c.system_path = {Z7K4_TASK_TESTDATA};
    c.heap_size = JAVA_HEAP_DEFAULT;
    const char* argv[] = {"AlertTiming"};
    jvm::vm_start(c, 1, argv);
    ended = true;
  });
  ASSERT_TRUE(os_quiescent_wait());
  for (int i = 0; i < 400 && !ended; ++i) tick(1);
  java_msg_send(JAVA_MSG_EXIT);
  for (int i = 0; i < 50 && !ended; ++i) tick(1);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ended) << out;
  const std::size_t at = out.find("timed alert left after ");
  ASSERT_NE(at, std::string::npos) << out;
  const long ms = std::stol(out.substr(at + 23));
  EXPECT_GE(ms, 83 * 24) << out;
  EXPECT_LE(ms, 85 * 24) << out;
  EXPECT_NE(out.find("forever alert shown after 5000 ms: true\n"), std::string::npos) << out;
}

}  // namespace
