// A SIM whose PIN is on, through the real emulator: the PIN request at start, wrong PINs to
// the PUK request, the PUK and a new PIN to the first screen, an emergency call from the
// request, and no typed code in the trace.
#include "tests/emulator/code_entry.h"
#include "tests/emulator/sim_file.h"

#include <fstream>
#include <thread>

#include "platform/servers/sim/sim_image.h"

namespace {

using namespace std::chrono_literals;
using remote_screen::read_file;

constexpr std::uint8_t KEY_SEND = 14;
using code_entry::KEY_0;
using code_entry::KEY_SOFT_LEFT;
// Eight digits each, so that no number a trace line happens to hold can stand for one.
constexpr char kPin[] = "73916248", kPuk[] = "40285713", kNewPin[] = "62850174";
constexpr const char* kWrong[] = {"51840397", "38261950", "94073126"};

class PinRequest : public code_entry::CodeEntryScreen {
 protected:
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  void SetUp() override {
    // The fixture: the handset's new SIM with these codes and its PIN request on.
    SimCodes codes;
    codes.pin = kPin;
    codes.puk = kPuk;
    sim_default_codes_set(codes);
    SimImage image = sim_default_image();
    image[sim_field::PIN_REQUEST] = 1;
    sim_file::write(emu_.dir(), image);
    CodeEntryScreen::SetUp();
  }
  // The PIN request (its golden drawn by tools/images/security_frames.py), once the power-up
  // has ended: keys before then reach nothing.
  ::testing::AssertionResult pin_request_up() {
    const std::string pin =
        remote_screen::pixels_of(read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / "pin_request.pbm"));
    bool shown = false;
    std::string last;
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      auto r = receive(200ms);
      if (r && r->kind == Record::kFrame) {
        last = RemoteUiClient::frame_to_pbm(r->frame);
        shown = remote_screen::pixels_of(last) == pin;
      }
      if (shown && phone_up_) return ::testing::AssertionSuccess();
    }
    std::ofstream("pin_request.actual.pbm") << last;
    return ::testing::AssertionFailure() << (phone_up_ ? "the PIN request never showed (the last frame is in "
                                                         "pin_request.actual.pbm)"
                                                       : "the power-up did not end");
  }
  // Whether a frame shows the golden picture within the time.
  bool shows_within(const std::string& name, std::chrono::milliseconds limit) {
    const std::string golden =
        remote_screen::pixels_of(read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      auto r = receive(200ms);
      if (!r || r->kind != Record::kFrame) continue;
      last_frame_ = RemoteUiClient::frame_to_pbm(r->frame);
      if (remote_screen::pixels_of(last_frame_) == golden) return true;
    }
    return false;
  }
  std::string last_frame_;  // the last frame shows_within read
  // Whether the screen, once no new frame has come for a second, shows the golden picture
  // (the screen sends no frame while it stays the same: the last one read counts); the last
  // frame otherwise goes next to the test as NAME.actual.pbm.
  ::testing::AssertionResult settles_on(const std::string& name) {
    const std::string golden =
        remote_screen::pixels_of(read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
    std::string last = last_frame_;
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
      auto r = receive(1s);
      if (!r) break;
      if (r->kind == Record::kFrame) last = RemoteUiClient::frame_to_pbm(r->frame);
    }
    if (remote_screen::pixels_of(last) == golden) return ::testing::AssertionSuccess();
    std::ofstream(name + ".actual.pbm") << last;
    return ::testing::AssertionFailure() << "the screen settled on another frame than " << name;
  }
  std::string trace_after_close() {
    EXPECT_TRUE(emu_.terminate());
    EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
    return read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
  }
};

TEST_F(PinRequest, TheRightPinReachesTheFirstScreenAndNoTypedCodeReachesTheTrace) {
  ASSERT_TRUE(pin_request_up());
  ASSERT_TRUE(code(kWrong[0]));
  EXPECT_FALSE(shows_within("first_screen", 3s)) << "a wrong PIN";
  EXPECT_TRUE(settles_on("pin_request")) << "the request comes back after the wrong PIN's note";
  ASSERT_TRUE(code(kPin));
  EXPECT_TRUE(frame_becomes("first_screen"));
  const std::string trace = trace_after_close();
  EXPECT_NE(trace.find("SIM security request 5500"), std::string::npos) << "the request is traced, masked";
  for (const char* typed : {kWrong[0], kPin}) EXPECT_EQ(trace.find(typed), std::string::npos) << typed;
}

TEST_F(PinRequest, ThreeWrongPinsLeadToThePukAndThePukWithANewPinTypedTwiceReachesTheFirstScreen) {
  ASSERT_TRUE(pin_request_up());
  for (const char* wrong : kWrong) ASSERT_TRUE(code(wrong));
  EXPECT_FALSE(shows_within("first_screen", 3s));
  ASSERT_TRUE(code(kPuk));
  ASSERT_TRUE(code(kNewPin));
  ASSERT_TRUE(code(kNewPin));
  EXPECT_TRUE(frame_becomes("first_screen"));
  const std::string trace = trace_after_close();
  for (const char* typed : {kWrong[0], kWrong[1], kWrong[2], kPin, kPuk, kNewPin})
    EXPECT_EQ(trace.find(typed), std::string::npos) << typed;
  // Only the SIM's unblocking answer (112) makes it ready, so the first screen means it took
  // the PUK and the new PIN. Its file keeps them only after a power-down, which closing the
  // window is not.
}

TEST_F(PinRequest, AnEmergencyNumberAndSendDialItThePinRequestComesBackAndThePinIsUntouched) {
  ASSERT_TRUE(pin_request_up());
  // The simulated network drops a set-up from a handset not yet registered with it.
  ASSERT_TRUE(trace_grows("Function=ServStateInterrupt", 0)) << "no registration";
  for (std::uint8_t k : {1, 1, 2}) ASSERT_TRUE(hold(k));
  const std::string cc = "Message read: Name=CCMailbox", nw = "Function=nw_message_interrupt";
  const std::size_t cc_before = trace_count(cc), nw_before = trace_count(nw);
  std::string err;
  ASSERT_TRUE(peer_.press(KEY_SEND, &err)) << err;
  // The calling screen over the request, as tools/images/security_frames.py draws it.
  EXPECT_TRUE(frame_becomes("calling_112"));
  EXPECT_TRUE(trace_grows(cc, cc_before)) << "the call control task got no request; " << emu_.output();
  ASSERT_TRUE(peer_.release(KEY_SEND, &err)) << err;
  EXPECT_TRUE(trace_grows(nw, nw_before)) << "the network got no set-up";
  // No subscriber of the simulated network has 112: it refuses the call, and the request is
  // back with an empty query.
  EXPECT_TRUE(shows_within("pin_request", 30s)) << "the PIN request did not come back after the call";
  ASSERT_TRUE(code(kPin));
  EXPECT_TRUE(frame_becomes("first_screen")) << "the PIN still takes its first try";
  const std::string trace = trace_after_close();
  std::size_t requests = 0;
  for (std::size_t at = trace.find("SIM security request 5500"); at != std::string::npos;
       at = trace.find("SIM security request 5500", at + 1))
    ++requests;
  EXPECT_EQ(requests, 1u) << "112 went to the SIM as a PIN";
}

}  // namespace
