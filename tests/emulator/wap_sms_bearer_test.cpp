// The browser's request over the SMS bearer of WDP in the running emulator: a connectionless
// set whose bearer is the built-in short-message service (bearer 2) is made active over the
// remote user interface and a page is opened. Its WSP Get leaves as concatenated 8-bit short
// messages through the object world's SMS server and the handset's SMS path, which writes each
// to the desk's next SMS file; python3-gammu and tshark read those files back
// (tests/wap/sms_submit_decode.py) for the number, the ports, the concatenation and the data.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "tests/emulator/remote_screen.h"
#include "tests/emulator/sent_sms.h"

namespace {

using namespace std::chrono_literals;
using namespace sent_sms;

// The built-in service of bearer 2 (browser/settings/browser_set_query.h).
constexpr const char* kServiceNumber = "+440000000200";
constexpr const char* kUrl = "http://sms.host/over/the/air.wml";
constexpr std::uint16_t kGatewayPort = 9200;  // connectionless WSP

class WapSmsBearer : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override {
    // Every submit confirmed, none asked about; the SMS files in a folder of their own.
    return "TraceFilter=WDP,WSP,SMSServer\nTraceLog=1\nSMS_Ask=0\nSMS_Ratio=100\nDirSMS=" + sent_dir().string() + "\n";
  }
  std::filesystem::path sent_dir() const { return emu_.dir() / "sent"; }
  void SetUp() override {
    std::filesystem::create_directories(sent_dir());
    remote_screen::RemoteScreen::SetUp();
  }
  void TearDown() override {
    remote_screen::RemoteScreen::TearDown();
    if (HasFailure()) std::cerr << remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
  }
  // The SMS files the run wrote, in the order of their numbers.
  std::vector<std::filesystem::path> sent_files() const { return sent_sms::files(sent_dir()); }
};

TEST_F(WapSmsBearer, ARequestOverTheShortMessageBearerLeavesAsConcatenatedSmsFiles) {
  ASSERT_TRUE(phone_up());
  std::string err;
  // Set 2: connectionless, without security, bearer 2; then made active, then the page.
  ASSERT_TRUE(peer_.send_raw(remote_screen::settings_set(1, {"http://sms.host/", "Over SMS", "0", "0", "2"}), &err))
      << err;
  ASSERT_TRUE(peer_.send_raw(remote_screen::settings_set(101, {}), &err)) << err;
  ASSERT_TRUE(peer_.send_raw(remote_screen::phone_message(31, kUrl), &err)) << err;

  // Each part goes once the one before is confirmed (half a second each): wait until the
  // concatenation's count is there, or a single part stays alone.
  std::vector<Bytes> records;
  std::vector<std::string> lines;
  for (auto until = std::chrono::steady_clock::now() + 90s; std::chrono::steady_clock::now() < until;) {
    receive(500ms);
    records.clear();
    for (const auto& f : sent_files()) records.push_back(submit_of(f));
    if (records.empty() || std::any_of(records.begin(), records.end(), [](const Bytes& r) { return r.empty(); }))
      continue;
    const Bytes& first = records[0];
    // A concatenated datagram names its count in the 8-bit reference element (bytes 7-11 of
    // the 12-byte header); a single one has the 7-byte port header.
    const std::size_t count = first[37] == 11 ? first[37 + 10] : 1;
    if (records.size() >= count) break;
  }
  ASSERT_FALSE(records.empty()) << "no SMS file was written; " << emu_.output();
  lines = decode(records);
  ASSERT_EQ(lines.size(), records.size()) << (lines.empty() ? "" : lines[0]);
  EXPECT_GE(lines.size(), 2u) << "the Get with the browser's headers is longer than one short message";

  Bytes datagram;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    SCOPED_TRACE(l);
    EXPECT_EQ(field(l, "number"), kServiceNumber) << "the built-in service's number";
    EXPECT_EQ(field(l, "coding"), "8bit");
    EXPECT_EQ(field(l, "class"), "1");
    EXPECT_EQ(field(l, "dst"), std::to_string(kGatewayPort)) << "the connectionless WSP port";
    EXPECT_NE(field(l, "src"), "-");
    EXPECT_EQ(field(l, "malformed"), "-");
    if (lines.size() > 1) {
      EXPECT_EQ(field(l, "parts"), std::to_string(lines.size()));
      EXPECT_EQ(field(l, "part"), std::to_string(i + 1));
      EXPECT_EQ(field(l, "ref"), field(lines[0], "ref")) << "one reference for every part";
    }
    const Bytes part = unhex(field(l, "text"));
    datagram.insert(datagram.end(), part.begin(), part.end());
  }
  // The joined data is the WSP Get: transaction, 0x40, the URL's length and the URL.
  ASSERT_GT(datagram.size(), 3u + std::strlen(kUrl));
  EXPECT_EQ(datagram[1], 0x40) << "a WSP Get";
  EXPECT_EQ(datagram[2], std::strlen(kUrl));
  EXPECT_EQ(std::string(datagram.begin() + 3, datagram.begin() + 3 + std::strlen(kUrl)), kUrl);
}

}  // namespace
