// Content downloaded from a card in the whole emulator: the pages and the content come from the
// WSP fake (Z7K4_WSP_FAKE), a ringing tone made by python3-gammu with its media type. Following
// the card's link shows the tone view's announcement (a frame tools/images/browser_frames.py
// composes from the fonts); saving it from the view's options puts the tone into the personal
// tones, read back from the run's page files afterwards. A picture (netpbm's WBMP) is announced
// the same way and saved as a screen saver into the first free picture slot, whose record read
// back holds netpbm's pixels; chosen in the saver's gallery, it is the idle screen's saver.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/emulator/download_steps.h"

namespace {

using namespace std::chrono_literals;

// Runs whose start page is a card of the WSP fake's folder, compiled by libwbxml's xml2wbxml;
// each fixture adds the content its card links to, then starts the emulator on the folder.
class FakeDeckRun : public download_steps::Steps<remote_screen::RemoteScreen> {
 protected:
  std::string settings() const override { return "BrowserStartHost=fake.host\n"; }
  std::vector<std::string> extra_args() const override { return {"-url", "http://fake.host/get.wmlc"}; }
  void start_deck(const char* deck) {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    const std::filesystem::path wml = decks_ / "get.wml";
    std::ofstream(wml) << deck;
    const std::string cmd = std::string(Z7K4_XML2WBXML) + " -o " + (decks_ / "get.wmlc").string() + " " +
                            wml.string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "xml2wbxml failed";
    std::ofstream(decks_ / "get.wmlc.hdr") << "status 20\ntype 14\n";
  }
  void start() {
    emu_.set_env("Z7K4_WSP_FAKE", decks_.string());
    Steps::SetUp();
  }
  std::filesystem::path decks_;
};

class BrowserDownload : public FakeDeckRun {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start_deck(download_steps::kDownloadDeck));
    tone_ = download_steps::gammu_tone(decks_ / "tone.ott");
    ASSERT_FALSE(tone_.empty()) << "python3-gammu made no tone";
    std::ofstream(decks_ / "tone.ott.hdr") << "status 20\ntype audio/vnd.orv-ringingtone\n";
    start();
  }
  std::vector<std::uint8_t> tone_;
};

TEST_F(BrowserDownload, ALinkedRingingToneIsAnnouncedAndSavedAsAPersonalTone) {
  ASSERT_TRUE(frame_becomes("browser_download_card")) << emu_.output();
  download_and_save_tone(tone_);
  EXPECT_NE(emu_.output().find("url http://fake.host/tone.ott"), std::string::npos) << "fetched from the fake";
}

// The announcement left with Back and the download discarded: after the view's note ends by
// itself the session takes the display back and the card is drawn again.
TEST_F(BrowserDownload, DiscardingTheAnnouncedToneBringsTheCardBack) {
  using download_steps::KEY_SOFT_LEFT;
  constexpr std::uint8_t KEY_SOFT_RIGHT = 26;
  ASSERT_TRUE(frame_becomes("browser_download_card")) << emu_.output();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  ASSERT_TRUE(frame_becomes("download_tone_prompt")) << "the tone view's announcement";
  shown("download_tone_prompt");
  ASSERT_TRUE(press(KEY_SOFT_RIGHT, "the announcement")) << "the discard question";
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the discard question")) << "discarded, its note";
  EXPECT_TRUE(frame_becomes("browser_download_card"));
}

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

class PictureDownload : public FakeDeckRun {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start_deck(kPictureDeck));
    // netpbm draws the picture: its plain bitmap is the oracle, its WBMP the download.
    bits_ = download_steps::netpbm_wbmp(kPictureWidth, kPictureHeight, decks_ / "pic.wbmp");
    ASSERT_EQ(bits_.size(), static_cast<std::size_t>(kPictureWidth * kPictureHeight)) << "netpbm made no bitmap";
    ASSERT_NE(bits_.find('1'), std::string::npos);
    std::ofstream(decks_ / "pic.wbmp.hdr") << "status 20\ntype image/vnd.wap.wbmp\n";
    start();
  }
  std::string bits_;  // '1' black, rows top down
};

TEST_F(PictureDownload, ALinkedPictureIsAnnouncedAndSavedIntoTheFirstFreePictureSlot) {
  ASSERT_TRUE(frame_becomes("browser_download_picture_card")) << emu_.output();
  ASSERT_NO_FATAL_FAILURE(download_and_save_picture(bits_, kPictureWidth, kPictureHeight));
  EXPECT_NE(emu_.output().find("url http://fake.host/pic.wbmp"), std::string::npos) << "fetched from the fake";
  // The first start's factory contents all fit: the fourteen pictures of the picture store.
  const auto pictures = download_steps::stored_group(emu_.dir(), 131);
  EXPECT_EQ(pictures.size(), 14u);
  if (!pictures.empty()) {
    EXPECT_EQ(pictures.rbegin()->first, 13);
  }
}

// The downloaded picture as the idle saver. Downloads get no set-as item: the picture goes into
// the first free user slot (slot 0, saver kind 20), then the next power-up starts the saver's
// picture list (application 194, which no menu entry reaches) with Z7K4_APPL_START. Its
// "Pictures" opens the gallery on the profile's kind, 20, which now shows the download;
// choosing it turns the saver on (the factory time-out, 5 s), and idle shows it after the
// time-out. The picture is a netpbm WBMP kept in the fixtures, so the golden is composed from
// the same file (tools/images/standby_run_frames.py).
class DownloadedSaver : public FakeDeckRun {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start_deck(kPictureDeck));
    const std::filesystem::path wbmp = std::filesystem::path(Z7K4_FIXTURES_DIR) / "downloaded_saver.wbmp";
    std::filesystem::copy_file(wbmp, decks_ / "pic.wbmp");
    std::ofstream(decks_ / "pic.wbmp.hdr") << "status 20\ntype image/vnd.wap.wbmp\n";
    // netpbm's reading of the picture: '1' black, rows top down.
    std::istringstream plain(download_steps::run_command("wbmptopbm " + wbmp.string() + " | pamtopnm -plain"));
    std::string magic, row;
    plain >> magic >> width_ >> height_;
    while (plain >> row) bits_ += row;
    ASSERT_EQ(bits_.size(), static_cast<std::size_t>(width_ * height_)) << "netpbm read no bitmap";
    start();
  }
  // The next power-up on the same page files, without the start page, application 194 started.
  ::testing::AssertionResult power_up_at_picture_list() {
    const auto url = std::find(args_.begin(), args_.end(), "-url");
    if (url != args_.end()) args_.erase(url, url + 2);
    emu_.set_env("Z7K4_APPL_START", "194");
    phone_up_ = false;
    while (peer_.receive(0ms)) {
    }
    if (!emu_.start(args_)) return ::testing::AssertionFailure() << "no second start; " << emu_.output();
    // The list's softkeys (the last 11 rows) are those of softkeys_select_back.
    constexpr std::size_t kSoftkeyRows = 11 * 96;
    const std::string golden = remote_screen::golden_pixels("softkeys_select_back");
    if (golden.size() != 96u * 65u) return ::testing::AssertionFailure() << "no golden softkeys_select_back";
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;)
      if (auto r = receive(500ms); r && r->kind == Record::kFrame) {
        const std::string pixels = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
        if (pixels.size() == golden.size() &&
            pixels.compare(pixels.size() - kSoftkeyRows, kSoftkeyRows, golden, golden.size() - kSoftkeyRows) == 0)
          return ::testing::AssertionSuccess();
      }
    return ::testing::AssertionFailure() << "the saver's picture list never showed; " << emu_.output();
  }
  int width_ = 0, height_ = 0;
  std::string bits_;
};

TEST_F(DownloadedSaver, APictureDownloadedAndChosenInTheGalleryIsTheIdleSaver) {
  using download_steps::KEY_SOFT_LEFT;
  constexpr std::uint8_t KEY_SOFT_RIGHT = 26;
  ASSERT_TRUE(frame_becomes("browser_download_picture_card")) << emu_.output();
  ASSERT_NO_FATAL_FAILURE(download_and_save_picture(bits_, width_, height_));
  ASSERT_TRUE(power_up_at_picture_list());
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the picture list")) << "Pictures: the gallery";
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the gallery")) << "the downloaded picture chosen, its note";
  settled();  // the note ends by itself
  ASSERT_TRUE(press(KEY_SOFT_RIGHT, "the picture list")) << "back to idle";
  EXPECT_TRUE(frame_becomes("first_screen"));
  EXPECT_TRUE(frame_becomes("idle_saver_downloaded")) << "the downloaded picture as the saver after the time-out";
  constexpr std::uint8_t KEY_CLEAR = 18;
  EXPECT_TRUE(key(KEY_CLEAR, "first_screen")) << "a key ends the saver";
}

// A card whose one link is a MIDlet suite's descriptor; the suite is the test MIDlet Hello.
constexpr const char* kSuiteDeck = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="get" title="Get">
<p>Downloads</p>
<p><a href="Hello.jad">Suite</a></p>
</card>
</wml>
)";

class SuiteDownload : public FakeDeckRun {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start_deck(kSuiteDeck));
    const std::filesystem::path jar = std::filesystem::path(Z7K4_MIDLETS_DIR) / "hello" / "Hello.jar";
    std::filesystem::copy_file(jar, decks_ / "Hello.jar");
    std::ofstream(decks_ / "Hello.jar.hdr") << "status 20\ntype application/java-archive\n";
    std::ofstream(decks_ / "Hello.jad") << "MIDlet-Name: Hello\nMIDlet-Version: 1.0\nMIDlet-Vendor: Z7K4 tests\n"
                                           "MIDlet-1: Hello, , Hello\nMIDlet-Jar-URL: Hello.jar\nMIDlet-Jar-Size: "
                                        << std::filesystem::file_size(jar)
                                        << "\nMIDlet-Install-Notify: notify\nHello-Greeting: over the air\n";
    std::ofstream(decks_ / "Hello.jad.hdr") << "status 20\ntype text/vnd.sun.j2me.app-descriptor\n";
    // The install-notify address answers with a plain text.
    std::ofstream(decks_ / "notify") << "thanks";
    start();
  }
  bool fetched(const char* name) const {
    return emu_.output().find(std::string("url http://fake.host/") + name + " ") != std::string::npos;
  }
  // The body of the fake's first request to url, in hex ("" when none came).
  std::string body_sent_to(const std::string& url) const {
    const std::string out = emu_.output();
    const std::size_t at = out.find("url " + url + " ");
    if (at == std::string::npos) return "";
    const std::string line = out.substr(at, out.find('\n', at) - at);
    const std::size_t body = line.find(" body ");
    return body == std::string::npos ? "" : line.substr(body + 6);
  }
  std::size_t count_of(const std::string& text) const {
    const std::string out = emu_.output();
    std::size_t n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  }
  static std::string hex(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", c);
      out += two;
    }
    return out;
  }
  // The card's link followed: the descriptor fetched and the installer's question shown.
  void follow_link_to_question() {
    using download_steps::KEY_SOFT_LEFT;
    ASSERT_TRUE(frame_becomes("browser_download_suite_card")) << emu_.output();
    ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open")) << "the Options list, the link's select entry focused";
    ASSERT_TRUE(tap(KEY_SOFT_LEFT));
    const std::string question = settled();
    ASSERT_TRUE(fetched("Hello.jad")) << emu_.output();
    EXPECT_NE(question, card_pixels()) << "the installer's question, not the card";
  }
  static std::string card_pixels() {
    return remote_screen::pixels_of(
        remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / "browser_download_suite_card.pbm"));
  }
};

// The browser hands a descriptor to the installer, whose question shows the suite; declined,
// nothing more is fetched.
TEST_F(SuiteDownload, ALinkedDescriptorIsOfferedByTheInstallerAndCanBeDeclined) {
  constexpr std::uint8_t KEY_SOFT_RIGHT = 26;
  ASSERT_NO_FATAL_FAILURE(follow_link_to_question());
  ASSERT_TRUE(press(KEY_SOFT_RIGHT, "the installer's question")) << "declined";
  settled();
  EXPECT_FALSE(fetched("Hello.jar")) << emu_.output();
  EXPECT_EQ(body_sent_to("http://fake.host/notify"), hex("902 User Cancelled")) << emu_.output();
  // The card comes back at once.
  EXPECT_EQ(settled(), card_pixels()) << "the card is not redrawn after the question";
}

// Accepted, the archive is fetched from the descriptor's relative address, installed and
// reported; the offer to start it runs the suite with the downloaded descriptor's attribute,
// and the Java menu lists it and starts it again.
TEST_F(SuiteDownload, AnAcceptedDescriptorIsInstalledReportedStartedAndListedInTheJavaMenu) {
  using download_steps::KEY_SOFT_LEFT;
  constexpr std::uint8_t KEY_UP = 24;
  ASSERT_NO_FATAL_FAILURE(follow_link_to_question());
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the installer's question")) << "accepted";
  ASSERT_TRUE(emu_.wait_output("url http://fake.host/Hello.jar ", 30s)) << emu_.output();
  ASSERT_TRUE(emu_.wait_output("url http://fake.host/notify ", 30s)) << emu_.output();
  EXPECT_EQ(body_sent_to("http://fake.host/notify"), hex("900 Success")) << emu_.output();
  // The offer to start it, accepted: the browser ends and the suite runs.
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the offer to start the suite")) << emu_.output();
  ASSERT_TRUE(emu_.wait_output("greeting: over the air\n", 60s)) << emu_.output();
  ASSERT_TRUE(emu_.wait_output("timer 2\n", 60s)) << emu_.output();
  ASSERT_TRUE(frame_becomes("first_screen")) << emu_.output();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "menu_main_1"));
  ASSERT_TRUE(key(KEY_UP, "menu_main_9"));
  ASSERT_TRUE(key(KEY_UP, "menu_main_8"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "java_menu_1"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "java_list_hello_only")) << "the downloaded suite alone";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "java_options_hello_1"));
  const std::size_t runs_before = count_of("timer 2\n");
  ASSERT_TRUE(tap(KEY_SOFT_LEFT)) << "Start";
  for (auto until = std::chrono::steady_clock::now() + 60s;
       count_of("timer 2\n") == runs_before && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(100ms);
  EXPECT_EQ(count_of("greeting: over the air\n"), 2u) << emu_.output();
}

}  // namespace
