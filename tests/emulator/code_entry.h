// Whole-emulator runs that type a code into one of the handset's code queries: each key held
// past the debounce, then OK.
#pragma once

#include <thread>

#include "tests/emulator/remote_screen.h"

namespace code_entry {

using namespace std::chrono_literals;

inline constexpr std::uint8_t KEY_0 = 10, KEY_SOFT_LEFT = 25;

class CodeEntryScreen : public remote_screen::RemoteScreen {
 protected:
  ::testing::AssertionResult hold(std::uint8_t k) {
    std::string err;
    if (auto up = phone_up(); !up) return up;
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    std::this_thread::sleep_for(200ms);
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    std::this_thread::sleep_for(200ms);
    return ::testing::AssertionSuccess();
  }
  // Digits, then OK.
  ::testing::AssertionResult code(const char* digits) {
    for (const char* p = digits; *p != '\0'; ++p)
      if (auto r = hold(*p == '0' ? KEY_0 : static_cast<std::uint8_t>(*p - '0')); !r) return r;
    auto r = hold(KEY_SOFT_LEFT);
    std::this_thread::sleep_for(500ms);
    return r;
  }
};

}  // namespace code_entry
