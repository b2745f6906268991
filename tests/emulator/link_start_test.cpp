// The power-up's device announcements leave by the serial bus (three times, nobody waits for
// an acknowledgement) and by the cable link (one frame to its driver), and the run goes on.
#include "tests/emulator/remote_screen.h"

#include <thread>

namespace {

using namespace std::chrono_literals;
using remote_screen::read_file;

class LinkStart : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceFilter=Bus frame,Link frame\nTraceLog=1\n"; }
  std::string log() const { return read_file(emu_.dir() / "LogsAndTraces" / "trace.log"); }
};

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(LinkStart, TheAnnouncementsPassTheBusAndTheCable) {
  EXPECT_TRUE(frame_becomes("first_screen"));
  const std::string bus = "Bus frame sent: media 1F to 255 from 0 resource 208";
  const std::string cable = "Link frame to driver: media 1E to 255 from 0 type 208 sequence E0";
  bool seen = false;
  for (auto until = std::chrono::steady_clock::now() + 30s; !seen && std::chrono::steady_clock::now() < until;) {
    const std::string text = log();
    seen = count(text, bus) >= 3 && count(text, cable) >= 1;
    if (!seen) std::this_thread::sleep_for(200ms);
  }
  const std::string text = log();
  EXPECT_EQ(count(text, bus), 3u) << text;
  EXPECT_EQ(count(text, cable), 1u) << text;
  // Still answering keys afterwards.
  EXPECT_TRUE(key(5, "first_screen_digit"));
  ASSERT_TRUE(emu_.terminate());
  EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
}

}  // namespace
