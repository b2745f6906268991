#include "host/esim/esim_startup.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/comm/browser_manager.h"
#include "host/comm/comm_manager.h"
#include "host/comm/inet_socket.h"
#include "host/comm/ui_manager.h"
#include "host/esim/esim_build.h"
#include "host/esim/esim_hw.h"
#include "host/esim/esim_keys.h"
#include "host/esim/esim_mbox.h"
#include "host/esim/esim_stop.h"
#include "host/esim/esim_task.h"
#include "host/services/command_line.h"
#include "host/services/emulator_report.h"
#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "host/services/java_runtime_port.h"
#include "host/services/browser_services.h"
#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "host/services/shell_services.h"
#include "host/services/tck_loop.h"
#include "host/services/trace_log.h"

namespace {
using namespace std::chrono_literals;
constexpr std::uint16_t kPhoneMsgSimStarted = 90;
constexpr auto kPowerPressDelay = 1000ms;
constexpr auto kPowerPoll = 100ms;

std::atomic<bool> g_shutting_down{false};
std::atomic<bool> g_phone_up{false};
std::atomic<bool> g_power_on_ran{false};
std::atomic<void (*)()> g_power_down{nullptr};
const EsimConfig* g_config = nullptr;
std::mutex g_start_mutex;  // taken once by EsimMain, as the handset's start-up expects

std::mutex g_up_mutex;
std::condition_variable g_up_cv;
bool g_up = false;

std::thread g_main_thread;

// The stop runs once, whoever asks first (the window, a remote shut-down request).
std::mutex g_shutdown_mutex;
bool g_shutdown_done = false;

void set_up() {
  {
    std::lock_guard<std::mutex> lock(g_up_mutex);
    g_up = true;
  }
  g_up_cv.notify_all();
}

void trace_text(const char* text) { EsimTrace("%s", text); }
void error_text(const char* text) { EmulatorErrorText(text); }
void info_text(const char* text) { EmulatorInfoText(text); }

// Where the shell's own reports go, before anything can fail.
void wire_reports() {
  PhoneHeapSetErrorHook(error_text);
  ShellSetFatalReporter(error_text);
  ShellFileSetReporters(error_text, info_text);
}

void parent_port_notify() {
  const CommandLine& c = command_line();
  if (c.parent_port <= 0 || c.parent_port > 0xFFFF) return;
  try {
    Socket s(c.remote_address, static_cast<std::uint16_t>(c.parent_port));
    s.close();
  } catch (const IOException&) {
    // The parent is gone already: nothing to tell.
  }
}
}  // namespace

int SimulationInit(const SimulationSettings& settings) {
  wire_reports();
  if (command_line().help) {
    EmulatorInfoText(command_line_help_text().c_str());
    return 0;
  }
  log_init(settings.working_directory);
  settings_ini_create(settings.working_directory);
  esim_switches_init();
  // The trace settings: a filter turns the ring on, the log switch writes what passes.
  trace_filter_set(settings.trace_filter);
  esim_switches().trace_ring = !settings.trace_filter.empty();
  if (settings.trace_log && !log_enable(true)) EsimTrace("The log directory %s cannot be made", log_directory().c_str());
  EsimTrace("SimulationInit");
  return esim_switches().native_ui ? 1 : 0;
}

int EsimDLLInit(const EsimConfig* config) {
  const CommandLine& c = command_line();
  esim_mbox_set_handle_base(1);
  esim_hw_set_handle_base(1);
  EsimTrace("EsimDLLInit");
  esim_refresh_thread_start();
  std::this_thread::sleep_for(1ms);

  const EsimSwitches& s = esim_switches();
  if (s.remote_ui) CUIManager::instance().AddUI(CUIManager::kRemote);
  if (s.native_ui) CUIManager::instance().AddUI(CUIManager::kNative);

  CCommManager& comm = CCommManager::instance();
  // The phone's vibra shakes the handset window through the user interfaces.
  ShellSetVibraSink([](int milliseconds) { CCommManager::instance().Vibra(milliseconds); });
  comm.set_key_port_writer(key_to_port);
  comm.set_trace(trace_text);
  comm.set_error(error_text);
  comm.set_note(info_text);
  comm.set_shutdown([] { EsimShutdown(); });
  // The browser manager drives the browser over what the browser filled in at start-up.
  CBrowserManager& browser = CBrowserManager::instance();
  BrowserManagerHooks hooks = browser.hooks();
  hooks.error = error_text;
  hooks.trace = trace_text;
  browser.set_hooks(hooks);
  browser.attach(&browser_services());
  comm.set_browser(&browser);
  CommConfig cc;
  cc.remote = s.remote_ui;
  cc.ui_port = c.ui_port;
  cc.second_port = c.second_port;
  cc.wsp_port = c.wsp_port;
  cc.ota_port = c.ota_port;
  cc.parent_port = static_cast<std::uint16_t>(c.parent_port);
  cc.remote_address = c.remote_address;
  cc.url = c.url;
  std::string err;
  if (!comm.Start(cc, &err)) {
    // Remote mode without its UI port would run on sending and taking nothing: the start ends.
    EmulatorErrorText(err.c_str());
    return 2;
  }

  if (c.ui_port == 0) {
    const std::string last = c.arguments.empty() ? std::string() : c.arguments.back();
    EmulatorError("Unknown cmdline parameter given\n\nParamater: %s", last.c_str());
    return 1;
  }
  if (c.parent_port != 0 && !s.remote_ui) comm.JBSocket(false);
  if (c.debugger && c.debug_port != 0 && !JavaDebuggerStart(c.debug_port, ShuttingDown)) {
    // A stop asked for during the wait is no failure of the debugger.
    if (!ShuttingDown()) EmulatorError("Debugging not responding on port %d", c.debug_port);
    return 22;
  }
  if (c.tck_cldc || c.tck_midp) {
    EmulatorReportSetTckMode(true);
    TckLoopStart({c.tck_url, c.tck_midp, c.tck_delay});
  }

  g_config = config;
  if (!config) return 0;
  esim_build(*config);
  if (config->power_on) {
    g_power_on_ran = true;
    if (config->dispatcher)
      config->dispatcher(config->power_on, 0);
    else
      config->power_on(0);
  }
  return 0;
}

void EsimMain() {
  EsimTrace("EsimMain: Status: %d tasks, %d semaphores, %d mailboxes, %d HWs\n", static_cast<int>(esim_task_count()),
            0, static_cast<int>(esim_mbox_count()), static_cast<int>(hw_port_count()));
  esim_tasks_set_running();
  CCommManager& comm = CCommManager::instance();
  comm.StartThreads();
  esim_tasks_create_threads();
  std::this_thread::sleep_for(1ms);
  comm.SendPhoneMsg(kPhoneMsgSimStarted);
  { std::lock_guard<std::mutex> lock(g_start_mutex); }

  if (!ShellPowerReleased()) {
    if (esim_stop_wait_for(kPowerPressDelay)) return;
    ShellKeyEvent(kKeyPower, true, true);
  }
  while (!ShellPowerReleased() && !g_phone_up)
    if (esim_stop_wait_for(kPowerPoll)) return;
  comm.PhoneUp();
  set_up();
  while (!esim_stop_wait_for(1000ms)) {
  }
}

void SimulationMainThreadStart(const EsimConfig* config) {
  if (g_main_thread.joinable()) return;
  g_main_thread = std::thread([config] {
    if (command_line().version) return;
    // A failed start has been reported as fatal: the simulation does not run on.
    if (EsimDLLInit(config) != 0) return;
    EsimMain();
  });
}

void EsimShutdown() {
  std::lock_guard<std::mutex> once(g_shutdown_mutex);
  if (g_shutdown_done) return;
  g_shutdown_done = true;
  g_shutting_down = true;
  if (JavaStarted() && !command_line().descriptor.empty()) JavaDebuggerReset();
  TckLoopStop();
  if (g_power_on_ran)
    if (void (*down)() = g_power_down.load()) down();
  std::this_thread::sleep_for(100ms);
  CCommManager& comm = CCommManager::instance();
  comm.Stop();
  comm.Close();
  const EsimSwitches& s = esim_switches();
  if (s.native_ui && !s.remote_ui) parent_port_notify();

  esim_stop_request();
  for (std::size_t i = 0; i < esim_task_count(); ++i) ctask_terminate(esim_task(i));
  esim_refresh_thread_stop();
  if (g_main_thread.joinable()) {
    if (g_main_thread.get_id() == std::this_thread::get_id())
      g_main_thread.detach();
    else
      g_main_thread.join();
  }
  // A stop early in the start can come while the start is still creating tasks: those made
  // after the first pass end here, or their threads would outlive the program.
  for (std::size_t i = 0; i < esim_task_count(); ++i) ctask_terminate(esim_task(i));
}

void EsimSetPowerDown(void (*power_down)()) { g_power_down = power_down; }

bool ShuttingDown() { return g_shutting_down; }
bool PhoneUp() { return g_phone_up; }
void PhoneUpSet() { g_phone_up = true; }
bool EsimPowerOnRan() { return g_power_on_ran; }

bool EsimUp() {
  std::lock_guard<std::mutex> lock(g_up_mutex);
  return g_up;
}

bool EsimWaitUp(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> lock(g_up_mutex);
  while (!g_up && std::chrono::steady_clock::now() < deadline) {
    if (EmulatorFatalPending()) return false;
    // The fatal flag has its own condition: look again every few milliseconds.
    g_up_cv.wait_for(lock, 10ms);
  }
  return g_up;
}

void esim_startup_reset() {
  esim_reset_all();
  g_shutting_down = false;
  g_phone_up = false;
  g_power_on_ran = false;
  g_power_down = nullptr;
  g_config = nullptr;
  {
    std::lock_guard<std::mutex> once(g_shutdown_mutex);
    g_shutdown_done = false;
  }
  std::lock_guard<std::mutex> lock(g_up_mutex);
  g_up = false;
}
