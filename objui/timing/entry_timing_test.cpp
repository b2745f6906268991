// The keypad entry widgets and the animated picture on the stepped tick of the real UI task:
// a star-key cycle ends 60 ticks after its last press, a letter's after 120, and a picture
// frame of 50 ms lasts 2 ticks of 24 ms.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "objui/panels/objui_ui_task_test.h"
#include "objui/timing/input_event_recorder.h"
#include "objui/widgets/display_widgets.h"
#include "objui/widgets/edit_box.h"
#include "objui/widgets/entry_widgets.h"
#include "platform/kernel/os_tick.h"
#include "port/byte_order.h"

namespace {

using namespace objui_timing;

// The recorder's one map entry answers PANEL_INPUT_EVENT, so a widget whose container is
// g_recorder leaves its reports in g_reports.
const ClassDescriptor Recorder = {&Recorder, &Object_Class, kRecorderMap, 1, sizeof(CoreWidget), "Recorder"};
// A whole CoreWidget, not a bare Object, because the tests hand its head to the widgets as their
// container.
CoreWidget g_recorder{{&Recorder}, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class EntryTimingTest : public objui_test::UiTaskTest {
 protected:
  // g_reports is a global that outlives a test, so reports left from an earlier one are dropped
  // here.
  void SetUp() override {
    UiTaskTest::SetUp();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_reports.clear();
  }
  // Returns a copy made under the lock, so the caller can go through it while the recorder goes on
  // appending.
  std::vector<Report> reports(std::uint16_t code) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Report> out;
    for (const Report& r : g_reports)
      if (r.code == code) out.push_back(r);
    return out;
  }
};

TEST_F(EntryTimingTest, TheMultiTapCharacterIsFinalAfterItsTimeout) {
  struct Case {
    const ClassDescriptor* cls;
    std::uint16_t key, final_code;
    std::uint64_t ticks;
  } cases[] = {{&NumericInputWidget_Class.base, 12, NUMINPUT_FINAL, NUMINPUT_STAR_TICKS},
               {&AlphaInputWidget_Class.base, 2, ALPHAINPUT_FINAL, ALPHAINPUT_TICKS}};
  start({UI_TASK});
  for (const Case& c : cases) {
    const EntryParameters parameters{0};
    const ScreenRecord record{40, c.cls, 0, nullptr, nullptr, obj_word(&parameters)};
    Object* widget = nullptr;
    std::uint64_t pressed = 0;
    // The tick is read in the same UI call that sends the key, so later differences count from the
    // press itself.
    auto press = [&] {
      in_ui([&] {
        EntryKeyRecord key{0, 0, c.key};
        CharRecord out{};
        Object_Send(widget, WIDGET_KEY, obj_word(&key), obj_word(&out), 3);
        pressed = os_tick_count();
      });
    };
    in_ui([&] {
      widget = Object_New(c.cls, nullptr, obj_word(&record), 0);
      as_widget(widget)->container = &g_recorder.head;
    });
    press();
    // For the star key this is 30 ticks, then a press, then 59 more. That is 89 ticks after the
    // first press, past its 60, so an empty list here shows that the second press restarted the
    // count.
    tick(static_cast<unsigned>(c.ticks / 2));
    press();  // a second tap restarts the timeout
    tick(static_cast<unsigned>(c.ticks - 1));
    EXPECT_TRUE(reports(c.final_code).empty()) << c.final_code;
    // Steps from one tick before the timeout to two after it. The margin doesn't loosen the test,
    // because the recorded tick is compared exactly below.
    tick(3);
    const std::vector<Report> got = reports(c.final_code);
    ASSERT_EQ(got.size(), 1u) << c.final_code;
    EXPECT_EQ(got[0].tick - pressed, c.ticks) << c.final_code;
    in_ui([&] { Object_Delete(widget); });
  }
}

TEST_F(EntryTimingTest, APictureFrameOf50MsLastsTwoTicks) {
  // Two frames of 8 by 8 pixels, each 5 tens of milliseconds.
  // The record: one word (its count, where the frames start), then the frames.
  std::vector<std::uint8_t> image(4 + 2 * 12, 0);
  store_le16(image.data(), 1);
  // The single header word takes 4 bytes, so frame 0 starts at byte 4 and frame 1 follows 12 bytes
  // later, as PROP_FRAME_SIZE says.
  store_le16(&image[4], 5);
  store_le16(&image[4 + 12], 5);
  // The leading 7 counts itself, two words for the wide property and one for each of the four
  // packed ones.
  const PropWord props[] = {7, prop_wide(PROP_IMAGE), obj_word(image.data()), prop_packed(PROP_IMAGE_WIDTH, 8),
                            prop_packed(PROP_IMAGE_HEIGHT, 8), prop_packed(PROP_FRAMES, 2), prop_packed(PROP_FRAME_SIZE, 12)};
  // The record, its properties and the image are locals linked by address, so the picture is
  // deleted before they go out of scope.
  const ScreenRecord record{41, &ScrollBitmapWidget_Class.base, 0, props, nullptr, 0};
  start({UI_TASK});
  Object* picture = nullptr;
  in_ui([&] {
    picture = Object_New(&ScrollBitmapWidget_Class.base, nullptr, obj_word(&record), 0);
    as_widget(picture)->container = &g_recorder.head;
    ByteRect r{0, 0, 96, 20};
    Object_Send(picture, WIDGET_DRAW, obj_word(&r), obj_word(&r), 0);
  });
  // 50 / 24 is 2 whole ticks, so frame 0 must still stand after the first tick and frame 1 must
  // come with the second.
  tick(1);
  std::uint16_t frame = 0;
  in_ui([&] { frame = obj_cast<ScrollBitmapWidget>(picture)->frame; });
  EXPECT_EQ(frame, 0);
  tick(1);
  in_ui([&] { frame = obj_cast<ScrollBitmapWidget>(picture)->frame; });
  EXPECT_EQ(frame, 1);
  in_ui([&] { Object_Delete(picture); });
}

}  // namespace
