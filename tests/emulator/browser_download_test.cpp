// Content downloaded from a card in the whole emulator: the pages and the content come from the
// WSP fake (Z7K4_WSP_FAKE), a ringing tone made by python3-gammu with its media type. Following
// the card's link shows the tone view's announcement (a frame tools/images/browser_frames.py
// composes from the fonts); saving it from the view's options puts the tone into the personal
// tones, read back from the run's page files afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/emulator/download_steps.h"

namespace {

class BrowserDownload : public download_steps::Steps<remote_screen::RemoteScreen> {
 protected:
  std::string settings() const override { return "BrowserStartHost=fake.host\n"; }
  std::vector<std::string> extra_args() const override { return {"-url", "http://fake.host/get.wmlc"}; }
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    const std::filesystem::path wml = decks_ / "get.wml";
    std::ofstream(wml) << download_steps::kDownloadDeck;
    const std::string cmd = std::string(Z7K4_XML2WBXML) + " -o " + (decks_ / "get.wmlc").string() + " " +
                            wml.string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "xml2wbxml failed";
    std::ofstream(decks_ / "get.wmlc.hdr") << "status 20\ntype 14\n";
    tone_ = download_steps::gammu_tone(decks_ / "tone.ott");
    ASSERT_FALSE(tone_.empty()) << "python3-gammu made no tone";
    std::ofstream(decks_ / "tone.ott.hdr") << "status 20\ntype audio/vnd.orv-ringingtone\n";
    emu_.set_env("Z7K4_WSP_FAKE", decks_.string());
    Steps::SetUp();
  }
  std::filesystem::path decks_;
  std::vector<std::uint8_t> tone_;
};

TEST_F(BrowserDownload, ALinkedRingingToneIsAnnouncedAndSavedAsAPersonalTone) {
  ASSERT_TRUE(frame_becomes("browser_download_card")) << emu_.output();
  download_and_save_tone(tone_);
  EXPECT_NE(emu_.output().find("url http://fake.host/tone.ott"), std::string::npos) << "fetched from the fake";
}

}  // namespace
