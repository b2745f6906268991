// Arabic-script input through the editor screen in the right-to-left UI language 16, whose
// list 21 holds modes 22 (variant 1), 21 (2), 26 (6), 25 (4) and 24 (5).
#include "objui/input/arab_im.h"

#include <gtest/gtest.h>

#include "objui/input/editor_screen_test.h"
#include "platform/objects/com_timer.h"

namespace {

class ArabIMTest : public objui_test::EditorScreenTest {
 protected:
  void open_mode(std::uint16_t mode) {
    open(5, 16);
    if (mode != 22) to_editor(0xD4, mode);
    ASSERT_NE(arab(), nullptr);
    ASSERT_EQ(mode_id(), mode);
  }
  ARABIM* arab() {
    Object* m = im();
    return m && object_is_kind_of(m, &ARABIM_Class.base) ? obj_cast<ARABIM>(m) : nullptr;
  }
  // The keypad handler's one-tick timer, as the task would deliver it.
  void run_handler_timer() {
    Object* h = arab()->keypad;
    Object_Send2(h, TIMER_EXPIRED, obj_cast<TAEventHandler>(h)->timer, 1);
  }
};

TEST_F(ArabIMTest, DigitModesTypeAtOnceAndAHeldKeyGivesTheOtherDigit) {
  open_mode(24);  // variant 5: Arabic-Indic digits, Latin ones when held
  EXPECT_EQ(arab()->im.variant, 5u);
  tap(3);
  EXPECT_EQ(text(), u"\u0663");
  ASSERT_TRUE(expire(6));
  key(3, true);
  EXPECT_EQ(text(), u"\u0663\u0663");
  ASSERT_TRUE(expire(6));
  EXPECT_EQ(text(), u"\u0663" u"3");
  key(3, false);
}

TEST_F(ArabIMTest, LettersByMultiTapAndTheHeldKeysArabicIndicDigit) {
  open_mode(22);  // variant 1: right-to-left letters
  tap(2);
  tap(2);
  EXPECT_EQ(text(), u"\u062A");
  ASSERT_TRUE(expire(6));
  key(7, true);
  EXPECT_EQ(text(), u"\u062A\u0646");
  ASSERT_TRUE(expire(6));
  EXPECT_EQ(text(), u"\u062A\u0667");
  key(7, false);
  EXPECT_EQ(arab()->state, ARAB_TEXT);
}

TEST_F(ArabIMTest, HashShortAndLongPerVariant) {
  struct Case {
    std::uint16_t mode;
    bool hold;
    std::uint32_t after;  // the mode shown afterwards
  } cases[] = {
      {22, false, 21},  // short: the next mode
      {22, true, 24},   // long in variant 1: the Arabic-Indic digits
      {21, true, 25},   // long in a Latin variant: the Latin digits
      {26, true, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    open_mode(c.mode);
    key(IM_KEY_HASH, true);
    if (c.hold) {
      ASSERT_TRUE(expire(6));
      run_handler_timer();
    } else {
      key(IM_KEY_HASH, false);
      run_handler_timer();
    }
    EXPECT_EQ(mode_id(), c.after);
    Object_Delete(window_);
    window_ = nullptr;
  }
  // In a digit mode a long press goes back to the mode before.
  open_mode(22);
  to_editor(0xD4, 24);
  key(IM_KEY_HASH, true);
  ASSERT_TRUE(expire(6));
  run_handler_timer();
  EXPECT_EQ(mode_id(), 22u);
}

TEST_F(ArabIMTest, ClearOnAnEmptyTextRemovesNothingAndHidesTheButton) {
  open_mode(22);
  EXPECT_EQ(panel_child(mode_panel(), 4), nullptr);
  tap(IM_KEY_SOFT_RIGHT);
  EXPECT_EQ(text(), u"");
  EXPECT_EQ(panel_child(mode_panel(), 4), nullptr);
  tap(2);
  EXPECT_NE(panel_child(mode_panel(), 4), nullptr);
  tap(IM_KEY_SOFT_RIGHT);
  EXPECT_EQ(text(), u"");
  EXPECT_EQ(panel_child(mode_panel(), 4), nullptr);
}

TEST_F(ArabIMTest, RightToLeftTextIsDrawnAtTheRightEdge) {
  open_mode(22);
  tap(2);
  ASSERT_TRUE(expire(6));
  scr_clear();
  ByteRect r{0, 20, 96, 20};
  Object_Send(im(), WIDGET_DRAW, obj_word(&r), obj_word(&r), 0);
  const gfx_test::Image img = objui_test::screen();
  int left = GFX_SCREEN_WIDTH, right = -1;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = 0; x < GFX_SCREEN_WIDTH; ++x)
      if (img.get(x, y)) left = std::min(left, x), right = std::max(right, x);
  ASSERT_GE(right, 0) << "nothing drawn";
  EXPECT_GT(left, GFX_SCREEN_WIDTH / 2) << objui_test::ascii(img, 0, 18, 96, 22);
}

}  // namespace
