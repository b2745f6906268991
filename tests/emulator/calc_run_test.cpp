// The calculator in the whole emulator on the remote user interface: opened from the main
// menu, 12 + 30 typed on the keypad and equals chosen from its options show 42; frames matched
// against goldens that tools/images/calc_frames.py composes from the fonts and the windows'
// layout rules.
#include <cstdlib>
#include <fstream>

#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;

// The remote user interface's key codes.
constexpr std::uint8_t KEY_1 = 1, KEY_2 = 2, KEY_3 = 3, KEY_6 = 6, KEY_0 = 10, KEY_STAR = 12, KEY_LEFT = 25;

class CalcRun : public remote_screen::RemoteScreen {
 protected:
  // Presses a key and lets the screen settle: the frames of a bounded while, the last one
  // kept (and written next to the test when Z7K4_CALC_FRAMES names a folder).
  ::testing::AssertionResult tap(std::uint8_t k, const std::string& step) {
    std::string err;
    if (auto up = phone_up(); !up) return up;
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    settle(300ms);
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    settle(500ms);
    if (const char* dir = std::getenv("Z7K4_CALC_FRAMES"); dir != nullptr && last_)
      std::ofstream(std::string(dir) + "/" + step + ".pbm") << RemoteUiClient::frame_to_pbm(last_->frame);
    return ::testing::AssertionSuccess();
  }
  void settle(std::chrono::milliseconds d) {
    for (auto until = std::chrono::steady_clock::now() + d; std::chrono::steady_clock::now() < until;)
      if (auto r = receive(100ms); r && r->kind == Record::kFrame) last_ = r;
  }
  // The golden is on the screen: the last frame that came, or one still to come.
  ::testing::AssertionResult shows(const std::string& name) {
    const std::string golden = remote_screen::pixels_of(
        remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
    if (last_ && !golden.empty() && remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(last_->frame)) == golden)
      return ::testing::AssertionSuccess();
    return frame_becomes(name);
  }
  std::optional<Record> last_;
};

TEST_F(CalcRun, TwelvePlusThirtyEqualsFortyTwo) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(tap(KEY_LEFT, "01_menu"));
  ASSERT_TRUE(tap(KEY_6, "02_calculator"));
  // The menu's number shortcut opens the entry after its own time-out.
  ASSERT_TRUE(shows("calc_run_start")) << "the calculator opens with 0";
  for (auto [k, step] : {std::pair{KEY_1, "03_1"}, {KEY_2, "04_2"}, {KEY_STAR, "05_plus"}, {KEY_3, "06_3"},
                         {KEY_0, "07_0"}})
    ASSERT_TRUE(tap(k, step));
  ASSERT_TRUE(shows("calc_run_12_plus_30"));
  ASSERT_TRUE(tap(KEY_LEFT, "08_options"));
  ASSERT_TRUE(tap(KEY_LEFT, "09_equals"));  // equals is the list's first entry
  EXPECT_TRUE(shows("calc_run_42"));
}

}  // namespace
