/*
 * Checks which soft indicators are on screen for a given screen kind, mode and rotation step.
 * Tests store contents with set(), change the mode or screen, and look for the indicator's first
 * window instance. Most expectations follow from comparing an indicator's limit with its row,
 * which on screen kind 0 is 1 plus the mode. The bench's reset leaves screen kind 0 and mode 0,
 * the state each test starts from.
 */
#include "mmi/framework/notes/softi.h"

#include "mmi/framework/notes/notes_test_bench.h"

namespace {

class SoftiTest : public notes_test::Bench {
 protected:
  // Fills two icons with the same text, enough for the two-icon indicators; the others ignore the
  // second. The array may die here because softi_set copies the pointers.
  void set(std::uint8_t n, std::uint16_t id) {
    const void* const texts[SOFTI_ICONS] = {text(id), text(id), nullptr, nullptr};
    softi_set(n, texts);
  }
  // Looks at the first icon's instance, so a second icon has to be checked by its own number.
  static bool on(std::uint8_t n) { return open(WIN_SOFTI, static_cast<std::uint8_t>(n * SOFTI_ICONS)); }
};

TEST_F(SoftiTest, ModeNoneOnlyStoresTheContents) {
  softi_mode_set(0, SOFTI_MODE_NONE);
  set(3, 1340);
  EXPECT_FALSE(on(3));
  EXPECT_TRUE(Softi.set[3]);
  softi_mode_set(0, 2);
  EXPECT_TRUE(on(3));
  EXPECT_EQ(content(WIN_SOFTI, 12), addr(text(1340)));
  softi_mode_set(0, SOFTI_MODE_NONE);
  EXPECT_FALSE(on(3));
}

TEST_F(SoftiTest, ScreenKindsAdmitByMask) {
  set(3, 1340);   // kind 0 only
  set(15, 1341);  // both kinds, row limit 3
  set(8, 1342);   // kind 1 only, row limit 0
  softi_mode_set(0, 2);  // three rows: everything of kind 0 fits
  EXPECT_TRUE(on(3));
  EXPECT_TRUE(on(15));
  EXPECT_FALSE(on(8));
  // Kind 1 is still in mode 0. Indicator 8 now passes its mask and its limit 0 is below row 1.
  softi_screen_set(1);
  EXPECT_FALSE(on(3));
  EXPECT_TRUE(on(15)) << "row 3 on kind 1";
  EXPECT_TRUE(on(8));
  EXPECT_EQ(softi_row(15), 3) << "1 + kind 0's row height 2 + mode 0";
  EXPECT_EQ(softi_row(8), 1);
  softi_screen_set(2);  // not a screen kind
  EXPECT_EQ(Softi.kind, 1);
}

TEST_F(SoftiTest, TwoIconsAttachTheSecondToTheFirst) {
  // Row 1 + 1 = 2 just meets the limit of 2; in mode 0 the indicator would wait for the rotation.
  softi_mode_set(0, 1);  // indicator 17 stands in the second row
  set(17, 1340);
  ASSERT_TRUE(on(17));
  EXPECT_EQ(win_lookup(WIN_SOFTI, 68)->painter, 5);
  EXPECT_EQ(win_lookup(WIN_SOFTI, 69)->painter, 0);
  EXPECT_EQ(win_lookup(WIN_SOFTI, 69)->tag, 90);
  EXPECT_TRUE(win_related(WIN_SOFTI, 68, WIN_SOFTI, 69, 2));
  softi_clear(17);
  EXPECT_FALSE(on(17));
  EXPECT_FALSE(open(WIN_SOFTI, 69));
  EXPECT_FALSE(Softi.set[17]);
}

// Which indicators each mode of kind 0 shows: the operator's row in every mode, the rows
// below as the mode adds them.
TEST_F(SoftiTest, EachModeShowsTheRowsItHas) {
  const struct {
    std::uint8_t mode;
    bool name, profile, info;  // indicators 2 (limit 1), 6 (limit 2), 3 (limit 3)
  } cases[] = {{0, true, false, false}, {1, true, true, false}, {2, true, true, true}, {3, true, true, true}};
  set(2, 1340);
  set(6, 1341);
  set(3, 1342);
  // Modes 0 to 3 give rows 1 to 4, so limit 1 passes from mode 0 on, limit 2 from mode 1 and limit
  // 3 from mode 2.
  for (auto c : cases) {
    softi_mode_set(0, c.mode);
    EXPECT_EQ(on(2), c.name) << int(c.mode);
    EXPECT_EQ(on(6), c.profile) << int(c.mode);
    EXPECT_EQ(on(3), c.info) << int(c.mode);
  }
}

TEST_F(SoftiTest, IndicatorsThatDoNotFitTakeTurnsEvery83Ticks) {
  softi_mode_set(0, 0);  // row 1: indicators 6 (limit 2) and 3 (limit 3) do not fit
  set(6, 1340);
  set(3, 1341);
  set(2, 1342);
  EXPECT_FALSE(on(6));
  EXPECT_FALSE(on(3));
  EXPECT_TRUE(on(2));
  softi_rotation(SOFTI_ROTATION_START);
  EXPECT_EQ(softi_rotation_state(), SOFTI_ROTATING);
  EXPECT_TRUE(on(3)) << "the lower number first";
  EXPECT_EQ(os_timer_remaining(SOFTI_ROTATION_TIMER), SOFTI_ROTATION_TICKS);
  // The test calls the step itself in place of the timer's expiry.
  softi_rotation_step();
  EXPECT_FALSE(on(3));
  EXPECT_TRUE(on(6));
  EXPECT_TRUE(on(2));
  EXPECT_EQ(os_timer_remaining(SOFTI_ROTATION_TIMER), SOFTI_ROTATION_TICKS) << "restarted for the next turn";
  // No number after 6 is waiting, so this step ends the rotation instead of going back to 3.
  softi_rotation_step();  // the end of the cycle
  EXPECT_EQ(softi_rotation_state(), SOFTI_ROTATION_OFF);
  EXPECT_FALSE(on(6));
  EXPECT_FALSE(on(3));
  EXPECT_TRUE(on(2));
  EXPECT_NE(os_timer_state(SOFTI_ROTATION_TIMER), OS_TIMER_ARMED);
}

TEST_F(SoftiTest, StoppingOrChangingScreenEndsTheRotation) {
  softi_mode_set(0, 0);
  set(3, 1340);
  set(6, 1341);
  softi_rotation(SOFTI_ROTATION_START);
  softi_rotation(SOFTI_ROTATION_STOP);
  EXPECT_FALSE(on(3));
  EXPECT_NE(os_timer_state(SOFTI_ROTATION_TIMER), OS_TIMER_ARMED);
  softi_rotation(SOFTI_ROTATION_START);
  // Leaves the ring empty, so that 1404 below can only come from the screen change.
  drain();
  // Selecting the screen kind already shown still ends the rotation and raises the redraw.
  softi_screen_set(0);
  EXPECT_EQ(codes(), (std::vector<std::uint16_t>{1404}));
  EXPECT_EQ(softi_rotation_state(), SOFTI_ROTATION_OFF);
  softi_mode_set(0, 2);
  softi_rotation(SOFTI_ROTATION_START);
  EXPECT_EQ(softi_rotation_state(), SOFTI_ROTATION_OFF) << "everything fits: nothing to rotate";
}

TEST_F(SoftiTest, ModeThreeCountsAsTwoInSomeDisplayModes) {
  softi_mode_set(0, 3);
  EXPECT_EQ(softi_row(3), 4);
  // 0x02 is one of the bits in 0x56, so mode 3 now counts as 2 and the row drops from 4 to 3.
  ui_word(UI_WORD_DISPLAY_MODE) = 0x02;
  EXPECT_EQ(softi_row(3), 3);
}

TEST_F(SoftiTest, OutOfRangeIndicatorsDoNothing) {
  // 0 and 22 lie just outside the range 1 to 21; 255 is the largest byte.
  for (std::uint8_t n : {0, 22, 255}) {
    set(n, 1340);
    softi_clear(n);
    EXPECT_EQ(softi_row(n), 0);
  }
  for (bool s : Softi.set) EXPECT_FALSE(s);
}

}  // namespace
