// What both routers read of the event being run and how they start applications. UI task.
#pragma once
#include <cstdint>

#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"

namespace router_detail {

// Argument n (1..3) of the event; byte n (1..4) of argument 1, byte 1 the low one.
inline std::uintptr_t arg(int n) { return n >= 1 && n <= 3 ? UiEventArgs.arg[static_cast<std::size_t>(n - 1)] : 0; }
inline std::uint8_t byte(int n) { return static_cast<std::uint8_t>(arg(1) >> (8 * (n - 1))); }
inline std::uint16_t arg16(int n) { return static_cast<std::uint16_t>(arg(n)); }

inline void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0,
                  std::uintptr_t c = 0) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}
// Application n starts; with p it finds p as its argument 2 on entry.
inline void start(std::uint16_t n) { raise(APPL_START, 1, n); }
inline void start(std::uint16_t n, std::uintptr_t p) { raise(APPL_START, 2, n, p); }

}  // namespace router_detail
