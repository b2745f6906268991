// The SIM toolkit while the browser shows a card (pages from the WSP fake): a DISPLAY TEXT and
// a GET INPUT that the SIM sends then go to the browser session, which starts their screens
// over the browser; once answered, the card comes back. The commands are appended to the
// Z7K4_SIMTK file only after the card is up, as a SIM sends them whenever it likes. The screens
// are the goldens tools/images/simtk_frames.py composes, the card the one browser_frames.py
// composes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "tests/emulator/remote_screen.h"
#include "tests/emulator/start_deck.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_1 = 1, KEY_2 = 2, KEY_9 = 9, KEY_SOFT_LEFT = 25;

class BrowserSimtk : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override {
    return "BrowserStartHost=fake.host\nTraceFilter=simtk,BrowserSession\nTraceLog=1\n";
  }
  void SetUp() override {
    const std::filesystem::path decks = emu_.dir() / "decks";
    std::filesystem::create_directories(decks);
    std::ofstream(decks / "main.wml") << start_deck::kCards;
    const std::string cmd = std::string(Z7K4_XML2WBXML) + " -o " + (decks / "main.wmlc").string() + " " +
                            (decks / "main.wml").string() + " > " + (decks / "xml2wbxml.log").string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << remote_screen::read_file(decks / "xml2wbxml.log");
    std::ofstream(decks / "main.wmlc.hdr") << "status 20\ntype 14\n";
    emu_.set_env("Z7K4_WSP_FAKE", decks.string());
    feed_ = emu_.dir() / "simtk.txt";
    std::ofstream(feed_) << "# nothing until the browser shows its card\n";
    emu_.set_env("Z7K4_SIMTK", feed_.string());
    RemoteScreen::SetUp();
  }
  void TearDown() override { end_in_order(); }
  ::testing::AssertionResult open_card() {
    if (auto f = frame_becomes("first_screen"); !f) return f;
    if (auto k = key(KEY_SOFT_LEFT, "menu_main_1"); !k) return k;
    if (auto k = key(KEY_9, "menu_main_9"); !k) return k;
    if (auto t = tap(KEY_SOFT_LEFT); !t) return t;  // held, it would repeat into the card
    return frame_becomes("browser_card_one_1");
  }
  // The SIM sends a command: a line appended to the feed.
  void sim_sends(const std::string& hex) { std::ofstream(feed_, std::ios::app) << hex << "\n"; }
  bool output_shows(const std::string& what) const {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      if (emu_.output().find(what) != std::string::npos) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
  std::filesystem::path feed_;
};

TEST_F(BrowserSimtk, TheSimsTextAndInputShowOverTheCardAndTheCardComesBack) {
  ASSERT_TRUE(open_card()) << emu_.output();
  // A line that is no command is reported by its number in the file and sends nothing.
  sim_sends("D0 0E 81 XY");
  ASSERT_TRUE(output_shows("Z7K4_SIMTK: " + feed_.string() + " line 2 is not a command in hexadecimal"))
      << emu_.output();
  EXPECT_EQ(trace_count("simtk_terminal_response"), 0u);

  // DISPLAY TEXT "Hi" that waits for the user: the message window, cleared by the left softkey.
  sim_sends("D0 0E 81 03 01 21 80 82 02 81 02 8D 03 04 48 69");
  ASSERT_TRUE(frame_becomes("simtk_display_text_kept")) << "the text over the browser";
  EXPECT_EQ(trace_count("BrowserSession: the browser ended"), 0u);
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  EXPECT_TRUE(trace_reaches("simtk_terminal_response: 810301218082028281830100\n", 1)) << "answered 0x00";
  ASSERT_TRUE(frame_becomes("browser_card_one_1")) << "the card again once the text is answered";

  // GET INPUT "No": digits, 1 to 4 of them, unpacked. The digits typed come back to the SIM.
  sim_sends("D0 12 81 03 01 23 00 82 02 81 82 8D 03 04 4E 6F 91 02 01 04");
  ASSERT_TRUE(frame_becomes("simtk_get_input_prompt")) << "the prompt over the browser";
  ASSERT_TRUE(key(KEY_1, "simtk_get_input_1"));
  ASSERT_TRUE(key(KEY_2, "simtk_get_input_12"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  EXPECT_TRUE(trace_reaches("simtk_terminal_response: 810301230082028281830100" "8D03043132\n", 1))
      << "answered 0x00 with \"12\" in the 8-bit alphabet";
  ASSERT_TRUE(frame_becomes("browser_card_one_1")) << "the card again once the input is answered";
  EXPECT_EQ(trace_count("BrowserSession: the browser ended"), 0u) << "the browser stayed all along";
}

}  // namespace
