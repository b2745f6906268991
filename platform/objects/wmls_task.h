// The WMLScript task (kernel task 13): a bare ComMgr host for the script server.
#pragma once

// The task's entry; never returns. Fiber thread, task 13.
void wmls_task();
