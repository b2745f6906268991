// The SIM toolkit in the whole emulator: GSM 11.14 commands fed through Z7K4_SIMTK after SIM
// ready, the screens driven with the remote user interface's keys, and the terminal
// responses as the trace log shows them (the bytes the SIM would receive).
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/servers/sim/sim_image.h"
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
      pass(200ms);
    }
    return ::testing::AssertionFailure() << "not traced: " << text << "\n" << trace();
  }
  // A key pressed and released as a person would.
  void tap(std::uint8_t k) {
    std::string err;
    ASSERT_TRUE(peer_.press(k, &err)) << err;
    for (auto until = std::chrono::steady_clock::now() + 300ms; std::chrono::steady_clock::now() < until;) pass(50ms);
    ASSERT_TRUE(peer_.release(k, &err)) << err;
    for (auto until = std::chrono::steady_clock::now() + 300ms; std::chrono::steady_clock::now() < until;) pass(50ms);
  }
  // Waits for the next record, keeping the screen a frame shows: a screen that is drawn once
  // (the calling screen) may come while a key is still down or the trace is being read.
  void pass(std::chrono::milliseconds timeout) {
    if (auto r = receive(timeout); r && r->kind == Record::kFrame)
      shown_ = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
  }
  // The screen shows the golden frame: the last one already seen, or one that comes.
  ::testing::AssertionResult screen_is(const std::string& name) {
    if (!shown_.empty() && shown_ == remote_screen::golden_pixels(name)) return ::testing::AssertionSuccess();
    return frame_becomes(name);
  }
  std::string shown_;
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
  for (auto until = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < until;) pass(100ms);
  tap(KEY_1);
  tap(KEY_2);
  tap(KEY_SELECT);
  // Result 0x00 and the text string "12" in the 8-bit alphabet.
  EXPECT_TRUE(traced("simtk_terminal_response: 810301230082028281830100" "8D03043132\n"));
}

// '*' and '#' are a digit entry's characters too, as the digits are.
TEST_F(GetInputRun, StarAndHashAreTyped) {
  constexpr std::uint8_t KEY_HASH = 11, KEY_STAR = 12;
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(traced("simp_setup_menu_status"));
  for (auto until = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < until;) receive(100ms);
  tap(KEY_STAR);
  tap(KEY_HASH);
  tap(KEY_1);
  tap(KEY_SELECT);
  EXPECT_TRUE(traced("simtk_terminal_response: 810301230082028281830100" "8D0404" "2A2331\n"));
}

}  // namespace

namespace {

// A UCS2 GET INPUT whose default text is the euro sign, which the package's code page holds
// outside Latin-1, accepted as it stands.
class Ucs2GetInputRun : public SimtkRun {
  std::string commands() const override {
    return std::string(kSetupMenu) + "D0 17 81 03 01 23 03 82 02 81 82 8D 03 04 4E 6F 91 02 01 04 17 03 08 20 AC\n";
  }
};

TEST_F(Ucs2GetInputRun, TheDefaultTextComesBackInUcs2) {
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(traced("simp_setup_menu_status"));
  for (auto until = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < until;) receive(100ms);
  tap(KEY_SELECT);
  EXPECT_TRUE(traced("simtk_terminal_response: 810301230382028281830100" "8D030820AC\n"));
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

class SendSmsRun : public SimtkRun {
  std::string commands() const override {
    // SEND SMS with packing asked: "Test Message" in 8-bit data of class 0 to +012345678
    // through the service centre +112233445566778.
    return std::string(kSetupMenu) +
           "D0 2E 81 03 01 13 01 82 02 81 83 86 09 91 11 22 33 44 55 66 77 F8 "
           "8B 18 01 00 09 91 10 32 54 76 F8 40 F4 0C 54 65 73 74 20 4D 65 73 73 61 67 65\n";
  }

 protected:
  // The record of the first SMS file the network simulation wrote, without its signature.
  std::string sent_record() const {
    for (const auto& e : std::filesystem::directory_iterator(emu_.dir())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("sms", 0) == 0 && e.path().extension() == ".sms") {
        const std::string bytes = remote_screen::read_file(e.path());
        return bytes.size() >= 254 ? bytes.substr(bytes.size() - 254) : std::string();
      }
    }
    return {};
  }
};

TEST_F(SendSmsRun, TheNetworkSimulationReceivesThePackedMessage) {
  ASSERT_TRUE(phone_up());
  // The SMS server answers the SIM with success once the simulation acknowledges.
  ASSERT_TRUE(traced("simp_send_sms_status: 0, 0\n"));
  const std::string r = sent_record();
  ASSERT_EQ(r.size(), 254u);
  auto at = [&r](std::size_t from, std::size_t n) { return std::vector<std::uint8_t>(r.begin() + from, r.begin() + from + n); };
  using B = std::vector<std::uint8_t>;
  EXPECT_EQ(at(3, 11), (B{0x09, 0x91, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xF8, 0x00}));  // service centre
  EXPECT_EQ(at(15, 4), (B{0x01, 0x40, 0xF0, 0x0C}));  // first octet, PID, packed coding, 12 septets
  EXPECT_EQ(at(19, 7), (B{0x09, 0x91, 0x10, 0x32, 0x54, 0x76, 0xF8}));  // destination
  // "Test Message" packed, as the standard's example gives it.
  EXPECT_EQ(at(38, 12), (B{0xD4, 0xF2, 0x9C, 0x0E, 0x6A, 0x96, 0xE7, 0xF3, 0xF0, 0xB9, 0x0C, 0x00}));
}

// The same message with no centre in the command: the SMS server's default set gives it.
class SendSmsDefaultCentreRun : public SendSmsRun {
  std::string commands() const override {
    return std::string(kSetupMenu) +
           "D0 23 81 03 01 13 01 82 02 81 83 "
           "8B 18 01 00 09 91 10 32 54 76 F8 40 F4 0C 54 65 73 74 20 4D 65 73 73 61 67 65\n";
  }
};

TEST_F(SendSmsDefaultCentreRun, TheDefaultSetsCentreIsSentWith) {
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(traced("simp_send_sms_status: 0, 0\n"));
  const std::string r = sent_record();
  ASSERT_EQ(r.size(), 254u);
  // The SIM's parameter set keeps the centre as text: its digits, swapped in pairs, with the
  // international type.
  const SimImage sim = sim_default_image();
  std::string digits;
  for (std::size_t i = sim_field::SMS_PARAMS + 15; i < sim_field::SMS_PARAMS + 27 && sim[i] != 0; ++i)
    if (sim[i] >= '0' && sim[i] <= '9') digits.push_back(static_cast<char>(sim[i]));
  ASSERT_FALSE(digits.empty()) << "the default SIM has a centre";
  std::vector<std::uint8_t> want = {static_cast<std::uint8_t>(1 + (digits.size() + 1) / 2), 0x91};
  for (std::size_t i = 0; i < digits.size(); i += 2)
    want.push_back(static_cast<std::uint8_t>((digits[i] - '0') | (i + 1 < digits.size() ? (digits[i + 1] - '0') << 4 : 0xF0)));
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin() + 3, r.begin() + 3 + static_cast<std::ptrdiff_t>(want.size())), want);
}

}  // namespace

namespace {

// SET UP CALL to partner 2 ("555222", no alpha, no redial): nothing is answered while the
// confirmation waits; accepting it shows the calling screen, and the partner's answer is the
// SIM's success. A DISPLAY TEXT the user clears comes first: the call needs network service,
// which the handset has only some time after SIM ready.
class SetUpCallRun : public SimtkRun {
 protected:
  std::string commands() const override {
    return std::string(kSetupMenu) + "D0 0E 81 03 01 21 81 82 02 81 02 8D 03 04 48 69\n" +
           "D0 0F 81 03 02 10 00 82 02 81 83 86 04 81 55 25 22\n";
  }
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  void SetUp() override {
    buttons_ = emu_.dir() / "partner_buttons";
    emu_.set_env("Z7K4_PARTNER_BUTTONS", buttons_.string());
    SimtkRun::SetUp();
  }
  void press_partner() const { std::ofstream(buttons_, std::ios::app) << "2\n"; }
  static constexpr const char* kPartnerMessage = "Message read: Name=RPMailbox";
  static constexpr const char* kCallAnswer = "simtk_terminal_response: 81030210";
  std::filesystem::path buttons_;
};

TEST_F(SetUpCallRun, TheAcceptedCallIsAnsweredWhenThePartnerAnswers) {
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(traced("simp_setup_menu_status"));
  ASSERT_TRUE(trace_reaches("Function=ServStateInterrupt", 1)) << "no registration";
  // The partner registers with the network (its first press, then the network's answer).
  press_partner();
  ASSERT_TRUE(trace_reaches(kPartnerMessage, 2)) << "the partner did not register";
  tap(KEY_SELECT);
  ASSERT_TRUE(traced("simtk_terminal_response: 810301218182028281830100\n")) << "the text cleared";
  // Time for the confirmation to open; nothing is answered before the user accepts.
  for (auto until = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < until;) pass(100ms);
  const std::string early = trace();
  const std::size_t at = early.find(kCallAnswer);
  ASSERT_EQ(at, std::string::npos) << "answered before the user accepted: " << early.substr(at, 60);
  tap(KEY_SELECT);
  ASSERT_TRUE(screen_is("calling_555222")) << "the outgoing-call screen after the confirmation";
  EXPECT_EQ(trace_count(kCallAnswer), 0u) << "answered while the call is being set up";
  // The network offers the call to the partner: its third message; the partner answers.
  ASSERT_TRUE(trace_reaches(kPartnerMessage, 3)) << "the partner was never offered the call";
  press_partner();
  // Result 0x00 for SET UP CALL (type 0x10, qualifier 0x00), once.
  EXPECT_TRUE(traced("simtk_terminal_response: 810302100082028281830100\n"));
  EXPECT_TRUE(screen_is("connected"));
  EXPECT_EQ(trace_count(kCallAnswer), 1u) << "one answer only";
}

}  // namespace
