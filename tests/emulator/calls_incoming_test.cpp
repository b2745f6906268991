// A partner calling the handset through the real emulator: the partner's call button is pressed
// through Z7K4_PARTNER_BUTTONS (the shell has no Call window), once to register with the
// simulated network and once to call the handset's own number. The incoming-call screen shows
// the caller's number; SEND answers, END releases, and in a second run END rejects the call.
// The handset calls partner 2 too: the partner's button answers it. A caller the phonebook
// knows is shown by name.
#include "tests/emulator/partner_buttons.h"
#include "tests/emulator/remote_screen.h"
#include "tests/emulator/sim_file.h"

#include <algorithm>
#include <fstream>
#include <thread>

#include "platform/servers/sim/sim_image.h"

namespace {

using namespace std::chrono_literals;
using remote_screen::read_file;

constexpr std::uint8_t KEY_SEND = 14, KEY_END = 15, KEY_SOFT_LEFT = 25, KEY_SOFT_RIGHT = 26;
constexpr char kPartner1 = '1', kPartner2 = '2';  // their number ports hold "12345" and "555222"

class CallsIncoming : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  void SetUp() override {
    partners_.use(emu_);
    RemoteScreen::SetUp();
  }
  void press(char partner) const { partners_.press(partner); }
  // Idle with the handset registered, then a partner registers: the first press of its button
  // and then the network's answer (2 s later) are the partner task's first two messages.
  ::testing::AssertionResult partner_registers(char partner) {
    if (auto shown = frame_becomes("first_screen"); !shown) return shown;
    if (!trace_reaches("Function=ServStateInterrupt", 1)) return ::testing::AssertionFailure() << "no registration";
    if (!trace_reaches("UI_SIM_INIT_OK", 1)) return ::testing::AssertionFailure() << "no SIM start-up";
    if (auto up = phone_up(); !up) return up;
    press(partner);
    if (!trace_reaches(kPartnerMessage, 2)) return ::testing::AssertionFailure() << "the partner did not register";
    return ::testing::AssertionSuccess();
  }
  // Partner 1 calls: the incoming-call screen as tools/images/calls_frames.py draws it.
  ::testing::AssertionResult partner_calls() {
    if (auto registered = partner_registers(kPartner1); !registered) return registered;
    press(kPartner1);
    return frame_becomes("incoming_12345");
  }
  // 555222 typed in idle and SEND: the calling screen, then partner 2 answers.
  void dial_and_answer() {
    ASSERT_TRUE(partner_registers(kPartner2));
    ASSERT_TRUE(key(5, "first_screen_digit"));
    for (std::uint8_t k : {5, 5, 2, 2, 2}) {
      ASSERT_TRUE(tap(k));
      std::this_thread::sleep_for(200ms);
    }
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(key(KEY_SEND, "calling_555222"));
    // The network offers the call to the partner 1.3 s after the set-up: its third message.
    ASSERT_TRUE(trace_reaches(kPartnerMessage, 3)) << "the partner was never offered the call";
    press(kPartner2);
  }
  static constexpr const char* kPartnerMessage = PartnerButtons::kMessage;
  static constexpr const char* kHandsetRequest = "Message read: Name=CCMailbox";
  PartnerButtons partners_;
};

TEST_F(CallsIncoming, SendAnswersAndEndReleases) {
  ASSERT_TRUE(partner_calls());
  const std::size_t before = trace_count(kHandsetRequest);
  ASSERT_TRUE(key(KEY_SEND, "connected"));
  EXPECT_GT(trace_count(kHandsetRequest), before) << "the answer never reached the call control task";
  // The partner hears of the release from the network: its own messages grow.
  const std::size_t partner_before = trace_count(kPartnerMessage);
  ASSERT_TRUE(key(KEY_END, "first_screen"));
  EXPECT_TRUE(trace_reaches(kPartnerMessage, partner_before + 1)) << "the partner never heard of the release";
  // No call is left for a second END.
  std::this_thread::sleep_for(1s);
  const std::size_t ended = trace_count(kHandsetRequest);
  ASSERT_TRUE(tap(KEY_END));
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(trace_count(kHandsetRequest), ended) << "END found a call after the release";
}

TEST_F(CallsIncoming, EndRejects) {
  ASSERT_TRUE(partner_calls());
  const std::size_t partner_before = trace_count(kPartnerMessage);
  ASSERT_TRUE(key(KEY_END, "first_screen"));
  EXPECT_TRUE(trace_reaches(kPartnerMessage, partner_before + 1)) << "the partner never heard of the rejection";
  // The partner can call again: the handset rings once more.
  std::this_thread::sleep_for(2s);
  press(kPartner1);
  EXPECT_TRUE(frame_becomes("incoming_12345")) << "a second call after the rejection did not ring";
}

// The SIM's phonebook has partner 1 as "Anna" at its first free location.
class CallsIncomingKnown : public CallsIncoming {
 protected:
  void SetUp() override {
    SimImage image = sim_default_image();
    const std::size_t record = sim_field::ADN + kFreeLocation * sim_field::ADN_RECORD;
    const char name[] = "Anna", number[] = "12345";
    std::fill_n(image.begin() + record, sim_field::ADN_RECORD, 0);
    std::copy_n(name, 4, image.begin() + record);
    std::copy_n(number, 5, image.begin() + record + sim_field::ADN_NAME);
    sim_file::write(emu_.dir(), image);
    CallsIncoming::SetUp();
  }
  static constexpr std::size_t kFreeLocation = 46;  // the default SIM fills 0-45
};

TEST_F(CallsIncomingKnown, TheCallerIsShownByName) {
  ASSERT_TRUE(partner_registers(kPartner1));
  press(kPartner1);
  ASSERT_TRUE(frame_becomes("incoming_anna"));
  std::string off;
  EXPECT_TRUE(screen_blinks(5s, &off)) << "the call picture blinks";
  EXPECT_EQ(off, remote_screen::golden_pixels("incoming_anna"))
      << "its pixels off, the screen is the composed one";
  ASSERT_TRUE(key(KEY_END, "first_screen"));
}

// The partner gives up while the handset rings: idle comes back with the missed-call soft
// note, which opens the missed-calls list; back from it the note is gone (the calls are seen).
TEST_F(CallsIncoming, AnUnansweredCallLeavesTheMissedCallNote) {
  ASSERT_TRUE(partner_calls());
  press(kPartner1);
  ASSERT_TRUE(frame_becomes("missed_call_soft_note"));
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "missed_call_soft_note")) << "Open shows the list";
  ASSERT_TRUE(key(KEY_SOFT_RIGHT, "first_screen")) << "back in idle, the note gone";
}

// Partner 1 calls while the handset talks to partner 2: SEND answers the waiting call, the
// first one held, and idle offers the swap; "2" SEND swaps them once the network has. END
// then releases the active call and the held one comes back, until a second END.
TEST_F(CallsIncoming, AWaitingCallIsAnsweredAndTwoSendSwaps) {
  ASSERT_NO_FATAL_FAILURE(dial_and_answer());
  ASSERT_TRUE(frame_becomes("connected"));
  const std::size_t before = trace_count(kPartnerMessage);
  press(kPartner1);
  ASSERT_TRUE(trace_reaches(kPartnerMessage, before + 2)) << "partner 1 did not register";
  press(kPartner1);
  // The network offers the call 1.3 s after partner 1's set-up; the screen rings a moment later.
  ASSERT_TRUE(trace_reaches(kPartnerMessage, before + 4)) << "partner 1's call was never set up";
  std::this_thread::sleep_for(3s);
  ASSERT_TRUE(key(KEY_SEND, "connected_two_calls")) << "the waiting call answered beside the held one";
  const std::size_t answered = trace_count(kPartnerMessage);
  ASSERT_TRUE(tap(2));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(tap(KEY_SEND));
  EXPECT_TRUE(trace_reaches(kPartnerMessage, answered + 1)) << "partner 1 never heard of the swap";
  ASSERT_TRUE(frame_becomes("connected_two_calls")) << "after the swap";
  // END releases the active call and takes the held one back; a second END ends that too.
  const std::size_t swapped = trace_count(kPartnerMessage);
  ASSERT_TRUE(key(KEY_END, "connected")) << "the held call was not taken back";
  EXPECT_TRUE(trace_reaches(kPartnerMessage, swapped + 2)) << "the partners never heard of the release and retrieve";
  const std::size_t retrieved = trace_count(kPartnerMessage);
  ASSERT_TRUE(key(KEY_END, "first_screen")) << "the second END left a call";
  EXPECT_TRUE(trace_reaches(kPartnerMessage, retrieved + 1)) << "the last partner never heard of the release";
}

TEST_F(CallsIncoming, ADialledPartnerAnswers) {
  ASSERT_NO_FATAL_FAILURE(dial_and_answer());
  ASSERT_TRUE(frame_becomes("connected"));
  const std::size_t partner_before = trace_count(kPartnerMessage);
  ASSERT_TRUE(key(KEY_END, "first_screen"));
  EXPECT_TRUE(trace_reaches(kPartnerMessage, partner_before + 1)) << "the partner never heard of the release";
}

// The connect note names the party, its lines ending before the note's picture.
TEST_F(CallsIncoming, TheConnectNoteNamesTheParty) {
  ASSERT_NO_FATAL_FAILURE(dial_and_answer());
  EXPECT_TRUE(frame_becomes("note_call_connected"));
}

}  // namespace
