// Wait notes in the real UI task: what each owner is told as its note opens, is cancelled and
// closes, a close asked for before the window opened, and several notes pending at once.
#include "objui/services/wait_note.h"

#include <gtest/gtest.h>

#include <vector>

#include "objui/services/dialog.h"
#include "objui/services/dialog_screens.h"
#include "objui/services/services_ui_test.h"

namespace {

struct Told {
  Object* owner;
  std::uint32_t message;
  ObjWord a;
  bool operator==(const Told& o) const { return owner == o.owner && message == o.message && a == o.a; }
};
std::ostream& operator<<(std::ostream& os, const Told& t) {
  return os << t.owner << ":" << std::hex << t.message << std::dec << "(" << t.a << ")";
}
std::vector<Told> g_told;

ObjWord owner_told(Object* self, std::uint32_t id, ObjWord a, ObjWord, ObjWord) {
  std::lock_guard<std::mutex> lock(objui_test::ServicesUiTest::mutex());
  g_told.push_back({self, id, a});
  return 0;
}
constexpr MessageMapEntry kOwnerMap[] = {
    {WAITNOTE_SHOWN, owner_told}, {WAITNOTE_CLOSED, owner_told}, {WAITNOTE_CANCELLED, owner_told}, {0, nullptr}};
const ClassDescriptor Owner = {&Owner, &Object_Class, kOwnerMap, 3, sizeof(Object), "Owner"};
Object g_a{&Owner}, g_b{&Owner};

class WaitNoteTest : public objui_test::ServicesUiTest {
 protected:
  void SetUp() override {
    ServicesUiTest::SetUp();
    told();
    in_ui([] { ASSERT_EQ(wait_note_create(0, WAITNOTE_OBJECT_ID, 0), 0); });
  }
  void TearDown() override {
    in_ui([] {
      ComMgr_UnregisterObject(app());
      Object_Send0(app(), OBJ_DISPOSE);
    });
    ServicesUiTest::TearDown();
  }
  static Object* app() { return &wait_note_instance()->handler.app.cl.head; }
  std::vector<Told> told() {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<Told> out = g_told;
    g_told.clear();
    return out;
  }
  ObjWord send(std::uint32_t message, ObjWord a = 0, ObjWord b = 0, ObjWord c = 0) {
    ObjWord answer = 0;
    in_ui([&] { answer = Object_Send(app(), message, a, b, c); });
    return answer;
  }
};

TEST_F(WaitNoteTest, ANoteIsShownThenClosedAndTheOwnerToldOfBoth) {
  const objui_test::InlineText text(u"Please wait");
  EXPECT_EQ(send(WAITNOTE_CLOSE), 1u) << "nothing to close";
  EXPECT_EQ(send(WAITNOTE_ACTIVE), 0u);
  send(WAITNOTE_OPEN, obj_word(&g_a), WAITNOTE_SCREEN_FULL, text.word());
  EXPECT_EQ(told(), (std::vector<Told>{{&g_a, WAITNOTE_SHOWN, 0}}));
  EXPECT_EQ(send(WAITNOTE_ACTIVE), 1u);
  expect_frame("objui_dialog_wait.pbm");  // the same text in the same zone as the dialog's
  EXPECT_EQ(send(WAITNOTE_CLOSE), 0u);
  EXPECT_EQ(told(), (std::vector<Told>{{&g_a, WAITNOTE_CLOSED, 0}}));
  EXPECT_EQ(send(WAITNOTE_ACTIVE), 0u);
}

// The full-screen note covers a list behind it: the list's scroll bar does not show beside the
// note's text.
TEST_F(WaitNoteTest, AFullScreenNoteHidesTheScrollBarOfTheListBehind) {
  in_ui([] { ASSERT_EQ(dialog_create(0, DIALOG_OBJECT_ID, 0), 0); });
  const objui_test::InlineText text(u"Please wait"), title(u"Pick"), one(u"One"), two(u"Two");
  const DialogListItem items[] = {{one.word(), 1, 0}, {two.word(), 2, 0}, {0, 0, 0}};
  DialogListRequest list{0, 0, title.word(), items, 1, 0};
  Object* dialog = &dialog_instance()->app.cl.head;
  in_ui([&] { Object_Send(dialog, DIALOG_LIST, 0, obj_word(&list), 0); });
  send(WAITNOTE_OPEN, obj_word(&g_a), WAITNOTE_SCREEN_FULL, text.word());
  expect_frame("objui_dialog_wait.pbm");
  send(WAITNOTE_CLOSE);
  in_ui([&] {
    Object_Send1(dialog, PANELAPP_CLOSE, 0);
    ComMgr_UnregisterObject(dialog);
  });
}

TEST_F(WaitNoteTest, ACloseBeforeTheWindowOpenedClosesItAsItOpensWithoutShown) {
  in_ui([] {
    Object_Send(app(), WAITNOTE_OPEN, obj_word(&g_a), WAITNOTE_SCREEN_FULL, 0);
    EXPECT_EQ(wait_note_instance()->notes->state, WAITNOTE_OPENING);
    EXPECT_EQ(Object_Send0(app(), WAITNOTE_CLOSE), 0u);
    EXPECT_EQ(wait_note_instance()->notes->state, WAITNOTE_CLOSE_ON_OPEN);
  });
  EXPECT_EQ(told(), (std::vector<Told>{{&g_a, WAITNOTE_CLOSED, 0}}));
  EXPECT_EQ(wait_note_instance()->notes, nullptr);
}

TEST_F(WaitNoteTest, KeysCancelTheNewestNoteAndEachOwnerHearsOfItsOwnWindow) {
  send(WAITNOTE_OPEN, obj_word(&g_a), WAITNOTE_SCREEN_FULL, 0);
  send(WAITNOTE_OPEN, obj_word(&g_b), WAITNOTE_SCREEN_OVERLAY, 0);
  EXPECT_EQ(told(), (std::vector<Told>{{&g_a, WAITNOTE_SHOWN, 0}, {&g_b, WAITNOTE_SHOWN, 0}}));
  press(DLG_KEY_CLEAR);
  press(DLG_KEY_RIGHT_SOFT);
  EXPECT_EQ(told(), (std::vector<Told>{{&g_b, WAITNOTE_CANCELLED, 1}, {&g_b, WAITNOTE_CANCELLED, 0}}));
  send(WAITNOTE_CLOSE);
  EXPECT_EQ(told(), (std::vector<Told>{{&g_b, WAITNOTE_CLOSED, 0}}));
  send(WAITNOTE_CLOSE);
  EXPECT_EQ(told(), (std::vector<Told>{{&g_a, WAITNOTE_CLOSED, 0}}));
}

}  // namespace
