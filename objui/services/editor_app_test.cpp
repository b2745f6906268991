// The editor application in the real UI task: the watch window's keys, the entry window's
// characters and tones, the long press on the stepped tick, the texts given and read back, the
// clients' limit, and the menu requests it posts to resource 24 (kept by a stand-in there).
#include "objui/services/editor_app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "objui/edit/ve_widget.h"
#include "objui/layouts/layouts.h"
#include "objui/services/services_ui_test.h"

namespace {

// One message as client_any saw it: the id and its first two words. The third word is not kept, so
// no test here can check it.
struct Event {
  std::uint32_t message;
  ObjWord a, b;
  bool operator==(const Event& o) const { return message == o.message && a == o.a && b == o.b; }
};
// Lets a failed EXPECT_EQ print the message id in hex, the way the header defines the ids, and the
// two words in decimal.
std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << std::hex << "(0x" << e.message << ", " << std::dec << e.a << ", " << e.b << ")";
}
// Both lists are filled by handlers and emptied by the test body, so each access takes the
// fixture's mutex.
std::vector<Event> g_events;
std::vector<std::vector<std::uint8_t>> g_menu;

// One handler serves both entries of kClientMap, so the order in which key events and results
// arrive is kept in a single list.
ObjWord client_any(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord) {
  std::lock_guard<std::mutex> lock(objui_test::ServicesUiTest::mutex());
  g_events.push_back({id, a, b});
  return 0;
}
// The closing {0, nullptr} is not counted: Client_Class gives 2 for this map, and Menu_Class below
// gives 1 for its own.
constexpr MessageMapEntry kClientMap[] = {{PANELAPP_EVENT, client_any}, {EDITOR_RESULT, client_any}, {0, nullptr}};
const ClassDescriptor Client_Class = {&Client_Class, &Object_Class, kClientMap, 2, sizeof(Object), "EditorClient"};
Object g_client{&Client_Class};

// The stand-in of resource 24 keeps the menu requests.
ObjWord menu_recv(Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  // Word b carries the message bytes. They are copied at their full size before the message is
  // freed here, so g_menu never points into released memory.
  auto* p = word_ptr<std::uint8_t>(b);
  std::lock_guard<std::mutex> lock(objui_test::ServicesUiTest::mutex());
  g_menu.emplace_back(p, p + ComMgr_MessageSize(p));
  ComMgr_FreeMessage(p);
  return 0;
}
constexpr MessageMapEntry kMenuMap[] = {{CL_RECV_MESSAGE, menu_recv}, {0, nullptr}};
const ClassDescriptor Menu_Class = {&Menu_Class, &ConnLayer_Class, kMenuMap, 1, sizeof(ConnLayer), "MenuStandIn"};
ConnLayer g_menu_stand_in{{&Menu_Class}, 0, 0, 0, 0};

// Widens char by char, which is right for plain ASCII texts such as the ones used here.
std::u16string u(const std::string& s) { return {s.begin(), s.end()}; }

class EditorAppTest : public objui_test::ServicesUiTest {
 protected:
  // The base fixture comes first because in_ui needs its UI task. The editor must exist before the
  // client can be added to it.
  void SetUp() override {
    ServicesUiTest::SetUp();
    in_ui([&] {
      ASSERT_EQ(editor_create(0, EDITOR_OBJECT_ID, 0), 0);
      ASSERT_EQ(ComMgr_RegisterObject(&g_menu_stand_in.head, 23, 24), 0);
      Object_Send1(editor(), EDITOR_ADD_CLIENT, obj_word(&g_client));
    });
    // Throws away whatever the set-up itself sent, so a test that compares the complete list sees
    // its own messages only.
    take();
    menu();
  }
  // Both objects are unregistered inside the UI task while the base fixture still runs it, hence
  // the base TearDown last.
  void TearDown() override {
    in_ui([&] {
      ComMgr_UnregisterObject(&g_menu_stand_in.head);
      ComMgr_UnregisterObject(editor());
    });
    ServicesUiTest::TearDown();
  }
  static Object* editor() { return &editor_instance()->app.cl.head; }
  static EditorApp& e() { return *editor_instance(); }
  // Takes the editor from the idle state to waiting, with the watch window open. Tests that skip
  // this call stay idle, the state in which EDITOR_START opens the entry window.
  void leave_start_up() { in_ui([] { Object_Send2(editor(), CL_PHASE_CHANGE, 1, 0); }); }
  // Feeds one key event with a single parameter word. The lambda holds its own copy of that word,
  // and the pointer passed on refers to the copy.
  void key(std::uint16_t event, std::uint16_t k) {
    ObjWord word = k;
    in_ui([=] { ComMgr_HandleMmiEvent(event, 1, &word); });
  }
  // Copies and empties under one lock, so an event is returned by exactly one call and none is
  // lost between the two steps.
  std::vector<Event> take() {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<Event> out = g_events;
    g_events.clear();
    return out;
  }
  std::vector<std::vector<std::uint8_t>> menu() {
    std::lock_guard<std::mutex> lock(mutex());
    auto out = g_menu;
    g_menu.clear();
    return out;
  }
  // The text of the entry window's editor widget.
  std::u16string shown() {
    // Goes from the window to its child 1, then to that widget's child 1, which answers VE_TEXT. A
    // missing step leaves the string empty instead of failing. The characters are copied inside
    // the UI task because the pointer leads into the widget's own text.
    std::u16string s;
    in_ui([&] {
      Object* w = word_ptr<Object>(Object_Send1(&g_message_parser->cl.head, MP_FIND_TARGET, e().app.handle));
      Object* edit = w ? panel_child(w, 1) : nullptr;
      Object* ve = edit ? panel_child(edit, 1) : nullptr;
      const auto* t = ve ? word_ptr<const std::uint16_t>(Object_Send0(ve, VE_TEXT)) : nullptr;
      for (; t && *t; ++t) s.push_back(static_cast<char16_t>(*t));
    });
    return s;
  }
};

// One press does two things: it opens the entry window and is then replayed into it. The list must
// hold exactly one event, so the press may not also be reported from the watch window. Key 5 gives
// 0x30 + 5 = 0x35.
TEST_F(EditorAppTest, ADigitInTheWatchWindowOpensTheEntryWithThatKeyAsItsFirstInput) {
  leave_start_up();
  ASSERT_EQ(e().state, EDITOR_WAITING);
  ASSERT_EQ(e().window, EDITOR_WATCH_TARGET);
  key(UI_KEY_DOWN, 5);
  EXPECT_EQ(e().state, EDITOR_ENTRY);
  EXPECT_EQ(e().window, EDITOR_ENTRY_TARGET);
  EXPECT_EQ(e().first_key, 5);
  EXPECT_EQ(take(), (std::vector<Event>{{PANELAPP_EVENT, EDITOR_EVENT_KEY_CHAR, 0x35}}))
      << "the replayed press reaches the clients as the character 5";
}

// Keys 1 to 9 give 0x30 plus the key number, so 9 becomes 0x39. The other three do not follow that
// sum: 10 is the character 0, 11 is # and 12 is *.
TEST_F(EditorAppTest, EntryKeysGiveTheirCharactersAndTones) {
  in_ui([] { Object_Send1(editor(), EDITOR_START, 0); });
  ASSERT_EQ(e().window, EDITOR_ENTRY_TARGET);
  // Drops what opening the window reported, since the loop compares whole lists.
  take();
  struct Case {
    std::uint16_t key;
    ObjWord character;
  } const cases[] = {{12, 0x2A}, {11, 0x23}, {10, 0x30}, {1, 0x31}, {9, 0x39}};
  for (const Case& c : cases) {
    key(UI_KEY_DOWN, c.key);
    EXPECT_EQ(take(), (std::vector<Event>{{PANELAPP_EVENT, EDITOR_EVENT_KEY_CHAR, c.character}})) << "key " << c.key;
    std::uint32_t tone_char = 0;
    // The tone widget is child 11 of the entry window; its property 0xC034 holds the character
    // whose tone was asked for last.
    in_ui([&] {
      Object* w = word_ptr<Object>(Object_Send1(&g_message_parser->cl.head, MP_FIND_TARGET, e().app.handle));
      tone_char = static_cast<std::uint32_t>(widget_property(panel_child(w, 11), 0xC034));
    });
    EXPECT_EQ(tone_char, c.character) << "the tone of key " << c.key;
    key(UI_KEY_UP, c.key);
    // A release must send one event and no second character; its other word is left unchecked.
    const auto up = take();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].a, EDITOR_EVENT_KEY_UP);
  }
}

// The menu request is sent on release, not on the press, and only if the long-press timer has not
// run out in between.
TEST_F(EditorAppTest, TheRightSoftKeyHeldHalfASecondOpensNoMenuButReleasedEarlyItDoes) {
  leave_start_up();
  key(UI_KEY_DOWN, 26);
  // 25 ticks are 600 ms, past the limit; 20 ticks would be 480 ms and still count as short.
  tick(25);  // 500 ms are 21 ticks of 24 ms
  key(UI_KEY_UP, 26);
  EXPECT_TRUE(menu().empty()) << "held: event 114 cleared the press";
  key(UI_KEY_DOWN, 26);
  // 5 ticks are 120 ms, well short of the limit, so this release does post the request.
  tick(5);
  key(UI_KEY_UP, 26);
  EXPECT_EQ(menu(), (std::vector<std::vector<std::uint8_t>>{{0, 4, 0, 24}}));
}

// Covers both paths of EDITOR_SET_TEXT: while waiting it opens the entry window, and in entry it
// replaces the text already shown.
TEST_F(EditorAppTest, ATextGivenWhileWaitingOpensTheEntryShowingItAndIsReadBackCut) {
  leave_start_up();
  const std::u16string given = u("Hello");
  std::vector<std::uint16_t> t(given.begin(), given.end());
  // The editor finds the end of a text by its 0, so the vector needs one added.
  t.push_back(0);
  in_ui([&] { Object_Send2(editor(), EDITOR_SET_TEXT, 0, obj_word(t.data())); });
  EXPECT_EQ(e().state, EDITOR_ENTRY);
  EXPECT_EQ(e().window, EDITOR_ENTRY_TARGET);
  EXPECT_EQ(shown(), given);

  // Longer texts are cut to 50; a reader gets at most its size.
  std::vector<std::uint16_t> longer(70, u'x');
  longer.push_back(0);
  std::uint16_t out[8] = {};
  std::uint16_t whole[64] = {};
  ObjWord n = 0, m = 0;
  in_ui([&] {
    Object_Send2(editor(), EDITOR_SET_TEXT, 0, obj_word(longer.data()));
    // The size counts the terminator: with room for 8 the reader gets 7 characters and a 0 in
    // out[7], and the answer is 7.
    n = Object_Send(editor(), EDITOR_GET_TEXT, 0, obj_word(out), 8);
    // 64 places are more than the 50 characters and their 0, so here the editor's own limit
    // decides the answer.
    m = Object_Send(editor(), EDITOR_GET_TEXT, 0, obj_word(whole), 64);
  });
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(out[7], 0);
  EXPECT_EQ(m, EDITOR_TEXT_CHARS);
  EXPECT_EQ(shown().size(), EDITOR_TEXT_CHARS) << "in entry the new text goes to the window";
}

// The client from SetUp already holds place 0, so 19 of the 20 objects fit and the last one is
// refused with 0.
TEST_F(EditorAppTest, ATwentyFirstClientIsRefusedAndRemovingClosesTheGap) {
  std::array<Object, EDITOR_CLIENTS> others{};
  // Value-initialised objects have no class, and the editor can send messages to its clients, so
  // each gets one before it is registered.
  for (Object& o : others) o.cls = &Client_Class;
  std::vector<ObjWord> answers;
  in_ui([&] {
    for (std::size_t i = 0; i + 1 < EDITOR_CLIENTS; ++i) answers.push_back(Object_Send1(editor(), EDITOR_ADD_CLIENT, obj_word(&others[i])));
    answers.push_back(Object_Send1(editor(), EDITOR_ADD_CLIENT, obj_word(&others.back())));
  });
  EXPECT_EQ(answers.back(), 0u) << "the 21st";
  EXPECT_EQ(std::count(answers.begin(), answers.end(), 1u), static_cast<long>(EDITOR_CLIENTS - 1));
  EXPECT_EQ(e().client_count, EDITOR_CLIENTS);
  // others[i] stands at place i + 1. Taking out others[3] moves others[4] from 5 to 4 and empties
  // the last place; the unknown object changes nothing, so the count drops by one, not two.
  in_ui([&] {
    Object_Send1(editor(), EDITOR_REMOVE_CLIENT, obj_word(&others[3]));
    Object_Send1(editor(), EDITOR_REMOVE_CLIENT, obj_word(&others.back()));  // never registered
  });
  EXPECT_EQ(e().client_count, EDITOR_CLIENTS - 1);
  EXPECT_EQ(e().clients[4], &others[4]) << "others[3] stood at 4, after the first client";
  EXPECT_EQ(e().clients[EDITOR_CLIENTS - 1], nullptr);
}

// Follows one full round: waiting, entry by a key, finish, and waiting again.
TEST_F(EditorAppTest, FinishingTheEntryTellsTheClientsAndReturnsToWaiting) {
  leave_start_up();
  in_ui([] { Object_Send1(editor(), EDITOR_START, 7); });
  EXPECT_EQ(e().window, EDITOR_WATCH_TARGET) << "started only from the idle state";
  key(UI_KEY_DOWN, 3);
  ASSERT_EQ(e().state, EDITOR_ENTRY);
  // Drops the character of the replayed key 3, so that only the result is compared below.
  take();
  const std::u16string typed = u("abc");
  std::vector<std::uint16_t> t(typed.begin(), typed.end());
  t.push_back(0);
  // The typed text travels in the third word while b is 0, and that 0 is what makes the editor
  // empty its text instead of keeping abc.
  in_ui([&] { Object_Send(editor(), PANELAPP_EVENT, EDITOR_EVENT_FINISHED, 0, obj_word(t.data())); });
  EXPECT_EQ(take(), (std::vector<Event>{{EDITOR_RESULT, 0, 0}}));
  EXPECT_EQ(e().state, EDITOR_WAITING);
  EXPECT_EQ(e().window, EDITOR_WATCH_TARGET);
  EXPECT_EQ(e().text[0], 0) << "b = 0: the text is emptied";
  in_ui([] { Object_Send2(editor(), EDITOR_RELEASE, 0, 0); });
  // The list covers everything since SetUp, so this also shows that opening and finishing the
  // entry asked the menu server for nothing.
  EXPECT_EQ(menu(), (std::vector<std::vector<std::uint8_t>>{{0, 6}}));
}

}  // namespace

namespace {

// The entry window's container follows the zone set the editor screen passes on (code 29), and
// has none again once the entry window has closed.
TEST_F(EditorAppTest, TheEntryWindowsContainerTakesTheEditorsZoneSetUntilTheWindowCloses) {
  // Started from idle, without leave_start_up, so that finishing leaves no window at all.
  in_ui([] { Object_Send1(editor(), EDITOR_START, 0); });
  ASSERT_EQ(e().window, EDITOR_ENTRY_TARGET);
  // Answers 0xFFFF when there is no window, container or layout, which keeps a missing container
  // apart from one whose zone set is 0.
  auto container_set = [&](Object** container_out = nullptr) {
    std::uint32_t set = 0xFFFF;
    in_ui([&] {
      Object* w = word_ptr<Object>(Object_Send1(&g_message_parser->cl.head, MP_FIND_TARGET, e().app.handle));
      Object* c = w ? as_widget(w)->container : nullptr;
      if (container_out) *container_out = c;
      if (c && as_panel(c)->layout) set = static_cast<std::uint32_t>(Object_Send0(as_panel(c)->layout, LAYOUT_GET_ZONE_SET));
    });
    return set;
  };
  Object* container = nullptr;
  EXPECT_EQ(container_set(&container), 0u);
  ASSERT_NE(container, nullptr);
  // Several sets in a row, the last lower than the first, show that each new one replaces the one
  // before.
  for (std::uint32_t set : {27u, 30u, 26u}) {
    const LayoutDescriptor d = {&ZoneLayout_Class, set};
    in_ui([&] {
      Object* w = word_ptr<Object>(Object_Send1(&g_message_parser->cl.head, MP_FIND_TARGET, e().app.handle));
      // 0x1D is code 29. The event carries the address of d, a local that outlives the in_ui call.
      ObjUiInputEvent ev{0x1D, 1, obj_word(&ZoneLayout_Class), obj_word(&d), 0};
      Object_Send1(w, PANEL_INPUT_EVENT, obj_word(&ev));
    });
    EXPECT_EQ(container_set(), set);
  }
  in_ui([] { Object_Send(editor(), PANELAPP_EVENT, EDITOR_EVENT_FINISHED, 0, 0); });
  ASSERT_EQ(e().window, 0u) << "not started: no watch window follows";
  std::uint32_t after = 0xFFFF;
  // The closed window can no longer be found through its handle, so the container is asked through
  // the pointer kept from before.
  in_ui([&] { after = static_cast<std::uint32_t>(Object_Send0(as_panel(container)->layout, LAYOUT_GET_ZONE_SET)); });
  EXPECT_EQ(after, 0u) << "the container is the window slot's own panel, which stays";
}

}  // namespace
