/*
 * Drives the stopwatch and the charge-unit counter on the stepped kernel. Commands on one task arm
 * keys and capture, confirm or bounce them, and time passes between commands either as 24 ms ticks
 * or as timer interrupts called directly when an exact count matters. The expected values follow
 * from ten milliseconds per hundredth.
 */
#include "platform/drivers/stopwatch.h"

#include <gtest/gtest.h>

#include "platform/drivers/asic.h"
#include "platform/kernel/os_test_kernel.h"

namespace {

constexpr std::uint8_t kTask = 5, kDevTask = 1;
constexpr std::uint8_t kLeft = 25, kRight = 26;

class Stopwatch : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    asic_reset();
    // Connects the kernel tick to the counters; without it tick would leave them standing.
    hooks_.hw_timer_tick = hw_counter_tick;
    start({kTask, kDevTask});
    in_task([] {
      hw_stopwatch_reset();
      // The reset turns capturing off, and a capture then does nothing, so it has to be enabled
      // afterwards.
      hw_stopwatch_key_enable();
    });
  }
  void TearDown() override {
    KernelTest::TearDown();
    asic_reset();
  }
  void in_task(std::function<void()> fn) { run_in(kTask, std::move(fn)); }
  void interrupts(unsigned n) {
    in_task([n] {
      for (unsigned i = 0; i < n; ++i) hw_timer_interrupt();
    });
  }
  // The stopwatch running from a value.
  void running_at(std::uint32_t hundredths) {
    in_task([hundredths] {
      hw_counter2_set(hundredths);
      hw_stopwatch_run(0);
    });
  }
  std::uint32_t read() {
    std::uint32_t v = 0;
    in_task([&] { v = hw_stopwatch_read(); });
    return v;
  }
};

// One hundredth per 10 ms of phone time, each 24 ms tick carrying its remainder.
TEST_F(Stopwatch, CountsHundredthsOfPhoneTime) {
  in_task([] { hw_stopwatch_run(1); });
  EXPECT_EQ(hw_stopwatch_state_get(), SW_STATE_RUNNING) << "running even at 0";
  tick(1);
  EXPECT_EQ(read(), 2u);
  // 416 ticks are 9984 ms, which is 998 whole hundredths with 4 ms carried. One more tick makes
  // 10008 ms, hence exactly 1000; without the carry it would be 834.
  tick(415);
  EXPECT_EQ(read(), 416u * 24 / 10);
  tick(1);
  EXPECT_EQ(read(), 1000u) << "10 s";
  in_task([] { hw_stopwatch_halt(); });
  tick(50);
  EXPECT_EQ(read(), 1000u);
  EXPECT_EQ(hw_stopwatch_state_get(), SW_STATE_HALTED);
}

TEST_F(Stopwatch, AStopIsTakenAtTheKeysInterrupt) {
  running_at(1000);
  in_task([] {
    hw_stopwatch_end_key_set(1, kLeft);
    hw_stopwatch_key_capture(kLeft);
  });
  // 48 ms take the counter to about 1004, so the confirm has something to set back to 1000.
  tick(2);
  EXPECT_GT(read(), 1000u) << "runs on until the key is confirmed";
  in_task([] { hw_stopwatch_key_confirm(); });
  EXPECT_EQ(read(), 1000u);
  EXPECT_EQ(hw_stopwatch_state_get(), SW_STATE_HALTED);
  EXPECT_FALSE(hw_stopwatch_key_armed());
}

TEST_F(Stopwatch, ABouncingStartLeavesTheOldValueWithStartArmed) {
  in_task([] {
    hw_counter2_set(700);
    hw_stopwatch_start_key_set(1, kLeft);
    hw_stopwatch_key_capture(kLeft);
  });
  EXPECT_EQ(hw_stopwatch_state_get(), SW_STATE_RUNNING);
  EXPECT_FALSE(hw_stopwatch_key_armed());
  // Lets the counter move away from 700, so the bounce must restore the value as well as halt.
  tick(3);
  in_task([] { hw_stopwatch_key_bounce(); });
  EXPECT_EQ(read(), 700u);
  EXPECT_EQ(hw_stopwatch_state_get(), SW_STATE_HALTED);
  EXPECT_TRUE(hw_stopwatch_key_armed());
  // Armed again: a real press starts it.
  in_task([] {
    hw_stopwatch_key_capture(kLeft);
    hw_stopwatch_key_confirm();
  });
  tick(1);
  EXPECT_EQ(read(), 702u);
}

TEST_F(Stopwatch, ABouncingLapRestoresBaseAndCounter) {
  running_at(200);
  in_task([] {
    hw_stopwatch_base_set();
    // Makes the counter differ from the base of 200. The capture then moves 500 into the base and
    // clears the counter, and the bounce must bring back both.
    hw_counter2_set(500);
    hw_stopwatch_split_key_set(1, kRight, 1);
    hw_stopwatch_key_capture(kRight);
  });
  EXPECT_EQ(hw_stopwatch_base_get(), 500u);
  EXPECT_EQ(read(), 0u) << "a lap starts again from 0";
  tick(2);
  const std::uint32_t since = read();
  EXPECT_EQ(since, 4u);
  in_task([] { hw_stopwatch_key_bounce(); });
  EXPECT_EQ(hw_stopwatch_base_get(), 200u);
  EXPECT_EQ(read(), 500u + since) << "the counting meanwhile stays";
  EXPECT_TRUE(hw_stopwatch_key_armed());
}

TEST_F(Stopwatch, KeysCaptureOnlyWhileEnabledAndOnlyTheirOwnKey) {
  running_at(300);
  in_task([] {
    hw_stopwatch_end_key_set(1, kLeft);
    // Two captures that must miss: the right key while disabled, then the wrong key while enabled.
    // The confirm then finds nothing pending and must not halt the stopwatch.
    hw_stopwatch_key_disable();
    hw_stopwatch_key_capture(kLeft);
    hw_stopwatch_key_enable();
    hw_stopwatch_key_capture(kRight);
    hw_stopwatch_key_confirm();
  });
  EXPECT_EQ(hw_stopwatch_state_get(), SW_STATE_RUNNING);
  EXPECT_TRUE(hw_stopwatch_key_armed());
}

TEST_F(Stopwatch, AtTheLimitItStopsAndRefusesToArm) {
  running_at(HW_COUNTER2_LIMIT - 1);
  in_task([] {
    hw_stopwatch_end_key_set(1, kLeft);
    hw_stopwatch_split_key_set(1, kRight, 0);
  });
  ASSERT_TRUE(hw_stopwatch_key_armed());
  // Starting one below the limit, the first interrupt reaches it, and the other two must change
  // nothing.
  interrupts(3);
  EXPECT_EQ(read(), HW_COUNTER2_LIMIT);
  EXPECT_EQ(hw_stopwatch_state_get(), SW_STATE_FULL);
  EXPECT_FALSE(hw_stopwatch_key_armed());
  // Non-zero at first, so the zeros checked below can only come from the refusals.
  std::uint8_t r1 = 1, r2 = 1;
  in_task([&] {
    r1 = hw_stopwatch_start_key_set(1, kLeft);
    hw_stopwatch_end_key_set(1, kLeft);
    r2 = hw_stopwatch_split_key_set(1, kRight, 1);
  });
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(r2, 0);
  EXPECT_FALSE(hw_stopwatch_key_armed());
  tick(10);
  EXPECT_EQ(read(), HW_COUNTER2_LIMIT);
}

// A start value of 0 expires at the first interrupt. Nine interrupts from 5 must still give a
// single message, as counting ends at 0.
TEST_F(Stopwatch, ChargeUnitsCountDownAndTellTheDeviceTask) {
  struct Case {
    std::uint16_t start;
    unsigned interrupts;
    std::uint16_t left;
    bool expired;
  } cases[] = {{10, 3, 7, false}, {2, 2, 0, true}, {0, 1, 0, true}, {5, 9, 0, true}};
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(os_test::harness().mutex);
      // Received messages accumulate in the log, so it is emptied to keep one case's expiry out of
      // the next.
      os_test::harness().log.clear();
    }
    in_task([&] { aoc_timer_start(c.start); });
    interrupts(c.interrupts);
    std::uint16_t left = 99;
    in_task([&] { left = aoc_timer_value(); });
    EXPECT_EQ(left, c.left) << c.start;
    const auto got = received(kDevTask);
    EXPECT_EQ(got, c.expired ? std::vector<OsMessage>{DEV_MSG_CHARGE_UNIT} : std::vector<OsMessage>{}) << c.start;
    // Bit 0 stands for counter 1, which must have stopped itself exactly when it expired.
    EXPECT_EQ((hw_counters_running() & 1) != 0, !c.expired);
    // Stops the counter in the case that did not expire, so it is not left running into the next.
    in_task([] { aoc_timer_stop(); });
  }
  // Counting on the tick: 24 ms are two units.
  in_task([] { aoc_timer_start(10); });
  tick(1);
  EXPECT_EQ(hw_counter1_value(), 8);
  in_task([] { hw_counters_clear(); });
  EXPECT_EQ(hw_counters_running(), 0);
}

}  // namespace
