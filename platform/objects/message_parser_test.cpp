#include "platform/objects/message_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/services/phone_heap.h"
#include "platform/objects/com_mmi_event.h"
#include "platform/objects/objects_test_support.h"
#include "platform/objects/objui_test_double.h"

namespace {

using namespace objects_test;
using objui_double::sent;
using objui_double::Widget;

constexpr ComMgrCreator kCreators[] = {{0, 4, 14, MessageParser_Initialize, "MessageParser"},
                                       {0, 0, 0, nullptr, nullptr}};

class MessageParserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }

  void SetUp() override {
    sent().clear();
    clear_events();
    objui_double::copy_bytes = 0;
    objui_double::sender_message = 0;
    router_ = CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ObjUiServices ui = objui_double::services();
    indicator_ = make_probe();
    ui.indicator_app = &indicator_.cl.head;
    ui.editor_app = &indicator_.cl.head;
    objui_services_set(ui);
    heap_free_ = PhoneHeapBytesFree();
    ComMgr_Init(&reg_);
    CaptureRouter::release_all();
    ASSERT_NE(g_message_parser, nullptr);
    mp_ = &g_message_parser->cl.head;
    for (Widget& w : targets_) w = {{&objui_double::Panel_Class}, 0};
  }
  void TearDown() override {
    ComMgr_DeliverLocalMessages();
    CaptureRouter::release_all();
    Object_Delete(g_message_parser_outdev);
    Object_Delete(g_message_parser->root);
    ComMgr_UnregisterObject(mp_);
    Object_Delete(mp_);
    g_message_parser = nullptr;
    g_message_parser_outdev = nullptr;
    ComMgr_Exit();
    objui_services_set({});
    ComMgr_SetRouter(nullptr);
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_);
  }

  Object* target(int i) { return &targets_[i].head; }
  ObjWord add(int i, ObjWord index = 0) { return Object_Send2(mp_, MP_ADD_TARGET, obj_word(target(i)), index); }
  ObjWord find(ObjWord a) { return Object_Send1(mp_, MP_FIND_TARGET, a); }

  // A window request as the panel applications send it to object 4.
  void request(std::uint8_t id, std::uint16_t m, ObjWord target, const std::vector<std::uint8_t>& args) {
    std::uint8_t* p = ComMgr_AllocMessage(static_cast<std::uint16_t>(MP_REQ_ARGS + args.size()));
    p[0] = 0;
    p[1] = id;
    std::memcpy(p + MP_REQ_MESSAGE, &m, 2);
    std::memcpy(p + MP_REQ_TARGET, &target, sizeof target);
    std::memcpy(p + MP_REQ_ARGS, args.data(), args.size());
    ComMgr_ForwardZimlinkMessage(arrival_header(p, 14));
  }
  static std::uint8_t* arrival_header(std::uint8_t* payload, std::uint8_t resource) {
    std::uint8_t* h = zl_header(payload);
    h[ZL_MEDIA] = 0;
    h[ZL_TX_DEVICE] = 0;
    h[ZL_RESOURCE] = resource;
    h[ZL_RX_OBJECT] = MESSAGE_PARSER_ID;
    h[ZL_TX_OBJECT] = 70;
    return h;
  }
  static std::vector<std::uint8_t> words(std::initializer_list<ObjWord> w) {
    std::vector<std::uint8_t> out(w.size() * sizeof(ObjWord));
    std::memcpy(out.data(), w.begin(), out.size());
    return out;
  }

  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, kCreators};
  std::size_t heap_free_ = 0;
  Probe indicator_;
  Object* mp_ = nullptr;
  std::array<Widget, 20> targets_;
};

TEST_F(MessageParserTest, InitialisationMakesRootPanelAndOutputDeviceAndRegisters) {
  EXPECT_EQ(g_message_parser->cl.object_id, 4);
  EXPECT_EQ(g_message_parser->cl.resource, 14);
  ASSERT_NE(g_message_parser->root, nullptr);
  EXPECT_EQ(object_class(g_message_parser->root), &objui_double::Panel_Class);
  EXPECT_EQ(obj_cast<Widget>(g_message_parser->root)->description, obj_word(objui_double::kRootDescription));
  EXPECT_EQ(object_class(g_message_parser_outdev), &objui_double::OutDev_Class);
  EXPECT_EQ(ComMgr_GetObject(14), mp_);
}

TEST_F(MessageParserTest, TargetsGoToTheirFixedIndexThenToSlotsThenToTheOverflowList) {
  EXPECT_EQ(add(0, 3), obj_word(target(0)));
  EXPECT_EQ(add(1, 3), obj_word(target(1)));  // index 3 taken: a slot
  EXPECT_EQ(g_message_parser->fixed[3], target(0));
  EXPECT_EQ(g_message_parser->slots[0], target(1));
  for (int i = 2; i <= 15; ++i) add(i);
  EXPECT_EQ(g_message_parser->overflow, nullptr);
  add(16);  // the 16th without index
  ASSERT_NE(g_message_parser->overflow, nullptr);
  EXPECT_EQ(g_message_parser->overflow->target, target(16));
  EXPECT_EQ(add(16), obj_word(target(16)));  // twice: no second entry
  EXPECT_EQ(g_message_parser->overflow->next, nullptr);

  EXPECT_EQ(find(3), obj_word(target(0)));
  EXPECT_EQ(find(obj_word(target(1))), obj_word(target(1)));
  EXPECT_EQ(find(obj_word(target(16))), obj_word(target(16)));
  EXPECT_EQ(find(obj_word(target(19))), 0u);
  EXPECT_EQ(find(5), 0u);  // a free fixed index is not a handle either
  EXPECT_EQ(find(0), obj_word(g_message_parser->root));
  add(17, 1);
  EXPECT_EQ(find(0), obj_word(target(17)));

  Object_Send1(mp_, MP_REMOVE_TARGET, obj_word(target(16)));
  EXPECT_EQ(g_message_parser->overflow, nullptr);
  Object_Send1(mp_, MP_REMOVE_TARGET, obj_word(target(0)));
  EXPECT_EQ(g_message_parser->fixed[3], nullptr);
  Object_Send1(mp_, MP_REMOVE_TARGET, obj_word(target(1)));
  EXPECT_EQ(find(obj_word(target(1))), 0u);
  add(18);  // overflow again, freed by the MessageParser's disposal in TearDown
}

TEST_F(MessageParserTest, WindowRequestsBecomeObjectMessagesForTheirTarget) {
  add(0, 2);
  add(1);
  objui_double::sender_message = 0x1235;
  request(0x00, 0x1234, 2, words({11, 22, 33}));
  request(0x02, 0x1235, obj_word(target(1)), words({0, 44, 55}));
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[0].to, target(0));
  EXPECT_EQ(sent()[0].id, 0x1234u);
  EXPECT_EQ(sent()[0].a, 11u);
  EXPECT_EQ(sent()[0].b, 22u);
  EXPECT_EQ(sent()[0].c, 33u);
  EXPECT_EQ(sent()[1].to, target(1));
  EXPECT_EQ(sent()[1].a_class, &CLProxyAuto_Class);  // the sender reference
  EXPECT_EQ(sent()[1].b, 44u);

  // Request 3: the open-with-class record {class, description, position}, copied.
  objui_double::copy_bytes = MP_REQ_RECT_BYTES;
  std::vector<std::uint8_t> rect(MP_REQ_RECT_BYTES);
  for (std::size_t i = 0; i < rect.size(); ++i) rect[i] = static_cast<std::uint8_t>(i + 1);
  request(0x03, 0, obj_word(target(1)), rect);
  ASSERT_EQ(sent().size(), 3u);
  EXPECT_EQ(sent()[2].id, PANEL_OPEN_WINDOW_RECT);
  EXPECT_EQ(sent()[2].bytes, rect);
  // Request 1: {code, sub-code, a1, a2, a3} delivered as an input event record.
  objui_double::copy_bytes = sizeof(ObjUiInputEvent);
  std::vector<std::uint8_t> point(MP_REQ_POINT_BYTES);
  const std::uint16_t code = 0x1234, sub = 203;
  const ObjWord args[] = {7, 8, 9};
  std::memcpy(point.data(), &code, 2);
  std::memcpy(point.data() + 2, &sub, 2);
  std::memcpy(point.data() + 4, args, sizeof args);
  request(0x01, 0x77, obj_word(target(1)), point);
  ASSERT_EQ(sent().size(), 4u);
  EXPECT_EQ(sent()[3].id, 0x77u);
  ObjUiInputEvent got{};
  std::memcpy(&got, sent()[3].bytes.data(), sizeof got);
  EXPECT_EQ(got.code, code);
  EXPECT_EQ(got.sub, sub);
  EXPECT_EQ(got.a1, 7u);
  EXPECT_EQ(got.a2, 8u);
  EXPECT_EQ(got.a3, 9u);
  // Unknown target, and a request too short for its arguments: released without effect.
  request(0x00, 0x1234, obj_word(target(9)), words({1, 2, 3}));
  request(0x00, 0x1234, 2, {1, 2});
  EXPECT_EQ(sent().size(), 4u);
}

TEST_F(MessageParserTest, ServiceKeysAreForwardedAndOtherKeysReleased) {
  std::uint8_t* p = message({0, 0x50, 1, 2});
  ComMgr_ForwardZimlinkMessage(arrival_header(p, 14));
  std::uint8_t* e = message({0, 0xF1});
  ComMgr_ForwardZimlinkMessage(arrival_header(e, 14));
  auto ev = events_copy();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].c, 0x0E50u);
  EXPECT_EQ(ev[0].b, obj_word(p));
  EXPECT_EQ(ev[1].c, 0x0EF1u);
  // No receiver set for 0x0E52, and an unknown key: nothing delivered, nothing lost.
  ComMgr_ForwardZimlinkMessage(arrival_header(message({0, 0x52}), 14));
  ComMgr_ForwardZimlinkMessage(arrival_header(message({0, 0x99}), 14));
  EXPECT_EQ(events_copy().size(), 2u);
}

TEST_F(MessageParserTest, ThePhoneStateRecordReachesEachServiceInItsOwnBlock) {
  Probe note = make_probe();
  ObjUiServices ui = objui_services();
  ui.editor_app = nullptr;
  ui.note_app = &note.cl.head;
  objui_services_set(ui);
  std::uint8_t* p = message({0, 0x54, 7, 8, 9});
  ComMgr_ForwardZimlinkMessage(arrival_header(p, 14));
  auto ev = events_copy();
  ASSERT_EQ(ev.size(), 2u);  // the indicator application and the note application
  EXPECT_EQ(ev[0].c, 0x0E54u);
  EXPECT_EQ(ev[1].c, 0x0E54u);
  EXPECT_NE(ev[0].b, ev[1].b);
  EXPECT_EQ(ev[1].b, obj_word(p));  // the last one gets the original
  EXPECT_EQ(ev[0].payload, ev[1].payload);
  // Nobody to relay to: the block is released (the heap check of TearDown).
  ui.indicator_app = ui.note_app = nullptr;
  objui_services_set(ui);
  ComMgr_ForwardZimlinkMessage(arrival_header(message({0, 0x54, 1}), 14));
  EXPECT_EQ(events_copy().size(), 2u);
}

TEST_F(MessageParserTest, KeyEventsBecomeInputEventsForTheRootPanel) {
  struct Case {
    std::uint16_t event;
    ObjWord arg;
    std::uint16_t code;
    ObjWord a3;
    std::uint16_t key;
  } cases[] = {
      {UI_KEY_DOWN, 5, 0x8105, 3, 5},
      {UI_KEY_UP, 12, 0x820C, 6, 12},
      {1610, 0, 0x8056, 0, 0x8056},
      {1611, 0, 0x8057, 0, 0x8057},
  };
  for (const Case& c : cases) {
    sent().clear();
    EXPECT_EQ(ComMgr_HandleMmiEvent(c.event, 1, &c.arg), 0);
    ASSERT_EQ(sent().size(), 1u) << c.event;
    const auto& s = sent()[0];
    EXPECT_EQ(s.to, g_message_parser->root);
    EXPECT_EQ(s.id, PANEL_INPUT_EVENT);
    EXPECT_EQ(s.event.code, c.code);
    EXPECT_EQ(s.event.sub, 204);
    EXPECT_EQ(s.event.a1, obj_word(&objui_double::g_key));
    EXPECT_EQ(s.event.a3, c.a3);
    EXPECT_EQ(s.key.key, c.key);
    EXPECT_TRUE(s.input_records_zeroed);
  }
  sent().clear();
  EXPECT_EQ(ComMgr_HandleMmiEvent(2400, 0, nullptr), 0);
  EXPECT_TRUE(sent().empty());
}

TEST_F(MessageParserTest, RedrawPaintsTheWholeScreenOnceThenOnlyFlushes) {
  auto* out = obj_cast<objui_double::OutDev>(g_message_parser_outdev);
  Object_Send0(mp_, MP_REDRAW);
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[0].id, WIDGET_PAINT);
  EXPECT_EQ(sent()[0].to, g_message_parser->root);
  EXPECT_EQ(sent()[0].rect.width, 96);
  EXPECT_EQ(sent()[0].rect.height, 65);
  EXPECT_EQ(sent()[1].id, OUTDEV_FLUSH);
  EXPECT_EQ(out->paint.partial, 0);  // flags 2: a full repaint
  EXPECT_EQ(out->paint.counter, 0);
  EXPECT_EQ(g_message_parser->last_repaint, 2);
  sent().clear();
  Object_Send0(mp_, MP_REDRAW);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].id, OUTDEV_FLUSH);
  // A widget change alone restores the saved paint byte; bits 5-7 hold the repaint back.
  out->paint = {7, 99, 5, 1};
  g_message_parser->repaint = 1;
  sent().clear();
  Object_Send0(mp_, MP_REDRAW);
  EXPECT_EQ(sent().size(), 2u);
  EXPECT_EQ(out->paint.partial, 7);
  EXPECT_EQ(out->paint.current, 5);
  EXPECT_EQ(out->paint.counter, 0);
  g_message_parser->repaint = 0x21;
  sent().clear();
  Object_Send0(mp_, MP_REDRAW);
  EXPECT_EQ(sent().size(), 1u);
  EXPECT_EQ(g_message_parser->repaint, 0x21);
}

}  // namespace
