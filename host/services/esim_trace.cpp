#include "host/services/esim_trace.h"

#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "host/services/esim_switches.h"
#include "host/services/trace_log.h"

namespace {
struct TraceEntry {
  const char* thread_name;  // null: a thread that named itself not
  bool task;                // the thread is a simulation task's
  std::array<char, kTraceTextBytes> text;
};

std::mutex g_printf_mutex;
char g_format_buffer[kTraceTextBytes];

std::mutex g_ring_mutex;
// Allocated on the first passing trace: most runs never keep one.
std::unique_ptr<std::array<TraceEntry, kTraceRingEntries>> g_ring;
std::size_t g_write = 0;
std::size_t g_read = 0;
std::size_t g_held = 0;     // entries the ring holds, at most its size
std::size_t g_pending = 0;  // entries not yet handed to the log
std::vector<std::string> g_filter;

thread_local const char* tl_thread_name = nullptr;
thread_local bool tl_thread_task = false;

bool equals_all(const std::string& name) {
  if (name.size() != 3) return false;
  return std::toupper(static_cast<unsigned char>(name[0])) == 'A' &&
         std::toupper(static_cast<unsigned char>(name[1])) == 'L' &&
         std::toupper(static_cast<unsigned char>(name[2])) == 'L';
}

bool passes(const char* text) {
  for (const std::string& name : g_filter)
    if (equals_all(name) || std::strstr(text, name.c_str())) return true;
  return false;
}

void copy_text(std::array<char, kTraceTextBytes>& to, const char* text) {
  std::snprintf(to.data(), to.size(), "%s", text);
}

void trace_ring_write_next() {
  std::string text;
  const char* thread_name;
  bool task;
  {
    std::lock_guard<std::mutex> lock(g_ring_mutex);
    if (!g_ring || g_pending == 0) return;
    const TraceEntry& e = (*g_ring)[g_read];
    text = e.text.data();
    thread_name = e.thread_name;
    task = e.task;
    g_read = (g_read + 1) % kTraceRingEntries;
    --g_pending;
  }
  char prefix[64];
  const char* end = " ";
  if (esim_switches().thread_tagged_traces) {
    std::snprintf(prefix, sizeof prefix, "Function call (%-20s): ", thread_name ? thread_name : "Default thread");
    if (task) end = "";
  } else {
    std::snprintf(prefix, sizeof prefix, "Function call: ");
  }
  const std::string line = std::string(prefix) + text + end;
  log_write(line.c_str());
}
}  // namespace

void EsimTraceSetThreadName(const char* name, bool simulation_task) {
  tl_thread_name = name;
  tl_thread_task = simulation_task;
}

int EsimTrace(const char* format, ...) {
  std::lock_guard<std::mutex> lock(g_printf_mutex);
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(g_format_buffer, sizeof g_format_buffer, format, ap);
  va_end(ap);
  trace_ring_put(g_format_buffer);
  return static_cast<int>(std::strlen(format));
}

void trace_filter_set(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(g_ring_mutex);
  g_filter.clear();
  for (const std::string& n : names) {
    if (g_filter.size() == kTraceFilterNames) break;
    if (!n.empty()) g_filter.push_back(n.substr(0, kTraceFilterNameChars));
  }
}

void trace_ring_put(const char* text) {
  if (!esim_switches().trace_ring) return;
  {
    std::lock_guard<std::mutex> lock(g_ring_mutex);
    if (!passes(text)) return;
    if (!g_ring) g_ring = std::make_unique<std::array<TraceEntry, kTraceRingEntries>>();
    TraceEntry& e = (*g_ring)[g_write];
    e.thread_name = tl_thread_name;
    e.task = tl_thread_task;
    copy_text(e.text, text);
    g_write = (g_write + 1) % kTraceRingEntries;
    if (g_held < kTraceRingEntries) ++g_held;
    if (g_pending < kTraceRingEntries)
      ++g_pending;
    else
      g_read = g_write;  // the oldest pending entry was overwritten
  }
  trace_ring_write_next();
}

std::vector<std::string> trace_ring_snapshot() {
  std::lock_guard<std::mutex> lock(g_ring_mutex);
  std::vector<std::string> out;
  if (!g_ring) return out;
  std::size_t i = (g_write + kTraceRingEntries - g_held) % kTraceRingEntries;
  for (std::size_t n = 0; n < g_held; ++n, i = (i + 1) % kTraceRingEntries) out.emplace_back((*g_ring)[i].text.data());
  return out;
}

void trace_ring_reset() {
  std::lock_guard<std::mutex> lock(g_ring_mutex);
  g_ring.reset();
  g_write = g_read = g_held = g_pending = 0;
  g_filter.clear();
}

int EsimObjectAddEvent(const char* name) {
  if (esim_switches().object_traces) EsimTrace("EsimObjectAddEvent %s", name ? name : "");
  return 0;
}

int EsimObjectCreate(const char* name) {
  if (esim_switches().object_traces) EsimTrace("EsimObjectCreate %s", name ? name : "");
  std::this_thread::yield();
  return 0;
}

int EsimObjectCreateSubtype(const char* name, const char* type_name) {
  if (esim_switches().object_traces)
    EsimTrace("EsimObjectCreateSubtype %s, Typename %s", name ? name : "", type_name ? type_name : "");
  return 0;
}

int EsimObjectSendActionReport() {
  if (esim_switches().object_traces) EsimTrace("EsimObjectSendActionReport");
  return 0;
}
