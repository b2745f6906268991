// The menu server in the real UI task over a test tree: opening, moving, selecting, leaving,
// the digit short-cuts, the path, the client protocol on resource 24 (also from another task)
// and the indications the owners of entries receive through CLProxyMenu proxies. Frames are
// compared with those tools/images/objui_frames.py composes from the fonts and layout rules.
#include "objui/services/menu_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "objui/menus/menu_test_tree.h"
#include "objui/services/dialog_screens.h"
#include "objui/services/note_app.h"
#include "objui/services/services_ui_test.h"
#include "objui/widgets/list_widget.h"
#include "platform/drivers/ddi.h"
#include "platform/objects/com_router.h"
#include "platform/objects/zimlink.h"

namespace {

using menu_test::Tree;

constexpr std::uint8_t kOwnerId = 150, kOwnerResource = 90;
constexpr std::uint8_t kMenuIfId = 197;  // the browser's menu bridge, recorded here
constexpr std::uint16_t kMain = 100, kNine = 300, kSemi = 500, kStay = 600;

// What the owner of the entries receives: the key and the bytes.
struct Received {
  std::uint16_t key;
  std::vector<std::uint8_t> bytes;
  bool operator==(const Received& o) const { return key == o.key && bytes == o.bytes; }
};
std::ostream& operator<<(std::ostream& os, const Received& r) {
  os << std::hex << "key 0x" << r.key << " {";
  for (auto b : r.bytes) os << " " << int{b};
  return os << " }" << std::dec;
}
std::vector<Received> g_received;
std::vector<Received> g_remote;  // blocks the router carried to the other task

ObjWord owner_recv(Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  auto* p = word_ptr<std::uint8_t>(b);
  std::lock_guard<std::mutex> lock(objui_test::ServicesUiTest::mutex());
  g_received.push_back({static_cast<std::uint16_t>(c), {p, p + ComMgr_MessageSize(p)}});
  ComMgr_FreeMessage(p);
  return 0;
}
constexpr MessageMapEntry kOwnerMap[] = {{CL_RECV_MESSAGE, owner_recv}, {0, nullptr}};
const ClassDescriptor Owner_Class = {&Owner_Class, &ConnLayer_Class, kOwnerMap, 1, sizeof(ConnLayer), "MenuOwner"};
ConnLayer g_owner{{&Owner_Class}, 0, 0, 0, 0};

Received indication(std::uint8_t code, std::uint16_t item, std::uint8_t b4, std::uint8_t b5) {
  return {ComMgr_MakeKey(MENU_SERVER_RESOURCE, code),
          {0, code, static_cast<std::uint8_t>(item >> 8), static_cast<std::uint8_t>(item & 0xFF), b4, b5}};
}

class MenuServerTest : public objui_test::ServicesUiTest {
 protected:
  void SetUp() override {
    ServicesUiTest::SetUp();
    router_.send = route;
    router_.own_device = [] { return std::uint8_t{0}; };
    router_.resource_rows = [](std::uint8_t, ComMgrRouterRow*, std::size_t) { return std::size_t{0}; };
    ComMgr_SetRouter(&router_);
    if (product_tree()) {
      menus_start();
    } else {
      build_tree();
      record_ = menu_test::tree_record(roots_);
      menu_server_set_tree(&record_);
    }
    in_ui([&] {
      ASSERT_EQ(menu_server_create(0, MENU_SERVER_OBJECT_ID, MENU_SERVER_RESOURCE), 0);
      ASSERT_EQ(ComMgr_RegisterObject(&g_owner.head, product_tree() ? kMenuIfId : kOwnerId, kOwnerResource), 0);
      Object_Send2(menu_server_object(), CL_PHASE_CHANGE, 0, 0);
      os_task_resume(kOtherTask);  // the other task of the remote requests
    });
    take();
    take_remote();
  }
  void TearDown() override {
    in_ui([&] {
      ComMgr_UnregisterObject(&g_owner.head);
      ComMgr_UnregisterObject(menu_server_object());
      Object_Send0(menu_server_object(), OBJ_DISPOSE);
    });
    menu_server_set_tree(nullptr);
    ServicesUiTest::TearDown();
  }

  // Main menu 100 (style 1): twelve items, the first a sub-menu of three. Menu 300 (style 1):
  // nine items, the first a sub-menu of four. Semi-dynamic 500 (style 1) with a template of two
  // actions. Menu 600 cannot be left with the exit key.
  void build_tree() {
    t_.owner_resource = kOwnerResource;
    t_.owner_id = kOwnerId;
    std::vector<Object*> main_items{
        t_.submenu(101, "Tools", 1, {t_.item(1011, "Clock"), t_.item(1012, "Alarm"), t_.item(1013, "Timer")})};
    for (int i = 2; i <= 12; ++i) main_items.push_back(t_.item(static_cast<std::uint16_t>(100 + i), "Item " + std::to_string(i)));
    roots_.push_back(t_.submenu(kMain, "Main", 1, main_items));
    std::vector<Object*> nine{t_.submenu(301, "Games", 1, {t_.item(3011, "Snake"), t_.item(3012, "Pinball"),
                                                           t_.item(3013, "Space"), t_.item(3014, "Cards")})};
    for (int i = 2; i <= 9; ++i) nine.push_back(t_.item(static_cast<std::uint16_t>(300 + i), "Nine " + std::to_string(i)));
    roots_.push_back(t_.submenu(kNine, "Nine", 1, nine));
    roots_.push_back(t_.submenu(kSemi, "Semi", 1, {t_.template_item(501, 2)}, 0, true));
    roots_.push_back(t_.submenu(kStay, "Stay", 1, {t_.item(601, "Here"), t_.item(602, "There")}, SUBMENU_NO_EXIT));
  }

  virtual bool product_tree() const { return false; }
  static MenuServer& s() { return *menu_server(); }
  void open(std::uint16_t flags, std::uint16_t id) {
    in_ui([=] { Object_Send2(menu_server_object(), MENU_OPEN, flags, id); });
  }
  // A client request posted to resource 24 by the owner object.
  void request(std::vector<std::uint8_t> bytes) {
    in_ui([=] {
      std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(bytes.size()));
      std::memcpy(m, bytes.data(), bytes.size());
      ComMgr_PostToResource(MENU_SERVER_RESOURCE, &g_owner.head, m);
    });
  }
  std::vector<Received> take() {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<Received> out = g_received;
    g_received.clear();
    return out;
  }
  std::vector<Received> take_remote() {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<Received> out = g_remote;
    g_remote.clear();
    return out;
  }
  std::string path() {
    std::string p;
    for (std::uint16_t c : s().path) {
      if (!c) break;
      p += static_cast<char>(c);
    }
    return p;
  }
  std::uint16_t focused() {
    std::uint16_t id = 0;
    in_ui([&] { id = static_cast<std::uint16_t>(Object_Send0(menu_server_object(), MENU_CURRENT_ITEM)); });
    return id;
  }
  static constexpr std::uint8_t kOtherTask = 3;
  static constexpr std::uint8_t kRemoteId = 91, kRemoteResource = 92, kRemoteDevice = 7;

 private:
  // Blocks for the other task's object are kept for the test; every other goes to the UI task.
  static std::uint8_t route(std::uint8_t* header) {
    if (header[ZL_RX_OBJECT] == kRemoteId) {
      const std::uint8_t* p = zl_payload(header);
      {
        std::lock_guard<std::mutex> lock(mutex());
        g_remote.push_back({ComMgr_MakeKey(header[ZL_RESOURCE], p[1]), {p, p + zl_length(header) - 2}});
      }
      os_mem_free(header);
      return 0;
    }
    if (!os_msg_send(UI_TASK, reinterpret_cast<OsMessage>(header))) os_mem_free(header);
    return 0;
  }
  ComMgrRouter router_{};
  Tree t_;
  std::vector<Object*> roots_;
  MenuTree record_{};
};

TEST_F(MenuServerTest, OpeningShowsTheMenuWindowAndMovingStepsTheCursorWithWrap) {
  open(0, kMain);
  EXPECT_TRUE(s().flags & MENU_FLAG_OPEN);
  EXPECT_EQ(menu_item(s().current)->id, kMain);
  EXPECT_EQ(focused(), 101) << "opened at the menu itself: its default item";
  EXPECT_TRUE(s().flags & MENU_FLAG_READY) << "the rows are complete";
  EXPECT_EQ(path(), "1");
  expect_frame("objui_menu_main_1.pbm");
  press(24);
  EXPECT_EQ(focused(), 102);
  EXPECT_EQ(path(), "2");
  expect_frame("objui_menu_main_2.pbm");
  press(23);
  press(23);
  EXPECT_EQ(focused(), 112) << "up from the first wraps to the last";
  EXPECT_EQ(path(), "12");
  press(24);
  EXPECT_EQ(focused(), 101) << "down from the last wraps to the first";
}

TEST_F(MenuServerTest, TwoDigitShortCutsFocusOrSelectAndReplayTheSecondDigit) {
  // Opened with flags bits 8-9 = 1: the digits are taken from the first.
  open(0x100, kMain);
  ASSERT_EQ(s().digit_state, MENU_DIGITS_FIRST);
  press(1);
  EXPECT_EQ(s().digit_state, MENU_DIGITS_ONE_MORE) << "12 items: a second digit may follow";
  EXPECT_EQ(focused(), 101);
  EXPECT_EQ(path(), "1...");
  expect_frame("objui_menu_main_1.pbm");
  press(2);
  EXPECT_EQ(s().digit_state, MENU_DIGITS_TWO);
  EXPECT_EQ(focused(), 112);
  EXPECT_EQ(path(), "12");
  expect_frame("objui_menu_main_12.pbm");
  take();
  // A cursor key ends the digit entry and does nothing else.
  press(24);
  EXPECT_EQ(s().digit_state, MENU_DIGITS_IDLE);
  EXPECT_EQ(focused(), 112);

  // Nine items: the digit 1 focuses item 1 with no second digit possible; the digit 2 then
  // selects item 1 (a sub-menu) and is replayed there as its first digit.
  press(15);
  open(0x100, kNine);
  press(1);
  EXPECT_EQ(s().digit_state, MENU_DIGITS_ONE);
  EXPECT_EQ(focused(), 301);
  press(2);
  EXPECT_EQ(menu_item(s().current)->id, 301) << "item 1 entered";
  EXPECT_EQ(focused(), 3012) << "the held digit 2 focuses the sub-menu's second item";
  EXPECT_EQ(s().digit_state, MENU_DIGITS_ONE);
  EXPECT_EQ(s().held_digit, 255);
  EXPECT_EQ(s().levels[0], 1) << "entered through position 1";
}

TEST_F(MenuServerTest, ADigitBeyondTheShownItemsLeavesTheMenuAndExitKeepsAMenuThatCannotBeLeft) {
  struct Case {
    std::uint16_t menu;
    std::uint16_t flags;
    std::uint16_t key;
    bool open_after;
  } const cases[] = {
      {101, 0x1100, 5, false},  // three items: 5 is beyond them
      {101, 0x1100, 10, false},  // 0 is no first digit
      {101, 0x1100, 3, true},
      {101, 0, 15, false},      // exit
      {kStay, 0, 15, true},     // flag bit 1: exit only re-arms
      {kStay, 0x100, 18, true},
  };
  for (const Case& c : cases) {
    open(c.flags, c.menu);
    ASSERT_TRUE(s().flags & MENU_FLAG_OPEN) << c.menu;
    press(c.key);
    EXPECT_TRUE(s().flags & MENU_FLAG_READY) << "menu " << c.menu << " key " << c.key;
    if (s().flags & MENU_FLAG_OPEN) {
      // Leave through a menu that can be left.
      open(0, kMain);
      press(15);
    }
    EXPECT_FALSE(s().flags & MENU_FLAG_OPEN);
    EXPECT_EQ(s().window_style, 255) << "the idle window is back";
  }
}

// A digit beyond the items shows the invalid-selection note through the note service: a note
// screen of its own whose label shows "Invalid number".
TEST_F(MenuServerTest, ADigitBeyondTheItemsShowsTheInvalidSelectionNote) {
  in_ui([] { ASSERT_EQ(note_create(0, NOTE_OBJECT_ID, 0), 0); });
  open(0x1100, 101);
  press(5);
  const std::uint8_t* shown_text = nullptr;
  const PanelDescription* screen = nullptr;
  in_ui([&] {
    NoteApp* n = note_instance();
    screen = n->shown ? n->shown->screen : nullptr;
    Object* w = word_ptr<Object>(Object_Send1(&g_message_parser->cl.head, MP_FIND_TARGET, n->app.handle));
    if (Object* label = w ? panel_child(w, DLG_W_TEXT) : nullptr)
      shown_text = word_ptr<const std::uint8_t>(widget_property(label, PROP_TEXT));
  });
  EXPECT_EQ(screen, dialog_note_screen(2));
  EXPECT_EQ(shown_text, text_ref(MENU_INVALID_NOTE_TEXT));
  in_ui([] {
    ComMgr_UnregisterObject(&note_instance()->app.cl.head);
    Object_Send0(&note_instance()->app.cl.head, OBJ_DISPOSE);
  });
}

TEST_F(MenuServerTest, SelectingTellsTheOwnerEnteringAndGoingBackFollowTheTree) {
  open(0, kMain);
  press(24);
  take();
  press(25);  // the left soft key selects: value 2, sub-kind 1
  EXPECT_EQ(take(), (std::vector<Received>{indication(MENU_REQ_SELECTION, 102, menu_test::kKeySelect, 0)}));
  // The select key pushed the item on the history (flag 0x40 absent: nothing pushed).
  EXPECT_EQ(s().history[0], 0);

  press(23);
  press(25);
  EXPECT_EQ(menu_item(s().current)->id, 101) << "Tools entered";
  EXPECT_EQ(focused(), 1011);
  EXPECT_EQ(s().levels[0], 1);
  press(26);  // back: an empty history goes up to the parent
  EXPECT_EQ(menu_item(s().current)->id, kMain);
  EXPECT_EQ(focused(), 101) << "focused on the sub-menu just left";
  EXPECT_EQ(s().levels[0], 0);
  press(26);
  EXPECT_FALSE(s().flags & MENU_FLAG_OPEN) << "back at a top-level menu leaves it";
}

// Leaving upwards (back at a top-level menu, a digit or the hash key with no digit entry under
// way) tells the MMI through event 1982, so that the application that opened the menu can end;
// while a MIDlet runs the MMI is not told. Going back from a sub-menu tells it nothing.
std::vector<std::uint16_t> g_mmi_events;
UiStageFn g_rules_before = nullptr;
std::uint16_t record_mmi_event(std::uint16_t code) {
  {
    std::lock_guard<std::mutex> lock(objui_test::ServicesUiTest::mutex());
    g_mmi_events.push_back(code);
  }
  return g_rules_before(code);
}

TEST_F(MenuServerTest, LeavingUpwardsFromATopLevelMenuTellsTheMmiUnlessAMidletRuns) {
  g_rules_before = ui_services().rules_run;
  ui_services().rules_run = record_mmi_event;
  struct Case {
    std::uint16_t menu;
    std::uint16_t flags;  // 0x200: no digit entry under way
    std::uint16_t key;
    bool midlet;
    bool told;
  } const cases[] = {
      {kMain, 0, 26, false, true},     // back at the top
      {kMain, 0x200, 5, false, true},  // a digit
      {kMain, 0x200, 11, false, true}, // the hash key
      {kMain, 0, 26, true, false},     // a MIDlet runs: left, the MMI not told
      {kMain, 0x200, 5, true, false},
  };
  for (const Case& c : cases) {
    open(c.flags, c.menu);
    ASSERT_TRUE(s().flags & MENU_FLAG_OPEN) << c.menu;
    if (c.midlet) java_running_set();
    {
      std::lock_guard<std::mutex> lock(mutex());
      g_mmi_events.clear();
    }
    press(c.key);
    std::vector<std::uint16_t> events;
    {
      std::lock_guard<std::mutex> lock(mutex());
      events = g_mmi_events;
    }
    java_running_clear();
    const auto told = std::count(events.begin(), events.end(), MENU_MMI_EVENT_LEFT);
    EXPECT_EQ(told, c.told ? 1 : 0) << "menu " << c.menu << " key " << c.key << " midlet " << c.midlet;
    EXPECT_FALSE(s().flags & MENU_FLAG_OPEN) << "menu " << c.menu << " key " << c.key;
  }
  // Back from an entered sub-menu goes up to its parent, untold; back again leaves.
  open(0, kMain);
  press(25);
  ASSERT_EQ(menu_item(s().current)->id, 101) << "Tools entered";
  {
    std::lock_guard<std::mutex> lock(mutex());
    g_mmi_events.clear();
  }
  press(26);
  EXPECT_EQ(menu_item(s().current)->id, kMain);
  press(26);
  EXPECT_FALSE(s().flags & MENU_FLAG_OPEN);
  {
    std::lock_guard<std::mutex> lock(mutex());
    EXPECT_EQ(std::count(g_mmi_events.begin(), g_mmi_events.end(), MENU_MMI_EVENT_LEFT), 1) << "told once, on leaving the top";
  }
  ui_services().rules_run = g_rules_before;
}

TEST_F(MenuServerTest, TheHistoryAndLevelStacksKeepTheirLimits) {
  in_ui([] {
    Object* m = menu_server_object();
    for (ObjWord id : {5, 5, 6, 6, 5}) Object_Send1(m, MENU_HISTORY_PUSH, id);
  });
  EXPECT_EQ(std::vector<std::uint16_t>(s().history.begin(), s().history.begin() + 4), (std::vector<std::uint16_t>{5, 6, 5, 0}));
  std::uint16_t popped = 0;
  in_ui([&] {
    Object* m = menu_server_object();
    for (ObjWord id = 10; id < 30; ++id) Object_Send1(m, MENU_HISTORY_PUSH, id);
    for (ObjWord l = 1; l < 9; ++l) Object_Send1(m, MENU_LEVEL_PUSH, l);
    popped = static_cast<std::uint16_t>(Object_Send1(m, MENU_HISTORY_POP, 2));
  });
  EXPECT_EQ(popped, 15) << "the full history kept 5 6 5 10 .. 16 and dropped the rest; of two removed the last is 15";
  EXPECT_EQ(std::vector<std::uint8_t>(s().levels.begin(), s().levels.end()), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  in_ui([&] {
    Object* m = menu_server_object();
    popped = static_cast<std::uint16_t>(Object_Send1(m, MENU_HISTORY_POP, 255));
    EXPECT_EQ(Object_Send1(m, MENU_HISTORY_POP, 1), 0u) << "empty";
    EXPECT_EQ(Object_Send1(m, MENU_LEVEL_POP, 255), 1u);
    EXPECT_EQ(Object_Send1(m, MENU_LEVEL_POP, 1), 0u);
  });
  EXPECT_EQ(popped, 5) << "popping all answers the oldest";
}

std::vector<std::uint8_t> with_id(std::uint8_t code, std::uint16_t id, std::vector<std::uint8_t> rest = {}) {
  std::vector<std::uint8_t> b{0x42, code, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF)};
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}
Received reply_of(std::uint16_t id, std::uint16_t status) {
  return {ComMgr_MakeKey(MENU_SERVER_RESOURCE, MENU_REQ_REPLY),
          {0x42, MENU_REQ_REPLY, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF),
           static_cast<std::uint8_t>(status >> 8), static_cast<std::uint8_t>(status & 0xFF)}};
}

TEST_F(MenuServerTest, ARequestAskingForAReplyIsAnsweredOnceAlsoWhenTheItemIsUnknownOrTheRequestShort) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::vector<Received> want;
  } const cases[] = {
      {with_id(0x80 | MENU_REQ_OPEN_AT, 0x1234), {reply_of(0x1234, 0x8008)}},
      {with_id(0x80 | MENU_REQ_SET_MODE, 0x1234, {1}), {reply_of(0x1234, 0x8008)}},
      {with_id(0x80 | MENU_REQ_INSTALL, 0x1234, {1, 1, 0, 0}), {reply_of(0x1234, 0x8002)}},
      {with_id(0x80 | MENU_REQ_UNINSTALL, 0x1234), {reply_of(0x1234, 0x8040)}},
      {with_id(0x80 | MENU_REQ_UNINSTALL, 102), {reply_of(102, 0x8000 | MENU_UNINSTALL_NOT_SEMI)}},
      {with_id(0x80 | MENU_REQ_UNINSTALL, kSemi), {reply_of(kSemi, 0x8000 | MENU_UNINSTALL_NONE)}},
      {with_id(0x80 | MENU_REQ_SET_MODE, 102), {reply_of(0, 0x8008)}},  // short: no mode byte
      {with_id(MENU_REQ_SET_MODE, 0x1234, {1}), {}},
      {with_id(0x80 | MENU_REQ_SET_MODE, 103, {MENU_MODE_NOT_SELECTABLE}), {reply_of(103, 0x8000)}},
  };
  for (const Case& c : cases) {
    request(c.bytes);
    EXPECT_EQ(take(), c.want) << "code " << int{c.bytes[1]};
    EXPECT_TRUE(s().flags & MENU_FLAG_READY);
  }
  // Item 103 now cannot be selected.
  open(0, 103);
  EXPECT_EQ(focused(), 103);
  take();
  press(25);
  EXPECT_TRUE(take().empty());
}

// Install values: three words per action, native order.
void put_values(std::vector<std::uint8_t>& b, std::initializer_list<ObjWord> words) {
  for (ObjWord w : words) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&w);
    b.insert(b.end(), p, p + sizeof w);
  }
}

TEST_F(MenuServerTest, AnotherTaskFillsAndOpensASemiDynamicMenuAndTheOwnerIsToldThroughAProxy) {
  static const menu_test::Text row_texts[] = {menu_test::Text("Alpha"), menu_test::Text("Beta"), menu_test::Text("Gamma")};
  static const menu_test::Text pick("Pick");
  std::vector<std::uint8_t> install{0x42, 0x80 | MENU_REQ_INSTALL, kSemi >> 8, kSemi & 0xFF, 3, 2, 503 & 0xFF, 503 >> 8};
  for (const auto& t : row_texts) put_values(install, {obj_word(t.bytes.data()), 0, 0, obj_word(pick.bytes.data()), 0, 0});
  std::vector<std::uint8_t> wide = install;
  wide[5] = 7;
  const std::vector<std::uint8_t> open_at = with_id(0x80 | MENU_REQ_OPEN_AT, kSemi);
  // Sent from task 3 through a proxy of the menu server: the replies travel back by the router.
  auto from_task = [this](const std::vector<std::uint8_t>& bytes) {
    run_in(kOtherTask, [bytes] {
      std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(bytes.size()));
      std::memcpy(m, bytes.data(), bytes.size());
      CLProxy sender = cl_proxy(&CLProxyAuto_Class, kRemoteResource, kRemoteId, 0, kRemoteDevice);
      CLProxy server = cl_proxy(&CLProxyAuto_Class, MENU_SERVER_RESOURCE, MENU_SERVER_OBJECT_ID, 0, 0);
      Object_Send2(&server.head, CL_SEND_REQ, obj_word(&sender.head), obj_word(m));
    });
    ASSERT_TRUE(os_quiescent_wait());
  };
  from_task(wide);
  EXPECT_EQ(take_remote(), (std::vector<Received>{reply_of(kSemi, 0x8000 | MENU_INSTALL_TOO_WIDE)}));
  from_task(install);
  EXPECT_EQ(take_remote(), (std::vector<Received>{reply_of(kSemi, 0x8000 | MENU_INSTALL_DONE)}));
  from_task(open_at);
  EXPECT_EQ(take_remote(), (std::vector<Received>{reply_of(kSemi, 0x8000)}));
  ASSERT_TRUE(s().flags & MENU_FLAG_OPEN);
  EXPECT_EQ(menu_item(s().current)->id, kSemi);
  EXPECT_EQ(s().position, 3) << "the content's focus id 503";
  EXPECT_EQ(focused(), 503);
  take();
  press(24);
  EXPECT_EQ(s().position, 1) << "down from the last row wraps to the first";
  press(25);
  EXPECT_EQ(take(), (std::vector<Received>{indication(MENU_REQ_SELECTION, 501, 2, 0)}))
      << "the template's select action, renamed for row 1, tells its owner";
  from_task(with_id(0x80 | MENU_REQ_UNINSTALL, kSemi));
  EXPECT_EQ(take_remote(), (std::vector<Received>{reply_of(kSemi, 0x8000 | MENU_UNINSTALL_DONE)}));
}

// The handset's own tree: the browser's menu, whose entries MenuIF (object 197) carries out.
class BrowserMenuTest : public MenuServerTest {
 protected:
  bool product_tree() const override { return true; }
};

TEST_F(BrowserMenuTest, EachEntryOfTheBrowserMenuReachesMenuIfWithItsItemId) {
  const std::uint16_t entries[] = {0x2D3, 0x2D8, 0x4E6, 0x490, 0x2D9, 0x2DB};
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    open(0, entries[i]);
    ASSERT_TRUE(s().flags & MENU_FLAG_OPEN);
    EXPECT_EQ(focused(), entries[i]);
    take();
    press(25);
    EXPECT_EQ(take(), (std::vector<Received>{indication(MENU_REQ_SELECTION, entries[i], 2, 0)})) << i;
    EXPECT_EQ(s().history[0], entries[i]) << "the entry is pushed on the history";
    press(15);
    EXPECT_FALSE(s().flags & MENU_FLAG_OPEN);
  }
}

// The settings menu the card's Options list asks for by its id, with MenuIF's flags of either
// state: it opens on its connection-settings entry.
TEST_F(BrowserMenuTest, TheSettingsMenuOpensOnTheConnectionSettingsEntry) {
  for (std::uint16_t flags : {std::uint16_t{4160}, std::uint16_t{64}}) {
    SCOPED_TRACE(flags);
    open(flags, 0x4D0);
    ASSERT_TRUE(s().flags & MENU_FLAG_OPEN);
    EXPECT_EQ(menu_item(s().current)->id, 0x4D0);
    EXPECT_EQ(focused(), 0x2DB);
    take();
    press(25);
    EXPECT_EQ(take(), (std::vector<Received>{indication(MENU_REQ_SELECTION, 0x2DB, 2, 0)}));
    press(15);
    EXPECT_FALSE(s().flags & MENU_FLAG_OPEN);
  }
}

}  // namespace
