// The field test display: choosing and scrolling the displays, the line with its changing digit,
// what the trace and the print port get, and the refresh that shows or hides the line.
#include "mmi/apps/settings/ftd.h"
#include "mmi/apps/settings/settings_defaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/win/win_manager.h"
#include "mmi/framework/task/ui_words.h"

namespace {

// The hooks are plain function pointers, so their lambdas can capture nothing and share this list
// instead.
std::vector<std::string>& log() {
  static std::vector<std::string> l;
  return l;
}

// Starts each test with zeroed UI words, the display off and hooks that log a line per call, so
// that a test can compare both what was called and in which order.
class FieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiWords = {};
    field_test_reset();
    log().clear();
    FieldTestHooks h;
    h.print = [](const char* s) { log().push_back(std::string("print ") + s); };
    h.trace = [](const char* s) { log().push_back(std::string("trace ") + s); };
    h.line_show = [](const char* s) { log().push_back(s ? std::string("line ") + s : "line closed"); };
    h.number_show = [](const char* s) { log().push_back(s ? std::string("number ") + s : "number cleared"); };
    h.timer_start = [](std::uint16_t id, std::uint16_t ticks) {
      log().push_back("timer " + std::to_string(id) + " " + std::to_string(ticks));
    };
    field_test_hooks_set(h);
  }
  void TearDown() override { field_test_hooks_set({}); }
};

// What value means depends on execute: {4, 0, true} switches off, while {0, FTD_NEXT, false}, also
// a 0, goes to 1. The row with 9 shows that a display number without execute changes nothing.
TEST_F(FieldTest, ChoosingAndScrolling) {
  struct Case {
    std::uint8_t before;
    std::uint8_t value;
    bool execute;
    std::uint8_t after;
  };
  const Case cases[] = {
      {4, 0, true, 0},   {0, 25, true, 10}, {0, 10, true, 10}, {3, 7, true, 7},    {0, 11, true, 10},
      {10, FTD_NEXT, false, 1}, {0, FTD_NEXT, false, 1}, {5, FTD_NEXT, false, 6},
      {1, FTD_PREVIOUS, false, 10}, {0, FTD_PREVIOUS, false, 10}, {6, FTD_PREVIOUS, false, 5},
      {6, FTD_OFF, false, 0}, {6, FTD_HELP, false, 6}, {6, 9, false, 6},
  };
  for (const Case& c : cases) {
    Ftd.number = c.before;
    ftd_set(c.value, c.execute, 0);
    EXPECT_EQ(Ftd.number, c.after) << int(c.before) << " " << int(c.value) << " " << c.execute;
  }
}

TEST_F(FieldTest, ReportsEveryChangeByName) {
  Ftd.number = 2;
  ftd_set(FTD_NEXT, false, 0);
  ftd_set(FTD_PREVIOUS, false, 1);
  // Choosing a number ends with the execute name and no scroll name after it, hence three lines
  // against four.
  ftd_set(7, true, 0);
  const std::vector<std::string> expected = {
      "print FIELD_TEST_SET", "trace test_display_status 3\n", "print FTD_FIELD_TEST_DISPLAY", "print FTD_SCROLL_NEXT",
      "print FIELD_TEST_SET", "trace test_display_status 2\n", "print FTD_FIELD_TEST_DISPLAY", "print FTD_SCROLL_PREV",
      "print FIELD_TEST_SET", "trace test_display_status 7\n", "print FTD_FIELD_TEST_EXECUTE"};
  EXPECT_EQ(log(), expected);
}

TEST_F(FieldTest, TheLineCarriesTheNumberAndADigitThatAdvances) {
  // Starting from 99 shows that the number is written even when the line is null.
  std::uint8_t number = 99;
  EXPECT_EQ(ftd_text_get(&number), nullptr);
  EXPECT_EQ(number, 0);
  ftd_set(3, true, 0);
  std::string digits;
  for (int i = 0; i < 12; ++i) {
    const std::string line = ftd_text_get(&number);
    ASSERT_EQ(line.size(), 18u);
    EXPECT_EQ(line.substr(0, 15), std::string("255  3 2  1023 3 1").substr(0, 15));
    EXPECT_EQ(line[15], '3');
    EXPECT_EQ(line[16], ' ');
    digits += line[17];
  }
  EXPECT_EQ(digits, "123456789012");
  ftd_set(10, true, 1);  // help mode: the number's last digit, no advancing digit
  EXPECT_STREQ(ftd_text_get(&number), "HELP MODE TEST 0");
  // Twelve normal lines left the tick at 12 % 10 = 2, and the help line does not touch it.
  EXPECT_EQ(Ftd.tick, 2);
}

TEST_F(FieldTest, RefreshShowsTheLineAndRestartsTheTimerOnlyWhileOn) {
  ui_word(UI_WORD_FTD_HELP) = 0;
  Ftd.number = 10;
  log().clear();
  field_test_event(3350);
  // Display 10 puts 0 in the line and 10 in the status item. The tick starts at 0, so the first
  // refresh shows 1.
  const std::vector<std::string> on = {"print FIELD_TEST_DISPLAY", "line 255  3 2  1023 0 1", "number 10", "timer 69 41"};
  EXPECT_EQ(log(), on);
  log().clear();
  field_test_event(3353);  // help mode on, the display stays
  EXPECT_EQ(ui_word(UI_WORD_FTD_HELP), 1);
  EXPECT_EQ(Ftd.number, 10);
  EXPECT_EQ(log().back(), "timer 69 41");
  ui_word(UI_WORD_FTD_ON) = 1;
  log().clear();
  // The SIM's start reaches the field test by the router, and the others after it.
  EXPECT_FALSE(settings_router_call("sim_ready_setup", 0, 0, 0));
  EXPECT_EQ(Ftd.number, 0);
  EXPECT_EQ(ui_word(UI_WORD_FTD_ON), 0);
  // The two clearing calls are the last entries, so no timer was started after them.
  EXPECT_EQ(log()[log().size() - 2], "number cleared");
  EXPECT_EQ(log().back(), "line closed");
}

TEST_F(FieldTest, StubApplicationsLeaveAtOnce) {
  EXPECT_EQ(ftd_stub_handler(APPL_ENTER), APPL_LEAVE_OK);
  EXPECT_EQ(ftd_stub_handler(202), 202);
}

TEST_F(FieldTest, ApplicationChoosesTheTypedDisplay) {
  struct Case {
    std::uint8_t before;
    const char* shown;
    const char* typed;
    std::uint8_t after;
    std::uint16_t on;
  };
  // The shown text is the number before, as two digits. Both 25 and 999 end at display 10, 999 by
  // way of 255, and the on word is 0 only for the typed 0.
  const Case cases[] = {{0, "00", "7", 7, 1}, {7, "07", "0", 0, 0}, {3, "03", "25", 10, 1}, {10, "10", "999", 10, 1}};
  for (const Case& c : cases) {
    Ftd.number = c.before;
    EXPECT_EQ(ftd_handler(APPL_ENTER), APPL_HANDLED);
    // This is the buffer the handler reads back, so writing to it stands in for typing; three
    // digits and the terminator just fill it.
    char* text = reinterpret_cast<char*>(query_text_get());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.shown);
    std::strcpy(text, c.typed);
    EXPECT_EQ(ftd_handler(1400), APPL_CLOSE_DONE);
    // The handler is called directly and does not close the query itself, so the test does it
    // before the next case opens another.
    query_close();
    EXPECT_EQ(Ftd.number, c.after) << c.typed;
    EXPECT_EQ(ui_word(UI_WORD_FTD_ON), c.on) << c.typed;
  }
  win_reset();
}

}  // namespace
