#include "objui/widgets/scrollbar_widget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "objui/panels/objui_test_support.h"
#include "objui/panels/panel_app.h"

namespace {

class SmallWidgetTest : public objui_test::ObjUiTest {
 protected:
  Object* make(const WidgetClass& cls, const PropWord* props) {
    records_.push_back({5, &cls.base, 0, props, nullptr, 0});
    Object* o = Object_New(&cls.base, nullptr, obj_word(&records_.back()), 0);
    made_.push_back(o);
    return o;
  }
  void TearDown() override {
    for (Object* o : made_) Object_Delete(o);
    ObjUiTest::TearDown();
  }
  std::deque<ScreenRecord> records_;
  std::vector<Object*> made_;
};

TEST_F(SmallWidgetTest, TheScrollBarMovesItsPositionAndTopByTheStep) {
  struct Case {
    std::uint32_t message;
    ObjWord position, count, top, step;
    ObjWord want_position, want_top;
  } cases[] = {
      {SCROLLBAR_NEXT, 2, 6, 6, 1, 3, 6},
      {SCROLLBAR_NEXT, 5, 6, 6, 1, 5, 6},  // at top - 1: the last of count
      {SCROLLBAR_NEXT, 1, 6, 6, 2, 3, 6},
      {SCROLLBAR_PREV, 9, 6, 6, 1, 8, 6},
      {SCROLLBAR_PREV, 3, 6, 6, 1, 5, 6},  // not past count - 1: top - 1
      {SCROLLBAR_TOP_DOWN, 0, 6, 6, 2, 0, 8},
      {SCROLLBAR_TOP_DOWN, 0, 6, 0xFFFF, 2, 0, 0xFFFF},
      {SCROLLBAR_TOP_UP, 0, 6, 9, 2, 0, 7},
      {SCROLLBAR_TOP_UP, 0, 6, 8, 2, 0, 8},  // count not below top - step
  };
  for (const Case& c : cases) {
    const PropWord props[] = {5, prop_packed(PROP_SCROLL_POSITION, static_cast<std::uint16_t>(c.position)),
                              prop_packed(PROP_SCROLL_COUNT, static_cast<std::uint16_t>(c.count)),
                              prop_packed(PROP_SCROLL_TOP, static_cast<std::uint16_t>(c.top)),
                              prop_packed(PROP_SCROLL_STEP, static_cast<std::uint16_t>(c.step))};
    Object* s = make(ScrollbarWidget_Class, props);
    Object_Send0(s, c.message);
    EXPECT_EQ(widget_property(s, PROP_SCROLL_POSITION), c.want_position) << std::hex << c.message << " " << c.position;
    EXPECT_EQ(widget_property(s, PROP_SCROLL_TOP), c.want_top) << std::hex << c.message << " " << c.top;
  }
}

TEST_F(SmallWidgetTest, TheAbsorberIsActiveOnlyWithItsPropertyAt1) {
  const PropWord on[] = {2, prop_packed(PROP_ABSORB, 1)};
  const PropWord two[] = {2, prop_packed(PROP_ABSORB, 2)};
  EXPECT_EQ(Object_Send0(make(AbsorbWidget_Class, on), ABSORB_ACTIVE), 1u);
  EXPECT_EQ(Object_Send0(make(AbsorbWidget_Class, two), ABSORB_ACTIVE), 0u);
  EXPECT_EQ(Object_Send0(make(AbsorbWidget_Class, nullptr), ABSORB_ACTIVE), 0u);
}

TEST_F(SmallWidgetTest, TheIndicatorOwnerSpeaksForItsWindowsOwnerAndRemovesWhatItAddedWhenItGoes) {
  struct Seen {
    std::uint16_t key, code;
    ObjWord id, value;
  };
  static std::vector<Seen> seen;
  seen.clear();
  static constexpr MessageMapEntry kServiceMap[] = {
      {CL_RECV_MESSAGE,
       [](Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord c) -> ObjWord {
         auto* p = word_ptr<std::uint8_t>(b);
         Seen s{static_cast<std::uint16_t>(c), 0, 0, 0};
         std::memcpy(&s.code, p + MP_REQ_MESSAGE, 2);
         std::memcpy(&s.id, p + MP_REQ_ARGS, sizeof s.id);
         std::memcpy(&s.value, p + MP_REQ_ARGS + sizeof(ObjWord), sizeof s.value);
         seen.push_back(s);
         ComMgr_FreeMessage(p);
         return 0;
       }},
      {0, nullptr}};
  static const ClassDescriptor ServiceClass = {&ServiceClass, &ConnLayer_Class, kServiceMap, 1, sizeof(ConnLayer),
                                               "Indicators"};
  ConnLayer service{{&ServiceClass}, 0, 0, 0, 0};
  ObjUiServices ui = objui_services();
  ui.indicator_app = &service.head;
  objui_services_set(ui);
  Object* app = Object_New(&PanelApp_Class);
  ComMgr_RegisterObject(app, 160, 0);
  const ScreenRecord la[] = {{3, &WidgetLA_Class.base, SCREEN_RECORD_LAST, nullptr, nullptr, 0}};
  const PanelDescription window = {la, nullptr, nullptr};
  Object* l = layer(1);
  const auto id = static_cast<std::uint8_t>(Object_Send0(l, PANEL_FREE_ID));
  Object_Send(l, PANEL_OPEN_WINDOW, obj_word(app), obj_word(&window), 1);
  Object* w = panel_child(l, id);
  Object* owner_la = panel_child(w, 3);
  Object_Send2(owner_la, WIDGETLA_ADD, 7, 70);
  Object_Send2(owner_la, WIDGETLA_ADD, 8, 80);
  Object_Send2(owner_la, WIDGETLA_UPDATE, 7, 71);
  Object_Send1(owner_la, WIDGETLA_REMOVE, 8);
  pump();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].key, 0x0E50u);
  EXPECT_EQ(seen[0].code, 1);
  EXPECT_EQ(seen[2].code, 2);
  EXPECT_EQ(seen[2].value, 71u);
  EXPECT_EQ(seen[3].code, 3);
  EXPECT_EQ(seen[3].id, 8u);
  // Closing the window removes the one still there.
  Object_Send0(w, PANEL_CLOSE_WINDOW);
  pump();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[4].code, 3);
  EXPECT_EQ(seen[4].id, 7u);
  // An indicator known by its screen record's address is removed by that whole address.
  const ScreenRecord title = {1, nullptr, 0, nullptr, nullptr, 0};
  const ObjWord by_record = obj_word(&title);
  Object* again = Object_New(&PanelApp_Class);
  ComMgr_RegisterObject(again, 161, 0);
  const auto id2 = static_cast<std::uint8_t>(Object_Send0(l, PANEL_FREE_ID));
  Object_Send(l, PANEL_OPEN_WINDOW, obj_word(again), obj_word(&window), 1);
  Object* w2 = panel_child(l, id2);
  Object_Send2(panel_child(w2, 3), WIDGETLA_ADD, by_record, 10);
  Object_Send0(w2, PANEL_CLOSE_WINDOW);
  pump();
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[5].id, by_record);
  EXPECT_EQ(seen[6].code, 3);
  EXPECT_EQ(seen[6].id, by_record);
  ComMgr_UnregisterObject(again);
  Object_Delete(again);
  // Without an owner nothing is sent.
  const PropWord* none = nullptr;
  Object* lone = make(WidgetLA_Class, none);
  Object_Send2(lone, WIDGETLA_ADD, 9, 90);
  pump();
  EXPECT_EQ(seen.size(), 7u);
  ComMgr_UnregisterObject(app);
  Object_Delete(app);
}

}  // namespace
