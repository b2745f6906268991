// The Java menu's download entry in the whole emulator with a download page in the browser
// settings ("DownloadPage"): the launcher opens it in the browser, whose pages come from the
// WSP fake. With the clock never set (Z7K4_CLOCK_UNSET) the launcher first says so (a note
// composed by tools/images/java_menu_frames.py) and opens the time setting, whose query and
// prompt tools/images/clock_frames.py composes; the page opens once the user has set the time.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/emulator/download_steps.h"
#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_1 = 1, KEY_2 = 2, KEY_3 = 3, KEY_0 = 10, KEY_DOWN = 23, KEY_UP = 24, KEY_SELECT = 25;
constexpr const char* kPage = "http://fake.host/get.wmlc";

class DownloadPageRun : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override {
    return std::string("BrowserStartHost=fake.host\nDownloadPage=") + kPage +
           "\nTraceFilter=HW_KBD_INTERRUPTS_ENABLED,BrowserSession\nTraceLog=1\n";
  }
  void start(bool clock_set) {
    const std::filesystem::path decks = emu_.dir() / "decks";
    std::filesystem::create_directories(decks);
    std::ofstream(decks / "get.wml") << download_steps::kDownloadDeck;
    const std::string cmd = std::string(Z7K4_XML2WBXML) + " -o " + (decks / "get.wmlc").string() + " " +
                            (decks / "get.wml").string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "xml2wbxml failed";
    std::ofstream(decks / "get.wmlc.hdr") << "status 20\ntype 14\n";
    emu_.set_env("Z7K4_WSP_FAKE", decks.string());
    if (!clock_set) emu_.set_env("Z7K4_CLOCK_UNSET", "1");
    RemoteScreen::SetUp();
  }
  void SetUp() override {}
  // The main menu's Java entry, then its third entry (Download).
  void open_download_entry() {
    ASSERT_TRUE(frame_becomes("first_screen"));
    ASSERT_TRUE(trace_reaches("HW_KBD_INTERRUPTS_ENABLED", 1)) << "the keyboard never reached the UI";
    ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
    ASSERT_TRUE(key(KEY_UP, "menu_main_9"));
    ASSERT_TRUE(key(KEY_UP, "menu_main_8"));
    ASSERT_TRUE(key(KEY_SELECT, "java_menu_1"));
    ASSERT_TRUE(key_leaves(KEY_DOWN, "java_menu_1")) << "the download entry";
    std::this_thread::sleep_for(300ms);
  }
  bool page_fetched() const {
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
      if (emu_.output().find(std::string("url ") + kPage + " ") != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
};

TEST_F(DownloadPageRun, WithTheClockSetTheEntryOpensTheDownloadPage) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  ASSERT_NO_FATAL_FAILURE(open_download_entry());
  ASSERT_TRUE(key(KEY_SELECT, "browser_download_card")) << emu_.output();
  EXPECT_TRUE(page_fetched()) << emu_.output();
  EXPECT_TRUE(trace_reaches("BrowserSession: open the page given", 1));
  EXPECT_EQ(trace_count("BrowserSession: open the start page"), 0u);
}

TEST_F(DownloadPageRun, WithTheClockNotSetTheTimeIsAskedForFirst) {
  ASSERT_NO_FATAL_FAILURE(start(false));
  ASSERT_NO_FATAL_FAILURE(open_download_entry());
  ASSERT_TRUE(key(KEY_SELECT, "java_download_clock_note"));
  EXPECT_EQ(emu_.output().find(std::string("url ") + kPage), std::string::npos) << "no page before the time is set";
  // The time setting follows the note: the time query on the unset clock's template, its prompt
  // in the corner of the number box. 12:30 typed and accepted sets the clock, and only then the
  // launcher opens the page.
  ASSERT_TRUE(frame_becomes("time_setting_clock_unset")) << "the time setting after the note";
  for (std::uint8_t k : {KEY_1, KEY_2, KEY_3, KEY_0}) ASSERT_TRUE(tap(k));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(emu_.output().find(std::string("url ") + kPage), std::string::npos) << "no page before the time is set";
  ASSERT_TRUE(tap(KEY_SELECT));
  // A clock never set asks for the date next; its offer (1 January 2002) accepted.
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(emu_.output().find(std::string("url ") + kPage), std::string::npos) << "no page before the date is set";
  ASSERT_TRUE(tap(KEY_SELECT));
  EXPECT_TRUE(page_fetched()) << emu_.output();
  EXPECT_TRUE(frame_becomes("browser_download_card"));
}

}  // namespace
