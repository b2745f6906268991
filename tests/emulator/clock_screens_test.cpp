// The clock's screens in the whole emulator on the remote user interface: the time set
// through the clock menu shows in idle's status line, and the clock stays shown after a
// restart, which takes the PC's time again; frames
// matched against goldens that tools/images/clock_frames.py composes from the first screen,
// the fonts and the status line's rules.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/emulator/settled_screen.h"

namespace {

using namespace std::chrono_literals;

// The remote user interface's key codes.
constexpr std::uint8_t KEY_DOWN = 23, KEY_SELECT = 25, KEY_BACK = 26, KEY_0 = 10, KEY_1 = 1, KEY_7 = 7, KEY_8 = 8;

class ClockScreens : public settled_screen::SettledScreen {
 protected:
  ClockScreens() {
    settle_after_ = 700ms;
    frames_env_ = "Z7K4_CLOCK_FRAMES";
  }
  // The PC's time the handset's clock starts from (the kernel tick stays on real time).
  void SetUp() override {
    emu_.set_prefix({"faketime", "-f", faked_at(kFirstStart)});
    emu_.set_env("DONT_FAKE_MONOTONIC", "1");
    // The preloaded time library comes before the sanitizer's runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    emu_.set_env("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    SettledScreen::SetUp();
  }
  static std::string faked_at(int time_of_day) {
    char text[40];
    std::snprintf(text, sizeof text, "@2031-05-06 %02d:%02d:%02d", time_of_day / 3600, time_of_day / 60 % 60,
                  time_of_day % 60);
    return text;
  }
  static constexpr int kFirstStart = 9 * 3600 + 5, kRestart = 9 * 3600 + 30 * 60 + 5;
  // Back, at most `times` presses, until the golden shows (a press more in idle would open
  // the names).
  ::testing::AssertionResult back_to(const std::string& name, int times) {
    for (int i = 0; i < times && !showing(name); ++i)
      if (auto r = tap(KEY_BACK, "back_" + std::to_string(i)); !r) return r;
    return shows(name);
  }
};

TEST_F(ClockScreens, TheTimeSetThroughTheClockMenuShowsInIdle) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(tap(KEY_SELECT, "01_menu"));
  ASSERT_TRUE(tap(KEY_7, "02_clock"));
  settle(4000ms);
  ASSERT_TRUE(tap(KEY_SELECT, "03_date_ok"));
  settle(6000ms);  // the note's time-out
  ASSERT_TRUE(tap(KEY_DOWN, "04_down"));
  ASSERT_TRUE(tap(KEY_DOWN, "05_down"));
  ASSERT_TRUE(tap(KEY_SELECT, "06_set_time"));
  ASSERT_TRUE(tap(KEY_1, "07_1"));
  ASSERT_TRUE(tap(KEY_0, "08_0"));
  ASSERT_TRUE(tap(KEY_0, "09_0"));
  ASSERT_TRUE(tap(KEY_8, "10_8"));
  ASSERT_TRUE(tap(KEY_SELECT, "11_ok"));
  settle(6000ms);  // the note's time-out
  ASSERT_TRUE(back_to("idle_clock_1008", 3)) << "the organiser, the main menu, idle";

  // Switched off, and on again later by the PC's clock: every power-up takes the PC's time, and
  // the clock the user started stays shown in idle, counting from it. The status clock comes
  // with the first minute tick after the start, 09:31 here.
  emu_.set_prefix({"faketime", "-f", faked_at(kRestart)});
  ASSERT_TRUE(restart());
  settle(30000ms);
  EXPECT_TRUE(frame_becomes("idle_clock_0931")) << "the started clock is not shown after the restart";
}

}  // namespace
