// The service screens no menu entry reaches, in the whole emulator: Z7K4_APPL_START starts
// the screen at the first idle entry and the rest runs by keys. Voice dialling on a handset
// without voice tags shows its note and closes; the field test display chosen in its number
// query shows its line in idle, the last digit changing each second. Frames composed by
// tools/images/settings_run_frames.py.
#include "tests/emulator/settled_screen.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_3 = 3, KEY_SELECT = 25;

class StartedScreen : public settled_screen::SettledScreen {
 protected:
  // Frames until one's softkey rows (the last 11) are the golden's.
  ::testing::AssertionResult softkeys_become(const std::string& name) {
    constexpr std::size_t kSoftkeyRows = 11;
    const std::string golden = remote_screen::golden_pixels(name);
    if (golden.size() != 96u * 65u) return ::testing::AssertionFailure() << "no golden frame " << name;
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      auto r = receive(500ms);
      if (!r || r->kind != Record::kFrame) continue;
      last_ = r;
      const std::string pixels = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
      if (pixels.size() == golden.size() &&
          pixels.compare(pixels.size() - 96 * kSoftkeyRows, std::string::npos, golden, golden.size() - 96 * kSoftkeyRows) == 0)
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the softkeys never became those of " << name;
  }
  virtual const char* application() const = 0;
  void SetUp() override {
    emu_.set_env("Z7K4_APPL_START", application());
    SettledScreen::SetUp();
  }
};

class VoiceDialRun : public StartedScreen {
  const char* application() const override { return "188"; }
};

TEST_F(VoiceDialRun, WithoutVoiceTagsShowsItsNoteAndCloses) {
  EXPECT_TRUE(frame_becomes("note_no_voice_tags"));
  EXPECT_TRUE(frame_becomes("first_screen")) << "the note's time-out leaves the idle screen";
}

class FieldTestRun : public StartedScreen {
  const char* application() const override { return "63"; }
};

TEST_F(FieldTestRun, DisplayThreeShowsItsLineInIdleWithTheDigitChangingEachSecond) {
  // The number query opens once the idle screen is entered: its softkeys tell it.
  ASSERT_TRUE(softkeys_become("softkeys_select_back"));
  ASSERT_TRUE(tap(KEY_3, "01_3"));
  ASSERT_TRUE(tap(KEY_SELECT, "02_ok"));
  // The query's window goes with the query: nothing of it stays over the line. The digit runs
  // 0 to 9 at a second each: 1 and then 2 come within two rounds.
  EXPECT_TRUE(frame_becomes("idle_field_test_3_1"));
  EXPECT_TRUE(frame_becomes("idle_field_test_3_2"));
}

}  // namespace
