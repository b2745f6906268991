// Text boxes on the handset's own editor in the real emulator: letters typed by multi-tap come
// back to the MIDlet with its command (two of one key after a pause), a NUMERIC | PASSWORD box
// takes digits and shows them hidden, End closes the box and then ends the MIDlet, and the
// class's checks as the MIDP contract gives them. The editor's frames are the goldens of
// tools/images/java_textbox_frames.py.
#include "tests/emulator/remote_screen.h"

#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using remote_screen::read_file;

constexpr std::uint8_t KEY_1 = 1, KEY_2 = 2, KEY_4 = 4, KEY_END = 15, KEY_UP = 24;
constexpr std::uint8_t KEY_SOFT_LEFT = 25;

std::string suite_jar() { return (std::filesystem::path(Z7K4_MIDLETS_DIR) / "textbox" / "TextBox.jar").string(); }

class TextBoxRun : public remote_screen::RemoteScreen {
 protected:
  virtual std::string which() const = 0;
  std::string settings() const override { return "Close_On_Debug=0\nTraceFilter=JavaAppl\nTraceLog=1\n"; }
  std::vector<std::string> extra_args() const override {
    std::filesystem::copy_file(suite_jar(), emu_.dir() / "TextBox.jar", std::filesystem::copy_options::overwrite_existing);
    std::ofstream(emu_.dir() / "TextBox.jad") << "MIDlet-Name: TextBoxes\nMIDlet-Version: 1.0\nMIDlet-Vendor: Z7K4 tests\n"
                                                 "MIDlet-Jar-URL: TextBox.jar\nTextBox-Case: "
                                              << which() << "\n";
    return {"-Xdescriptor", (emu_.dir() / "TextBox.jad").string()};
  }
  std::string log() const { return read_file(emu_.dir() / "LogsAndTraces" / "trace.log"); }
  bool logged(const std::string& text, std::chrono::milliseconds timeout) const {
    for (auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;) {
      if (log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // A press held past the debounce, as a person presses a key.
  ::testing::AssertionResult hold(std::uint8_t k) {
    std::string err;
    if (auto up = phone_up(); !up) return up;
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    std::this_thread::sleep_for(250ms);
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    std::this_thread::sleep_for(250ms);
    return ::testing::AssertionSuccess();
  }
  // The box is open once the MIDlet said so and the editor had a moment to come up.
  void box_open() {
    ASSERT_TRUE(emu_.wait_output("box shown\n", 60s)) << emu_.output();
    ASSERT_TRUE(phone_up());
    std::this_thread::sleep_for(1500ms);
  }
  void no_errors() {
    EXPECT_EQ(emu_.output().find("Java reported an error"), std::string::npos) << emu_.output();
    EXPECT_EQ(emu_.output().find("Uncaught exception"), std::string::npos) << emu_.output();
  }
};

class AnyBox : public TextBoxRun {
 protected:
  std::string which() const override { return "any"; }
};

TEST_F(AnyBox, MultiTapLettersComeBackWithTheCommandFromTheOptionsList) {
  box_open();
  EXPECT_TRUE(frame_becomes("java_textbox_any"));
  // 4 twice is H; after a pause longer than the multi-tap time-out (1.5 s) 4 three times is I.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(hold(KEY_4));
  std::this_thread::sleep_for(3s);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(hold(KEY_4));
  EXPECT_TRUE(frame_becomes("java_textbox_any_hi"));
  std::string off;
  EXPECT_TRUE(screen_blinks(5s, &off)) << "the cursor blinks";
  EXPECT_EQ(off, remote_screen::golden_pixels("java_textbox_any_hi"))
      << "with the cursor off the box is the composed one";
  // Up moves the cursor one back (Down from the end would wrap it to 0); the options list keeps
  // it for the MIDlet while it lies over the text.
  ASSERT_TRUE(hold(KEY_UP));
  // Options, then its first entry: the box's one command.
  ASSERT_TRUE(hold(KEY_SOFT_LEFT));
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(hold(KEY_SOFT_LEFT));
  ASSERT_TRUE(emu_.wait_output("caret ", 20s)) << emu_.output();
  const std::string out = emu_.output();
  const std::size_t at = out.find("command OK text [");
  ASSERT_NE(at, std::string::npos) << out;
  // The blank after ":" makes the H a sentence capital.
  EXPECT_EQ(out.substr(at + 17, out.find(']', at) - at - 17), "Note: Hi") << out;
  EXPECT_NE(out.find("] caret 7\n"), std::string::npos) << out;
  no_errors();
}

TEST_F(AnyBox, EndClosesTheBoxAndThenEndsTheMidlet) {
  box_open();
  ASSERT_TRUE(hold(KEY_END));
  EXPECT_TRUE(logged("JavaAppl: the MIDlet ended", 20s)) << log();
  EXPECT_TRUE(frame_becomes("first_screen"));
  no_errors();
}

class PasswordBox : public TextBoxRun {
 protected:
  std::string which() const override { return "password"; }
};

TEST_F(PasswordBox, TheDigitEditorTakesDigitsHiddenAndTheLeftKeyIsTheCommand) {
  box_open();
  ASSERT_TRUE(hold(KEY_1));
  ASSERT_TRUE(hold(KEY_2));
  EXPECT_TRUE(frame_becomes("java_textbox_pin_hidden"));
  ASSERT_TRUE(hold(KEY_SOFT_LEFT));
  ASSERT_TRUE(emu_.wait_output("caret ", 20s)) << emu_.output();
  EXPECT_NE(emu_.output().find("command OK text [12] caret 2"), std::string::npos) << emu_.output();
  no_errors();
}

class BoxChecks : public TextBoxRun {
 protected:
  std::string which() const override { return "checks"; }
};

// Lines written from the MIDP contract (and the editor's 459-character limit).
TEST_F(BoxChecks, SizesRangesAndConstraintsAreCheckedAsMidpSays) {
  ASSERT_TRUE(emu_.wait_output("checks done\n", 60s)) << emu_.output();
  const char* const want[] = {
      "max 500 gives 459\n",           "zero max: IllegalArgumentException\n",
      "text over max: IllegalArgumentException\n", "bad constraints: IllegalArgumentException\n",
      "copied 3 abc\n",                "getChars exact: none\n",
      "getChars short: ArrayIndexOutOfBoundsException\n", "delete out: StringIndexOutOfBoundsException\n",
      "edited XYbc size 4\n",          "setChars overflow: ArrayIndexOutOfBoundsException\n",
      "numeric letters: IllegalArgumentException\n",
  };
  for (const char* line : want) EXPECT_NE(emu_.output().find(line), std::string::npos) << line << emu_.output();
  no_errors();
}

}  // namespace
