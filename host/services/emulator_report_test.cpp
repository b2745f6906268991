#include "host/services/emulator_report.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {
std::string g_box;
int g_closes = 0;

class EmulatorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EmulatorReportReset();
    g_box.clear();
    g_closes = 0;
  }
  void TearDown() override { EmulatorReportReset(); }
};

TEST_F(EmulatorReportTest, FatalWithoutWindowIsRememberedWithItsExitCode) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(EmulatorError("Too Many %s", "Mailboxes"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Emulator error: Too Many Mailboxes\n");
  EXPECT_EQ(StopCode(), -1);
  EXPECT_TRUE(EmulatorFatalPending());
  EXPECT_TRUE(EmulatorFatalWait(std::chrono::milliseconds(0)));
}

TEST_F(EmulatorReportTest, ConsoleModeSendsErrorsToStandardOutput) {
  EmulatorReportSetConsoleMode(true);
  testing::internal::CaptureStdout();
  EmulatorError("Too Many Mailboxes");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Emulator error: Too Many Mailboxes\n");
  testing::internal::CaptureStderr();
  EmulatorInfo("note %d", 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Emulator info: note 1\n");
}

TEST_F(EmulatorReportTest, HooksTakeTheBoxesAndTheWindowClose) {
  EmulatorReportHooks h;
  h.error_box = [](const char* t) { g_box = std::string("E:") + t; };
  h.info_box = [](const char* t) { g_box = std::string("I:") + t; };
  h.close_main_window = [] { return ++g_closes > 0; };
  EmulatorReportSetHooks(h);
  EXPECT_EQ(EmulatorError("bad %s", "thing"), 1);
  EXPECT_EQ(g_box, "E:bad thing");
  EXPECT_EQ(g_closes, 1);
  EXPECT_FALSE(EmulatorFatalPending());  // the window closes the program
  EmulatorInfo("hello %s", "there");
  EXPECT_EQ(g_box, "I:hello there");
}

TEST_F(EmulatorReportTest, FatalTextIsCutToItsBuffer) {
  EmulatorReportHooks h;
  h.error_box = [](const char* t) { g_box = t; };
  EmulatorReportSetHooks(h);
  const std::string big(5000, 'y');
  EmulatorError("%s", big.c_str());
  EXPECT_EQ(g_box.size(), 999u);
  // Notes have no limit.
  h.info_box = [](const char* t) { g_box = t; };
  EmulatorReportSetHooks(h);
  EmulatorInfo("%s", big.c_str());
  EXPECT_EQ(g_box.size(), 5000u);
}

TEST_F(EmulatorReportTest, TckModeDatesItsNotes) {
  EmulatorReportHooks h;
  h.tck_add_text = [](const char* t) { g_box = t; };
  EmulatorReportSetHooks(h);
  EmulatorReportSetTckMode(true);
  EmulatorInfo("test passed");
  // "dd-mm-yyyy hh:mm:ss / " ahead of the text.
  ASSERT_EQ(g_box.size(), 22u + 11u);
  EXPECT_EQ(g_box.substr(2, 1), "-");
  EXPECT_EQ(g_box.substr(19), " / test passed");
}

TEST_F(EmulatorReportTest, FatalWaitWakesForAReportFromAnotherThread) {
  testing::internal::CaptureStderr();
  std::thread t([] { EmulatorError("from a thread"); });
  EXPECT_TRUE(EmulatorFatalWait(std::chrono::seconds(30)));
  t.join();
  testing::internal::GetCapturedStderr();
}
}  // namespace
