// Cell broadcast in the whole emulator: pages brought through the SMS test ports (an SMS test
// file of tests/fixtures written to the cell-broadcast port) reach the handset as the radio's.
// The handset starts as a user left it: topic 50 "News" received and reception on (the topic
// menus have no entry in the handset's menus, so the saved settings are written between two
// runs, once the first run has made the SIM the known one). A page of that topic shows the
// new-message note, whose Show opens the reader on its text; a topic not received, and pages
// without network service, show nothing.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_report.h"
#include "platform/servers/sim/sim_image.h"
#include "tests/emulator/remote_screen.h"
#include "tests/emulator/sim_file.h"

namespace {

using namespace std::chrono_literals;
constexpr std::uint8_t KEY_SOFT_LEFT = 25;

class CellBroadcastRun : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  void SetUp() override {
    PhoneHeapCreate();
    pmm_report_set([](const char*) {}, [](const char*) {});
    sms_test_ports_use();
    emu_.set_env("SMS_TEST_FILES", Z7K4_FIXTURES_DIR);
    RemoteScreen::SetUp();
  }
  void TearDown() override {
    RemoteScreen::TearDown();
    pmm_report_set(nullptr, nullptr);
    PhoneHeapDestroy();
  }

  // Once the first run shows `first_screen`, it ends; its EEPROM gets the cell-broadcast
  // settings and the handset starts again on it.
  ::testing::AssertionResult restart_with_topic(const std::string& first_screen) {
    if (auto shown = frame_becomes(first_screen); !shown) return shown;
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
    const std::uint16_t mode = 1, languages = 1;  // topics on; every language
    std::array<std::uint8_t, 65> topics{};        // five entries of name (10) and number (3)
    std::memcpy(topics.data(), "News", 4);
    std::memcpy(topics.data() + 10, "050", 3);
    const std::uint8_t received = 0x01;
    if (!ee_var_write(&mode, sizeof mode, 1856) || !ee_var_write(topics.data(), topics.size(), 1864) ||
        !ee_var_write(&languages, sizeof languages, 1865) || !ee_var_write(&received, 1, 1866) ||
        !flash_pages_save())
      return ::testing::AssertionFailure() << "the settings were not saved";
    if (!emu_.start(args_)) return ::testing::AssertionFailure() << "no second start; " << emu_.output();
    return ::testing::AssertionSuccess();
  }
  // The test port handler reads the file and hands its page on (the trace shows it read).
  ::testing::AssertionResult page(const std::string& file) {
    return sms_test_file_read("SMS_CB_MESSAGE_STR", file);
  }
  // No frame shows the golden picture for the time.
  ::testing::AssertionResult never_shows(const std::string& name, std::chrono::milliseconds time) {
    const std::string golden = remote_screen::golden_pixels(name);
    if (golden.empty()) return ::testing::AssertionFailure() << "no golden frame " << name;
    for (auto until = std::chrono::steady_clock::now() + time; std::chrono::steady_clock::now() < until;)
      if (auto r = receive(200ms); r && r->kind == Record::kFrame &&
                                   remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)) == golden)
        return ::testing::AssertionFailure() << "the screen showed " << name;
    return ::testing::AssertionSuccess();
  }
};

TEST_F(CellBroadcastRun, APageOfAReceivedTopicShowsTheNoteAndTheReaderItsText) {
  ASSERT_TRUE(restart_with_topic("first_screen"));
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(phone_up());
  // Topic 77 is not received: its page is dropped.
  ASSERT_TRUE(page("cb_sport_page.txt"));
  EXPECT_TRUE(never_shows("cb_area_message_note", 3s));
  ASSERT_TRUE(page("cb_news_page.txt"));
  ASSERT_TRUE(frame_becomes("cb_area_message_note"));
  // Show: the reader on the message, its topic's name as the title.
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "cb_reader_news"));
}

class CellBroadcastNoService : public CellBroadcastRun {
 protected:
  void SetUp() override {
    SimImage image = sim_default_image();
    for (std::size_t i = 0; i < 3; ++i) image[sim_field::HPLMN + i] = 0xFF;
    sim_file::write(emu_.dir(), image);
    CellBroadcastRun::SetUp();
  }
};

TEST_F(CellBroadcastNoService, PagesWithoutNetworkServiceShowNothing) {
  ASSERT_TRUE(restart_with_topic("idle_no_service"));
  ASSERT_TRUE(frame_becomes("idle_no_service"));
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(page("cb_news_page.txt"));
  EXPECT_TRUE(never_shows("cb_area_message_note", 4s));
}

}  // namespace
