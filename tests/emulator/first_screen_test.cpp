// The first screen as it reaches a remote user interface: matched against golden frames,
// and changed by a digit and by the "Clear" softkey as the idle screen's rules say.
#include "tests/emulator/remote_screen.h"

namespace {

constexpr std::uint8_t KEY_5 = 5, KEY_SOFT_RIGHT = 26;

using FirstScreen = remote_screen::RemoteScreen;

TEST_F(FirstScreen, PowersUpToTheIdleScreenAndTakesADigitAndClearsIt) {
  EXPECT_TRUE(frame_becomes("first_screen"));
  // The digit stands in the number window, the softkeys become "Options" and "Clear".
  EXPECT_TRUE(key(KEY_5, "first_screen_digit"));
  EXPECT_TRUE(key(KEY_SOFT_RIGHT, "first_screen"));
}

}  // namespace
