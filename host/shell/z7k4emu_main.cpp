// The emulator's entry point. Until the window exists, the program runs the simulation's
// start and stop without a skin view: it starts the simulation, waits until the emulator is
// up (or a fatal report ends it), shuts it down and exits with the stop code.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/esim/esim_config.h"
#include "host/esim/esim_startup.h"
#include "host/services/command_line.h"
#include "host/services/emulator_report.h"
#include "host/services/esim_trace.h"
#include "host/services/shell_files.h"
#include "host/services/shell_profile.h"

namespace {
using namespace std::chrono_literals;
// How long the headless run waits for the phone to come up before it stops anyway.
constexpr auto kUpWait = 60s;

// Stands in for the handset's power-on entry until the phone side binds its own.
void phone_power_on_standin(std::uintptr_t) { EsimTrace("phone_power_on"); }

// The folder the settings' language package is found in: the current one, else the program's.
std::string working_directory(const std::string& package) {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (!ec && std::filesystem::exists(cwd / package, ec)) return cwd.string();
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) return exe.parent_path().string();
  return cwd.string();
}
}  // namespace

int main(int argc, char** argv) {
  command_line_init(argc, argv);
  if (EmulatorFatalPending()) return StopCode();
  const CommandLine& c = command_line();
  EsimConfig& config = esim_handset_config();
  if (c.version) {
    std::printf("Z7K4 SDK %s\n", config.version);
    return StopCode();
  }

  const ShellProfile profile = ShellProfile::load_user();
  const std::string package = profile.read_string("CurrentPackage", "A_package.ppm");
  SimulationSettings settings;
  settings.working_directory = working_directory(package);
  settings.trace_filter = trace_filter_split(profile.read_string(kProfileTraceFilter, ""));
  settings.trace_log = profile.read_int(kProfileTraceLog, 0) != 0;
  ShellSetWorkingDirectory(settings.working_directory);
  ShellSetPackageName(package);

  if (!config.power_on) config.power_on = phone_power_on_standin;
  SimulationInit(settings);
  SimulationMainThreadStart(&config);
  std::printf("Emulator start: %s\n", command_line_text().c_str());
  std::fflush(stdout);

  EsimWaitUp(kUpWait);
  EsimShutdown();
  return StopCode();
}
