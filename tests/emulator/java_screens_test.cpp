// Commands on the soft keys, the command menu and the high-level screens in the real emulator:
// every frame is compared with goldens that tools/images/java_screen_frames.py composes from the
// fonts, the menu's rules and the screens' layout rules.
#include "tests/emulator/remote_screen.h"

#include <fstream>
#include <iterator>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Remote-UI key numbers and the Java key codes the handset gives them.
constexpr std::uint8_t KEY_1 = 1, KEY_2 = 2, KEY_3 = 3;
constexpr std::uint8_t KEY_JAVA_DOWN = 23;  // -2
constexpr std::uint8_t KEY_JAVA_UP = 24;    // -1
constexpr std::uint8_t KEY_SOFT_LEFT = 25, KEY_SOFT_RIGHT = 26;

std::string suite(const std::string& name, const std::string& jad) {
  return (std::filesystem::path(Z7K4_MIDLETS_DIR) / name / jad).string();
}

class JavaScreens : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "Close_On_Debug=0\n"; }
  void no_errors() {
    EXPECT_EQ(emu_.output().find("Java reported an error"), std::string::npos) << emu_.output();
    EXPECT_EQ(emu_.output().find("Uncaught exception"), std::string::npos) << emu_.output();
  }
  // The frames of the next while, the last one kept: the screen has not changed away from
  // `name` when the last frame (if one came at all) still shows it.
  // A press held past the debounce, without waiting for a picture.
  ::testing::AssertionResult hold(std::uint8_t k) {
    std::string err;
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    std::this_thread::sleep_for(300ms);
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    return ::testing::AssertionSuccess();
  }
  // Like frame_becomes, within a span.
  bool shows_within(const std::string& name, std::chrono::milliseconds span) {
    const std::string golden =
        remote_screen::pixels_of(remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
    for (auto until = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < until;) {
      auto r = receive(100ms);
      if (r && r->kind == Record::kFrame && remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)) == golden)
        return true;
    }
    return false;
  }
  ::testing::AssertionResult stays(const std::string& name, std::chrono::milliseconds span) {
    const std::string golden =
        remote_screen::pixels_of(remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
    std::string last;
    for (auto until = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < until;) {
      auto r = receive(100ms);
      if (r && r->kind == Record::kFrame) last = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
    }
    if (last.empty() || last == golden) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen changed away from " << name;
  }
};

class CommandsRun : public JavaScreens {
 protected:
  std::vector<std::string> extra_args() const override { return {"-Xdescriptor", suite("commands", "Commands.jad")}; }
};

TEST_F(CommandsRun, CommandsSitOnTheSoftKeysAndTheMenuChoosesOne) {
  // The canvas: 65 rows less one line of the soft-key font (ascent 7 + 1, descent 2 - 1, leading 2).
  ASSERT_TRUE(emu_.wait_output("height 54\n", 60s)) << emu_.output();
  EXPECT_TRUE(key(KEY_1, "java_cmd_ok")) << "one OK: its label on the left";
  EXPECT_TRUE(key(KEY_2, "java_cmd_ok_exit")) << "OK and EXIT: EXIT on the right";
  ASSERT_TRUE(key(KEY_3, "java_cmd_three")) << "three: the menu's key on the left";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "java_cmd_menu_go")) << "the menu lists OK then HELP";
  EXPECT_TRUE(key(KEY_JAVA_DOWN, "java_cmd_menu_info"));
  EXPECT_TRUE(key(KEY_JAVA_DOWN, "java_cmd_menu_go")) << "down on the last item wraps to the first";
  EXPECT_TRUE(key(KEY_JAVA_UP, "java_cmd_menu_info")) << "up on the first goes to the last";
  EXPECT_TRUE(key(KEY_SOFT_RIGHT, "java_cmd_three")) << "back: the canvas as it was before the menu";
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "java_cmd_menu_go"));
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "java_cmd_chosen_go")) << "select: the MIDlet draws the command's label";
  EXPECT_TRUE(emu_.wait_output("command Go\n", 10s)) << emu_.output();
  EXPECT_EQ(emu_.output().find("command Quit"), std::string::npos) << "menu events are no commands";
  no_errors();
}

class ScreensRun : public JavaScreens {
 protected:
  std::vector<std::string> extra_args() const override { return {"-Xdescriptor", suite("screens", "Screens.jad")}; }
};

TEST_F(ScreensRun, ListsOfEachKindAndAlertsWithTheirTimeouts) {
  ASSERT_TRUE(emu_.wait_output("implicit shown\n", 60s)) << emu_.output();
  ASSERT_TRUE(frame_becomes("java_list_implicit_0")) << "the ticker passes its golden step";
  EXPECT_TRUE(key(KEY_JAVA_DOWN, "java_list_implicit_1")) << "one row under a ticker: the list scrolls";
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "java_alert_timed"));
  EXPECT_TRUE(emu_.wait_output("selected 1\n", 10s)) << emu_.output();
  EXPECT_TRUE(frame_becomes("java_list_implicit_1")) << "the list returns after the alert's 2000 ms";

  ASSERT_TRUE(key(KEY_SOFT_RIGHT, "java_list_exclusive_0")) << "the first element starts selected";
  EXPECT_TRUE(key(KEY_JAVA_DOWN, "java_list_exclusive_focus_b")) << "the focus moves, the selection stays";
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "java_list_exclusive_1"));
  ASSERT_TRUE(key(KEY_SOFT_RIGHT, "java_list_multiple_0"));
  EXPECT_TRUE(emu_.wait_output("exclusive 1\n", 10s)) << emu_.output();
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "java_list_multiple_x")) << "marked: the key now unmarks";
  EXPECT_TRUE(key(KEY_JAVA_DOWN, "java_list_multiple_x_focus_y")) << "the key follows the focus";
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "java_list_multiple_xy"));
  ASSERT_TRUE(key(KEY_SOFT_RIGHT, "java_alert_forever"));
  EXPECT_TRUE(emu_.wait_output("flags 2 true true false false\n", 10s)) << emu_.output();
  EXPECT_TRUE(stays("java_alert_forever", 3s)) << "a FOREVER alert waits for its key";
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "java_list_multiple_xy"));
  no_errors();
}

class SelectorRun : public JavaScreens {
 protected:
  std::vector<std::string> extra_args() const override { return {"-Xdescriptor", suite("selector", "Selector.jad")}; }
};

TEST_F(SelectorRun, TheChosenMidletRunsAndItsUntitledListShowsItsName) {
  // The selector is shown before the handset's display is on, and its first picture is lost:
  // the focus is moved until the list is drawn with the display on.
  bool shown = false;
  for (int i = 0; i < 20 && !shown; ++i) {
    ASSERT_TRUE(hold(KEY_JAVA_DOWN));
    shown = shows_within("java_selector_1", 3s);
    if (!shown) { ASSERT_TRUE(hold(KEY_JAVA_UP)); }
  }
  ASSERT_TRUE(shown) << "the selector never showed its second name highlighted";
  EXPECT_TRUE(key(KEY_JAVA_UP, "java_selector_0"));
  EXPECT_TRUE(key(KEY_JAVA_DOWN, "java_selector_1"));
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "java_selector_second"));
  EXPECT_TRUE(emu_.wait_output("second started\n", 10s)) << emu_.output();
  EXPECT_EQ(emu_.output().find("first started"), std::string::npos) << emu_.output();
  no_errors();
}

// The selection models of the three kinds of list and the screens' argument checks, as the
// MIDP contract gives them (where it leaves a choice, as the layout rules make it).
TEST(JavaScreenModels, ListsSelectAsTheirKindSaysAndBadArgumentsThrow) {
  EmulatorProcess emu;
  std::filesystem::copy_file(suite("screens", "Screens.jar"), emu.dir() / "Models.jar");
  std::ofstream(emu.dir() / "Models.jad") << "MIDlet-Name: Screens\nMIDlet-Version: 1.0\nMIDlet-Vendor: Z7K4 tests\n"
                                             "MIDlet-Jar-URL: Models.jar\nScreens-Check: models\n";
  ASSERT_TRUE(emu.start({"-Xdescriptor", (emu.dir() / "Models.jad").string()}));
  ASSERT_TRUE(emu.wait_output("models done\n", 90s)) << emu.output();
  const char* const want[] = {
      "implicit new: 0 1 TFF",
      "exclusive set 2: 2 1 FFT",
      "exclusive unset 2: 2 1 FFT",          // deselecting does nothing in an exclusive list
      "exclusive flags FTT: 1 1 FTF",        // the first true element
      "exclusive flags FFFT: 0 1 TFFF",      // none among the elements: the first, extra false
      "exclusive delete selected: 1 1 FT size 2",
      "multiple new: -1 0 FFF",
      "multiple set 0 2: -1 2 TFT",
      "multiple flags FTF: 1 FTFFF",
      "multiple insert 0: 1 FFTF ZB",
      "exclusive empty: -1 0 ",
      "exclusive first append: 0 1 T",
      "short flags array: IllegalArgumentException",
      "null flags array: NullPointerException",
      "isSelected 3: IndexOutOfBoundsException",
      "insert at size + 1: IndexOutOfBoundsException",
      "append null: NullPointerException",
      "bad type: IllegalArgumentException",
      "alert timeouts: -2 2000 2000",
      "alert timeout 0: IllegalArgumentException",
      "alert addCommand: IllegalStateException",
      "alert listener: IllegalStateException",
      "ticker null: NullPointerException",
      "sound without display: NullPointerException",
      "sounds: false false",
  };
  const std::string out = emu.output();
  for (const char* line : want) EXPECT_NE(out.find(std::string("model ") + line + "\n"), std::string::npos) << line << "\n" << out;
}

// An alert's sound through the WAV output: a type with a tone sounds, one without stays silent.
std::size_t loud_samples(const std::filesystem::path& wav) {
  std::ifstream f(wav, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::size_t loud = 0;
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
    const auto v = static_cast<std::int16_t>(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8);
    if (v > 500 || v < -500) ++loud;
  }
  return loud;
}

TEST(JavaAlertSound, AnErrorAlertSoundsAndAnAlarmAlertIsSilent) {
  for (const char* type : {"ERROR", "ALARM"}) {
    EmulatorProcess emu;
    const std::filesystem::path wav = emu.dir() / "sound.wav";
    emu.set_env("Z7K4_AUDIO", "wav:" + wav.string());
    std::filesystem::copy_file(suite("screens", "Screens.jar"), emu.dir() / "Alerts.jar");
    std::ofstream(emu.dir() / "Alerts.jad") << "MIDlet-Name: Screens\nMIDlet-Version: 1.0\nMIDlet-Vendor: Z7K4 tests\n"
                                               "MIDlet-Jar-URL: Alerts.jar\nScreens-Alert: "
                                            << type << "\n";
    emu.write_settings("Close_On_Debug=0\n");
    ASSERT_TRUE(emu.start({"-Xdescriptor", (emu.dir() / "Alerts.jad").string()}));
    ASSERT_TRUE(emu.wait_output(std::string("alert ") + type + " shown\n", 60s)) << emu.output();
    // The tone (6: a short one) has had its time.
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(emu.terminate());
    EXPECT_EQ(emu.wait_exit(60s), 0) << emu.output();
    if (std::string(type) == "ERROR")
      EXPECT_GT(loud_samples(wav), 1000u) << type;
    else
      EXPECT_EQ(loud_samples(wav), 0u) << type;
  }
}

}  // namespace
