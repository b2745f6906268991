#include "host/services/midlet_launch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/services/command_line.h"
#include "host/services/emulator_report.h"
#include "host/services/tck_loop.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_notes;
std::vector<std::pair<std::string, std::string>> g_starts;  // text, agent

class MidletLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("midlet_launch_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    g_notes.clear();
    g_starts.clear();
    EmulatorReportHooks hooks;
    hooks.info_box = [](const char* text) { g_notes.emplace_back(text); };
    hooks.error_box = [](const char* text) { g_notes.emplace_back(std::string("error: ") + text); };
    EmulatorReportSetHooks(hooks);
    MidletLaunchPorts ports;
    ports.java_appl_start = [](const char* text, const char* agent) {
      g_starts.emplace_back(text, agent != nullptr ? agent : "");
      return true;
    };
    MidletLaunchSetPorts(ports);
    set_command_line({});
  }
  void TearDown() override {
    midlet_launch_reset();
    EmulatorReportReset();
    set_command_line({});
    fs::remove_all(dir_);
  }
  static void set_command_line(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("z7k4emu")};
    for (auto& a : args) argv.push_back(a.data());
    command_line_init(static_cast<int>(argv.size()), argv.data());
  }
  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::string write_size(const std::string& name, std::size_t n) { return write(name, std::string(n, 'x')); }

  fs::path dir_;
};

TEST_F(MidletLaunch, JarPathRules) {
  const std::string long_value(259, 'a');
  struct Case {
    std::string jad, value;
    const char* want;  // null: refused
  } cases[] = {
      {"/d/apps/game.jad", "game.jar", "/d/apps/game.jar"},
      {"C:\\apps\\game.jad", "game.jar", "C:\\apps\\game.jar"},
      {"/d/a\\b/game.jad", "g.jar", "/d/a\\b/g.jar"},   // the later separator counts
      {"/d/a/b\\c.jad", "g.jar", "/d/a/b\\g.jar"},
      {"game.jad", "game.jar", "game.jar"},              // no folder: the value alone
      {"/d/game.jad", "/opt/g.jar", "/opt/g.jar"},       // full paths as they stand
      {"/d/game.jad", "C:\\g.jar", "C:\\g.jar"},
      {"/d/game.jad", "sub\\g.jar", "sub\\g.jar"},
      {"/d/game.jad", "http://host/g.jar", "http://host/g.jar"},
      {"x.jad", long_value, long_value.c_str()},       // 259 characters fit
      {"/d/x.jad", long_value, nullptr},                 // with the folder they do not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jad + " + " + c.value.substr(0, 20));
    const auto got = jad_jar_path(c.jad, c.value);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST_F(MidletLaunch, DescriptorValueAndClassPathSearch) {
  EXPECT_EQ(jad_jar_value("MIDlet-Name: A\nMIDlet-Jar-URL:   a.jar  \r\nMIDlet-Jar-URL: b.jar\n"), "a.jar");
  EXPECT_EQ(jad_jar_value("MIDlet-Jar-URL:a.jar"), "a.jar");
  EXPECT_EQ(jad_jar_value("X-MIDlet-Jar-URL: inside.jar\n"), "inside.jar");  // contained in the line
  EXPECT_FALSE(jad_jar_value("MIDlet-Jar-Size: 10\n").has_value());
  // A key beyond the reader's first 2047 characters of a line still starts a piece of its own.
  EXPECT_EQ(jad_jar_value(std::string(2047, 'x') + "MIDlet-Jar-URL: far.jar\n"), "far.jar");

  struct Case {
    const char* classpath;
    const char* want;
  } cases[] = {
      {"a.jar", "a.jar"},
      {"a.jar;b.jar", "b.jar"},           // last to first
      {"a.jar;b.zip", "a.jar"},
      {"a.jar;b.ZIP;c.Zip", "a.jar"},     // any case
      {"a.zip;b.zip", ""},
      {";a.jar;b.zip", "a.jar"},
      {"a.jar;;b.zip", "a.jar"},
      {";a.zip", ""},                      // the leading ";" ends the search
      {"lib/classes", "lib/classes"},
      {"zip", "zip"},
  };
  for (const Case& c : cases) EXPECT_EQ(classpath_jar(c.classpath), c.want) << c.classpath;
}

TEST_F(MidletLaunch, DescriptorsStartOrAreRefusedWithTheirNotes) {
  write_size("ok.jar", kMidletMaxBytes);
  write_size("big.jar", kMidletMaxBytes + 1);
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> args;
    int result;
    std::string started;  // empty: nothing started
    std::string note;     // empty: no note
  } cases[] = {
      {"bare.jad", "MIDlet-Jar-URL: ok.jar\n", {}, 1, (dir_ / "ok.jar").string(), ""},
      {"nourl.jad", "MIDlet-Name: x\n", {}, -1, "", "MIDlet-Jar-URL not specified in jad file"},
      {"missing.jad", "MIDlet-Jar-URL: gone.jar\n", {}, -1, "",
       "File: " + (dir_ / "gone.jar").string() + " not found!"},
      {"big.jad", "MIDlet-Jar-URL: big.jar\n", {}, -1, "", "The midlet is too big. Maximum size allowed 100 Kb"},
      {"zips.jad", "MIDlet-Name: x\n", {"-classpath", "a.zip;b.ZIP"}, 1, "", ""},
      {"cp.jad", "MIDlet-Name: x\n", {"-classpath", "lib.jar;x.zip"}, 1, "", ""},  // started below
      {"long.jad", "MIDlet-Jar-URL: " + std::string(300, 'j') + "\n", {}, -1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_notes.clear();
    g_starts.clear();
    set_command_line(c.args);
    const std::string jad = write(c.name, c.text);
    EXPECT_EQ(jad_launch(jad, 0), c.result);
    if (std::string(c.name) == "cp.jad") {
      // The descriptor itself is the file checked and started; the class path gives the JAR.
      ASSERT_EQ(g_starts.size(), 1u);
      EXPECT_EQ(g_starts[0].first, jad);
      EXPECT_EQ(ShellClassPathJar(), "lib.jar");
    } else if (c.started.empty()) {
      EXPECT_TRUE(g_starts.empty());
    } else {
      ASSERT_EQ(g_starts.size(), 1u);
      EXPECT_EQ(g_starts[0].first, c.started);
      EXPECT_EQ(g_starts[0].second, "");
      EXPECT_EQ(ShellClassName(), kMidpMainClass);
      EXPECT_TRUE(MidletLaunched());
    }
    if (std::string(c.name) == "long.jad") {
      ASSERT_EQ(g_notes.size(), 1u);
      EXPECT_NE(g_notes[0].find(std::string(300, 'j')), std::string::npos) << "the note names the path";
    } else if (c.note.empty()) {
      EXPECT_TRUE(g_notes.empty()) << g_notes[0];
    } else {
      ASSERT_EQ(g_notes.size(), 1u);
      EXPECT_EQ(g_notes[0], c.note);
    }
  }
  // The JAR itself (flag bit 0) and an unreadable descriptor.
  g_starts.clear();
  EXPECT_EQ(jad_launch((dir_ / "ok.jar").string(), kJadFlagJarItself), 1);
  EXPECT_EQ(g_starts.size(), 1u);
  g_notes.clear();
  EXPECT_EQ(jad_launch((dir_ / "none.jad").string(), 0), -1);
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0], "Cannot read Jad file");
}

TEST_F(MidletLaunch, AgentStartsInBothKitModes) {
  set_command_line({"-tckCldc", "http://127.0.0.1:9/next"});
  tck_agent_start("http://127.0.0.1:9/t1.jar", kCldcAgentClass);
  ASSERT_EQ(g_starts.size(), 1u);
  EXPECT_EQ(g_starts[0], std::make_pair(std::string("http://127.0.0.1:9/t1.jar"), std::string()));
  EXPECT_EQ(ShellClassName(), kCldcAgentClass);
  EXPECT_TRUE(JavaRunning() && MidletLaunched());

  set_command_line({"-tckMidp", "http://127.0.0.1:9/next"});
  tck_agent_start("http://127.0.0.1:9/t2.jar", kMidpAgentClass);
  ASSERT_EQ(g_starts.size(), 2u);
  EXPECT_EQ(g_starts[1].second, kMidpAgentClass);
  EXPECT_EQ(ShellClassName(), kMidpMainClass);

  // Stopping: nothing is posted.
  MidletLaunchPorts ports = MidletLaunchGetPorts();
  ports.shutting_down = [] { return true; };
  MidletLaunchSetPorts(ports);
  tck_agent_start("http://127.0.0.1:9/t3.jar", kMidpAgentClass);
  EXPECT_EQ(g_starts.size(), 2u);
}

TEST(TckLoop, AnswerLinesAndServerCheck) {
  EXPECT_EQ(tck_jar_url("a\r\nJAR-File-URL: http://h:1/t.jar\r\nb\r\n", "JAR-File-URL: "), "http://h:1/t.jar");
  EXPECT_EQ(tck_jar_url("MIDlet-Jar-URL: x.jar", "MIDlet-Jar-URL: "), "x.jar");
  EXPECT_EQ(tck_jar_url("JAR-File-URL: \r\n", "JAR-File-URL: "), "");
  EXPECT_EQ(tck_jar_url("nothing here\n", "JAR-File-URL: "), "");

  struct Case {
    const char* url;
    bool same;
  } cases[] = {
      {"http://127.0.0.1:8080/t1.jar", true},
      {"HTTP://127.0.0.1:8080/x", true},
      {"http://127.0.0.1:8081/t1.jar", false},
      {"http://127.0.0.2:8080/t1.jar", false},
      {"https://127.0.0.1:8080/t1.jar", false},
      {"file:///etc/passwd", false},
      {"http://127.0.0.1:8080@evil/t.jar", false},
      {"http://127.0.0.1/t.jar", false},  // port 80
      {"t1.jar", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tck_url_same_server(c.url, "http://127.0.0.1:8080/next"), c.same) << c.url;
  EXPECT_TRUE(tck_url_same_server("http://h/t.jar", "http://h:80/next"));
}

}  // namespace
