// The tests' environment: the phone heap, the package the build makes (its network table),
// a SIM image written field by field, and the module states reset.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "mmi/apps/network/operator_name.h"
#include "mmi/apps/network/plmn.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/servers/sim/sim_image.h"
#include "platform/servers/sim/sim_info.h"

namespace network_test {

inline void heap_and_package() {
  // A new heap: the windows an earlier suite opened on the old one are forgotten, not freed.
  WinMan = {};
  PhoneHeapCreate();
  ASSERT_NE(ppm_test::built_package_load(), nullptr);
}

// A SIM of our own: every field the tests read is written here, the rest zero.
struct SimFixture {
  static void put(std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    std::size_t i = 0;
    for (std::uint8_t b : bytes) sim_image[at + i++] = b;
  }
  static void text(std::size_t at, std::size_t field, const char* s) {
    std::memset(sim_image.data() + at, 0, field);
    std::memcpy(sim_image.data() + at, s, std::strlen(s));
  }
  static void imsi(const char* digits) {
    sim_image[sim_field::IMSI] = 8;
    std::memcpy(sim_image.data() + sim_field::IMSI + 1, digits, 8);
  }
  static void preferred(const std::vector<PlmnCode>& list) {
    std::memset(sim_image.data() + sim_field::PLMN_LIST, 0xFF, 24);
    for (std::size_t i = 0; i < list.size(); ++i)
      std::memcpy(sim_image.data() + sim_field::PLMN_LIST + 3 * i, list[i].data(), 3);
    sim_image[sim_field::SIZES] = static_cast<std::uint8_t>(list.size());
  }
  // Home 234-15, SIM operator name "Orvel Net" offered (sizes byte 6), no preferred networks.
  static void one_line() {
    sim_image_reset();
    sim_info_reset();
    put(sim_field::HPLMN, {0x32, 0xF4, 0x51});
    sim_image[sim_field::SIZES + 6] = 0x14;
    text(sim_field::OPERATOR, sim_field::OPERATOR_LENGTH, "Orvel Net");
    imsi("23415123");
    preferred({});
  }
};

inline std::string narrow(const Ucs2Char* s) {
  std::string out;
  for (std::size_t i = 0; s != nullptr && s[i] != 0; ++i) out += static_cast<char>(s[i] < 128 ? s[i] : '?');
  return out;
}

}  // namespace network_test
