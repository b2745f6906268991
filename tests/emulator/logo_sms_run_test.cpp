// An operator logo by SMS in the whole emulator: python3-gammu builds the logo message for the
// default SIM's home network (234 15), which reaches the handset through the SMS test ports
// (an SMS_MT_STR test file). The received-logo soft note shows; its Options open the logo's
// options, whose Show draws the logo; Back and Save store it, and idle then shows the logo in
// the operator name's place. Every frame is composed by tools/images/logo_frames.py.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;
constexpr std::uint8_t KEY_SOFT_LEFT = 25, KEY_SOFT_RIGHT = 26, KEY_DOWN = 23;

class LogoSmsRun : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  void SetUp() override {
    sms_test_ports_use();
    RemoteScreen::SetUp();
  }
  // gammu's logo message as a test file, handed to the port, read whole.
  ::testing::AssertionResult logo_arrives() {
    const auto file = emu_.dir() / "logo_sms.txt";
    const std::string fixtures = Z7K4_FIXTURES_DIR;
    const std::string command = "timeout 120 " Z7K4_DEBIAN_PYTHON " '" + fixtures + "/../emulator/logo_sms_file.py' '" +
                                file.string() + "' '" + fixtures + "/operator_logo.pbm' '234 15' +4930123";
    if (std::system(command.c_str()) != 0) return ::testing::AssertionFailure() << "gammu made no logo: " << command;
    return sms_test_file_read("SMS_MT_STR", file.string());
  }
};

TEST_F(LogoSmsRun, AReceivedLogoIsShownSavedAndTakesTheNamesPlaceInIdle) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(logo_arrives());
  ASSERT_TRUE(frame_becomes("logo_received_soft_note"));
  // Options; the options' first entry shows the logo.
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "logo_received_soft_note"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "logo_view"));
  // Back to the options; the second entry saves.
  ASSERT_TRUE(key_leaves(KEY_SOFT_RIGHT, "logo_view"));
  ASSERT_TRUE(tap(KEY_DOWN));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "logo_saved_note"));
  EXPECT_TRUE(frame_becomes("idle_logo"));
}

}  // namespace
