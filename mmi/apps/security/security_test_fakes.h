// A small handset for the security tests: EEPROM variables, the raw EEPROM, the kernel
// timers stepped by hand, the IMEI, the SIM's IMSI and the events raised, as plain values.
#pragma once
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mmi/apps/security/known_sim.h"
#include "mmi/apps/security/security_code.h"
#include "mmi/framework/task/ui_words.h"

struct SecurityFake {
  std::map<std::pair<std::int32_t, int>, std::vector<std::uint8_t>> vars;  // (id, element)
  std::array<std::uint8_t, 5008> eeprom{};
  std::map<std::uint16_t, long> timers;  // running timers and the ticks left
  std::string imei = "350123456789017";
  std::array<std::uint8_t, 9> imsi = {8, 0x29, 0x40, 0x01, 0x21, 0x43, 0x65, 0x87, 0x09};
  bool imsi_readable = true;
  std::vector<std::pair<std::uint16_t, std::uintptr_t>> raised;
  int call_lists_cleared = 0;

  SecurityFake() { eeprom.fill(0xFF); }
};
inline SecurityFake* security_fake = nullptr;

// The settings' fields as the EEPROM variables lay them: 1801, 1802 and 1803 are parts of 1793.
inline std::vector<std::uint8_t>& security_fake_var(std::int32_t id, int index, std::size_t n) {
  auto& v = security_fake->vars[{id, index}];
  if (v.size() < n) v.resize(n, 0xFF);
  return v;
}

// (Re)installs the hooks over the fake's storage: what a restart keeps is what the fake holds.
inline void security_fake_install(SecurityFake& fake) {
  security_fake = &fake;
  security_reset();
  known_sim_reset();
  SecurityHooks h;
  h.var_read = [](std::int32_t id, std::uint8_t* b, std::size_t n) {
    auto it = security_fake->vars.find({id, -1});
    if (it == security_fake->vars.end()) {
      std::memset(b, 0xFF, n);  // an empty EEPROM
      return true;
    }
    std::copy_n(it->second.begin(), std::min(n, it->second.size()), b);
    return true;
  };
  h.var_write = [](std::int32_t id, const std::uint8_t* b, std::size_t n) {
    security_fake->vars[{id, -1}].assign(b, b + n);
    return true;
  };
  h.ee_read = [](std::uint16_t a, std::uint8_t* b, std::size_t n) {
    if (a + n > security_fake->eeprom.size()) return false;
    std::memcpy(b, security_fake->eeprom.data() + a, n);
    return true;
  };
  h.ee_write = [](std::uint16_t a, const std::uint8_t* b, std::size_t n) {
    if (a + n > security_fake->eeprom.size()) return false;
    std::memcpy(security_fake->eeprom.data() + a, b, n);
    return true;
  };
  h.timer_start = [](std::uint16_t id, std::uint16_t ticks) { security_fake->timers[id] = ticks; };
  h.imei_get = [](char out[16]) {
    std::memset(out, 0, 16);
    std::memcpy(out, security_fake->imei.data(), std::min<std::size_t>(15, security_fake->imei.size()));
  };
  h.event_raise = [](std::uint16_t code, std::uintptr_t a) { security_fake->raised.emplace_back(code, a); };
  h.call_lists_clear = [] { ++security_fake->call_lists_cleared; };
  security_hooks_set(h);
  KnownSimHooks k;
  k.var_read = [](std::int32_t id, int index, std::uint8_t* b, std::size_t n) {
    auto it = security_fake->vars.find({id, index});
    if (it == security_fake->vars.end()) {
      std::memset(b, 0xFF, n);
      return true;
    }
    std::copy_n(it->second.begin(), std::min(n, it->second.size()), b);
    return true;
  };
  k.var_write = [](std::int32_t id, int index, const std::uint8_t* b, std::size_t n) {
    security_fake->vars[{id, index}].assign(b, b + n);
    return true;
  };
  k.imsi_read = [](std::uint8_t out[9]) {
    if (!security_fake->imsi_readable) return false;
    std::memcpy(out, security_fake->imsi.data(), 9);
    return true;
  };
  k.imei_get = h.imei_get;
  known_sim_hooks_set(k);
}

// Steps the kernel ticks one by one; timer 58 running out delivers its event (1436), which
// clears the attempts. Answers whether it ran out within the ticks.
inline bool security_fake_step(long ticks) {
  bool expired = false;
  for (long t = 0; t < ticks; ++t) {
    auto it = security_fake->timers.find(SECURITY_TIMER);
    if (it == security_fake->timers.end()) continue;
    if (--it->second == 0) {
      security_fake->timers.erase(it);
      security_attempts_clear();
      expired = true;
    }
  }
  return expired;
}
