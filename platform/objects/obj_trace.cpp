/*
 * Formats each trace line in a stack buffer and passes it to the current sink.
 */
#include "platform/objects/obj_trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<ObjTraceSink> g_sink{nullptr};
// The trace ring's entry length.
constexpr int OBJ_TRACE_LINE_MAX = 256;
}  // namespace

void obj_trace_sink_set(ObjTraceSink sink) { g_sink = sink; }

void obj_trace(const char* format, ...) {
  // Loaded once, so the null check and the call use the same sink.
  ObjTraceSink sink = g_sink.load();
  if (!sink) return;
  char line[OBJ_TRACE_LINE_MAX];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  sink(line);
}
