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

}  // namespace
