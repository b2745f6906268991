#include "port/fiber.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace port {
namespace {

TEST(Fiber, ThousandFibersPassATokenAroundARing) {
  constexpr int kFibers = 1000;
  constexpr int kRounds = 20;
  Fiber& base = Fiber::convert_thread();
  std::vector<std::unique_ptr<Fiber>> ring(kFibers);
  long sum = 0;
  for (int i = 0; i < kFibers; ++i) {
    ring[i] = std::make_unique<Fiber>(
        [&, i] {
          for (int r = 0; r < kRounds; ++r) {
            sum += i;
            if (i + 1 < kFibers)
              ring[i + 1]->switch_to();
            else
              base.switch_to();
          }
        },
        64 * 1024);
  }
  for (int r = 0; r < kRounds; ++r) ring[0]->switch_to();
  EXPECT_EQ(sum, long{kRounds} * kFibers * (kFibers - 1) / 2);
  // Each fiber is now suspended in its last switch; resuming it lets its entry return.
  for (auto& f : ring) {
    f->switch_to();
    EXPECT_TRUE(f->finished());
  }
  EXPECT_EQ(&Fiber::current(), &base);
}

TEST(Fiber, ReturnGoesToTheBaseAndSuspendedFibersUnwindOnDelete) {
  Fiber& base = Fiber::convert_thread();
  bool unwound = false;
  struct Guard {
    bool* flag;
    ~Guard() { *flag = true; }
  };
  {
    Fiber parked(
        [&] {
          Guard g{&unwound};
          base.switch_to();
          ADD_FAILURE() << "never resumed";
        },
        32 * 1024);
    parked.switch_to();
    EXPECT_FALSE(parked.finished());
    EXPECT_FALSE(unwound);
  }
  EXPECT_TRUE(unwound);

  int step = 0;
  Fiber once([&] { step = 1; }, 32 * 1024);
  once.switch_to();
  EXPECT_EQ(step, 1);
  EXPECT_TRUE(once.finished());
}

// A destructor run by a deleted fiber's unwinding may itself switch fibers (a task's guard
// giving back what it held): it comes back and the unwinding goes on, instead of a second
// unwind thrown out of the destructor, which would end the program.
TEST(Fiber, AnUnwindingFiberMaySwitchAwayInADestructorAndComeBack) {
  Fiber& base = Fiber::convert_thread();
  Fiber* parked_ptr = nullptr;
  bool guard_done = false;
  Fiber other([&] { for (;;) parked_ptr->switch_to(); }, 32 * 1024);
  struct Guard {
    Fiber* other;
    bool* done;
    ~Guard() {
      other->switch_to();
      *done = true;
    }
  };
  {
    Fiber parked(
        [&] {
          Guard g{&other, &guard_done};
          base.switch_to();
        },
        32 * 1024);
    parked_ptr = &parked;
    parked.switch_to();
  }
  EXPECT_TRUE(guard_done);
}

TEST(Fiber, DeepRecursionOnALargeStack) {
  Fiber& base = Fiber::convert_thread();
  std::function<int(int)> depth = [&](int n) -> int {
    volatile char pad[256];
    pad[0] = static_cast<char>(n);
    return n == 0 ? pad[0] : 1 + depth(n - 1);
  };
  int got = 0;
  Fiber f([&] { got = depth(2000); base.switch_to(); }, 4 << 20);
  f.switch_to();
  EXPECT_EQ(got, 2000);
}

TEST(Fiber, EachThreadHasItsOwnBase) {
  Fiber* main_base = &Fiber::convert_thread();
  Fiber* other_base = nullptr;
  bool ran = false;
  std::thread t([&] {
    other_base = &Fiber::convert_thread();
    Fiber f([&] { ran = true; }, 32 * 1024);
    f.switch_to();
  });
  t.join();
  EXPECT_TRUE(ran);
  EXPECT_NE(main_base, other_base);
}

TEST(FiberDeathTest, GuardPageStopsAStackOverflow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::function<int(int)> forever = [&](int n) -> int {
          volatile char pad[1024];
          pad[0] = static_cast<char>(n);
          return pad[0] + forever(n + 1);
        };
        Fiber f([&] { forever(0); }, 64 * 1024);
        f.switch_to();
      },
      "");
}

}  // namespace
}  // namespace port
