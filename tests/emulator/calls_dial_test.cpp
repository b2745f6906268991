// Dialling from idle through the real emulator: digits typed in idle and SEND show the calling
// screen with the number and reach the call control task and the simulated network as a call
// set-up; a number no subscriber has is refused: the calling screen goes and no call is left.
// Registered on the home network the refusal's cause has no note; with a SIM that has no home
// network to register on the handset has no service and the refusal shows the no-service note.
#include "tests/emulator/remote_screen.h"
#include "tests/emulator/sim_file.h"

#include <fstream>
#include <thread>
#include <vector>

#include "platform/servers/sim/sim_image.h"

namespace {

using namespace std::chrono_literals;
using remote_screen::read_file;

constexpr std::uint8_t KEY_SEND = 14, KEY_END = 15;  // the digits are keys 1-9 and 10 for 0

class CallsDial : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  // Frames until one shows `name`; a failure when `never` showed on the way.
  ::testing::AssertionResult frame_becomes_without(const std::string& name, const std::string& never) {
    const std::string golden = remote_screen::pixels_of(read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
    const std::string other = remote_screen::pixels_of(read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (never + ".pbm")));
    if (golden.empty() || other.empty()) return ::testing::AssertionFailure() << "no golden " << name << " or " << never;
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      auto r = receive(500ms);
      if (!r || r->kind != Record::kFrame) continue;
      const std::string pixels = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
      if (pixels == other) return ::testing::AssertionFailure() << never << " showed before " << name;
      if (pixels == golden) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the screen never matched " << name;
  }
  // Digits typed in idle from the idle screen `idle`, SEND held until the calling screen shows
  // and the request reaches the call control and the network.
  void dial(const std::string& idle) {
    ASSERT_TRUE(frame_becomes(idle));
    // The handset's registration was answered and the SIM is up before the number is typed.
    ASSERT_TRUE(trace_grows("Function=ServStateInterrupt", 0)) << "no registration";
    ASSERT_TRUE(trace_grows("UI_SIM_INIT_OK", 0)) << "no SIM start-up";
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(key(5, "first_screen_digit"));
    for (std::uint8_t k : {10, 4, 1, 1, 1, 2, 2, 2}) {
      ASSERT_TRUE(tap(k));
      std::this_thread::sleep_for(200ms);
    }
    std::this_thread::sleep_for(500ms);
    const std::string cc = "Message read: Name=CCMailbox";
    const std::string nw = "Function=nw_message_interrupt";
    const std::size_t cc_before = trace_count(cc), nw_before = trace_count(nw);
    // SEND held until the request is out, as a person holds a key past the debounce.
    std::string err;
    ASSERT_TRUE(peer_.press(KEY_SEND, &err)) << err;
    // "Calling" above the number, as tools/images/calls_frames.py draws it.
    EXPECT_TRUE(frame_becomes("calling_504111222"));
    EXPECT_TRUE(trace_grows(cc, cc_before)) << "the call control task got no request; " << emu_.output();
    ASSERT_TRUE(peer_.release(KEY_SEND, &err)) << err;
    EXPECT_TRUE(trace_grows(nw, nw_before)) << "the network got no set-up";
  }
  // END after the refusal finds no call to release.
  void end_releases_nothing() {
    const std::string cc = "Message read: Name=CCMailbox";
    std::this_thread::sleep_for(1s);
    const std::size_t cc_ended = trace_count(cc);
    ASSERT_TRUE(tap(KEY_END));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(trace_count(cc), cc_ended) << "END released a call the network had refused";
  }
};

// The SIM's home network unreadable (all 0xFF): nothing to register on.
class CallsDialNoNetwork : public CallsDial {
 protected:
  void SetUp() override {
    SimImage image = sim_default_image();
    for (std::size_t i = 0; i < 3; ++i) image[sim_field::HPLMN + i] = 0xFF;
    sim_file::write(emu_.dir(), image);
    CallsDial::SetUp();
  }
};

TEST_F(CallsDial, DigitsAndSendFromIdleSetUpACall) {
  // Idle shows the home network's name once registered (tools/images/idle_frames.py).
  dial("first_screen");
  // No subscriber has the number: the network refuses it (1.3 s after the set-up) and the
  // calling screen leaves by itself. In service the refusal's cause (4) has no note, so idle
  // comes back with the number still typed, ready to be tried again, as
  // tools/images/calls_frames.py draws it.
  EXPECT_TRUE(frame_becomes_without("idle_504111222", "note_call_no_service")) << "after the refusal";
  end_releases_nothing();
}

// "12#" and SEND dial the number stored at SIM location 12 (the sample SIM's "07946010011"), not
// the digits typed: the set-up request on the call server's port names the stored number.
TEST_F(CallsDial, ALocationTypedInIdleDialsTheNumberStoredThere) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(trace_grows("Function=ServStateInterrupt", 0)) << "no registration";
  ASSERT_TRUE(trace_grows("UI_SIM_INIT_OK", 0)) << "no SIM start-up";
  std::this_thread::sleep_for(1s);
  for (std::uint8_t k : {1, 2, 11}) {  // key 11 is '#'
    ASSERT_TRUE(tap(k));
    std::this_thread::sleep_for(200ms);
  }
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(tap(KEY_SEND));
  const std::string set_up = "Trace port=CS2CC Bytes=01 00 00 03 23 01 01 ";
  EXPECT_TRUE(trace_reaches(set_up + "30 37 39 34 36 30 31 30 30 31 31 00 ", 1))
      << "no set-up for the stored number; " << emu_.output();
  EXPECT_EQ(trace_count(set_up + "31 32 23"), 0u) << "the typed digits were dialled";
}

// The serial-number and software-version codes answer as they are typed, without SEND; the
// digits go with the note.
TEST_F(CallsDial, ServiceCodesShowTheSerialNumberAndTheSoftwareVersion) {
  constexpr std::uint8_t KEY_HASH = 11, KEY_STAR = 12;
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(phone_up());
  const struct {
    std::vector<std::uint8_t> keys;
    const char* note;
  } cases[] = {{{KEY_STAR, KEY_HASH, 10, 6}, "note_imei"}, {{KEY_STAR, KEY_HASH, 5, 1, 5, 1}, "note_software_version"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    for (std::uint8_t k : c.keys) {
      ASSERT_TRUE(tap(k));
      std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(frame_becomes(c.note));
    EXPECT_TRUE(frame_becomes("first_screen")) << "the note ends with the digits gone";
  }
}

TEST_F(CallsDialNoNetwork, ARefusedCallShowsTheNoServiceNote) {
  // No operator name: the idle screen as before any registration.
  dial("idle_no_service");
  // Without network service every failed call's note is the no-service note (text 1109).
  EXPECT_TRUE(frame_becomes("note_call_no_service")) << "no cause note after the refusal";
  EXPECT_TRUE(frame_becomes("idle_504111222")) << "the calling screen stayed after the refusal";
  end_releases_nothing();
}

}  // namespace
