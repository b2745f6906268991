#include "host/services/emulator_report.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

namespace {
constexpr std::size_t kErrorBufferBytes = 1000;

std::mutex g_hooks_mutex;
EmulatorReportHooks g_hooks;
std::atomic<bool> g_console{false};
std::atomic<bool> g_tck{false};
std::atomic<std::int32_t> g_stop_code{0};

std::mutex g_fatal_mutex;
std::condition_variable g_fatal_cv;
bool g_fatal_pending = false;

// Serialises console writes so two reports never interleave.
std::mutex g_stream_mutex;

EmulatorReportHooks hooks() {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  return g_hooks;
}

void write_line(std::FILE* stream, const char* prefix, const char* text) {
  std::lock_guard<std::mutex> lock(g_stream_mutex);
  std::fprintf(stream, "%s%s\n", prefix, text);
  std::fflush(stream);
}

std::string vformat(const char* format, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::vector<char> buf(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, ap);
  return std::string(buf.data(), static_cast<std::size_t>(n));
}
}  // namespace

void EmulatorReportSetHooks(const EmulatorReportHooks& h) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  g_hooks = h;
}

void EmulatorReportSetConsoleMode(bool on) { g_console = on; }
bool EmulatorReportConsoleMode() { return g_console; }
void EmulatorReportSetTckMode(bool on) { g_tck = on; }

std::int32_t StopCode() { return g_stop_code; }
void StopCodeSet(std::int32_t code) { g_stop_code = code; }

int ShellCloseMainWindow() {
  const EmulatorReportHooks h = hooks();
  return h.close_main_window && h.close_main_window() ? 1 : 0;
}

int EmulatorErrorText(const char* text) {
  const EmulatorReportHooks h = hooks();
  if (h.silence_tone) h.silence_tone();
  if (g_console)
    write_line(stdout, "Emulator error: ", text);
  else if (h.error_box)
    h.error_box(text);
  else
    write_line(stderr, "Emulator error: ", text);
  g_stop_code = -1;
  const int closed = ShellCloseMainWindow();
  if (!closed) {
    // No window to close: the program must not run on.
    std::lock_guard<std::mutex> lock(g_fatal_mutex);
    g_fatal_pending = true;
    g_fatal_cv.notify_all();
  }
  return closed;
}

int EmulatorError(const char* format, ...) {
  char text[kErrorBufferBytes];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  return EmulatorErrorText(text);
}

void EmulatorInfoText(const char* text) {
  const EmulatorReportHooks h = hooks();
  if (h.silence_tone) h.silence_tone();
  if (g_console) {
    write_line(stderr, "Emulator info: ", text);
  } else if (g_tck && h.tck_add_text) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%d-%m-%Y %H:%M:%S / ", &local);
    h.tck_add_text((std::string(stamp) + text).c_str());
  } else if (h.info_box) {
    h.info_box(text);
  } else {
    write_line(stderr, "Emulator info: ", text);
  }
}

void EmulatorInfo(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::string text = vformat(format, ap);
  va_end(ap);
  EmulatorInfoText(text.c_str());
}

bool EmulatorFatalPending() {
  std::lock_guard<std::mutex> lock(g_fatal_mutex);
  return g_fatal_pending;
}

bool EmulatorFatalWait(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(g_fatal_mutex);
  return g_fatal_cv.wait_for(lock, timeout, [] { return g_fatal_pending; });
}

void EmulatorReportReset() {
  EmulatorReportSetHooks(EmulatorReportHooks{});
  g_console = false;
  g_tck = false;
  g_stop_code = 0;
  std::lock_guard<std::mutex> lock(g_fatal_mutex);
  g_fatal_pending = false;
}
