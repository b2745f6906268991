// Service indications in the whole emulator: the WSP fake (Z7K4_WSP_FAKE) pushes the files of
// its folder's push sub-folder after start-up, here SIs compiled by Debian's xml2wbxml, and
// serves the card an indication's URL names; the idle screen's soft note answers through the
// shortcut application, and the inbox's screens reach the remote user interface as the frames
// tools/images/browser_frames.py composes.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_SOFT_LEFT = 25, KEY_SOFT_RIGHT = 26, KEY_DOWN = 23;

constexpr const char* kWeatherCard = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml><card id="w" title="Weather"><p>Sunny</p></card></wml>
)";

// An SI document of one indication; `expires` may be empty.
std::string indication(const std::string& id, const std::string& created, const std::string& expires,
                       const std::string& text) {
  std::string attrs = "href=\"http://fake.host/weather.wmlc\" si-id=\"" + id + "\" created=\"" + created + "\"";
  if (!expires.empty()) attrs += " si-expires=\"" + expires + "\"";
  return "<?xml version=\"1.0\"?>\n"
         "<!DOCTYPE si PUBLIC \"-//WAPFORUM//DTD SI 1.0//EN\" \"http://www.wapforum.org/DTD/si.dtd\">\n"
         "<si><indication " + attrs + ">" + text + "</indication></si>\n";
}

// The PC's time `days` from now as an SI date.
std::string date_in(int days) {
  const std::time_t t = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

class ServiceInbox : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceLog=1\n"; }
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_ / "push");
    ASSERT_TRUE(compile(kWeatherCard, decks_ / "weather.wmlc"));
    std::ofstream(decks_ / "weather.wmlc.hdr") << "status 20\ntype 14\n";  // 200, a compiled deck
    emu_.set_env("Z7K4_WSP_FAKE", decks_.string());
  }
  void start() {
    started_ = true;
    RemoteScreen::SetUp();
  }
  void TearDown() override {
    if (!started_) return;
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
    if (HasFailure()) std::cerr << remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
  }
  ::testing::AssertionResult compile(const std::string& xml_text, const std::filesystem::path& to) {
    const std::filesystem::path xml = decks_ / "source.xml", log = decks_ / "xml2wbxml.log";
    std::ofstream(xml) << xml_text;
    const std::string cmd =
        std::string(Z7K4_XML2WBXML) + " -o " + to.string() + " " + xml.string() + " > " + log.string() + " 2>&1";
    if (std::system(cmd.c_str()) != 0) return ::testing::AssertionFailure() << remote_screen::read_file(log);
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult push(const std::string& name, const std::string& si) {
    return compile(si, decks_ / "push" / name);
  }
  // A tap (a held key repeats in a list), then the golden.
  ::testing::AssertionResult tap_to(std::uint8_t k, const std::string& then) {
    if (auto t = tap(k); !t) return t;
    return frame_becomes(then);
  }
  std::filesystem::path decks_;
  bool started_ = false;
};

// The soft note's left key opens the list; an item's actions lead to its details and, back
// there, to its URL, which the browser shows.
TEST_F(ServiceInbox, TheSoftNoteOpensTheListTheDetailsAndTheIndicationsPage) {
  ASSERT_TRUE(push("1-weather", indication("w1", "2026-01-01T08:00:00Z", "", "Weather")));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(frame_becomes("inbox_idle_soft_note"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "inbox_list_weather")) << emu_.output();
  ASSERT_TRUE(tap_to(KEY_SOFT_LEFT, "inbox_actions_url"));
  ASSERT_TRUE(tap_to(KEY_DOWN, "inbox_actions_url_details"));
  ASSERT_TRUE(tap_to(KEY_SOFT_LEFT, "inbox_details_weather"));
  ASSERT_TRUE(tap_to(KEY_SOFT_RIGHT, "inbox_actions_url"));
  ASSERT_TRUE(tap_to(KEY_SOFT_LEFT, "inbox_weather_card")) << emu_.output();
}

// A second push of the same si-id and created date is the same indication: shown once, the
// first kept. A newer one replaces the older. An item whose expiry has passed by a later run
// is gone from the list that run shows.
TEST_F(ServiceInbox, RepeatsAreShownOnceNewerOnesReplaceAndExpiredOnesAreSwept) {
  const std::string created = date_in(-1), expires = date_in(2);
  ASSERT_TRUE(push("1-weather", indication("w1", created, expires, "Weather")));
  ASSERT_TRUE(push("2-weather-again", indication("w1", created, expires, "Weather again")));
  ASSERT_TRUE(push("3-news", indication("n1", "2026-01-01T08:00:00Z", "", "News")));
  ASSERT_TRUE(push("4-news-update", indication("n1", "2026-01-01T08:30:00Z", "", "News update")));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(frame_becomes("inbox_idle_soft_note_3")) << "three stored: the repeat is not counted";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "inbox_list_weather_news")) << emu_.output();

  // Five days on (past the expiry and its day of grace), with one more push.
  std::filesystem::remove_all(decks_ / "push");
  std::filesystem::create_directories(decks_ / "push");
  ASSERT_TRUE(push("5-traffic", indication("t1", "2026-01-02T08:00:00Z", "", "Traffic")));
  emu_.set_prefix({"faketime", "-f", "+5d"});
  emu_.set_env("DONT_FAKE_MONOTONIC", "1");
  // The preloaded time library comes before the sanitizer's runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  emu_.set_env("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
  ASSERT_TRUE(restart());
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(frame_becomes("inbox_idle_soft_note"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "inbox_list_news_traffic")) << emu_.output();
}

}  // namespace
