// Soft indications in the real UI task on the stepped tick: the list's order by group, level
// and sub-priority, the idle walk that brings group-2 indications on one after another with
// the 100 ms and 2000 ms timers, clashing levels switched off, and the all-on pass at its end.
#include "objui/services/soft_ind.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

#include "objui/layouts/soft_ind_layout.h"
#include "objui/layouts/zone_tables.h"
#include "objui/services/services_ui_test.h"
#include "objui/widgets/bitmap_widget.h"
#include "objui/widgets/label_widget.h"
#include "objui/widgets/timer_widget.h"
#include "platform/objects/com_mgr.h"

namespace {

// One icon widget per indication, its id the indication's.
struct Indication {
  explicit Indication(std::uint16_t id)
      : records{{{id, &LabelWidget_Class.base, ZONE_CONTENT, nullptr, nullptr, 0},
                 {0, nullptr, SCREEN_RECORD_LAST, nullptr, nullptr, 0}}} {}
  std::array<ScreenRecord, 2> records;
};

class SoftIndTest : public objui_test::ServicesUiTest {
 protected:
  void SetUp() override {
    ServicesUiTest::SetUp();
    in_ui([&] { ASSERT_EQ(soft_ind_create(0, 0, 0), 0); });
  }
  void TearDown() override {
    in_ui([&] {
      ComMgr_UnregisterObject(me());
      Object_Send0(me(), OBJ_DISPOSE);
    });
    ServicesUiTest::TearDown();
  }
  static Object* me() { return &soft_ind_instance()->cl.head; }
  static SoftIndAppl* s() { return soft_ind_instance(); }
  const ScreenRecord* ind(std::uint16_t id) {
    auto it = indications_.try_emplace(id, id).first;
    return it->second.records.data();
  }
  void add(std::initializer_list<std::uint16_t> ids) {
    for (std::uint16_t id : ids) in_ui([&] { Object_Send(me(), SOFTIND_ADD, 0, obj_word(ind(id)), 0); });
  }
  void phone_state(int byte) {
    in_ui([=] {
      std::uint8_t* p = ComMgr_AllocMessage(24);
      std::memset(p, 0, 24);
      if (byte) p[byte] = 1;
      Object_Send(me(), CL_RECV_MESSAGE, 0, obj_word(p), MP_KEY_PHONE_STATE);
    });
  }
  std::vector<std::uint16_t> order() {
    std::vector<std::uint16_t> out;
    for (const SoftIndNode* n = s()->head; n; n = n->next) out.push_back(n->indication->id);
    return out;
  }
  std::vector<std::uint16_t> on() {
    std::vector<std::uint16_t> out;
    for (const SoftIndNode* n = s()->head; n; n = n->next)
      if (n->on) out.push_back(n->indication->id);
    return out;
  }
  void wait_ms(std::uint32_t ms) {
    tick(ms / TIMER_MS_PER_TICK + 3);
    in_ui([] {});
  }
  std::map<std::uint16_t, Indication> indications_;
};

TEST_F(SoftIndTest, TheListStandsInGroupRunsOrderedByLevelAndSubPriority) {
  const struct {
    std::initializer_list<std::uint16_t> added;
    std::vector<std::uint16_t> order;
  } cases[] = {
      // Group 2 by level: 108 (2) before 107 (4); 109 and 110 (both 4): the higher sub first.
      {{107, 108}, {108, 107}},
      {{109, 110}, {110, 109}},
      // Groups stand in runs in the order they first came; group 3 by sub-priority.
      {{130, 116, 128, 118}, {130, 128, 116, 118}},
      {{116, 108, 124}, {124, 116, 108}},
  };
  for (const auto& c : cases) {
    add(c.added);
    EXPECT_EQ(order(), c.order);
    for (std::uint16_t id : c.added) in_ui([&] { Object_Send(me(), SOFTIND_REMOVE, 0, obj_word(ind(id)), 0); });
    ASSERT_EQ(s()->head, nullptr);
  }
}

TEST_F(SoftIndTest, InTheIdleStateGroupTwoComesOnInTurnAndTheCompatibleStayOn) {
  ASSERT_NE(s()->window, 0u) << "the window opens at construction";
  phone_state(14);
  ASSERT_EQ(s()->idle, 1);
  add({109, 110});
  EXPECT_EQ(order(), (std::vector<std::uint16_t>{110, 109}));
  EXPECT_TRUE(on().empty()) << "nothing before the short timer";
  wait_ms(SOFTIND_SHORT_MS);
  EXPECT_EQ(on(), (std::vector<std::uint16_t>{110}));
  wait_ms(SOFTIND_LONG_MS);
  EXPECT_EQ(on(), (std::vector<std::uint16_t>{109})) << "level 4 clashes with itself: 110 off, 109 on";
  wait_ms(SOFTIND_LONG_MS);
  EXPECT_EQ(on(), (std::vector<std::uint16_t>{109})) << "the walk done, the all-on pass keeps the smaller sub-priority";
  EXPECT_EQ(s()->done, 1);

  // Levels 2 and 4 go together, and level 0 with anything.
  in_ui([&] {
    for (std::uint16_t id : {109, 110}) Object_Send(me(), SOFTIND_REMOVE, 0, obj_word(ind(id)), 0);
  });
  add({108, 107, 100});
  for (int i = 0; i < 5; ++i) wait_ms(SOFTIND_LONG_MS);
  std::vector<std::uint16_t> lit = on();
  std::sort(lit.begin(), lit.end());
  EXPECT_EQ(lit, (std::vector<std::uint16_t>{100, 107, 108}));

  phone_state(0);
  EXPECT_TRUE(on().empty()) << "leaving the idle state switches everything off";
}

// The window as the owners' widgets fill it: indications 120, 122 and 124 (group 3, levels 1,
// 2 and 4, which go together) switched on by the group-3 state, each an icon and a text or a
// text alone. Frames composed by soft_ind() in tools/images/objui_frames.py.
class SoftIndWindowTest : public SoftIndTest {
 protected:
  // An indication of its id: with an icon, the icon (UI image `picture`, centred) and a text of
  // id `text_id`; without one, the text alone under the indication's id in line slot `slot`.
  struct Shown {
    Shown(std::uint16_t id, std::uint16_t picture, std::uint16_t text_id, const std::u16string& text, int slot)
        : words(text),
          icon{4, prop_packed(PROP_PICTURE, picture), prop_packed(PROP_PLACE_X, 3), prop_packed(PROP_PLACE_Y, 3)},
          label{4, prop_wide(PROP_TEXT), words.word(), prop_packed(SOFTIND_PROP_SLOT, static_cast<std::uint16_t>(slot))} {
      if (picture) {
        records = {{{id, &BitmapWidget_Class.base, 0, icon, nullptr, 0},
                    {text_id, &LabelWidget_Class.base, 0, label, nullptr, 0},
                    {0, nullptr, SCREEN_RECORD_LAST, nullptr, nullptr, 0}}};
      } else {
        records = {{{id, &LabelWidget_Class.base, 0, label, nullptr, 0},
                    {0, nullptr, SCREEN_RECORD_LAST, nullptr, nullptr, 0},
                    {0, nullptr, SCREEN_RECORD_LAST, nullptr, nullptr, 0}}};
      }
    }
    objui_test::InlineText words;
    PropWord icon[4];
    PropWord label[4];
    std::array<ScreenRecord, 3> records{};
  };
  // The window takes zone 12 (kind 12) of the zone set a window in front loads: an empty
  // window of zone set 8 in front, whose content zone is (0, 9, 92, 45).
  void show(std::deque<Shown>& shown) {
    static const LayoutDescriptor set8 = {nullptr, 8};
    static const PanelDescription backdrop = {nullptr, nullptr, &set8};
    in_ui([] {
      auto* front = word_ptr<Object>(Object_Send1(&g_message_parser->cl.head, MP_FIND_TARGET, 3));
      ASSERT_NE(front, nullptr);
      Object_Send(front, PANEL_OPEN_WINDOW, 0, obj_word(&backdrop), 0);
    });
    for (Shown& one : shown) in_ui([&] { Object_Send(me(), SOFTIND_ADD, 0, obj_word(one.records.data()), 0); });
    phone_state(15);
    ASSERT_EQ(s()->group3, 1);
    in_ui([] {});
  }
};

TEST_F(SoftIndWindowTest, ATitleAndTwoOneLineRowsStandInModeFive) {
  std::deque<Shown> shown;
  shown.emplace_back(120, 35, 50, u"Alarm", 0);
  shown.emplace_back(122, 83, 52, u"07:30 Mon", 0);
  shown.emplace_back(124, 84, 54, u"Snooze 5 min", 0);
  show(shown);
  EXPECT_EQ(on().size(), 3u);
  expect_frame("objui_soft_ind_mode5.pbm");
}

TEST_F(SoftIndWindowTest, TextsWithoutRowIdsTakeTheirLineSlotsAndOnePastTheAreaIsLeftOut) {
  std::deque<Shown> shown;
  shown.emplace_back(120, 0, 0, u"Header line", 0);
  shown.emplace_back(122, 0, 0, u"Second line", 2);
  shown.emplace_back(124, 0, 0, u"Too low", 7);
  show(shown);
  EXPECT_EQ(on().size(), 3u);
  expect_frame("objui_soft_ind_generic.pbm");
}

TEST(SoftIndLevels, CompatibilityIsSymmetricAndNoLevelGoesWithItself) {
  for (int a = 1; a <= 10; ++a)
    for (int b = 1; b <= 10; ++b) EXPECT_EQ(soft_ind_compatible(a, b), soft_ind_compatible(b, a)) << a << " " << b;
  for (int a = 1; a <= 9; ++a) EXPECT_FALSE(soft_ind_compatible(a, a)) << a;
  for (int a = 0; a <= 10; ++a) EXPECT_TRUE(soft_ind_compatible(0, a)) << "level 0 counts as 10";
  EXPECT_TRUE(soft_ind_compatible(2, 4));
  EXPECT_FALSE(soft_ind_compatible(5, 6));
}

}  // namespace
