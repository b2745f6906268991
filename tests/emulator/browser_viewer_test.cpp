// The browser's picture viewer in the whole emulator: a card's pictures (a WBMP made by netpbm
// from tests/emulator/viewer_picture.pbm, a GIF made by ImageMagick from viewer_wide.pbm),
// served through the WSP fake (Z7K4_WSP_FAKE) with their deck compiled by Debian's xml2wbxml,
// opened full screen from the Options list's picture entry; its frames are those
// tools/images/picture_viewer_frames.py composes.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host/services/phone_heap.h"
#include "platform/pmm/pmm_fixture.h"
#include "tests/emulator/download_steps.h"
#include "tests/emulator/partner_buttons.h"
#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;

// The remote user interface's key codes.
constexpr std::uint8_t KEY_DOWN = 23, KEY_UP = 24, KEY_SOFT_LEFT = 25, KEY_SOFT_RIGHT = 26, KEY_6 = 6, KEY_9 = 9,
                       KEY_SEND = 14, KEY_END = 15;

constexpr const char* kDeck = R"deck(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="pic" title="Picture">
<p>Look</p>
<p><img src="mark.wbmp" alt="mark"/></p>
</card>
</wml>
)deck";

// The same with a second picture, a GIF wider than the area handed over.
constexpr const char* kTwoDeck = R"deck(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="pic" title="Picture">
<p>Look</p>
<p><img src="mark.wbmp" alt="mark"/></p>
<p><img src="wide.gif" alt="wide"/></p>
</card>
</wml>
)deck";

std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(Z7K4_GOLDEN_DIR).parent_path() / "emulator" / name;
}

class BrowserViewer : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceFilter=BrowserSession\nTraceLog=1\n"; }
  std::vector<std::string> extra_args() const override { return {"-url", "http://fake.host/pic.wmlc"}; }
  virtual const char* deck() const { return kDeck; }
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    const std::filesystem::path wml = decks_ / "pic.wml";
    std::ofstream(wml) << deck();
    const std::string compile = std::string(Z7K4_XML2WBXML) + " -o " + (decks_ / "pic.wmlc").string() + " " +
                                wml.string() + " > " + (decks_ / "pic.log").string() + " 2>&1";
    ASSERT_EQ(std::system(compile.c_str()), 0) << remote_screen::read_file(decks_ / "pic.log");
    std::ofstream(decks_ / "pic.wmlc.hdr") << "status 20\ntype 14\n";
    // The first picture a WBMP of netpbm's, the second a GIF of ImageMagick's (content types
    // 0x21 and 0x1D).
    const std::string wbmp =
        "pbmtowbmp " + fixture("viewer_picture.pbm").string() + " > " + (decks_ / "mark.wbmp").string();
    ASSERT_EQ(std::system(wbmp.c_str()), 0) << "pbmtowbmp (netpbm) failed";
    std::ofstream(decks_ / "mark.wbmp.hdr") << "status 20\ntype 21\n";
    const std::string gif =
        "/usr/bin/convert " + fixture("viewer_wide.pbm").string() + " " + (decks_ / "wide.gif").string();
    ASSERT_EQ(std::system(gif.c_str()), 0) << "convert (ImageMagick) failed";
    std::ofstream(decks_ / "wide.gif.hdr") << "status 20\ntype 1D\n";
    emu_.set_env("Z7K4_WSP_FAKE", decks_.string());
    RemoteScreen::SetUp();
  }
  void TearDown() override {
    if (emu_.running()) {
      std::string err;
      peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
      EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
    }
    if (HasFailure()) std::cerr << remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
  }
  // Frames until the card shows every picture named; that card's pixels.
  ::testing::AssertionResult card_with(const std::vector<const char*>& pictures, std::string* card) {
    struct Bits {
      int w = 0, h = 0;
      std::string bits;
    };
    std::vector<Bits> wanted;
    for (const char* name : pictures) {
      std::istringstream in(remote_screen::read_file(fixture(name)));
      std::string magic, line;
      Bits b;
      std::getline(in, magic);
      while (in.peek() == '#') std::getline(in, line);
      in >> b.w >> b.h;
      for (std::string t; in >> t;) b.bits += t;
      if (b.w <= 0 || b.h <= 0 || b.bits.size() != static_cast<std::size_t>(b.w) * b.h)
        return ::testing::AssertionFailure() << name << " is no plain PBM";
      wanted.push_back(b);
    }
    const auto holds = [](const std::string& screen, const Bits& b) {
      for (int oy = 0; screen.size() == 96u * 65u && oy + b.h <= 65; ++oy)
        for (int ox = 0; ox + b.w <= 96; ++ox) {
          bool same = true;
          for (int y = 0; same && y < b.h; ++y)
            same = screen.compare((oy + y) * 96 + ox, b.w, b.bits, y * b.w, b.w) == 0;
          if (same) return true;
        }
      return false;
    };
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      auto r = receive(500ms);
      if (!r || r->kind != Record::kFrame) continue;
      const std::string shown = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
      if (std::all_of(wanted.begin(), wanted.end(), [&](const Bits& b) { return holds(shown, b); })) {
        *card = shown;
        return ::testing::AssertionSuccess();
      }
    }
    return ::testing::AssertionFailure() << "the pictures never showed on the card; " << emu_.output();
  }
  // Frames until the screen shows these pixels.
  ::testing::AssertionResult shows(const std::string& pixels) {
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;)
      if (auto r = receive(500ms); r && r->kind == Record::kFrame &&
                                   remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)) == pixels)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen never came back";
  }
  std::filesystem::path decks_;
};

// Once the picture has arrived the Options list offers "View picture"; the viewer shows the
// picture centred in its display copy, one row taller than its zone: down moves the view a
// row and stops there (one picture: nothing further to go to), up goes back, and the right
// soft key closes the viewer on the card as it was.
TEST_F(BrowserViewer, ThePictureEntryOpensTheViewerWhoseViewMovesAndBackReturnsToTheCard) {
  std::string card;
  ASSERT_TRUE(card_with({"viewer_picture.pbm"}, &card));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_options_list")) << "the Options list with its picture entry";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_picture")) << "the picture entry opens the viewer";
  EXPECT_TRUE(key(KEY_DOWN, "browser_viewer_picture_down"));
  ASSERT_TRUE(tap(KEY_DOWN));
  EXPECT_TRUE(frame_becomes("browser_viewer_picture_down")) << "at the bottom of the only picture";
  EXPECT_TRUE(key(KEY_UP, "browser_viewer_picture"));
  ASSERT_TRUE(tap(KEY_SOFT_RIGHT));
  EXPECT_TRUE(shows(card)) << "back on the card";
}

// A picture that may be saved: the viewer's own options offer only "Save"; the picture is
// no larger than the area handed over, so saving hands it over at once. The phone stores it
// in a free picture slot and says so with a note; when the note ends on its own the viewer's
// picture is back and answers keys, and back returns to the card, whose Options list opens.
TEST_F(BrowserViewer, SavingStoresThePictureWithANoteAfterWhichTheViewerAndTheCardAnswerKeys) {
  std::string card;
  ASSERT_TRUE(card_with({"viewer_picture.pbm"}, &card));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_options_list"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_picture"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_options")) << "the viewer's options";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_note_saved")) << "stored in a slot";
  EXPECT_TRUE(frame_becomes("browser_viewer_picture")) << "the note ended: the picture again";
  EXPECT_TRUE(key(KEY_DOWN, "browser_viewer_picture_down")) << "the viewer answers keys";
  ASSERT_TRUE(tap(KEY_SOFT_RIGHT));
  EXPECT_TRUE(shows(card)) << "back on the card";
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_options_list")) << "the card answers keys";
}

// Two pictures: down past the bottom of the first opens the second in a fresh window; its
// options offer the first again and saving, and the second is wider than the area handed
// over, so saving first opens the area screen with its blinking frame in the middle. Done
// there closes the viewer on the card.
class BrowserViewerTwo : public BrowserViewer {
 protected:
  const char* deck() const override { return kTwoDeck; }
  // From the card to the second picture's area screen; the card's pixels.
  void to_area_screen(std::string* card) {
    ASSERT_TRUE(card_with({"viewer_picture.pbm", "viewer_wide.pbm"}, card));
    ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_options_list_two")) << "the picture entry for two pictures";
    ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_picture")) << "the first picture";
    ASSERT_TRUE(key(KEY_DOWN, "browser_viewer_picture_down"));
    ASSERT_TRUE(key(KEY_DOWN, "browser_viewer_wide")) << "past the bottom: the second picture from its top";
    ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_wide_options"));
    ASSERT_TRUE(key(KEY_DOWN, "browser_viewer_wide_options_save"));
    ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_area_frame")) << "the area screen, its frame shown";
    ASSERT_TRUE(frame_becomes("browser_viewer_area")) << "and blinking";
  }
};

TEST_F(BrowserViewerTwo, DownPastTheFirstPictureShowsTheSecondWhoseSaveOpensTheAreaScreenAndDoneCloses) {
  std::string card;
  ASSERT_NO_FATAL_FAILURE(to_area_screen(&card));
  ASSERT_TRUE(tap(KEY_SOFT_RIGHT));
  EXPECT_TRUE(shows(card)) << "done: back on the card";
}

// Key 6 moves the frame a pixel to the right; OK hands the area over and the picture shows
// again from its top.
// The pixels ('1' black, rows top down) of a w x h area at (x, y) of the display copy of a
// plain PBM fixture: the picture centred in at least 96 x 45, white around it.
std::string display_area(const char* fixture_name, int x, int y, int w, int h) {
  std::istringstream in(remote_screen::read_file(fixture(fixture_name)));
  std::string magic, line, bits;
  int pw = 0, ph = 0;
  std::getline(in, magic);
  while (in.peek() == '#') std::getline(in, line);
  in >> pw >> ph;
  for (std::string t; in >> t;) bits += t;
  const int ox = (std::max(pw, 96) - pw) / 2, oy = (std::max(ph, 45) - ph) / 2;
  std::string out;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) {
      const int px = i - ox, py = j - oy;
      out += px >= 0 && px < pw && py >= 0 && py < ph ? bits[static_cast<std::size_t>(py * pw + px)] : '0';
    }
  return out;
}

// The frame starts in the middle of the 96 x 44 view, (12, 8), and key 6 moves it to (13, 8):
// the 72 x 28 area there is stored in the first free picture slot (slot 0 of group 128, value
// 30), read back from the run's page files.
TEST_F(BrowserViewerTwo, TheAreaFrameMovesAndOkHandsItOverAndShowsThePictureAgain) {
  std::string card;
  ASSERT_NO_FATAL_FAILURE(to_area_screen(&card));
  ASSERT_TRUE(key(KEY_6, "browser_viewer_area_frame_right"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_note_saved")) << "the area is stored in a slot";
  ASSERT_TRUE(frame_becomes("browser_viewer_wide")) << "taken: the picture screen again";
  ASSERT_TRUE(tap(KEY_SOFT_RIGHT));
  EXPECT_TRUE(shows(card)) << "back on the card";

  std::string err;
  peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
  PhoneHeapCreate();
  pmm_report_set([](const char*) {}, [](const char*) {});
  const auto slots = download_steps::stored_group(emu_.dir(), 128);
  pmm_report_set(nullptr, nullptr);
  PhoneHeapDestroy();
  const auto it = slots.find(0);
  ASSERT_NE(it, slots.end()) << "slot 0 holds nothing (" << slots.size() << " records)";
  constexpr int w = 72, h = 28;
  const std::vector<std::uint8_t>& rec = it->second;
  ASSERT_EQ(rec.size(), 4u + 32u + 4u + w * ((h + 7) / 8));
  EXPECT_EQ(rec[0] | rec[1] << 8, 30);
  const std::uint8_t* picture = rec.data() + 4;
  EXPECT_EQ(picture[12] | picture[13] << 8, w);
  EXPECT_EQ(picture[16] | picture[17] << 8, h);
  const std::string want = display_area("viewer_wide.pbm", 13, 8, w, h);
  const std::uint8_t* bitmap = picture + 32 + 4;
  std::string got;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) got += (bitmap[x + (y / 8) * w] >> (y % 8) & 1) ? '1' : '0';
  EXPECT_EQ(got, want) << "the area at (13, 8) of the display copy";
}

// The end key (15) on the viewer: the session hands it to the object world, where the
// viewer's key detector closes the viewer, and then ends the browser; the idle screen shows.
// (The key's release then goes to the idle screen, not to the objects, so the root's
// long-press timer runs out and its code 0x8057, the one MMI event 1611 becomes, reaches the
// viewer as well: it closes the viewer on its own when the detector does not.) The viewer is
// free again: the same card opened from the Services menu (its start page is the same deck)
// opens it once more, where a viewer still open would refuse.
class BrowserViewerEnd : public BrowserViewer {
 protected:
  std::string settings() const override { return "BrowserStartHost=fake.host\n" + BrowserViewer::settings(); }
  void SetUp() override {
    BrowserViewer::SetUp();
    std::filesystem::copy_file(decks_ / "pic.wmlc", decks_ / "main.wmlc");
    std::filesystem::copy_file(decks_ / "pic.wmlc.hdr", decks_ / "main.wmlc.hdr");
  }
};

TEST_F(BrowserViewerEnd, TheEndKeyClosesTheViewerAndTheBrowser) {
  std::string card;
  ASSERT_TRUE(card_with({"viewer_picture.pbm"}, &card));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_options_list"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_picture"));
  // A short press: held past 800 ms the key would also reach the viewer as a long press.
  ASSERT_TRUE(tap(KEY_END));
  ASSERT_TRUE(frame_becomes("first_screen")) << "the browser ended";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "menu_main_1"));
  ASSERT_TRUE(key(KEY_9, "menu_main_9"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  ASSERT_TRUE(card_with({"viewer_picture.pbm"}, &card)) << "Services: the card again";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_options_list"));
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_picture")) << "the viewer opens again";
}

// The end key on the viewer during a call: partner 1 (Z7K4_PARTNER_BUTTONS stands in for the
// Call window's buttons) calls the handset while the viewer is up, and SEND answers; the
// viewer comes back, the call's indicator in the line in place of the title. While the call
// is up the calls take the end key before the browser does: the call ends, and the viewer
// stays open and answers keys.
class BrowserViewerCall : public BrowserViewer {
 protected:
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  void SetUp() override {
    partners_.use(emu_);
    BrowserViewer::SetUp();
  }
  void partner_presses() const { partners_.press('1'); }
  // Frames until one other than the golden shows.
  ::testing::AssertionResult leaves(const std::string& name) {
    const std::string golden = remote_screen::golden_pixels(name);
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;)
      if (auto r = receive(500ms);
          r && r->kind == Record::kFrame && remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)) != golden)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen stayed " << name;
  }
  static constexpr const char* kPartnerMessage = PartnerButtons::kMessage;
  static constexpr const char* kHandsetRequest = "Message read: Name=CCMailbox";
  PartnerButtons partners_;
};

TEST_F(BrowserViewerCall, TheEndKeyDuringACallEndsTheCallAndLeavesTheViewerOpen) {
  std::string card;
  ASSERT_TRUE(card_with({"viewer_picture.pbm"}, &card));
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(trace_reaches("UI_SIM_INIT_OK", 1)) << "no SIM start-up";
  partner_presses();
  ASSERT_TRUE(trace_reaches(kPartnerMessage, 2)) << "the partner did not register";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_options_list"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_viewer_picture"));
  partner_presses();
  ASSERT_TRUE(leaves("browser_viewer_picture")) << "the incoming call's screen";
  const std::size_t asked = trace_count(kHandsetRequest);
  ASSERT_TRUE(tap(KEY_SEND));
  ASSERT_TRUE(frame_becomes("browser_viewer_picture_call")) << "answered: the viewer again";
  EXPECT_TRUE(trace_grows(kHandsetRequest, asked)) << "the answer never reached the call control task";
  const std::size_t heard = trace_count(kPartnerMessage);
  ASSERT_TRUE(tap(KEY_END));
  EXPECT_TRUE(trace_grows(kPartnerMessage, heard)) << "the partner never heard of the release";
  EXPECT_TRUE(frame_becomes("browser_viewer_picture")) << "the viewer stays open, its title back";
  ASSERT_TRUE(tap(KEY_SOFT_RIGHT));
  EXPECT_TRUE(shows(card)) << "back on the card";
}

}  // namespace
