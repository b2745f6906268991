// The WSP layer's trace style: each traced operation writes its name and "{", its body one
// level deeper, and "} /* name */" on leaving; every line is indented two spaces a level.
// One depth counter is shared by all of WSP's traces. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

int& wsp_trace_depth();
// Prints "  " once per level of the trace depth.
void wsp_trace_indent();
// Prints nothing when level is above 8; else the indentation, "label[length] = {", every
// byte through format, "}\n".
void wsp_hex_dump(int level, const char* label, const std::uint8_t* data, long length, const char* format);

// Traces "name\n{" on entry (one level deeper) and "} /* name */" on leaving.
class WspTraceScope {
 public:
  explicit WspTraceScope(const char* name);
  ~WspTraceScope();
  WspTraceScope(const WspTraceScope&) = delete;
  WspTraceScope& operator=(const WspTraceScope&) = delete;

 private:
  const char* name_;
};

// An indented line of its own (printf-style).
void wsp_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
