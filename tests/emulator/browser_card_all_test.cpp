// One card with every kind of content the renderer draws (a text, a link, an input, a WBMP
// made by netpbm from tests/emulator/card_mark.pbm, a GIF made by ImageMagick from
// card_rings.pbm, a picture that cannot be decoded and so shows its alt text, a table), served through the WSP fake (Z7K4_WSP_FAKE) with its deck
// compiled by Debian's xml2wbxml; its frame is the one tools/images/browser_frames.py
// composes from the fonts, the same PBM files and the layout rules.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;

// The remote user interface's key codes: the select key and the right soft key (back).
constexpr std::uint8_t KEY_SEND = 14, KEY_SOFT_RIGHT = 26;

constexpr const char* kDeck = R"deck(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="all" title="All">
<p>Kinds</p>
<p><a href="#two">Again</a></p>
<p><input name="n" format="NNN"/></p>
<p><img src="mark.wbmp" alt="mark"/></p>
<p><img src="rings.gif" alt="rings"/></p>
<p><img src="broken.wbmp" alt="gone"/></p>
<p><table columns="2" align="LC"><tr><td>Tea</td><td>12</td></tr></table></p>
</card>
<card id="two" title="Two">
<p>Card two</p>
<p><a href="#all">First card</a></p>
</card>
</wml>
)deck";

std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(Z7K4_GOLDEN_DIR).parent_path() / "emulator" / name;
}

class BrowserCardAll : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceFilter=BrowserSession\nTraceLog=1\n"; }
  std::vector<std::string> extra_args() const override { return {"-url", "http://fake.host/all.wmlc"}; }
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    const std::filesystem::path wml = decks_ / "all.wml";
    std::ofstream(wml) << kDeck;
    const std::string compile = std::string(Z7K4_XML2WBXML) + " -o " + (decks_ / "all.wmlc").string() + " " +
                                wml.string() + " > " + (decks_ / "all.log").string() + " 2>&1";
    ASSERT_EQ(std::system(compile.c_str()), 0) << remote_screen::read_file(decks_ / "all.log");
    std::ofstream(decks_ / "all.wmlc.hdr") << "status 20\ntype 14\n";
    const std::string wbmp =
        "pbmtowbmp " + fixture("card_mark.pbm").string() + " > " + (decks_ / "mark.wbmp").string();
    ASSERT_EQ(std::system(wbmp.c_str()), 0) << "pbmtowbmp (netpbm) failed";
    std::ofstream(decks_ / "mark.wbmp.hdr") << "status 20\ntype 21\n";
    const std::string gif =
        "/usr/bin/convert " + fixture("card_rings.pbm").string() + " " + (decks_ / "rings.gif").string();
    ASSERT_EQ(std::system(gif.c_str()), 0) << "convert (ImageMagick) failed";
    std::ofstream(decks_ / "rings.gif.hdr") << "status 20\ntype 1D\n";
    std::ofstream(decks_ / "broken.wbmp") << "not a picture";
    std::ofstream(decks_ / "broken.wbmp.hdr") << "status 20\ntype 21\n";
    emu_.set_env("Z7K4_WSP_FAKE", decks_.string());
    RemoteScreen::SetUp();
  }
  void TearDown() override { end_in_order(); }
  std::filesystem::path decks_;
};

// The pictures are asked for one after the other and the card is drawn again as each
// arrives; once all three were asked for, the card shows both pictures in place and the
// third one's alt text. The focused link leads to the second card, and back returns to the
// first with everything in place again.
TEST_F(BrowserCardAll, TextLinkInputPicturesAltTextAndTableInOneFrameAndBackAfterTheLink) {
  ASSERT_TRUE(frame_becomes("browser_card_all"));
  for (const char* url : {"http://fake.host/mark.wbmp", "http://fake.host/rings.gif", "http://fake.host/broken.wbmp"})
    EXPECT_TRUE(emu_.wait_output(std::string("url ") + url, 1s)) << url << " was asked for";
  ASSERT_TRUE(key(KEY_SEND, "browser_card_two_1")) << "the select key follows the link";
  EXPECT_TRUE(key(KEY_SOFT_RIGHT, "browser_card_all")) << "back: the first card again";
}

}  // namespace
