// The message icon of the idle status line in the whole emulator, on the real SIM simulation
// and SMS server: the SIM starts with 28 read messages in its 30 locations, and texts come in
// as the radio's through the SMS test ports. No icon while nothing is unread and room is left;
// the first text shows it steady, the second fills the store and makes it blink; deleting a
// message from the reader steadies it again while the other stays unread. Every frame is
// composed by tools/images/message_icon_frames.py.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/servers/sim/sim_image.h"
#include "tests/emulator/settled_screen.h"
#include "tests/emulator/sim_file.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_DOWN = 23, KEY_SOFT_LEFT = 25, KEY_SOFT_RIGHT = 26;
constexpr std::uint8_t kStoredRead = 28;

// A stored received message as the SIM keeps it: status 1 (read), kind 0, memory 0, its own
// location, no service centre, first octet 0x04, the 7-bit alphabet, "hi" from 5550001.
void store_read_message(SimImage& image, std::uint8_t location) {
  std::uint8_t* s = image.data() + sim_field::SMS + (location - 1u) * sim_field::SMS_SLOT;
  std::fill(s, s + sim_field::SMS_SLOT, 0);
  s[0] = 1;
  s[3] = location;
  s[16] = 0x04;
  s[19] = 2;  // septets
  const std::uint8_t sender[] = {7, 0x81, 0x55, 0x05, 0x10, 0xF0};
  std::copy(std::begin(sender), std::end(sender), s + 20);
  const std::uint8_t stamp[] = {0x62, 0x21, 0x72, 0x90, 0x03, 0x51, 0x00};
  std::copy(std::begin(stamp), std::end(stamp), s + 32);
  s[39] = 0xE8;  // "hi" packed
  s[40] = 0x34;
}

// A plain text as an SMS test file (SMS_MT_STR), the sender and text as text.
std::string text_message(const std::string& sender, const std::string& text) {
  std::string f = "memory_type         : 0\nlocation            : 0\npdu_type            : 0\n"
                  "sc address flag     : 1\nsc_address          : 07 91 94 71 00 00 00 F0 00 00 00 00\n";
  for (const char* field : {"msg_params", "protocol_id", "data_coding_scheme"})
    for (int bit = 0; bit < 8; ++bit)
      f += std::string(field) + " bit " + std::to_string(bit) + " : " + (field[0] == 'm' && bit == 2 ? "1" : "0") + "\n";
  f += "orig address flag   : 0\norig_address        : " + sender + "\n";
  f += "sc_time_stamp       : 62 21 72 90 03 51 00\ndata flag           : 0\nuser_data           :" + text + "\n";
  return f;
}

class MessageIconRun : public settled_screen::SettledScreen {
 protected:
  MessageIconRun() { frames_env_ = "Z7K4_MESSAGE_ICON_FRAMES"; }
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  void SetUp() override {
    SimImage image = sim_default_image();
    for (std::uint8_t l = 1; l <= kStoredRead; ++l) store_read_message(image, l);
    sim_file::write(emu_.dir(), image);
    std::ofstream(emu_.dir() / "first.txt") << text_message("5550002", "first");
    std::ofstream(emu_.dir() / "second.txt") << text_message("5550003", "second");
    sms_test_ports_use();
    emu_.set_env("SMS_TEST_FILES", emu_.dir().string());
    SettledScreen::SetUp();
  }
  // The port's handler reads the file whole and hands the record on (the trace shows it read).
  ::testing::AssertionResult deliver(const std::string& file) {
    return sms_test_file_read("SMS_MT_STR", file);
  }
  // Frames until the screen is another than the last one that came (a note that ends by
  // itself), at most 30 s.
  ::testing::AssertionResult leaves_screen() {
    if (!last_) return ::testing::AssertionFailure() << "no screen to leave";
    const std::string from = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(last_->frame));
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;)
      if (auto r = receive(200ms); r && r->kind == Record::kFrame) {
        last_ = r;
        if (remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)) != from) return ::testing::AssertionSuccess();
      }
    return ::testing::AssertionFailure() << "the screen stayed";
  }
};

TEST_F(MessageIconRun, SteadyWithRoomBlinkingWhenFullSteadyAgainOnceOneIsDeleted) {
  ASSERT_TRUE(frame_becomes("first_screen")) << "nothing unread and two locations free: no icon";
  ASSERT_TRUE(phone_up());
  // The hidden phase of a blinking icon is idle itself: only the frames' turns tell them apart.
  EXPECT_FALSE(screen_blinks(3s)) << "an icon blinks on idle with room left";
  ASSERT_TRUE(deliver("first.txt"));
  ASSERT_TRUE(frame_becomes("msg_icon_steady_note")) << "one location left: the icon steady";
  EXPECT_FALSE(screen_blinks(3s)) << "the icon blinks with one location left";
  ASSERT_TRUE(deliver("second.txt"));
  std::string hidden;
  ASSERT_TRUE(screen_blinks(30s, &hidden)) << "the store full: the icon blinks";
  EXPECT_EQ(hidden, remote_screen::golden_pixels("msg_icon_full_note_off"));
  ASSERT_TRUE(frame_becomes("msg_icon_full_note"));
  // Show opens the inbox, its first (newest unread) entry the reader; Options, Delete (the
  // second entry), and OK on the question.
  ASSERT_TRUE(tap(KEY_SOFT_LEFT, "inbox"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT, "reader"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT, "options"));
  ASSERT_TRUE(tap(KEY_DOWN, "delete"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT, "question"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT, "deleted"));
  ASSERT_TRUE(leaves_screen()) << "the note of the deletion stayed";
  // Back from the inbox to idle: the other text is still unread, one location is free.
  ASSERT_TRUE(tap(KEY_SOFT_RIGHT, "idle"));
  ASSERT_TRUE(shows("msg_icon_idle_steady")) << "a location free again: the icon steady";
  EXPECT_FALSE(screen_blinks(3s)) << "the icon still blinks with a location free";
}

}  // namespace
