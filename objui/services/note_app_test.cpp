// The note queue in the real UI task: notes of two panel applications through the
// MessageParser, one window at a time, the newest staying under a burst, and removals.
#include "objui/services/note_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objui/layouts/zone_tables.h"
#include "objui/services/dialog_screens.h"
#include "objui/services/services_ui_test.h"
#include "objui/widgets/label_widget.h"
#include "platform/objects/com_mgr.h"

namespace {

struct Ended {
  Object* owner;
  ObjWord result;
  bool operator==(const Ended& o) const { return owner == o.owner && result == o.result; }
};
std::ostream& operator<<(std::ostream& os, const Ended& e) { return os << e.owner << ":" << e.result; }
std::vector<Ended> g_ended;

ObjWord owner_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  if (a == NOTE_EVENT_ENDED) {
    std::lock_guard<std::mutex> lock(objui_test::ServicesUiTest::mutex());
    g_ended.push_back({self, b});
  }
  return 0;
}
constexpr MessageMapEntry kOwnerMap[] = {{PANELAPP_EVENT, owner_event}, {0, nullptr}};
const ClassDescriptor Owner = {&Owner, &PanelApp_Class, kOwnerMap, 1, sizeof(PanelApp), "NoteOwner"};

// A note screen: a label taking the note's properties; the clear key ends it with result 6.
const PropWord kEmpty[] = {3, prop_wide(PROP_TEXT), 0};
const LayoutDescriptor kSet8 = {nullptr, 8};
const ScreenRecord kChildren[] = {{1, &LabelWidget_Class.base, ZONE_CONTENT | SCREEN_RECORD_LAST, kEmpty, nullptr, 0}};
constexpr PanelAction kProps[] = {{1, WIDGET_SET_PROPERTIES, ACT_EVENT_A1, 0, 0, 0}, {1, WIDGET_INVALIDATE, ACT_LAST, 1, 0, 0}};
constexpr PanelAction kEnd[] = {{ACT_OWNER, NOTE_EVENT_ENDED, ACT_LAST, 6, 0, 0}};
constexpr PanelKeyEntry kKeys[] = {{NOTE_CMD_PROPERTIES, PANEL_SUB_COMMAND, kProps},
                                   {PANEL_KEY_DOWN | DLG_KEY_CLEAR, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kEnd}};
const PanelDescription kNote = {kChildren, kKeys, &kSet8};
const std::u16string kA = u"Saved", kB = u"Sent";
const PropWord kTextA[] = {3, prop_wide(PROP_TEXT), obj_word(kA.c_str())};
const PropWord kTextB[] = {3, prop_wide(PROP_TEXT), obj_word(kB.c_str())};

class NoteAppTest : public objui_test::ServicesUiTest {
 protected:
  void SetUp() override {
    ServicesUiTest::SetUp();
    ended();
    in_ui([&] {
      ASSERT_EQ(note_create(0, NOTE_OBJECT_ID, 0), 0);
      a_ = Object_New(&Owner);
      b_ = Object_New(&Owner);
      ComMgr_RegisterObject(a_, 173, 0);
      ComMgr_RegisterObject(b_, 174, 0);
    });
  }
  void TearDown() override {
    in_ui([&] {
      for (Object* o : {a_, b_}) {
        ComMgr_UnregisterObject(o);
        Object_Delete(o);
      }
      ComMgr_UnregisterObject(me());
      Object_Send0(me(), OBJ_DISPOSE);
    });
    ServicesUiTest::TearDown();
  }
  static Object* me() { return &note_instance()->app.cl.head; }
  static NoteApp* n() { return note_instance(); }
  std::vector<Ended> ended() {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<Ended> out = g_ended;
    g_ended.clear();
    return out;
  }
  std::u16string shown_text() {
    std::u16string out = u"(none)";
    in_ui([&] {
      Object* w = word_ptr<Object>(Object_Send1(&g_message_parser->cl.head, MP_FIND_TARGET, n()->app.handle));
      if (Object* c = w ? panel_child(w, 1) : nullptr) {
        const auto* t = word_ptr<const char16_t>(widget_property(c, PROP_TEXT));
        out = t ? std::u16string(t) : u"";
      }
    });
    return out;
  }
  Object* a_ = nullptr;
  Object* b_ = nullptr;
};

TEST_F(NoteAppTest, TwoNotesAddedTogetherTheFirstOpensAndClosesAndTheSecondStays) {
  in_ui([&] {
    Object_Send(a_, PANELAPP_NOTE_ADD, obj_word(&kNote), obj_word(kTextA), 0);
    Object_Send(b_, PANELAPP_NOTE_ADD, obj_word(&kNote), obj_word(kTextB), 0);
  });
  EXPECT_EQ(ended(), (std::vector<Ended>{{a_, 0}})) << "a newer note waits: the first closes as it opens";
  EXPECT_EQ(n()->state, NOTE_OPEN);
  EXPECT_EQ(shown_text(), kB);
  press(DLG_KEY_CLEAR);
  EXPECT_EQ(ended(), (std::vector<Ended>{{b_, 6}}));
  EXPECT_EQ(n()->queue, nullptr);
  EXPECT_EQ(n()->app.handle, 0u);
}

TEST_F(NoteAppTest, RemovingTheShownNoteClosesItAndAQueuedOneIsOnlyMarked) {
  in_ui([&] { Object_Send(a_, PANELAPP_NOTE_ADD, obj_word(&kNote), obj_word(kTextA), 0); });
  EXPECT_EQ(shown_text(), kA);
  in_ui([&] { Object_Send(a_, PANELAPP_NOTE_UPDATE, obj_word(&kNote), obj_word(kTextB), 0); });
  EXPECT_EQ(shown_text(), kB) << "a change of the shown note reaches its window";
  in_ui([&] { Object_Send(a_, PANELAPP_NOTE_REMOVE, obj_word(&kNote), 0, 0); });
  EXPECT_EQ(ended(), (std::vector<Ended>{{a_, 0}}));
  EXPECT_EQ(n()->queue, nullptr);

  // While a's note is being opened, b's is queued and removed: it is marked, then dropped.
  in_ui([&] {
    Object_Send(a_, PANELAPP_NOTE_ADD, obj_word(&kNote), obj_word(kTextA), 0);
    Object_Send(b_, PANELAPP_NOTE_ADD, obj_word(&kNote), obj_word(kTextB), 0);
    Object_Send(b_, PANELAPP_NOTE_REMOVE, obj_word(&kNote), 0, 0);
  });
  in_ui([] {});
  EXPECT_EQ(n()->queue, nullptr);
  EXPECT_EQ(ended(), (std::vector<Ended>{{a_, 0}})) << "the removed note is never shown";
}

}  // namespace
