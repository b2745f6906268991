// A card window of the toolkit's own widgets in the real UI task: a link panel holding a text, two
// links, an input field, a table of three rows and a rule, opened by a panel application. Key
// down moves the focus link by link and through the table's rows, scrolling the card to bring
// the rule and the second link into view while the table is the last child shown; every frame handed to the display equals the golden that
// tools/images/objui_frames.py composes from the BDF fonts and the layout rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/layouts/link_layout.h"
#include "objui/layouts/zone_tables.h"
#include "objui/panels/link_panel.h"
#include "objui/panels/objui_test_support.h"
#include "objui/panels/objui_ui_task_test.h"
#include "objui/panels/panel_app.h"
#include "objui/widgets/display_widgets.h"
#include "objui/widgets/input_widgets.h"
#include "objui/widgets/label_widget.h"
#include "objui/widgets/table_widget.h"
#include "platform/lib/ui_key_events.h"
#include "platform/objects/com_mmi_event.h"
#include "platform/objects/com_router.h"

namespace {

std::mutex g_mutex;
gfx_test::Image g_frame(0, 0);

constexpr MessageMapEntry kAppMap[] = {{0, nullptr}};
const ClassDescriptor CardApp = {&CardApp, &PanelApp_Class, kAppMap, 0, sizeof(PanelApp), "CardApp"};

std::uint8_t route(std::uint8_t* header) {
  if (!os_msg_send(UI_TASK, reinterpret_cast<OsMessage>(header))) os_mem_free(header);
  return 0;
}

constexpr std::uint8_t kCardId = 1;
constexpr std::uint16_t kKeyUp = 23, kKeyDown = 24;

// The card's widgets.
const std::u16string kWelcome = u"Welcome", kFirst = u"First link", kName = u"name", kSecond = u"Second link";
const std::u16string kCells[6] = {u"Mon", u"9:00", u"Tue", u"10:30", u"Wed", u"off"};
const PropWord kWelcomeProps[] = {3, prop_wide(PROP_TEXT), obj_word(kWelcome.c_str())};
const PropWord kFirstProps[] = {3, prop_wide(PROP_TEXT), obj_word(kFirst.c_str())};
const PropWord kInputProps[] = {4, prop_wide(PROP_TEXT), obj_word(kName.c_str()), prop_packed(PROP_FIELD_KIND, 2)};
const PropWord kSecondProps[] = {3, prop_wide(PROP_TEXT), obj_word(kSecond.c_str())};
const PropWord kRuleProps[] = {4, prop_packed(PROP_ALIGN, 3), prop_packed(PROP_LINE_PERCENT, 50),
                               prop_packed(PROP_LINE_THICKNESS, 1)};
const TableCell kTableCells[6] = {
    {obj_word(kCells[0].c_str()), 11, TABLE_CELL_TEXT, 0, 1}, {obj_word(kCells[1].c_str()), 12, TABLE_CELL_TEXT, 0, 2},
    {obj_word(kCells[2].c_str()), 13, TABLE_CELL_TEXT, 0, 1}, {obj_word(kCells[3].c_str()), 14, TABLE_CELL_TEXT, 0, 2},
    {obj_word(kCells[4].c_str()), 15, TABLE_CELL_TEXT, 0, 1}, {obj_word(kCells[5].c_str()), 16, TABLE_CELL_TEXT, 0, 2}};
const TableParameters kTable = {{3, 2}, {6, kTableCells}};
const ScreenRecord kCardChildren[] = {
    {1, &LabelWidget_Class.base, 0, kWelcomeProps, nullptr, 0},
    {2, &AnchorWidget_Class.base, 0, kFirstProps, nullptr, 0},
    {3, &InputWidget_Class.base, 0, kInputProps, nullptr, 0},
    {4, &TableWidget_Class.base, 0, nullptr, nullptr, obj_word(&kTable)},
    {5, &LineWidget_Class.base, 0, kRuleProps, nullptr, 0},
    {6, &AnchorWidget_Class.base, SCREEN_RECORD_LAST, kSecondProps, nullptr, 0},
};
const LayoutDescriptor kLinkLayout = {&LinkhandlerLayout_Class, 0};
const PanelDescription kCard = {kCardChildren, nullptr, &kLinkLayout};

// The window: the card fills the screen; keys go to it, and what the card passes on as 112 and
// 113 comes back to it in a later pass.
const LayoutDescriptor kWholeScreen = {nullptr, 1};
const ScreenRecord kWindowChildren[] = {
    {kCardId, &Linkhandler_Class.base, ZONE_SCREEN | SCREEN_RECORD_LAST, nullptr, &kCard, 0}};
constexpr PanelAction kDown[] = {{kCardId, LINK_KEY_DOWN, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kUp[] = {{kCardId, LINK_KEY_UP, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kRepostBefore[] = {{ACT_REPOST, LINK_BEFORE_START, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kRepostPast[] = {{ACT_REPOST, LINK_PAST_END, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kBackBefore[] = {{kCardId, LINK_BEFORE_START, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kBackPast[] = {{kCardId, LINK_PAST_END, ACT_LAST, 0, 0, 0}};
constexpr PanelKeyEntry kWindowKeys[] = {
    {PANEL_KEY_DOWN | kKeyDown, PANEL_SUB_HANDSET, kDown},
    {PANEL_KEY_DOWN | kKeyUp, PANEL_SUB_HANDSET, kUp},
    {LINK_BEFORE_START, kCardId, kRepostBefore},
    {LINK_PAST_END, kCardId, kRepostPast},
    {LINK_BEFORE_START, ACT_REPOST, kBackBefore},
    {LINK_PAST_END, ACT_REPOST | KEY_ENTRY_LAST, kBackPast},
};
const PanelDescription kWindow = {kWindowChildren, kWindowKeys, &kWholeScreen};

class ObjUiCardTest : public objui_test::UiTaskTest {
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
  }
  void TearDown() override {
    UiTaskTest::TearDown();
    outdev_instance = nullptr;
    outdev_overflow = 0;
    ComMgr_SetRouter(nullptr);
  }
  void key(std::uint16_t event, ObjWord k) {
    in_ui([=] { ComMgr_HandleMmiEvent(event, 1, &k); });
  }
  void press(std::uint16_t k) {
    key(UI_KEY_DOWN, k);
    key(UI_KEY_UP, k);
  }
  void expect_frame(const std::string& name) {
    gfx_test::Image shown(0, 0);
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      shown = g_frame;
    }
    const auto golden = std::filesystem::path(Z7K4_SOURCE_DIR) / "tests/golden" / name;
    const gfx_test::Image want = objui_test::read_pbm(golden);
    if (want.width != GFX_SCREEN_WIDTH || shown.px != want.px) {
      objui_test::write_pbm(name, shown);
      ADD_FAILURE() << "the frame differs from " << golden << "; the frame shown is written beside the test";
    }
  }
  ComMgrRouter router_{};
};

TEST_F(ObjUiCardTest, DownMovesTheFocusLinkByLinkThroughTheTableRowsAndScrollsTheSecondLinkIntoView) {
  start({UI_TASK});
  Object* app = nullptr;
  in_ui([&] {
    ppm_load(nullptr);
    gfx_init();
    ui_word(UI_WORD_LANGUAGE) = 1;
    scr_guard_on();
    app = Object_New(&CardApp);
    ComMgr_RegisterObject(app, 170, 0);
    Object_Send(app, PANELAPP_OPEN, obj_word(&kWindow), 1, 1);
  });
  expect_frame("objui_card_1.pbm");  // the first link has the focus
  const char* frames[] = {"objui_card_2.pbm",  // the input field
                          "objui_card_3.pbm",  // the table, its first row
                          "objui_card_4.pbm",  // the table is the last child shown: the card scrolls
                          "objui_card_5.pbm",  // the table's second row
                          "objui_card_6.pbm",  // its last row
                          "objui_card_7.pbm"};  // the second link has the focus
  for (const char* name : frames) {
    press(kKeyDown);
    expect_frame(name);
  }
  in_ui([&] { Object_Send0(app, PANELAPP_CLOSE); });
  EXPECT_EQ(obj_cast<PanelApp>(app)->state, PANELAPP_STATE_CLOSED);
  in_ui([&] {
    ComMgr_UnregisterObject(app);
    Object_Delete(app);
  });
}

}  // namespace
