// Sending a bookmark or a connection set from the browser in the running emulator: Send hands
// the push document to the browser session, which starts the messages sender with it; the
// sender asks for the number and writes the short message to the desk's next SMS file.
// python3-gammu and tshark read the file back (tests/wap/sms_submit_decode.py): the number
// typed, 8-bit data to the push port, and the data is a WSP push (with the bookmark's name and
// address for a bookmark).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "tests/emulator/remote_screen.h"
#include "tests/emulator/sent_sms.h"
#include "tests/emulator/start_deck.h"

namespace {

using namespace std::chrono_literals;
using namespace sent_sms;

constexpr std::uint8_t KEY_DOWN = 23, KEY_SOFT_LEFT = 25;
constexpr const char* kNumber = "5551234";
constexpr std::uint16_t kPushPort = 49999;

bool contains(const Bytes& data, const std::string& text) {
  return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

class BrowserSend : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override {
    // Every submit confirmed, none asked about; the SMS files in a folder of their own.
    return "BrowserStartHost=fake.host\nTraceFilter=BrowserSession,SMSServer\nTraceLog=1\nSMS_Ask=0\n"
           "SMS_Ratio=100\nDirSMS=" +
           sent_dir().string() + "\n";
  }
  std::filesystem::path sent_dir() const { return emu_.dir() / "sent"; }
  void SetUp() override {
    std::filesystem::create_directories(sent_dir());
    const std::filesystem::path decks = emu_.dir() / "decks";
    std::filesystem::create_directories(decks);
    std::ofstream(decks / "main.wmlc.wml") << start_deck::kCards;
    const std::string cmd = std::string(Z7K4_XML2WBXML) + " -o " + (decks / "main.wmlc").string() + " " +
                            (decks / "main.wmlc.wml").string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "xml2wbxml failed";
    std::ofstream(decks / "main.wmlc.hdr") << "status 20\ntype 14\n";
    emu_.set_env("Z7K4_WSP_FAKE", decks.string());
    remote_screen::RemoteScreen::SetUp();
  }
  void TearDown() override {
    remote_screen::RemoteScreen::TearDown();
    if (HasFailure()) std::cerr << remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
  }
  std::vector<std::filesystem::path> sent_files() const { return sent_sms::files(sent_dir()); }
  // The number typed into the sender's query and accepted; the short messages it sends are
  // read back by gammu and tshark: the number, 8-bit data to the push port. Their data joined
  // into *data.
  void sent_for_the_number(Bytes* data) {
    for (const char* d = kNumber; *d != 0; ++d) ASSERT_TRUE(tap_changes(static_cast<std::uint8_t>(*d - '0'))) << *d;
    ASSERT_TRUE(tap(KEY_SOFT_LEFT));
    std::vector<Bytes> records;
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      // The screens that come meanwhile are kept: one drawn once sends no second frame.
      if (auto r = receive(500ms); r && r->kind == Record::kFrame)
        screen_ = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
      records.clear();
      for (const auto& f : sent_files()) records.push_back(submit_of(f));
      if (records.empty() || std::any_of(records.begin(), records.end(), [](const Bytes& r) { return r.empty(); }))
        continue;
      const Bytes& first = records[0];
      const std::size_t count = first[37] == 11 ? first[37 + 10] : 1;
      if (records.size() >= count) break;
    }
    ASSERT_FALSE(records.empty()) << "no SMS file was written; " << emu_.output();
    const std::vector<std::string> lines = decode(records);
    ASSERT_EQ(lines.size(), records.size()) << (lines.empty() ? "" : lines[0]);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      SCOPED_TRACE(l);
      EXPECT_EQ(field(l, "number"), kNumber) << "the number typed";
      EXPECT_EQ(field(l, "coding"), "8bit");
      EXPECT_EQ(field(l, "dst"), std::to_string(kPushPort)) << "the push port";
      EXPECT_EQ(field(l, "malformed"), "-");
      if (lines.size() > 1) {
        EXPECT_EQ(field(l, "part"), std::to_string(i + 1));
      }
      const Bytes part = unhex(field(l, "text"));
      data->insert(data->end(), part.begin(), part.end());
    }
  }
  // The screen once no frame has changed it for a few seconds, and when `name` is given, until
  // that is the golden one: a screen shown for a moment before something else covers it (a
  // note, the screen the browser was left for) is passed by.
  ::testing::AssertionResult settles(const std::string& name = "") {
    const std::string golden = name.empty() ? "" : remote_screen::golden_pixels(name);
    if (!name.empty() && golden.empty()) return ::testing::AssertionFailure() << "no golden frame " << name;
    auto since = std::chrono::steady_clock::now();
    for (auto until = since + 60s; std::chrono::steady_clock::now() < until;) {
      if ((name.empty() || screen_ == golden) && std::chrono::steady_clock::now() - since >= 4s)
        return ::testing::AssertionSuccess();
      if (auto r = receive(200ms); r && r->kind == Record::kFrame) {
        std::string pixels = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
        if (pixels != screen_) {
          screen_ = std::move(pixels);
          since = std::chrono::steady_clock::now();
        }
      }
    }
    const auto actual = std::filesystem::current_path() / (name + ".actual.pbm");
    std::ofstream out(actual);
    out << "P1\n96 65\n";
    for (std::size_t i = 0; i < screen_.size(); i += 96) out << screen_.substr(i, 96) << "\n";
    return ::testing::AssertionFailure() << "the screen did not settle on " << name << "; the last is in " << actual;
  }
  std::string screen_;  // the pixels of the last frame taken

  // Taps until the screen changes (a key tapped as a window opens may be lost).
  ::testing::AssertionResult tap_changes(std::uint8_t k) {
    remote_screen::ScreenWatch watch;
    for (auto until = std::chrono::steady_clock::now() + 800ms; std::chrono::steady_clock::now() < until;)
      if (auto r = receive(100ms); r && r->kind == Record::kFrame)
        watch.take(remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)));
    const std::string before = watch.screen();
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (auto t = tap(k); !t) return t;
      for (auto until = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < until;)
        if (auto r = receive(200ms); r && r->kind == Record::kFrame) {
          watch.take(remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)));
          if (watch.screen() != before) return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "key " << int{k} << " changed nothing";
  }
};

TEST_F(BrowserSend, ABookmarkSentLeavesAsAPushToThePushPortForTheNumberTyped) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "menu_main_1"));
  ASSERT_TRUE(key(9, "menu_main_9"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  ASSERT_TRUE(frame_becomes("browser_card_one_1")) << emu_.output();
  // The second card bookmarked, then Send from the bookmark's options.
  ASSERT_TRUE(key(KEY_DOWN, "browser_card_one_2"));
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_card_one_2"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_card_two_1"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_options_settings"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_options_bookmarks"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_bookmarks_empty"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_bookmark_options_none"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_bookmark_options_add"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_card_two_1"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_options_settings"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_options_bookmarks"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_bookmarks_two"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_bookmark_options_open"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tap_changes(KEY_DOWN)) << "to Send, step " << i;
  // Send: the sender's number query opens over the browser.
  ASSERT_TRUE(tap_changes(KEY_SOFT_LEFT));
  Bytes data;
  sent_for_the_number(&data);
  if (HasFatalFailure()) return;
  ASSERT_GT(data.size(), 2u);
  EXPECT_EQ(data[1], 0x06) << "a WSP push";
  EXPECT_TRUE(contains(data, "Two")) << "the bookmark's name (the card's title) goes with it";
  EXPECT_TRUE(contains(data, "fake.host")) << "and its address";
  EXPECT_TRUE(settles("browser_bookmarks_two")) << "the bookmarks list again once it is sent, the browser still open";
  EXPECT_EQ(trace_count("BrowserSession: the browser ended"), 0u) << "sending ended the browser";
}

// A connection set sent from the browser's settings takes the same road: the session hands
// its document to the sender, the number typed, a push to the push port.
TEST_F(BrowserSend, AConnectionSetSentLeavesAsAPushToThePushPortForTheNumberTyped) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "menu_main_1"));
  ASSERT_TRUE(key(9, "menu_main_9"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  ASSERT_TRUE(frame_becomes("browser_card_one_1")) << emu_.output();
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_card_one_1")) << "the Options list";
  ASSERT_TRUE(key(KEY_DOWN, "browser_options_settings"));
  ASSERT_TRUE(tap_changes(KEY_SOFT_LEFT)) << "the settings menu";
  ASSERT_TRUE(tap_changes(KEY_SOFT_LEFT)) << "the connection settings";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_sett_sets_factory")) << "the five factory sets, the active first";
  // The second set's menu: activate, edit, rename, send.
  ASSERT_TRUE(tap_changes(KEY_DOWN));
  ASSERT_TRUE(tap_changes(KEY_SOFT_LEFT));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tap_changes(KEY_DOWN)) << "to Send, step " << i;
  ASSERT_TRUE(tap_changes(KEY_SOFT_LEFT));
  Bytes data;
  sent_for_the_number(&data);
  if (HasFatalFailure()) return;
  ASSERT_GT(data.size(), 2u);
  EXPECT_EQ(data[1], 0x06) << "a WSP push";
  // The sender gone, the browser is still open.
  ASSERT_TRUE(settles());
  EXPECT_EQ(trace_count("BrowserSession: the browser ended"), 0u) << "sending ended the browser";
}

}  // namespace
