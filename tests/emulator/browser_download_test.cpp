// Content downloaded from a card in the whole emulator: the pages and the content come from the
// WSP fake (Z7K4_WSP_FAKE), a ringing tone made by python3-gammu with its media type. Following
// the card's link shows the tone view's announcement (a frame tools/images/browser_frames.py
// composes from the fonts); saving it from the view's options puts the tone into the personal
// tones, read back from the run's page files afterwards.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "mmi/apps/tones/personal_tones.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_fixture.h"
#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_DOWN = 23, KEY_SOFT_LEFT = 25;

constexpr const char* kDownloadDeck = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="get" title="Get">
<p>Downloads</p>
<p><a href="tone.ott">Tone</a></p>
</card>
</wml>
)";

std::string run_command(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// The first tune python3-gammu encodes, as an OTA ringing tone.
std::vector<std::uint8_t> gammu_tone() {
  std::istringstream in(run_command(std::string(Z7K4_DEBIAN_PYTHON) + " " + Z7K4_RINGTONE_GAMMU_SCRIPT + " 2>&1"));
  std::vector<std::uint8_t> out;
  for (std::string word; in >> word;)
    if (word == "CASE") {
      std::string name, hex;
      in >> name >> hex;
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      break;
    }
  return out;
}

// The records of a group as the next power-on would load them from the run's page files.
std::map<std::uint16_t, std::vector<std::uint8_t>> stored_group(const std::filesystem::path& dir, std::uint8_t g) {
  ShellSetWorkingDirectory(dir.string());
  flash_reset_for_test();
  dev_flash_init();
  ee_init();
  pmm_task_link_set(&pmm_test::kTestLink);
  pmm_init();
  std::map<std::uint16_t, std::vector<std::uint8_t>> out;
  std::uint16_t i = PMM_NO_INDEX;
  while (pmm_record_next(g, &i) == PMM_OK && i != PMM_NO_INDEX) {
    std::uint32_t size = 0;
    if (pmm_record_size(g, i, &size) != PMM_OK) continue;
    std::vector<std::uint8_t> bytes(size);
    if (pmm_record_read(g, i, 0, PMM_TO_END, bytes.data()) == PMM_OK) out[i] = bytes;
  }
  pmm_task_link_set(nullptr);
  return out;
}

class BrowserDownload : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "BrowserStartHost=fake.host\n"; }
  std::vector<std::string> extra_args() const override { return {"-url", "http://fake.host/get.wmlc"}; }
  void SetUp() override {
    PhoneHeapCreate();
    pmm_report_set([](const char*) {}, [](const char*) {});
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    const std::filesystem::path wml = decks_ / "get.wml";
    std::ofstream(wml) << kDownloadDeck;
    const std::string cmd = std::string(Z7K4_XML2WBXML) + " -o " + (decks_ / "get.wmlc").string() + " " +
                            wml.string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "xml2wbxml failed";
    std::ofstream(decks_ / "get.wmlc.hdr") << "status 20\ntype 14\n";
    tone_ = gammu_tone();
    ASSERT_FALSE(tone_.empty()) << "python3-gammu made no tone";
    std::ofstream(decks_ / "tone.ott", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone_.data()), static_cast<std::streamsize>(tone_.size()));
    std::ofstream(decks_ / "tone.ott.hdr") << "status 20\ntype audio/vnd.orv-ringingtone\n";
    emu_.set_env("Z7K4_WSP_FAKE", decks_.string());
    RemoteScreen::SetUp();
  }
  void TearDown() override {
    if (emu_.running()) {
      std::string err;
      peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
      emu_.wait_exit(60s);
    }
    pmm_report_set(nullptr, nullptr);
    PhoneHeapDestroy();
  }
  // The frames settle: the last one of a quiet moment is the screen.
  std::string settled() {
    for (auto quiet = std::chrono::steady_clock::now() + 1500ms, until = quiet + 20s;
         std::chrono::steady_clock::now() < quiet && std::chrono::steady_clock::now() < until;)
      if (auto r = receive(100ms); r && r->kind == Record::kFrame) {
        screen_ = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
        last_pbm_ = RemoteUiClient::frame_to_pbm(r->frame);
        quiet = std::chrono::steady_clock::now() + 1500ms;
      }
    return screen_;
  }
  // A press on a settled screen, held until the screen changes.
  ::testing::AssertionResult press(std::uint8_t k, const char* what) {
    std::string err;
    if (auto up = phone_up(); !up) return up;
    const std::string before = settled();
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    bool changed = false;
    for (auto until = std::chrono::steady_clock::now() + 20s; !changed && std::chrono::steady_clock::now() < until;)
      if (auto r = receive(200ms); r && r->kind == Record::kFrame) {
        last_pbm_ = RemoteUiClient::frame_to_pbm(r->frame);
        screen_ = remote_screen::pixels_of(last_pbm_);
        changed = screen_ != before;
      }
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    if (!changed) {
      std::ofstream(emu_.dir() / "stuck.pbm") << last_pbm_;
      return ::testing::AssertionFailure() << "the screen stayed at " << what << "; " << emu_.output();
    }
    return ::testing::AssertionSuccess();
  }
  // The screen changes without a key within the time (a timed note ends).
  bool changes_by_itself(std::chrono::seconds timeout) {
    const std::string before = settled();
    for (auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;)
      if (auto r = receive(200ms); r && r->kind == Record::kFrame) {
        last_pbm_ = RemoteUiClient::frame_to_pbm(r->frame);
        screen_ = remote_screen::pixels_of(last_pbm_);
        if (screen_ != before) return true;
      }
    return false;
  }
  std::filesystem::path decks_;
  std::vector<std::uint8_t> tone_;
  std::string screen_, last_pbm_;
};

// The tone is announced, not played; its options save it, and the run's personal tones hold it.
TEST_F(BrowserDownload, ALinkedRingingToneIsAnnouncedAndSavedAsAPersonalTone) {
  ASSERT_TRUE(frame_becomes("browser_download_card")) << emu_.output();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open")) << "the Options list, the link's select entry focused";
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  ASSERT_TRUE(frame_becomes("download_tone_prompt")) << "the tone view's announcement";
  last_pbm_ = remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / "download_tone_prompt.pbm");
  screen_ = remote_screen::pixels_of(last_pbm_);
  EXPECT_NE(emu_.output().find("url http://fake.host/tone.ott"), std::string::npos) << emu_.output();
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the announcement")) << "the view's options";
  ASSERT_TRUE(press(KEY_DOWN, "the options' play item")) << "to the save item";
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the options' save item")) << "the personal tones' note over their slots";
  // The note ends by itself or with a key.
  if (!changes_by_itself(15s)) ASSERT_TRUE(press(KEY_SOFT_LEFT, "the slot note"));
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the slot list")) << "the first slot chosen, the question";
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the question")) << "saved";
  settled();
  std::string err;
  ASSERT_TRUE(peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err)) << err;
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();

  const auto tones = stored_group(emu_.dir(), PERSONAL_TONE_GROUP);
  bool found = false;
  for (const auto& [index, bytes] : tones)
    found = found || (bytes.size() >= 4 + tone_.size() &&
                      std::equal(tone_.begin(), tone_.end(), bytes.begin() + 4));
  EXPECT_TRUE(found) << "no personal tone holds the downloaded tune (" << tones.size() << " records)";
}

}  // namespace
