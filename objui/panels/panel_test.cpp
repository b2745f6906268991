#include "objui/panels/panel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "objui/panels/objui_test_support.h"
#include "objui/panels/opt_group.h"
#include "objui/panels/panel_app.h"
#include "objui/panels/root_screen.h"
#include "mmi/framework/task/ui_event.h"
#include "objui/widgets/timer_widget.h"
#include "platform/objects/com_timer.h"

namespace {

// --- widgets of the test ------------------------------------------------------------------------

struct Call {
  std::uint8_t widget;
  std::uint32_t message;
  ObjWord a, b, c;
  std::uint16_t key;  // WIDGET_KEY: the key code in the record at a
};
std::vector<Call> g_calls;
// What each probe answers to WIDGET_KEY, by widget id.
std::uint8_t g_key_answer[256];

constexpr std::uint32_t kProbeMessage = 0x4444;

ObjWord probe_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  return Object_SendSuper(object_class(self), self, id, r->kind, r->id, obj_word(r->properties));
}
ObjWord probe_key(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  const std::uint8_t w = as_widget(self)->id;
  g_calls.push_back({w, id, a, b, c, a ? word_ptr<PanelKeyRecord>(a)->key : std::uint16_t{0}});
  return g_key_answer[w];
}
ObjWord probe_record(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  g_calls.push_back({as_widget(self)->id, id, a, b, c, 0});
  return 1;
}
constexpr MessageMapEntry kProbeMap[] = {
    {OBJ_INIT, probe_init}, {WIDGET_KEY, probe_key}, {kProbeMessage, probe_record}, {0, nullptr}};
const WidgetClass KeyProbe = {{&KeyProbe.base, &CoreWidget_Class.base, kProbeMap, 3, sizeof(CoreWidget), "KeyProbe"},
                              nullptr};

// A panel application of the test: records its hooks; PANELAPP_EVENT answers g_event_answer.
struct Hook {
  std::uint32_t message;
  ObjWord a, b;
};
std::vector<Hook> g_hooks;
ObjWord g_event_answer = 0;
ObjWord app_hook(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord) {
  g_hooks.push_back({id, a, b});
  return id == PANELAPP_EVENT ? g_event_answer : 0;
}
constexpr MessageMapEntry kAppMap[] = {
    {PANELAPP_OPENED, app_hook}, {PANELAPP_EVENT, app_hook}, {PANELAPP_CLOSED, app_hook}, {0, nullptr}};
const ClassDescriptor TestApp = {&TestApp, &PanelApp_Class, kAppMap, 3, sizeof(PanelApp), "TestApp"};
const ClassDescriptor TestHandler = {&TestHandler, &PanelHandler_Class, kAppMap, 3, sizeof(PanelHandler),
                                     "TestHandler"};

// --- a window of the test -----------------------------------------------------------------------

constexpr std::uint16_t kCommandEvent = 105;
constexpr PanelAction kToOwner[] = {{ACT_OWNER, 77, ACT_EVENT_A1 | ACT_EVENT_A2 | ACT_LAST, 0, 0, 0}};
constexpr PanelAction kSwap[] = {{1, kProbeMessage, ACT_EVENT_A1 | ACT_SWAP_12 | ACT_LAST, 10, 20, 30}};
constexpr PanelAction kTwoOfThree[] = {{1, kProbeMessage, 0, 1, 0, 0},
                                       {2, kProbeMessage, ACT_LAST, 2, 0, 0},
                                       {3, kProbeMessage, 0, 3, 0, 0}};
constexpr PanelAction kMissingChild[] = {{9, kProbeMessage, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kRepeatedKey[] = {{1, kProbeMessage, ACT_EVENT_A3 | ACT_LAST, 0, 0, 0}};
constexpr PanelAction kRepost[] = {{ACT_REPOST, 0x4005, ACT_EVENT_A1 | ACT_LAST, 0, 8, 9}};
constexpr PanelAction kReposted[] = {{2, kProbeMessage, ACT_EVENT_ARGS | ACT_LAST, 0, 0, 0}};
constexpr PanelKeyEntry kWindowKeys[] = {
    {kCommandEvent, PANEL_SUB_COMMAND, kToOwner},
    {0x4001, PANEL_SUB_HANDSET, kSwap},
    {0x4002, PANEL_SUB_HANDSET, kTwoOfThree},
    {0x4003, PANEL_SUB_HANDSET, kMissingChild},
    {0x4004, PANEL_SUB_HANDSET, kRepost},
    {0x4005, ACT_REPOST, kReposted},
    {PANEL_KEY_DOWN | 16, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kRepeatedKey},
};
const ScreenRecord kWindowChildren[] = {
    {1, &KeyProbe.base, 0, nullptr, nullptr, 0},
    {2, &KeyProbe.base, 0, nullptr, nullptr, 0},
    {3, &KeyProbe.base, SCREEN_RECORD_LAST, nullptr, nullptr, 0},
};
const PanelDescription kWindow = {kWindowChildren, kWindowKeys, nullptr};
const PanelDescription kPlainWindow = {kWindowChildren, nullptr, nullptr};
const PanelDescription kEmptyWindow = {nullptr, nullptr, nullptr};

class PanelTest : public objui_test::ObjUiTest {
 protected:
  void SetUp() override {
    ObjUiTest::SetUp();
    g_calls.clear();
    g_hooks.clear();
    g_event_answer = 0;
    std::memset(g_key_answer, 0, sizeof g_key_answer);
  }
  void TearDown() override {
    for (Object* a : apps_) {
      ComMgr_UnregisterObject(a);
      Object_Delete(a);
    }
    ObjUiTest::TearDown();
  }
  // A window of layer 6 (fixed target 1) opened directly, as the MessageParser would.
  Object* open(const PanelDescription* d, std::uint8_t position = 1, Object* requester = nullptr) {
    Object* l = layer(1);
    const auto id = static_cast<std::uint8_t>(Object_Send0(l, PANEL_FREE_ID));
    Object_Send(l, PANEL_OPEN_WINDOW, obj_word(requester), obj_word(d), position);
    return panel_child(l, id);
  }
  ObjWord event(Object* to, std::uint16_t code, std::uint16_t sub, ObjWord a1 = 0, ObjWord a2 = 0, ObjWord a3 = 0) {
    ObjUiInputEvent e{code, sub, a1, a2, a3};
    return Object_Send1(to, PANEL_INPUT_EVENT, obj_word(&e));
  }
  std::vector<std::uint8_t> ids(Object* l) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < as_panel(l)->count; ++i) out.push_back(as_widget(as_panel(l)->children[i])->id);
    return out;
  }
  Object* app(const ClassDescriptor* cls, std::uint8_t id) {
    Object* o = Object_New(cls);
    ComMgr_RegisterObject(o, id, 0);
    apps_.push_back(o);
    return o;
  }
  std::vector<Object*> apps_;
};

TEST_F(PanelTest, TheRootScreenHoldsItsLayersUnderTheirFixedTargets) {
  const std::vector<std::uint8_t> want = {2, 5, 3, 4, 1, 6, 7, 8, 9, 13, 14, 15};
  EXPECT_EQ(ids(root()), want);
  struct Case {
    std::uint8_t index, id;
  } cases[] = {{1, 6}, {2, 1}, {3, 3}, {4, 8}, {5, 9}, {6, 4}, {7, 1}, {8, 5}, {9, 7}, {10, 2}};
  for (const Case& c : cases) {
    Object* t = layer(c.index);
    ASSERT_NE(t, nullptr) << int(c.index);
    EXPECT_EQ(as_widget(t)->id, c.id) << int(c.index);
  }
  EXPECT_EQ(layer(2), root());
  EXPECT_EQ(as_widget(layer(11))->id, 101);
  EXPECT_EQ(as_widget(layer(11))->container, layer(1));
  EXPECT_EQ(ids(layer(10)), (std::vector<std::uint8_t>{51, 52}));
}

TEST_F(PanelTest, KeyTablesRouteWithFlagsAndTheLastBitAndUnknownEventsAreNotConsumed) {
  Object* w = open(&kWindow);
  ASSERT_NE(w, nullptr);
  // 0x2100: the event's a1 replaces a1, then a1 and a2 swap.
  EXPECT_EQ(event(w, 0x4001, 204, 111, 222, 333), 1u);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].a, 20u);
  EXPECT_EQ(g_calls[0].b, 111u);
  EXPECT_EQ(g_calls[0].c, 30u);
  // The second record is flagged last: exactly two actions.
  g_calls.clear();
  event(w, 0x4002, 204);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].widget, 2);
  // A child that does not exist, and a code that no table knows.
  g_calls.clear();
  EXPECT_EQ(event(w, 0x4003, 204), 0u);
  EXPECT_EQ(event(w, 0x7777, 204), 0u);
  Object* plain = open(&kEmptyWindow);
  EXPECT_EQ(event(plain, 0x4001, 204), 0u);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(PanelTest, ARepostedEventComesBackInALaterPassToTheWindow) {
  const ScreenRecord inner[] = {{4, &Panel_Class.base, 0, nullptr, &kWindow, 0},
                                {2, &KeyProbe.base, SCREEN_RECORD_LAST, nullptr, nullptr, 0}};
  const PanelDescription nested = {inner, kWindowKeys, nullptr};
  Object* w = open(&nested, 1, app(&TestApp, 153));
  Object* sub = panel_child(w, 4);
  EXPECT_EQ(event(sub, 0x4004, 204, 7), 0u);
  EXPECT_TRUE(g_calls.empty());
  pump();
  // The outermost panel of the same owner is the window; its table maps 0x4005 from 221.
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].widget, 2);
  EXPECT_EQ(g_calls[0].a, 7u);
  EXPECT_EQ(g_calls[0].b, 8u);
  EXPECT_EQ(g_calls[0].c, 9u);
}

TEST_F(PanelTest, OfferedKeysStopAtTheFirstTakerAndATranslationReachesTheOthers) {
  Object* w = open(&kPlainWindow);
  PanelKeyRecord down{9, 0, 5, 0}, translated{1, 0, 42, 0};
  g_key_answer[1] = 2;  // translates
  g_key_answer[2] = 1;  // takes it
  as_widget(panel_child(w, 2))->dirty = 0;
  EXPECT_EQ(event(w, PANEL_KEY_DOWN | 5, 204, obj_word(&down), obj_word(&translated), 3), 1u);
  ASSERT_EQ(g_calls.size(), 2u);  // child 3 is never asked
  EXPECT_EQ(g_calls[0].key, 5);
  EXPECT_EQ(g_calls[1].key, 42);
  EXPECT_EQ(g_calls[1].c, 3u);
  EXPECT_EQ(down.first, 1);
  EXPECT_EQ(as_widget(panel_child(w, 2))->dirty, 1);
}

TEST_F(PanelTest, AnInactivePanelIgnoresKeysAndDrawsNothingUntilActivated) {
  Object* w = open(&kPlainWindow);
  PanelKeyRecord k{0, 0, 5, 0};
  g_key_answer[1] = 1;
  event(w, PANEL_EVENT_DEACTIVATE, 205);
  EXPECT_EQ(event(w, PANEL_KEY_DOWN | 5, 204, obj_word(&k), obj_word(&k), 3), 0u);
  ByteRect r{0, 0, 96, 65};
  const auto* drawn = word_ptr<const ByteRect>(Object_Send1(w, WIDGET_DRAW, obj_word(&r)));
  ASSERT_NE(drawn, nullptr);
  EXPECT_TRUE(rect_empty(*drawn));
  EXPECT_TRUE(g_calls.empty());
  event(w, PANEL_EVENT_ACTIVATE, 205);
  EXPECT_EQ(event(w, PANEL_KEY_DOWN | 5, 204, obj_word(&k), obj_word(&k), 3), 1u);
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(PanelTest, WindowsTakeTheirPlaceInTheLayerAndMoveByPosition) {
  Object* l = layer(1);  // holds panel 101 already
  open(&kEmptyWindow, 1);  // id 1 to the front
  open(&kEmptyWindow, 1);  // id 2 to the front
  open(&kEmptyWindow, 0);  // id 3 to the back
  EXPECT_EQ(ids(l), (std::vector<std::uint8_t>{2, 1, 101, 3}));
  Object* one = panel_child(l, 1);
  struct Case {
    const char* what;
    ObjWord id, position;
    std::vector<std::uint8_t> want;
  } cases[] = {
      {"to the back", 2, 0, {1, 101, 3, 2}},
      {"absent id to the back", 77, 0, {1, 101, 3, 2}},
      {"to position 2", 2, 2, {1, 2, 101, 3}},
      {"to the front", 3, 1, {3, 1, 2, 101}},
      {"position past the end", 1, 4, {3, 1, 2, 101}},
      {"out of the array", 1, 255, {3, 2, 101}},
  };
  for (const Case& c : cases) {
    g_message_parser->repaint = 0;
    Object_Send(l, PANEL_SET_WINDOW_ORDER, c.id, c.position, 0);
    EXPECT_EQ(ids(l), c.want) << c.what;
    EXPECT_EQ(g_message_parser->repaint & REPAINT_ORDER_CHANGED, REPAINT_ORDER_CHANGED) << c.what;
  }
  // Taken out, not deleted: still a window target until it goes.
  EXPECT_EQ(panel_handle(one), obj_word(one));
  Object_Delete(one);
  EXPECT_EQ(panel_handle(one), 0u);
}

TEST_F(PanelTest, ARemovedChildLeavesTheArrayAndAsksForAFullRepaint) {
  Object* w = open(&kPlainWindow);
  ASSERT_EQ(ids(w), (std::vector<std::uint8_t>{1, 2, 3}));
  struct Case {
    const char* what;
    ObjWord id;
    std::vector<std::uint8_t> want;
    std::uint8_t repaint;
  } cases[] = {
      {"the middle child", 2, {1, 3}, REPAINT_ORDER_CHANGED},
      {"an absent id", 2, {1, 3}, 0},
      {"the first child", 1, {3}, REPAINT_ORDER_CHANGED},
  };
  for (const Case& c : cases) {
    g_message_parser->repaint = 0;
    EXPECT_EQ(Object_Send1(w, PANEL_REMOVE_WIDGET, c.id), 1u) << c.what;
    EXPECT_EQ(ids(w), c.want) << c.what;
    // Whatever the child covered would otherwise stay on screen until something else repaints.
    EXPECT_EQ(g_message_parser->repaint & REPAINT_ORDER_CHANGED, c.repaint) << c.what;
  }
}

TEST_F(PanelTest, APanelChildAppendsItselfOnceAndLayersPassTheLanguageOn) {
  const ScreenRecord inner[] = {{4, &Panel_Class.base, SCREEN_RECORD_LAST, nullptr, &kPlainWindow, 0}};
  const PanelDescription nested = {inner, nullptr, nullptr};
  Object* w = open(&nested);
  EXPECT_EQ(ids(w), (std::vector<std::uint8_t>{4}));
  Object* sub = panel_child(w, 4);
  EXPECT_EQ(ids(sub), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(as_widget(sub)->container, w);
  event(root(), 20, 204, 25);  // the language event
  EXPECT_EQ(as_widget(panel_child(sub, 3))->language_set, PROP_LANG_SET_25);
}

TEST_F(PanelTest, APanelAppOpensDrivesAndClosesItsWindowThroughTheParser) {
  Object* a = app(&TestApp, 150);
  Object_Send(a, PANELAPP_OPEN, obj_word(&kWindow), 1, 1);
  EXPECT_EQ(obj_cast<PanelApp>(a)->handle, 0u);  // nothing before a later pass
  pump();
  ASSERT_EQ(g_hooks.size(), 1u);
  EXPECT_EQ(g_hooks[0].message, PANELAPP_OPENED);
  const ObjWord handle = obj_cast<PanelApp>(a)->handle;
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(obj_cast<PanelApp>(a)->state, PANELAPP_STATE_OPEN);
  Object* w = word_ptr<Object>(handle);
  EXPECT_EQ(as_widget(w)->container, layer(1));
  EXPECT_EQ(as_panel(layer(1))->children[0], w);

  // A command reaches the window's table, whose action answers the owner; answering the
  // event with 1 closes the window.
  g_event_answer = 1;
  Object_Send(a, PANELAPP_COMMAND, kCommandEvent, 5, 6);
  pump();
  ASSERT_EQ(g_hooks.size(), 3u);
  EXPECT_EQ(g_hooks[1].message, PANELAPP_EVENT);
  EXPECT_EQ(g_hooks[1].a, 77u);
  EXPECT_EQ(g_hooks[1].b, 5u);
  EXPECT_EQ(g_hooks[2].message, PANELAPP_CLOSED);
  EXPECT_EQ(obj_cast<PanelApp>(a)->state, PANELAPP_STATE_CLOSED);
  EXPECT_EQ(obj_cast<PanelApp>(a)->handle, 0u);
  EXPECT_EQ(ids(layer(1)), (std::vector<std::uint8_t>{101}));

  // Two opens before the first reply: two windows, the second handle wins.
  Object_Send(a, PANELAPP_OPEN, obj_word(&kEmptyWindow), 1, 1);
  Object_Send(a, PANELAPP_OPEN, obj_word(&kEmptyWindow), 1, 1);
  pump();
  EXPECT_EQ(ids(layer(1)).size(), 3u);
  EXPECT_EQ(obj_cast<PanelApp>(a)->handle, obj_word(as_panel(layer(1))->children[0]));
  // Front and back go to target 0, the layer of fixed index 1.
  Object_Send0(a, PANELAPP_TO_BACK);
  pump();
  EXPECT_EQ(obj_word(as_panel(layer(1))->children[2]), obj_cast<PanelApp>(a)->handle);
  Object_Send0(a, PANELAPP_TO_FRONT);
  pump();
  EXPECT_EQ(obj_word(as_panel(layer(1))->children[0]), obj_cast<PanelApp>(a)->handle);
}

TEST_F(PanelTest, RequestThreeOpensAWindowOfTheGivenPanelClass) {
  static const WidgetClass SubPanel = {{&SubPanel.base, &Panel_Class.base, nullptr, 0, sizeof(Panel), "SubPanel"},
                                       nullptr};
  Object* a = app(&TestApp, 154);
  std::uint8_t* p = ComMgr_AllocMessage(static_cast<std::uint16_t>(MP_REQ_ARGS + MP_REQ_RECT_BYTES));
  p[0] = 0;
  p[1] = 3;
  const std::uint16_t none = 0;
  const ObjWord target = 1;
  std::memcpy(p + MP_REQ_MESSAGE, &none, 2);
  std::memcpy(p + MP_REQ_TARGET, &target, sizeof target);
  const ObjWord words[] = {obj_word(&SubPanel.base), obj_word(&kPlainWindow)};
  std::memcpy(p + MP_REQ_ARGS, words, sizeof words);
  p[MP_REQ_ARGS + 2 * sizeof(ObjWord)] = 0;  // to the back
  Object_Send(ComMgr_GetObject(MESSAGE_PARSER_RESOURCE), CL_SEND_REQ, obj_word(a), obj_word(p), 0);
  pump();
  ASSERT_EQ(g_hooks.size(), 1u);
  EXPECT_EQ(g_hooks[0].message, PANELAPP_OPENED);
  Object* l = layer(1);
  Object* w = as_panel(l)->children[as_panel(l)->count - 1];
  EXPECT_EQ(object_class(w), &SubPanel.base);
  EXPECT_EQ(ids(w), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(obj_cast<PanelApp>(a)->handle, obj_word(w));
}

TEST_F(PanelTest, APanelHandlerNumbersItsWindowsAndReusesTheFreedNumber) {
  Object* h = app(&TestHandler, 151);
  for (ObjWord want = 1; want <= 3; ++want) EXPECT_EQ(Object_Send(h, PANELAPP_OPEN, obj_word(&kEmptyWindow), 1, 1), want);
  pump();
  EXPECT_EQ(ids(layer(1)).size(), 4u);
  Object_Send1(h, PANELAPP_CLOSE, 2);
  pump();
  EXPECT_EQ(obj_cast<PanelHandler>(h)->current, 2);
  EXPECT_EQ(ids(layer(1)).size(), 3u);
  EXPECT_EQ(Object_Send(h, PANELAPP_OPEN, obj_word(&kEmptyWindow), 1, 1), 2u);
  pump();
  EXPECT_EQ(obj_cast<PanelHandler>(h)->current, 2);
}

TEST_F(PanelTest, ServiceRequestsReachTheirServiceWithTheArgumentsTheyCarry) {
  struct Seen {
    std::vector<std::uint8_t> payload;
    std::uint16_t key;
  };
  static std::vector<Seen> seen;
  seen.clear();
  struct Service {
    ConnLayer cl;
  };
  static constexpr MessageMapEntry kMap[] = {
      {CL_RECV_MESSAGE,
       [](Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord c) -> ObjWord {
         auto* p = word_ptr<std::uint8_t>(b);
         seen.push_back({std::vector<std::uint8_t>(p, p + ComMgr_MessageSize(p)), static_cast<std::uint16_t>(c)});
         ComMgr_FreeMessage(p);
         return 0;
       }},
      {0, nullptr}};
  static const ClassDescriptor ServiceClass = {&ServiceClass, &ConnLayer_Class, kMap, 1, sizeof(Service), "Service"};
  Service note{{{&ServiceClass}, 0, 0, 0, 0}};
  ObjUiServices ui = objui_services();
  ui.note_app = &note.cl.head;
  objui_services_set(ui);
  Object* a = app(&TestApp, 152);
  Object_Send(a, PANELAPP_NOTE_REMOVE, 11, 22, 33);
  Object_Send(a, PANELAPP_NOTE_ADD, 11, 22, 33);
  pump();
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) EXPECT_EQ(s.key, 0x0E52u);
  ObjWord w[4];
  std::uint16_t code = 0;
  std::memcpy(&code, seen[0].payload.data() + MP_REQ_MESSAGE, 2);
  std::memcpy(w, seen[0].payload.data() + MP_REQ_TARGET, sizeof w);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(w[1], 11u);
  EXPECT_EQ(w[2], 0u);  // remove carries only its first argument
  EXPECT_EQ(w[3], 0u);
  std::memcpy(&code, seen[1].payload.data() + MP_REQ_MESSAGE, 2);
  std::memcpy(w, seen[1].payload.data() + MP_REQ_TARGET, sizeof w);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(w[2], 22u);
  EXPECT_EQ(w[3], 0u);
}

TEST_F(PanelTest, HoldingKey16StoresTheKeyAndEachRepeatTimerExpiryPressesItAgain) {
  Object* w = open(&kWindow);
  ASSERT_NE(w, nullptr);
  // The repeat delays arrive as event 0x4E23.
  event(root(), ROOT_EVENT_REPEAT_DELAYS, 204, 480, 120);
  Object* timer = panel_child(root(), ROOT_REPEAT_TIMER);
  EXPECT_EQ(widget_property(timer, PROP_TIMER_FIRST), 480u);
  EXPECT_EQ(widget_property(timer, PROP_TIMER_PERIOD), 120u);
  PanelKeyRecord first{3, 0, 16, 0x11223344}, second{4, 0, 16, 0x55};
  event(root(), PANEL_KEY_DOWN | 16, 204, obj_word(&first), obj_word(&second), 3);
  auto* t = obj_cast<TimerWidget>(timer);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].c, 3u);
  EXPECT_EQ(as_panel(panel_child(root(), ROOT_FEEDBACK_PANEL))->stored_key[0].key, 16);
  // Expiries as the ComMgr timer would deliver them: 56 first, then 57.
  for (int i = 0; i < 3; ++i) Object_Send(timer, TIMER_EXPIRED, t->timer, 0, 0);
  EXPECT_EQ(g_calls.size(), 4u);
  EXPECT_TRUE(t->expired_once);
  // Any release stops it: a later expiry reports nothing.
  PanelKeyRecord up{0, 0, 2, 0};
  event(root(), PANEL_KEY_UP | 2, 204, obj_word(&up), obj_word(&up), 6);
  EXPECT_TRUE(t->stop_requested);
  EXPECT_FALSE(t->running);
  // The key feedback: the sound is silent (tone 64), the light raises its event.
  int light = 0, tone = 0;
  for (std::uint16_t code = ui_event_ring_next(); code != UI_QUEUE_EMPTY; code = ui_event_ring_next()) {
    light += code == UI_LIGHT_EVENT;
    tone += code == UI_TONE_EVENT;
  }
  EXPECT_GT(light, 0);
  EXPECT_EQ(tone, 0);
}

// A selection event (67, a1 the flag) reaches the option group's key table as
// {67, sub-code, PROP_FILL, 0x100 or 0}, so the table can pass it on as a property; other
// events keep their arguments.
TEST_F(PanelTest, AnOptionGroupTurnsSelectionEventsIntoFillProperties) {
  static constexpr PanelAction kSelect[] = {{2, WIDGET_SET_PROPERTY, ACT_EVENT_A1 | ACT_EVENT_A2 | ACT_LAST, 0, 0, 0}};
  static constexpr PanelAction kOther[] = {{1, kProbeMessage, ACT_EVENT_A1 | ACT_EVENT_A2 | ACT_LAST, 0, 0, 0}};
  static constexpr PanelKeyEntry kKeys[] = {{OPTGROUP_SELECTION, PANEL_SUB_HANDSET, kSelect},
                                            {0x4006, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kOther}};
  static const PanelDescription kGroup = {kWindowChildren, kKeys, nullptr};
  Object* l = layer(1);
  const auto id = static_cast<std::uint8_t>(Object_Send0(l, PANEL_FREE_ID));
  const OpenWindowClassArgs args{&OptGroup_Class.base, &kGroup, 1};
  Object_Send(l, PANEL_OPEN_WINDOW_CLASS, 0, obj_word(&args), 0);
  Object* group = panel_child(l, id);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(object_class(group), &OptGroup_Class.base);
  Object* option = panel_child(group, 2);
  ASSERT_NE(option, nullptr);
  struct Case {
    ObjWord flag, fill;
  } cases[] = {{1, 0x100}, {0, 0}, {7, 0x100}};
  for (const Case& c : cases) {
    event(group, OPTGROUP_SELECTION, 2, c.flag, 0x55);
    EXPECT_EQ(widget_property(option, PROP_FILL), c.fill) << c.flag;
  }
  g_calls.clear();
  event(group, 0x4006, 204, 11, 22);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].a, 11u);
  EXPECT_EQ(g_calls[0].b, 22u);
}

}  // namespace
