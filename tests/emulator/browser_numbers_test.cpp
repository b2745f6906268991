// A card's telephone numbers called from the browser in the whole emulator: the Options list's
// "Use number" offers the numbers found in the card's texts, and the one confirmed ends the WAP
// session, closes the browser and becomes a call: the calling screen with that number and a
// request to the call control task. Pages come from the WSP fake (Z7K4_WSP_FAKE), the deck
// compiled by Debian's xml2wbxml; frames by tools/images/browser_frames.py and calls_frames.py.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_DOWN = 23, KEY_SOFT_LEFT = 25, KEY_9 = 9;

// Two numbers, one written with a hyphen and a space, and a link to hold the focus.
constexpr const char* kNumbersDeck = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="call" title="Call">
<p>Call 504-111 222</p>
<p>or 123 456</p>
<p><a href="#call">Again</a></p>
</card>
</wml>
)";

class BrowserNumbers : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "BrowserStartHost=fake.host\nTraceFilter=ALL\nTraceLog=1\n"; }
  void SetUp() override {
    const std::filesystem::path decks = emu_.dir() / "decks";
    std::filesystem::create_directories(decks);
    const std::filesystem::path wml = decks / "main.wml";
    std::ofstream(wml) << kNumbersDeck;
    const std::string cmd = std::string(Z7K4_XML2WBXML) + " -o " + (decks / "main.wmlc").string() + " " +
                            wml.string() + " > " + (decks / "main.log").string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << remote_screen::read_file(decks / "main.log");
    std::ofstream(decks / "main.wmlc.hdr") << "status 20\ntype 14\n";
    emu_.set_env("Z7K4_WSP_FAKE", decks.string());
    RemoteScreen::SetUp();
  }
  void TearDown() override { end_in_order(); }
};

TEST_F(BrowserNumbers, ANumberChosenFromTheCardIsCalled) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  // Registered first, so the call finds the network.
  ASSERT_TRUE(trace_grows("Function=ServStateInterrupt", 0)) << "no registration";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "menu_main_1"));
  ASSERT_TRUE(key(KEY_9, "menu_main_9"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  ASSERT_TRUE(frame_becomes("browser_numbers_card")) << emu_.output();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open")) << "the Options list, its select entry marked";
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(tap(KEY_DOWN));
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_TRUE(key(KEY_DOWN, "browser_options_use_number"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_numbers_list")) << "both numbers, without their separators";
  const std::string cc = "Message read: Name=CCMailbox";
  const std::size_t cc_before = trace_count(cc);
  // OK: the session is ended, the browser closes and the first number is dialled.
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  EXPECT_TRUE(frame_becomes("calling_504111222")) << emu_.output();
  EXPECT_TRUE(trace_grows(cc, cc_before)) << "the call control task got no request";
}

}  // namespace
