// The editor screen in the real UI task, opened by a panel application: keys pressed through the
// MMI's key events reach its input method, the multi-tap time runs out on the kernel's tick, and
// the edit widget holds the text typed. The phone number's frame equals the one
// tools/images/input_frames.py composes from the BDF fonts and the zone rules.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "objui/edit/ve_widget.h"
#include "objui/input/abstr_im.h"
#include "objui/input/input_mode_manager.h"
#include "objui/input/roman_im.h"
#include "objui/panels/panel_app.h"
#include "objui/services/services_ui_test.h"
#include "platform/kernel/os_config.h"

namespace {

constexpr MessageMapEntry kAppMap[] = {{0, nullptr}};
const ClassDescriptor EditorFramesApp = {&EditorFramesApp, &PanelApp_Class, kAppMap, 0, sizeof(PanelApp), "EditorFramesApp"};

const LayoutDescriptor kSet26 = {nullptr, 26};

class EditorFramesTest : public objui_test::ServicesUiTest {
 protected:
  void TearDown() override {
    if (app_) {
      in_ui([&] { Object_Send0(app_, PANELAPP_CLOSE); });
      in_ui([&] {
        ComMgr_UnregisterObject(app_);
        Object_Delete(app_);
      });
    }
    ServicesUiTest::TearDown();
  }
  // Opens a window holding the editor screen of an editor kind in a UI language.
  void open(std::uint16_t kind, std::uint16_t language) {
    // Sentence case: the first letter of the text is a capital.
    props_ = {4, prop_packed(PROP_EDITOR_KIND, kind), prop_packed(PROP_VE_MAX_LENGTH, 20),
              prop_packed(PROP_VE_CASE_MODE, CASE_SENTENCE)};
    editor_record_ = {1, &Panel_Class.base, SCREEN_RECORD_LAST, props_.data(), &kEditorScreen, 0};
    window_ = {&editor_record_, nullptr, &kSet26};
    in_ui([&] {
      ui_word(UI_WORD_LANGUAGE) = language;
      app_ = Object_New(&EditorFramesApp);
      ComMgr_RegisterObject(app_, 171, 0);
      Object_Send(app_, PANELAPP_OPEN, obj_word(&window_), 1, 1);
    });
  }
  // Lets the multi-tap time run out on the kernel's tick.
  void wait_ms(unsigned ms) { tick(ms / OS_PHONE_MS_PER_TICK + 2); }
  void type(const std::string& keys) {
    for (char k : keys) {
      if (k == '-') {
        wait_ms(1600);
        continue;
      }
      if (k == '<') {
        press(IM_KEY_SOFT_LEFT);
        continue;
      }
      press(k == '0' ? IM_KEY_0 : k == '#' ? IM_KEY_HASH : k == '*' ? IM_KEY_STAR : static_cast<std::uint16_t>(k - '0'));
    }
  }
  Object* editor() {
    Object* w = word_ptr<Object>(Object_Send1(&g_message_parser->cl.head, MP_FIND_TARGET, obj_cast<PanelApp>(app_)->handle));
    return w ? panel_child(w, 1) : nullptr;
  }
  std::u16string text() {
    std::u16string t;
    in_ui([&] {
      Object* e = editor();
      Object* edit = e ? panel_child(e, EDITOR_EDIT_ID) : nullptr;
      if (edit) t = word_ptr<const char16_t>(Object_Send0(edit, VE_TEXT));
    });
    return t;
  }

  Object* app_ = nullptr;
  std::array<PropWord, 4> props_{};
  ScreenRecord editor_record_{};
  PanelDescription window_{};
};

TEST_F(EditorFramesTest, HelloByMultiTapWithAnAutomaticCapital) {
  open(15, 1);
  type("44-33-555-555-666-");
  EXPECT_EQ(text(), u"Hello");
}

// The phone number field: '*' pressed three times is 'p' once the multi-tap time has passed.
TEST_F(EditorFramesTest, APhoneNumberWithAPause) {
  open(1, 1);
  type("0123***-45");
  EXPECT_EQ(text(), u"0123p45");
  expect_frame("input_phone_pause.pbm");
}

// An Arabic word in the right-to-left UI language 16 by multi-tap: key 2 twice (teh), then 7
// (noon).
TEST_F(EditorFramesTest, AnArabicWordRightToLeft) {
  open(5, 16);
  type("22-7-");
  EXPECT_EQ(text(), u"\u062A\u0646");
}

// Pinyin in UI language 22: "mi" typed, its first candidate accepted with the left soft key.
TEST_F(EditorFramesTest, APinyinCandidateCommitted) {
  open(5, 22);
  type("64");
  type("<");
  const std::u16string t = text();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(t[0] >= 0x4E00 && t[0] <= 0x9FFF) << "a CJK character: " << static_cast<int>(t[0]);
}

}  // namespace
