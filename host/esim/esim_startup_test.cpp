#include "host/esim/esim_startup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/comm/comm_manager.h"
#include "host/comm/ui_manager.h"
#include "host/esim/esim_hw.h"
#include "host/esim/esim_keys.h"
#include "host/esim/esim_mbox.h"
#include "host/esim/esim_task.h"
#include "host/services/command_line.h"
#include "host/services/emulator_report.h"
#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "host/services/java_runtime_fake.h"
#include "host/services/trace_log.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::atomic<int> g_power_on_calls{0};
std::atomic<int> g_power_down_calls{0};
std::thread::id g_power_on_thread;
EsimHandle g_task_box = 2;  // "CCMailbox"

void fake_power_on(std::uintptr_t arg) {
  EXPECT_EQ(arg, 0u);
  g_power_on_thread = std::this_thread::get_id();
  ++g_power_on_calls;
}
void fake_power_down() { ++g_power_down_calls; }
void blocking_task(std::uintptr_t) {
  for (;;) OSMboxRead(g_task_box, kEsimInfinite, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void set_command_line(std::vector<std::string> args) {
  args.insert(args.begin(), "z7k4emu");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  command_line_init(static_cast<int>(argv.size()), argv.data());
}

class EsimStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("esim_startup_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    reset_all();
    config_ = esim_handset_config();
    tasks_.assign(config_.tasks, config_.tasks + config_.task_count);
    for (EsimTaskDef& t : tasks_) t.entry = blocking_task;
    config_.tasks = tasks_.data();
    config_.power_on = fake_power_on;
    EsimSetPowerDown(fake_power_down);
  }
  void TearDown() override {
    reset_all();
    fs::remove_all(dir_);
  }
  void reset_all() {
    esim_startup_reset();
    CCommManager::instance().reset();
    CUIManager::instance().reset();
    EmulatorReportReset();
    JavaRuntimeSet(nullptr);
    trace_ring_reset();
    log_enable(false);
    esim_switches().trace_ring = false;
    set_command_line({});
    g_power_on_calls = 0;
    g_power_down_calls = 0;
  }
  SimulationSettings settings() const {
    SimulationSettings s;
    s.working_directory = dir_.string();
    return s;
  }

  fs::path dir_;
  EsimConfig config_{};
  std::vector<EsimTaskDef> tasks_;
};

TEST_F(EsimStartupTest, StartsPressesPowerAndStopsEveryThread) {
  EXPECT_EQ(SimulationInit(settings()), 1);
  EXPECT_TRUE(fs::exists(dir_ / "Settings.ini"));
  SimulationMainThreadStart(&config_);
  // EsimMain presses and releases POWER itself about a second after it starts.
  ASSERT_TRUE(EsimWaitUp(20s));
  EXPECT_TRUE(ShellPowerReleased());
  EXPECT_EQ(g_power_on_calls.load(), 1);
  EXPECT_NE(g_power_on_thread, std::this_thread::get_id());
  EXPECT_EQ(hw_port_count(), 145u);
  EXPECT_EQ(esim_mbox_count(), 6u);
  ASSERT_TRUE(esim_tasks_wait_started(10000));

  EsimShutdown();
  EXPECT_TRUE(ShuttingDown());
  EXPECT_EQ(g_power_down_calls.load(), 1);
  for (EsimHandle h = 2000; h < 2004; ++h) {
    EsimTaskInfo info{};
    ASSERT_TRUE(esim_task_info(h, &info));
    EXPECT_EQ(info.status, kTaskStatusTerminated);
  }
  EXPECT_EQ(StopCode(), 0);
  EXPECT_FALSE(EmulatorFatalPending());
}

TEST_F(EsimStartupTest, UnknownArgumentEndsTheStartWithoutPowerOn) {
  set_command_line({"-foo"});
  EXPECT_EQ(command_line().ui_port, 0);
  SimulationInit(settings());
  testing::internal::CaptureStderr();
  EXPECT_EQ(EsimDLLInit(&config_), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Emulator error: Unknown cmdline parameter given\n\nParamater: -foo\n");
  EXPECT_EQ(StopCode(), -1);
  EXPECT_TRUE(EmulatorFatalPending());
  EXPECT_EQ(g_power_on_calls.load(), 0);
  EXPECT_EQ(hw_port_count(), 0u);

  EsimShutdown();
  EXPECT_EQ(g_power_down_calls.load(), 0);  // the phone never powered on
}

TEST_F(EsimStartupTest, SilentDebuggerIsFatal) {
  FakeJavaRuntime java;
  java.debugger_answers = false;
  JavaRuntimeSet(&java);
  set_command_line({"-debugger", "-port", "2999"});
  SimulationInit(settings());
  testing::internal::CaptureStdout();
  EXPECT_EQ(EsimDLLInit(&config_), 22);
  const std::string out = testing::internal::GetCapturedStdout();
  // Console mode: the report goes to standard output.
  EXPECT_EQ(out, "Emulator error: Debugging not responding on port 2999\n");
  EXPECT_EQ(java.last_debugger_port, 2999);
  EXPECT_EQ(java.last_debugger_mode, 1);
  EXPECT_EQ(g_power_on_calls.load(), 0);
  EsimShutdown();
}

TEST_F(EsimStartupTest, DebuggerConnectionResetWhenAMidletRunsAtShutdown) {
  FakeJavaRuntime java;
  JavaRuntimeSet(&java);
  java.started = true;
  set_command_line({"-Xdescriptor", "game.jad"});
  SimulationInit(settings());
  ASSERT_EQ(EsimDLLInit(&config_), 0);
  EsimShutdown();
  EXPECT_EQ(java.debugger_resets.load(), 1);
  EXPECT_EQ(g_power_down_calls.load(), 1);
}

TEST_F(EsimStartupTest, HelpShowsTheTextAndSkipsTheFiles) {
  set_command_line({"-help"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(SimulationInit(settings()), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Emulator info: " + command_line_help_text() + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "Settings.ini"));
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(EsimStartupTest, TraceSettingsDecideWhetherALogIsWritten) {
  SimulationSettings off = settings();
  SimulationInit(off);
  EsimTrace("OSMboxCreate: Name=%s", "Scheduler");
  EXPECT_FALSE(fs::exists(dir_ / "LogsAndTraces" / "trace.log"));

  SimulationSettings on = settings();
  on.trace_filter = {"OSMbox"};
  on.trace_log = true;
  SimulationInit(on);
  EXPECT_EQ(EsimTrace("OSMboxCreate: Name=%s", "Scheduler"), 21);  // the format's length
  EsimTrace("HWOutput: Unsupported port Handle=%d", 999);
  const std::string log = read_all(dir_ / "LogsAndTraces" / "trace.log");
  EXPECT_EQ(log.rfind(std::string(84, '-') + "\nOrvel Z7K4 started at ", 0), 0u);
  EXPECT_NE(log.find("\nFunction call: OSMboxCreate: Name=Scheduler \n"), std::string::npos);
  EXPECT_EQ(log.find("HWOutput"), std::string::npos);  // filtered out
}
}  // namespace
