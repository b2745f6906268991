// Green threads: round-robin by time slice, reentrant monitors, wait and notify with
// time-outs, sleep, and the port's event wait when no thread can run.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

#include "java/vm/vm_internal.h"

namespace jvm {

int64_t now_ms(Vm& vm) {
  if (vm.config.port.clock_ms) return vm.config.port.clock_ms(vm.config.port.ctx);
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

VmThread* new_thread(Vm& vm, Ref jthread) {
  auto t = std::make_unique<VmThread>();
  t->id = vm.next_thread_id++;
  t->stack.reset(new Slot[vm.config.stack_slots]);
  t->stack_end = t->stack.get() + vm.config.stack_slots;
  t->sp = t->stack.get();
  t->frames.reserve(std::min<uint32_t>(vm.config.max_frames, 256));
  t->jthread = jthread;
  VmThread* raw = t.get();
  vm.threads.push_back(std::move(t));
  if (vm_trace.threading) std::printf("Thread %u created\n", raw->id);
  if (debugger_attached()) dbg_thread_started(vm, raw);
  return raw;
}

// A freed monitor goes at once to a thread blocked on it, the first after the one that let it
// go: left free, the thread that let it go takes it again in a loop before the blocked one
// runs, and starves it. Count 0 holds it for the monitorenter that runs again; a thread woken
// from wait gets its own count back.
static void grant(Monitor& mo, VmThread* t) {
  mo.owner = t;
  mo.count = t->reacquire ? t->reenter_count : 0;
  t->reacquire = false;
  t->wait_on = 0;
  t->state = TS_RUNNABLE;
}

static void hand_over(Vm& vm, const VmThread* from, Ref obj, Monitor& mo) {
  const std::size_t n = vm.threads.size();
  std::size_t at = 0;
  while (at < n && vm.threads[at].get() != from) ++at;
  for (std::size_t k = 1; k <= n; ++k) {
    VmThread* t = vm.threads[(at + k) % n].get();
    if (t != from && t->state == TS_BLOCKED && t->wait_on == obj) return grant(mo, t);
  }
}

bool monitor_enter(Vm& vm, VmThread* t, Ref obj) {
  Monitor& mo = vm.monitors[obj];
  if (!mo.owner) {
    mo.owner = t;
    mo.count = 1;
    return true;
  }
  if (mo.owner == t) {
    mo.count++;
    return true;
  }
  t->wait_on = obj;
  t->reacquire = false;
  if (vm_trace.monitors) std::printf("Thread %u blocks on monitor %u\n", t->id, obj);
  return false;
}

bool monitor_exit(Vm& vm, VmThread* t, Ref obj) {
  auto it = vm.monitors.find(obj);
  if (it == vm.monitors.end() || it->second.owner != t) return false;
  // A free monitor keeps its entry (the collector drops it with its object): a synchronized
  // method called in a loop then costs no allocation per call.
  if (--it->second.count == 0) it->second.owner = nullptr;
  if (it->second.owner == nullptr) hand_over(vm, t, obj, it->second);
  return true;
}

void wake_joiners(Vm& vm, VmThread* dead) {
  // A thread's stack goes with it; its Thread object's waiters (join) are woken.
  if (vm_trace.threading) std::printf("Thread %u ended\n", dead->id);
  if (debugger_attached()) dbg_thread_ended(vm, dead);
  dead->stack.reset();
  dead->stack_end = nullptr;
  dead->sp = nullptr;
  dead->frames.clear();
  dead->frames.shrink_to_fit();
  // Monitors it still holds (entered without exit) are let go, or their waiters never run.
  for (auto it = vm.monitors.begin(); it != vm.monitors.end();) {
    if (it->second.owner == dead) it = vm.monitors.erase(it); else ++it;
  }
  for (auto& t : vm.threads)
    if (t->state == TS_WAITING && t->wait_on == dead->jthread && dead->jthread) {
      t->state = TS_BLOCKED;
      t->wake_at = -1;
    }
}

// Runnable and not held by the debugger.
static bool can_run(const VmThread* t) { return t->state == TS_RUNNABLE && t->dbg_suspend <= 0; }

static bool has_ready(Vm& vm) {
  for (auto& t : vm.threads)
    if (can_run(t.get())) return true;
  return false;
}

static bool debugger_holds(Vm& vm) {
  for (auto& t : vm.threads)
    if (t->dbg_suspend > 0 && t->state != TS_DEAD) return true;
  return false;
}

// Threads are left, but none can ever run again.
static VmThread* deadlock(Vm& vm) {
  const char* text = "Deadlock: no thread can run";
  if (vm.config.port.alert) vm.config.port.alert(vm.config.port.ctx, text);
  else std::fprintf(stderr, "%s\n", text);
  vm_exit(kExitDeadlock);
  return nullptr;
}

VmThread* schedule(Vm& vm) {
  // Ended threads go (their handles die with them), so starting threads without end costs
  // no memory.
  vm.current = nullptr;
  vm.dbg_yield = false;
  std::erase_if(vm.threads, [](const std::unique_ptr<VmThread>& t) { return t->state == TS_DEAD; });
  for (;;) {
    if (vm.exiting) return nullptr;
    if (vm.config.max_slices && ++vm.slices > vm.config.max_slices) {
      vm_exit(kExitLimit);
      return nullptr;
    }
    int64_t now = now_ms(vm);
    int64_t earliest = INT64_MAX;
    bool alive = false;
    for (auto& t : vm.threads) {
      switch (t->state) {
        case TS_SLEEPING:
          if (now >= t->wake_at) t->state = TS_RUNNABLE; else earliest = std::min(earliest, t->wake_at);
          break;
        case TS_WAITING:
          if (t->wake_at >= 0) {
            if (now >= t->wake_at) {
              t->state = TS_BLOCKED;
              t->wake_at = -1;
            } else {
              earliest = std::min(earliest, t->wake_at);
            }
          }
          break;
        default: break;
      }
      if (t->state == TS_BLOCKED) {
        auto it = vm.monitors.find(t->wait_on);
        if (it == vm.monitors.end() || !it->second.owner) {
          // Free (its owner ended, or it was never taken): handed over as monitor_exit does.
          grant(vm.monitors[t->wait_on], t.get());
        }
      }
      if (t->state != TS_DEAD && t->state != TS_NEW) alive = true;
    }
    if (!alive) return nullptr;
    // The port looks for events now and then while threads run, and whenever none can.
    bool ready = has_ready(vm);
    if (vm.config.port.handle_events && (!ready || now - vm.last_events >= 20)) {
      vm.last_events = now;
      int rc = vm.config.port.handle_events(vm.config.port.ctx, earliest == INT64_MAX ? 0 : earliest);
      if (vm.exiting) return nullptr;
      if (!ready && rc == 5 && earliest == INT64_MAX && !has_ready(vm) && !debugger_holds(vm)) {
        bool blocked_only = true;  // threads waiting on each other for ever
        for (auto& t : vm.threads)
          if (t->state == TS_SUSPENDED) blocked_only = false;
        if (blocked_only) return deadlock(vm);
      }
      ready = has_ready(vm);
    }
    // The debugger is served now and then while threads run; while none can, it gets the
    // time until the next wake-up (at least 20 ms), or all the time while it holds them.
    if (debugger_attached()) {
      if (ready) {
        if (now - vm.last_dbg_poll >= 20) {
          vm.last_dbg_poll = now;
          dbg_serve(vm, 0);
        }
      } else if (earliest != INT64_MAX || vm.config.port.handle_events || debugger_holds(vm)) {
        int64_t wait = earliest == INT64_MAX ? 100 : std::max<int64_t>(20, earliest - now_ms(vm));
        vm.last_dbg_poll = now;
        dbg_serve(vm, wait);
        if (vm.exiting) return nullptr;
        continue;
      }
      if (vm.exiting) return nullptr;
      ready = has_ready(vm);
    }
    if (ready) {
      std::size_t n = vm.threads.size();
      for (std::size_t k = 1; k <= n; k++) {
        std::size_t i = (vm.rr + k) % n;
        VmThread* t = vm.threads[i].get();
        if (can_run(t)) {
          vm.rr = i;
          vm.slice = t->priority * 100;
          return t;
        }
      }
    }
    if (!vm.config.port.handle_events) {
      if (earliest == INT64_MAX && debugger_holds(vm)) {
        for (auto& t : vm.threads) t->dbg_suspend = 0;  // the debugger left: all run on
        continue;
      }
      if (earliest == INT64_MAX) return deadlock(vm);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int64_t>(1, earliest - now)));
    }
  }
}

}  // namespace jvm
