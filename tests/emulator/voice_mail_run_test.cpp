// Voice-mail waiting indications in the whole emulator, on the default SIM's two lines: SMS
// test files of tests/fixtures (line indications, an SMS_MT_STR each) reach the handset as the
// radio's through the SMS test ports. Line 1 waiting shows its soft note and the line-1 icon in
// the idle status line; line 2 waiting as well gives the icon of both lines; line 1 no longer
// waiting leaves line 2's note and icon. Every frame is composed by
// tools/images/voice_mail_frames.py.
//
// The SIM is the default one with voice mail allowed in both lines' profiles (byte 16 bit
// 0x40). A fresh EEPROM's phone feature record reads erased, which hides the SIM's line
// services, so the handset starts a second time on a record of zeros.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_report.h"
#include "platform/servers/sim/sim_image.h"
#include "tests/emulator/remote_screen.h"
#include "tests/emulator/sim_file.h"

namespace {

using namespace std::chrono_literals;

class VoiceMailRun : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  void SetUp() override {
    PhoneHeapCreate();
    pmm_report_set([](const char*) {}, [](const char*) {});
    SimImage image = sim_default_image();
    constexpr std::size_t kProfileVoiceMailByte = 16;
    constexpr std::uint8_t kVoiceMail = 0x40;
    for (std::size_t profile : {sim_field::LINE1_PROFILE, sim_field::LINE2_PROFILE})
      image[profile + kProfileVoiceMailByte] |= kVoiceMail;
    sim_file::write(emu_.dir(), image);
    sms_test_ports_use();
    emu_.set_env("SMS_TEST_FILES", Z7K4_FIXTURES_DIR);
    RemoteScreen::SetUp();
  }
  void TearDown() override {
    RemoteScreen::TearDown();
    pmm_report_set(nullptr, nullptr);
    PhoneHeapDestroy();
  }
  // The first run's EEPROM gets a phone feature record of zeros (EEPROM address 336), and the
  // handset starts again on it.
  ::testing::AssertionResult restart_with_features() {
    if (auto shown = frame_becomes("first_screen"); !shown) return shown;
    if (auto up = phone_up(); !up) return up;
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    if (const int rc = emu_.wait_exit(60s); rc != 0)
      return ::testing::AssertionFailure() << "the first run ended with " << rc << "; " << emu_.output();
    phone_up_ = false;
    while (peer_.receive(0ms)) {
    }
    ShellSetWorkingDirectory(emu_.dir().string());
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
    constexpr std::uint16_t kFeatureRecord = 336;
    const std::uint8_t zeros[4] = {};
    if (!ee_write(kFeatureRecord, zeros, sizeof zeros) || !flash_pages_save())
      return ::testing::AssertionFailure() << "the feature record was not saved";
    if (!emu_.start(args_)) return ::testing::AssertionFailure() << "no second start; " << emu_.output();
    return ::testing::AssertionSuccess();
  }
  // The port's handler reads the file whole and hands the record on (the trace shows it read).
  ::testing::AssertionResult indication(const std::string& file) {
    return sms_test_file_read("SMS_MT_STR", file);
  }
};

TEST_F(VoiceMailRun, EachLineLightsItsIconAndClearingLineOneLeavesLineTwo) {
  ASSERT_TRUE(restart_with_features());
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(indication("vm_line1_on.txt"));
  ASSERT_TRUE(frame_becomes("vm_line1_soft_note"));
  // Line 1's note stays in front of line 2's; the icon is that of both lines.
  ASSERT_TRUE(indication("vm_line2_on.txt"));
  ASSERT_TRUE(frame_becomes("vm_both_soft_note"));
  // Line 1's state off clears its note and its line: line 2's note and icon are left.
  ASSERT_TRUE(indication("vm_line1_off.txt"));
  EXPECT_TRUE(frame_becomes("vm_line2_soft_note"));
}

}  // namespace
