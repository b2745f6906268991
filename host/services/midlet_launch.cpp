#include "host/services/midlet_launch.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "host/services/command_line.h"
#include "host/services/emulator_report.h"
#include "host/services/esim_trace.h"
#include "host/services/java_runtime_port.h"

namespace {

constexpr const char* kJarUrlKey = "MIDlet-Jar-URL:";
constexpr auto kPmmPollStep = std::chrono::milliseconds(10);

struct LaunchState {
  std::mutex lock;  // the buffers: UI thread, phone fiber thread and the test loop
  std::string class_name;
  std::string jar_path;
  std::string classpath_jar;
  MidletLaunchPorts ports;
};
LaunchState& state() {
  static LaunchState s;
  return s;
}
std::atomic<bool> g_launched{false};
std::atomic<bool> g_java_running{false};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(std::string s) {
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  return s.substr(i);
}

bool ends_with_zip(const std::string& entry) {
  if (entry.size() < 4) return false;
  std::string tail = entry.substr(entry.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".zip";
}

MidletLaunchPorts ports() {
  std::lock_guard<std::mutex> g(state().lock);
  return state().ports;
}

bool shutting_down(const MidletLaunchPorts& p) { return p.shutting_down != nullptr && p.shutting_down(); }

// A JAR path longer than the buffer is refused whole: cut, it would name another file.
int refuse_long_path(const std::string& path) {
  EmulatorInfo("Path too long\nFilename : %s", path.c_str());
  return -1;
}

}  // namespace

void MidletLaunchSetPorts(const MidletLaunchPorts& p) {
  std::lock_guard<std::mutex> g(state().lock);
  state().ports = p;
}

MidletLaunchPorts MidletLaunchGetPorts() { return ports(); }

std::string ShellClassName() {
  std::lock_guard<std::mutex> g(state().lock);
  return state().class_name;
}
void ShellClassNameSet(const char* name) {
  std::lock_guard<std::mutex> g(state().lock);
  state().class_name = name != nullptr ? name : "";
}
std::string ShellJarPath() {
  std::lock_guard<std::mutex> g(state().lock);
  return state().jar_path;
}
std::string ShellClassPathJar() {
  std::lock_guard<std::mutex> g(state().lock);
  return state().classpath_jar;
}

bool MidletLaunched() { return g_launched; }
void MidletLaunchedClear() { g_launched = false; }
bool JavaRunning() { return g_java_running; }
void JavaRunningClear() { g_java_running = false; }

std::optional<std::string> jad_jar_path(const std::string& jad_path, const std::string& value) {
  std::string path;
  if (!value.empty() && (value[0] == '/' || value.find_first_of(":\\") != std::string::npos)) {
    path = value;
  } else {
    const std::size_t sep = jad_path.find_last_of("/\\");
    path = sep == std::string::npos ? value : jad_path.substr(0, sep + 1) + value;
  }
  if (path.size() >= kShellPathChars) return std::nullopt;
  return path;
}

std::optional<std::string> jad_jar_value(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // A line longer than a piece is read as several pieces, as the buffer of the reader does.
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    for (std::size_t piece = at; piece < end; piece += kJadLineChars - 1) {
      const std::string line = text.substr(piece, std::min(end - piece, kJadLineChars - 1));
      const std::size_t key = line.find(kJarUrlKey);
      if (key != std::string::npos) return trim(line.substr(key + std::char_traits<char>::length(kJarUrlKey)));
    }
    at = end;
  }
  return std::nullopt;
}

std::string classpath_jar(const std::string& classpath) {
  std::size_t end = classpath.size();
  for (;;) {
    const std::size_t sep = end == 0 ? std::string::npos : classpath.rfind(';', end - 1);
    const std::size_t begin = sep == std::string::npos ? 0 : sep + 1;
    const std::string entry = classpath.substr(begin, end - begin);
    if (!entry.empty() && !ends_with_zip(entry)) return entry;
    // A leading ";" ends the search: the entry before it is empty and is not looked at.
    if (sep == std::string::npos || sep == 0) return {};
    end = sep;
  }
}

int jad_launch(const std::string& path, std::uint32_t flags) {
  std::string file_to_check;
  if (flags & kJadFlagJarItself) {
    file_to_check = path;
  } else if (!path.empty()) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      EmulatorInfo("Cannot read Jad file");
      return -1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::optional<std::string> value = jad_jar_value(text.str());
    if (value) {
      if (value->size() >= kShellPathChars) return refuse_long_path(*value);
      const std::optional<std::string> jar = jad_jar_path(path, *value);
      if (!jar) return refuse_long_path(path.substr(0, path.find_last_of("/\\") + 1) + *value);
      file_to_check = *jar;
      EsimTrace("DEBUG: Java JAR Filepath=%s, length=%d", jar->c_str(), static_cast<int>(jar->size()));
    } else {
      const std::string& classpath = command_line().class_path;
      if (classpath.empty()) {
        EmulatorInfo("MIDlet-Jar-URL not specified in jad file");
        return -1;
      }
      const std::string jar = classpath_jar(classpath);
      if (!jar.empty()) {
        if (jar.size() >= kShellPathChars) return refuse_long_path(jar);
        std::lock_guard<std::mutex> g(state().lock);
        state().classpath_jar = jar;
        file_to_check = path;
      }
    }
  }
  if (file_to_check.empty()) return 1;

  std::error_code ec;
  const bool exists = std::filesystem::is_regular_file(file_to_check, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    EmulatorError("File error\nFilename : %s", file_to_check.c_str());
    return -1;
  }
  if (!exists) {
    EmulatorInfo("File: %s not found!", file_to_check.c_str());
    return -1;
  }
  const std::uintmax_t size = std::filesystem::file_size(file_to_check, ec);
  if (ec) {
    EmulatorError("File error\nFilename : %s", file_to_check.c_str());
    return -1;
  }
  if (size > kMidletMaxBytes) {
    EmulatorInfo("The midlet is too big. Maximum size allowed 100 Kb");
    return -1;
  }
  midlet_start(file_to_check);
  return 1;
}

int midlet_start(const std::string& path) {
  if (path.empty()) return 0;
  EsimTrace("DEBUG: Starting midlet from %s", path.c_str());
  g_launched = true;
  {
    std::lock_guard<std::mutex> g(state().lock);
    state().class_name = kMidpMainClass;
    state().jar_path = path;
  }
  const MidletLaunchPorts p = ports();
  if (p.java_appl_start) p.java_appl_start(path.c_str(), nullptr);
  return 1;
}

void tck_agent_start(const std::string& url, const char* class_name) {
  const MidletLaunchPorts p = ports();
  g_launched = true;
  g_java_running = true;
  ShellClassNameSet(class_name);
  // The manager is waited for before the interrupt level goes up, never while it is held.
  while (p.pmm_busy && p.pmm_busy() && !shutting_down(p)) std::this_thread::sleep_for(kPmmPollStep);
  if (shutting_down(p)) return;
  const bool midp = command_line().tck_midp;
  if (midp) ShellClassNameSet(kMidpMainClass);
  {
    std::lock_guard<std::mutex> g(state().lock);
    state().jar_path = url;
  }
  if (p.java_appl_start) p.java_appl_start(url.c_str(), midp ? kMidpAgentClass : nullptr);
}

int ShellKvmStart() {
  EsimTrace("DEBUG: ShellKvmStart");
  const MidletLaunchPorts p = ports();
  if (p.tone_silence) p.tone_silence();
  const CommandLine& c = command_line();
  if (c.tck_cldc || c.tck_midp) return 1;
  if (!c.descriptor.empty() && jad_launch(c.descriptor, 0) == -1) EmulatorError("Initializion of KVM failed");
  JavaRuntimePort* vm = JavaRuntime();
  if (vm != nullptr) {
    const bool all = c.vm_trace[kVmTraceFlags - 1];
    for (std::size_t i = 0; i < kVmTraceFlags; ++i)
      if (all || c.vm_trace[i]) vm->trace_switch_set(i, true);
  }
  return 1;
}

void midlet_launch_reset() {
  std::lock_guard<std::mutex> g(state().lock);
  state().class_name.clear();
  state().jar_path.clear();
  state().classpath_jar.clear();
  state().ports = {};
  g_launched = false;
  g_java_running = false;
}
