// The 3D screen saver in the whole emulator: with the saver on at its shortest time-out
// (Z7K4_SCREEN_SAVER_3D names the gallery item) the idle screen starts it about 5 s after the
// first screen, and a key brings the first screen back. The saver's first frame is compared
// with goldens made without this engine (gfx3d/effects/saver_goldens_main.cpp: OSMesa for the
// scene, the outline font's grid for the text), dithered by that program's own Bayer matrix.
#include "tests/emulator/remote_screen.h"

#include <cstdio>

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_CLEAR = 18;
constexpr int kSaverRows = 64;  // the saver never writes the LCD's last row

class ScreenSaver3d : public remote_screen::RemoteScreen {
 protected:
  virtual const char* item() const = 0;
  void SetUp() override {
    emu_.set_env("Z7K4_SCREEN_SAVER_3D", item());
    RemoteScreen::SetUp();
  }
  // Frames until one differs from the golden in at most `allowed` of the saver's pixels or,
  // with `away`, in more than that.
  ::testing::AssertionResult frame_near(const std::string& name, int allowed, bool away = false) {
    const std::string golden = remote_screen::pixels_of(
        remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
    if (golden.empty()) return ::testing::AssertionFailure() << "no golden frame " << name;
    int best = 96 * kSaverRows + 1;
    std::string best_frame;
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      auto r = peer_.receive(500ms);
      if (!r || r->kind != Record::kFrame) continue;
      const std::string pbm = RemoteUiClient::frame_to_pbm(r->frame);
      const std::string pixels = remote_screen::pixels_of(pbm);
      int differ = 0;
      for (std::size_t i = 0; i < 96u * kSaverRows; ++i) differ += pixels[i] != golden[i];
      if (away) {
        if (differ > allowed) return ::testing::AssertionSuccess();
        continue;
      }
      if (differ < best) best = differ, best_frame = pbm;
      if (differ <= allowed) {
        std::printf("%s: %d pixels differ\n", name.c_str(), differ);
        return ::testing::AssertionSuccess();
      }
    }
    if (away) return ::testing::AssertionFailure() << "the saver stayed within " << allowed << " pixels of " << name;
    const auto actual = std::filesystem::current_path() / (name + ".actual.pbm");
    std::ofstream(actual) << best_frame;
    return ::testing::AssertionFailure() << "no frame came within " << allowed << " pixels of " << name
                                         << "; the nearest (" << best << ") is in " << actual;
  }
};

// Gallery item 1, the scene, at scene time 0 (a few ticks later when the emulator is slow:
// each tick moves about ten pixels); OSMesa and this engine differ in about ten.
class SceneSaver : public ScreenSaver3d {
  const char* item() const override { return "1"; }
};

TEST_F(SceneSaver, StartsAfterTheTimeOutAndEndsWithAKey) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  EXPECT_TRUE(frame_near("saver_3d_1", 60));
  EXPECT_TRUE(frame_near("saver_3d_1", 300, true)) << "the scene animates";
  EXPECT_TRUE(key(KEY_CLEAR, "first_screen")) << "a key ends the saver";
}

// Gallery item 5, "ORVEL" in the burst, which holds the line still for its first 3 s.
class TextSaver : public ScreenSaver3d {
  const char* item() const override { return "5"; }
};

TEST_F(TextSaver, ShowsTheLineAndEndsWithAKey) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  EXPECT_TRUE(frame_near("saver_text_5", 20));
  EXPECT_TRUE(key(KEY_CLEAR, "first_screen")) << "a key ends the saver";
}

}  // namespace
