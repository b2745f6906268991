#include "host/esim/esim_keys.h"

#include <array>
#include <atomic>
#include <cstring>

#include "host/esim/esim_hw.h"

namespace {
// Port index + 1 by key code; 0: not looked up yet.
std::array<std::atomic<std::uint16_t>, kKeyPortCacheSize> g_key_port_cache{};
std::atomic<bool> g_power_released{false};
}  // namespace

const char* key_port_name(std::uint8_t key) {
  switch (key) {
    case 1: return "KEY_1";
    case 2: return "KEY_2";
    case 3: return "KEY_3";
    case 4: return "KEY_4";
    case 5: return "KEY_5";
    case 6: return "KEY_6";
    case 7: return "KEY_7";
    case 8: return "KEY_8";
    case 9: return "KEY_9";
    case 10: return "KEY_0";
    case 11: return "KEY_HASH";
    case 12: return "KEY_STAR";
    case 13: return "KEY_POWER";
    case 14:
    case 18: return "KEY_SEND";
    case 15:
    case 19: return "KEY_END";
    case 23: return "KEY_NEXT";
    case 24: return "KEY_PREV";
    case 25: return "KEY_SOFT_LEFT";
    case 26: return "KEY_SOFT_RIGHT";
    default: return nullptr;
  }
}

void key_to_port(std::uint8_t key, bool pressed) {
  if (key >= kKeyPortCacheSize) return;
  const std::size_t count = hw_port_count();
  std::size_t index;
  const std::uint16_t cached = g_key_port_cache[key];
  if (cached != 0) {
    index = cached - 1u;
  } else {
    const char* name = key_port_name(key);
    if (!name || std::strlen(name) <= 2) return;
    index = hw_port_index(name);
    if (index < count) g_key_port_cache[key] = static_cast<std::uint16_t>(index + 1);
  }
  if (index >= count) return;

  const std::uint8_t byte = pressed ? key : 0;
  const std::uint16_t length = 1;
  HWOutput(static_cast<EsimHandle>(index + esim_hw_handle_base()), &length, &byte);
  // The composite ports above it (KEYBOARD) read every key byte in their handlers.
  for (int parent = hw_port_parent(index); parent >= 0; parent = hw_port_parent(static_cast<std::size_t>(parent)))
    hw_port_raise(static_cast<std::size_t>(parent));
  if (key == kKeyPower && !pressed) g_power_released = true;
}

bool ShellPowerReleased() { return g_power_released; }

void esim_keys_reset() {
  for (auto& c : g_key_port_cache) c = 0;
  g_power_released = false;
}
