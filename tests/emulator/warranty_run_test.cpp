// The warranty screen in the whole emulator: its service code typed in idle opens it, and the
// purchase date typed there is in the production fields of the EEPROM the next power-on loads.
#include "tests/emulator/remote_screen.h"

#include <thread>
#include <vector>

#include "host/services/shell_files.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/flash.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_0 = 10, KEY_HASH = 11, KEY_STAR = 12, KEY_NEXT = 23, KEY_SELECT = 25;

class WarrantyRun : public remote_screen::RemoteScreen {
 protected:
  ::testing::AssertionResult keys(std::initializer_list<std::uint8_t> ks) {
    for (std::uint8_t k : ks) {
      if (!tap(k)) return ::testing::AssertionFailure() << "key " << int(k) << " not taken";
      std::this_thread::sleep_for(250ms);
    }
    return ::testing::AssertionSuccess();
  }
  // The production record's purchase-date field (EEPROM 292, eight digits low nibble first)
  // as the next power-on loads it from the page files.
  std::vector<int> stored_purchase_date() {
    ShellSetWorkingDirectory(emu_.dir().string());
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
    std::uint8_t field[4] = {};
    if (!ee_read(292, field, sizeof field)) return {};
    return {field[0], field[1], field[2], field[3]};
  }
};

TEST_F(WarrantyRun, ThePurchaseDateTypedOnTheWarrantyScreenIsKept) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(phone_up());
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(keys({KEY_STAR, KEY_HASH, 3, 1, 8, 4, 7, 1, 5, KEY_0}));
  std::this_thread::sleep_for(1s);
  // The third entry, the purchase date, and its editor: March 2005.
  ASSERT_TRUE(keys({KEY_NEXT, KEY_NEXT, KEY_SELECT}));
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(keys({KEY_0, 3, KEY_0, 5, KEY_SELECT}));
  std::this_thread::sleep_for(2s);
  std::string err;
  peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
  EXPECT_EQ(stored_purchase_date(), (std::vector<int>{0x30, 0x50, 0x00, 0x00})) << "\"0305\" and four zeros";
}

}  // namespace
