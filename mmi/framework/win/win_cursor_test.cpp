#include <gtest/gtest.h>

#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_test_kernel.h"

namespace {

class WinCursorTest : public os_test::KernelTest {
 protected:
  void TearDown() override {
    WinMan = {};
    KernelTest::TearDown();
  }
};

TEST_F(WinCursorTest, BlinkingRunsOneTimerAndStopsIt) {
  start({5});
  std::uint8_t once = 0, twice = 0, off = 0;
  std::uint16_t left_once = 0, left_twice = 0;
  run_in(5, [&] {
    WinMan = {};
    win_cursor_blink(1);
    once = os_timer_state(WIN_CURSOR_TIMER);
    left_once = os_timer_remaining(WIN_CURSOR_TIMER);
    win_cursor_blink(1);  // already blinking: the running timer is kept
    twice = os_timer_state(WIN_CURSOR_TIMER);
    left_twice = os_timer_remaining(WIN_CURSOR_TIMER);
    win_cursor_blink(0);
    off = os_timer_state(WIN_CURSOR_TIMER);
  });
  EXPECT_EQ(once, OS_TIMER_ARMED);
  EXPECT_EQ(left_once, WIN_CURSOR_BLINK_TICKS);
  EXPECT_EQ(twice, OS_TIMER_ARMED);
  EXPECT_EQ(left_twice, left_once);
  EXPECT_EQ(off, OS_TIMER_IDLE);
  EXPECT_EQ(WinMan.cursor.blink, 0);
}

TEST_F(WinCursorTest, TheCursorWindowScrollsByScreenPages) {
  start({5});
  bool moved[6] = {};
  std::uint16_t first[6] = {};
  run_in(5, [&] {
    WinMan = {};
    static const char text[] = "text";
    ASSERT_TRUE(win_cursor_window_set(WIN_MESSAGE_WRITE, text));
    // Pages begin at lines 0, 3 and 5; the break entry after line 4 is stepped over.
    for (std::uint8_t e : {WIN_LINE_PAGE, WIN_LINE_OTHER, WIN_LINE_OTHER, WIN_LINE_PAGE, WIN_LINE_OTHER,
                           WIN_LINE_BREAK, WIN_LINE_PAGE, WIN_LINE_OTHER})
      win_cursor_line_add(e);
    moved[0] = win_cursor_move(1, 10);
    first[0] = WinMan.cursor.first_line;
    moved[1] = win_cursor_move(1, 20);
    first[1] = WinMan.cursor.first_line;
    moved[2] = win_cursor_move(1, 30);  // past the last page
    first[2] = WinMan.cursor.first_line;
    moved[3] = win_cursor_move(-2, 0);
    first[3] = WinMan.cursor.first_line;
    moved[4] = win_cursor_move(-1, 0);  // before the first
    moved[5] = win_cursor_move(0x7FFF, 0);
    first[5] = WinMan.cursor.first_line;
    win_reset();
  });
  EXPECT_TRUE(moved[0]);
  EXPECT_EQ(first[0], 3);
  EXPECT_TRUE(moved[1]);
  EXPECT_EQ(first[1], 5);
  EXPECT_FALSE(moved[2]);
  EXPECT_EQ(first[2], 5);
  EXPECT_TRUE(moved[3]);
  EXPECT_EQ(first[3], 0);
  EXPECT_FALSE(moved[4]);
  EXPECT_TRUE(moved[5]);
  EXPECT_EQ(first[5], 5);
}

}  // namespace
