// The body of a test's host task: the commands the test posts with os_test's run_in run in
// the task, every other message goes to the comm manager (a UI event it hands back is freed).
#pragma once

#include <functional>
#include <mutex>

#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/objects/com_mgr.h"

namespace objects_test {

inline void host_loop() {
  for (;;) {
    OsMessage m = os_msg_receive();
    const std::function<void()>* command = nullptr;
    {
      std::lock_guard<std::mutex> lock(os_test::harness().mutex);
      auto* p = reinterpret_cast<const void*>(m);
      if (os_test::harness().commands.count(p)) command = static_cast<const std::function<void()>*>(p);
    }
    if (command)
      (*command)();
    else
      ComMgr_HostMessage(m, [](OsMessage e) { os_mem_free(reinterpret_cast<void*>(e)); });
  }
}

}  // namespace objects_test
