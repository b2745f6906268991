// The indicator line in the real UI task: indicators added, changed and removed by two panel
// applications through the MessageParser, the shared and the stacked behaviours, the mode's
// allowed widgets as the window's children, and the array's limit.
#include "objui/services/indicator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objui/layouts/zone_tables.h"
#include "objui/services/services_ui_test.h"
#include "objui/widgets/label_widget.h"
#include "platform/objects/com_mgr.h"

namespace {

const std::u16string kA = u"Inbox", kB = u"Browser";
const PropWord kTextA[] = {3, prop_wide(PROP_TEXT), obj_word(kA.c_str())};
const PropWord kTextB[] = {3, prop_wide(PROP_TEXT), obj_word(kB.c_str())};
const ScreenRecord kTitle = {1, &LabelWidget_Class.base, ZONE_TITLE, nullptr, nullptr, 0};
const ScreenRecord kShared = {INDICATOR_SHARED_ID, &LabelWidget_Class.base, ZONE_TITLE, nullptr, nullptr, 0};

class IndicatorTest : public objui_test::ServicesUiTest {
 protected:
  void SetUp() override {
    ServicesUiTest::SetUp();
    in_ui([&] {
      ASSERT_EQ(indicator_create(0, INDICATOR_OBJECT_ID, 0), 0);
      Object_Send0(me(), CL_STARTUP_DONE);
      a_ = Object_New(&PanelApp_Class);
      b_ = Object_New(&PanelApp_Class);
      ComMgr_RegisterObject(a_, 171, 0);
      ComMgr_RegisterObject(b_, 172, 0);
    });
  }
  void TearDown() override {
    in_ui([&] {
      for (Object* o : {a_, b_}) {
        ComMgr_UnregisterObject(o);
        Object_Delete(o);
      }
      ComMgr_UnregisterObject(me());
      Object_Send0(me(), OBJ_DISPOSE);
    });
    ServicesUiTest::TearDown();
  }
  static Object* me() { return &indicator_instance()->app.cl.head; }
  void send(Object* from, std::uint32_t message, const ScreenRecord* s, const PropWord* v = nullptr) {
    in_ui([=] { Object_Send(from, message, obj_word(s), obj_word(v), 0); });
  }
  // The text the window's child of that id shows, or "(none)".
  std::u16string child_text(std::uint8_t id) {
    std::u16string out = u"(none)";
    in_ui([&] {
      Object* w = word_ptr<Object>(Object_Send1(&g_message_parser->cl.head, MP_FIND_TARGET, indicator_instance()->app.handle));
      if (Object* c = w ? panel_child(w, id) : nullptr) {
        const auto* t = word_ptr<const char16_t>(widget_property(c, PROP_TEXT));
        out = t ? std::u16string(t) : u"";
      }
    });
    return out;
  }
  Object* a_ = nullptr;
  Object* b_ = nullptr;
};

TEST_F(IndicatorTest, TheNewerOwnersTitleShowsAndTheOlderReturnsWhenItGoes) {
  ASSERT_NE(indicator_instance()->app.handle, 0u) << "mode 10 opens the indicator window";
  send(a_, PANELAPP_INDICATOR_ADD, &kTitle, kTextA);
  EXPECT_EQ(child_text(1), kA);
  send(b_, PANELAPP_INDICATOR_ADD, &kTitle, kTextB);
  EXPECT_EQ(child_text(1), kB);
  send(a_, PANELAPP_INDICATOR_UPDATE, &kTitle, kTextB);  // the older owner's node, under the top
  EXPECT_EQ(child_text(1), kB);
  send(b_, PANELAPP_INDICATOR_REMOVE, &kTitle);
  EXPECT_EQ(child_text(1), kB) << "a's node, changed to the same text, is on top again";
  send(a_, PANELAPP_INDICATOR_UPDATE, &kTitle, kTextA);
  EXPECT_EQ(child_text(1), kA);
  send(a_, PANELAPP_INDICATOR_REMOVE, &kTitle);
  EXPECT_EQ(child_text(1), u"(none)");
  EXPECT_EQ(indicator_instance()->count, 0);
}

// The dialog's title label and the picture viewer's are records of their own with one widget
// id: one indicator, whose newest node shows, and one child of the window.
TEST_F(IndicatorTest, TwoRecordsOfOneIdAreOneIndicatorWithANodePerOwner) {
  static const ScreenRecord kViewerTitle = {1, &LabelWidget_Class.base, 2, nullptr, nullptr, 0};
  send(a_, PANELAPP_INDICATOR_ADD, &kViewerTitle, kTextA);
  send(b_, PANELAPP_INDICATOR_ADD, &kTitle, kTextB);
  EXPECT_EQ(indicator_instance()->count, 1);
  EXPECT_EQ(child_text(1), kB);
  EXPECT_EQ(indicator_shown(&kViewerTitle), kTextB);
  send(b_, PANELAPP_INDICATOR_REMOVE, &kTitle);
  EXPECT_EQ(child_text(1), kA) << "the other record's removal leaves the older owner's text";
  send(a_, PANELAPP_INDICATOR_REMOVE, &kViewerTitle);
  EXPECT_EQ(child_text(1), u"(none)");
  EXPECT_EQ(indicator_instance()->count, 0);
}

TEST_F(IndicatorTest, TheSharedIndicatorAddedTwiceAndRemovedOnceStays) {
  send(a_, PANELAPP_INDICATOR_ADD, &kShared);
  send(b_, PANELAPP_INDICATOR_ADD, &kShared);
  send(a_, PANELAPP_INDICATOR_REMOVE, &kShared);
  EXPECT_NE(child_text(INDICATOR_SHARED_ID), u"(none)");
  send(b_, PANELAPP_INDICATOR_REMOVE, &kShared);
  EXPECT_EQ(child_text(INDICATOR_SHARED_ID), u"(none)");
}

TEST_F(IndicatorTest, ModesChooseTheChildrenAndEntriesOutliveThem) {
  send(a_, PANELAPP_INDICATOR_ADD, &kTitle, kTextA);
  in_ui([] { IndicatorApp_SetMode(2); });  // mode 2 has no widget 1
  EXPECT_EQ(child_text(1), u"(none)");
  in_ui([] { IndicatorApp_SetMode(INDICATOR_MODE_DEFAULT); });
  EXPECT_EQ(child_text(1), kA);
}

// The text-entry flag follows the mode: set on entering mode 6, cleared on entering any other,
// and not told when the mode stays. Start-up has selected mode 10 already.
std::vector<std::string> g_told;  // UI task; read after it has settled
TEST_F(IndicatorTest, TheTextEntryModeSetsTheFlagAndAnyOtherModeClearsIt) {
  indicator_text_entry_hooks_set({[] { g_told.push_back("set"); }, [] { g_told.push_back("clear"); }});
  g_told.clear();
  for (std::uint8_t mode : {INDICATOR_MODE_DEFAULT, INDICATOR_MODE_TEXT_ENTRY, INDICATOR_MODE_TEXT_ENTRY,
                            INDICATOR_MODE_DEFAULT, INDICATOR_MODE_TEXT_ENTRY, std::uint8_t{2}})
    in_ui([=] { IndicatorApp_SetMode(mode); });
  EXPECT_EQ(g_told, (std::vector<std::string>{"set", "clear", "set", "clear"}));
  indicator_text_entry_hooks_set({});
}

TEST_F(IndicatorTest, AThirtiethDistinctIndicatorIsRefused) {
  static ScreenRecord records[INDICATOR_MAX_ENTRIES + 1];
  for (std::size_t i = 0; i <= INDICATOR_MAX_ENTRIES; ++i)
    records[i] = {static_cast<std::uint16_t>(40 + i), &LabelWidget_Class.base, ZONE_TITLE, nullptr, nullptr, 0};
  for (std::size_t i = 0; i <= INDICATOR_MAX_ENTRIES; ++i) send(a_, PANELAPP_INDICATOR_ADD, &records[i], kTextA);
  EXPECT_EQ(indicator_instance()->count, INDICATOR_MAX_ENTRIES);
  EXPECT_EQ(indicator_shown(&records[INDICATOR_MAX_ENTRIES]), nullptr);
  EXPECT_EQ(indicator_shown(&records[0]), kTextA);
  for (std::size_t i = 0; i < INDICATOR_MAX_ENTRIES; ++i) send(a_, PANELAPP_INDICATOR_REMOVE, &records[i]);
  EXPECT_EQ(indicator_instance()->count, 0);
}

}  // namespace
