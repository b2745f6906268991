#include "host/services/shell_services.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>

namespace {
std::atomic<bool> g_vibra_active{true};
std::atomic<bool> g_display_running{false};
std::atomic<std::uint8_t> g_light{0};
void (*g_lcd_lock)() = nullptr;
void (*g_lcd_signal)() = nullptr;
void (*g_vibra)(int) = nullptr;
void (*g_fatal)(const char*) = nullptr;
std::mutex g_java_mutex;
ShellJavaExitState g_java;

constexpr const char* kDefaultHomePage = "http://127.0.0.1/";
constexpr const char* kDefaultDialUp = "0";
constexpr const char* kDefaultGateway = "127.0.0.1";
constexpr int kBrowserSets = 5;
}  // namespace

void ShellSetVibraActive(bool on) { g_vibra_active = on; }
void ShellSetLcdResend(void (*lock)(), void (*signal)()) {
  g_lcd_lock = lock;
  g_lcd_signal = signal;
}
void ShellSetDisplayRunning(bool running) { g_display_running = running; }
void ShellSetVibraSink(void (*vibra)(int)) { g_vibra = vibra; }
void ShellSetFatalReporter(void (*error)(const char*)) { g_fatal = error; }

void ShellVibra(int milliseconds) {
  if (g_vibra_active && g_vibra) g_vibra(milliseconds);
}

void ShellLcdLight(float level) {
  if (level == -1.0f) return;
  g_light = level < 0.1f ? 0 : 1;
  if (g_display_running && g_lcd_lock && g_lcd_signal) {
    g_lcd_lock();
    g_lcd_signal();
  }
}

std::uint8_t ShellLcdLightByte() { return g_light; }

char* ShellModelName(char* buffer) {
  std::memcpy(buffer, "Z7K4", 5);
  return buffer;
}

void ShellRunGuarded(void (*entry)()) {
  try {
    entry();
  } catch (const std::exception&) {
    if (g_fatal)
      g_fatal("Internal error occured");
    else
      std::fprintf(stderr, "Emulator error: Internal error occured\n");
  }
}

void ShellSetJavaExitState(const ShellJavaExitState& state) {
  std::lock_guard<std::mutex> lock(g_java_mutex);
  g_java = state;
}

void ShellJavaExitClose() {
  ShellJavaExitState s;
  {
    std::lock_guard<std::mutex> lock(g_java_mutex);
    s = g_java;
  }
  if (!s.shutting_down && s.close_on_debug && (s.console_mode || s.descriptor_given) && s.close_main_window)
    s.close_main_window();
  if (s.clear_midlet_launched) s.clear_midlet_launched();
}

bool settings_ini_create(const std::string& dir) {
  const std::string path = (std::filesystem::path(dir) / "Settings.ini").string();
  if (FILE* existing = std::fopen(path.c_str(), "rb")) {
    std::fclose(existing);
    return true;
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  std::string text = "\t/*******Browser Settings*******/\n\n";
  for (int n = 1; n <= kBrowserSets; ++n) {
    text += "[SET" + std::to_string(n) + "]\n\n\n";
    const std::pair<const char*, const char*> entries[] = {
        {"HomePage", kDefaultHomePage}, {"Session Mode", "0"},         {"Connection Security", "0"},
        {"Data Bearer", "0"},           {"DialUp Number", kDefaultDialUp}, {"IP Address", kDefaultGateway},
        {"Authentication Type", "0"},   {"Data Call Type", "0"},       {"User Name", " "},
        {"Password", " "}};
    for (const auto& [key, value] : entries) text += std::string(key) + "\t" + value + "\n\n";
  }
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = (::close(fd) == 0) && ok;
  return ok;
}
