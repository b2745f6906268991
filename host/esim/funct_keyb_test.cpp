#include "host/esim/funct_keyb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/esim/esim_build.h"
#include "host/esim/esim_config.h"
#include "host/esim/esim_hw.h"
#include "host/esim/esim_startup.h"

namespace {
std::vector<std::string> g_calls;
std::uint16_t g_logo_count = 1;

std::string call_text(const char* name, std::uintptr_t a) { return std::string(name) + "(" + std::to_string(a) + ")"; }

class FunctKeybTest : public ::testing::Test {
 protected:
  void SetUp() override {
    esim_reset_all();
    esim_build(esim_handset_config());
    funct_keyb_reset();
    g_calls.clear();
    g_logo_count = 1;
    FunctKeybHooks h;
    h.phone_call = [](const char* name, std::uintptr_t a, std::uintptr_t b) -> std::uintptr_t {
      const std::string n = name;
      if (n == "pmm_record_count") {
        *reinterpret_cast<std::uint16_t*>(b) = g_logo_count;
        return 0;
      }
      if (n == "ui_nw_plmn_info_indication") {
        const auto* r = reinterpret_cast<const std::uint8_t*>(a);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%02X%02X%02X/%d", r[0], r[1], r[2], r[3]);
        g_calls.push_back(n + "(" + hex + ")");
        return 0;
      }
      if (n == "nw_signal_rssi_set") {
        g_calls.push_back(n + "(" + std::to_string(static_cast<std::intptr_t>(a)) + ")");
        return 0;
      }
      g_calls.push_back(call_text(name, a));
      return n == "sim_init_status_read" ? 1 : 0;
    };
    funct_keyb_hooks_set(h);
  }
  void TearDown() override {
    funct_keyb_hooks_set({});
    funct_keyb_reset();
    esim_reset_all();
  }
  static std::string press(int n) {
    funct_keyb_command(n);
    return funct_keyb_text();
  }
};

TEST_F(FunctKeybTest, ToggledStatesStartWhereTheHandsetStarts) {
  EXPECT_EQ(press(0), "Charger connected");
  EXPECT_EQ(press(1), "Charger removed");
  EXPECT_EQ(press(4), "HOOK OFF");
  EXPECT_EQ(press(4), "HOOK ON");
  EXPECT_EQ(press(27), "HOOK ON");
  EXPECT_EQ(press(29), "Purify API not active");
  EXPECT_EQ(press(27), "Purify API not active");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ui_acc_charger_connected_indication(1)",
                                               "ui_acc_charger_removed_indication(0)", "ui_acc_hook_off_indication(0)",
                                               "ui_acc_hook_on_indication(0)"}));
  EXPECT_EQ(press(40), "");
  EXPECT_EQ(press(15), "");
}

TEST_F(FunctKeybTest, CyclesOfUseModeSimStatusAndPin2) {
  std::vector<std::string> codes;
  for (int i = 0; i < 12; ++i) {
    press(12);
    codes.push_back(std::to_string(funct_keyb_sim_status_code()));
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"1", "114", "115", "103", "104", "116", "0", "117", "100", "101", "102",
                                             "105"}));
  std::vector<std::string> modes;
  g_calls.clear();
  for (int i = 0; i < 10; ++i) modes.push_back(press(2));
  EXPECT_EQ(modes[0], "Use mode = PORTABLE");
  EXPECT_EQ(modes[2], "Use mode = CAR VQD2, HOOK ON, IGN OFF");
  EXPECT_EQ(modes[6], "Use mode = CAR VQD1");
  EXPECT_EQ(modes[8], "Use mode = HEADSET");
  EXPECT_EQ(g_calls[3], "ui_acc_car_kit2_indication(0)");  // (hook 0, ignition 1)
  EXPECT_EQ(press(2), "Use mode = PORTABLE");              // back to 0
  std::vector<std::string> pin2;
  for (int i = 0; i < 5; ++i) pin2.push_back(press(11));
  EXPECT_EQ(pin2, (std::vector<std::string>{"SIM_INFO_PIN2_VERIFY_REQUIRED", "SIM_INFO_PIN2_VERIFY_OK",
                                            "SIM_INFO_PIN2_BLOCKED", "SIM_INFO_PIN2_PERM_BLOCKED", "SIM_INFO_NO_PIN2"}));
}

TEST_F(FunctKeybTest, CommandFourteenCallsTheSelectedSimAnswerWithTheStatusCode) {
  press(12);  // code 1
  for (int i = 0; i < 7; ++i) press(13);
  EXPECT_EQ(press(13), "ui_sim_pin2_change_status");
  for (int i = 0; i < 13; ++i) press(12);  // code 108
  ASSERT_EQ(funct_keyb_sim_status_code(), 108);
  g_calls.clear();
  EXPECT_EQ(press(14), "UI_SIM_PIN_CHANGE_OK ");  // previous text
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ui_sim_pin2_change_status(108)", "sim_pin2_state_set(2)"}));
}

TEST_F(FunctKeybTest, NetServiceScrollWalksTheLevelsAlternatingHomeAndRoaming) {
  for (int i = 0; i < 10; ++i) EXPECT_EQ(press(18), "Net Service Scroll");
  EXPECT_EQ(g_calls, (std::vector<std::string>{
                         "ui_nw_service_on_indication(0)", "ui_nw_roaming_off_indication(0)",
                         "ui_nw_plmn_info_indication(42F450/1)", "nw_signal_rssi_set(-95)", "nw_signal_rssi_set(-90)",
                         "nw_signal_rssi_set(-85)", "nw_signal_rssi_set(-80)", "ui_nw_service_off_indication(0)",
                         "ui_nw_roaming_off_indication(0)", "nw_signal_rssi_set(-101)",
                         "ui_nw_service_on_indication(0)", "ui_nw_roaming_on_indication(0)",
                         "ui_nw_plmn_info_indication(42F419/1)", "nw_signal_rssi_set(-95)", "nw_signal_rssi_set(-90)",
                         "nw_signal_rssi_set(-85)", "nw_signal_rssi_set(-80)", "ui_nw_service_off_indication(0)",
                         "ui_nw_roaming_off_indication(0)", "nw_signal_rssi_set(-101)"}));
}

TEST_F(FunctKeybTest, SimInitRunsTheSimInformationStartOnceAndSetsPhoneUp) {
  esim_startup_reset();
  funct_keyb_sim_init();
  funct_keyb_sim_init();
  EXPECT_TRUE(PhoneUp());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"sim_init_status_read(0)", "ui_sim_init_status(1)",
                                               "ui_sim_info_init_status(124)", "sim_info_numbers_init(0)",
                                               "sim_scm_init(0)", "ui_sim_scm_init_status(119)"}));
  // No operator-logo record even after the wait: the SIM start is not read.
  funct_keyb_reset();
  g_calls.clear();
  g_logo_count = 0;
  funct_keyb_command(8);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"op_logo_record_zero(137)"}));
  esim_startup_reset();
}
}  // namespace
