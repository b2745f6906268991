// A service indication in the whole emulator: the WSP fake (Z7K4_WSP_FAKE) pushes the files of
// its folder's push sub-folder after start-up, here one SI compiled by Debian's xml2wbxml; the
// idle screen's soft note answers through the shortcut application, and the inbox list reaches
// the remote user interface as the frame tools/images/browser_frames.py composes.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_SOFT_LEFT = 25;

constexpr const char* kIndication = R"(<?xml version="1.0"?>
<!DOCTYPE si PUBLIC "-//WAPFORUM//DTD SI 1.0//EN" "http://www.wapforum.org/DTD/si.dtd">
<si><indication href="http://fake.host/weather.wmlc" si-id="w1">Weather</indication></si>
)";

class ServiceInbox : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceLog=1\n"; }
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_ / "push");
    const std::filesystem::path xml = decks_ / "si.xml";
    std::ofstream(xml) << kIndication;
    const std::string cmd = std::string(Z7K4_XML2WBXML) + " -o " + (decks_ / "push" / "1-weather").string() + " " +
                            xml.string() + " > " + (decks_ / "si.log").string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << remote_screen::read_file(decks_ / "si.log");
    emu_.set_env("Z7K4_WSP_FAKE", decks_.string());
    RemoteScreen::SetUp();
  }
  void TearDown() override {
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
    if (HasFailure()) std::cerr << remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
  }
  // The idle screen's field-strength bar (the first screen's four columns at rows 9-16): the
  // greeting before it draws none.
  static bool idle_bar_shown(const std::string& p) {
    for (int y = 9; y <= 16; ++y)
      for (int x = 0; x < 4; ++x)
        if (p.size() != 96u * 65u || p[static_cast<std::size_t>(y * 96 + x)] != '1') return false;
    return true;
  }
  // Frames until one other than the idle screen shows and no other follows for a moment; the
  // greeting's frames before the idle screen do not count.
  ::testing::AssertionResult idle_changes() {
    const std::string idle =
        remote_screen::pixels_of(remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / "first_screen.pbm"));
    std::string shown;
    auto changed = std::chrono::steady_clock::now();
    for (auto until = changed + 60s; std::chrono::steady_clock::now() < until;) {
      if (auto r = receive(200ms); r && r->kind == Record::kFrame) {
        std::string p = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
        if (shown.empty() && !idle_bar_shown(p)) continue;
        if (p != shown) shown = std::move(p), changed = std::chrono::steady_clock::now();
        continue;
      }
      if (!shown.empty() && shown != idle && std::chrono::steady_clock::now() - changed > 800ms)
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the idle screen never showed anything else";
  }
  std::filesystem::path decks_;
};

// The pushed SI raises the idle soft note; its left key opens the inbox list with the item.
TEST_F(ServiceInbox, ThePushedIndicationsSoftNoteOpensTheInboxListWithItsText) {
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(idle_changes()) << "the soft note of the new service message";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "inbox_list_weather")) << emu_.output();
}

}  // namespace
