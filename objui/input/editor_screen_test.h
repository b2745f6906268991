// Test support of the input methods' suites: a window panel that records what reaches it,
// holding a real editor screen (edit widget, input-mode manager, mode panel).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/edit/ve_widget.h"
#include "objui/input/abstr_im.h"
#include "objui/input/input_mode_manager.h"
#include "objui/panels/objui_test_support.h"
#include "objui/widgets/timer_widget.h"

namespace objui_test {

// The window around the editor screen records what the screen passes on to it.
inline std::vector<ObjUiInputEvent>& window_events() {
  static std::vector<ObjUiInputEvent> e;
  return e;
}
inline ObjWord window_event(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  window_events().push_back(*word_ptr<ObjUiInputEvent>(a));
  return 0;
}
inline constexpr MessageMapEntry kWindowMap[] = {{PANEL_INPUT_EVENT, window_event}, {0, nullptr}};
inline const WidgetClass kWindow = {{&kWindow.base, &Panel_Class.base, kWindowMap, 1, sizeof(Panel), "TestWindow"}, nullptr};

class EditorScreenTest : public ObjUiTest {
 protected:
  void SetUp() override {
    ObjUiTest::SetUp();
    window_events().clear();
    // Texts by id (the keys' character lists) come from the package, as the shell wires them.
    ppm_test::package_texts_use(/*ui_words=*/true);
  }
  void TearDown() override {
    if (window_) Object_Delete(window_);
    text_hooks_set({});
    text_chunk_cache_clear();
    im_classes_reset();
    ObjUiTest::TearDown();
  }

  // Opens the editor screen for an editor kind in a UI language, with a maximum length.
  void open(std::uint16_t kind, std::uint16_t language, std::uint16_t max_length = 20) {
    ui_word(UI_WORD_LANGUAGE) = language;
    props_ = {3, prop_packed(PROP_EDITOR_KIND, kind), prop_packed(PROP_VE_MAX_LENGTH, max_length)};
    editor_record_ = {1, &Panel_Class.base, SCREEN_RECORD_LAST, props_.data(), &kEditorScreen, 0};
    window_description_ = {&editor_record_, nullptr, nullptr};
    window_record_ = {1, &kWindow.base, 0, nullptr, &window_description_, 0};
    PanelContext context{nullptr, nullptr, {}};
    window_ = Object_New(&kWindow.base, nullptr, obj_word(&window_record_), obj_word(&context));
    ASSERT_NE(editor(), nullptr);
  }
  Object* editor() { return panel_child(window_, 1); }
  Object* manager() { return panel_child(editor(), EDITOR_MANAGER_ID); }
  Object* mode_panel() { return panel_child(editor(), EDITOR_MODE_PANEL_ID); }
  Object* edit() { return panel_child(editor(), EDITOR_EDIT_ID); }
  Object* im() { return mode_panel() ? panel_child(mode_panel(), 1) : nullptr; }
  std::uint32_t mode_id() {
    const InputModeManager* m = as_imm(manager());
    return m->list && m->current != IMM_NO_MODE ? m->list->modes[m->current % m->list->count]->id : 0;
  }
  ObjWord to_editor(std::uint16_t code, ObjWord a1 = 0) {
    ObjUiInputEvent e{code, PANEL_SUB_HANDSET, a1, 0, 0};
    return Object_Send1(editor(), PANEL_INPUT_EVENT, obj_word(&e));
  }
  void to_mode_panel(std::uint16_t code, std::uint16_t sub, ObjWord a1 = 0) {
    ObjUiInputEvent e{code, sub, a1, 0, 0};
    Object_Send1(mode_panel(), PANEL_INPUT_EVENT, obj_word(&e));
  }
  std::u16string text() { return std::u16string(word_ptr<const char16_t>(Object_Send0(edit(), VE_TEXT))); }
  std::vector<std::uint16_t> window_codes() {
    std::vector<std::uint16_t> c;
    for (const ObjUiInputEvent& e : window_events()) c.push_back(e.code);
    window_events().clear();
    return c;
  }
  const ObjUiInputEvent* last_window_event(std::uint16_t code) {
    for (auto it = window_events().rbegin(); it != window_events().rend(); ++it)
      if (it->code == code) return &*it;
    return nullptr;
  }

  // A key as the MessageParser hands it on: the key record, the phase in the third word.
  ObjWord key(std::uint16_t k, bool down) {
    PanelKeyRecord rec{0, 0, k, 0};
    ObjUiInputEvent e{static_cast<std::uint16_t>((down ? PANEL_KEY_DOWN : PANEL_KEY_UP) | k), PANEL_SUB_HANDSET,
                      obj_word(&rec), 0, down ? IM_KEY_DOWN : IM_KEY_UP};
    return Object_Send1(editor(), PANEL_INPUT_EVENT, obj_word(&e));
  }
  void tap(std::uint16_t k) {
    key(k, true);
    key(k, false);
  }
  // What a mode-panel timer reports when it runs out; false when it was not running.
  bool expire(std::uint8_t id) {
    auto* t = obj_cast<TimerWidget>(panel_child(mode_panel(), id));
    if (!t || !t->running) return false;
    t->running = 0;
    to_mode_panel(TIMER_EVENT_FIRST, id);
    return true;
  }

  Object* window_ = nullptr;
  std::array<PropWord, 3> props_{};
  ScreenRecord editor_record_{}, window_record_{};
  PanelDescription window_description_{};
};

}  // namespace objui_test
