// The SIM toolkit's screens in the whole emulator, matched against frames that
// tools/images/simtk_frames.py composes: commands fed through Z7K4_SIMTK after SIM ready (a
// SET UP MENU "Menu" with the item "On", then a DISPLAY TEXT "Hi" that clears itself). The text
// shows as a note and is answered 0x00; the main menu's SIM entry then carries the SIM's title,
// and opening it lists the item, whose choice goes to the SIM. A GET INPUT shows its prompt
// until a digit is typed, then the digits in the number query, and answers them. A DISPLAY TEXT
// that waits for the user stays in the message window until the left softkey clears it.
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_SELECT = 25, KEY_UP = 24;

class SimtkScreens : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceFilter=simtk,simp_\nTraceLog=1\n"; }
  void SetUp() override {
    const auto file = emu_.dir() / "simtk.txt";
    std::ofstream(file) << "D0 14 81 03 01 25 00 82 02 81 82 85 04 4D 65 6E 75 8F 03 01 4F 6E\n"
                           "D0 0E 81 03 01 21 01 82 02 81 02 8D 03 04 48 69\n";
    emu_.set_env("Z7K4_SIMTK", file.string());
    RemoteScreen::SetUp();
  }
  bool traced(const std::string& text) { return trace_reaches(text, 1); }
};

TEST_F(SimtkScreens, TheTextTheMenuTitleAndItsListShow) {
  ASSERT_TRUE(frame_becomes("simtk_display_text_hi")) << emu_.output();
  // Result 0x00 for DISPLAY TEXT (type 0x21, qualifier 1: high priority) once the note has gone.
  ASSERT_TRUE(traced("simtk_terminal_response: 810301210182028281830100\n"));
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
  ASSERT_TRUE(key(KEY_UP, "simtk_main_menu_title")) << "the last entry, named by the SIM";
  ASSERT_TRUE(key(KEY_SELECT, "simtk_menu_list"));
  ASSERT_TRUE(tap(KEY_SELECT));
  EXPECT_TRUE(traced("simp_menu_selection: 1\n"));
}

}  // namespace

namespace {

class SimtkInputScreens : public SimtkScreens {
 protected:
  void SetUp() override {
    const auto file = emu_.dir() / "simtk.txt";
    // SET UP MENU as above, then GET INPUT "No": digits, 1 to 4 of them, unpacked.
    std::ofstream(file) << "D0 14 81 03 01 25 00 82 02 81 82 85 04 4D 65 6E 75 8F 03 01 4F 6E\n"
                           "D0 12 81 03 01 23 00 82 02 81 82 8D 03 04 4E 6F 91 02 01 04\n";
    emu_.set_env("Z7K4_SIMTK", file.string());
    RemoteScreen::SetUp();
  }
};

TEST_F(SimtkInputScreens, ThePromptGivesWayToTheTypedDigits) {
  constexpr std::uint8_t KEY_1 = 1, KEY_2 = 2;
  ASSERT_TRUE(frame_becomes("simtk_get_input_prompt")) << emu_.output();
  ASSERT_TRUE(key(KEY_1, "simtk_get_input_1"));
  ASSERT_TRUE(key(KEY_2, "simtk_get_input_12"));
  ASSERT_TRUE(tap(KEY_SELECT));
  // Result 0x00 and the text string "12" in the 8-bit alphabet.
  EXPECT_TRUE(traced("simtk_terminal_response: 810301230082028281830100" "8D03043132\n"));
}

}  // namespace

namespace {

class SimtkMessageScreens : public SimtkScreens {
 protected:
  void SetUp() override {
    const auto file = emu_.dir() / "simtk.txt";
    // SET UP MENU as above, then DISPLAY TEXT "Hi" that waits for the user to clear it.
    std::ofstream(file) << "D0 14 81 03 01 25 00 82 02 81 82 85 04 4D 65 6E 75 8F 03 01 4F 6E\n"
                           "D0 0E 81 03 01 21 80 82 02 81 02 8D 03 04 48 69\n";
    emu_.set_env("Z7K4_SIMTK", file.string());
    RemoteScreen::SetUp();
  }
};

TEST_F(SimtkMessageScreens, TheTextWaitsInTheMessageWindowUntilCleared) {
  ASSERT_TRUE(frame_becomes("simtk_display_text_kept")) << emu_.output();
  ASSERT_TRUE(tap(KEY_SELECT));
  EXPECT_TRUE(traced("simtk_terminal_response: 810301218082028281830100\n"));
}

}  // namespace
