#include "wap/primitives/wsp_trace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/services/esim_trace.h"

namespace {
// One trace text stays well inside EsimTrace's formatting buffer.
constexpr std::size_t kDumpChunkChars = 8000;

std::string indentation() { return std::string(static_cast<std::size_t>(wsp_trace_depth() > 0 ? wsp_trace_depth() : 0) * 2, ' '); }
}  // namespace

int& wsp_trace_depth() {
  static int depth = 0;
  return depth;
}

void wsp_trace_indent() {
  const std::string s = indentation();
  if (!s.empty()) EsimTrace("%s", s.c_str());
}

void wsp_hex_dump(int level, const char* label, const std::uint8_t* data, long length, const char* format) {
  if (level > 8) return;
  std::string text = indentation();
  char cell[128];
  std::snprintf(cell, sizeof cell, "%s[%ld] = {", label, length);
  text += cell;
  for (long i = 0; i < length && data; ++i) {
    std::snprintf(cell, sizeof cell, format, static_cast<unsigned long>(data[i]));
    text += cell;
    if (text.size() >= kDumpChunkChars) {
      EsimTrace("%s", text.c_str());
      text.clear();
    }
  }
  text += "}\n";
  EsimTrace("%s", text.c_str());
}

WspTraceScope::WspTraceScope(const char* name) : name_(name) {
  wsp_trace("%s\n", name);
  wsp_trace("{\n");
  ++wsp_trace_depth();
}

WspTraceScope::~WspTraceScope() {
  --wsp_trace_depth();
  wsp_trace("} /* %s */\n", name_);
}

void wsp_trace(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  EsimTrace("%s%s", indentation().c_str(), line);
}
