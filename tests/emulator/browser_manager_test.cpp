// The whole emulator's browser manager, driven by a remote user interface: connection sets
// written and read back (kept in persistent memory from one run to the next), pages opened
// with the navigation key, and the wake-ups at the second port.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/emulator/emulator_process.h"
#include "tests/emulator/remote_screen.h"
#include "tools/remote_ui/remote_ui_client.h"

namespace {

using namespace std::chrono_literals;
using Record = RemoteUiClient::Record;

using remote_screen::phone_message;
using remote_screen::settings_set;

class BrowserManagerRun : public ::testing::Test {
 protected:
  // Pages come from the WSP fake (an empty folder unless a test gives one): no datagram may
  // reach a gateway on loopback, where the gateway tests' kannel may be listening.
  void SetUp() override {
    const std::filesystem::path none = emu_.dir() / "no_pages";
    std::filesystem::create_directories(none);
    emu_.set_env("Z7K4_WSP_FAKE", none.string());
  }
  // The second port is held by the listener, so the emulator's wake-ups reach it.
  void start(const std::vector<std::string>& extra = {}) {
    std::string err;
    ASSERT_TRUE(listener_.open("127.0.0.1", 0, &err)) << err;
    port_ = free_udp_port("127.0.0.2");
    ASSERT_TRUE(peer_.open("127.0.0.2", port_, &err)) << err;
    peer_.set_emulator(port::Endpoint{0x7F000001, port_});
    emu_.write_settings("TraceFilter=PCKT_KEY_EVENT,CBrowserManager\nTraceLog=1\n");
    std::vector<std::string> args = {"-uiport", std::to_string(port_), "-pswsimport",
                                     std::to_string(listener_.local_port()), "-remoteaddress", "127.0.0.2"};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(emu_.start(args));
    bool up = false;
    for (auto until = std::chrono::steady_clock::now() + 60s; !up && std::chrono::steady_clock::now() < until;)
      if (auto r = peer_.receive(1s); r && r->kind == Record::kPhoneMessage && r->message == 91) up = true;
    ASSERT_TRUE(up) << emu_.output();
  }
  void send(const std::vector<std::uint8_t>& p) {
    std::string err;
    ASSERT_TRUE(peer_.send_raw(p, &err)) << err;
  }
  std::optional<Record> settings_answer() {
    send(phone_message(20));
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;)
      if (auto r = peer_.receive(1s); r && r->kind == Record::kPhoneMessage && r->message == 21) return r;
    return std::nullopt;
  }
  std::vector<std::vector<std::uint8_t>> wake_ups(std::chrono::milliseconds within) {
    std::vector<std::vector<std::uint8_t>> got;
    for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
      std::array<std::uint8_t, 64> buf{};
      std::size_t n = 0;
      std::string err;
      if (listener_.receive_from(buf, 200ms, &n, nullptr, nullptr, &err) == port::IoStatus::kOk)
        got.emplace_back(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return got;
  }
  // The trace lines holding text, after an orderly end.
  std::vector<std::string> finish(const std::string& text) {
    send(phone_message(96));
    EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
    std::ifstream log(emu_.dir() / "LogsAndTraces" / "trace.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
      if (auto at = line.find(text); at != std::string::npos) lines.push_back(line.substr(at));
    return lines;
  }

  port::UdpSocket listener_;
  std::uint16_t port_ = 0;
  RemoteUiClient peer_;
  EmulatorProcess emu_;
};

TEST_F(BrowserManagerRun, ASetWrittenAndMadeActiveIsReadBackAsWritten) {
  start();
  const std::vector<std::string> set2 = {"http://127.0.0.1:8080/index.wml", "Office", "1", "0", "1",
                                         "+441234567", "127.0.0.1", "0", "1", "anna", "pw"};
  const std::vector<std::uint8_t> written = settings_set(2, set2);
  send(written);
  send(settings_set(102, {}));
  auto r = settings_answer();
  ASSERT_TRUE(r) << emu_.output();
  ASSERT_EQ(r->texts.size(), 3u);
  EXPECT_EQ(r->texts[0], "2");
  EXPECT_EQ(r->texts[1], set2[0]);
  EXPECT_EQ(r->texts[2], std::string(written.begin() + 4, written.end())) << "the record differs from the peer's";

  // Selectors 7 and 99 name no set: neither the sets nor the active one change.
  send(settings_set(7, {"http://elsewhere/", "Other"}));
  send(settings_set(99, {"http://elsewhere/", "Other"}));
  auto again = settings_answer();
  ASSERT_TRUE(again) << emu_.output();
  EXPECT_EQ(again->texts, r->texts);
  send(settings_set(107, {}));
  auto still = settings_answer();
  ASSERT_TRUE(still) << emu_.output();
  EXPECT_EQ(still->texts[0], "2");
  const auto refused = finish("CBrowserManager::SetSettings(): refused, selector");
  EXPECT_EQ(refused.size(), 3u) << "each refused selector is traced";
}

// The sets live in the PMM pages: a set written and made active is still there, and still
// active, after an orderly exit and a second start; the factory sets come only once.
TEST_F(BrowserManagerRun, AWrittenActiveSetOutlivesARestart) {
  start();
  auto factory = settings_answer();
  ASSERT_TRUE(factory) << emu_.output();
  EXPECT_EQ(factory->texts[0], "0");
  EXPECT_EQ(factory->texts[1], "http://127.0.0.1:8080/index.wml") << "factory set 0's home page";
  const std::vector<std::string> set2 = {"http://127.0.0.1:8080/office.wml", "Office", "1", "1", "1",
                                         "+441234567", "127.0.0.1", "1", "1", "anna", "pw"};
  const std::vector<std::uint8_t> written = settings_set(2, set2);
  send(written);
  send(settings_set(102, {}));
  auto before = settings_answer();
  ASSERT_TRUE(before) << emu_.output();
  send(phone_message(96));
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();

  start();
  auto after = settings_answer();
  ASSERT_TRUE(after) << emu_.output();
  EXPECT_EQ(after->texts[0], "2");
  EXPECT_EQ(after->texts[1], set2[0]);
  EXPECT_EQ(after->texts[2], std::string(written.begin() + 4, written.end())) << "the record differs from the peer's";
  EXPECT_EQ(after->texts, before->texts);
  finish("");
}

TEST_F(BrowserManagerRun, NavigationOpensThePagePressesTheKeyOnceAndWakesTheSecondPort) {
  start();
  // With the active set's home page emptied, going home does nothing.
  send(settings_set(0, {"", "Java DWL", "1", "0", "1", "+440000000001", "127.0.0.1", "0", "0"}));
  send(phone_message(30));
  EXPECT_TRUE(wake_ups(1s).empty()) << "going home is no navigation to wake the peer for";
  send(phone_message(31, "http://127.0.0.1:9/start.wml"));
  const auto woken = wake_ups(5s);
  ASSERT_EQ(woken.size(), 2u) << emu_.output();
  std::vector<std::uint8_t> wake(32, 0);
  wake[0] = 7;
  for (const auto& w : woken) EXPECT_EQ(w, wake);

  const auto keys = finish("Key ");
  std::vector<std::string> nav;
  for (const auto& k : keys)
    if (k.rfind("Key 18 ", 0) == 0) nav.push_back(k);
  EXPECT_EQ(nav, (std::vector<std::string>{"Key 18 Pressed", "Key 18 Released"}));
  std::ifstream log(emu_.dir() / "LogsAndTraces" / "trace.log");
  std::vector<std::string> opened;
  for (std::string line; std::getline(log, line);)
    if (line.find("CBrowserManager::NavigateTo(): ") != std::string::npos) opened.push_back(line);
  ASSERT_EQ(opened.size(), 1u) << "only the one page is opened";
  EXPECT_NE(opened[0].find("http://127.0.0.1:9/start.wml"), std::string::npos) << opened[0];
  // The browser application exists once the phone is up: the page goes to it, not to a new session.
  EXPECT_NE(opened[0].find("opened in the browser"), std::string::npos) << opened[0];
}

TEST_F(BrowserManagerRun, TheUrlOptionOpensItsPageOnceThePhoneIsUp) {
  start({"-url", "http://127.0.0.1:9/given.wml"});
  const auto keys = finish("Key 18 ");
  EXPECT_EQ(keys, (std::vector<std::string>{"Key 18 Pressed", "Key 18 Released"}));
  std::ifstream log(emu_.dir() / "LogsAndTraces" / "trace.log");
  bool opened = false;
  for (std::string line; std::getline(log, line);)
    opened |= line.find("CBrowserManager::NavigateTo(): http://127.0.0.1:9/given.wml") != std::string::npos;
  EXPECT_TRUE(opened);
}

}  // namespace

namespace {

// A page opened over the remote UI is fetched by the browser's loader: with the WSP fake, the
// session set-up and the GET for that URL reach it.
TEST_F(BrowserManagerRun, AnOpenedPageIsFetchedThroughTheLoader) {
  const std::filesystem::path decks = emu_.dir() / "decks";
  std::filesystem::create_directories(decks);
  std::ofstream(decks / "a_deck.wml") << "<wml><card id=\"c\"><p>hello</p></card></wml>";
  std::ofstream(decks / "a_deck.wml.hdr") << "status 20\ntype 8\n";
  emu_.set_env("Z7K4_WSP_FAKE", decks.string());
  start({"-url", "http://fake.host/a/deck.wml"});
  // The session's set-up with the static headers, then the request for the page.
  EXPECT_TRUE(emu_.wait_output("wsp-fake: id 1 transaction 0 url - headers ", 60s)) << emu_.output();
  EXPECT_TRUE(emu_.wait_output("url http://fake.host/a/deck.wml headers", 60s)) << emu_.output();
}

}  // namespace
