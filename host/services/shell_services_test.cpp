#include "host/services/shell_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

int g_locks = 0, g_signals = 0;

TEST(ShellServices, LightLevelsAndResend) {
  ShellSetLcdResend([] { ++g_locks; }, [] { ++g_signals; });
  ShellSetDisplayRunning(true);
  ShellLcdLight(0.1f);
  EXPECT_EQ(ShellLcdLightByte(), 1);
  ShellLcdLight(-1.0f);
  EXPECT_EQ(ShellLcdLightByte(), 1) << "-1 changes nothing";
  ShellLcdLight(0.05f);
  EXPECT_EQ(ShellLcdLightByte(), 0);
  EXPECT_EQ(g_locks, 2);
  EXPECT_EQ(g_signals, 2);
  ShellSetDisplayRunning(false);
  ShellLcdLight(1.0f);
  EXPECT_EQ(g_signals, 2) << "no resend while the display does not run";
  ShellSetLcdResend(nullptr, nullptr);
}

std::string g_fatal;

TEST(ShellServices, GuardReportsEscapingExceptions) {
  ShellSetFatalReporter([](const char* t) { g_fatal = t; });
  ShellRunGuarded([] { throw std::runtime_error("boom"); });
  EXPECT_EQ(g_fatal, "Internal error occured");
  g_fatal.clear();
  ShellRunGuarded([] {});
  EXPECT_EQ(g_fatal, "");
  ShellSetFatalReporter(nullptr);
}

TEST(ShellServices, JavaExitClosesOnlyWhenDebugging) {
  struct Case {
    bool shutting, close_on_debug, console, descriptor, closes;
  } cases[] = {{false, true, true, false, true},  {false, true, false, true, true},
               {false, true, false, false, false}, {false, false, true, true, false},
               {true, true, true, true, false}};
  for (auto c : cases) {
    int closed = 0, cleared = 0;
    ShellSetJavaExitState({c.shutting, c.close_on_debug, c.console, c.descriptor, [&] { ++closed; }, [&] { ++cleared; }});
    ShellJavaExitClose();
    EXPECT_EQ(closed, c.closes ? 1 : 0);
    EXPECT_EQ(cleared, 1) << "the launched flag is always cleared";
  }
  ShellSetJavaExitState({});
}

TEST(ShellServices, SettingsIniHasFiveIdenticalSetsAndIsKeptOnceThere) {
  fs::path dir = fs::temp_directory_path() / ("z7k4_ini_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ASSERT_TRUE(settings_ini_create(dir.string()));
  std::ifstream in(dir / "Settings.ini");
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  EXPECT_EQ(s.rfind("\t/*******Browser Settings*******/\n\n[SET1]\n\n\nHomePage\t", 0), 0u);
  const auto set1 = s.find("[SET1]"), set2 = s.find("[SET2]"), set5 = s.find("[SET5]");
  ASSERT_NE(set5, std::string::npos);
  EXPECT_EQ(s.substr(set1 + 6, set2 - set1 - 6), s.substr(set5 + 6));
  EXPECT_NE(s.find("Password\t \n\n"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat((dir / "Settings.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ofstream(dir / "Settings.ini") << "edited";
  ASSERT_TRUE(settings_ini_create(dir.string()));
  std::ifstream again(dir / "Settings.ini");
  std::string word;
  again >> word;
  EXPECT_EQ(word, "edited");
  fs::remove_all(dir);
}

}  // namespace
