// Request-to-deck time through Debian's kannel on loopback: the browser double's Get goes down
// the whole stack (in-process, this thread as the UI task) and the compiled deck comes back
// as WSPHttpResp. The time per iteration is the time per deck (real time, milliseconds); the
// goal is well under 100 ms. Run alone: the gateway's ports are fixed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/wap/kannel_gateway.h"
#include "tests/wap/wap_stack.h"

namespace {

struct Gateway {
  std::string dir, error;
  std::unique_ptr<kannel_test::KannelGateway> kannel;
  Gateway() {
    const std::string missing = kannel_test::missing_packages();
    if (!missing.empty()) {
      error = "needs" + missing;
      return;
    }
    char tmpl[] = "/tmp/z7k4_wap_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    kannel = std::make_unique<kannel_test::KannelGateway>(dir, Z7K4_WAP_DECKS);
    if (!kannel->start(&error)) kannel.reset();
  }
  ~Gateway() {
    kannel.reset();
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
};

Gateway& gateway() {
  static Gateway g;
  return g;
}

void BM_DeckThroughKannel(benchmark::State& state, const char* deck) {
  Gateway& g = gateway();
  if (!g.kannel) {
    state.SkipWithError(("kannel: " + g.error).c_str());
    return;
  }
  PhoneHeapCreate();
  {
    wap_stack::Stack stack("127.0.0.1");
    if (!stack.open_session()) {
      state.SkipWithError("the session did not open");
    } else {
      const std::string url = g.kannel->url(deck);
      std::uint8_t number = 0;
      std::size_t bytes = 0;
      for (auto _ : state) {
        ++number;
        wap_stack::answers().clear();
        stack.get(number, url);
        if (!stack.wait_response(number, std::chrono::seconds(5))) {
          state.SkipWithError("no answer in 5 s");
          break;
        }
        bytes += wap_stack::Stack::response(number)->body.size();
      }
      state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    }
  }
  PhoneHeapDestroy();
}
BENCHMARK_CAPTURE(BM_DeckThroughKannel, small_deck, "hello.wml")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DeckThroughKannel, deck_12k, "large.wml")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
