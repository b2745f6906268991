// The WML browser through a real WAP gateway: Debian's kannel on loopback compiles the decks
// a python http.server serves, WSP and WTP carry them over UDP into the handset, and the cards
// reach the LCD as the frames the runs against the WSP fake show (the same goldens, composed
// by tools/images/browser_frames.py).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "tests/emulator/download_steps.h"
#include "tests/emulator/remote_screen.h"
#include "tests/emulator/script_decks.h"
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

// A card whose one link is a MIDlet suite's descriptor: the test MIDlet Hello.
constexpr const char* kSuiteDeck = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="get" title="Get">
<p>Downloads</p>
<p><a href="Hello.jad">Suite</a></p>
</card>
</wml>
)";

// A card whose one link is a WBMP picture drawn by netpbm.
constexpr const char* kPictureDeck = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="get" title="Get">
<p>Downloads</p>
<p><a href="pic.wbmp">Picture</a></p>
</card>
</wml>
)";
constexpr int kPictureWidth = 64, kPictureHeight = 32;
std::string g_picture_bits;  // pic.wbmp's pixels, '1' black

std::string g_decks;
kannel_test::SuiteGateway g_gateway;
constexpr std::size_t kFileBytes = 3000;  // file.bin, which the MIDlet fetches
std::vector<std::uint8_t> g_tone;          // tone.ott, a card's download

class BrowserGateway : public remote_screen::RemoteScreen {
 protected:
  static void SetUpTestSuite() {
    std::string tmpl = "/tmp/z7k4_browser_decks_XXXXXX";
    g_decks = mkdtemp(tmpl.data());
    std::ofstream(g_decks + "/main.wml") << kStartDeck;
    std::ofstream(g_decks + "/two.wml") << kSecondDeck;
    std::ofstream(g_decks + "/ask.wml") << kScriptDeck;
    std::ofstream(g_decks + "/count.wml") << script_decks::variables_deck("bridge.wmls");
    std::filesystem::copy_file(std::filesystem::path(Z7K4_WAP_DECKS) / "ping.wml", g_decks + "/ping.wml");
    std::filesystem::copy_file(Z7K4_SCRIPT_SOURCE, g_decks + "/bridge.wmls");
    std::string bytes(kFileBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    std::ofstream(g_decks + "/file.bin", std::ios::binary) << bytes;
    std::ofstream(g_decks + "/get.wml") << download_steps::kDownloadDeck;
    g_tone = download_steps::gammu_tone(g_decks + "/tone.ott");
    std::ofstream(g_decks + "/pic.wml") << kPictureDeck;
    g_picture_bits = download_steps::netpbm_wbmp(kPictureWidth, kPictureHeight, g_decks + "/pic.wbmp");
    std::ofstream(g_decks + "/suite.wml") << kSuiteDeck;
    const std::filesystem::path jar = std::filesystem::path(Z7K4_MIDLETS_DIR) / "hello" / "Hello.jar";
    std::filesystem::copy_file(jar, g_decks + "/Hello.jar");
    std::ofstream(g_decks + "/Hello.jad") << "MIDlet-Name: Hello\nMIDlet-Version: 1.0\nMIDlet-Vendor: Z7K4 tests\n"
                                             "MIDlet-1: Hello, , Hello\nMIDlet-Jar-URL: Hello.jar\nMIDlet-Jar-Size: "
                                          << std::filesystem::file_size(jar)
                                          << "\nMIDlet-Install-Notify: notify\nHello-Greeting: through the gateway\n";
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
    EXPECT_TRUE(peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err)) << err;
    EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
    if (HasFailure())
      std::cerr << remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log") << g_gateway.gateway->logs();
  }
  static std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
  static bool midlet_test() { return test_name().rfind("AMidlet", 0) == 0; }
  std::string settings() const override {
    // The MIDlet's connections go through the browser's stack, not the PC's own network.
    return std::string("TraceFilter=BrowserSession,WSP,WTP,WDP\nTraceLog=1\n") + (midlet_test() ? "DirectHttp=0\n" : "");
  }
  // Each test opens its own page; the connectionless one opens it once its set is chosen.
  std::vector<std::string> extra_args() const override {
    const std::string test = test_name();
    if (test.rfind("Connectionless", 0) == 0) return {};
    if (midlet_test()) {
      const std::filesystem::path pc = emu_.dir() / "pc";
      std::filesystem::create_directories(pc);
      std::filesystem::copy_file(std::filesystem::path(Z7K4_MIDLETS_DIR) / "http" / "Http.jar", pc / "Http.jar",
                                 std::filesystem::copy_options::overwrite_existing);
      std::string base = g_gateway.gateway->url("");
      base.pop_back();
      std::ofstream(pc / "Http.jad") << "MIDlet-Name: Http\nMIDlet-Version: 1.0\nMIDlet-Vendor: Z7K4 tests\n"
                                        "MIDlet-Jar-URL: Http.jar\nHttp-Case: twice\nHttp-Base: "
                                     << base << "\n";
      return {"-Xdescriptor", (pc / "Http.jad").string()};
    }
    const char* page = test.rfind("AScriptSets", 0) == 0   ? "count.wml"
                       : test.rfind("AScript", 0) == 0     ? "ask.wml"
                       : test.rfind("ARingingTone", 0) == 0 ? "get.wml"
                       : test.rfind("ASuite", 0) == 0       ? "suite.wml"
                       : test.rfind("APicture", 0) == 0     ? "pic.wml"
                                                           : "main.wml";
    return {"-url", g_gateway.gateway->url(page)};
  }
  // The session's Connect PDU as the WSP trace names it.
  static constexpr const char* kSessionConnect = "WSPPduConnect::PACK";
  std::string trace() const { return remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log"); }
};

// Over a WSP session (the factory's active set is connection-oriented): the first card, a
// link to the second deck, back.
TEST_F(BrowserGateway, ADeckCompiledByTheGatewayIsDrawnAndItsLinkLeadsToTheNextDeck) {
  ASSERT_TRUE(frame_becomes("browser_card_one_1")) << emu_.output();
  EXPECT_TRUE(key(KEY_DOWN, "browser_card_one_2")) << "down moves the focus to the second link";
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_card_one_2")) << "the Options list opens";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_card_two_1")) << "its select entry follows the focused link";
  EXPECT_TRUE(key(KEY_SOFT_RIGHT, "browser_card_one_1")) << "back shows the first deck again";
  bool fetched_two = false;
  for (const std::string& line : g_gateway.gateway->http_requests()) fetched_two = fetched_two || line.rfind("GET /two.wml", 0) == 0;
  EXPECT_TRUE(fetched_two) << "the second deck came from the origin server";
  EXPECT_NE(trace().find(kSessionConnect), std::string::npos) << "a session was set up";
}

// A link into a script unit the gateway compiled: its question shows over the card and the
// answer goes to the card it names.
TEST_F(BrowserGateway, AScriptCompiledByTheGatewayRunsItsDialogAndNavigation) {
  ASSERT_TRUE(frame_becomes("browser_script_ask")) << emu_.output();
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_script_ask")) << "the Options list opens";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_script_question")) << "the unit runs: its question";
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "browser_script_yes")) << "yes: the script goes to its card";
}

// A link that sets a variable and calls the unit: the script reads it, sets another and goes
// to the card that shows it.
TEST_F(BrowserGateway, AScriptSetsAVariableTheNextCardShows) {
  ASSERT_TRUE(frame_becomes("browser_script_vars")) << emu_.output();
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_script_vars")) << "the Options list opens";
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "browser_script_result")) << "the card shows the script's variable";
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

// Connectionless WSP when the active set asks for it: the remote user makes the factory's
// second set (connectionless, the same gateway) active and opens the page.
TEST_F(BrowserGateway, ConnectionlessTheDeckComesWithoutASession) {
  ASSERT_TRUE(phone_up());
  std::string err;
  ASSERT_TRUE(peer_.send_raw(remote_screen::settings_set(101, {}), &err)) << err;
  ASSERT_TRUE(peer_.send_raw(remote_screen::phone_message(31, g_gateway.gateway->url("main.wml")), &err)) << err;
  ASSERT_TRUE(frame_becomes("browser_card_one_1")) << emu_.output();
  ASSERT_TRUE(key(KEY_DOWN, "browser_card_one_2"));
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_card_one_2"));
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "browser_card_two_1")) << "the link's deck came too";
  EXPECT_EQ(trace().find(kSessionConnect), std::string::npos) << "no session was set up";
}

// A bookmark of the second deck's card made in one run is listed in the next and opens it.
TEST_F(BrowserGateway, ABookmarkMadeInOneRunIsListedAndOpensInTheNext) {
  ASSERT_TRUE(frame_becomes("browser_card_one_1")) << emu_.output();
  ASSERT_TRUE(key(KEY_DOWN, "browser_card_one_2"));
  ASSERT_TRUE(key_leaves(KEY_SOFT_LEFT, "browser_card_one_2"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_card_two_1"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_options_settings"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_options_bookmarks")) << "the list scrolls to its fifth entry";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_bookmarks_empty"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_bookmark_options_none"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_bookmark_options_add"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_card_two_1")) << "the page added, the card again";
  ASSERT_TRUE(restart());
  ASSERT_TRUE(frame_becomes("browser_card_one_1")) << emu_.output();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_options_settings"));
  ASSERT_TRUE(key(KEY_DOWN, "browser_options_bookmarks"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_bookmarks_two")) << "the bookmark is listed by its card's title";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_bookmark_options_open"));
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "browser_card_two_1")) << "Open shows the bookmarked page";
}

// A MIDlet's HTTP GET with the PC's own network off: through the browser's WSP session to
// the gateway, which fetches the file from the origin server; the MIDlet reads its status
// and length.
TEST_F(BrowserGateway, AMidletsGetReachesTheOriginServerThroughTheGateway) {
  ASSERT_TRUE(emu_.wait_output("done\n", 120s)) << emu_.output();
  // A suite run from the PC ends the emulator with it.
  EXPECT_EQ(emu_.wait_exit(150s), 0) << emu_.output();
  const std::string out = emu_.output();
  for (const char* what : {"first", "second"})
    EXPECT_NE(out.find(std::string(what) + " status 200 length " + std::to_string(kFileBytes) + "\n"), std::string::npos)
        << out;
  std::size_t gets = 0;
  for (const std::string& line : g_gateway.gateway->http_requests()) gets += line.find("GET /file.bin") != std::string::npos;
  EXPECT_EQ(gets, 2u);
}

// A ringing tone linked from a card, its media type given by the origin server and passed on
// by the gateway: announced by its view and saved into the personal tones.
class BrowserGatewayDownload : public download_steps::Steps<BrowserGateway> {};

TEST_F(BrowserGatewayDownload, ARingingToneComesThroughTheGatewayIntoThePersonalTones) {
  ASSERT_FALSE(g_tone.empty()) << "python3-gammu made no tone";
  ASSERT_TRUE(frame_becomes("browser_download_card")) << emu_.output();
  download_and_save_tone(g_tone);
  bool fetched = false;
  for (const std::string& line : g_gateway.gateway->http_requests()) fetched = fetched || line.rfind("GET /tone.ott", 0) == 0;
  EXPECT_TRUE(fetched) << "the tone came from the origin server";
}

// A MIDlet suite linked from a card: its descriptor and archive come from the origin server
// through the gateway with their media types, the install is reported to the suite's
// install-notify address there, and the accepted offer to start it runs the suite.
TEST_F(BrowserGatewayDownload, ASuiteComesThroughTheGatewayIsInstalledReportedAndStarted) {
  ASSERT_TRUE(frame_becomes("browser_download_suite_card")) << emu_.output();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open")) << "the Options list, the link's select entry focused";
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  settled();
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the installer's question")) << "accepted";
  const auto request = [](const std::string& start) {
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
      for (const std::string& line : g_gateway.gateway->http_requests())
        if (line.rfind(start, 0) == 0) return line;
      std::this_thread::sleep_for(100ms);
    }
    return std::string();
  };
  EXPECT_NE(request("GET /Hello.jad "), "");
  EXPECT_NE(request("GET /Hello.jar "), "") << "the archive from the descriptor's relative address";
  const std::string report = request("POST /notify ");
  std::string success;
  for (unsigned char c : std::string("900 Success")) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    success += two;
  }
  EXPECT_NE(report.find(" body=" + success), std::string::npos) << report;
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the offer to start the suite"));
  EXPECT_TRUE(emu_.wait_output("greeting: through the gateway\n", 60s)) << emu_.output();
  EXPECT_TRUE(emu_.wait_output("timer 2\n", 60s)) << emu_.output();
}

// A WBMP picture linked from a card, its media type from the origin server through the
// gateway: announced by its view and saved into the first free picture slot with netpbm's
// pixels.
TEST_F(BrowserGatewayDownload, APictureComesThroughTheGatewayIntoTheFirstFreePictureSlot) {
  ASSERT_EQ(g_picture_bits.size(), static_cast<std::size_t>(kPictureWidth * kPictureHeight)) << "netpbm made no bitmap";
  ASSERT_TRUE(frame_becomes("browser_download_picture_card")) << emu_.output();
  ASSERT_NO_FATAL_FAILURE(download_and_save_picture(g_picture_bits, kPictureWidth, kPictureHeight));
  bool fetched = false;
  for (const std::string& line : g_gateway.gateway->http_requests()) fetched = fetched || line.rfind("GET /pic.wbmp", 0) == 0;
  EXPECT_TRUE(fetched) << "the picture came from the origin server";
}

}  // namespace
