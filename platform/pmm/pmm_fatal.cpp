#include "platform/pmm/pmm_fatal.h"

#include <cstdio>

#include "platform/kernel/os_task.h"
#include "platform/pmm/pmm_report.h"
#include "platform/pmm/pmm_store.h"

namespace {
PmmFatalScreenFn g_draw = nullptr;
}

void pmm_fatal_screen_set(PmmFatalScreenFn draw) { g_draw = draw; }

void pmm_fatal_error(std::uint16_t code, const char* text) {
  std::fprintf(stderr, "%s\n", text);
  if (g_draw) g_draw(text);
  if (code != 20) return;
  pmm_store_stop();
  pmm_busy_byte() = 0;  // the shutdown must not wait for a task that never runs again
  pmm_report_error(text);
  // The handset halts with interrupts off; here the task parks, and only the shutdown, which
  // unwinds every fiber, ends the wait. Outside a task (power-on) the stopped PMM is enough.
  if (os_kernel_started() && os_on_fiber_thread() && os_current_task() != 0)
    for (;;) os_task_suspend(os_current_task());
}
