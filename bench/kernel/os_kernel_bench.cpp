// The kernel's speed goals: a post-and-receive round trip between two tasks, and the
// processor time an idle handset takes at the default speed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_task.h"
#include "platform/kernel/os_tick.h"
#include "port/event.h"
#include "port/tick_source.h"

namespace {

constexpr std::uint8_t kPinger = 2;
constexpr std::uint8_t kPonger = 3;

// A batch of round trips; the benchmark thread posts its address to the pinger.
struct Job {
  int round_trips = 0;
  std::chrono::nanoseconds elapsed{};
  port::Event done;
};

void idle_entry() {
  os_task_resume(kPonger);
  os_task_resume(kPinger);
  for (;;) {
    os_idle_hook();
    os_sched_point();
  }
}

// Fiber thread: runs each job's round trips and times them on its own clock.
void pinger_entry() {
  for (;;) {
    auto* job = reinterpret_cast<Job*>(os_msg_receive());
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < job->round_trips; ++i) {
      os_msg_send(kPonger, 200);
      benchmark::DoNotOptimize(os_msg_receive());
    }
    job->elapsed = std::chrono::steady_clock::now() - begin;
    job->done.set();
  }
}

void ponger_entry() {
  for (;;) os_msg_send(kPinger, os_msg_receive());
}

OsTaskTable bench_table() {
  OsTaskTable t = os_task_table_default();
  for (auto& row : t) row.start = 0;
  t[0].entry = idle_entry;
  t[kPinger] = {pinger_entry, 8000, 60, 10, 5, 0};
  t[kPonger] = {ponger_entry, 8000, 50, 10, 5, 0};
  return t;
}

// A kernel for one benchmark: up while it lives.
struct Kernel {
  explicit Kernel(port::TickSource* ticks) {
    PhoneHeapSetErrorHook([](const char*) {});
    os_task_table_set(bench_table());
    os_tick_source_set(ticks);
    os_speed_set(OS_SPEED_DEFAULT);
    os_platform_start();
    os_kernel_start();
    os_quiescent_wait();
  }
  ~Kernel() {
    os_shutdown();
    os_tick_source_set(nullptr);
    os_task_table_set(os_task_table_default());
  }
};

void BM_PostReceiveRoundTrip(benchmark::State& state) {
  port::SteppedTickSource ticks;  // never stepped: nothing but the two tasks runs
  Kernel kernel(&ticks);
  constexpr int kBatch = 10000;
  Job job;
  job.round_trips = kBatch;
  for (auto _ : state) {
    os_msg_send(kPinger, reinterpret_cast<OsMessage>(&job));
    job.done.wait();
    state.SetIterationTime(std::chrono::duration<double>(job.elapsed).count());
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["ns_per_round_trip"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kBatch), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PostReceiveRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond);

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return sec(usage.ru_utime) + sec(usage.ru_stime);
}

// Processor seconds of each thread of the process, by thread id.
std::map<std::string, double> thread_cpu_seconds() {
  std::map<std::string, double> out;
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stod(field);
      if (i == 15) stime = std::stod(field);
    }
    out[entry.path().filename().string()] = (utime + stime) / hz;
  }
  return out;
}

// An idle handset on the real 1 ms tick: the tick thread and the idle passes together.
void BM_IdleHandsetCpu(benchmark::State& state) {
  port::RealTickSource ticks(OS_TICK_BATCH);  // as the emulator runs it
  Kernel kernel(&ticks);
  double cpu = 0;
  double wall = 0;
  double busiest = 0;  // the tick source's thread
  for (auto _ : state) {
    const double cpu_before = cpu_seconds();
    const auto threads_before = thread_cpu_seconds();
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    cpu += cpu_seconds() - cpu_before;
    double most = 0;
    for (const auto& [tid, seconds] : thread_cpu_seconds()) {
      auto it = threads_before.find(tid);
      if (it != threads_before.end()) most = std::max(most, seconds - it->second);
    }
    busiest += most;
  }
  state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
  state.counters["busiest_thread_percent"] = 100.0 * busiest / wall;
  state.counters["other_threads_percent"] = 100.0 * (cpu - busiest) / wall;
  state.counters["kernel_ticks"] = static_cast<double>(os_tick_count());
}
BENCHMARK(BM_IdleHandsetCpu)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
