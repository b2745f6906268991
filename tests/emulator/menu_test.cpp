// The main menu as it reaches a remote user interface, from the first screen's "Menu": its
// entries stepped through both ways, the settings list, a number typed as a shortcut and the
// way back, every frame matched against golden frames that tools/images/golden_frames.py
// composes from the art, the fonts and the drawing rules.
#include "tests/emulator/remote_screen.h"

namespace {

// The remote user interface's key codes: 23 the down key, 24 the up key.
constexpr std::uint8_t KEY_DOWN = 23, KEY_UP = 24, KEY_SELECT = 25, KEY_BACK = 26, KEY_0 = 10, KEY_4 = 4;

using namespace std::chrono_literals;

class MainMenu : public remote_screen::RemoteScreen {
 protected:
  // Whether any frame came within a few seconds.
  bool next_frame() {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
      auto r = receive(500ms);
      if (r && r->kind == Record::kFrame) return true;
    }
    return false;
  }
};

TEST_F(MainMenu, StepsThroughItsEntriesOpensSettingsAndGoesBack) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
  EXPECT_TRUE(key(KEY_DOWN, "menu_main_2"));
  EXPECT_TRUE(key(KEY_UP, "menu_main_1"));
  EXPECT_TRUE(key(KEY_UP, "menu_main_9")) << "up from the first entry wraps to the last: no SIM menu, no SIM services";
  EXPECT_TRUE(key(KEY_DOWN, "menu_main_1")) << "and down from the last to the first";
  EXPECT_TRUE(key(KEY_DOWN, "menu_main_2"));
  EXPECT_TRUE(key(KEY_DOWN, "menu_main_3"));
  EXPECT_TRUE(key(KEY_DOWN, "menu_main_4"));
  EXPECT_TRUE(key(KEY_SELECT, "menu_settings_1")) << "the list view, its first row inverted";
  EXPECT_TRUE(key(KEY_DOWN, "menu_settings_2"));
  EXPECT_TRUE(key(KEY_BACK, "menu_main_4")) << "back at the entry the list came from";
  EXPECT_TRUE(key(KEY_BACK, "first_screen"));
}

TEST_F(MainMenu, ATypedNumberGoesToItsEntryWhichThenOpens) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
  EXPECT_TRUE(key(KEY_4, "menu_main_4")) << "as Down would";
  EXPECT_TRUE(frame_becomes("menu_settings_1")) << "the chosen entry opens after a moment";
  EXPECT_TRUE(key(KEY_BACK, "menu_main_4"));
  EXPECT_TRUE(key(KEY_BACK, "first_screen"));
}

TEST_F(MainMenu, TheFirstEntryAnimatesIntoItsIcon) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1_anim_none")) << "no picture before the animation's delay";
  EXPECT_TRUE(frame_becomes("menu_main_1_anim_0"));
  EXPECT_TRUE(frame_becomes("menu_main_1_anim_1"));
  EXPECT_TRUE(frame_becomes("menu_main_1_anim_2"));
  EXPECT_TRUE(frame_becomes("menu_main_1_anim_3"));
  EXPECT_TRUE(frame_becomes("menu_main_1")) << "it ends on the entry's icon";
}

TEST_F(MainMenu, ANumberOfNoEntryShowsTheInvalidNumberNoteUntilItsTimeOut) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
  // A number of leading zeros could still grow into an entry's: the menu waits until all three
  // places are typed.
  std::string err;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(peer_.press(KEY_0, &err)) << err;
    ASSERT_TRUE(next_frame()) << "the typed digit is shown";
    ASSERT_TRUE(peer_.release(KEY_0, &err)) << err;
  }
  EXPECT_TRUE(key(KEY_0, "note_invalid_number")) << "there is no entry 0";
  EXPECT_TRUE(frame_becomes("first_screen")) << "the note goes after its time-out";
}

// The call register's first entry is the call timers' menu: the last call on a fresh handset.
TEST_F(MainMenu, TheCallRegisterOpensTheCallTimers) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
  ASSERT_TRUE(key(KEY_DOWN, "menu_main_2"));
  ASSERT_TRUE(tap(KEY_SELECT));  // its list
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(key(KEY_SELECT, "call_timers_1_00_00_00"));
}

}  // namespace
