/*
 * Calls the result screen's handler directly, one event at a time, and compares its effect on the
 * user interface with expected text. The fixture installs hooks that append one line per call to a
 * log, so a comparison covers the order of the calls as well as their arguments. The usual course
 * is to enter the screen, deliver a heap record as the event's argument, and then check the return
 * value, the arrived flag or the log.
 */
#include "mmi/apps/ss/ss_result_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mmi/apps/ss/ss_builders.h"
#include "mmi/apps/ss/ss_parse.h"
#include "mmi/apps/ss/ss_request.h"
#include "mmi/apps/ss/ussd_dialogue.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"

namespace {

// The hook lambdas capture nothing, so they reach the running fixture's log through this pointer.
// SetUp must point it at the new fixture's vector before a hook can fire.
std::vector<std::string>* g_lines;

class SsResultScreenTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite; the tests then share the one heap.
  static void SetUpTestSuite() { os_heap_init(); }
  void SetUp() override {
    g_lines = &lines;
    SsRequestHooks h;
    // The third argument is left out of the log. The string variant below starts its line the same
    // way and adds the value, so "note 0 1116" comes from here and "note 47 1546 30" from there.
    h.note_show = [](std::uint8_t kind, std::uint16_t text, std::uint16_t) {
      g_lines->push_back("note " + std::to_string(kind) + " " + std::to_string(text));
    };
    h.note_remove = [](std::uint8_t kind) { g_lines->push_back("remove " + std::to_string(kind)); };
    h.event_raise = [](std::uint16_t code, std::uintptr_t, std::uintptr_t) {
      g_lines->push_back("raise " + std::to_string(code));
    };
    ss_request_hooks_set(h);
    ss_request_reset();
    SsScreenHooks s;
    // Logs menu, attributes and title, then one bracket per item: "[11/5 5070 24]" is basic
    // service 11 with flag 5, raising event 5070, with softkeys 24.
    s.list_open = [](std::uint8_t menu, std::uint8_t attributes, std::uint16_t title, const SsListItem* items,
                     std::size_t n) {
      std::string line = "list " + std::to_string(menu) + " " + std::to_string(attributes) + " " + std::to_string(title);
      for (std::size_t i = 0; i < n; ++i)
        line += " [" + std::to_string(items[i].basic_service) + "/" + std::to_string(items[i].flag) + " " +
                std::to_string(items[i].event) + " " + std::to_string(items[i].softkeys) + "]";
      g_lines->push_back(line);
    };
    s.lists_free = [] { g_lines->push_back("free lists"); };
    s.menu_activate = [] { g_lines->push_back("menu"); };
    s.note_string_show = [](std::uint8_t kind, std::uint16_t text, const char* value) {
      g_lines->push_back("note " + std::to_string(kind) + " " + std::to_string(text) + " " + value);
    };
    ss_result_screen_hooks_set(s);
  }
  // Empty hooks replace the logging ones, because g_lines would otherwise lead a later call into
  // the vector of a destroyed fixture.
  void TearDown() override {
    ss_request_hooks_set({});
    ss_result_screen_hooks_set({});
  }
  // The handler reads its argument from the global UiEventArgs, so that is filled before the call.
  // Events sent without an argument carry 0.
  static std::uint16_t run(std::uint16_t code, std::uintptr_t arg = 0) {
    UiEventArgs.count = 1;
    UiEventArgs.arg[0] = arg;
    return ss_result_screen(code);
  }
  // The record travels as an integer in the event argument and is not deleted by the test; it goes
  // to the handler with the event.
  static std::uintptr_t long_result(std::uint16_t code, std::uint8_t op, std::uint8_t kind, std::uint8_t status) {
    auto* r = new SsLongResult;
    r->code = code;
    r->operation = op;
    r->kind = kind;
    r->status = status;
    return reinterpret_cast<std::uintptr_t>(r);
  }
  std::vector<std::string> lines;
};

TEST_F(SsResultScreenTest, WaitsThenShowsTheAnswer) {
  const struct {
    const char* name;
    std::uint16_t event;
    bool long_record;
    std::uint16_t code;
    std::uint8_t op, kind, status;
    // The handler's expected return value. The rows that show a note give 220 and raise 1512; the
    // row whose status has no text gives 1503 and raises no 1512.
    std::uint16_t answer;
    std::vector<std::string> lines;
  } rows[] = {
      {"time-out", EV_SS_SHORT_RESULT, false, SS_RESULT_TIMEOUT, 0, 0, 0, 220,
       {"remove 58", "raise 1402", "note 0 1116", "raise 1512"}},
      {"waiting active", EV_SS_LONG_RESULT, true, 43, SS_INTERROGATE, SS_LONG_STATUS, 5, 220,
       {"remove 58", "raise 1402", "note 3 572", "raise 1512"}},
      {"barring status outside the table", EV_SS_LONG_RESULT, true, 330, SS_INTERROGATE, SS_LONG_STATUS, 4, 1503,
       {"remove 58", "raise 1402"}},
      {"password changed", EV_SS_LONG_RESULT, true, 330, SS_REGISTER_PASSWORD, SS_LONG_ACK, 0, 220,
       {"remove 58", "raise 1402", "note 37 1159", "raise 1512"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one fixture without a new SetUp, so the log of the row before has to go
    // first.
    lines.clear();
    EXPECT_EQ(run(APPL_ENTER), APPL_HANDLED);
    // From the second row on this also proves that entering clears the flag, since the row before
    // left it true.
    EXPECT_FALSE(ss_result_arrived());
    std::uintptr_t record;
    if (row.long_record) {
      record = long_result(row.code, row.op, row.kind, row.status);
    } else {
      auto* r = new SsResult;
      r->code = static_cast<std::uint8_t>(row.code);
      record = reinterpret_cast<std::uintptr_t>(r);
    }
    EXPECT_EQ(run(row.event, record), row.answer);
    EXPECT_TRUE(ss_result_arrived());
    // The log was cleared before APPL_ENTER here, so the waiting note (SS_NOTE_WAITING,
    // SS_TEXT_WAITING) comes first, ahead of the row's own lines.
    std::vector<std::string> expect = {"note 58 1297"};
    expect.insert(expect.end(), row.lines.begin(), row.lines.end());
    EXPECT_EQ(lines, expect);
  }
}

TEST_F(SsResultScreenTest, LeavingBeforeTheAnswerAbandonsTheTransaction) {
  ss_requester_set(SS_REQUESTER_MMI);
  // The abandon needs a transaction in progress that belongs to the user; both are set by hand,
  // without sending a request.
  ss_pending_set(true);
  run(APPL_ENTER);
  lines.clear();
  EXPECT_EQ(run(881), 881);  // passes on
  EXPECT_FALSE(ss_pending_get());
  EXPECT_EQ(lines, (std::vector<std::string>{"raise 1512"}));
  lines.clear();
  EXPECT_EQ(run(APPL_LEAVE_REQ), APPL_LEAVE_OK);
  // The note 13 1630 appears on leaving, not at the key: the key's own log above holds just the
  // 1512.
  EXPECT_EQ(lines, (std::vector<std::string>{"note 13 1630", "remove 58", "remove 47", "free lists"}));
  // The SIM toolkit's SEND USSD is not abandoned by the user's keys.
  ss_requester_set(SS_REQUESTER_SIMTK_USSD);
  ss_pending_set(true);
  run(APPL_ENTER);
  run(881);
  EXPECT_TRUE(ss_pending_get());
}

// The simulation's forwarding list: an entry with a number and a time opens the two-item menu,
// one with a number only shows the number at once, one without a number selects nothing.
TEST_F(SsResultScreenTest, ForwardingListPerBasicService) {
  auto* r = new SsLongResult;
  r->code = 21;
  r->operation = SS_INTERROGATE;
  r->kind = SS_LONG_FORWARD_LIST;
  r->count = 3;
  r->entries[0].basic_service = 11;
  r->entries[0].status = 5;
  // The length counts the type byte: ten digits give 1 + 5 = 6. The "+358401" below gives 1 + 3 =
  // 4, and its type byte is what brings the '+' back in the note.
  r->entries[0].number_length = ss_number_to_bcd("0401112233", r->entries[0].number.data());
  r->entries[0].no_reply_time = 30;
  r->entries[1].basic_service = 13;
  r->entries[1].number_length = ss_number_to_bcd("+358401", r->entries[1].number.data());
  r->entries[2].basic_service = 16;
  run(APPL_ENTER);
  lines.clear();
  EXPECT_EQ(run(EV_SS_LONG_RESULT, reinterpret_cast<std::uintptr_t>(r)), 220);
  // The argument is the index of the list entry: 1 picks "+358401". Event 5070 with 0 then opens
  // the second list for entry 0, whose events 5073 and 5072 show the time 30 and the number.
  EXPECT_EQ(run(5071, 1), 220);
  EXPECT_EQ(run(3019), 220);
  EXPECT_EQ(run(5070, 0), 220);
  EXPECT_EQ(run(5073), 220);
  EXPECT_EQ(run(5072), 220);
  EXPECT_EQ(run(APPL_LEAVE_REQ), APPL_LEAVE_OK);
  const std::vector<std::string> expect = {
      "remove 58", "raise 1402", "free lists", "list 14 44 845 [11/5 5070 24] [13/0 5071 25] [16/0 0 115]",
      "note 47 1547 +358401", "remove 47", "menu", "list 15 236 845 [0/0 5072 74] [0/0 5073 74]",
      "note 47 1546 30", "note 47 1547 0401112233", "remove 58", "remove 47", "free lists"};
  EXPECT_EQ(lines, expect);
}

// The list's title says call waiting only when the call-waiting menu asked.
TEST_F(SsResultScreenTest, WaitingServiceList) {
  const struct {
    const char* name;
    bool built;
    std::uint16_t title;
  } rows[] = {{"typed in idle", false, 843}, {"from the call-waiting menu", true, 849}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Both branches handle the same string and the records are identical, so the title can differ
    // only through where the string came from.
    if (row.built)
      ss_built_string_handle("*#43#", false, true);
    else
      ss_typed_string_handle("*#43#");
    auto* r = new SsLongResult;
    r->code = 43;
    r->operation = SS_INTERROGATE;
    r->kind = SS_LONG_SERVICE_LIST;
    r->count = 2;
    r->services[0] = 11;
    r->services[1] = 16;
    run(APPL_ENTER);
    // Drops the waiting note and whatever handling the string logged, leaving the lines caused by
    // the result.
    lines.clear();
    run(EV_SS_LONG_RESULT, reinterpret_cast<std::uintptr_t>(r));
    const std::vector<std::string> expect = {"remove 58", "raise 1402", "free lists",
                                             "list 14 44 " + std::to_string(row.title) + " [11/7 0 115] [16/7 0 115]"};
    EXPECT_EQ(lines, expect);
    run(APPL_LEAVE_REQ);
  }
}

// A USSD request's answer brings up the dialogue screen; one whose coding shows nothing is the
// "done" note. Either way the waiting screen closes.
TEST_F(SsResultScreenTest, AUssdRecordOpensTheDialogueOrIsANote) {
  // These hooks are not part of the fixture, so this test installs them and also removes them at
  // its end.
  UssdUiHooks u;
  u.app_start = [](std::uint16_t app, std::uintptr_t arg) {
    g_lines->push_back("start " + std::to_string(app) + " " + std::to_string(arg));
  };
  ussd_ui_hooks_set(u);
  const struct {
    const char* name;
    std::uint8_t coding;
    std::vector<std::string> lines;
  } rows[] = {
      {"UCS-2 text", USSD_CODING_UCS2, {"remove 58", "start 113 1", "raise 1402"}},
      {"8-bit data is not shown", USSD_CODING_8BIT, {"remove 58", "note 3 1549", "raise 1402"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* r = new UssdReceived;
    r->coding = row.coding;
    r->kind = USSD_RX_END;
    // The length is in bytes: "Hi" takes four in UCS-2, high byte first. Both rows carry the same
    // bytes and differ in the coding alone.
    r->length = 4;
    r->text = {0, 'H', 0, 'i'};
    run(APPL_ENTER);
    lines.clear();
    // The handler closes the screen by its return value here, unlike the 220 of the lists and
    // notes above, so no APPL_LEAVE_REQ follows.
    EXPECT_EQ(run(EV_SS_USSD_RECORD, reinterpret_cast<std::uintptr_t>(r)), APPL_CLOSE_DONE);
    EXPECT_TRUE(ss_result_arrived());
    EXPECT_EQ(lines, row.lines);
  }
  // The first row opened a dialogue that outlives the screen; it is closed while the hooks are
  // still in place.
  ussd_dialogue_close(4);
  ussd_ui_hooks_set({});
}

}  // namespace
