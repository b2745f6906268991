// The handset's Java menus in the real emulator: two suites installed from the PC in two runs
// stay in the file store; a third run lists them from the main menu, shows a suite's options
// and details, starts one, and deletes both until the list is empty. Every frame is matched against golden
// frames that tools/images/java_menu_frames.py composes from the menu engine's rules.
#include "tests/emulator/java_menus_run.h"

namespace {

using namespace java_menus_test;

TEST_F(JavaMenusRun, InstalledSuitesAreListedStartedAndDeleted) {
  ASSERT_TRUE(install(suite("sleeper", "Sleeper.jad"), "sleeping\n"));
  // Hello with a text of its own for its deletion.
  const std::filesystem::path pc = emu_.dir() / "pc";
  std::filesystem::create_directories(pc);
  std::filesystem::copy_file(suite("hello", "Hello.jar"), pc / "Hello.jar");
  std::ofstream(pc / "Hello.jad") << remote_screen::read_file(suite("hello", "Hello.jad"))
                                  << "MIDlet-Delete-Confirm: Its greeting goes too\n";
  ASSERT_TRUE(install(pc / "Hello.jad", "timer 2\n"));
  ASSERT_TRUE(run({}));
  ASSERT_TRUE(idle_with_keys());
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
  ASSERT_TRUE(key(KEY_UP, "menu_main_9"));
  ASSERT_TRUE(key(KEY_UP, "menu_main_8"));
  ASSERT_TRUE(key(KEY_SELECT, "java_menu_1"));
  ASSERT_TRUE(key(KEY_SELECT, "java_list_1")) << "both suites, in the file store's order";
  ASSERT_TRUE(key(KEY_SELECT, "java_options_hello_1")) << "Options: five entries";
  for (int n = 2; n <= 5; ++n) ASSERT_TRUE(key(KEY_DOWN, "java_options_hello_" + std::to_string(n)));
  // Details: a page each for name and vendor, version and size, the MIDlets; the viewer's
  // next-page key is the one the menus take for the previous entry.
  ASSERT_TRUE(key(KEY_SELECT, "java_details_hello_1"));
  EXPECT_TRUE(key(KEY_UP, "java_details_hello_2"));
  EXPECT_TRUE(key(KEY_UP, "java_details_hello_3"));
  EXPECT_TRUE(key(KEY_UP, "java_details_hello_1")) << "after the last page the first again";
  ASSERT_TRUE(key(KEY_BACK, "java_options_hello_5"));
  ASSERT_TRUE(key(KEY_BACK, "java_list_1"));
  ASSERT_TRUE(key(KEY_DOWN, "java_list_2"));
  ASSERT_TRUE(key(KEY_SELECT, "java_options_sleeper_1"));
  // Start runs the suite: a MIDlet that never paints shows the loading picture; End stops it
  // and the list comes back.
  ASSERT_TRUE(key(KEY_SELECT, "java_loading"));
  ASSERT_TRUE(key(KEY_END, "java_list_2")) << "back in the list";
  ASSERT_TRUE(key(KEY_SELECT, "java_options_sleeper_1"));
  // Delete, confirmed (Hello's own text first): the other suite stays; then that one too, and
  // the list is empty.
  for (const char* name : {"sleeper", "hello"}) {
    for (int n = 2; n <= 4; ++n) ASSERT_TRUE(key(KEY_DOWN, std::string("java_options_") + name + "_" + std::to_string(n)));
    if (std::string(name) == "hello") { ASSERT_TRUE(key(KEY_SELECT, "java_delete_confirm_hello")); }
    ASSERT_TRUE(key(KEY_SELECT, std::string("java_delete_question_") + name));
    ASSERT_TRUE(press_and_wait(KEY_SELECT)) << "the answer";
    if (std::string(name) == "sleeper") {
      ASSERT_TRUE(frame_becomes("java_list_hello_only"));
      ASSERT_TRUE(key(KEY_SELECT, "java_options_hello_1"));
    }
  }
  EXPECT_TRUE(frame_becomes("java_list_empty"));
  EXPECT_TRUE(end_run());
}

}  // namespace

namespace {

using namespace java_menus_test;

// The Java menu's download entry with the clock set and no download page in the browser
// settings: the launcher's note (composed by tools/images/java_menu_frames.py), then the
// browser session opens without an address and asks for its start page.
class DownloadEntryRun : public JavaMenusRun {
 protected:
  std::string settings() const override {
    return std::string("Close_On_Debug=0\nTraceFilter=") + kKeysOn + ",BrowserSession\nTraceLog=1\n";
  }
  bool traced(const std::string& text) const {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      if (remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
};

TEST_F(DownloadEntryRun, WithoutADownloadPageItsNoteShowsAndTheBrowserOpensItsStartPage) {
  ASSERT_TRUE(run({}));
  ASSERT_TRUE(idle_with_keys());
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
  ASSERT_TRUE(key(KEY_UP, "menu_main_9"));
  ASSERT_TRUE(key(KEY_UP, "menu_main_8"));
  ASSERT_TRUE(key(KEY_SELECT, "java_menu_1"));
  ASSERT_TRUE(press_and_wait(KEY_DOWN)) << "the download entry";
  ASSERT_TRUE(key(KEY_SELECT, "java_download_no_page_note"));
  EXPECT_TRUE(traced("BrowserSession: open the start page"));
  EXPECT_TRUE(end_run());
}

}  // namespace
