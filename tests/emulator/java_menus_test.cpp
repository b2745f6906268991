// The handset's Java menus in the real emulator: two suites installed from the PC in two runs
// stay in the file store; a third run lists them from the main menu, shows a suite's options
// and details, starts one, and deletes both until the list is empty. Every frame is matched against golden
// frames that tools/images/java_menu_frames.py composes from the menu engine's rules.
#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_END = 15, KEY_DOWN = 23, KEY_UP = 24, KEY_SELECT = 25, KEY_BACK = 26;

std::string suite(const std::string& name, const std::string& jad) {
  return (std::filesystem::path(Z7K4_MIDLETS_DIR) / name / jad).string();
}

class JavaMenusRun : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "Close_On_Debug=0\n"; }
  // The runs are started by the test, each in the same folder.
  void SetUp() override {
    emu_.write_settings(settings());
    port_ = free_udp_port("127.0.0.2");
    std::string err;
    ASSERT_TRUE(peer_.open("127.0.0.2", port_, &err)) << err;
    peer_.set_emulator(port::Endpoint{0x7F000001, port_});
  }
  ::testing::AssertionResult run(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-uiport", std::to_string(port_), "-pswsimport",
                                     std::to_string(free_udp_port("127.0.0.1")), "-remoteaddress", "127.0.0.2"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!emu_.start(args)) return ::testing::AssertionFailure() << "the emulator did not start";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult end_run() {
    std::string err;
    if (!peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err)) return ::testing::AssertionFailure() << err;
    const int code = emu_.wait_exit(60s);
    if (code != 0) return ::testing::AssertionFailure() << "exit code " << code << ": " << emu_.output();
    return ::testing::AssertionSuccess();
  }
  // A press and release, then the frame that answers it.
  bool press_and_wait(std::uint8_t k) {
    std::string err;
    if (!peer_.press(k, &err)) return false;
    bool shown = false;
    for (auto until = std::chrono::steady_clock::now() + 10s; !shown && std::chrono::steady_clock::now() < until;) {
      auto r = peer_.receive(500ms);
      shown = r && r->kind == Record::kFrame;
    }
    return peer_.release(k, &err) && shown;
  }
  // Installs a suite from the PC in a run of its own.
  ::testing::AssertionResult install(const std::filesystem::path& jad, const std::string& said) {
    auto started = run({"-Xdescriptor", jad.string()});
    if (!started) return started;
    if (!emu_.wait_output(said, 60s)) return ::testing::AssertionFailure() << "no \"" << said << "\": " << emu_.output();
    std::string err;
    peer_.press(KEY_END, &err);
    auto idle = frame_becomes("first_screen");
    peer_.release(KEY_END, &err);
    if (!idle) return idle;
    return end_run();
  }
};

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
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
  ASSERT_TRUE(key(KEY_UP, "menu_main_10"));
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
    if (std::string(name) == "hello") ASSERT_TRUE(key(KEY_SELECT, "java_delete_confirm_hello"));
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
