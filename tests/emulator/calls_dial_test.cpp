// Dialling from idle through the real emulator: digits typed in idle and SEND show the calling
// screen with the number and reach the call control task and the simulated network as a call
// set-up; a number no subscriber has is refused: the calling screen goes and no call is left.
#include "tests/emulator/remote_screen.h"

#include <thread>

namespace {

using namespace std::chrono_literals;
using remote_screen::read_file;

constexpr std::uint8_t KEY_SEND = 14, KEY_END = 15;  // the digits are keys 1-9 and 10 for 0

class CallsDial : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  std::size_t count(const std::string& what) const {
    const std::string text = read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // Waits until the trace holds more than `before` of what (at most 20 s).
  bool grows(const std::string& what, std::size_t before) const {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      if (count(what) > before) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
};

TEST_F(CallsDial, DigitsAndSendFromIdleSetUpACall) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  // The handset registered with the network and the SIM is up before the number is typed.
  ASSERT_TRUE(grows("Function=ServStateInterrupt", 0)) << "no registration";
  ASSERT_TRUE(grows("UI_SIM_INIT_OK", 0)) << "no SIM start-up";
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(key(5, "first_screen_digit"));
  for (std::uint8_t k : {10, 4, 1, 1, 1, 2, 2, 2}) {
    ASSERT_TRUE(tap(k));
    std::this_thread::sleep_for(200ms);
  }
  std::this_thread::sleep_for(500ms);
  const std::string cc = "Message read: Name=CCMailbox";
  const std::string nw = "Function=nw_message_interrupt";
  const std::size_t cc_before = count(cc), nw_before = count(nw);
  // SEND held until the request is out, as a person holds a key past the debounce.
  std::string err;
  ASSERT_TRUE(peer_.press(KEY_SEND, &err)) << err;
  // "Calling" above the number, as tools/images/calls_frames.py draws it.
  EXPECT_TRUE(frame_becomes("calling_504111222"));
  EXPECT_TRUE(grows(cc, cc_before)) << "the call control task got no request; " << emu_.output();
  ASSERT_TRUE(peer_.release(KEY_SEND, &err)) << err;
  EXPECT_TRUE(grows(nw, nw_before)) << "the network got no set-up";
  // No subscriber has the number: the network refuses it (1.3 s after the set-up) and the
  // calling screen leaves by itself. The cause note comes first (the handset has no network
  // service word set, so it is the no-service note), then idle with the number still typed,
  // ready to be tried again, both as tools/images/calls_frames.py draws them. END afterwards
  // finds no call to release.
  EXPECT_TRUE(frame_becomes("note_call_no_service")) << "no cause note after the refusal";
  EXPECT_TRUE(frame_becomes("idle_504111222")) << "the calling screen stayed after the refusal";
  std::this_thread::sleep_for(1s);
  const std::size_t cc_ended = count(cc);
  ASSERT_TRUE(tap(KEY_END));
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(count(cc), cc_ended) << "END released a call the network had refused";
}

}  // namespace
