// Costs of the platform layer's hot paths: a fiber switch and a phone-heap block's life.
#include <benchmark/benchmark.h>

#include <vector>

#include "port/fiber.h"
#include "port/private_heap.h"

namespace {

// One iteration is two switches: base -> fiber -> base.
void BM_FiberSwitchPair(benchmark::State& state) {
  port::Fiber& base = port::Fiber::convert_thread();
  bool stop = false;
  port::Fiber f(
      [&] {
        while (!stop) base.switch_to();
      },
      64 * 1024);
  for (auto _ : state) f.switch_to();
  stop = true;
  f.switch_to();
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FiberSwitchPair);

void BM_HeapAllocFree(benchmark::State& state) {
  port::PrivateHeap heap(1 << 20);
  // Some live blocks around, as the phone has, so the free lists are not trivially empty.
  std::vector<void*> live;
  for (int i = 0; i < 200; ++i) live.push_back(heap.allocate(16 + (i * 37) % 400));
  for (std::size_t i = 0; i < live.size(); i += 2) heap.free(live[i]);
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* p = heap.allocate(n);
    benchmark::DoNotOptimize(p);
    heap.free(p);
  }
}
BENCHMARK(BM_HeapAllocFree)->Arg(24)->Arg(256)->Arg(4096);

}  // namespace
