// The container of the timing tests' widgets: it records each input event the widget reports
// with the tick it came in.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "objui/panels/panel.h"
#include "platform/kernel/os_tick.h"

namespace objui_timing {

struct Report {
  std::uint16_t code;
  std::uint64_t tick;
};
inline std::mutex g_mutex;
inline std::vector<Report> g_reports;

inline ObjWord recorder_event(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* e = word_ptr<const ObjUiInputEvent>(a);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_reports.push_back({e->code, os_tick_count()});
  return 1;
}
inline constexpr MessageMapEntry kRecorderMap[] = {{PANEL_INPUT_EVENT, recorder_event}, {0, nullptr}};

}  // namespace objui_timing
