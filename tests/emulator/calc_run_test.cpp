// The calculator in the whole emulator on the remote user interface: opened from the main
// menu, 12 + 30 and 12 * 3 typed on the keypad and equals chosen from its options show 42 and
// 36; frames matched against goldens that tools/images/calc_frames.py composes from the fonts
// and the windows' layout rules.
#include "tests/emulator/settled_screen.h"

namespace {

using namespace std::chrono_literals;

// The remote user interface's key codes.
constexpr std::uint8_t KEY_1 = 1, KEY_2 = 2, KEY_3 = 3, KEY_5 = 5, KEY_6 = 6, KEY_0 = 10, KEY_STAR = 12, KEY_HASH = 11,
                       KEY_DOWN = 23, KEY_LEFT = 25;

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

// The rate entered through the options' exchange-rate sub-menu, as home per foreign unit, then
// used. The rate's query starts with the rate stored, the factory's 1, and what is typed goes
// after it: "2", "#" (the point) and "5" make 12.5, and 10 converted to home is 125.
TEST_F(CalcRun, TheRateSetInTheSubMenuConvertsToHome) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(tap(KEY_LEFT, "01_menu"));
  ASSERT_TRUE(tap(KEY_6, "02_calculator"));
  ASSERT_TRUE(shows("calc_run_start"));
  ASSERT_TRUE(tap(KEY_LEFT, "03_options"));
  // The sub-menu is the ninth entry: equals, four operators, change sign, two conversions.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(tap(KEY_DOWN, "04_down_" + std::to_string(i + 1)));
  ASSERT_TRUE(tap(KEY_LEFT, "05_exchange_rate"));
  ASSERT_TRUE(tap(KEY_LEFT, "06_home_per_foreign"));  // its first entry
  for (auto [k, step] : {std::pair{KEY_2, "07_2"}, {KEY_HASH, "08_point"}, {KEY_5, "09_5"}})
    ASSERT_TRUE(tap(k, step));
  ASSERT_TRUE(tap(KEY_LEFT, "10_rate_saved"));
  ASSERT_TRUE(shows("calc_run_start")) << "back in the calculator once the note has gone";
  for (auto [k, step] : {std::pair{KEY_1, "11_1"}, {KEY_0, "12_0"}}) ASSERT_TRUE(tap(k, step));
  ASSERT_TRUE(tap(KEY_LEFT, "13_options"));
  // "To home" is the seventh entry.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(tap(KEY_DOWN, "14_down_" + std::to_string(i + 1)));
  ASSERT_TRUE(tap(KEY_LEFT, "15_to_home"));
  EXPECT_TRUE(shows("calc_run_125"));
}

}  // namespace
