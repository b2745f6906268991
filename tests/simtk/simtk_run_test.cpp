// The SIM toolkit in the whole emulator: GSM 11.14 commands fed through Z7K4_SIMTK after SIM
// ready, the screens driven with the remote user interface's keys, and the terminal
// responses as the trace log shows them (the bytes the SIM would receive).
#include <thread>

#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_SELECT = 25, KEY_1 = 1, KEY_2 = 2;

// SET UP MENU "Menu" with one item "On".
constexpr const char* kSetupMenu = "D0 14 81 03 01 25 00 82 02 81 82 85 04 4D 65 6E 75 8F 03 01 4F 6E\n";

class SimtkRun : public remote_screen::RemoteScreen {
 protected:
  virtual std::string commands() const = 0;
  std::string settings() const override { return "TraceFilter=simtk,simp_\nTraceLog=1\n"; }
  void SetUp() override {
    const auto file = emu_.dir() / "simtk.txt";
    std::ofstream(file) << commands();
    emu_.set_env("Z7K4_SIMTK", file.string());
    RemoteScreen::SetUp();
  }
  std::string trace() const { return remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log"); }
  // Waits until the trace log holds text.
  ::testing::AssertionResult traced(const std::string& text) {
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      if (trace().find(text) != std::string::npos) return ::testing::AssertionSuccess();
      receive(200ms);
    }
    return ::testing::AssertionFailure() << "not traced: " << text << "\n" << trace();
  }
  // A key pressed and released as a person would.
  void tap(std::uint8_t k) {
    std::string err;
    ASSERT_TRUE(peer_.press(k, &err)) << err;
    for (auto until = std::chrono::steady_clock::now() + 300ms; std::chrono::steady_clock::now() < until;) receive(50ms);
    ASSERT_TRUE(peer_.release(k, &err)) << err;
    for (auto until = std::chrono::steady_clock::now() + 300ms; std::chrono::steady_clock::now() < until;) receive(50ms);
  }
};

class DisplayTextRun : public SimtkRun {
  std::string commands() const override {
    // DISPLAY TEXT "Hi" of high priority that clears itself after a delay.
    return std::string(kSetupMenu) + "D0 0E 81 03 01 21 01 82 02 81 02 8D 03 04 48 69\n";
  }
};

TEST_F(DisplayTextRun, TheMenuIsAnsweredAndTheTextClearsWithSuccess) {
  ASSERT_TRUE(phone_up());
  EXPECT_TRUE(traced("simp_setup_menu_status"));
  // Result 0x00 for command 1 of type 0x21, qualifier 0x01, from the handset to the SIM.
  EXPECT_TRUE(traced("simtk_terminal_response: 810301210182028281830100\n"));
}

class GetInputRun : public SimtkRun {
  std::string commands() const override {
    // GET INPUT "No", digits, 1 to 4 of them, unpacked.
    return std::string(kSetupMenu) + "D0 12 81 03 01 23 00 82 02 81 82 8D 03 04 4E 6F 91 02 01 04\n";
  }
};

TEST_F(GetInputRun, TheTypedDigitsAreInTheResponse) {
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(traced("simp_setup_menu_status"));
  // Time for the input to open after the menu's answer.
  for (auto until = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < until;) receive(100ms);
  tap(KEY_1);
  tap(KEY_2);
  tap(KEY_SELECT);
  // Result 0x00 and the text string "12" in the 8-bit alphabet.
  EXPECT_TRUE(traced("simtk_terminal_response: 810301230082028281830100" "8D03043132\n"));
}

}  // namespace

namespace {

class MenuRun : public SimtkRun {
  std::string commands() const override { return kSetupMenu; }
};

TEST_F(MenuRun, TheSimMenuFromTheMainMenuSelectsItsItem) {
  constexpr std::uint8_t KEY_UP = 24;
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(traced("simp_setup_menu_status"));
  tap(KEY_SELECT);  // the main menu
  tap(KEY_UP);      // its last entry, the SIM's
  tap(KEY_SELECT);  // the SIM's list
  tap(KEY_SELECT);  // its item
  EXPECT_TRUE(traced("simp_menu_selection: 1\n"));
}

}  // namespace

namespace {

// One item named like the menu: the SIM services entry chooses it at once; a record whose
// text length passes its end after it is answered 0x32.
class DirectItemRun : public SimtkRun {
  std::string commands() const override {
    return "D0 16 81 03 01 25 00 82 02 81 82 85 04 4D 65 6E 75 8F 05 07 4D 65 6E 75\n"
           "D0 0D 81 03 02 21 00 82 02 81 02 8D 40 04 78\n";
  }
};

TEST_F(DirectItemRun, TheOnlyItemIsChosenAndAHostileRecordAnswered) {
  constexpr std::uint8_t KEY_UP = 24;
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(traced("simp_setup_menu_status"));
  tap(KEY_SELECT);
  tap(KEY_UP);
  tap(KEY_SELECT);
  EXPECT_TRUE(traced("simp_menu_selection: 7\n"));
  EXPECT_TRUE(traced("simtk_terminal_response: 810302210082028281830132\n"));
}

class SendSsRun : public SimtkRun {
  std::string commands() const override {
    // SEND SS "*#21#": the interrogation of unconditional forwarding.
    return std::string(kSetupMenu) + "D0 0F 81 03 01 11 00 82 02 81 83 89 04 81 BA 12 FB\n";
  }
};

TEST_F(SendSsRun, TheNetworksResultIsTheTerminalResponse) {
  ASSERT_TRUE(phone_up());
  // Result 0x00 with the network's operation, interrogateSS (14).
  EXPECT_TRUE(traced("simtk_terminal_response: 8103011100820282818302000E\n"));
}

class SendUssdRun : public SimtkRun {
  std::string commands() const override {
    // SEND USSD "*100#" packed in the default alphabet (coding scheme 0x0F).
    return std::string(kSetupMenu) + "D0 11 81 03 01 12 00 82 02 81 83 8A 06 0F AA 18 0C 36 02\n";
  }
};

TEST_F(SendUssdRun, TheNetworksSilenceEndsAsNetworkUnable) {
  ASSERT_TRUE(phone_up());
  // The simulated network leaves USSD unanswered: the SS module's 30-second limit gives 0x21
  // with no specific cause.
  EXPECT_TRUE(traced("simtk_terminal_response: 81030112008202828183022100\n"));
}

}  // namespace
