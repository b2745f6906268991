#include "host/services/trace_log.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "host/services/esim_switches.h"

namespace {
std::mutex g_log_mutex;
std::string g_directory;
std::string g_path;          // empty: nothing to write to
std::atomic<bool> g_on{false};
bool g_first_line = true;

std::string local_time_text() {
  std::time_t now = std::time(nullptr);
  char text[64];
  if (!ctime_r(&now, text)) return "\n";
  return text;  // ends in a line end
}

void dump_bytes(std::FILE* f, const std::uint8_t* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) std::fprintf(f, "%s%02X", i % 16 == 0 ? "\n  " : " ", bytes[i]);
  std::fputc('\n', f);
}
}  // namespace

void log_init(const std::string& working_directory) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_path.clear();
  g_directory = working_directory;
  if (!g_directory.empty() && g_directory.back() != '/') g_directory += '/';
  g_directory += kLogDirectoryName;
  g_on = false;
  g_first_line = true;
}

bool log_enable(bool on) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (!on) {
    g_on = false;
    return true;
  }
  std::error_code ec;
  std::filesystem::create_directories(g_directory, ec);
  if (ec) return false;
  g_path = g_directory + "/" + kLogFileName;
  std::filesystem::remove(g_path, ec);  // every run starts its own log
  g_first_line = true;
  g_on = true;
  return true;
}

bool log_enabled() { return g_on; }

std::string log_directory() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return g_directory;
}

std::string log_file_path() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return g_path;
}

void log_write(const char* line) {
  if (!g_on) return;
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_path.empty()) return;
  std::FILE* f = std::fopen(g_path.c_str(), "a");
  if (!f) return;  // the line is dropped
  if (g_first_line) {
    const std::string rule(84, '-');
    std::fprintf(f, "%s\nOrvel Z7K4 started at %s\n%s\n", rule.c_str(), local_time_text().c_str(), rule.c_str());
    g_first_line = false;
  }
  if (esim_switches().log_time_stamps) std::fputs(local_time_text().c_str(), f);
  std::fprintf(f, "%s\n", line);
  std::fclose(f);
}

void log_data(const char* text, const std::uint8_t* bytes, std::size_t length) {
  if (!g_on || !esim_switches().data_log) return;
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_path.empty()) return;
  std::FILE* f = std::fopen(g_path.c_str(), "a");
  if (!f) return;
  std::fprintf(f, "%s%sData:", local_time_text().c_str(), text ? text : "");
  dump_bytes(f, bytes, bytes ? length : 0);
  std::fclose(f);
}
