// What the platform needs of the MMI applications here: their operator logo store. The
// applications fill this in at start-up; until then it does nothing.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t APP_OP_LOGO_BYTES = 136;

struct AppServices {
  // Takes a 136-byte operator logo record (network code in bytes 2-4, width and height, the
  // bitmap from byte 9); copies it, stores it as record 0 of group 137 and refreshes the idle
  // screen's operator name and logo. The record stays the caller's. Fiber thread.
  void (*operator_logo_store)(const std::uint8_t* record) = nullptr;
};

void app_services_set(const AppServices& services);
const AppServices& app_services();
