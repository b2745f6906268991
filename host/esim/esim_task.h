// The OS simulation's tasks: a few tasks of the handset software (the simulated network and
// call partners) run as threads of their own, each blocking in its mailbox. Tasks are
// described at start-up, get their threads from RefreshTasksThread once the simulation runs,
// and end cooperatively at shutdown: a task thread leaves at its next OS-simulation call once
// the simulation stops (its code runs on a fiber that is then unwound).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/esim/esim_types.h"

constexpr std::size_t maxTasks = 130;

constexpr std::uint16_t kTaskStatusRun = 1;
constexpr std::uint16_t kTaskStatusSuspended = 2;
constexpr std::uint16_t kTaskStatusTerminated = 6;

// How a task's priority maps onto its thread.
enum class EsimThreadPriority { kNormal, kBelowNormal };

// Simulation main thread, before the tasks run (or any thread once they do).
EsimStatus OSTaskCreate(const char* name, EsimFunction entry, std::uint16_t priority, std::uint16_t stack_size,
                        std::uint16_t status, EsimHandle* handle);
EsimStatus OSTaskCreateWithParameter(const char* name, EsimFunction entry, std::uintptr_t parameter,
                                     std::uint16_t priority, std::uint16_t stack_size, std::uint16_t status,
                                     EsimHandle* handle);
EsimStatus OSTaskSetPriority(EsimHandle handle, std::uint16_t priority);
// Sleeps the calling thread; a task thread leaves here once the simulation stops.
EsimStatus OSTaskSleep(std::uint32_t milliseconds);
// Milliseconds since the program was loaded.
EsimStatus OSQueryCurrentTime(std::uint32_t* milliseconds);

// The task at index (handle minus 2000); for ctask_create_thread and ctask_terminate.
struct CTask;
CTask* esim_task(std::size_t index);
std::size_t esim_task_count();
void ctask_create_thread(CTask* task);
// Waits (a generous while) for the task's thread to leave, then marks it terminated.
EsimStatus ctask_terminate(CTask* task);

// What a task holds, for tests and the status window.
struct EsimTaskInfo {
  const char* name;
  EsimHandle handle;
  std::uint16_t priority;
  std::uint16_t status;
  std::uint16_t stack_size;
  bool created;          // the thread exists
  bool running;          // its entry has been called and has not left
  EsimThreadPriority thread_priority;
};
bool esim_task_info(EsimHandle handle, EsimTaskInfo* info);

// The creation of task threads: RefreshTasksThread waits on TaskCreationEvent and makes
// threads for every task still without one while the created mark is clear.
void esim_refresh_thread_start();
void esim_refresh_thread_stop();
// EsimMain: the simulation runs (from now on OSTaskCreate pulses the event), and the one pass
// that creates the configured tasks' threads.
void esim_tasks_set_running();
void esim_tasks_create_threads();
// Blocks until every task not created suspended has its thread and has called its entry, or
// the time-out passes (tests).
bool esim_tasks_wait_started(unsigned timeout_ms);

// On a task's thread while the simulation stops: leaves the task (does not return).
void esim_task_leave_if_stopping();
// True on a task's own thread.
bool esim_on_task_thread();
// The task name of the calling thread, null on other threads.
const char* esim_task_thread_name();

// Tests: no tasks, no threads.
void esim_tasks_reset();
