// A virtual list of 100 items in the real UI task, driven by a panel application: the list asks
// its application for the items entering its window and releases those leaving it, exactly
// as the window of 4 rows with a margin of 2 moves, and every frame handed to the display equals
// the golden that tools/images/objui_frames.py composes.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/layouts/layouts.h"
#include "objui/layouts/zone_tables.h"
#include "objui/panels/list_panel.h"
#include "objui/panels/objui_test_support.h"
#include "objui/panels/objui_ui_task_test.h"
#include "objui/panels/panel_app.h"
#include "objui/widgets/label_widget.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/ui_key_events.h"
#include "platform/objects/com_mmi_event.h"
#include "platform/objects/com_router.h"

namespace {

// Plays the application's side of a virtual list and checks the traffic event by event. A key
// press or command passes through the window's key table to the list, and the list's own events
// return through the same table to the application, where app_event logs them in g_events. A
// request for items is answered at once by the command kCommandItems, which the table turns into
// LISTPANEL_SET_ITEMS, and LIST_RECORD_DONE ends the life of that answer. The test compares
// g_events and g_frame after each step, both guarded by g_mutex.
constexpr int kItems = 100;
constexpr std::uint8_t kListId = 1;
constexpr std::uint16_t kKeyUp = 23, kKeyDown = 24;
constexpr std::uint16_t kCommandItems = 120, kCommandFirst = 121;

std::mutex g_mutex;
gfx_test::Image g_frame(0, 0);
struct Event {
  std::uint16_t code;
  ObjWord a, b;
  bool operator==(const Event& o) const { return code == o.code && a == o.a && b == o.b; }
};
// Lets a failed EXPECT_EQ print an event readably: a request for two items from 98 ends in (98,2).
std::ostream& operator<<(std::ostream& os, const Event& e) { return os << e.code << "(" << e.a << "," << e.b << ")"; }
std::vector<Event> g_events;

// The items' records, one per item.
struct Items {
  // The records point into props and props into texts, all inside this one object, so it must stay
  // where it was built; a copy would still point into the original.
  Items() {
    for (int i = 0; i < kItems; ++i) {
      // Two digits keep every label the same length: 7 gives "Item 07" and 42 gives "Item 42". The
      // scheme holds for indexes up to 99.
      texts[i] = u"Item " + std::u16string(1, static_cast<char16_t>('0' + i / 10)) +
                 std::u16string(1, static_cast<char16_t>('0' + i % 10));
      props[i] = {3, prop_wide(PROP_TEXT), obj_word(texts[i].c_str())};
      records[i] = {1, &LabelWidget_Class.base, 0, props[i].data(), nullptr, 0};
    }
  }
  std::array<std::u16string, kItems> texts;
  std::array<std::array<PropWord, 3>, kItems> props;
  std::array<ScreenRecord, kItems> records;
};
const Items& items() {
  static const Items i;
  return i;
}

// The application: the items asked for go back to the list in a record it frees when the list
// is done with it (event 69).
ObjWord app_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  const auto code = static_cast<std::uint16_t>(a);
  {
    // The lock ends before the sends below: g_mutex is not recursive, so an event arriving during
    // a send would block here if it were still held.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.push_back({code, b, c});
  }
  if (code == LIST_ITEMS_WANTED) {
    const auto first = static_cast<std::int32_t>(b);
    const auto n = static_cast<std::uint16_t>(c);
    // Both blocks must outlive this call because the list is given only their address; they stay
    // allocated until LIST_RECORD_DONE names the record.
    auto* pointers = static_cast<const ScreenRecord**>(os_mem_alloc(n * sizeof(ScreenRecord*)));
    // The modulo wraps a run at the end of the list, so index 100 becomes item 0. A request for 2
    // from 98 gives items 98 and 99.
    for (std::uint16_t k = 0; k < n; ++k) pointers[k] = &items().records[(first + k) % kItems];
    auto* record = static_cast<ListItemsRecord*>(os_mem_alloc(sizeof(ListItemsRecord)));
    *record = {first, n, pointers};
    Object_Send(self, PANELAPP_COMMAND, kCommandItems, obj_word(record), 0);
  } else if (code == LIST_RECORD_DONE && b == LISTPANEL_SET_ITEMS) {
    // The event's second argument is the record sent earlier. Its pointer array is freed first, as
    // the record holds the only address of it.
    auto* record = word_ptr<ListItemsRecord>(c);
    os_mem_free(const_cast<ScreenRecord**>(record->records));
    os_mem_free(record);
  }
  return 0;
}
constexpr MessageMapEntry kAppMap[] = {{PANELAPP_EVENT, app_event}, {0, nullptr}};
// The count 1 leaves out the closing {0, nullptr} entry of the map.
const ClassDescriptor ListApp = {&ListApp, &PanelApp_Class, kAppMap, 1, sizeof(PanelApp), "ListApp"};

std::uint8_t route(std::uint8_t* header) {
  // A message that os_msg_send does not take still belongs to this function, so it is freed here.
  if (!os_msg_send(UI_TASK, reinterpret_cast<OsMessage>(header))) os_mem_free(header);
  return 0;
}

const LayoutDescriptor kFourRows = {&ListLayout_Class, 106};
// The list has no child records of its own; its items arrive at run time through
// LISTPANEL_SET_ITEMS.
const PanelDescription kList = {nullptr, nullptr, &kFourRows};
// The leading 5 counts every word including itself: two packed properties of one word each, then a
// wide one followed by its value, the last index 99.
const PropWord kListProps[] = {5, prop_packed(PROP_LIST_VIRTUAL, 1), prop_packed(PROP_LIST_MARGIN, 2),
                               prop_wide(PROP_LIST_LAST), kItems - 1};
const LayoutDescriptor kWholeScreen = {nullptr, 1};
const ScreenRecord kWindowChildren[] = {
    {kListId, &ListPanel_Class.base, ZONE_SCREEN | SCREEN_RECORD_LAST, kListProps, &kList, 0}};
constexpr PanelAction kDown[] = {{kListId, LISTPANEL_MOVE_FOCUS, ACT_LAST, 1, 0, 0}};
constexpr PanelAction kUp[] = {{kListId, LISTPANEL_MOVE_FOCUS, ACT_LAST, static_cast<ObjWord>(-1), 0, 0}};
// ACT_EVENT_A1 puts the command's first argument, the ListItemsRecord, in place of the zero
// written here.
constexpr PanelAction kSetItems[] = {{kListId, LISTPANEL_SET_ITEMS, ACT_EVENT_A1 | ACT_LAST, 0, 0, 0}};
constexpr PanelAction kFirst[] = {{kListId, LISTPANEL_FOCUS_FIRST, ACT_LAST, 0, 0, 0}};
// This and the next three relay a list event to the application with both arguments intact;
// app_event receives them as b and c.
constexpr PanelAction kToOwner68[] = {{ACT_OWNER, LIST_ITEM_RELEASED, ACT_EVENT_A1 | ACT_EVENT_A2 | ACT_LAST, 0, 0, 0}};
constexpr PanelAction kToOwner69[] = {{ACT_OWNER, LIST_RECORD_DONE, ACT_EVENT_A1 | ACT_EVENT_A2 | ACT_LAST, 0, 0, 0}};
constexpr PanelAction kToOwner70[] = {{ACT_OWNER, LIST_ITEMS_WANTED, ACT_EVENT_A1 | ACT_EVENT_A2 | ACT_LAST, 0, 0, 0}};
constexpr PanelAction kToOwner73[] = {{ACT_OWNER, LIST_FOCUS_CHANGED, ACT_EVENT_A1 | ACT_EVENT_A2 | ACT_LAST, 0, 0, 0}};
// The second field tells where an entry's event comes from: the handset, an application command or
// the child kListId. KEY_ENTRY_LAST ends the table, so new entries go before the last one.
constexpr PanelKeyEntry kWindowKeys[] = {
    {PANEL_KEY_DOWN | kKeyDown, PANEL_SUB_HANDSET, kDown},
    {PANEL_KEY_DOWN | kKeyUp, PANEL_SUB_HANDSET, kUp},
    {kCommandItems, PANEL_SUB_COMMAND, kSetItems},
    {kCommandFirst, PANEL_SUB_COMMAND, kFirst},
    {LIST_ITEM_RELEASED, kListId, kToOwner68},
    {LIST_RECORD_DONE, kListId, kToOwner69},
    {LIST_ITEMS_WANTED, kListId, kToOwner70},
    {LIST_FOCUS_CHANGED, kListId | KEY_ENTRY_LAST, kToOwner73},
};
const PanelDescription kWindow = {kWindowChildren, kWindowKeys, &kWholeScreen};

class ObjUiVirtualListTest : public objui_test::UiTaskTest {
 protected:
  void SetUp() override {
    UiTaskTest::SetUp();
    ui_services().dev_display_update_req = [] {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_frame = objui_test::screen();
    };
    router_.send = route;
    router_.own_device = [] { return std::uint8_t{0}; };
    router_.resource_rows = [](std::uint8_t, ComMgrRouterRow*, std::size_t) { return std::size_t{0}; };
    ComMgr_SetRouter(&router_);
    std::lock_guard<std::mutex> lock(g_mutex);
    // The log is global and would otherwise carry over events from an earlier test.
    g_events.clear();
  }
  void TearDown() override {
    UiTaskTest::TearDown();
    outdev_instance = nullptr;
    // The router is a member of the fixture, so the pointer to it is withdrawn before the fixture
    // goes away.
    ComMgr_SetRouter(nullptr);
  }
  void press(std::uint16_t k) {
    for (std::uint16_t event : {UI_KEY_DOWN, UI_KEY_UP}) {
      // The handler takes a pointer to an ObjWord, so the key code is widened first and the
      // closure carries its own copy.
      ObjWord word = k;
      in_ui([=] { ComMgr_HandleMmiEvent(event, 1, &word); });
    }
  }
  // The window events since the last call: releases, requests and focus moves.
  std::vector<Event> events() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Event> out;
    // LIST_RECORD_DONE is logged too but left out here; the clear below drops it with the rest.
    for (const Event& e : g_events)
      if (e.code == LIST_ITEM_RELEASED || e.code == LIST_ITEMS_WANTED || e.code == LIST_FOCUS_CHANGED) out.push_back(e);
    g_events.clear();
    return out;
  }
  void expect_frame(const std::string& name) {
    gfx_test::Image shown(0, 0);
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      shown = g_frame;
    }
    const auto golden = std::filesystem::path(Z7K4_SOURCE_DIR) / "tests/golden" / name;
    const gfx_test::Image want = objui_test::read_pbm(golden);
    // The width is checked as well because two empty images would have equal pixels.
    if (want.width != GFX_SCREEN_WIDTH || shown.px != want.px) {
      objui_test::write_pbm(name, shown);
      ADD_FAILURE() << "the frame differs from " << golden << "; the frame shown is written beside the test";
    }
  }
  ComMgrRouter router_{};
};

TEST_F(ObjUiVirtualListTest, TheWindowOfItemsFollowsTheFocusWithExactRequestsAndReleases) {
  items();
  start({UI_TASK});
  Object* app = nullptr;
  in_ui([&] {
    ppm_load(nullptr);
    gfx_init();
    ui_word(UI_WORD_LANGUAGE) = 1;
    scr_guard_on();
    app = Object_New(&ListApp);
    ComMgr_RegisterObject(app, 171, 0);
    Object_Send(app, PANELAPP_OPEN, obj_word(&kWindow), 1, 1);
  });
  in_ui([&] { Object_Send(app, PANELAPP_COMMAND, kCommandFirst, 0, 0); });
  // With row 0 on top, four rows and a margin of 2 cover -2 to 5, which wraps to 98, 99 and 0 to
  // 5, hence two requests.
  EXPECT_EQ(events(), (std::vector<Event>{{LIST_ITEMS_WANTED, 98, 2}, {LIST_ITEMS_WANTED, 0, 6}}));
  expect_frame("objui_vlist_top0.pbm");

  for (int i = 0; i < 3; ++i) press(kKeyDown);
  // The focus moves from row 0 to row 3 inside the four visible rows, so no item is asked for or
  // released.
  EXPECT_EQ(events(), (std::vector<Event>{{LIST_FOCUS_CHANGED, 0, 1}, {LIST_FOCUS_CHANGED, 1, 2}, {LIST_FOCUS_CHANGED, 2, 3}}));
  press(kKeyDown);
  // Focus 4 moves the top row to 1 and the covered range to -1 to 6: item 98 leaves, item 6
  // enters, and the focus event comes last.
  EXPECT_EQ(events(), (std::vector<Event>{{LIST_ITEM_RELEASED, 98, 0}, {LIST_ITEMS_WANTED, 6, 1}, {LIST_FOCUS_CHANGED, 3, 4}}));
  expect_frame("objui_vlist_top1.pbm");

  for (int i = 0; i < 3; ++i) press(kKeyUp);
  // Rows 1 to 4 are visible, so the focus can go back to 1 without scrolling.
  EXPECT_EQ(events(), (std::vector<Event>{{LIST_FOCUS_CHANGED, 4, 3}, {LIST_FOCUS_CHANGED, 3, 2}, {LIST_FOCUS_CHANGED, 2, 1}}));
  press(kKeyUp);
  // The mirror of the step down: the range is -2 to 5 again, so 6 is released and 98 is fetched
  // anew.
  EXPECT_EQ(events(), (std::vector<Event>{{LIST_ITEM_RELEASED, 6, 0}, {LIST_ITEMS_WANTED, 98, 1}, {LIST_FOCUS_CHANGED, 1, 0}}));
  expect_frame("objui_vlist_top0.pbm");

  in_ui([&] { Object_Send0(app, PANELAPP_CLOSE); });
  EXPECT_EQ(obj_cast<PanelApp>(app)->state, PANELAPP_STATE_CLOSED);
  in_ui([&] {
    // The id is given up before the object is deleted, so it never refers to freed memory.
    ComMgr_UnregisterObject(app);
    Object_Delete(app);
  });
}

}  // namespace
