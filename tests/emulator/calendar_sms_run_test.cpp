// A calendar note by SMS in the whole emulator: a vCalendar text written here, sent to the
// vCalendar port in an SMS that python3-gammu encodes (tests/emulator/port_sms_file.py), reaches
// the handset through the SMS test ports. The received-note soft note shows; its Options open
// the note's options, whose Show puts the note on the clock's reminder view (the view's items,
// not a query of the text: the note's text in the note window's face and its alarm's time and
// day in the status line's, read by tests/emulator/frame_texts.py), Back returns to the options, and Save makes it a reminder: the
// reminder-saved note shows, and the reminder's text is in the handset's memory after a clean
// exit. The soft note and the note frames are composed by tools/images/calendar_frames.py.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;
constexpr std::uint8_t KEY_SOFT_LEFT = 25, KEY_SOFT_RIGHT = 26, KEY_DOWN = 23;

// A note with a start and an alarm; the text is one no other state of the handset holds.
constexpr const char* kNoteText = "Dentist";
constexpr const char* kCalendar =
    "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Dentist\r\nDTSTART:20270115T093000\r\n"
    "DALARM:20270115T090000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
constexpr int kCalendarPort = 9205;

class CalendarSmsRun : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  void SetUp() override {
    sms_test_ports_use();
    RemoteScreen::SetUp();
  }
  ::testing::AssertionResult note_arrives() {
    const auto in = emu_.dir() / "in";
    std::filesystem::create_directories(in);
    std::ofstream(in / "note.vcs", std::ios::binary) << kCalendar;
    const auto file = in / "note_sms.txt";
    const std::string command = "timeout 120 " Z7K4_DEBIAN_PYTHON " '" + std::string(Z7K4_FIXTURES_DIR) +
                                "/../emulator/port_sms_file.py' '" + file.string() + "' " +
                                std::to_string(kCalendarPort) + " '" + (in / "note.vcs").string() + "' +4930123";
    if (std::system(command.c_str()) != 0) return ::testing::AssertionFailure() << "gammu made no SMS: " << command;
    return sms_test_file_read("SMS_MT_STR", file.string());
  }
  // The screen once it has settled (no other frame for a moment), within a bounded wait;
  // `seen` is a frame already taken off the wire (a screen drawn once sends no other).
  std::string settled(const std::string& seen = "") {
    remote_screen::ScreenWatch watch;
    if (!seen.empty()) watch.take(seen);
    auto changed = std::chrono::steady_clock::now();
    for (auto until = changed + 30s; std::chrono::steady_clock::now() < until;) {
      if (auto r = receive(200ms); r && r->kind == Record::kFrame)
        if (watch.take(remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame))))
          changed = std::chrono::steady_clock::now();
      if (!watch.screen().empty() && std::chrono::steady_clock::now() - changed > 1500ms) break;
    }
    return watch.screen();
  }
  struct Text {
    std::string font, style, text;
  };
  // Whether every text stands on the screen in its font (tests/emulator/frame_texts.py).
  ::testing::AssertionResult on_screen(const std::string& pixels, const std::vector<Text>& texts) const {
    const auto file = emu_.dir() / "shown_pixels.txt";
    std::ofstream(file) << pixels;
    std::string command = "timeout 120 " Z7K4_DEBIAN_PYTHON " '" + std::string(Z7K4_FIXTURES_DIR) +
                          "/../emulator/frame_texts.py' '" Z7K4_BUILD_DIR "' '" + file.string() + "'";
    for (const Text& t : texts) command += " " + t.font + " " + t.style + " '" + t.text + "'";
    const auto out = emu_.dir() / "shown_texts.txt";
    const int status = std::system((command + " > '" + out.string() + "' 2>&1").c_str());
    if (status != 0) return ::testing::AssertionFailure() << remote_screen::read_file(out);
    return ::testing::AssertionSuccess();
  }
  // Whether one of the handset's state files holds the text.
  bool state_holds(const std::string& text) const {
    for (const auto& e : std::filesystem::directory_iterator(emu_.dir())) {
      const std::string name = e.path().filename().string();
      if (name != "eeprom.dat" && name.rfind("eeemu_page_", 0) != 0 && name.rfind("pmm_page_", 0) != 0) continue;
      std::ifstream f(e.path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
      if (bytes.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(CalendarSmsRun, AReceivedNoteShowsOnTheReminderViewAndIsSavedAsAReminder) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(note_arrives());
  ASSERT_TRUE(frame_becomes("calendar_received_soft_note"));
  // Options: the key held until the note has gone, the screen it left for kept.
  std::string press_err, left;
  const std::string note = remote_screen::golden_pixels("calendar_received_soft_note");
  ASSERT_TRUE(peer_.press(KEY_SOFT_LEFT, &press_err)) << press_err;
  for (auto until = std::chrono::steady_clock::now() + 60s; left.empty() && std::chrono::steady_clock::now() < until;)
    if (auto r = receive(500ms); r && r->kind == Record::kFrame)
      if (std::string pixels = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)); pixels != note)
        left = pixels;
  ASSERT_TRUE(peer_.release(KEY_SOFT_LEFT, &press_err)) << press_err;
  ASSERT_FALSE(left.empty()) << "the soft note stayed";
  const std::string options = settled(left);
  ASSERT_FALSE(options.empty());
  // Show: the reminder view's items replace the options.
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  const std::string shown = settled();
  ASSERT_NE(shown, options) << "Show changed nothing";
  // The note's text in the note window's face, its alarm's time and day in the status line's.
  EXPECT_TRUE(on_screen(shown, {{"medium", "bold", kNoteText}, {"tiny", "plain", "09:00"}, {"tiny", "plain", "15.01"}}))
      << "the reminder view's items are not on the screen";
  // Back: the options as they were, with nothing of the shown note left.
  ASSERT_TRUE(tap(KEY_SOFT_RIGHT));
  EXPECT_EQ(settled(), options) << "Back left something of the shown note";
  // Save: the second option.
  ASSERT_TRUE(tap(KEY_DOWN));
  ASSERT_NE(settled(), options);
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "calendar_saved_note"));
  std::string err;
  peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
  EXPECT_TRUE(state_holds(kNoteText)) << "the reminder's text is not in the handset's memory";
}

}  // namespace
