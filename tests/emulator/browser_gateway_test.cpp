// The WML browser through a real WAP gateway: Debian's kannel on loopback compiles the decks
// a python http.server serves, WSP and WTP carry them over UDP into the handset, and the cards
// reach the LCD as the frames the runs against the WSP fake show (the same goldens, composed
// by tools/images/browser_frames.py).
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/emulator/remote_screen.h"
#include "tests/wap/kannel_gateway.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_DOWN = 23, KEY_SOFT_LEFT = 25, KEY_SOFT_RIGHT = 26;

constexpr const char* kStartDeck = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="one" title="Start">
<p>Welcome</p>
<p><a href="two.wml">Next card</a></p>
<p><a href="two.wml">Other link</a></p>
</card>
</wml>
)";
constexpr const char* kSecondDeck = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="two" title="Two">
<p>Card two</p>
<p><a href="main.wml">First card</a></p>
</card>
</wml>
)";

// The script is the browser's own test unit, here as source for the gateway to compile.
constexpr const char* kScriptDeck = R"deck(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="ask" title="Ask">
<p>Script</p>
<p><a href="bridge.wmls#ask()">Ask</a></p>
</card>
<card id="yes" title="Yes">
<p>Said yes</p>
</card>
</wml>
)deck";

std::string g_decks;
kannel_test::SuiteGateway g_gateway;

class BrowserGateway : public remote_screen::RemoteScreen {
 protected:
  static void SetUpTestSuite() {
    std::string tmpl = "/tmp/z7k4_browser_decks_XXXXXX";
    g_decks = mkdtemp(tmpl.data());
    std::ofstream(g_decks + "/main.wml") << kStartDeck;
    std::ofstream(g_decks + "/two.wml") << kSecondDeck;
    std::ofstream(g_decks + "/ask.wml") << kScriptDeck;
    std::filesystem::copy_file(std::filesystem::path(Z7K4_WAP_DECKS) / "ping.wml", g_decks + "/ping.wml");
    std::filesystem::copy_file(Z7K4_SCRIPT_SOURCE, g_decks + "/bridge.wmls");
    g_gateway.open("browser_gateway", g_decks.c_str());
  }
  static void TearDownTestSuite() {
    g_gateway.close();
    std::filesystem::remove_all(g_decks);
  }
  void SetUp() override {
    if (g_gateway.failed()) FAIL() << g_gateway.skip;
    if (!g_gateway.skip.empty()) GTEST_SKIP() << g_gateway.skip;
    RemoteScreen::SetUp();
  }
  void TearDown() override {
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
    if (HasFailure())
      std::cerr << remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log") << g_gateway.gateway->logs();
  }
  std::string settings() const override { return "TraceFilter=BrowserSession,WSP,WTP,WDP\nTraceLog=1\n"; }
  // Each test opens its own page.
  std::vector<std::string> extra_args() const override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return {"-url", g_gateway.gateway->url(test.rfind("AScript", 0) == 0 ? "ask.wml" : "main.wml")};
  }
};

// Connectionless WSP through the gateway: the first card, a link to the second deck, back.
TEST_F(BrowserGateway, ADeckCompiledByTheGatewayIsDrawnAndItsLinkLeadsToTheNextDeck) {
  ASSERT_TRUE(frame_becomes("browser_card_one_1")) << emu_.output();
  EXPECT_TRUE(key(KEY_DOWN, "browser_card_one_2")) << "down moves the focus to the second link";
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_card_one_2")) << "the Options list opens";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_card_two_1")) << "its select entry follows the focused link";
  EXPECT_TRUE(key(KEY_SOFT_RIGHT, "browser_card_one_1")) << "back shows the first deck again";
  bool fetched_two = false;
  for (const std::string& line : g_gateway.gateway->http_requests()) fetched_two = fetched_two || line.rfind("GET /two.wml", 0) == 0;
  EXPECT_TRUE(fetched_two) << "the second deck came from the origin server";
}

// A link into a script unit the gateway compiled: its question shows over the card and the
// answer goes to the card it names.
TEST_F(BrowserGateway, AScriptCompiledByTheGatewayRunsItsDialogAndNavigation) {
  ASSERT_TRUE(frame_becomes("browser_script_ask")) << emu_.output();
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_script_ask")) << "the Options list opens";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_script_question")) << "the unit runs: its question";
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "browser_script_yes")) << "yes: the script goes to its card";
}

// After a clean exit and a second start the deck is drawn with its origin server stopped: the
// browser's cache kept it in persistent memory.
TEST_F(BrowserGateway, AfterARestartTheDeckComesFromTheCacheWithTheOriginServerStopped) {
  ASSERT_TRUE(frame_becomes("browser_card_one_1")) << emu_.output();
  g_gateway.gateway->stop_http();
  ASSERT_TRUE(restart());
  const auto drawn = frame_becomes("browser_card_one_1");
  // The suite's other tests have an origin server again (on a port of its own).
  std::string err;
  EXPECT_TRUE(g_gateway.gateway->start_http(&err)) << err;
  EXPECT_TRUE(drawn) << "drawn from the cache; " << emu_.output();
}

}  // namespace
