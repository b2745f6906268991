// MIDlet suites from the PC run in the real emulator: started with "-Xdescriptor", their output
// on the console, End stopping them, their errors reported, and the idle screen back after.
#include "tests/emulator/remote_screen.h"

#include <csignal>
#include <thread>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "platform/fs/fs_node.h"
#include "platform/pmm/pmm_fixture.h"

namespace {

using namespace std::chrono_literals;
using remote_screen::read_file;

constexpr std::uint8_t KEY_END = 15;

std::string suite(const std::string& name, const std::string& jad) {
  return (std::filesystem::path(Z7K4_MIDLETS_DIR) / name / jad).string();
}

// The run stays open after the MIDlet's end (Close_On_Debug off), with the Java application's
// trace in the log.
class JavaRun : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "Close_On_Debug=0\nTraceFilter=JavaAppl\nTraceLog=1\n"; }
  std::string log() const { return read_file(emu_.dir() / "LogsAndTraces" / "trace.log"); }
  bool logged(const std::string& text, std::chrono::milliseconds timeout) const {
    for (auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;) {
      if (log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
};

class HelloRun : public JavaRun {
 protected:
  std::vector<std::string> extra_args() const override { return {"-Xdescriptor", suite("hello", "Hello.jad")}; }
};

TEST_F(HelloRun, PrintsItsLinesAndTheIdleScreenReturnsAfterItsEnd) {
  ASSERT_TRUE(emu_.wait_output("timer 2\n", 60s)) << emu_.output();
  const std::string out = emu_.output();
  // In order: the start, an attribute only the descriptor has, the clock's 24 ms steps, the
  // refused system exit and a timer firing twice.
  const char* const lines[] = {"startApp\n", "greeting: from the descriptor\n", "clock step multiple of 24: true\n",
                               "exit refused\n", "timer 1\n", "timer 2\n"};
  std::size_t at = 0;
  for (const char* line : lines) {
    const std::size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "no \"" << line << "\" after offset " << at << " in\n" << out;
    at = found;
  }
  EXPECT_TRUE(frame_becomes("first_screen"));
  EXPECT_TRUE(logged("JavaAppl: the MIDlet ended", 10s)) << log();
  EXPECT_EQ(emu_.output().find("Java reported an error"), std::string::npos) << emu_.output();
}

class SleeperRun : public JavaRun {
 protected:
  std::vector<std::string> extra_args() const override { return {"-Xdescriptor", suite("sleeper", "Sleeper.jad")}; }
};

TEST_F(SleeperRun, ShowsTheLoadingPictureUntilEndStopsItAndTheIdleScreenReturns) {
  ASSERT_TRUE(emu_.wait_output("sleeping\n", 60s)) << emu_.output();
  // A MIDlet that never paints shows the loading picture (its first animation frame).
  ASSERT_TRUE(frame_becomes("java_loading"));
  std::string err;
  ASSERT_TRUE(peer_.press(KEY_END, &err)) << err;
  EXPECT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(peer_.release(KEY_END, &err)) << err;
  EXPECT_TRUE(logged("JavaAppl: the MIDlet ended", 10s)) << log();
  EXPECT_EQ(emu_.output().find("Java reported an error"), std::string::npos) << emu_.output();
}

TEST_F(SleeperRun, TheWindowsCloseEndsItAsEndWouldAndTheEmulatorExits) {
  ASSERT_TRUE(emu_.wait_output("sleeping\n", 60s)) << emu_.output();
  ASSERT_TRUE(emu_.terminate());
  EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
  EXPECT_NE(log().find("JavaAppl: the MIDlet ended"), std::string::npos) << log();
  EXPECT_EQ(log().find("JavaAppl: forced stop"), std::string::npos) << log();
}

// A Canvas MIDlet: its scene reaches the LCD, the keys reach keyPressed and keyReleased, and what
// it draws of them the LCD.
class CanvasRun : public JavaRun {
 protected:
  std::vector<std::string> extra_args() const override {
    return {"-Xdescriptor", suite("canvas", "CanvasScene.jad")};
  }
};

TEST_F(CanvasRun, ShowsTheKeysItReceives) {
  constexpr std::uint8_t KEY_5 = 5, KEY_UP = 24, KEY_SOFT_LEFT = 25;  // remote-UI key numbers
  // With the soft-key line (on by default) the canvas is 65 rows less one line of the 6x9
  // soft-key font: its ascent 7 + 1, descent 2 - 1 and leading 2.
  ASSERT_TRUE(emu_.wait_output("height 54\n", 60s)) << emu_.output();
  EXPECT_TRUE(emu_.wait_output("full canvas height 65\n", 10s)) << emu_.output();
  EXPECT_TRUE(frame_becomes("java_canvas_scene"));
  EXPECT_TRUE(key(KEY_5, "java_canvas_key_5"));
  EXPECT_TRUE(emu_.wait_output("keyPressed 53 8 5\n", 10s)) << emu_.output();
  EXPECT_TRUE(emu_.wait_output("keyReleased 53\n", 10s)) << emu_.output();
  EXPECT_TRUE(key(KEY_UP, "java_canvas_key_up"));
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "java_canvas_key_soft_left"));
  EXPECT_TRUE(emu_.wait_output("keyReleased -6\n", 10s)) << emu_.output();
  EXPECT_EQ(emu_.output().find("Java reported an error"), std::string::npos) << emu_.output();
  EXPECT_EQ(emu_.output().find("Uncaught exception"), std::string::npos) << emu_.output();
}

// PNG pictures from the suite's JAR drawn at anchors, clipped, over stripes so the masks show,
// a picture painted off screen and one turned through DirectGraphics; the golden frame comes
// from tools/images/java_image_frames.py. The MIDlet paints again every second.
class ImagesRun : public JavaRun {
 protected:
  std::vector<std::string> extra_args() const override { return {"-Xdescriptor", suite("images", "Images.jad")}; }
};

TEST_F(ImagesRun, DrawsItsPicturesAsTheReferenceDoes) {
  ASSERT_TRUE(emu_.wait_output("images loaded\n", 60s)) << emu_.output();
  ASSERT_TRUE(emu_.wait_output("painted\n", 30s)) << emu_.output();
  EXPECT_TRUE(frame_becomes("java_images_scene"));
  EXPECT_EQ(emu_.output().find("Java reported an error"), std::string::npos) << emu_.output();
  EXPECT_EQ(emu_.output().find("Uncaught exception"), std::string::npos) << emu_.output();
}

// "orvel-ui-softkeys" off ("*" keeps it for later runs): the canvas has the full 65 rows.
class CanvasWithoutSoftKeysRun : public JavaRun {
 protected:
  std::vector<std::string> extra_args() const override {
    std::filesystem::copy_file(suite("canvas", "CanvasScene.jar"), emu_.dir() / "CanvasFull.jar");
    std::ofstream(emu_.dir() / "CanvasFull.jad") << "MIDlet-Name: CanvasScene\nMIDlet-Version: 1.0\n"
                                                    "MIDlet-Vendor: Z7K4 tests\nMIDlet-Jar-URL: CanvasFull.jar\n"
                                                    "orvel-ui-softkeys: *0\n";
    return {"-Xdescriptor", (emu_.dir() / "CanvasFull.jad").string()};
  }
};

TEST_F(CanvasWithoutSoftKeysRun, HasTheFullHeight) {
  ASSERT_TRUE(emu_.wait_output("height 65\n", 60s)) << emu_.output();
  EXPECT_TRUE(emu_.wait_output("full canvas height 65\n", 10s)) << emu_.output();
}

class MissingClassRun : public JavaRun {
 protected:
  std::vector<std::string> extra_args() const override { return {"-Xdescriptor", suite("missing", "Missing.jad")}; }
};

TEST_F(MissingClassRun, IsReportedWithTheClassName) {
  ASSERT_TRUE(emu_.wait_output("Java reported an error", 60s)) << emu_.output();
  EXPECT_TRUE(emu_.wait_output("NoSuchMidletClass", 10s)) << emu_.output();
  EXPECT_TRUE(emu_.wait_output("Error num: 1", 10s)) << emu_.output();
  EXPECT_TRUE(frame_becomes("first_screen"));
}

// A descriptor run that ends by itself closes the emulator (the default "Close_On_Debug"),
// and the suite stays installed: its files in the saved store equal the PC's.
class InstalledSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    pmm_report_set([](const char*) {}, [](const char*) {});
  }
  void TearDown() override {
    pmm_task_link_set(nullptr);
    pmm_report_set(nullptr, nullptr);
    PhoneHeapDestroy();
  }
  static std::u16string name_of(const FsNode& n) {
    std::u16string s;
    for (Ucs2Char c : n.name) {
      if (!c) break;
      s.push_back(static_cast<char16_t>(c));
    }
    return s;
  }
  // The child of a folder by name, 0 when there is none.
  static FsId child(FsId folder, const std::u16string& name) {
    FsId* ids = nullptr;
    std::uint32_t count = 0;
    FsId found = 0;
    if (fs_children_get(folder, &ids, &count) != FS_OK) return 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      FsNode n;
      if (fs_node_read(ids[i], &n) == FS_OK && name_of(n) == name) found = ids[i];
    }
    safe_free(ids);
    return found;
  }
  static std::string file_bytes(FsId id) {
    FsNode n;
    if (fs_node_read(id, &n) != FS_OK) return "(unreadable)";
    std::string bytes(n.size, '\0');
    if (n.size && fs_file_read_at(id, 0, n.size, reinterpret_cast<std::uint8_t*>(bytes.data())) != FS_OK)
      return "(unreadable)";
    return bytes;
  }
};

TEST_F(InstalledSuite, TheRunClosesTheEmulatorAndTheStoredFilesEqualThePcs) {
  EmulatorProcess emu;
  ASSERT_TRUE(emu.start({"-Xdescriptor", suite("hello", "Hello.jad")}));
  EXPECT_EQ(emu.wait_exit(90s), 0) << emu.output();
  EXPECT_NE(emu.output().find("timer 2\n"), std::string::npos) << emu.output();

  ShellSetWorkingDirectory(emu.dir().string());
  flash_reset_for_test();
  dev_flash_init();
  ee_init();
  pmm_task_link_set(&pmm_test::kTestLink);
  pmm_init();
  const FsId my_apps = 0x10003;
  const FsId folder = child(my_apps, u"Hello");
  ASSERT_NE(folder, 0u) << "no suite folder";
  EXPECT_NE(child(folder, u"SMS"), 0u);
  for (const char* name : {"Hello.jar", "Hello.jad"}) {
    std::u16string n;
    for (const char* p = name; *p; ++p) n.push_back(static_cast<char16_t>(*p));
    const FsId f = child(folder, n);
    ASSERT_NE(f, 0u) << "no " << name;
    EXPECT_EQ(file_bytes(f), read_file(suite("hello", name))) << name;
  }
}

// A suite whose name is not ASCII: its folder, descriptor and archive keep the name through the
// install, the command state and the descriptor's read.
TEST(NonAsciiSuite, RunsAndReadsItsDescriptor) {
  EmulatorProcess emu;
  const std::string name = "Gr\xc3\xbc\xc3\x9f" "e";
  std::filesystem::copy_file(suite("hello", "Hello.jar"), emu.dir() / (name + ".jar"));
  std::ofstream(emu.dir() / (name + ".jad")) << "MIDlet-Name: Hello\nMIDlet-Version: 1.0\nMIDlet-Vendor: Z7K4 tests\n"
                                                "MIDlet-Jar-URL: " << name << ".jar\nHello-Greeting: "
                                             << name << "\n";
  ASSERT_TRUE(emu.start({"-Xdescriptor", (emu.dir() / (name + ".jad")).string()}));
  EXPECT_EQ(emu.wait_exit(90s), 0) << emu.output();
  // The greeting's own non-ASCII letters come back through the console's low bytes.
  EXPECT_NE(emu.output().find("greeting: Gr\xfc\xdf" "e\n"), std::string::npos) << emu.output();
  EXPECT_NE(emu.output().find("timer 2\n"), std::string::npos) << emu.output();
}

}  // namespace
