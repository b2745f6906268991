// The toolkit in the real UI task: panel applications open windows through the MessageParser,
// a list screen of the toolkit's own widgets in three UI languages follows key down,
// placed by the zone layouts (the front window claims its zones first),
// the frame handed to the display equals the golden that tools/images/objui_frames.py computes
// from the BDF fonts and the layout rules, keys reach the window's key table, key 16 repeats
// on the root's timer, and closing the window brings the previous frame back.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <functional>
#include <mutex>
#include <vector>

#include "host/services/shell_files.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_task.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/panels/objui_start.h"
#include "objui/panels/objui_test_support.h"
#include "objui/panels/panel.h"
#include "objui/panels/panel_app.h"
#include "objui/layouts/zone_tables.h"
#include "objui/panels/root_screen.h"
#include "objui/text/outdev.h"
#include "objui/widgets/label_widget.h"
#include "objui/widgets/list_widget.h"
#include "objui/widgets/scrollbar_widget.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/lib/ui_key_events.h"
#include "platform/objects/com_mmi_event.h"
#include "platform/objects/com_router.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/message_parser.h"

namespace {

// Runs closures inside the UI task and checks what panel applications then show and receive. in_ui
// stores a closure in g_command and posts kRun; the rules hook runs it there while the test waits
// for the kernel to go quiet. Each display request copies the screen to g_frame, and app_hook logs
// the applications' messages in g_hooks, both under g_mutex. The first test opens windows of a
// small label class defined here; the second reuses the fixture for a list screen whose records
// are built from one language's texts.
constexpr std::uint16_t kRun = 7100;  // an MMI event that runs g_command inside the UI task
std::function<void()> g_command;
std::mutex g_mutex;
gfx_test::Image g_frame(0, 0);  // the last frame the display was asked to show
int g_frames = 0;

// One message an application received. The app pointer serves only to tell applications apart, and
// for PANELAPP_EVENT the first argument is the window event's code.
struct Hook {
  Object* app;
  std::uint32_t message;
  ObjWord a, b;
};
std::vector<Hook> g_hooks;

// --- the labels: text through the output device, a line limit from a property -------------------

constexpr std::uint16_t kPropText = 0x3101;
constexpr std::uint16_t kPropLines = 0xC101;
// The record arrives in b; the superclass is given its kind, id and property list as separate
// arguments instead.
ObjWord label_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  return Object_SendSuper(object_class(self), self, id, r->kind, r->id, obj_word(r->properties));
}
ObjWord label_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  // Static because its address is returned. All labels share it, so the result holds only until
  // the next label is drawn.
  static ByteRect drawn;
  Object* out = &outdev_instance->head;
  auto* dev = word_ptr<OutDev>(Object_Send0(out, OUTDEV_BEGIN));
  // Set anew for each label, because the device is shared and would otherwise keep the previous
  // label's limit. The second label passes 1, the others the default 0.
  dev->max_lines = static_cast<std::uint8_t>(widget_property(self, kPropLines));
  // A copy, so that clearing the command leaves the device's own attributes as they were.
  TextAttr attr = dev->attr;
  attr.command = 0;
  // The device returns a pointer to the rectangle it drew, so the contents are copied before
  // OUTDEV_END.
  drawn = *word_ptr<const ByteRect>(Object_Send(out, OUTDEV_DRAW_TEXT, widget_property(self, kPropText), a, obj_word(&attr)));
  Object_Send0(out, OUTDEV_END);
  return obj_word(&drawn);
}
// The class below gives this map's length as 2, without the closing {0, nullptr} entry.
constexpr MessageMapEntry kLabelMap[] = {{OBJ_INIT, label_init}, {WIDGET_DRAW, label_draw}, {0, nullptr}};
// Gives labels that set no line limit, such as the first and the third, a value for kPropLines to
// read.
const PropWord kLabelDefaults[] = {4, prop_wide(kPropText), 0, prop_packed(kPropLines, 0)};
const WidgetClass TestLabel = {{&TestLabel.base, &CoreWidget_Class.base, kLabelMap, 2, sizeof(CoreWidget), "Label"},
                               kLabelDefaults};

// The window's screen: zone set 2, three text rows (zones 30-32); the background: set 1.
const LayoutDescriptor kThreeRows = {nullptr, 2};
const LayoutDescriptor kWholeScreen = {nullptr, 1};

// The property lists below store c_str() pointers when they are initialised, so these strings have
// to be defined before them and must never change.
const std::u16string kParagraph = u"The quick brown fox jumps";
const std::u16string kShortened = u"Shortened with an ellipsis";
// Mixes Hebrew letters, digits and Latin letters in brackets, so one line has to run in both
// directions; the test that shows it sets language 25.
const std::u16string kRtl = u"\u05D0\u05D1 12 (ok)";
const std::u16string kIdle = u"Idle";
const PropWord kLabel1[] = {3, prop_wide(kPropText), obj_word(kParagraph.c_str())};
// Four words: the count itself, the wide text property, its pointer, and the line limit packed
// into a single word.
const PropWord kLabel2[] = {4, prop_wide(kPropText), obj_word(kShortened.c_str()), prop_packed(kPropLines, 1)};
const PropWord kLabel3[] = {3, prop_wide(kPropText), obj_word(kRtl.c_str())};
const PropWord kLabelIdle[] = {3, prop_wide(kPropText), obj_word(kIdle.c_str())};

constexpr std::uint16_t kEventKey5 = 91, kEventKey16 = 92;
// ACT_EVENT_A3 passes the third argument of the key event on to the application, which sees the
// press as window event 91.
constexpr PanelAction kKey5[] = {{ACT_OWNER, kEventKey5, ACT_EVENT_A3 | ACT_LAST, 0, 0, 0}};
constexpr PanelAction kKey16[] = {{ACT_OWNER, kEventKey16, ACT_EVENT_A3 | ACT_LAST, 0, 0, 0}};
constexpr PanelKeyEntry kKeys[] = {{PANEL_KEY_DOWN | 5, PANEL_SUB_HANDSET, kKey5},
                                   {PANEL_KEY_DOWN | 16, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kKey16}};
const ScreenRecord kLabels[] = {
    {1, &TestLabel.base, 30, kLabel1, nullptr, 0},
    {2, &TestLabel.base, 31, kLabel2, nullptr, 0},
    {3, &TestLabel.base, 32 | SCREEN_RECORD_LAST, kLabel3, nullptr, 0},
};
const PanelDescription kWindow = {kLabels, kKeys, &kThreeRows};
const ScreenRecord kBackgroundLabels[] = {{1, &TestLabel.base, 10 | SCREEN_RECORD_LAST, kLabelIdle, nullptr, 0}};
const PanelDescription kBackground = {kBackgroundLabels, nullptr, &kWholeScreen};

// Serves all three messages of the map, so the message id is stored to tell them apart.
ObjWord app_hook(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_hooks.push_back({self, id, a, b});
  return 0;
}
constexpr MessageMapEntry kAppMap[] = {
    {PANELAPP_OPENED, app_hook}, {PANELAPP_EVENT, app_hook}, {PANELAPP_CLOSED, app_hook}, {0, nullptr}};
const ClassDescriptor TestApp = {&TestApp, &PanelApp_Class, kAppMap, 3, sizeof(PanelApp), "TestApp"};

std::uint16_t rules(std::uint16_t code) {
  // g_command is read without g_mutex: in_ui sets it before posting and waits until the kernel is
  // quiet before the test goes on. The closure must run without that lock, since the messages it
  // causes take it in app_hook.
  if (code == kRun && g_command) {
    g_command();
    // Drops the closure with its captures, so a further kRun finds nothing to run.
    g_command = nullptr;
  }
  // The code is handed back unchanged, whether or not a closure ran.
  return code;
}

// What leaves an object goes back into the UI task's ring, as the router does for local peers.
std::uint8_t route(std::uint8_t* header) {
  // A message that the ring does not take is freed here, as nobody else holds it then.
  if (!os_msg_send(UI_TASK, reinterpret_cast<OsMessage>(header))) os_mem_free(header);
  return 0;
}

// The fixture for both tests: the real ui_task on the test kernel, with the display, the router
// and the rules hook replaced by the functions above.
class ObjUiWindowTest : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    ComMgr_TimerReset();
    UiServices& s = ui_services();
    // Assigning the defaults overwrites the whole service table, so the two hooks below have to be
    // set after it.
    s = ui_services_default();
    s.rules_run = rules;
    s.dev_display_update_req = [] {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_frame = objui_test::screen();
      ++g_frames;
    };
    router_.send = route;
    router_.own_device = [] { return std::uint8_t{0}; };
    router_.resource_rows = [](std::uint8_t, ComMgrRouterRow*, std::size_t) { return std::size_t{0}; };
    ComMgr_SetRouter(&router_);
    objui_start();
    ppm_test::built_package_use();
    // The UI task runs the real ui_task rather than a test script, so every closure and key passes
    // through its event handling.
    os_test::harness().scripts[UI_TASK] = ui_task;
    table_[UI_TASK].ring = 40;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hooks.clear();  // an earlier test's application may have had the same address
  }
  void TearDown() override {
    // The kernel is torn down first; the global pointers cleared below are ones the UI task works
    // with.
    KernelTest::TearDown();
    g_message_parser = nullptr;
    g_message_parser_outdev = nullptr;
    outdev_instance = nullptr;
    objui_services_set({});
    // Both the router and the service table outlive the test, while router_ is a member of this
    // fixture; a pointer left behind would dangle.
    ComMgr_SetRouter(nullptr);
    ui_services() = ui_services_default();
    ComMgr_TimerReset();
  }
  void in_ui(std::function<void()> fn) {
    g_command = std::move(fn);
    {
      // The post is made at interrupt level, and the scope closes before the wait below, which has
      // to run at task level.
      OsIntLevelScope level;
      ASSERT_EQ(ui_event_post(ui_event_word(kRun, 0)), 1);
    }
    // Returns once the closure and whatever it set off have been handled. That is why callers may
    // capture their locals by reference and check results on the next line.
    ASSERT_TRUE(os_quiescent_wait());
  }
  void key(std::uint16_t event, ObjWord k) {
    // k is captured by value, so the address passed on is that of the closure's copy.
    in_ui([=] { ComMgr_HandleMmiEvent(event, 1, &k); });
  }
  gfx_test::Image frame() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A copy, so that an image kept as previous does not change when later frames are drawn.
    return g_frame;
  }
  std::vector<Hook> hooks(Object* app) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Hook> out;
    for (const Hook& h : g_hooks)
      if (h.app == app) out.push_back(h);
    return out;
  }
  int count(Object* app, std::uint32_t message, ObjWord a) {
    int n = 0;
    // Counts from the start of the test, since the log is not cleared between steps; the expected
    // numbers therefore add up. The second argument is not compared.
    for (const Hook& h : hooks(app)) n += h.message == message && h.a == a;
    return n;
  }
  ComMgrRouter router_{};
};

TEST_F(ObjUiWindowTest, AWindowOfLabelsShowsTakesKeysRepeatsKey16AndClosesToThePreviousFrame) {
  start({UI_TASK});
  Object* background = nullptr;
  Object* app = nullptr;
  in_ui([&] {
    ppm_load(nullptr);
    gfx_init();
    // Set before any window is opened, because opening already draws the first frame.
    ui_word(UI_WORD_LANGUAGE) = 25;
    scr_guard_on();
    background = Object_New(&TestApp);
    app = Object_New(&TestApp);
    ComMgr_RegisterObject(background, 150, 0);
    ComMgr_RegisterObject(app, 151, 0);
    Object_Send(background, PANELAPP_OPEN, obj_word(&kBackground), 1, 1);
  });
  ASSERT_EQ(count(background, PANELAPP_OPENED, 0), 1);
  const gfx_test::Image previous = frame();
  ASSERT_EQ(previous.width, GFX_SCREEN_WIDTH);
  // Counts set pixels in the top left 24 by 10 corner. It proves that the background was really
  // drawn, as otherwise the comparison after closing could pass with two blank frames.
  int ink = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 24; ++x) ink += previous.get(x, y);
  EXPECT_GT(ink, 20);  // "Idle"

  in_ui([&] { Object_Send(app, PANELAPP_OPEN, obj_word(&kWindow), 1, 1); });
  ASSERT_EQ(count(app, PANELAPP_OPENED, 0), 1);
  const gfx_test::Image shown = frame();
  const auto golden = std::filesystem::path(Z7K4_SOURCE_DIR) / "tests/golden/objui_labels.pbm";
  const gfx_test::Image want = objui_test::read_pbm(golden);
  // An assertion rather than an expectation: without a golden of the right width the pixel
  // comparison would say nothing.
  ASSERT_EQ(want.width, GFX_SCREEN_WIDTH) << golden;
  if (shown.px != want.px) {
    objui_test::write_pbm("objui_labels.pbm", shown);
    ADD_FAILURE() << "the window's frame differs from " << golden << "; the frame shown is written beside the test";
  }

  // A key press: 0x8105 in the window's table sends window event 91 with a3 = 3.
  key(UI_KEY_DOWN, 5);
  EXPECT_EQ(count(app, PANELAPP_EVENT, kEventKey5), 1);
  key(UI_KEY_UP, 5);

  // Key 16 held: the root stores it and starts timer 15 (480 ms, then every 120 ms).
  in_ui([] {
    // Gives the root the first delay and the period, so that the tick counts below do not depend
    // on other settings.
    ObjUiInputEvent delays{ROOT_EVENT_REPEAT_DELAYS, PANEL_SUB_HANDSET, 480, 120, 0};
    Object_Send1(g_message_parser->root, PANEL_INPUT_EVENT, obj_word(&delays));
  });
  key(UI_KEY_DOWN, 16);
  // The press itself counts once, before any repeat.
  EXPECT_EQ(count(app, PANELAPP_EVENT, kEventKey16), 1);
  // Taking a tick as 24 ms, 19 ticks are 456 ms, just short of 480; 21 ticks are 504 ms, past the
  // first repeat; 31 ticks are 744 ms, past those at 600 and 720. With the press that makes 1, 2
  // and 4.
  tick(19);
  EXPECT_EQ(count(app, PANELAPP_EVENT, kEventKey16), 1);
  tick(2);
  EXPECT_EQ(count(app, PANELAPP_EVENT, kEventKey16), 2);  // the first delay
  tick(10);
  EXPECT_EQ(count(app, PANELAPP_EVENT, kEventKey16), 4);  // two periods
  key(UI_KEY_UP, 16);
  // Twice the ten ticks that brought two repeats, so a timer still running would show up in the
  // count.
  tick(20);
  EXPECT_EQ(count(app, PANELAPP_EVENT, kEventKey16), 4);  // released: no more

  // Closing: the 0x0E2B reply, and the background window's frame again.
  in_ui([&] { Object_Send0(app, PANELAPP_CLOSE); });
  EXPECT_EQ(count(app, PANELAPP_CLOSED, 0), 1);
  EXPECT_EQ(obj_cast<PanelApp>(app)->state, PANELAPP_STATE_CLOSED);
  EXPECT_TRUE(frame().px == previous.px) << "the frame after closing is not the one before opening";
  in_ui([&] {
    ComMgr_UnregisterObject(app);
    ComMgr_UnregisterObject(background);
  });
}

// --- the list screen: the toolkit's own widgets in zone set 8 ----------------------------------

// Texts by language: Hebrew letters make right-to-left paragraphs in language 25.
struct ListTexts {
  std::u16string title, left, right, items[6];
};
const ListTexts kLatin = {u"Settings", u"Select", u"Back", {u"Item 1", u"Item 2", u"Item 3", u"Item 4", u"Item 5", u"Item 6"}};
// The digits after the Hebrew letters keep the six rows distinct and put a left-to-right run into
// each right-to-left paragraph.
const ListTexts kHebrew = {u"\u05D0\u05D1\u05D2",
                           u"\u05D0\u05D1",
                           u"\u05D2\u05D3",
                           {u"\u05D0\u05D1 1", u"\u05D0\u05D1 2", u"\u05D0\u05D1 3", u"\u05D0\u05D1 4", u"\u05D0\u05D1 5",
                            u"\u05D0\u05D1 6"}};

constexpr std::uint8_t kTitleId = 1, kListId = 2, kLeftId = 3, kRightId = 4, kScrollId = 5;
constexpr std::uint16_t kKeyDown = 24;
constexpr std::uint16_t kCommandListStyle = 120;
constexpr std::uint16_t kPropItemInset = 0x300A, kPropTopInset = 0x300C, kPropHighlight = 0xC01C;
const ListParameters kSixRows = {6, 1, 1, 1, 0, nullptr, nullptr};
// Six words: the count, two wide properties with a value each, and one packed property.
const PropWord kListStyle[] = {6, prop_wide(kPropItemInset), 1, prop_wide(kPropTopInset), 1, prop_packed(kPropHighlight, 1)};
// Position 1 of 6 is the second row counted from zero, the row on which the list opens with its
// focus.
const PropWord kScrollAt1[] = {4, prop_packed(PROP_SCROLL_POSITION, 1), prop_packed(PROP_SCROLL_COUNT, 6),
                               prop_packed(PROP_SCROLL_TOP, 6)};
const LayoutDescriptor kSet8 = {nullptr, 8};

// One key press drives two children: the first action has no ACT_LAST, so the scrollbar's follows.
// The scrollbar moves only because of this entry; leaving it out would let the two drift apart.
constexpr PanelAction kDownActions[] = {{kListId, WIDGET_EVENT, 0, 4, 0, 0},
                                        {kScrollId, SCROLLBAR_NEXT, ACT_LAST, 0, 0, 0}};
// The property list comes with the command: ACT_EVENT_A1 replaces the zero with its address.
constexpr PanelAction kStyleActions[] = {{kListId, WIDGET_SET_PROPERTIES, ACT_EVENT_A1 | ACT_LAST, 0, 0, 0}};
constexpr PanelKeyEntry kListKeys[] = {{kCommandListStyle, PANEL_SUB_COMMAND, kStyleActions},
                                       {PANEL_KEY_DOWN | kKeyDown, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kDownActions}};

// The screen's records, built for one language's texts.
struct ListScreen {
  // Stores pointers to the strings of t and to this object's own arrays. The texts must therefore
  // outlive the screen, and the screen must not be copied or moved while a window uses it.
  explicit ListScreen(const ListTexts& t) {
    title_ = {3, prop_wide(PROP_TEXT), obj_word(t.title.c_str())};
    // The soft keys' font and alignment come from their kinds' style.
    left_ = {3, prop_wide(PROP_TEXT), obj_word(t.left.c_str())};
    right_ = {3, prop_wide(PROP_TEXT), obj_word(t.right.c_str())};
    for (int i = 0; i < 6; ++i) {
      item_props_[i] = {3, prop_wide(PROP_TEXT), obj_word(t.items[i].c_str())};
      // Item ids run from 10 to 15, clear of the ids 1 to 5 of the screen's direct children.
      items_[i] = {static_cast<std::uint16_t>(10 + i), &LabelWidget_Class.base, 0, item_props_[i].data(), nullptr, 0};
    }
    records_[0] = {kTitleId, &LabelWidget_Class.base, ZONE_TITLE, title_.data(), nullptr, 0};
    // The list is the one child with children of its own: six item records go in together with the
    // list's parameters.
    records_[1] = composite_record(kListId, &ListWidget_Class.base, ZONE_CONTENT, 6, items_, &kSixRows);
    records_[2] = {kLeftId, &LabelWidget_Class.base, ZONE_SOFTKEY_LEFT, left_.data(), nullptr, 0};
    records_[3] = {kRightId, &LabelWidget_Class.base, ZONE_SOFTKEY_RIGHT, right_.data(), nullptr, 0};
    // The flag ends the array, so a record added to the screen has to go before this one.
    records_[4] = {kScrollId, &ScrollbarWidget_Class.base, ZONE_SCROLLBAR | SCREEN_RECORD_LAST, kScrollAt1, nullptr, 0};
    description = {records_, kListKeys, &kSet8};
  }
  PanelDescription description{};

 private:
  std::array<PropWord, 3> title_{}, left_{}, right_{};
  std::array<PropWord, 3> item_props_[6]{};
  ScreenRecord items_[6]{};
  ScreenRecord records_[5]{};
};

class ObjUiListScreenTest : public ObjUiWindowTest, public ::testing::WithParamInterface<int> {
 protected:
  // The assertion inside leaves only this helper; the calling test goes on after a golden of the
  // wrong width.
  void expect_frame(const std::string& name) {
    const gfx_test::Image shown = frame();
    const auto golden = std::filesystem::path(Z7K4_SOURCE_DIR) / "tests/golden" / name;
    const gfx_test::Image want = objui_test::read_pbm(golden);
    ASSERT_EQ(want.width, GFX_SCREEN_WIDTH) << golden;
    if (shown.px != want.px) {
      objui_test::write_pbm(name, shown);
      ADD_FAILURE() << "the frame differs from " << golden << "; the frame shown is written beside the test";
    }
  }
};

TEST_P(ObjUiListScreenTest, AListScreenOpensWithTheFocusOnRowTwoAndKeyDownMovesIt) {
  const int language = GetParam();
  // Languages 1 and 33 share the Latin texts and only 25 takes the Hebrew ones, yet each has its
  // own goldens because the number is part of their names.
  const ListScreen screen(language == 25 ? kHebrew : kLatin);
  start({UI_TASK});
  Object* app = nullptr;
  in_ui([&] {
    ppm_load(nullptr);
    gfx_init();
    ui_word(UI_WORD_LANGUAGE) = static_cast<std::uint16_t>(language);
    scr_guard_on();
    app = Object_New(&TestApp);
    ComMgr_RegisterObject(app, 160, 0);  // an id no earlier test of the process holds
    Object_Send(app, PANELAPP_OPEN, obj_word(&screen.description), 1, 1);
  });
  ASSERT_EQ(count(app, PANELAPP_OPENED, 0), 1);
  // The style is sent after opening, so the first golden also covers a property change on a list
  // already shown.
  in_ui([&] { Object_Send(app, PANELAPP_COMMAND, kCommandListStyle, obj_word(kListStyle), 0); });
  // For language 25 the first name becomes objui_list_25_focus1.pbm; the digit is the focused row
  // counted from zero.
  const std::string stem = "objui_list_" + std::to_string(language) + "_focus";
  expect_frame(stem + "1.pbm");

  key(UI_KEY_DOWN, kKeyDown);
  key(UI_KEY_UP, kKeyDown);
  // One press moves the focus from row 1 to row 2, and the scrollbar goes with it in the same
  // frame.
  expect_frame(stem + "2.pbm");
}

INSTANTIATE_TEST_SUITE_P(Languages, ObjUiListScreenTest, ::testing::Values(1, 33, 25));

}  // namespace
