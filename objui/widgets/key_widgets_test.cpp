/*
 * Sends hand-made key records to a key detector and a soft button and checks both the answer of
 * each message and the reports that reach the container. The container is a recorder object that
 * appends to the shared g_seen, which has to be emptied before a case for its expectation to hold.
 * The fixture sets up the heap before the first widget is made and deletes the adopted widgets
 * after each test.
 */
#include "objui/widgets/key_widgets.h"

#include <gtest/gtest.h>

#include <vector>

#include "mmi/framework/gfx/gfx_test_reference.h"
#include "platform/objects/objui_services.h"

namespace {

struct Seen {
  std::uint16_t code;
  ObjWord a1;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;
// Copies the two compared fields during the call, so the event itself need not outlive the
// message.
ObjWord recorder_event(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* e = word_ptr<const ObjUiInputEvent>(a);
  g_seen.push_back({e->code, e->a1});
  return 1;
}
constexpr MessageMapEntry kRecorderMap[] = {{PANEL_INPUT_EVENT, recorder_event}, {0, nullptr}};
const ClassDescriptor Recorder = {&Recorder, &Object_Class, kRecorderMap, 1, sizeof(Object), "Recorder"};

// Keys 12-60 on presses and long presses; 13 switched off; 70 on action 4 with result 65.
constexpr KeyListEntry kKeys[] = {{KEY_12_TO_60, 1, 1, 1, 1}, {13, 1, 0, 0, 1}, {70, 2, 0, 1, 65}, {0, 0, 0, 0, 0}};

class KeyWidgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gfx_test::heap_once(); }
  void SetUp() override { g_seen.clear(); }
  // The container is set once the widget exists, so reports reach the recorder from here on;
  // TearDown deletes what is listed here.
  Object* adopt(Object* w) {
    as_widget(w)->container = &recorder_;
    made_.push_back(w);
    return w;
  }
  void TearDown() override {
    for (Object* o : made_) Object_Delete(o);
  }
  ObjWord key(Object* w, std::uint16_t code, ObjWord action, std::uint8_t first = 2) {
    // Byte 0 is what KEY_RECORD_0_OR_1 looks at, and bytes 2 and 3 hold the code, low byte first:
    // code 70 gives {2, 0, 70, 0} and four zeros.
    std::uint8_t record[8] = {first, 0, static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8)};
    return Object_Send(w, WIDGET_KEY, obj_word(record), obj_word(record), action);
  }
  Object recorder_{&Recorder};
  std::vector<Object*> made_;
};

TEST_F(KeyWidgetTest, AKeyDetectorFiresForTheKeysOfItsListAndItsOverrides) {
  // The key list travels in the word that otherwise holds the property list, hence the cast.
  const ScreenRecord r{1, &KeyDetectorWidget_Class.base, 0, reinterpret_cast<const PropWord*>(kKeys), nullptr, 0};
  Object* d = adopt(Object_New(&KeyDetectorWidget_Class.base, nullptr, obj_word(&r), 0));
  struct Case {
    std::uint16_t code;
    ObjWord action;
    ObjWord answer;
    std::vector<Seen> reports;
  } cases[] = {
      {20, KEY_ACTION_PRESS, 1, {{KEY_REPORT, 20}}},
      {20, KEY_ACTION_LONG, 1, {{KEY_REPORT, 20}}},
      {20, KEY_ACTION_REPEAT, 0, {}},
      {12, KEY_ACTION_PRESS, 1, {{KEY_REPORT, 12}}},
      {60, KEY_ACTION_PRESS, 1, {{KEY_REPORT, 60}}},
      {61, KEY_ACTION_PRESS, 0, {}},
      {5, KEY_ACTION_PRESS, 0, {}},
      {13, KEY_ACTION_PRESS, 0, {}},  // the override switches it off
      {70, KEY_ACTION_REPEAT, 1, {{KEY_REPORT, 70}}},
      {70, KEY_ACTION_PRESS, 0, {}},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    EXPECT_EQ(key(d, c.code, c.action), c.answer) << c.code << " " << c.action;
    EXPECT_EQ(g_seen, c.reports) << c.code << " " << c.action;
  }
  // Starting from 9 shows that the query writes the character: 1 for key 20, then 0 for key 70,
  // whose query is also answered with 0.
  std::uint8_t ch = 9;
  EXPECT_EQ(Object_Send2(d, WIDGET_KEY_CHAR, 20, obj_word(&ch)), 1u);
  EXPECT_EQ(ch, 1);
  EXPECT_EQ(Object_Send2(d, WIDGET_KEY_CHAR, 70, obj_word(&ch)), 0u);
  EXPECT_EQ(ch, 0);
  KeyInfo info{};
  EXPECT_EQ(Object_Send2(d, WIDGET_KEY_INFO, 70, obj_word(&info)), 1u);
  EXPECT_EQ(info.result, 65);
  EXPECT_EQ(info.value, 40);
  // The selector for the key record's first byte.
  constexpr KeyListEntry kRecordKeys[] = {{KEY_RECORD_0_OR_1, 1, 0, 1, 1}, {0, 0, 0, 0, 0}};
  const ScreenRecord r2{2, &KeyDetectorWidget_Class.base, 0, reinterpret_cast<const PropWord*>(kRecordKeys), nullptr, 0};
  Object* d2 = adopt(Object_New(&KeyDetectorWidget_Class.base, nullptr, obj_word(&r2), 0));
  // Key 3 is pressed twice and just the record's first byte differs: 1 matches the selector, 2
  // does not.
  EXPECT_EQ(key(d2, 3, KEY_ACTION_PRESS, 1), 1u);
  EXPECT_EQ(key(d2, 3, KEY_ACTION_PRESS, 2), 0u);
}

TEST_F(KeyWidgetTest, ASoftButtonReportsPressesAndOtherActionsOfItsKeyAndLetsReleasesPass) {
  // The string must live as long as the button, which answers SOFTBUTTON_GET_TEXT with this same
  // address.
  const std::u16string text = u"Back";
  const ScreenRecord r = softbutton_record(2, 14, text.c_str(), 26, nullptr);
  Object* b = adopt(Object_New(&SoftButtonWidget_Class.base, nullptr, obj_word(&r), 0));
  struct Case {
    std::uint16_t code;
    ObjWord action;
    ObjWord answer;
    std::vector<Seen> reports;
  } cases[] = {
      {26, KEY_ACTION_PRESS, 1, {{SOFTBUTTON_PRESSED, 0}}},
      {26, KEY_ACTION_RELEASE, 0, {}},
      {26, KEY_ACTION_LONG, 1, {{SOFTBUTTON_OTHER_ACTION, 0}}},
      {25, KEY_ACTION_PRESS, 0, {}},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    EXPECT_EQ(key(b, c.code, c.action), c.answer) << c.code << " " << c.action;
    EXPECT_EQ(g_seen, c.reports) << c.code << " " << c.action;
  }
  KeyInfo info{};
  EXPECT_EQ(Object_Send2(b, WIDGET_KEY_INFO, 26, obj_word(&info)), 1u);
  EXPECT_EQ(info.result, 1);
  EXPECT_EQ(info.value, 40);
  EXPECT_EQ(Object_Send0(b, SOFTBUTTON_GET_ALIGN), 3u);  // the default font descriptor
  EXPECT_EQ(Object_Send0(b, SOFTBUTTON_GET_TEXT), obj_word(text.c_str()));
}

}  // namespace
