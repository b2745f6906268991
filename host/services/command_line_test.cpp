#include "host/services/command_line.h"

#include <gtest/gtest.h>

#include "host/services/emulator_report.h"

namespace {
class CommandLineTest : public ::testing::Test {
 protected:
  void TearDown() override { EmulatorReportReset(); }
};

TEST_F(CommandLineTest, Defaults) {
  const CommandLine c = command_line_parse({});
  EXPECT_EQ(c.ui_port, 4444);
  EXPECT_EQ(c.second_port, 4445);
  EXPECT_EQ(c.wsp_port, 49998);
  EXPECT_EQ(c.ota_port, 49999);
  EXPECT_EQ(c.debug_port, 2800);
  EXPECT_EQ(c.tck_delay, 500);
  EXPECT_EQ(c.remote_address, "127.0.0.1");
  EXPECT_EQ(c.parent_port, 0);
  EXPECT_EQ(c.heap_size, 0);
  EXPECT_FALSE(c.help || c.version || c.on_top || c.debugger || c.tck_cldc || c.tck_midp || c.query);
}

TEST_F(CommandLineTest, OptionsAndValues) {
  const CommandLine c = command_line_parse(
      {"-uiport", "5000", "-pswsimport", "5001", "-wspport", "5002", "-otaport", "5003", "-url", "http://x/",
       "-remoteaddress", "127.0.0.2", "-port", "2801", "-heapsize", "200000", "-parent_port", "6000", "-tckMidp",
       "http://tck/", "-tck_delay", "10", "-classpath", "a.jar", "-ontop", "-debugger", "-help", "-version",
       "-Xquery", "-tracegc", "-traceall", "-Xdescriptor", "game.jad"});
  EXPECT_EQ(c.ui_port, 5000);
  EXPECT_EQ(c.second_port, 5001);
  EXPECT_EQ(c.wsp_port, 5002);
  EXPECT_EQ(c.ota_port, 5003);
  EXPECT_EQ(c.url, "http://x/");
  EXPECT_EQ(c.remote_address, "127.0.0.2");
  EXPECT_EQ(c.debug_port, 2801);
  EXPECT_EQ(c.heap_size, 200000);
  EXPECT_EQ(c.parent_port, 6000);
  EXPECT_TRUE(c.tck_midp);
  EXPECT_FALSE(c.tck_cldc);
  EXPECT_EQ(c.tck_url, "http://tck/");
  EXPECT_EQ(c.tck_delay, 10);
  EXPECT_EQ(c.class_path, "a.jar");
  EXPECT_TRUE(c.on_top && c.debugger && c.help && c.version && c.query);
  EXPECT_TRUE(c.vm_trace[1]);
  EXPECT_TRUE(c.vm_trace[17]);
  EXPECT_FALSE(c.vm_trace[0]);
  EXPECT_EQ(c.descriptor, "game.jad");
  EXPECT_EQ(StopCode(), 0);
}

TEST_F(CommandLineTest, PositionalArgumentsInOrder) {
  // A URL with a scheme holds ":" and would be ignored; a bare one is positional.
  const CommandLine c = command_line_parse({"5000", "5001", "5002", "5003", "example.com/start", "127.0.0.3"});
  EXPECT_EQ(c.ui_port, 5000);
  EXPECT_EQ(c.second_port, 5001);
  EXPECT_EQ(c.wsp_port, 5002);
  EXPECT_EQ(c.ota_port, 5003);
  EXPECT_EQ(c.url, "example.com/start");
  EXPECT_EQ(c.remote_address, "127.0.0.3");
  EXPECT_EQ(StopCode(), 0);
}

TEST_F(CommandLineTest, SeventhPositionalIsFatal) {
  testing::internal::CaptureStderr();
  command_line_parse({"1", "2", "3", "4", "u", "127.0.0.1", "extra"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Emulator error: An error occurred while processing commandline argument 7: extra\n\n");
  EXPECT_EQ(StopCode(), -1);
  EXPECT_TRUE(EmulatorFatalPending());
}

TEST_F(CommandLineTest, AWordThatIsNoNumberLeavesUiPortZero) {
  for (const char* word : {"hello", "-foo"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(command_line_parse({word}).ui_port, 0);
  }
  EXPECT_EQ(StopCode(), 0);
}

TEST_F(CommandLineTest, ColonArguments) {
  const CommandLine c = command_line_parse({"-Xdescriptor:C:\\midlets\\game.jad", "D:\\other\\path", "-Xquery:yes"});
  EXPECT_EQ(c.descriptor, "C:\\midlets\\game.jad");
  EXPECT_TRUE(c.query);
  EXPECT_EQ(c.ui_port, 4444);  // the drive-letter path was ignored, not positional
}

TEST_F(CommandLineTest, HttpProxyGetsItsPrefixOnce) {
  EXPECT_EQ(command_line_parse({"-http_proxy", "proxy:8080"}).http_proxy, "http://proxy:8080");
  EXPECT_EQ(command_line_parse({"-http_proxy", "http://proxy:8080"}).http_proxy, "http://proxy:8080");
}

TEST_F(CommandLineTest, DescriptorWithoutFileIsANote) {
  testing::internal::CaptureStderr();
  const CommandLine c = command_line_parse({"-Xdescriptor"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Emulator info: No file name specified after -Xdescriptor\n");
  EXPECT_TRUE(c.descriptor.empty());
  EXPECT_EQ(StopCode(), 0);
}

TEST_F(CommandLineTest, BadValuesAreReported) {
  struct Case {
    std::vector<std::string> args;
    const char* report;
  } cases[] = {
      {{"-port"}, "Emulator error: An error occurred while processing commandline argument 1: -port\n\n"},
      {{"-remoteaddress", "127.000.000.001x"},
       "Emulator error: An error occurred while processing commandline argument 2: 127.000.000.001x\n\n"},
  };
  for (const Case& c : cases) {
    EmulatorReportReset();
    testing::internal::CaptureStderr();
    const CommandLine parsed = command_line_parse(c.args);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
    EXPECT_EQ(parsed.remote_address, "127.0.0.1");
    EXPECT_EQ(StopCode(), -1);
  }
}

// A port outside 1..65535 would be cut to 16 bits (or saturate) and aim somewhere else: each
// port option and each positional port refuses it, naming the argument, and keeps its default.
TEST_F(CommandLineTest, PortsOutsideTheRangeAreRefused) {
  const std::vector<std::string> options = {"-uiport", "-pswsimport", "-wspport", "-otaport", "-port", "-parent_port"};
  const std::vector<std::string> values = {"-1", "99999", "65536", "0", "4444x", "x", "", "+80", " 80"};
  for (const std::string& option : options)
    for (const std::string& value : values) {
      SCOPED_TRACE(option + " '" + value + "'");
      EmulatorReportReset();
      testing::internal::CaptureStderr();
      const CommandLine c = command_line_parse({"-ontop", option, value});
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                "Emulator error: An error occurred while processing commandline argument 3: " + value + "\n\n");
      EXPECT_EQ(StopCode(), -1);
      const CommandLine defaults = command_line_parse({});
      EXPECT_EQ(c.ui_port, defaults.ui_port);
      EXPECT_FALSE(c.ui_port_given) << "a refused UI port turned the remote user interface on";
      EXPECT_EQ(c.second_port, defaults.second_port);
      EXPECT_EQ(c.wsp_port, defaults.wsp_port);
      EXPECT_EQ(c.ota_port, defaults.ota_port);
      EXPECT_EQ(c.debug_port, defaults.debug_port);
      EXPECT_EQ(c.parent_port, defaults.parent_port);
    }
  // Positional ports: the first four arguments; a number out of range is refused as well.
  for (std::size_t at = 0; at < 4; ++at) {
    SCOPED_TRACE(at);
    std::vector<std::string> args = {"5000", "5001", "5002", "5003"};
    args[at] = "70000";
    EmulatorReportReset();
    testing::internal::CaptureStderr();
    command_line_parse(args);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Emulator error: An error occurred while processing commandline "
                                                      "argument " + std::to_string(at + 1) + ": 70000\n\n");
  }
  // The edges of the range pass.
  EmulatorReportReset();
  const CommandLine c = command_line_parse({"-uiport", "1", "-pswsimport", "65535", "-parent_port", "65535"});
  EXPECT_EQ(c.ui_port, 1);
  EXPECT_TRUE(c.ui_port_given);
  EXPECT_EQ(c.second_port, 65535);
  EXPECT_EQ(c.parent_port, 65535);
  EXPECT_EQ(StopCode(), 0);
}

TEST_F(CommandLineTest, AnUnknownRemoteAddressIsRefusedByName) {
  for (std::vector<std::string> args : {std::vector<std::string>{"-remoteaddress", "nohost.invalid"},
                                        std::vector<std::string>{"1", "2", "3", "4", "u", "nohost.invalid"}}) {
    EmulatorReportReset();
    testing::internal::CaptureStderr();
    const CommandLine c = command_line_parse(args);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Emulator error: The remote address nohost.invalid is unknown\n\n");
    EXPECT_EQ(c.remote_address, "127.0.0.1");
    EXPECT_EQ(StopCode(), -1);
  }
  EmulatorReportReset();
  EXPECT_EQ(command_line_parse({"-remoteaddress", "localhost"}).remote_address, "localhost");
  EXPECT_EQ(StopCode(), 0);
}

TEST_F(CommandLineTest, HelpTextAsShown) {
  const std::string help = command_line_help_text();
  EXPECT_EQ(help.rfind("The application supports the following arguments:\n\n-uiport\t\tTCP/IP port number between "
                       "phone software and UI\n-pswsimport\tTCP/IP phone simulator port number\n",
                       0),
            0u);
  EXPECT_NE(help.find("\n-classpath\tSpecifies the directories and JAR files to be searched for classes. \n\t\tMay "
                      "include both library and application class directories and JAR packages\n"),
            std::string::npos);
  const std::string tail = "-heapsize\t\tSpecifies the heap size available for MIDLets\n";
  ASSERT_GE(help.size(), tail.size());
  EXPECT_EQ(help.substr(help.size() - tail.size()), tail);
  EXPECT_LT(help.size(), kHelpTextBytes);
}
}  // namespace
