// The first screen as it reaches a remote user interface: matched against golden frames,
// and changed by a digit and by the "Clear" softkey as the idle screen's rules say.
#include "tests/emulator/remote_screen.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint8_t KEY_5 = 5, KEY_SOFT_RIGHT = 26;

using namespace std::chrono_literals;
using remote_screen::read_file;
using FirstScreen = remote_screen::RemoteScreen;

TEST_F(FirstScreen, PowersUpToTheIdleScreenAndTakesADigitAndClearsIt) {
  EXPECT_TRUE(frame_becomes("first_screen"));
  // The digit stands in the number window, the softkeys become "Options" and "Clear".
  EXPECT_TRUE(key(KEY_5, "first_screen_digit"));
  EXPECT_TRUE(key(KEY_SOFT_RIGHT, "first_screen"));
}

// With the trace log on: the same first screen, the hardware's start in the log, and the
// window's close saving and ending the run (no post to the never-started tasks blocks).
class FirstScreenTraced : public FirstScreen {
 protected:
  std::string settings() const override { return "TraceFilter=Accessory kind,Charger\nTraceLog=1\n"; }
  std::string log() const { return read_file(emu_.dir() / "LogsAndTraces" / "trace.log"); }
};

TEST_F(FirstScreenTraced, LogsTheAccessoryAndChargerAtPowerUpAndClosesInTime) {
  EXPECT_TRUE(frame_becomes("first_screen"));
  bool seen = false;
  for (auto until = std::chrono::steady_clock::now() + 30s; !seen && std::chrono::steady_clock::now() < until;) {
    const std::string text = log();
    seen = text.find("Accessory kind 15") != std::string::npos && text.find("Charger absent") != std::string::npos;
    if (!seen) std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(seen) << log();
  EXPECT_EQ(log().find("Charger connected"), std::string::npos);
  ASSERT_TRUE(emu_.terminate());
  EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
}

// The toolkit's services are created at the start, each registered under its id.
class FirstScreenServices : public FirstScreen {
 protected:
  std::string settings() const override { return "TraceFilter=registered as object\nTraceLog=1\n"; }
};

TEST_F(FirstScreenServices, StartsWithTheToolkitsServicesRegisteredUnderTheirIds) {
  EXPECT_TRUE(frame_becomes("first_screen"));
  const std::vector<std::string> want = {
      "IndicatorApp: registered as object 194", "NoteApp: registered as object 195",
      "MenuServer: registered as object 23",    "SoftNotifAppl: registered as object 113",
      "SoftIndAppl: registered as object 114",  "Dialog: registered as object 82",
      "OptionsList: registered as object 74",   "SelectList: registered as object 73",
      "bcallbackApplication: registered as object 95", "WML_WaitNoteApp: registered as object 83"};
  std::string text;
  auto all_in = [&] {
    text = read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
    return std::all_of(want.begin(), want.end(), [&](const std::string& w) { return text.find(w) != std::string::npos; });
  };
  bool seen = false;
  for (auto until = std::chrono::steady_clock::now() + 30s; !(seen = all_in()) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(seen) << text;
}

}  // namespace
