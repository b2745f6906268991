// A browser for tests of the shell: it records the pages opened and keeps the connection
// sets in memory.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "host/services/browser_services.h"

namespace browser_double {

struct State {
  bool app = true;
  std::vector<std::u16string> opened;
  int active = 0;
  std::array<std::array<std::uint8_t, kBrowserSetRecordBytes>, kBrowserSets> records{};
  std::array<std::uint8_t, 2> index{};
};

inline State& state() {
  static State s;
  return s;
}

inline void install() {
  state() = State{};
  BrowserServices b;
  b.app_exists = [] { return state().app; };
  b.open_url = [](std::uint16_t* url) {
    state().opened.emplace_back(reinterpret_cast<const char16_t*>(url));
  };
  b.set_active_get = [] { return state().active; };
  b.set_record_read = [](std::uint8_t set, std::uint8_t record[kBrowserSetRecordBytes]) {
    const int n = set == kBrowserActiveSet ? state().active : set;
    if (n < 0 || n >= kBrowserSets) return false;
    std::memcpy(record, state().records[n].data(), kBrowserSetRecordBytes);
    return true;
  };
  b.set_index_read = [](std::uint8_t* out, std::size_t size) {
    if (size < state().index.size()) return false;
    std::memcpy(out, state().index.data(), state().index.size());
    return true;
  };
  b.set_index_write = [](const std::uint8_t* in, std::size_t size) {
    if (size < state().index.size()) return false;
    std::memcpy(state().index.data(), in, state().index.size());
    state().active = in[1] % kBrowserSets;  // the index record's second byte is the active set
    return true;
  };
  browser_services_set(b);
}

}  // namespace browser_double
