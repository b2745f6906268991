// "Names" on the first screen opens the phonebook menu, stepped and left again, every frame
// matched against golden frames that tools/images/golden_frames.py composes from the fonts,
// the texts and the list view's drawing rules.
#include "tests/emulator/remote_screen.h"

namespace {

// The remote user interface's key codes: 23 the down key, 24 the up key, 26 the right softkey.
constexpr std::uint8_t KEY_DOWN = 23, KEY_UP = 24, KEY_NAMES = 26, KEY_BACK = 26;

using PhonebookMenu = remote_screen::RemoteScreen;

TEST_F(PhonebookMenu, NamesOnTheFirstScreenOpensTheMenuWhichStepsAndGoesBack) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_NAMES, "phonebook_menu_1")) << "its search entry highlighted";
  EXPECT_TRUE(key(KEY_DOWN, "phonebook_menu_2"));
  EXPECT_TRUE(key(KEY_UP, "phonebook_menu_1"));
  EXPECT_TRUE(key(KEY_BACK, "first_screen"));
}

}  // namespace
