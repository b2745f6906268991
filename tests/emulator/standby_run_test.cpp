// The standby screens in the whole emulator. For the savers the active profile's saver bytes
// (on, the shortest time-out, the kind) are written into its EEPROM record between a first run
// and the next power-up, as the profile screens would store them; the rest runs by keys. The
// clock savers show the time the PC's clock gives and the picture saver its built-in picture
// about 5 s after the first screen, and a key brings the first screen back; a stored picture chosen in the gallery becomes the profile's
// saver; a welcome note typed and saved in its editor greets the next power-up. Frames
// composed by tools/images/standby_run_frames.py (the notes of the gallery and the list's
// softkeys by settings_run_frames.py, the greeting by welcome_frames.py).
#include "tests/emulator/settled_screen.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "host/services/shell_files.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_CLEAR = 18, KEY_UP = 24, KEY_SELECT = 25, KEY_RIGHT = 26, KEY_STAR = 12;
constexpr std::int32_t kProfilesVariable = 1877;
constexpr std::size_t kProfileBytes = 14;
// Profile 0 (General) as it leaves the factory, and its saver bytes.
constexpr std::array<std::uint8_t, kProfileBytes> kGeneral = {9, 1, 58, 1, 4, 1, 1, 25, 0, 0, 0, 20, 0, 0};
constexpr std::size_t kSaverOn = 9, kSaverTimeout = 10, kSaverKind = 11;

// Profile 0 with its saver on at time-out 0 (208 ticks, 5 s) and of the kind, in the page
// files the next power-on reads.
::testing::AssertionResult store_saver(const std::filesystem::path& dir, std::uint8_t kind) {
  std::array<std::uint8_t, kProfileBytes> record = kGeneral;
  record[kSaverOn] = 1;
  record[kSaverTimeout] = 0;
  record[kSaverKind] = kind;
  ShellSetWorkingDirectory(dir.string());
  flash_reset_for_test();
  if (!dev_flash_init()) return ::testing::AssertionFailure() << "no page files in " << dir;
  ee_init();
  std::array<std::uint8_t, kProfileBytes> before{};
  if (!ee_var_read(before.data(), before.size(), kProfilesVariable, {EE_PATH_INDEX, 0, 0}) || before != kGeneral) {
    auto failure = ::testing::AssertionFailure() << "the first run did not leave the factory profile:";
    for (std::uint8_t b : before) failure << ' ' << static_cast<int>(b);
    return failure;
  }
  if (!ee_var_write(record.data(), record.size(), kProfilesVariable, {EE_PATH_INDEX, 0, 0}))
    return ::testing::AssertionFailure() << "variable " << kProfilesVariable << " not written";
  flash_lock_final();
  if (!flash_pages_save()) return ::testing::AssertionFailure() << "the page files were not saved";
  return ::testing::AssertionSuccess();
}

class IdleSaver : public settled_screen::SettledScreen {
 protected:
  // The first run writes the page files; the saver goes into them before the second.
  ::testing::AssertionResult power_up_with_saver(std::uint8_t kind) {
    if (auto up = phone_up(); !up) return up;
    if (auto idle = frame_becomes("first_screen"); !idle) return idle;
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    if (const int rc = emu_.wait_exit(60s); rc != 0)
      return ::testing::AssertionFailure() << "the first run ended with " << rc << "; " << emu_.output();
    phone_up_ = false;
    while (peer_.receive(0ms)) {
    }
    if (auto stored = store_saver(emu_.dir(), kind); !stored) return stored;
    if (!emu_.start(args_)) return ::testing::AssertionFailure() << "no second start; " << emu_.output();
    return ::testing::AssertionSuccess();
  }
};

// The clock savers at 10:08 on 6 May 2031, the PC's time the handset's clock starts from.
struct ClockCase {
  std::uint8_t kind;
  const char* golden;
};

class IdleClockSaver : public IdleSaver, public ::testing::WithParamInterface<ClockCase> {
 protected:
  void SetUp() override {
    emu_.set_prefix({"faketime", "-f", "@2031-05-06 10:08:00"});
    emu_.set_env("DONT_FAKE_MONOTONIC", "1");
    // The preloaded time library comes before the sanitizer's runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    emu_.set_env("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    IdleSaver::SetUp();
  }
};

TEST_P(IdleClockSaver, ShowsTheClockAtTheSetTime) {
  ASSERT_TRUE(power_up_with_saver(GetParam().kind));
  ASSERT_TRUE(frame_becomes("first_screen"));
  EXPECT_TRUE(frame_becomes(GetParam().golden));
  EXPECT_TRUE(key(KEY_CLEAR, "first_screen")) << "a key ends the saver";
}

INSTANTIATE_TEST_SUITE_P(Kinds, IdleClockSaver,
                         ::testing::Values(ClockCase{26, "idle_saver_analog_1008"},
                                           ClockCase{27, "idle_saver_digital_1008"}),
                         [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.golden); });

// The picture saver of kind 20, the built-in "Waves": small enough for the soft-indicator
// area, it shows there in place of the operator's name; the bars and softkeys stay.
TEST_F(IdleSaver, ShowsTheBuiltInPictureOfItsKind) {
  ASSERT_TRUE(power_up_with_saver(20));
  ASSERT_TRUE(frame_becomes("first_screen"));
  EXPECT_TRUE(frame_becomes("idle_saver_waves"));
  EXPECT_TRUE(key(KEY_CLEAR, "first_screen")) << "a key ends the saver";
}

// A stored picture chosen in the gallery becomes the active profile's saver. No menu entry
// reaches the saver's picture list (application 194): Z7K4_APPL_START starts it at the first
// idle entry. Its "Pictures" opens the gallery on the profile's kind (20, the built-in picture
// of user slot 1); the previous kind with a picture is stored picture 7 (kinds 14-19 have
// none); choosing it stores kind 7 with the saver on, and idle then shows it as its saver.
class GallerySaver : public IdleSaver {
 protected:
  void SetUp() override {
    emu_.set_env("Z7K4_APPL_START", "194");
    IdleSaver::SetUp();
  }
};

TEST_F(GallerySaver, AStoredPictureChosenInTheGalleryBecomesTheSaver) {
  ASSERT_TRUE(softkeys_become("softkeys_select_back")) << "the picture list";
  ASSERT_TRUE(tap(KEY_SELECT, "pictures"));
  settle(1000ms);
  ASSERT_TRUE(tap(KEY_UP, "stored_7"));
  settle(1000ms);
  ASSERT_TRUE(tap(KEY_SELECT, "choose"));
  EXPECT_TRUE(shows("note_done"));
  settle(3000ms);
  // Back in idle, the profile's saver (on since the choice, time-out 5 s) is that picture.
  ASSERT_TRUE(tap(KEY_RIGHT, "back"));
  EXPECT_TRUE(shows("first_screen"));
  EXPECT_TRUE(shows("idle_saver_rays"));
  std::string err;
  peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
  ShellSetWorkingDirectory(emu_.dir().string());
  flash_reset_for_test();
  ASSERT_TRUE(dev_flash_init());
  ee_init();
  std::array<std::uint8_t, kProfileBytes> general{};
  ASSERT_TRUE(ee_var_read(general.data(), general.size(), kProfilesVariable, {EE_PATH_INDEX, 0, 0}));
  EXPECT_EQ(general[kSaverKind], 7);
  EXPECT_EQ(general[kSaverOn], 1);
  ASSERT_TRUE(emu_.start(args_));
}

// The welcome note typed in its editor (application 112, which no menu entry reaches:
// Z7K4_APPL_START starts it) and saved from its options greets the next power-up.
class WelcomeEditor : public IdleSaver {
 protected:
  void SetUp() override {
    emu_.set_env("Z7K4_APPL_START", "112");
    settle_after_ = 100ms;  // letters of one key follow each other within the multi-tap delay
    IdleSaver::SetUp();
  }
  // Each letter its key pressed that many times; the same key again only after "*" and Back
  // have taken the pending letter.
  ::testing::AssertionResult letters(const std::vector<std::pair<std::uint8_t, int>>& taps) {
    std::uint8_t last = 0;
    for (const auto& [k, times] : taps) {
      if (k == last) {
        if (auto r = tap(KEY_STAR, "star"); !r) return r;
        if (auto r = tap(KEY_RIGHT, "back"); !r) return r;
      }
      for (int i = 0; i < times; ++i)
        if (auto r = tap(k, "letter"); !r) return r;
      last = k;
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(WelcomeEditor, ANoteSavedInTheEditorGreetsTheNextPowerUp) {
  ASSERT_TRUE(softkeys_become("softkeys_options_back")) << "the empty editor";
  ASSERT_TRUE(letters({{4, 2}, {3, 2}, {5, 3}, {5, 3}, {6, 3}}));  // H e l l o
  settle(1500ms);  // the last letter taken
  ASSERT_TRUE(tap(KEY_SELECT, "options"));
  ASSERT_TRUE(tap(KEY_SELECT, "save"));
  EXPECT_TRUE(shows("note_welcome_saved"));
  settle(3000ms);
  emu_.set_env("Z7K4_APPL_START", "");
  ASSERT_TRUE(restart());
  EXPECT_TRUE(frame_becomes("welcome_note_hello"));
}

}  // namespace
