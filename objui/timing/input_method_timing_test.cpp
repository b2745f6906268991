// The input methods on the stepped tick of the real UI task: the mode panel's timers of
// 1500 ms run out after 62 ticks of 24 ms, committing a multi-tap letter, giving a held key's
// digit, switching the mode on a held '#' and emptying a field on a held clear key.
#include <gtest/gtest.h>

#include <string>

#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/edit/ve_widget.h"
#include "objui/input/editor_screen_test.h"
#include "objui/input/input_mode_manager.h"
#include "objui/input/numeric_im.h"
#include "objui/input/roman_im.h"
#include "objui/panels/objui_ui_task_test.h"
#include "platform/lib/text_id.h"

namespace {

// Integer division makes 62 of 62.5. The tests look at tick 60, before the timer runs out, and at
// tick 64, after it.
constexpr unsigned kMultiTapTicks = 1500 / 24;

// Builds a window with one editor and reaches the editor's parts by child number. The helpers wrap
// their work in in_ui, except editor(), which they call from inside such a block.
class InputTimingTest : public objui_test::UiTaskTest {
 protected:
  void SetUp() override {
    UiTaskTest::SetUp();
    start({UI_TASK});
    in_ui([&] {
      ppm_load(nullptr);
      gfx_init();
      ui_word(UI_WORD_LANGUAGE) = 1;
      ppm_test::package_texts_use(/*ui_words=*/true);
    });
  }
  // The window goes first, while the UI task is still up and the text hooks are still set. It is
  // null when a test never called open.
  void TearDown() override {
    if (window_) in_ui([&] { Object_Delete(window_); });
    text_hooks_set({});
    text_chunk_cache_clear();
    UiTaskTest::TearDown();
  }
  // The records point at one another, so they are members, not locals: they stay valid until
  // TearDown has deleted the window. The context serves just the creation and can be a local.
  void open(std::uint16_t kind) {
    props_ = {3, prop_packed(PROP_EDITOR_KIND, kind), prop_packed(PROP_VE_MAX_LENGTH, 20)};
    editor_record_ = {1, &Panel_Class.base, SCREEN_RECORD_LAST, props_.data(), &kEditorScreen, 0};
    window_description_ = {&editor_record_, nullptr, nullptr};
    window_record_ = {1, &objui_test::kWindow.base, 0, nullptr, &window_description_, 0};
    in_ui([&] {
      PanelContext context{nullptr, nullptr, {}};
      window_ = Object_New(&objui_test::kWindow.base, nullptr, obj_word(&window_record_), obj_word(&context));
    });
  }
  Object* editor() { return panel_child(window_, 1); }
  // The event code is the direction constant combined with the key number, while the key record
  // carries the bare number. A press without its release is how the tests hold a key.
  void key(std::uint16_t k, bool down) {
    in_ui([&] {
      PanelKeyRecord rec{0, 0, k, 0};
      ObjUiInputEvent e{static_cast<std::uint16_t>((down ? PANEL_KEY_DOWN : PANEL_KEY_UP) | k), PANEL_SUB_HANDSET,
                        obj_word(&rec), 0, down ? IM_KEY_DOWN : IM_KEY_UP};
      Object_Send1(editor(), PANEL_INPUT_EVENT, obj_word(&e));
    });
  }
  // The characters are copied inside the UI call, so the widget's own buffer isn't read after the
  // call has returned.
  std::u16string text() {
    std::u16string t;
    in_ui([&] {
      t = word_ptr<const char16_t>(Object_Send0(panel_child(editor(), EDITOR_EDIT_ID), VE_TEXT));
    });
    return t;
  }
  // Casts child 1 of the mode panel to RomanIM, so it may be used just where that child is the
  // Latin method.
  std::uint32_t latin_state() {
    std::uint32_t s = 0;
    in_ui([&] {
      Object* im = panel_child(panel_child(editor(), EDITOR_MODE_PANEL_ID), 1);
      s = obj_cast<RomanIM>(im)->state;
    });
    return s;
  }
  std::uint8_t current_mode() {
    std::uint8_t m = 0;
    in_ui([&] { m = as_imm(panel_child(editor(), EDITOR_MANAGER_ID))->current; });
    return m;
  }

  Object* window_ = nullptr;
  std::array<PropWord, 3> props_{};
  ScreenRecord editor_record_{}, window_record_{};
  PanelDescription window_description_{};
};

TEST_F(InputTimingTest, TheMultiTapLetterIsCommittedAfter1500Ms) {
  open(15);
  key(2, true);
  key(2, false);
  tick(kMultiTapTicks - 2);
  // At tick 60 the letter can still change; by tick 64 the timer has moved the state to
  // ROMAN_TEXT.
  EXPECT_EQ(latin_state(), ROMAN_PENDING);
  tick(4);
  EXPECT_EQ(latin_state(), ROMAN_TEXT);
  EXPECT_EQ(text(), u"a");
}

TEST_F(InputTimingTest, AKeyHeldFor1500MsGivesItsDigit) {
  open(15);
  key(5, true);
  tick(kMultiTapTicks - 2);
  // The press alone already shows the letter "j". Holding on past the timer replaces it with the
  // digit instead of adding one.
  EXPECT_EQ(text(), u"j");
  tick(4);
  EXPECT_EQ(text(), u"5");
  key(5, false);
}

TEST_F(InputTimingTest, HashHeldFor1500MsSwitchesToTheNextMode) {
  open(5);  // list 0: Latin, then digits
  key(IM_KEY_HASH, true);
  tick(kMultiTapTicks - 2);
  EXPECT_EQ(current_mode(), 0);
  tick(4);
  EXPECT_EQ(current_mode(), 1);
  key(IM_KEY_HASH, false);
}

TEST_F(InputTimingTest, TheClearKeyHeldFor1500MsEmptiesANumberField) {
  open(1);
  for (std::uint16_t k : {1, 2, 3}) {
    key(k, true);
    key(k, false);
  }
  key(IM_KEY_SOFT_RIGHT, true);
  // The press itself removes one character, making "12" of "123". The timer then empties what is
  // left.
  EXPECT_EQ(text(), u"12");
  tick(kMultiTapTicks - 2);
  EXPECT_EQ(text(), u"12");
  tick(4);
  EXPECT_EQ(text(), u"");
  key(IM_KEY_SOFT_RIGHT, false);
}

}  // namespace
