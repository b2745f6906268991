// The calculator in the whole emulator on the remote user interface: opened from the main
// menu, 12 + 30 and 12 * 3 typed on the keypad and equals chosen from its options show 42 and
// 36; frames matched against goldens that tools/images/calc_frames.py composes from the fonts
// and the windows' layout rules.
#include "tests/emulator/settled_screen.h"

namespace {

using namespace std::chrono_literals;

// The remote user interface's key codes.
constexpr std::uint8_t KEY_1 = 1, KEY_2 = 2, KEY_3 = 3, KEY_6 = 6, KEY_0 = 10, KEY_STAR = 12, KEY_LEFT = 25;

class CalcRun : public settled_screen::SettledScreen {
 protected:
  CalcRun() { frames_env_ = "Z7K4_CALC_FRAMES"; }
};

TEST_F(CalcRun, TwelvePlusThirtyEqualsFortyTwo) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(tap(KEY_LEFT, "01_menu"));
  ASSERT_TRUE(tap(KEY_6, "02_calculator"));
  // The menu's number shortcut opens the entry after its own time-out.
  ASSERT_TRUE(shows("calc_run_start")) << "the calculator opens with 0";
  for (auto [k, step] : {std::pair{KEY_1, "03_1"}, {KEY_2, "04_2"}, {KEY_STAR, "05_plus"}, {KEY_3, "06_3"},
                         {KEY_0, "07_0"}})
    ASSERT_TRUE(tap(k, step));
  ASSERT_TRUE(shows("calc_run_12_plus_30"));
  ASSERT_TRUE(tap(KEY_LEFT, "08_options"));
  ASSERT_TRUE(tap(KEY_LEFT, "09_equals"));  // equals is the list's first entry
  EXPECT_TRUE(shows("calc_run_42"));
}

// "*" gives "+" and each press after it the next operator: three presses make "*".
TEST_F(CalcRun, TwelveTimesThreeEqualsThirtySix) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(tap(KEY_LEFT, "01_menu"));
  ASSERT_TRUE(tap(KEY_6, "02_calculator"));
  ASSERT_TRUE(shows("calc_run_start")) << "the calculator opens with 0";
  for (auto [k, step] : {std::pair{KEY_1, "03_1"}, {KEY_2, "04_2"}, {KEY_STAR, "05_plus"}, {KEY_STAR, "06_minus"},
                         {KEY_STAR, "07_times"}, {KEY_3, "08_3"}})
    ASSERT_TRUE(tap(k, step));
  ASSERT_TRUE(shows("calc_run_12_times_3"));
  ASSERT_TRUE(tap(KEY_LEFT, "09_options"));
  ASSERT_TRUE(tap(KEY_LEFT, "10_equals"));  // equals is the list's first entry
  EXPECT_TRUE(shows("calc_run_36"));
}

}  // namespace
