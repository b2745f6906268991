// Downloaded content in the whole emulator, shared by the runs against the WSP fake and
// through kannel: a ringing tone made by python3-gammu, the steps from its view's announcement
// to the personal tones, and the records the run left in its page files.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "mmi/apps/tones/personal_tones.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_fixture.h"
#include "tests/emulator/remote_screen.h"
#include "tests/emulator/stored_pages.h"

namespace download_steps {

using namespace std::chrono_literals;

inline constexpr std::uint8_t KEY_DOWN = 23, KEY_SOFT_LEFT = 25;

// A card whose one link is the ringing tone tone.ott.
inline constexpr const char* kDownloadDeck = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="get" title="Get">
<p>Downloads</p>
<p><a href="tone.ott">Tone</a></p>
</card>
</wml>
)";

inline std::string run_command(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// The first tune python3-gammu encodes, as an OTA ringing tone, written to path.
inline std::vector<std::uint8_t> gammu_tone(const std::filesystem::path& path) {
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
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return out;
}

// netpbm's w x h drawing of a text: its plain bitmap ('1' black, rows top down) is returned,
// its WBMP written to path.
inline std::string netpbm_wbmp(int w, int h, const std::filesystem::path& path) {
  const std::string art = "pbmtext -builtin fixed 'Z7K4 pic' | pamcut -left 0 -top 0 -width " + std::to_string(w) +
                          " -height " + std::to_string(h) + " -pad";
  std::istringstream plain(run_command(art + " | pamtopnm -plain"));
  std::string magic, row, bits;
  int pw = 0, ph = 0;
  plain >> magic >> pw >> ph;
  while (plain >> row) bits += row;
  if (std::system((art + " | pbmtowbmp > " + path.string()).c_str()) != 0) return {};
  return bits;
}

// The records of a group as the next power-on would load them from the run's page files.
inline std::map<std::uint16_t, std::vector<std::uint8_t>> stored_group(const std::filesystem::path& dir, std::uint8_t g) {
  stored_pages::load_pages(dir);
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

// Key steps on a screen that is first let settle, for the screens without a golden frame.
template <class Base>
class Steps : public Base {
 protected:
  using Record = RemoteUiClient::Record;
  // The phone heap and the PMM's reports are the read-back's (stored_group).
  Steps() {
    PhoneHeapCreate();
    pmm_report_set([](const char*) {}, [](const char*) {});
  }
  ~Steps() override {
    pmm_report_set(nullptr, nullptr);
    PhoneHeapDestroy();
  }
  // A run the test ended itself is not ended again.
  void TearDown() override {
    if (this->emu_.running()) Base::TearDown();
  }
  // The frames settle: the last one of a quiet moment is the screen.
  std::string settled() {
    for (auto quiet = std::chrono::steady_clock::now() + 1500ms, until = quiet + 20s;
         std::chrono::steady_clock::now() < quiet && std::chrono::steady_clock::now() < until;)
      if (auto r = this->receive(100ms); r && r->kind == Record::kFrame) {
        seen(*r);
        quiet = std::chrono::steady_clock::now() + 1500ms;
      }
    return screen_;
  }
  // A press on a settled screen, held until the screen changes.
  ::testing::AssertionResult press(std::uint8_t k, const char* what) {
    std::string err;
    if (auto up = this->phone_up(); !up) return up;
    const std::string before = settled();
    if (!this->peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    bool changed = false;
    for (auto until = std::chrono::steady_clock::now() + 20s; !changed && std::chrono::steady_clock::now() < until;)
      if (auto r = this->receive(200ms); r && r->kind == Record::kFrame) changed = seen(*r) != before;
    if (!this->peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    if (!changed) return ::testing::AssertionFailure() << "the screen stayed at " << what << "; " << this->emu_.output();
    return ::testing::AssertionSuccess();
  }
  // The screen changes without a key within the time (a timed note ends).
  bool changes_by_itself(std::chrono::seconds timeout) {
    const std::string before = settled();
    for (auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;)
      if (auto r = this->receive(200ms); r && r->kind == Record::kFrame && seen(*r) != before) return true;
    return false;
  }
  // The screen frame_becomes found.
  void shown(const std::string& golden) {
    screen_ = remote_screen::pixels_of(remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (golden + ".pbm")));
  }
  ::testing::AssertionResult shut_down() {
    std::string err;
    if (!this->peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err)) return ::testing::AssertionFailure() << err;
    if (const int rc = this->emu_.wait_exit(60s); rc != 0)
      return ::testing::AssertionFailure() << "exit " << rc << "; " << this->emu_.output();
    return ::testing::AssertionSuccess();
  }
  // From the card with the focused link to the tone: the Options list's select entry fetches
  // it, its view announces it (not played), and its options save it into the first personal
  // tone slot; the run ends and its personal tones are read back.
  void download_and_save_tone(const std::vector<std::uint8_t>& tone) {
    ASSERT_TRUE(this->key(KEY_SOFT_LEFT, "browser_options_open")) << "the Options list, the link's select entry focused";
    ASSERT_TRUE(this->tap(KEY_SOFT_LEFT));
    ASSERT_TRUE(this->frame_becomes("download_tone_prompt")) << "the tone view's announcement";
    shown("download_tone_prompt");
    ASSERT_TRUE(press(KEY_SOFT_LEFT, "the announcement")) << "the view's options";
    ASSERT_TRUE(press(KEY_DOWN, "the options' play item")) << "to the save item";
    ASSERT_TRUE(press(KEY_SOFT_LEFT, "the options' save item")) << "the personal tones' note over their slots";
    // The note ends by itself or with a key.
    if (!changes_by_itself(15s)) {
      ASSERT_TRUE(press(KEY_SOFT_LEFT, "the slot note"));
    }
    ASSERT_TRUE(press(KEY_SOFT_LEFT, "the slot list")) << "the first slot chosen, the question";
    ASSERT_TRUE(press(KEY_SOFT_LEFT, "the question")) << "saved";
    settled();
    ASSERT_TRUE(shut_down());
    const auto tones = stored_group(this->emu_.dir(), PERSONAL_TONE_GROUP);
    bool found = false;
    for (const auto& [index, bytes] : tones)
      found = found || (bytes.size() >= 4 + tone.size() && std::equal(tone.begin(), tone.end(), bytes.begin() + 4));
    EXPECT_TRUE(found) << "no personal tone holds the downloaded tune (" << tones.size() << " records)";
  }

  // From the card with the focused link to a w x h picture: its view announces it, its
  // options save it into the first free picture slot; the run ends and slot 0 of group 128,
  // read back, holds the value 30, two reserved bytes and a one-frame picture whose pixels
  // are bits ('1' black, rows top down).
  void download_and_save_picture(const std::string& bits, int w, int h) {
    ASSERT_TRUE(this->key(KEY_SOFT_LEFT, "browser_options_open")) << "the Options list, the link's select entry focused";
    ASSERT_TRUE(this->tap(KEY_SOFT_LEFT));
    ASSERT_TRUE(this->frame_becomes("download_picture_prompt")) << "the picture view's announcement";
    shown("download_picture_prompt");
    ASSERT_TRUE(press(KEY_SOFT_LEFT, "the announcement")) << "the view's options";
    ASSERT_TRUE(press(KEY_DOWN, "the options' show item")) << "to the save item";
    ASSERT_TRUE(press(KEY_SOFT_LEFT, "the options' save item")) << "saved, its note";
    settled();
    ASSERT_TRUE(shut_down());
    const auto slots = stored_group(this->emu_.dir(), 128);
    const auto it = slots.find(0);
    ASSERT_NE(it, slots.end()) << "slot 0 holds nothing (" << slots.size() << " records)";
    const std::vector<std::uint8_t>& rec = it->second;
    const std::size_t pages = static_cast<std::size_t>(w) * ((h + 7) / 8);
    ASSERT_EQ(rec.size(), 4u + 32u + 4u + pages);
    EXPECT_EQ(rec[0] | rec[1] << 8, 30);
    const std::uint8_t* picture = rec.data() + 4;
    const auto le32 = [](const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24); };
    EXPECT_EQ(le32(picture + 12), static_cast<std::uint32_t>(w));
    EXPECT_EQ(le32(picture + 16), static_cast<std::uint32_t>(h));
    EXPECT_EQ(le32(picture + 24), 1u) << "one frame";
    const std::uint8_t* bitmap = picture + 32 + 4;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool set = (bitmap[x + (y / 8) * w] >> (y % 8) & 1) != 0;
        if (set != (bits[static_cast<std::size_t>(y * w + x)] == '1')) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "netpbm's pixels";
  }

 private:
  const std::string& seen(const Record& r) {
    screen_ = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r.frame));
    return screen_;
  }
  std::string screen_;
};

}  // namespace download_steps
