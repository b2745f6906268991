// Animation widgets on the stepped tick of the real UI task: each frame for its duration
// scaled by the speed in ticks of 24 ms (at least 1), loops counted, a stop frame reported,
// the table entry chosen by the UI language.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "host/services/shell_files.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_task.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/panels/objui_start.h"
#include "objui/panels/objui_ui_task_test.h"
#include "objui/panels/panel.h"
#include "objui/widgets/animation_widget.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/kernel/os_tick.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/message_parser.h"

namespace {

std::mutex g_mutex;
struct Report {
  std::uint16_t code;
  ObjWord a1, a2;
};
std::vector<Report> g_reports;

ObjWord recorder_event(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* e = word_ptr<const ObjUiInputEvent>(a);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_reports.push_back({e->code, e->a1, e->a2});
  return 1;
}
constexpr MessageMapEntry kRecorderMap[] = {{PANEL_INPUT_EVENT, recorder_event}, {0, nullptr}};
const ClassDescriptor Recorder = {&Recorder, &Object_Class, kRecorderMap, 1, sizeof(Object), "Recorder"};
Object g_recorder{&Recorder};

// Frames of 100 ms (4 ticks) and 48 ms (2 ticks), twice; a stop frame after one of 24 ms.
constexpr AnimFrame kTwoFrames[] = {{100, 5}, {48, 6}, {0, 0}};
constexpr AnimFrame kStops[] = {{24, 7}, {ANIM_FRAME_STOP, 8}, {100, 9}, {0, 0}};
constexpr AnimFrame kLargeFont[] = {{240, 11}, {0, 0}};
constexpr AnimEntry kTwice[] = {{2, 1, kLargeFont}, {255, 2, kTwoFrames}, {0, 0, nullptr}};
constexpr AnimEntry kStopping[] = {{255, ANIM_ENDLESS, kStops}, {0, 0, nullptr}};

class AnimationTimingTest : public objui_test::UiTaskTest {
 protected:
  void SetUp() override {
    UiTaskTest::SetUp();
    g_reports.clear();
  }
  std::vector<Report> reports() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_reports;
  }
  Object* make(const AnimEntry* table, ObjWord speed, std::uint16_t language = 1) {
    Object* w = nullptr;
    props_ = {5, prop_wide(PROP_ANIM_TABLE), obj_word(table), prop_packed(PROP_ANIM_SPEED, static_cast<std::uint16_t>(speed))};
    record_ = {41, &AnimationWidget_Class.base, 0, props_.data(), nullptr, 0};
    in_ui([&] {
      ui_word(UI_WORD_LANGUAGE) = language;
      w = Object_New(&AnimationWidget_Class.base, nullptr, obj_word(&record_), 0);
      as_widget(w)->container = &g_recorder;
    });
    return w;
  }
  ObjWord get(Object* w, std::uint16_t id) {
    ObjWord v = 0;
    in_ui([&] { v = widget_property(w, id); });
    return v;
  }
  void drop(Object* w) {
    in_ui([&] { Object_Delete(w); });
  }
  std::array<PropWord, 4> props_{};
  ScreenRecord record_{};
};

// The frame shown tick by tick from the start: 100 ms and 48 ms frames twice, at speed 100
// and 200 (half the ticks), and the large-font entry in language 22.
TEST_F(AnimationTimingTest, FramesLastTheirScaledDurationsAndTheLoopCountEndsTheRun) {
  struct Case {
    const char* what;
    ObjWord speed;
    std::uint16_t language;
    std::vector<ObjWord> frames;  // PROP_ANIM_FRAME after each tick
    std::vector<ObjWord> running;
  } cases[] = {
      {"speed 100", 100, 1, {0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
      {"speed 200", 200, 1, {0, 1, 0, 0, 1, 1, 1}, {1, 1, 1, 1, 1, 0, 0}},
      {"language 22", 100, 22, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}},
  };
  start({UI_TASK});
  for (const Case& c : cases) {
    Object* w = make(kTwice, c.speed, c.language);
    in_ui([&] { Object_Send0(w, ANIM_START); });
    EXPECT_EQ(get(w, PROP_ANIM_RUNNING), 1u) << c.what;
    for (std::size_t t = 0; t < c.frames.size(); ++t) {
      tick(1);
      EXPECT_EQ(get(w, PROP_ANIM_FRAME), c.frames[t]) << c.what << " after tick " << t + 1;
      EXPECT_EQ(get(w, PROP_ANIM_RUNNING), c.running[t]) << c.what << " after tick " << t + 1;
    }
    drop(w);
  }
}

TEST_F(AnimationTimingTest, AStopFrameEndsTheRunAndPropertyChangesStartStopAndReport) {
  start({UI_TASK});
  Object* w = make(kStopping, 100);
  in_ui([&] { Object_Send0(w, ANIM_START); });
  tick(3);
  EXPECT_EQ(get(w, PROP_ANIM_FRAME), 1u);
  EXPECT_EQ(get(w, PROP_ANIM_RUNNING), 0u);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, ANIM_REPORT_STOPPED_AT);
  EXPECT_EQ(got[0].a1, 1u);

  // Running set through the properties: started, reported as 1 (no frame timer was pending).
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_reports.clear();
  }
  static const PropWord kRun1[] = {2, prop_packed(PROP_ANIM_RUNNING, 1)};
  static const PropWord kFrame2[] = {2, prop_packed(PROP_ANIM_FRAME, 2)};
  in_ui([&] { Object_Send1(w, WIDGET_SET_PROPERTIES, obj_word(kRun1)); });
  EXPECT_EQ(get(w, PROP_ANIM_FRAME), 0u);
  got = reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, ANIM_REPORT_RUNNING);
  EXPECT_EQ(got[0].a1, 1u);
  in_ui([&] { Object_Send1(w, WIDGET_SET_PROPERTIES, obj_word(kFrame2)); });
  got = reports();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].code, ANIM_REPORT_FRAME);
  EXPECT_EQ(got[1].a1, 0u);
  EXPECT_EQ(got[1].a2, 2u);

  // Stopping shows the last frame; drawing a stopped one keeps its bitmap number.
  in_ui([&] { Object_Send0(w, ANIM_STOP); });
  EXPECT_EQ(get(w, PROP_ANIM_RUNNING), 0u);
  EXPECT_EQ(get(w, PROP_ANIM_FRAME), 2u);
  in_ui([&] {
    const ByteRect r{0, 0, 20, 20};
    Object_Send(w, WIDGET_DRAW, obj_word(&r), obj_word(&r), 0);
  });
  EXPECT_EQ(get(w, PROP_PICTURE), 9u);
  tick(10);
  EXPECT_EQ(get(w, PROP_ANIM_FRAME), 2u);
  drop(w);
}

}  // namespace
