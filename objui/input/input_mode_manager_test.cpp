// The input framework through a real editor screen: a window panel holding the editor screen
// (edit widget, manager, mode panel), with a probe input method in the method slots.
#include "objui/input/input_mode_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mmi/framework/task/ui_words.h"
#include "objui/edit/ve_widget.h"
#include "objui/input/abstr_im.h"
#include "objui/input/editor_screen_test.h"
#include "objui/widgets/timer_widget.h"

namespace {

using objui_test::window_events;

std::vector<std::string>& probe_log() {
  static std::vector<std::string> log;
  return log;
}

const WidgetClass& probe_class();
ObjWord probe_create(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  probe_log().push_back("create " + std::to_string(as_im(self)->variant));
  return 0;
}
ObjWord probe_start(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  probe_log().push_back("start");
  return Object_SendSuper(&probe_class().base, self, id, a, b, c);
}
ObjWord probe_timer(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  probe_log().push_back("timer " + std::to_string(a) + " " + std::to_string(b));
  return 0;
}
ObjWord probe_softkey(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  probe_log().push_back("softkey " + std::to_string(a) + " " + std::to_string(b));
  return 0;
}
ObjWord probe_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  probe_log().push_back("dispose");
  return Object_SendSuper(&probe_class().base, self, id, a, b, c);
}
constexpr MessageMapEntry kProbeMap[] = {{IM_CREATE_HANDLERS, probe_create}, {IM_START, probe_start},
                                         {IM_TIMER, probe_timer},           {IM_SOFTKEY, probe_softkey},
                                         {OBJ_DISPOSE, probe_dispose},      {0, nullptr}};
const WidgetClass kProbe = {{&kProbe.base, &AbstrIM_Class.base, kProbeMap, 5, sizeof(AbstrIM), "ProbeIM"}, nullptr};
const WidgetClass& probe_class() { return kProbe; }

class InputFrameworkTest : public objui_test::EditorScreenTest {
 protected:
  void SetUp() override {
    EditorScreenTest::SetUp();
    for (int k = 0; k < IM_KIND_FOREIGN; ++k) im_class_set(static_cast<ImKind>(k), &kProbe.base);
    probe_log().clear();
  }
  // Methods created so far (a rebuilt panel may reuse the old method's address).
  static int creations() {
    int n = 0;
    for (const std::string& s : probe_log()) n += s.rfind("create", 0) == 0;
    return n;
  }
};

TEST(InputModes, SetByKindAndLanguage) {
  struct Case {
    std::uint16_t kind, language;
    int list;  // -1: none
  } cases[] = {
      {5, 22, 9},  {5, 16, 21}, {5, 1, 0},   {5, 255, 0},  {5, 25, 22}, {8, 22, 8},  {8, 23, 7},
      {8, 1, 11},  {8, 25, 20}, {6, 16, 23}, {6, 23, 10},  {19, 1, 25}, {4, 23, 1},  {15, 7, 0},
      {18, 16, 18}, {10, 1, -1}, {11, 255, -1}, {0, 1, -1},
  };
  for (const Case& c : cases) {
    const ModeSet* s = im_mode_set_find(c.kind, c.language);
    EXPECT_EQ(s ? s->list : -1, c.list) << "kind " << c.kind << " language " << c.language;
  }
  // Lists 21 and 23 (and 22 and 24) hold the same Arabic modes; mode 21 of list 17 is numeric.
  EXPECT_EQ(kImModeLists[21].modes[0], kImModeLists[23].modes[0]);
  EXPECT_EQ(kImModeLists[17].modes[0]->kind, IM_KIND_TEXT_NUMERIC);
  EXPECT_EQ(kImModeLists[21].modes[1]->kind, IM_KIND_ARABIC);
  EXPECT_EQ(kImModeLists[21].modes[1]->id, 21u);
  for (const ModeList& l : kImModeLists)
    for (std::uint32_t i = 0; i < l.count; ++i) ASSERT_NE(l.modes[i], nullptr);
}

TEST_F(InputFrameworkTest, OpeningShowsTheDefaultModeBindsTheEditorAndTellsTheWindow) {
  open(5, 1);
  EXPECT_EQ(mode_id(), 1u);
  ASSERT_NE(im(), nullptr);
  EXPECT_EQ((probe_log()), (std::vector<std::string>{"create 0", "start"}));
  EXPECT_EQ(as_im(im())->editor, edit());
  EXPECT_EQ(as_im(im())->layout->parameter, 29u);  // list 0's zone table for mode 1
  // Latin mode 1: the method, timers 7, 6, 13, 14, 8, 12 and the sound widget.
  std::vector<int> ids;
  for (int i = 0; i < as_panel(mode_panel())->count; ++i) ids.push_back(as_widget(as_panel(mode_panel())->children[i])->id);
  EXPECT_EQ(ids, (std::vector<int>{1, 7, 6, 13, 14, 8, 12, 55}));
  // The edit widget stands behind the mode panel.
  const Panel* e = as_panel(editor());
  EXPECT_EQ(e->children[e->count - 1], edit());
  const ObjUiInputEvent* shown = last_window_event(IMM_EVENT_MODE_SHOWN);
  ASSERT_NE(shown, nullptr);
  const auto* payload = word_ptr<const ImmModePayload>(shown->a1);
  EXPECT_EQ(word_ptr<const ImOptionFlags>(payload->mode_options)->flag[0], 1u);
  EXPECT_EQ(payload->texts[1][0], 4);
  EXPECT_EQ(payload->texts[1][1] << 8 | payload->texts[1][2], 1600);
  EXPECT_EQ(payload->texts[0][1], 255);
}

TEST_F(InputFrameworkTest, NextPreviousToggleAndSelectWalkTheList) {
  open(5, 22);  // list 9: modes 4, 6, 8, 9, 7
  ASSERT_EQ(as_imm(manager())->list, &kImModeLists[9]);
  struct Step {
    const char* what;
    std::uint16_t event;  // to the editor screen; 0: WIDGET_EVENT 2 (previous) to the manager
    ObjWord arg;
    std::uint32_t mode;
    bool rebuilt;
  } steps[] = {
      {"previous from the first wraps to the last", 0, 0, 7, true},
      {"next from the last wraps to the first", 0x62, 0, 4, true},
      {"next", 0x62, 0, 6, true},
      {"toggle back", 0x64, 0, 4, true},
      {"toggle again", 0x64, 0, 6, true},
      {"select mode 9", 0xD4, 9, 9, true},
      {"select an id not in the list keeps the mode", 0xD4, 99, 9, false},
      {"select through event 0x6a", 0x6A, 8, 8, true},
  };
  for (const Step& s : steps) {
    const int before = creations();
    if (s.event == 0)
      Object_Send2(manager(), WIDGET_EVENT, 2, 0);
    else
      to_editor(s.event, s.arg);
    EXPECT_EQ(mode_id(), s.mode) << s.what;
    EXPECT_EQ(creations() != before, s.rebuilt) << s.what;
    ASSERT_NE(im(), nullptr) << s.what;
    EXPECT_EQ(as_im(im())->editor, edit()) << s.what;
  }
}

TEST_F(InputFrameworkTest, AMissedSetKeepsTheMethodAndRestoreBringsBackTheMode) {
  open(5, 1);
  to_editor(0xD4, 2);
  ASSERT_EQ(mode_id(), 2u);
  Object* numeric = im();
  const int made = creations();
  to_editor(0x74);  // remember, then the set of kind 11: there is none
  EXPECT_EQ(im(), numeric);
  EXPECT_EQ(as_imm(manager())->list, nullptr);
  EXPECT_EQ(Object_Send0(manager(), IMM_NEXT), 0u);
  EXPECT_EQ(Object_Send0(manager(), IMM_TOGGLE_PREVIOUS), 0u);
  EXPECT_EQ(im(), numeric);
  EXPECT_EQ(creations(), made);
  to_editor(0x75);
  EXPECT_EQ(as_imm(manager())->list, &kImModeLists[0]);
  EXPECT_EQ(mode_id(), 2u);
  EXPECT_EQ(creations(), made + 1);
  // A second restore has nothing remembered.
  to_editor(0x77);
  EXPECT_EQ(creations(), made + 1);
}

TEST_F(InputFrameworkTest, ModesOfForeignMethodsCreateNothingAndKeepTheShownOne) {
  open(4, 1);  // list 1: modes 10, 11, 12, 16 (not ours) and 2
  EXPECT_EQ(im(), nullptr);
  EXPECT_TRUE(probe_log().empty());
  to_editor(0xD4, 2);
  Object* numeric = im();
  ASSERT_NE(numeric, nullptr);
  EXPECT_EQ(as_im(numeric)->variant, 9u);  // the second mode 2 record
  const int made = creations();
  to_editor(0x62);
  EXPECT_EQ(im(), numeric);
  EXPECT_EQ(creations(), made);
  EXPECT_EQ(mode_id(), 2u);
  to_editor(0xD4, 11);
  EXPECT_EQ(creations(), made);
  EXPECT_EQ(mode_id(), 2u);
}

TEST_F(InputFrameworkTest, InsertSymbolMapsTheJoinersAndTheRoomStateRefusesPastTheEnd) {
  open(5, 1, 6);
  Object* m = im();
  for (ObjWord c : {ObjWord{0xE121}, ObjWord{0xE122}, ObjWord{0xE123}, ObjWord{0xE124}, ObjWord{'a'}})
    Object_Send1(m, IM_INSERT_SYMBOL_MSG, c);
  EXPECT_EQ(text(), u"\u200C\u200D\u200E\u200Fa");
  EXPECT_EQ(as_im(m)->room, IM_ROOM);
  EXPECT_EQ(Object_Send2(m, IM_EDIT_CHAR, IM_OP_INSERT, 'b'), 34u);  // the last place
  EXPECT_EQ(as_im(m)->room, IM_ROOM_LAST_FILLED);
  EXPECT_EQ(Object_Send2(m, IM_EDIT_CHAR, IM_OP_INSERT, 'c'), 32u);  // refused quietly
  EXPECT_EQ(as_im(m)->room, IM_ROOM_FULL);
  Object_Send2(m, IM_EDIT_CHAR, IM_OP_INSERT, 'd');
  EXPECT_EQ(text(), u"\u200C\u200D\u200E\u200Fab");
  EXPECT_LT(Object_Send2(m, IM_EDIT_CHAR, IM_OP_DELETE, 0), 128u);
  EXPECT_EQ(as_im(m)->room, IM_ROOM);
  Object_Send2(m, IM_EDIT_CHAR, IM_OP_INSERT, 'e');
  EXPECT_EQ(text(), u"\u200C\u200D\u200E\u200Fae");
  // Every edit tells the window the count and the text.
  const ObjUiInputEvent* changed = last_window_event(IM_EV_TEXT_CHANGED);
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->a1, 6u);
  EXPECT_EQ(std::u16string(word_ptr<const char16_t>(changed->a2)), text());
  Object_Send2(m, IM_EDIT_CHAR, IM_OP_CLEAR, 0);
  EXPECT_EQ(text(), u"");
  EXPECT_EQ(as_im(m)->room, IM_ROOM);
}

TEST_F(InputFrameworkTest, TheModePanelWiresTimersSoftKeysAndTheMethodsEvents) {
  open(5, 1);
  probe_log().clear();
  to_mode_panel(TIMER_EVENT_FIRST, 6);
  to_mode_panel(TIMER_EVENT_REPEAT, 14);
  to_mode_panel(TIMER_EVENT_FIRST, 7);
  to_mode_panel(0x36, PANEL_SUB_HANDSET, 26);
  to_mode_panel(0x37, PANEL_SUB_HANDSET, 25);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"timer 6 56", "timer 14 57", "timer 7 56", "softkey 26 3",
                                                    "softkey 25 6"}));
  // The method's start request for timer 6 reaches the timer child.
  im_post(im(), IM_EV_LATIN_TIMER6_START);
  auto* timer6 = obj_cast<TimerWidget>(panel_child(mode_panel(), 6));
  EXPECT_EQ(timer6->stop_requested, 0);
  im_post(im(), IM_EV_STOP_ALL);
  EXPECT_EQ(timer6->stop_requested, 1);
  // Events for the window pass the editor screen; 160 comes back as the manager's event 87.
  window_events().clear();
  im_post(im(), IM_EV_DOUBLE_HASH);
  im_post(im(), IM_EV_160, 0);
  EXPECT_EQ(window_codes(), (std::vector<std::uint16_t>{IM_EV_DOUBLE_HASH, IMM_EVENT_VALUE}));
  Object_Send1(manager(), IMM_NOTIFY_VALUE, 77);
  const ObjUiInputEvent* value = last_window_event(IMM_EVENT_VALUE);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(word_ptr<const ImmModePayload>(value->a1)->mode_options, 77u);
  // Asking for the next mode from inside the method rebuilds the panel.
  im_post(im(), IM_EV_NEXT_MODE);
  EXPECT_EQ(mode_id(), 2u);
}

TEST_F(InputFrameworkTest, ChangingTheEditorKindReloadsTheSet) {
  open(5, 1);
  to_editor(0x72, 18);  // the form-constrained kind: list 18, mode 22
  EXPECT_EQ(as_imm(manager())->list, &kImModeLists[18]);
  EXPECT_EQ(mode_id(), 22u);
  EXPECT_EQ(widget_property(manager(), PROP_EDITOR_KIND), 18u);
  EXPECT_EQ(widget_property(manager(), PROP_INPUT_LANGUAGE), 1u);
}

}  // namespace
