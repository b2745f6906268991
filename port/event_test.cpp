#include "port/event.h"

#include <gtest/gtest.h>

#include <thread>

namespace port {
namespace {

using namespace std::chrono_literals;

TEST(Event, AutoResetReleasesOneWaitManualStaysSet) {
  Event a(Event::Reset::kAuto);
  a.set();
  EXPECT_TRUE(a.wait_for(0ms));
  EXPECT_FALSE(a.wait_for(0ms)) << "auto-reset cleared by the first wait";

  Event m(Event::Reset::kManual);
  m.set();
  EXPECT_TRUE(m.wait_for(0ms));
  EXPECT_TRUE(m.wait_for(0ms));
  m.reset();
  EXPECT_FALSE(m.wait_for(1ms));
}

TEST(Event, SetFromAnotherThreadWakesTheWaiter) {
  Event e;
  std::thread t([&] { e.set(); });
  e.wait();
  t.join();
  EXPECT_FALSE(e.is_set());
}

TEST(NamedEvent, SameNameSameObjectUntilReleased) {
  auto a = named_event("LcdEvent", Event::Reset::kAuto);
  auto b = named_event("LcdEvent", Event::Reset::kManual);
  auto c = named_event("lcdevent");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  named_event_release("LcdEvent");
  EXPECT_NE(named_event("LcdEvent"), a);
  named_event_release("LcdEvent");
  named_event_release("lcdevent");
}

}  // namespace
}  // namespace port
