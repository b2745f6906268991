// DTMF in the whole emulator: digits typed while a call is connected go to the call control
// task as DTMF requests, one per digit and in the order typed. The requests are read off the
// trace of the call server's request port (CS2CC): {channel 1, index 0, kind 0, code 10,
// length 2, the DTMF character, the call id}. The handset sends the next queued character once
// the network reports the last one sent, which the simulated network does every n-th character
// of a subscriber whose answer interval is n: the dialled number's "9992511" sets partner 2's
// to 1.
#include "tests/emulator/partner_buttons.h"
#include "tests/emulator/remote_screen.h"

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using remote_screen::read_file;

constexpr std::uint8_t KEY_SEND = 14, KEY_END = 15, KEY_SOFT_LEFT = 25;
// The set-up request on the call server's port, and partner 2's number with "99925 1 1" as its
// digits: a number cut before its post-dial part ends with the terminator.
const std::string kSetUpTo = "Trace port=CS2CC Bytes=01 00 00 03 23 01 01 ";
const std::string kNumberBytes = "35 35 35 32 32 32 39 39 39 32 35 31 31 00 ";
constexpr char kPartner2 = '2';  // its number port holds "555222"

class CallsDtmf : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  void SetUp() override {
    partners_.use(emu_);
    RemoteScreen::SetUp();
  }
  void press(char partner) const { partners_.press(partner); }
  // The DTMF characters of the call server's DTMF requests so far, in order.
  std::string dtmf_requests() const {
    const std::string text = read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
    const std::string request = "Trace port=CS2CC Bytes=01 00 00 0A 02 ";
    std::string out;
    for (std::size_t at = text.find(request); at != std::string::npos; at = text.find(request, at + 1)) {
      unsigned character = 0;
      std::istringstream(text.substr(at + request.size(), 2)) >> std::hex >> character;
      out += static_cast<char>(character);
    }
    return out;
  }
  ::testing::AssertionResult dtmf_becomes(const std::string& want) const {
    std::string got;
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      if ((got = dtmf_requests()) == want) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(200ms);
    }
    return ::testing::AssertionFailure() << "DTMF requests \"" << got << "\", not \"" << want << "\"";
  }
  static constexpr const char* kPartnerMessage = PartnerButtons::kMessage;
  // Partner 2 registered, idle ready for a number.
  void ready() {
    ASSERT_TRUE(frame_becomes("first_screen"));
    ASSERT_TRUE(trace_reaches("Function=ServStateInterrupt", 1)) << "no registration";
    ASSERT_TRUE(trace_reaches("UI_SIM_INIT_OK", 1)) << "no SIM start-up";
    press(kPartner2);
    ASSERT_TRUE(trace_reaches(kPartnerMessage, 2)) << "the partner did not register";
  }
  // Keys typed in idle (1-9, 10 for 0, 12 for '*'); a '*' pressed n times in a row gives the
  // n-th of "*+pw".
  void type(std::initializer_list<std::uint8_t> keys) {
    for (std::uint8_t k : keys) {
      ASSERT_TRUE(tap(k));
      std::this_thread::sleep_for(k == 12 ? 50ms : 200ms);
    }
  }
  // SEND, and partner 2 answers.
  void call_and_answer() {
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(tap(KEY_SEND));
    ASSERT_TRUE(trace_reaches(kPartnerMessage, 3)) << "the partner was never offered the call";
    press(kPartner2);
  }
  PartnerButtons partners_;
};

TEST_F(CallsDtmf, DigitsTypedWhileConnectedGoAsDtmfInOrder) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(trace_reaches("Function=ServStateInterrupt", 1)) << "no registration";
  ASSERT_TRUE(trace_reaches("UI_SIM_INIT_OK", 1)) << "no SIM start-up";
  press(kPartner2);
  ASSERT_TRUE(trace_reaches(kPartnerMessage, 2)) << "the partner did not register";
  ASSERT_TRUE(key(5, "first_screen_digit"));
  // 555222 999 25 1 1 (the digits are keys 1-9 and 10 for 0).
  for (std::uint8_t k : {5, 5, 2, 2, 2, 9, 9, 9, 2, 5, 1, 1}) {
    ASSERT_TRUE(tap(k));
    std::this_thread::sleep_for(200ms);
  }
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(tap(KEY_SEND));
  ASSERT_TRUE(trace_reaches(kPartnerMessage, 3)) << "the partner was never offered the call";
  press(kPartner2);
  ASSERT_TRUE(frame_becomes("connected"));
  EXPECT_EQ(dtmf_requests(), "") << "no DTMF before a digit";
  // 1, 9, 0 (key 10), # (key 11), * (key 12): each its own request, in the order typed.
  for (std::uint8_t k : {1, 9, 10, 11, 12}) {
    ASSERT_TRUE(tap(k));
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_TRUE(dtmf_becomes("190#*"));
  ASSERT_TRUE(tap(KEY_END));
}

// "p12" after the number ('*' pressed three times in a row): the call is made to the number
// alone, nothing goes during the pause after the connect, then 1 and 2. A slow machine can only
// make the tones later than the pause, so the check 1.5 s after the answer never fails for it.
TEST_F(CallsDtmf, APauseInTheNumberSendsTheRestAfterIt) {
  ready();
  ASSERT_TRUE(key(5, "first_screen_digit"));
  type({5, 5, 2, 2, 2, 9, 9, 9, 2, 5, 1, 1, 12, 12, 12, 1, 2});
  call_and_answer();
  const auto answered = std::chrono::steady_clock::now();
  ASSERT_TRUE(trace_reaches(kSetUpTo + kNumberBytes, 1)) << "the call was not made to the number before the 'p'";
  std::this_thread::sleep_until(answered + 1500ms);
  EXPECT_EQ(dtmf_requests(), "") << "a tone went during the pause";
  EXPECT_TRUE(dtmf_becomes("12"));
  ASSERT_TRUE(tap(KEY_END));
}

// "w34" after the number ('*' four times): the rest waits for the user, shown with "Send" and
// "Exit" (a frame tools/images/calls_frames.py composes); "Send" lets it go.
TEST_F(CallsDtmf, AWaitInTheNumberSendsTheRestOnceConfirmed) {
  ready();
  ASSERT_TRUE(key(5, "first_screen_digit"));
  type({5, 5, 2, 2, 2, 9, 9, 9, 2, 5, 1, 1, 12, 12, 12, 12, 3, 4});
  call_and_answer();
  ASSERT_TRUE(trace_reaches(kSetUpTo + kNumberBytes, 1)) << "the call was not made to the number before the 'w'";
  EXPECT_TRUE(frame_becomes("post_dial_confirm_34")) << "the rest is shown to be confirmed";
  std::this_thread::sleep_for(3s);  // longer than any pause
  EXPECT_EQ(dtmf_requests(), "") << "a tone went before the user confirmed";
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  EXPECT_TRUE(dtmf_becomes("34"));
  ASSERT_TRUE(tap(KEY_END));
}

// "+12" after the number ('*' twice): after the connect the number stored at SIM location 12
// (the sample SIM's "07946010011") goes as tones in the location's place.
TEST_F(CallsDtmf, ALocationInTheNumberSendsTheNumberStoredThere) {
  ready();
  ASSERT_TRUE(key(5, "first_screen_digit"));
  type({5, 5, 2, 2, 2, 9, 9, 9, 2, 5, 1, 1, 12, 12, 1, 2});
  call_and_answer();
  ASSERT_TRUE(trace_reaches(kSetUpTo + kNumberBytes, 1)) << "the call was not made to the number before the '+'";
  EXPECT_TRUE(dtmf_becomes("07946010011"));
  ASSERT_TRUE(tap(KEY_END));
}

}  // namespace
