/*
 * Checks the sound and light widgets by the UI events they leave in the event ring. Each case
 * builds a widget from a property list, sends it one message and compares the drained ring with
 * the events wanted. The ring outlives a single test, so SetUp drains it first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/task/ui_event.h"
#include "objui/widgets/timer_widget.h"

namespace {

struct Raised {
  std::uint16_t code;
  std::uintptr_t a, b;
  bool operator==(const Raised&) const = default;
};
// Empties the ring. The arguments are copied out of the shared UiEventArgs before the next event
// is fetched.
std::vector<Raised> raised() {
  std::vector<Raised> out;
  for (std::uint16_t code = ui_event_ring_next(); code != UI_QUEUE_EMPTY; code = ui_event_ring_next())
    out.push_back({code, UiEventArgs.arg[0], UiEventArgs.arg[1]});
  return out;
}

class TriggerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gfx_test::heap_once(); }
  void SetUp() override { raised(); }
  Object* make(const WidgetClass& cls, const PropWord* props) {
    record_ = {9, &cls.base, 0, props, nullptr, 0};
    return Object_New(&cls.base, nullptr, obj_word(&record_), 0);
  }
  // Kept in the fixture so that the record outlives make().
  ScreenRecord record_{};
};

TEST_F(TriggerTest, SoundPlaysItsToneUnlessSilentOrDisabled) {
  struct Case {
    const char* what;
    std::vector<PropWord> props;
    ObjWord tone;
    std::vector<Raised> want;
  } cases[] = {
      {"the default tone 64 is silence", {1}, 0, {}},
      {"a tone of its own", {2, prop_packed(PROP_SOUND_TONE, 5)}, 0, {{UI_TONE_EVENT, 5, 241}}},
      {"the tone given", {1}, 7, {{UI_TONE_EVENT, 7, 241}}},
      {"disabled", {2, prop_packed(PROP_ENABLED, 0)}, 7, {}},
  };
  for (const Case& c : cases) {
    Object* w = make(SoundWidget_Class, c.props.data());
    // With tone 0 the widget uses its property, so the first case reads the class default of 64.
    Object_Send1(w, SOUND_PLAY, c.tone);
    EXPECT_EQ(raised(), c.want) << c.what;
    Object_Delete(w);
  }
}

TEST_F(TriggerTest, LightRaisesItsEventsForCodes16And25WhileEnabled) {
  struct Case {
    std::vector<PropWord> props;
    ObjWord code;
    std::vector<std::uint16_t> want;
  } cases[] = {
      {{1}, 16, {UI_LIGHT_EVENT}},
      {{1}, 25, {UI_LIGHT_EVENT_25}},
      {{1}, 17, {}},
      {{3, prop_wide(PROP_LIGHT_EVENT), 25}, 0, {UI_LIGHT_EVENT_25}},  // the code from its property
      {{2, prop_packed(PROP_ENABLED, 0)}, 16, {}},
  };
  for (const Case& c : cases) {
    Object* w = make(LightWidget_Class, c.props.data());
    // Code 0 makes the widget read PROP_LIGHT_EVENT; the 15000 arrives as b, which light_event
    // ignores.
    Object_Send2(w, WIDGET_EVENT, c.code, 15000);
    std::vector<std::uint16_t> codes;
    for (const Raised& r : raised()) codes.push_back(r.code);
    EXPECT_EQ(codes, c.want) << c.code;
    Object_Delete(w);
  }
}

}  // namespace
