#include "mmi/framework/task/appl_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/task/appl_games_test_double.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"

namespace {

struct Call {
  std::uint16_t application;
  std::uint16_t code;
  std::uintptr_t arg1;
  bool operator==(const Call&) const = default;
};

// Every application answers from a script: (application, code) -> answer; otherwise it
// behaves like the stand-in.
struct Script {
  std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint16_t> answers;
  std::vector<Call> calls;
  std::vector<std::uint8_t> softkeys;
  std::vector<std::string> ui;  // suspend / resume / close calls
} g;

std::uint16_t scripted(std::uint16_t code) {
  const std::uint16_t app = appl_current();
  g.calls.push_back({app, code, UiEventArgs.arg[0]});
  auto it = g.answers.find({app, code});
  return it != g.answers.end() ? it->second : appl_stand_in(code);
}

class ApplManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    g = {};
    UiEventRing = {};
    UiEventArgs = {};
    UiWords = {};
    appl_table_reset();
    for (std::uint16_t n = 1; n < APPL_TABLE_ROWS; ++n) appl_handler_set(n, scripted);
    UiServices& s = ui_services();
    s = ui_services_default();
    s.softkey_set_show = [](std::uint8_t set) { g.softkeys.push_back(set); };
    s.softkey_current_get = [] { return std::uint8_t{77}; };
    s.menu_suspend = [] { g.ui.push_back("menu_suspend"); };
    s.menu_resume = [] { g.ui.push_back("menu_resume"); };
    s.menu_deactivate = [] { g.ui.push_back("menu_deactivate"); };
    s.editor_suspend = [] { g.ui.push_back("editor_suspend"); };
    s.editor_resume = [] { g.ui.push_back("editor_resume"); };
    s.status_mode_set = [](std::uint16_t mode) { g.ui.push_back("status " + std::to_string(mode)); };
    appl_manager(UI_RESET_IDLE);
    g.calls.clear();
    g.softkeys.clear();
    g.ui.clear();
  }
  void TearDown() override {
    win_reset();
    ui_services() = ui_services_default();
    appl_table_reset();
    PhoneHeapDestroy();
  }

  // Application `from` answers an event with APPL_START of `to`.
  std::uint16_t start(std::uint16_t from, std::uint16_t to) {
    g.answers[{from, 4000}] = APPL_START;
    UiEventArgs = {1, {to, 0, 0}};
    return appl_manager(4000);
  }
  std::vector<std::uint16_t> raised() {
    std::vector<std::uint16_t> out;
    for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next()) out.push_back(c);
    return out;
  }
};

TEST_F(ApplManagerTest, ResetMakesTheIdleApplicationCurrentWithAnEmptyHistory) {
  appl_history.depth = 5;
  EXPECT_EQ(appl_manager(UI_RESET_IDLE), UI_RESET_IDLE);  // the idle screen passes it on
  EXPECT_EQ(appl_current(), APPL_IDLE);
  EXPECT_EQ(appl_history.depth, 0);
  EXPECT_EQ(g.softkeys, (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(g.calls, (std::vector<Call>{{1, UI_RESET_IDLE, 0}}));
}

TEST_F(ApplManagerTest, AStackableStartPushesTheCurrentApplicationAndEntersTheNewOne) {
  ui_word(UI_WORD_MODE) = 1;
  EXPECT_EQ(start(1, 28), APPL_HANDLED);  // 28: stackable, softkey set 32
  EXPECT_EQ(appl_current(), 28);
  EXPECT_EQ(appl_history.depth, 1);
  EXPECT_EQ(appl_history.level[0].application, 1);
  EXPECT_EQ(appl_history.level[1].mode, 1);
  EXPECT_EQ(g.softkeys, (std::vector<std::uint8_t>{32}));
  EXPECT_EQ(g.calls, (std::vector<Call>{{1, 4000, 28}, {28, APPL_ENTER, 28}}));
  // Starting it again while current re-enters it without a switch.
  g.calls.clear();
  EXPECT_EQ(start(28, 28), APPL_HANDLED);
  EXPECT_EQ(g.calls, (std::vector<Call>{{28, 4000, 28}, {28, APPL_REENTER, 28}}));
  EXPECT_EQ(appl_history.depth, 1);
}

TEST_F(ApplManagerTest, EachWayOfClosingResumesTheParentWithItsReason) {
  struct Case {
    const char* name;
    std::uint16_t answer;
    std::uintptr_t reason;
  };
  const Case cases[] = {{"done", APPL_CLOSE_DONE, APPL_RESUME_DONE},
                        {"back", APPL_BACK, APPL_RESUME_BACKSTEP},
                        {"leave", APPL_LEAVE_OK, APPL_RESUME_EXIT},
                        {"backstep", APPL_CLOSE_BACKSTEP, APPL_RESUME_BACKSTEP},
                        {"close keeps argument 1", APPL_CLOSE, 42}};
  for (const Case& c : cases) {
    SetUp();
    start(1, 3);   // phonebook (stackable)
    start(3, 28);  // a message screen over it
    g.calls.clear();
    g.answers[{28, 4001}] = c.answer;
    UiEventArgs = {1, {42, 0, 0}};
    EXPECT_EQ(appl_manager(4001), APPL_HANDLED) << c.name;
    EXPECT_EQ(appl_current(), 3) << c.name;
    EXPECT_EQ(appl_history.depth, 1) << c.name;
    ASSERT_FALSE(g.calls.empty());
    EXPECT_EQ(g.calls.back(), (Call{3, APPL_RESUME, c.reason})) << c.name;
    TearDown();
  }
  SetUp();
}

TEST_F(ApplManagerTest, ARefusedLeaveCancelsANonStackableStart) {
  g.answers[{1, APPL_LEAVE_REQ}] = APPL_HANDLED;
  EXPECT_EQ(start(1, 5), APPL_START);  // 5 is not stackable
  EXPECT_EQ(appl_current(), 1);
  EXPECT_EQ(g.calls, (std::vector<Call>{{1, 4000, 5}, {1, APPL_LEAVE_REQ, 5}}));
}

TEST_F(ApplManagerTest, ANinthStartDropsNoLevelButReplacesTheCurrentApplication) {
  const std::uint16_t chain[] = {3, 4, 6, 7, 8, 9, 11, 12, 13};  // all stackable
  std::uint16_t from = 1;
  for (std::uint16_t n : chain) {
    ASSERT_EQ(start(from, n), APPL_HANDLED);
    from = n;
  }
  // Eight levels hold 1, 3, 4, 6, 7, 8, 9, 11; 12 was replaced by 13 after agreeing.
  EXPECT_EQ(appl_current(), 13);
  EXPECT_EQ(appl_history.depth, 8);
  EXPECT_EQ(appl_history.level[0].application, 1);
  EXPECT_EQ(appl_history.level[7].application, 11);
  EXPECT_NE(std::find(g.calls.begin(), g.calls.end(), Call{12, APPL_LEAVE_REQ, 13}), g.calls.end());
  // Closing walks back through all eight and ends in the idle application.
  for (int i = 0; i < 9; ++i) {
    g.answers[{appl_current(), 4002}] = APPL_CLOSE_DONE;
    appl_manager(4002);
  }
  EXPECT_EQ(appl_current(), 1);
  EXPECT_EQ(appl_history.depth, 0);
  EXPECT_EQ(g.calls.back(), (Call{1, APPL_ENTER, 1}));
}

TEST_F(ApplManagerTest, CloseToUnwindsToTheTargetAndRaisesTheModeEvent) {
  start(1, 3);
  start(3, 28);
  start(28, 29);
  g.calls.clear();
  raised();
  g.answers[{29, 4003}] = APPL_CLOSE_TO;
  UiEventArgs = {3, {0, 3, 1}};
  EXPECT_EQ(appl_manager(4003), APPL_HANDLED);
  EXPECT_EQ(appl_current(), 3);
  EXPECT_EQ(g.calls, (std::vector<Call>{{29, 4003, 0}, {29, APPL_LEAVE_REQ, 0}, {28, APPL_LEAVE_REQ, 0}, {3, APPL_RESUME, 3}}));
  EXPECT_EQ(raised(), (std::vector<std::uint16_t>{APPL_MODE_ON_EVENT}));

  // To the idle application when it is not on the history (the main menu replaced it):
  // every level closes and it is entered afresh, without arguments.
  TearDown();
  SetUp();
  start(1, 2);
  start(2, 3);
  ASSERT_EQ(appl_history.depth, 1);
  raised();
  g.calls.clear();
  g.answers[{3, 4004}] = APPL_CLOSE_TO;
  UiEventArgs = {3, {0, 1, 0}};
  appl_manager(4004);
  EXPECT_EQ(appl_current(), 1);
  EXPECT_EQ(appl_history.depth, 0);
  EXPECT_EQ(UiEventArgs.count, 0);
  EXPECT_EQ(g.calls.back(), (Call{1, APPL_ENTER, APPL_RESUME_EXIT}));
  // The main menu's row raises the mode it saved on close; the unwind then raises its own.
  EXPECT_EQ(raised(), (std::vector<std::uint16_t>{APPL_MODE_OFF_EVENT, APPL_MODE_OFF_EVENT}));
}

TEST_F(ApplManagerTest, AnOverlayKeepsTheEditorsOfTheApplicationBelowAndRestoresThem) {
  start(1, 3);
  g.ui.clear();
  ui_word(UI_WORD_STATUS_LAYOUT) = 4;
  ASSERT_EQ(start(3, 89), APPL_HANDLED);  // 89: call setup, an overlay
  EXPECT_EQ(g.ui, (std::vector<std::string>{"menu_suspend", "editor_suspend", "status 6"}));
  g.ui.clear();
  g.softkeys.clear();
  g.answers[{89, 4005}] = APPL_CLOSE_DONE;
  g.answers[{3, APPL_CONSUMED}] = APPL_CONSUMED;
  EXPECT_EQ(appl_manager(4005), UI_EVENT_NONE);
  EXPECT_EQ(appl_current(), 3);
  EXPECT_EQ(appl_history.depth, 1);
  EXPECT_EQ(g.softkeys, (std::vector<std::uint8_t>{115, 77}));
  EXPECT_EQ(g.ui, (std::vector<std::string>{"menu_deactivate", "status 4", "menu_resume", "editor_resume"}));
}

// UI word 63 is each application's own step: a child starts with its parent's value in it,
// and whatever the child leaves there is gone when the parent resumes, normally or as an
// overlay's parent.
TEST_F(ApplManagerTest, AParentGetsItsOwnStepBackWhenItsChildCloses) {
  struct Case {
    const char* name;
    std::uint16_t child;
  };
  for (const Case& c : {Case{"stackable", 28}, Case{"overlay", 89}}) {
    SetUp();
    start(1, 3);
    ui_word(UI_WORD_APPL_STATE) = 5;
    std::uint16_t seen = 0;
    static std::uint16_t* seen_at = nullptr;
    seen_at = &seen;
    appl_handler_set(c.child, [](std::uint16_t code) -> std::uint16_t {
      if (code == APPL_ENTER) *seen_at = ui_word(UI_WORD_APPL_STATE);
      if (code == 4008) {
        ui_word(UI_WORD_APPL_STATE) = 6;
        return APPL_CLOSE_DONE;
      }
      return appl_stand_in(code);
    });
    ASSERT_EQ(start(3, c.child), APPL_HANDLED) << c.name;
    EXPECT_EQ(seen, 5) << c.name;
    appl_manager(4008);
    EXPECT_EQ(appl_current(), 3) << c.name;
    EXPECT_EQ(ui_word(UI_WORD_APPL_STATE), 5) << c.name;
    TearDown();
  }
  SetUp();
}

TEST_F(ApplManagerTest, AnOverlayStartedWithAFullHistoryClosesLikeAnyApplication) {
  const std::uint16_t chain[] = {3, 4, 6, 7, 8, 9, 11, 12};
  std::uint16_t from = 1;
  for (std::uint16_t n : chain) {
    start(from, n);
    from = n;
  }
  ASSERT_EQ(appl_history.depth, 8);
  ASSERT_EQ(start(12, 89), APPL_HANDLED);
  EXPECT_EQ(appl_history.depth, 8);
  g.answers[{89, 4006}] = APPL_CLOSE_DONE;
  appl_manager(4006);
  // The level below is resumed normally: 11 gets APPL_RESUME, not the overlay's 1517.
  EXPECT_EQ(appl_current(), 11);
  EXPECT_EQ(appl_history.depth, 7);
  EXPECT_EQ(g.calls.back(), (Call{11, APPL_RESUME, APPL_RESUME_DONE}));
}

TEST_F(ApplManagerTest, AnUnexpectedAnswerAfterASwitchClosesWithReasonForced) {
  start(1, 3);
  g.answers[{3, 4007}] = APPL_START;
  g.answers[{28, APPL_ENTER}] = 4444;
  UiEventArgs = {1, {28, 0, 0}};
  appl_manager(4007);
  EXPECT_EQ(appl_current(), 3);
  EXPECT_EQ(g.calls.back(), (Call{3, APPL_RESUME, APPL_RESUME_FORCED}));
}

TEST_F(ApplManagerTest, TheTableHoldsTheRowsAndAStartOutsideItIsRefused) {
  appl_table_reset();
  EXPECT_EQ(ApplTable.size(), 258u);
  EXPECT_EQ(ApplTable[89].softkey_set, 5);
  EXPECT_EQ(ApplTable[89].flags, 23);
  EXPECT_EQ(ApplTable[250].flags, 11);
  EXPECT_EQ(ApplTable[257].softkey_set, 1);
  EXPECT_FALSE(appl_handler_set(0, scripted));
  EXPECT_FALSE(appl_handler_set(258, scripted));
  for (std::uint16_t n = 1; n < APPL_TABLE_ROWS; ++n) appl_handler_set(n, scripted);
  EXPECT_EQ(start(1, 300), APPL_START);
  EXPECT_EQ(appl_current(), 1);
  // A row without a softkey set leaves the softkeys on screen.
  g.softkeys.clear();
  EXPECT_EQ(start(1, 15), APPL_HANDLED);
  EXPECT_EQ(appl_current(), 15);
  EXPECT_TRUE(g.softkeys.empty());
}

TEST_F(ApplManagerTest, AGameKeepsToTheHandlerContract) {
  appl_games_double::install();
  start(1, 3);
  start(3, 153);
  EXPECT_EQ(appl_current(), 153);
  // A non-stackable game replaces it after agreeing.
  g.calls.clear();
  UiEventArgs = {1, {161, 0, 0}};
  appl_handler_set(153, [](std::uint16_t code) { return code == 4010 ? APPL_START : appl_games_double::handler<153>(code); });
  appl_manager(4010);
  EXPECT_EQ(appl_current(), 161);
  ASSERT_FALSE(appl_games_double::received().empty());
  EXPECT_EQ(appl_games_double::received().back().application, 161);
  EXPECT_EQ(appl_games_double::received().back().code, APPL_ENTER);
  g.answers.clear();
  EXPECT_EQ(appl_manager(UI_EVENT_NONE), UI_EVENT_NONE);
}

}  // namespace
