// Security level 57 through the real emulator: the first SIM fills the known-SIM list without a
// code, a second SIM asks for the security code at SIM start, the right code lets it in and is
// remembered across a restart, and five wrong codes lock the code out, the right one too, even
// after a restart. The level is set through the Z7K4_SECURITY_LEVEL seam in the first run only;
// the later runs find it in the EEPROM.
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
constexpr char kCode[] = "38150";  // the default code setting: a fresh EEPROM holds no factory code
constexpr const char* kWrong[] = {"49261", "50372", "61483", "72594", "83605"};

class SecurityLevel : public code_entry::CodeEntryScreen {
 protected:
  std::string settings() const override {
    return std::string("TraceFilter=ALL\nTraceLog=1\nSecurityDefaultCode=") + kCode + "\n";
  }
  void SetUp() override {
    insert_sim(0);
    emu_.set_env("Z7K4_SECURITY_LEVEL", "57");
    CodeEntryScreen::SetUp();
  }
  // The handset's SIM with its PIN request off; SIMs differ by the last digits of every IMSI.
  void insert_sim(std::uint8_t which) {
    SimImage image = sim_default_image();
    image[sim_field::PIN_REQUEST] = 0;
    for (std::size_t i = 0; i < sim_field::IMSI_COUNT; ++i)
      image[sim_field::IMSI + i * sim_field::IMSI_RECORD + 8] ^= which;
    sim_file::write(emu_.dir(), image);
  }
  // A clean exit, another SIM in, and a start on the same files without the seam.
  ::testing::AssertionResult restart_with_sim(std::uint8_t which) {
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    if (const int rc = emu_.wait_exit(60s); rc != 0)
      return ::testing::AssertionFailure() << "the run ended with " << rc << "; " << emu_.output();
    phone_up_ = false;
    while (peer_.receive(0ms)) {
    }
    insert_sim(which);
    emu_.set_env("Z7K4_SECURITY_LEVEL", "");
    if (!emu_.start(args_)) return ::testing::AssertionFailure() << "no start; " << emu_.output();
    return ::testing::AssertionSuccess();
  }
  // Whether a frame shows the golden picture within the time; the last frame otherwise goes
  // next to the test as NAME.actual.pbm.
  bool shows_within(const std::string& name, std::chrono::milliseconds limit) {
    const std::string golden =
        remote_screen::pixels_of(read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
    std::string last;
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      auto r = receive(200ms);
      if (!r || r->kind != Record::kFrame) continue;
      last = RemoteUiClient::frame_to_pbm(r->frame);
      if (remote_screen::pixels_of(last) == golden) return true;
    }
    if (!last.empty()) std::ofstream(name + ".actual.pbm") << last;
    return false;
  }
  // The code request (its golden drawn by tools/images/security_frames.py), once the power-up
  // has ended: keys before then reach nothing.
  ::testing::AssertionResult code_request_up() {
    if (auto shown = frame_becomes("security_code_request"); !shown) return shown;
    return phone_up();
  }
  std::string trace() const { return read_file(emu_.dir() / "LogsAndTraces" / "trace.log"); }
  // Whether the screen, once no new frame has come for a second, shows the golden picture;
  // the last frame otherwise goes next to the test as NAME.actual.pbm.
  ::testing::AssertionResult settles_on(const std::string& name) {
    const std::string golden =
        remote_screen::pixels_of(read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
    std::string last;
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
      auto r = receive(1s);
      if (!r) break;
      if (r->kind == Record::kFrame) last = RemoteUiClient::frame_to_pbm(r->frame);
    }
    if (remote_screen::pixels_of(last) == golden) return ::testing::AssertionSuccess();
    std::ofstream(name + ".actual.pbm") << last;
    return ::testing::AssertionFailure() << "the screen settled on another frame than " << name;
  }
};

// The code request's answer is read through the next start with the same SIM: a SIM let in
// with the right code is known then and asks nothing; a refused one asks again.
TEST_F(SecurityLevel, ASecondSimAsksForTheCodeAndTheRightOneLetsItInAndIsRemembered) {
  ASSERT_TRUE(frame_becomes("first_screen")) << "the first SIM fills the list without a code";
  ASSERT_TRUE(phone_up());
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(restart_with_sim(0x10));
  ASSERT_TRUE(code_request_up()) << "a SIM not in the list asks for the code";
  ASSERT_TRUE(code(kWrong[0]));
  std::this_thread::sleep_for(4s);  // the wrong code's note
  EXPECT_TRUE(settles_on("security_code_request")) << "the request comes back after the wrong code's note";
  ASSERT_TRUE(code(kCode));
  EXPECT_TRUE(frame_becomes("first_screen"));
  std::this_thread::sleep_for(1s);
  for (const char* typed : {kWrong[0], kCode}) EXPECT_EQ(trace().find(typed), std::string::npos) << typed;
  ASSERT_TRUE(restart_with_sim(0x10));
  EXPECT_TRUE(frame_becomes("first_screen"));
  EXPECT_FALSE(shows_within("security_code_request", 5s)) << "the second SIM is known now";
}

TEST_F(SecurityLevel, FiveWrongCodesLockTheCodeOutEvenAcrossARestart) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(phone_up());
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(restart_with_sim(0x20));
  ASSERT_TRUE(code_request_up());
  for (const char* wrong : kWrong) {
    ASSERT_TRUE(code(wrong));
    std::this_thread::sleep_for(4s);  // the wrong code's note
    EXPECT_TRUE(settles_on("security_code_request")) << "after " << wrong;
  }
  ASSERT_TRUE(code(kCode));
  std::this_thread::sleep_for(4s);
  EXPECT_TRUE(settles_on("security_code_request")) << "the right code refused during the lock-out";
  // Refused during the lock-out, so the SIM is still unknown; the counter is kept, so the
  // lock-out goes on after the restart and the right code is refused again.
  ASSERT_TRUE(restart_with_sim(0x20));
  ASSERT_TRUE(code_request_up()) << "the right code was taken during the lock-out";
  ASSERT_TRUE(code(kCode));
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(restart_with_sim(0x20));
  EXPECT_TRUE(code_request_up()) << "the lock-out ended with the restart";
}

// The code request at SIM start still dials an emergency number: 112 and SEND show the
// calling screen, the network gets the set-up, and once the call is over the request is back
// and takes the right code.
TEST_F(SecurityLevel, TheCodeRequestDialsAnEmergencyNumberAndComesBackAfterTheCall) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(phone_up());
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(restart_with_sim(0x30));
  ASSERT_TRUE(code_request_up());
  // The simulated network drops a set-up from a handset not yet registered with it.
  ASSERT_TRUE(trace_grows("Function=ServStateInterrupt", 0)) << "no registration";
  for (std::uint8_t k : {1, 1, 2}) ASSERT_TRUE(hold(k));
  const std::string nw = "Function=nw_message_interrupt";
  const std::size_t nw_before = trace_count(nw);
  std::string err;
  ASSERT_TRUE(peer_.press(KEY_SEND, &err)) << err;
  EXPECT_TRUE(frame_becomes("calling_112"));
  ASSERT_TRUE(peer_.release(KEY_SEND, &err)) << err;
  EXPECT_TRUE(trace_grows(nw, nw_before)) << "the network got no set-up";
  // No subscriber of the simulated network has 112: it refuses the call and the request is back.
  EXPECT_TRUE(shows_within("security_code_request", 30s)) << "the request did not come back after the call";
  ASSERT_TRUE(code(kCode));
  EXPECT_TRUE(frame_becomes("first_screen")) << "the code still takes its first try";
}

}  // namespace
