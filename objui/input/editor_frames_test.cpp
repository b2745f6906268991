// The editor screen in the real UI task, opened by a panel application: keys pressed through the
// MMI's key events reach its input method, the multi-tap time runs out on the kernel's tick, and
// the edit widget holds the text typed. Each frame equals the one tools/images/input_frames.py
// composes from the BDF fonts and the zone and view rules.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "objui/edit/ve_widget.h"
#include "objui/input/abstr_im.h"
#include "objui/input/form_im.h"
#include "objui/input/input_mode_manager.h"
#include "objui/input/roman_im.h"
#include "objui/panels/panel_app.h"
#include "objui/services/services_ui_test.h"
#include "platform/kernel/os_config.h"
#include "platform/lib/ucs2.h"

namespace {

constexpr MessageMapEntry kAppMap[] = {{0, nullptr}};
const ClassDescriptor EditorFramesApp = {&EditorFramesApp, &PanelApp_Class, kAppMap, 0, sizeof(PanelApp), "EditorFramesApp"};

const LayoutDescriptor kSet24 = {nullptr, 24};
const LayoutDescriptor kSet26 = {nullptr, 26};
const LayoutDescriptor kSet108 = {nullptr, 108};
const LayoutDescriptor kSet29 = {nullptr, 29};

// The window takes the zone layout its editor screen passes on (code 0x1D {class, descriptor}),
// as the editor application's entry window does.
constexpr PanelAction kTakeLayout[] = {{ACT_SELF, PANEL_SET_LAYOUT, ACT_EVENT_A1 | ACT_EVENT_A2 | ACT_LAST, 0, 0, 0}};
constexpr PanelKeyEntry kFollowingWindowKeys[] = {{0x1D, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kTakeLayout}};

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
  // A form editor (kind 18) also gets the editor mask and its maximum length.
  void open(std::uint16_t kind, std::uint16_t language, const std::u16string& mask = {}, std::uint16_t max = 20,
            const LayoutDescriptor* layout = &kSet26, const PanelKeyEntry* window_keys = nullptr) {
    mask_ = mask;
    // Sentence case: the first letter of the text is a capital.
    props_ = {4, prop_packed(PROP_EDITOR_KIND, kind), prop_packed(PROP_VE_MAX_LENGTH, max),
              prop_packed(PROP_VE_CASE_MODE, CASE_SENTENCE), 0, 0};
    if (!mask_.empty()) {
      props_[0] = 6;
      props_[4] = prop_wide(PROP_FORM_MASK);
      props_[5] = obj_word(mask_.c_str());
    }
    editor_record_ = {1, &Panel_Class.base, SCREEN_RECORD_LAST, props_.data(), &kEditorScreen, 0};
    window_ = {&editor_record_, window_keys, layout};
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

  // The rows of the frame shown outside the method's zone (44 in set 26, rows 21 to 53) and
  // above the soft keys: nothing the method draws may reach them.
  static bool ink_outside_text_zone(const gfx_test::Image& f) {
    for (int y = 0; y < 56; ++y) {
      if (y >= 21 && y <= 53) continue;
      for (int x = 0; x < f.width; ++x)
        if (f.get(x, y)) return true;
    }
    return false;
  }

  // Sets editor properties and starts the input method again so that it reads them.
  void restart_with(std::initializer_list<std::pair<std::uint16_t, ObjWord>> properties) {
    in_ui([&] {
      Object* e = editor();
      for (const auto& [id, value] : properties) Object_Send2(e, WIDGET_SET_PROPERTY, id, value);
      Object_Send0(panel_child(e, EDITOR_MANAGER_ID), IMM_SHOW);
    });
  }
  std::uint32_t window_zone_set() {
    std::uint32_t set = 0;
    in_ui([&] {
      Object* w = word_ptr<Object>(Object_Send1(&g_message_parser->cl.head, MP_FIND_TARGET, obj_cast<PanelApp>(app_)->handle));
      if (w) set = static_cast<std::uint32_t>(Object_Send0(as_panel(w)->layout, LAYOUT_GET_ZONE_SET));
    });
    return set;
  }

  Object* app_ = nullptr;
  std::u16string mask_;
  std::array<PropWord, 6> props_{};
  ScreenRecord editor_record_{};
  PanelDescription window_{};
};

TEST_F(EditorFramesTest, HelloByMultiTapWithAnAutomaticCapital) {
  open(15, 1);
  type("44-33-555-555-666-");
  EXPECT_EQ(text(), u"Hello");
  expect_frame("input_latin_hello.pbm");
}

// The caret reaches a row above the text's first line. That row lies between the zones, so
// no repaint clears it: painted there, each caret place would stay behind as a dot.
TEST_F(EditorFramesTest, TheCaretLeavesNoTrailOutsideTheTextZone) {
  struct Case {
    std::uint16_t kind, language;
    const char* keys;
  } cases[] = {{15, 1, "44-33-555-"}, {5, 16, "22-7-2-"}};
  for (const Case& c : cases) {
    open(c.kind, c.language);
    for (const char* k = c.keys; *k; ++k) {
      type(std::string(1, *k));
      ASSERT_FALSE(ink_outside_text_zone(shown_frame())) << "language " << c.language << ", after key " << (k - c.keys);
    }
    in_ui([&] { Object_Send0(app_, PANELAPP_CLOSE); });
    in_ui([&] {
      ComMgr_UnregisterObject(app_);
      Object_Delete(app_);
    });
    app_ = nullptr;
  }
}

// The phone number field: '*' pressed three times is 'p' once the multi-tap time has passed.
// The window takes the zone set the number mode names (24).
TEST_F(EditorFramesTest, APhoneNumberWithAPause) {
  open(1, 1, {}, 20, &kSet24);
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
  expect_frame("input_arabic_word.pbm");
}

// A WML input of format "\(NNN\)": the browser hands the editor the mask with the literals
// taken out of the value, so the edit widget holds the digits and the screen shows them
// between the parentheses, one place each.
TEST_F(EditorFramesTest, AFormInputFilledPlaceByPlace) {
  constexpr char16_t N = 0xFF82, LIT = 0xFF88;
  open(18, 1, {LIT, u'(', N, N, N, LIT, u')'}, 3);
  type("123");
  EXPECT_EQ(text(), u"123");
  expect_frame("input_form_paren.pbm");
}

// Pinyin in UI language 22: "mi" typed, its first candidate accepted with the left soft key.
// The window takes the zone set the pinyin modes name (108): its content zone holds the text,
// its zone 45 the candidate list, emptied again once the candidate is taken.
TEST_F(EditorFramesTest, APinyinCandidateCommitted) {
  open(5, 22, {}, 20, &kSet108);
  type("64");
  type("<");
  const std::u16string t = text();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(t[0] >= 0x4E00 && t[0] <= 0x9FFF) << "a CJK character: " << static_cast<int>(t[0]);
  expect_frame("input_pinyin_committed.pbm");
}

// A Latin text with a title wider than the screen and the editor's two-line permission, in the
// small face: the seventeenth letter starts a second line, the method switches to the two-line
// variant of its layout (set 30) and the window follows. The title shows in the upper zone
// beside the icon zone, the text's two lines in the lower zone below it; the last letter is
// still pending, so no caret.
TEST_F(EditorFramesTest, ATextOfTwoLinesSwitchesToTheTwoLineLayout) {
  static std::uint8_t title[64];
  text_inline_write(title, sizeof title, reinterpret_cast<const Ucs2Char*>(u"Message to send:"));
  open(15, 1, {}, 40, &kSet29, kFollowingWindowKeys);
  restart_with({{0xC03B, 1}, {0x3020, obj_word(title)}, {0xC03A, 3}});
  type("2323232323232323");
  EXPECT_EQ(window_zone_set(), 29u) << "sixteen letters fill one line";
  type("2");
  EXPECT_EQ(text(), u"Adadadadadadadada");
  EXPECT_EQ(window_zone_set(), 30u);
  expect_frame("input_latin_two_lines.pbm");
}

}  // namespace
