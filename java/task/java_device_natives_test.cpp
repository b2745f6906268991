// DeviceControl's natives as a MIDlet meets them: the probe runs in the machine in the Java
// task on a real kernel with a stepped tick, so the vibra's compensation timer runs as it does
// on the handset, and the test looks at the vibra, the timer and the lights while the probe
// waits between its calls.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "java/port/java_msg.h"
#include "java/port/java_port.h"
#include "java/sound/java_device.h"
#include "java/sound/java_sound.h"
#include "java/task/java_task.h"
#include "mmi/framework/gfx/disp_drv.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/energy.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/drivers/hw_services.h"
#include "platform/kernel/os_test_kernel.h"

namespace {

// The shell's vibra calls in milliseconds of shake (0: off), made on the fiber thread.
std::mutex g_mutex;
std::vector<int> g_vibra;

// The probe sleeps 240 ms at each "wait": 10 ticks of 24 ms. Stepping 12 ticks lets it run to
// its next wait (two waits apart are 20 ticks at least).
constexpr unsigned kPastOneWait = 12;

class DeviceNatives : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    vibra_calls();
    HwServiceHooks hw;
    hw.vibra = [](int ms) {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_vibra.push_back(ms);
    };
    hw_services_hooks_set(hw);
    // The run's start reads the profile's words; its end gives the vibra and lights back.
    JavaPortHooks port;
    port.sound_gain_load = java_sound_init_gain;
    port.device_restore = java_device_restore;
    java_port_hooks_set(port);
    light_states_clear();
    ui_word(JAVA_UI_WORD_VIBRA) = 1;
    start({JAVA_TASK, DEV_TASK});
    java_natives_register();
  }
  void TearDown() override {
    if (launched_ && !ended_) {
      java_msg_send(JAVA_MSG_EXIT);
      for (int i = 0; i < 50 && !ended_; ++i) tick(1);
    }
    java_port_hooks_set({});
    hw_services_hooks_set({});
    KernelTest::TearDown();
  }

  // Starts the probe with these steps; returns when it has ended or waits.
  void launch(std::vector<std::string> steps) {
    steps_ = std::move(steps);
    launched_ = true;
    testing::internal::CaptureStdout();
    post_command(JAVA_TASK, [this] {
      jvm::VmConfig c = {};
      c.port = java_vm_port();
      c.system_path = {Z7K4_TASK_TESTDATA};
      c.heap_size = JAVA_HEAP_DEFAULT;
      std::vector<const char*> argv = {"DeviceProbe"};
      for (const std::string& s : steps_) argv.push_back(s.c_str());
      code_ = jvm::vm_start(c, static_cast<int>(argv.size()), argv.data());
      ended_ = true;
    });
    ASSERT_TRUE(os_quiescent_wait());
  }
  // Lets the probe run to its end (bounded) and answers what it printed.
  std::string finish() {
    for (int i = 0; i < 100 && !ended_; ++i) tick(1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ended_) << "the probe did not end: " << out;
    EXPECT_EQ(code_, jvm::kExitOk) << out;
    return out;
  }
  static std::vector<int> vibra_calls() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<int> out = g_vibra;
    g_vibra.clear();
    return out;
  }
  // Whether the vibra timer's expiry reached the device task.
  bool vibra_expiry_delivered() {
    const OsMessage expiry = os_timer_table()[DEV_TIMER_VIBRA].expiry;
    for (OsMessage m : received(DEV_TASK))
      if (m == expiry) return true;
    return false;
  }
  static std::pair<int, int> lights() { return {light_state_get(1), light_state_get(2)}; }

  std::vector<std::string> steps_;
  bool launched_ = false;
  std::atomic<bool> ended_{false};
  std::atomic<int> code_{-100};
};

// The vibra shakes at the level of the emulator's 3100 mV battery (45000 / 3100 + 3 = 17, so
// 170 ms a pulse) and arms the compensation timer for 3 ticks, whose expiry goes to the device
// task; stopping it switches it off and stops the timer; the run's end leaves it off.
TEST_F(DeviceNatives, TheVibraRunsWithItsCompensationTimerUntilItIsStopped) {
  launch({"vibra on", "wait", "vibra off"});
  EXPECT_EQ(vibra_calls(), std::vector<int>{170});
  EXPECT_EQ(os_timer_state(DEV_TIMER_VIBRA), OS_TIMER_ARMED);
  EXPECT_EQ(os_timer_remaining(DEV_TIMER_VIBRA), 3);
  EXPECT_TRUE(java_device_used());
  tick(2);
  EXPECT_FALSE(vibra_expiry_delivered());
  tick(1);
  EXPECT_TRUE(vibra_expiry_delivered()) << "the timer expires to the device task after 3 ticks";

  const std::string out = finish();
  EXPECT_EQ(out, "vibra on: ok\nwait: ok\nvibra off: ok\n");
  EXPECT_EQ(vibra_calls(), (std::vector<int>{0, 0})) << "stopped, then off again at the run's end";
  EXPECT_NE(os_timer_state(DEV_TIMER_VIBRA), OS_TIMER_ARMED);
  EXPECT_FALSE(java_device_used());
}

// Each call sets the display and keypad lights; a level outside 0-100 is refused before it
// reaches the native and changes nothing; the run's end switches them on again (and the
// vibra off).
TEST_F(DeviceNatives, TheLightsFollowEachCallAndBadLevelsAreRefused) {
  launch({"lights 0", "wait", "lights 100", "wait", "flash", "wait", "lights -1", "lights 101", "wait"});
  const std::pair<int, int> want[] = {{DISP_LIGHT_OFF, DISP_LIGHT_OFF},
                                      {DISP_LIGHT_ON, DISP_LIGHT_ON},
                                      {DISP_LIGHT_BLINK, DISP_LIGHT_BLINK},
                                      {DISP_LIGHT_BLINK, DISP_LIGHT_BLINK}};
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(lights(), want[i]) << "at wait " << i + 1;
    if (i + 1 < std::size(want)) tick(kPastOneWait);
  }
  const std::string out = finish();
  EXPECT_EQ(out,
            "lights 0: ok\nwait: ok\nlights 100: ok\nwait: ok\nflash: ok\nwait: ok\n"
            "lights -1: java.lang.IllegalArgumentException\n"
            "lights 101: java.lang.IllegalArgumentException\nwait: ok\n");
  EXPECT_EQ(lights(), std::make_pair(int{DISP_LIGHT_ON}, int{DISP_LIGHT_ON})) << "the run's end gives the lights back";
  EXPECT_EQ(vibra_calls(), std::vector<int>{0}) << "and the vibra off";
}

// With the profile's vibrating alert off, the vibra is refused with IllegalStateException and
// nothing shakes; a run that used nothing leaves vibra and lights alone at its end.
TEST_F(DeviceNatives, TheVibraIsRefusedWhileTheProfileHasItOff) {
  ui_word(JAVA_UI_WORD_VIBRA) = 0;
  const std::pair<int, int> before = lights();
  launch({"vibra on", "lights 101"});
  const std::string out = finish();
  EXPECT_EQ(out, "vibra on: java.lang.IllegalStateException\nlights 101: java.lang.IllegalArgumentException\n");
  EXPECT_TRUE(vibra_calls().empty());
  EXPECT_NE(os_timer_state(DEV_TIMER_VIBRA), OS_TIMER_ARMED);
  EXPECT_EQ(lights(), before);
}

}  // namespace
