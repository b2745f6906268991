#include "mmi/apps/java_stand_in.h"

#include <atomic>
#include <string>

#include "host/services/esim_trace.h"
#include "host/services/midlet_launch.h"
#include "host/services/shell_services.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/ui_key_events.h"

namespace {

std::atomic<bool> g_started{false};

// The start's path is a phone-heap copy the application owns; the agent text is a constant.
void take_start() {
  auto* path = reinterpret_cast<char*>(UiEventArgs.arg[1]);
  const auto* agent = reinterpret_cast<const char*>(UiEventArgs.arg[2]);
  const std::string class_name = ShellClassName();
  EsimTrace("JavaAppl: run %s class %s%s%s", path != nullptr ? path : "(none)", class_name.c_str(),
            agent != nullptr ? " agent " : "", agent != nullptr ? agent : "");
  if (path != nullptr) os_mem_free(path);
  UiEventArgs.arg[1] = 0;
  g_started = true;
}

}  // namespace

void java_stand_in_install() {
  g_started = false;
  appl_handler_set(kJavaApplication, java_stand_in_handler);
}

std::uint16_t java_stand_in_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (UiEventArgs.count >= 2) take_start();
      return APPL_HANDLED;
    case UI_KEY_DOWN:
      if (UiEventArgs.arg[0] != KEY_END) return code;
      java_end_notify();
      return APPL_CLOSE;
    case APPL_LEAVE_REQ:
      if (g_started) java_end_notify();
      return APPL_LEAVE_OK;
    default:
      return appl_stand_in(code);
  }
}

bool java_started_flag() { return g_started; }

void java_end_notify() {
  if (!g_started.exchange(false)) return;
  EsimTrace("JavaAppl: the MIDlet ended");
  ShellJavaExitClose();
}
