// Timer widgets on the stepped tick of the real UI task: the first delay and the period in
// ticks of 24 ms (at least 1), checked to the tick.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "host/services/shell_files.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_task.h"
#include "objui/panels/objui_start.h"
#include "objui/timing/input_event_recorder.h"
#include "objui/panels/objui_ui_task_test.h"
#include "objui/panels/panel.h"
#include "objui/widgets/timer_widget.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/kernel/os_tick.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/message_parser.h"

namespace {

using namespace objui_timing;

// An instance is a plain Object here, which is enough because the recorder handler doesn't touch
// its receiver.
const ClassDescriptor Recorder = {&Recorder, &Object_Class, kRecorderMap, 1, sizeof(Object), "Recorder"};
Object g_recorder{&Recorder};

class TimerTimingTest : public objui_test::UiTaskTest {
 protected:
  void SetUp() override {
    UiTaskTest::SetUp();
    g_reports.clear();
  }
  // Copies under the lock, since the recorder appends under the same one.
  std::vector<Report> reports() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_reports;
  }
};

TEST_F(TimerTimingTest, FirstDelayThenPeriodInTicksOf24Ms) {
  // The first report has code 56 and the later ones 57. Delays are cut to whole ticks: 800 / 24
  // gives 33, 480 / 24 gives 20 and 120 / 24 gives 5, hence 20, 25, 30. With no first delay, the
  // first report comes after one period. 10 / 24 gives 0, which is raised to 1.
  struct Case {
    const char* what;
    ObjWord first, period;
    std::vector<std::uint16_t> codes;
    std::vector<std::uint64_t> after;  // ticks from the start to each report
  } cases[] = {
      {"first delay 800, no period: once", 800, 0, {56}, {33}},
      {"no first delay, period 100: every 4 ticks", 0, 100, {56, 57, 57}, {4, 8, 12}},
      {"first 480, period 120", 480, 120, {56, 57, 57}, {20, 25, 30}},
      {"10 ms is still one tick", 10, 0, {56}, {1}},
  };
  start({UI_TASK});
  for (const Case& c : cases) {
    Object* timer = nullptr;
    std::uint64_t started = 0;
    // The leading 5 counts itself and two words for each wide property.
    const PropWord props[] = {5, prop_wide(PROP_TIMER_FIRST), c.first, prop_wide(PROP_TIMER_PERIOD), c.period};
    const ScreenRecord record{40, &TimerWidget_Class.base, 0, props, nullptr, 0};
    in_ui([&] {
      timer = Object_New(&TimerWidget_Class.base, nullptr, obj_word(&record), 0);
      as_widget(timer)->container = &g_recorder;
      started = os_tick_count();
      Object_Send0(timer, TIMER_START);
    });
    {
      // Drops the previous case's reports. Clearing after the start loses none of this timer's, as
      // the earliest is due one tick on and the ticks are stepped below.
      std::lock_guard<std::mutex> lock(g_mutex);
      g_reports.clear();
    }
    // Ten ticks beyond the last expected report give a one-shot timer the time to show a second,
    // unwanted one. A periodic timer reports more often in that time, so the size check below is a
    // minimum.
    tick(static_cast<unsigned>(c.after.back() + 10));
    in_ui([&] {
      Object_Send0(timer, TIMER_STOP);
      Object_Delete(timer);
    });
    const std::vector<Report> got = reports();
    // An assertion that ends the test, because the loop below indexes got up to the expected
    // count.
    ASSERT_GE(got.size(), c.codes.size()) << c.what;
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
      EXPECT_EQ(got[i].code, c.codes[i]) << c.what << " report " << i;
      EXPECT_EQ(got[i].tick - started, c.after[i]) << c.what << " report " << i;
    }
    if (c.period == 0) {
      EXPECT_EQ(got.size(), 1u) << c.what;
    }
  }
}

}  // namespace
