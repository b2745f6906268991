#include "platform/drivers/esim_bind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/comm/comm_manager.h"
#include "host/comm/ui_manager.h"
#include "host/esim/esim_build.h"
#include "host/esim/esim_config.h"
#include "host/esim/esim_mbox.h"
#include "host/esim/esim_startup.h"
#include "host/services/command_line.h"
#include "host/services/emulator_report.h"
#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "platform/drivers/device_task.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/drivers/lcd_ctrl.h"
#include "platform/drivers/power_up.h"
#include "platform/kernel/os_task.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

void blocking_task(std::uintptr_t) {
  for (;;) OSMboxRead(2, kEsimInfinite, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void reset_all() {
  esim_startup_reset();
  CCommManager::instance().reset();
  CUIManager::instance().reset();
  EmulatorReportReset();
  trace_ring_reset();
  kbd_reset();
  dev_reset();
  power_reset();
  lcd_ctrl_reset();
  char program[] = "z7k4emu";
  char* argv[] = {program};
  command_line_init(1, argv);
}

// The emulator's own start: nobody presses POWER, so EsimMain does after about a second, and
// the power-up resumes the phone's tasks in order.
TEST(HandsetStart, TheEmulatorPressesPowerAndThePhoneComesUp) {
  const fs::path dir = fs::temp_directory_path() / ("power_bind_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  reset_all();

  EsimConfig config = esim_handset_config();
  std::vector<EsimTaskDef> tasks(config.tasks, config.tasks + config.task_count);
  for (EsimTaskDef& t : tasks) t.entry = blocking_task;
  config.tasks = tasks.data();
  OsPlatformHooks hooks;
  phone_handset_bind(config, hooks);
  PowerHooks power;
  power.close_main_window = [] {};
  power_hooks_set(power);

  SimulationSettings settings;
  settings.working_directory = dir.string();
  SimulationInit(settings);
  esim_switches().trace_ring = true;
  trace_filter_set({"phone_power_up"});
  SimulationMainThreadStart(&config);
  ASSERT_TRUE(EsimWaitUp(20s));
  // A bounded wait for the idle task's pass, not a timing check.
  for (int i = 0; i < 2000 && !os_power_up_done(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(os_power_up_done());
  EXPECT_EQ(kbd_power_word(), POWER_WORD_RELEASED);

  std::vector<int> resumed;
  for (const std::string& line : trace_ring_snapshot()) {
    int task = -1;
    if (std::sscanf(line.c_str(), "phone_power_up: resume task %d", &task) == 1) resumed.push_back(task);
  }
  EXPECT_EQ(resumed, (std::vector<int>{11, 12, 8, 9, 15, 6, 1, 6, 5, 7, 13}));

  EsimShutdown();
  EXPECT_FALSE(os_kernel_started());
  EXPECT_EQ(StopCode(), 0);
  phone_esim_unbind(esim_handset_config());
  os_platform_hooks_set({});
  EsimSetPowerDown(nullptr);
  esim_reset_all();
  reset_all();
  fs::remove_all(dir);
}

}  // namespace
