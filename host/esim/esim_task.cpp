#include "host/esim/esim_task.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "host/esim/esim_dispatch.h"
#include "host/esim/esim_stop.h"
#include "host/services/emulator_report.h"
#include "host/services/esim_trace.h"
#include "port/event.h"
#include "port/fiber.h"

struct CTask {
  std::atomic<bool> created{false};
  EsimFunction entry = nullptr;
  std::uintptr_t parameter = 0;
  bool with_parameter = false;
  std::thread thread;
  std::uint16_t stack_size = 0;
  std::uint16_t priority = 0;
  std::uint16_t status = 0;
  std::string name;
  EsimHandle handle = 0;
  EsimThreadPriority thread_priority = EsimThreadPriority::kNormal;
  std::atomic<bool> running{false};
  port::Event done{port::Event::Reset::kManual};
};

namespace {
using namespace std::chrono_literals;
constexpr auto kTaskStartDelay = 100ms;
constexpr auto kRefreshWait = 500ms;
// A task that makes no OS-simulation call cannot be left; shutdown waits this long for it.
constexpr auto kTaskLeaveWait = 5000ms;
// The task's code gets a roomy fiber stack; the row's figure is the handset's own.
constexpr std::size_t kMinTaskStackBytes = 256 * 1024;

std::array<CTask, maxTasks> g_tasks;
std::atomic<std::size_t> g_count{0};

port::Event g_creation_event{port::Event::Reset::kManual};
std::atomic<bool> g_tasks_created_mark{true};
std::atomic<bool> g_running{false};
std::thread g_refresh_thread;
std::atomic<bool> g_refresh_stop{false};

std::mutex g_started_mutex;
std::condition_variable g_started_cv;

const auto g_start_time = std::chrono::steady_clock::now();

thread_local CTask* tl_task = nullptr;
thread_local port::Fiber* tl_base = nullptr;

CTask* task_of(EsimHandle handle) {
  if (handle < kEsimTaskHandleBase) return nullptr;
  const std::size_t index = handle - kEsimTaskHandleBase;
  return index < g_count ? &g_tasks[index] : nullptr;
}

const char* run_type(std::uint16_t status) { return status == kTaskStatusSuspended ? "SUSPEND" : "RUN"; }

void task_body(CTask* t) {
  {
    std::lock_guard<std::mutex> lock(g_started_mutex);
    t->running = true;
  }
  g_started_cv.notify_all();
  try {
    EsimDispatch(t->entry, t->parameter);
  } catch (const std::exception&) {
    EmulatorError("Internal error occured");
  }
}

// The task's own thread.
void EsimTaskThread(CTask* t, bool suspended) {
  tl_task = t;
  EsimTraceSetThreadName(t->name.c_str(), true);
  if (!esim_stop_wait_for(kTaskStartDelay) && !suspended) {
    tl_base = &port::Fiber::convert_thread();
    {
      port::Fiber fiber([t] { task_body(t); }, std::max<std::size_t>(t->stack_size, kMinTaskStackBytes));
      fiber.switch_to();
      // Back here when the entry returned or the task left a call; a suspended fiber unwinds.
    }
    tl_base = nullptr;
  } else if (suspended) {
    // Nothing resumes a task created suspended: its thread waits for the stop.
    while (!esim_stop_wait_for(1000ms)) {
    }
  }
  {
    std::lock_guard<std::mutex> lock(g_started_mutex);
    t->running = false;
  }
  t->done.set();
}

void refresh_tasks_loop() {
  EsimTraceSetThreadName("RefreshTasksThread");
  while (!g_refresh_stop) {
    g_creation_event.wait_for(kRefreshWait);
    if (g_refresh_stop) break;
    if (!g_tasks_created_mark) {
      const std::size_t n = g_count;
      for (std::size_t i = 0; i < n; ++i)
        if (!g_tasks[i].created) ctask_create_thread(&g_tasks[i]);
      {
        std::lock_guard<std::mutex> lock(g_started_mutex);
        g_tasks_created_mark = true;
      }
      g_started_cv.notify_all();
    }
    g_creation_event.reset();
  }
}

EsimStatus task_create(const char* name, EsimFunction entry, std::uintptr_t parameter, bool with_parameter,
                       std::uint16_t priority, std::uint16_t stack_size, std::uint16_t status, EsimHandle* handle) {
  const std::size_t index = g_count;
  if (index >= maxTasks) {
    EmulatorError("Too Many Tasks - increase maxTasks");
    return ESIM_INVALID_HANDLE;
  }
  CTask& t = g_tasks[index];
  t.created = false;
  t.entry = entry;
  t.parameter = parameter;
  t.with_parameter = with_parameter;
  t.stack_size = stack_size;
  t.priority = priority;
  t.status = status;
  t.name = name ? name : "";
  t.handle = static_cast<EsimHandle>(kEsimTaskHandleBase + index);
  t.thread_priority = EsimThreadPriority::kNormal;
  t.running = false;
  t.done.reset();
  g_count = index + 1;
  if (handle) *handle = t.handle;
  if (with_parameter)
    EsimTrace("OSTaskCreateWithParameter: Name=%s, Handle=%d, Parameter=%d, Type=%s, Priority=%d", t.name.c_str(),
              t.handle, static_cast<int>(parameter), run_type(status), priority);
  else
    EsimTrace("OSTaskCreate: Name=%s, Handle=%d, Type=%s, Priority=%d", t.name.c_str(), t.handle, run_type(status),
              priority);
  if (g_running) g_creation_event.set();
  return ESIM_OK;
}
}  // namespace

EsimStatus OSTaskCreate(const char* name, EsimFunction entry, std::uint16_t priority, std::uint16_t stack_size,
                        std::uint16_t status, EsimHandle* handle) {
  return task_create(name, entry, 0, false, priority, stack_size, status, handle);
}

EsimStatus OSTaskCreateWithParameter(const char* name, EsimFunction entry, std::uintptr_t parameter,
                                     std::uint16_t priority, std::uint16_t stack_size, std::uint16_t status,
                                     EsimHandle* handle) {
  return task_create(name, entry, parameter, true, priority, stack_size, status, handle);
}

EsimStatus OSTaskSetPriority(EsimHandle handle, std::uint16_t priority) {
  CTask* t = task_of(handle);
  if (!t) {
    EsimTrace("*** OSTaskSetPriority: Invalid task handle=%d", handle);
    return ESIM_INVALID_HANDLE;
  }
  EsimTrace("OSTaskSetPriority: Handle=%d, Priority=%d, ThreadHandle=%d", handle, priority, t->created ? 1 : 0);
  if (t->created) {
    // Only priorities 5 to 8 run at normal priority.
    t->thread_priority = priority >= 5 && priority <= 8 ? EsimThreadPriority::kNormal : EsimThreadPriority::kBelowNormal;
    t->priority = priority;
  }
  esim_task_leave_if_stopping();
  return ESIM_OK;
}

EsimStatus OSTaskSleep(std::uint32_t milliseconds) {
  EsimTrace("OSTaskSleep: %d millisec", static_cast<int>(milliseconds));
  esim_stop_wait_for(std::chrono::milliseconds(milliseconds));
  esim_task_leave_if_stopping();
  return ESIM_OK;
}

EsimStatus OSQueryCurrentTime(std::uint32_t* milliseconds) {
  const auto elapsed = std::chrono::steady_clock::now() - g_start_time;
  const auto ms = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  if (milliseconds) *milliseconds = ms;
  EsimTrace("OSQueryCurrentTime: Time=%d", static_cast<int>(ms));
  return ESIM_OK;
}

CTask* esim_task(std::size_t index) { return index < g_count ? &g_tasks[index] : nullptr; }
std::size_t esim_task_count() { return g_count; }

void ctask_create_thread(CTask* t) {
  if (!t) return;
  bool suspended = false;
  if (t->status == kTaskStatusSuspended)
    suspended = true;
  else if (t->status != kTaskStatusRun)
    EmulatorError("Unsupported task status: %d", t->status);
  if (t->with_parameter)
    EsimTrace("OSTaskCreateWithParameter - thread: Name=%s, Handle=%d, Parameter=%d, Type=%s, Priority=%d",
              t->name.c_str(), t->handle, static_cast<int>(t->parameter), run_type(t->status), t->priority);
  else
    EsimTrace("OSTaskCreate - thread: Name=%s, Handle=%d, Type=%s, Priority=%d", t->name.c_str(), t->handle,
              run_type(t->status), t->priority);
  try {
    t->thread = std::thread(EsimTaskThread, t, suspended);
  } catch (const std::system_error&) {
    EmulatorError("OSTaskCreate - thread returned invalid threadhandle: hWin32Task=%d, ThreadId=%d", 0, 0);
    return;
  }
  t->created = true;
  OSTaskSetPriority(t->handle, t->priority);
  std::this_thread::yield();
}

EsimStatus ctask_terminate(CTask* t) {
  if (!t || !t->created) return ESIM_OK;
  esim_stop_request();
  if (t->thread.joinable()) {
    if (t->done.wait_for(kTaskLeaveWait)) {
      t->thread.join();
    } else {
      EsimTrace("ctask_terminate: task %s did not leave", t->name.c_str());
      t->thread.detach();
    }
  }
  t->created = false;
  t->status = kTaskStatusTerminated;
  return ESIM_OK;
}

bool esim_task_info(EsimHandle handle, EsimTaskInfo* info) {
  CTask* t = task_of(handle);
  if (!t || !info) return false;
  *info = EsimTaskInfo{t->name.c_str(), t->handle, t->priority, t->status, t->stack_size,
                       t->created, t->running, t->thread_priority};
  return true;
}

void esim_refresh_thread_start() {
  if (g_refresh_thread.joinable()) return;
  g_refresh_stop = false;
  g_refresh_thread = std::thread(refresh_tasks_loop);
}

void esim_refresh_thread_stop() {
  g_refresh_stop = true;
  g_creation_event.set();
  if (g_refresh_thread.joinable()) {
    if (g_refresh_thread.get_id() == std::this_thread::get_id())
      g_refresh_thread.detach();
    else
      g_refresh_thread.join();
  }
}

void esim_tasks_set_running() { g_running = true; }

void esim_tasks_create_threads() {
  g_tasks_created_mark = false;
  g_creation_event.set();
}

bool esim_tasks_wait_started(unsigned timeout_ms) {
  std::unique_lock<std::mutex> lock(g_started_mutex);
  return g_started_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] {
    if (!g_tasks_created_mark) return false;  // the creation pass is still going
    const std::size_t n = g_count;
    for (std::size_t i = 0; i < n; ++i)
      if (g_tasks[i].status != kTaskStatusSuspended && g_tasks[i].status != kTaskStatusTerminated &&
          (!g_tasks[i].created || !g_tasks[i].running))
        return false;
    return true;
  });
}

void esim_task_leave_if_stopping() {
  if (tl_base && esim_stopping()) tl_base->switch_to();
}

bool esim_on_task_thread() { return tl_task != nullptr; }
const char* esim_task_thread_name() { return tl_task ? tl_task->name.c_str() : nullptr; }

void esim_tasks_reset() {
  const std::size_t n = g_count;
  for (std::size_t i = 0; i < n; ++i) ctask_terminate(&g_tasks[i]);
  esim_refresh_thread_stop();
  g_count = 0;
  g_running = false;
  g_tasks_created_mark = true;
  g_creation_event.reset();
}
