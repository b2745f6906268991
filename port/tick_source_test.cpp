#include "port/tick_source.h"

#include <gtest/gtest.h>

#include <atomic>

#include "port/event.h"

namespace port {
namespace {

using namespace std::chrono_literals;

TEST(SteppedTickSource, FiresExactlyTheTicksStepped) {
  SteppedTickSource src;
  std::uint64_t seen = 0;
  src.step(5);  // not started: nothing
  EXPECT_EQ(src.fired(), 0u);
  src.start(1ms, [&](std::uint32_t n) { seen += n; });
  src.step(1);
  src.step(999);
  EXPECT_EQ(seen, 1000u);
  EXPECT_EQ(src.fired(), 1000u);
  src.stop();
  src.step(10);
  EXPECT_EQ(seen, 1000u);
  EXPECT_FALSE(src.running());
}

TEST(SteppedTickSource, CallbackMayStopTheSource) {
  SteppedTickSource src;
  int calls = 0;
  src.start(1ms, [&](std::uint32_t) {
    if (++calls == 3) src.stop();
  });
  src.step(10);
  EXPECT_EQ(calls, 3);
}

class RealTickSourceTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(RealTickSourceTest, DeliversTicksAndStopsCleanly) {
  RealTickSource src(GetParam());
  std::atomic<std::uint64_t> total{0};
  Event enough;
  src.start(1ms, [&](std::uint32_t n) {
    if ((total += n) >= 20) enough.set();
  });
  EXPECT_TRUE(src.running());
  ASSERT_TRUE(enough.wait_for(10s));
  src.stop();
  EXPECT_FALSE(src.running());
  std::uint64_t after = total.load();
  src.stop();
  EXPECT_EQ(total.load(), after) << "no callback after stop";
}

INSTANTIATE_TEST_SUITE_P(Batches, RealTickSourceTest, ::testing::Values(1u, 4u));

}  // namespace
}  // namespace port
