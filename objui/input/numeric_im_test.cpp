// Numeric input through the editor screen, with the mode panel's timers reporting as they
// would when they run out.
#include "objui/input/numeric_im.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "objui/input/editor_screen_test.h"
#include "objui/input/roman_im.h"
#include "platform/objects/com_timer.h"

namespace {

class NumericIMTest : public objui_test::EditorScreenTest {
 protected:
  // The editor screen with extra properties on the editor panel.
  void open_with(std::uint16_t kind, std::uint16_t max, std::uint16_t overwrite) {
    ui_word(UI_WORD_LANGUAGE) = 1;
    extra_ = {4, prop_packed(PROP_EDITOR_KIND, kind), prop_packed(PROP_VE_MAX_LENGTH, max), prop_packed(0xC044, overwrite)};
    editor_record_ = {1, &Panel_Class.base, SCREEN_RECORD_LAST, extra_.data(), &kEditorScreen, 0};
    window_description_ = {&editor_record_, nullptr, nullptr};
    window_record_ = {1, &objui_test::kWindow.base, 0, nullptr, &window_description_, 0};
    PanelContext context{nullptr, nullptr, {}};
    window_ = Object_New(&objui_test::kWindow.base, nullptr, obj_word(&window_record_), obj_word(&context));
  }
  NumericIM* numeric() {
    Object* m = im();
    if (!m) return nullptr;
    const bool ours = object_is_kind_of(m, &PureNumericIM_Class.base) || object_is_kind_of(m, &TextNumericIM_Class.base);
    return ours ? obj_cast<NumericIM>(m) : nullptr;
  }
  // Presses each key; '-' lets the multi-tap time run out, '<' and '>' are the scroll keys.
  void type(const std::string& keys) {
    for (char k : keys) {
      if (k == '-') {
        ASSERT_TRUE(expire(6)) << "timer 6 was not running";
        continue;
      }
      std::uint16_t code = static_cast<std::uint16_t>(k - '0');
      if (k == '0') code = IM_KEY_0;
      if (k == '#') code = IM_KEY_HASH;
      if (k == '*') code = IM_KEY_STAR;
      if (k == '<') code = IM_KEY_SCROLL_A;
      if (k == '>') code = IM_KEY_SCROLL_B;
      tap(code);
    }
  }
  std::uint16_t cursor() {
    std::uint16_t pos = 0;
    Object_Send2(edit(), VE_CURSOR, 10, obj_word(&pos));
    return pos;
  }
  // The handler's own one-tick timer, as the task would deliver it.
  void run_handler_timer() {
    Object* h = numeric()->keypad;
    const std::uint16_t t = object_is_kind_of(h, &StdNumericEH_Class) ? obj_cast<StdNumericEH>(h)->timer
                                                                       : obj_cast<PlainNumericEH>(h)->timer;
    ASSERT_NE(t, 0);
    Object_Send2(h, TIMER_EXPIRED, t, 1);
  }
  std::array<PropWord, 4> extra_{};
};

TEST_F(NumericIMTest, KeyTablesByVariant) {
  struct Case {
    const char* what;
    std::uint16_t kind;  // editor kind: its list's first mode
    std::string keys;
    std::u16string text;
  } cases[] = {
      {"digits (phone, mode 18)", 1, "1234567890", u"1234567890"},
      {"'*' cycles * + p w", 1, "***", u"p"},
      {"a fourth press gives w", 1, "****", u"w"},
      {"a fifth starts again", 1, "*****", u"*"},
      {"after the time-out '*' types anew", 1, "*-*", u"**"},
      {"a digit commits the pending character", 1, "**5", u"+5"},
      {"a short '#' is the '#' of the phone table", 1, "1#2", u"1#2"},
      {"decimal table (mode 15): '*' is the point, '#' the comma", 9, "1*5#0", u"1.5,0"},
      {"phone-short table (mode 13) wraps after +", 14, "***", u"*"},
      {"signed table (mode 21): + - . , and no '#'", 17, "**-#***", u"-."},
      {"plain table (mode 17): one character per key", 12, "***#", u"***#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.kind, 1, 20);
    ASSERT_NE(numeric(), nullptr);
    type(c.keys);
    EXPECT_EQ(text(), c.text);
    Object_Delete(window_);
    window_ = nullptr;
  }
}

TEST_F(NumericIMTest, HoldingHashMovesOnAndTheTextModeDropsTheHashItTyped) {
  open(5, 1);  // list 0: Latin, then the digit mode (TextNumericIM variant 1)
  to_editor(0xD4, 2);
  ASSERT_NE(numeric(), nullptr);
  type("12");
  key(IM_KEY_HASH, true);
  EXPECT_EQ(text(), u"12#");
  ASSERT_TRUE(expire(6));
  run_handler_timer();
  EXPECT_EQ(text(), u"12");
  EXPECT_EQ(as_imm(manager())->current, 0);  // back to the Latin mode
  EXPECT_NE(obj_cast<RomanIM>(im()), nullptr);
}

TEST_F(NumericIMTest, ThePureNumberFieldKeepsTheHashOfALongPress) {
  open(1, 1);  // list 2: mode 18 only
  type("12");
  key(IM_KEY_HASH, true);
  ASSERT_TRUE(expire(6));
  Object* before = im();
  run_handler_timer();
  EXPECT_EQ(im(), before);
  EXPECT_EQ(text(), u"12#");
}

TEST_F(NumericIMTest, ClearKeyDeletesAndHeldEmptiesTheFieldAndTheButtonFollowsTheText) {
  open(1, 1);
  EXPECT_EQ(panel_child(mode_panel(), 4), nullptr);
  type("123");
  EXPECT_NE(panel_child(mode_panel(), 4), nullptr);
  key(IM_KEY_SOFT_RIGHT, true);
  EXPECT_EQ(text(), u"12");
  ASSERT_TRUE(expire(7));
  EXPECT_EQ(text(), u"");
  key(IM_KEY_SOFT_RIGHT, false);
  EXPECT_EQ(panel_child(mode_panel(), 4), nullptr);
  EXPECT_EQ(numeric()->state, NUMERIC_EMPTY);
}

TEST_F(NumericIMTest, AFullFieldWithOverwriteDropsItsFirstDigit) {
  struct Case {
    std::uint16_t overwrite;
    std::u16string text;
  } cases[] = {{1, u"2345"}, {0, u"1234"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overwrite);
    open_with(1, 4, c.overwrite);
    type("12345");
    EXPECT_EQ(text(), c.text);
    EXPECT_EQ(cursor(), 4);
    Object_Delete(window_);
    window_ = nullptr;
  }
}

TEST_F(NumericIMTest, ScrollKeysShowTheCursorUntilTimer8SendsItToTheEnd) {
  open(1, 1);
  type("123");
  const std::uint16_t end = cursor();
  type("<");
  EXPECT_EQ(cursor(), end - 1);
  EXPECT_EQ(numeric()->cursor_shown, 1);
  type("5");
  EXPECT_EQ(text(), u"1253");
  ASSERT_TRUE(expire(8));
  EXPECT_EQ(numeric()->cursor_shown, 0);
  EXPECT_EQ(cursor(), end + 1);
}

TEST_F(NumericIMTest, TheNumberFieldIsDrawnRightAlignedAndTheDigitModeLeftAligned) {
  struct Case {
    std::uint16_t kind;
    bool right;
  } cases[] = {{1, true}, {12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    open(c.kind, 1);
    type("12");
    scr_clear();
    // The zone 44 of the set the mode names (24 for the number field, 26 for the digit mode).
    ByteRect r{0, 21, 92, 33};
    Object_Send(im(), WIDGET_DRAW, obj_word(&r), obj_word(&r), 0);
    const gfx_test::Image img = objui_test::screen();
    int left = GFX_SCREEN_WIDTH, right = -1;
    for (int y = 0; y < GFX_SCREEN_HEIGHT; ++y)
      for (int x = 0; x < GFX_SCREEN_WIDTH; ++x)
        if (img.get(x, y)) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, 0) << "nothing drawn";
    if (c.right)
      EXPECT_GT(left, GFX_SCREEN_WIDTH / 2) << objui_test::ascii(img, 0, 18, 96, 28);
    else
      EXPECT_LT(right, GFX_SCREEN_WIDTH / 2) << objui_test::ascii(img, 0, 18, 96, 28);
    Object_Delete(window_);
    window_ = nullptr;
  }
}

// The number field shows the number in its large face while the large view's lines hold it,
// and in the small face once they do not; a number that fits again goes back to the large face.
TEST_F(NumericIMTest, ANumberTheLargeFaceCannotHoldIsShownInTheSmallOne) {
  open(2, 1, 40);  // the number mode (3) in zone set 26: two lines of the large face
  ASSERT_NE(numeric(), nullptr);
  ASSERT_TRUE(object_is_kind_of(im(), &PureNumericIM_Class.base));
  // The rows the drawn number takes, in the zone the mode's layout gives the method.
  auto rows_drawn = [&](const char16_t* number) {
    to_editor(0x65, obj_word(number));
    scr_clear();
    const ByteRect r{0, 21, 96, 33};
    Object_Send(im(), WIDGET_DRAW, obj_word(&r), obj_word(&r), 0);
    const gfx_test::Image img = objui_test::screen();
    int top = GFX_SCREEN_HEIGHT, bottom = -1;
    for (int y = 0; y < GFX_SCREEN_HEIGHT; ++y)
      for (int x = 0; x < GFX_SCREEN_WIDTH; ++x)
        if (img.get(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
    return bottom < 0 ? 0 : bottom - top + 1;
  };
  const int large_two = rows_drawn(u"12345678901234");  // two lines of the large face
  EXPECT_EQ(numeric()->small_shown, 0u);
  const int small = rows_drawn(u"123456789012345678901234567");  // three would not fit
  EXPECT_EQ(numeric()->small_shown, 1u);
  EXPECT_GT(small, 0);
  EXPECT_LT(small, large_two) << "two lines of the small face are lower than two of the large";
  EXPECT_EQ(rows_drawn(u"12345678901234"), large_two) << "back in the large face";
  EXPECT_EQ(numeric()->small_shown, 0u);
}

}  // namespace
