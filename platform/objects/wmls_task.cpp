#include "platform/objects/wmls_task.h"

#include "platform/kernel/os_ring.h"
#include "platform/objects/com_hosts.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/obj_trace.h"

void wmls_task() {
  obj_trace("\n %s\n", "wmls_task");
  ComMgr_Init(&com_wmls_registry());
  for (;;) {
    // It owns no timers and gets no start message: everything is a block. An EventMessage
    // is released unread.
    ComMgr_HostMessage(os_msg_receive(), nullptr);
  }
}
