// The rule engine on small tables made for each behaviour, the handset's rows that the
// framework describes, and the consistency check over the handset's table.
#include "mmi/framework/rules/rule_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"

namespace {

constexpr std::uint16_t APPL_START_CODE = 1504;
constexpr std::uint8_t W(int n) { return static_cast<std::uint8_t>(n + 9); }
constexpr std::uint8_t KEEP = UI_RULE_NO_ASSIGN;
constexpr std::uint8_t ALWAYS = UI_RULE_ALWAYS;
constexpr std::uint8_t NOT = UI_RULE_NOT_EQUAL;
constexpr std::uint16_t NONE = UI_RULE_ACTION_NONE;
constexpr std::uint16_t chain(int r) { return static_cast<std::uint16_t>(0x8000 | r); }
constexpr std::uint16_t row_of(int r) { return static_cast<std::uint16_t>(0xC000 | r); }
constexpr std::uint16_t raise(int c) { return static_cast<std::uint16_t>(0x4000 | c); }
constexpr std::uint16_t list_first(int k) { return static_cast<std::uint16_t>(0x2000 | k); }
constexpr std::uint16_t list_all(int k) { return static_cast<std::uint16_t>(0x6000 | k); }
constexpr std::uintptr_t ev(int code, unsigned n) { return ui_event_word(static_cast<std::uint16_t>(code), n); }

struct Raised {
  std::uint16_t code;
  std::vector<std::uintptr_t> args;
  bool operator==(const Raised&) const = default;
};

// Everything raised, in order; leaves the ring empty.
::testing::AssertionResult sound(const UiRuleTables& t) {
  const std::vector<std::string> faults = ui_rule_tables_check(t);
  if (faults.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  for (const std::string& f : faults) failure << f << "\n";
  return failure;
}

std::vector<Raised> drain() {
  std::vector<Raised> out;
  for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next())
    out.push_back({c, std::vector<std::uintptr_t>(UiEventArgs.arg.begin(), UiEventArgs.arg.begin() + UiEventArgs.count)});
  return out;
}

class RuleEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    UiWords.fill(0);
    UiEventArgs = {};
    drain();
  }
  void TearDown() override {
    drain();
    UiWords.fill(0);
    UiEventArgs = {};
  }
  static void key(std::uintptr_t k) {
    UiEventArgs = {};
    UiEventArgs.count = 1;
    UiEventArgs.arg[0] = k;
  }
};

std::array<UiRuleGuard, UI_RULE_GUARDS> no_guards{};

// Tables made in a test, owning their rows.
struct TestTables {
  std::vector<UiRuleIndexRow> index;
  std::vector<UiRule> rules;
  std::size_t own;
  std::vector<std::uintptr_t> lists;
  const std::array<UiRuleGuard, UI_RULE_GUARDS>* guards;
  operator UiRuleTables() const { return UiRuleTables{index, rules, own, lists, guards}; }
};

TestTables tables_of(std::vector<UiRuleIndexRow> index, std::vector<UiRule> rules, std::size_t own,
                     std::vector<std::uintptr_t> lists = {0},
                     const std::array<UiRuleGuard, UI_RULE_GUARDS>* guards = &no_guards) {
  return TestTables{std::move(index), std::move(rules), own, std::move(lists), guards};
}

TEST_F(RuleEngine, RowsAreFoundByBisection) {
  // Every code of indexes of 1 to 12 rows, and every code between and around them.
  for (std::size_t n = 1; n <= 12; ++n) {
    std::vector<UiRuleIndexRow> index;
    for (std::size_t i = 0; i < n; ++i) index.push_back({static_cast<std::uint16_t>(200 + 3 * i), 0, 1});
    const TestTables t = tables_of(index, {}, 0);
    for (int code = 190; code < 200 + 3 * 13; ++code) {
      std::uint16_t want = 0xFFFF;
      for (std::size_t i = 0; i < n; ++i)
        if (index[i].code == code) want = static_cast<std::uint16_t>(i);
      ASSERT_EQ(ui_rule_row_find(t, static_cast<std::uint16_t>(code)), want) << n << " rows, code " << code;
    }
  }
  EXPECT_EQ(ui_rule_row_find(tables_of({}, {}, 0), 200), 0xFFFF);
  // The handset's table: nothing below its first or above its last row.
  for (std::uint16_t code : {0, 1, 199, 7006, 8191}) EXPECT_EQ(ui_rules_run(code), code);
}

TEST_F(RuleEngine, ConditionsCompareWordsArgumentsAndGuards) {
  static int guard_calls = 0;
  static std::array<UiRuleGuard, UI_RULE_GUARDS> guards{};
  guards[230 - UI_RULE_VAR_GUARD_FIRST] = [] { return static_cast<std::uint16_t>(++guard_calls, 7); };
  // Each rule raises 500 + its number when its condition holds.
  const std::vector<UiRule> rules = {
      {W(10), 5, KEEP, raise(500)},         // word equal
      {W(10), 5, NOT | KEEP, raise(501)},   // word unequal
      {207, 0x34, KEEP, raise(502)},        // low byte of argument 2
      {230, 7, KEEP, raise(503)},           // guard answer
      {230, 99, ALWAYS | KEEP, raise(504)}, // always, guard still called
      {255, 0, KEEP, raise(505)},           // no variable
  };
  const TestTables t = tables_of({{300, 0, 6}}, rules, 6, {0}, &guards);
  ui_word(10) = 5;
  UiEventArgs.arg[1] = 0x1234;
  EXPECT_EQ(ui_rules_run_with(t, 300), 300);
  EXPECT_EQ(drain(), (std::vector<Raised>{{500, {}}, {502, {}}, {503, {}}, {504, {}}, {505, {}}}));
  EXPECT_EQ(guard_calls, 2);
  ui_word(10) = 6;
  UiEventArgs.arg[1] = 0x35;
  ui_rules_run_with(t, 300);
  EXPECT_EQ(drain(), (std::vector<Raised>{{501, {}}, {503, {}}, {504, {}}, {505, {}}}));
}

TEST_F(RuleEngine, AChainedRuleThatDoesNotApplyAssignsNothing) {
  const std::vector<UiRule> rules = {
      {W(20), 0, ALWAYS | 3, chain(3)},   // assigns 3 only when rule 3 applies
      {W(21), 0, ALWAYS | 4, row_of(1)},  // assigns 4 when row 1 applies
      {206, 9, KEEP, raise(610)},         // row 1
      {206, 254, KEEP, NONE},             // chained
  };
  const TestTables t = tables_of({{300, 0, 2}, {311, 2, 1}}, rules, 3);
  ASSERT_TRUE(sound(t));
  key(1);
  ui_rules_run_with(t, 300);
  EXPECT_EQ(ui_word(20), 0);
  EXPECT_EQ(ui_word(21), 0);
  EXPECT_TRUE(drain().empty());
  key(254);
  ui_rules_run_with(t, 300);
  EXPECT_EQ(ui_word(20), 3);
  EXPECT_EQ(ui_word(21), 0);
  key(9);
  ui_rules_run_with(t, 300);
  EXPECT_EQ(ui_word(21), 4);
  EXPECT_EQ(drain(), (std::vector<Raised>{{610, {}}}));
}

TEST_F(RuleEngine, AReplacementEndsTheRowAndTheNewRowSeesItsAssignments) {
  const std::vector<UiRule> rules = {
      // row 300
      {W(30), 0, ALWAYS | 7, NONE},
      {W(31), 0, KEEP, 400},             // replace by 400
      {255, 0, KEEP, raise(999)},        // never reached
      // row 400: sees UI word 30 = 7
      {W(30), 7, KEEP, raise(401)},
      {W(30), 0, KEEP, raise(402)},
      // row 500: keeps its code
      {255, 0, KEEP, raise(501)},
      {255, 0, KEEP, 500},
      // row 600: 220
      {255, 0, KEEP, UI_EVENT_NONE},
  };
  const TestTables t = tables_of({{300, 0, 3}, {400, 3, 2}, {500, 5, 2}, {600, 7, 1}}, rules, 8);
  EXPECT_TRUE(sound(t));
  EXPECT_EQ(ui_rules_run_with(t, 300), 400);
  EXPECT_EQ(ui_word(30), 7);
  EXPECT_EQ(drain(), (std::vector<Raised>{{401, {}}}));
  ui_word(31) = 1;
  EXPECT_EQ(ui_rules_run_with(t, 300), 300) << "the replacement did not apply";
  EXPECT_EQ(drain(), (std::vector<Raised>{{999, {}}}));
  // The same code is not evaluated again.
  EXPECT_EQ(ui_rules_run_with(t, 500), 500);
  EXPECT_EQ(drain(), (std::vector<Raised>{{501, {}}}));
  EXPECT_EQ(ui_rules_run_with(t, 600), UI_EVENT_NONE);
}

TEST_F(RuleEngine, ListsReplaceWithTheirFirstItemAndRaiseTheRest) {
  static const int record = 0;
  const auto address = reinterpret_cast<std::uintptr_t>(&record);
  const std::vector<std::uintptr_t> lists = {
      0,
      ev(862, 2), 11, 12, ev(550, 2), 0, address, ev(7, 0), UI_EVENT_NONE,  // list 1
      ev(2724, 1), 2, UI_EVENT_NONE,                                        // list 9
  };
  const std::vector<UiRule> rules = {
      {255, 0, KEEP, list_all(9)},
      {255, 0, KEEP, list_first(1)},
      {255, 0, KEEP, list_first(9)},
  };
  const TestTables t = tables_of({{300, 0, 2}, {311, 2, 1}}, rules, 3, lists);
  EXPECT_TRUE(sound(t));
  UiEventArgs.count = 3;
  UiEventArgs.arg = {1, 2, 3};
  EXPECT_EQ(ui_rules_run_with(t, 300), 862);
  EXPECT_EQ(UiEventArgs.count, 3) << "the count is left as it was";
  EXPECT_EQ(UiEventArgs.arg, (std::array<std::uintptr_t, 3>{11, 12, 3}));
  EXPECT_EQ(drain(), (std::vector<Raised>{{2724, {2}}, {550, {0, address}}, {7, {}}}));
  EXPECT_EQ(ui_rules_run_with(t, 311), 2724);
  EXPECT_EQ(UiEventArgs.arg[0], 2u);
  EXPECT_TRUE(drain().empty());
}

TEST_F(RuleEngine, FaultyTablesCannotHangOrOverrun) {
  // Rows that replace each other for ever: the engine stops after its cap.
  {
    const std::vector<UiRule> rules = {{255, 0, KEEP, 401}, {255, 0, KEEP, 400}};
    const TestTables t = tables_of({{400, 0, 1}, {401, 1, 1}}, rules, 2);
    const std::uint16_t got = ui_rules_run_with(t, 400);
    EXPECT_TRUE(got == 400 || got == 401);
  }
  // A rule chaining to itself counts as not applying once the chain is too deep.
  {
    const std::vector<UiRule> rules = {{255, 0, 1, chain(0)}};
    const TestTables t = tables_of({{400, 0, 1}}, rules, 1);
    EXPECT_EQ(ui_rules_run_with(t, 400), 400);
    EXPECT_EQ(ui_word(-9), 0);
    EXPECT_FALSE(ui_rule_tables_check(t).empty());
  }
  // 25 assignments in one row: only the first 20 notes are kept.
  {
    std::vector<UiRule> rules;
    for (int i = 0; i < 25; ++i) rules.push_back({W(i), 0, static_cast<std::uint8_t>(ALWAYS | 1), NONE});
    const TestTables t = tables_of({{400, 0, 25}}, rules, 25);
    ui_rules_run_with(t, 400);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(ui_word(i), i < 20 ? 1 : 0) << i;
  }
}

TEST_F(RuleEngine, TheCheckFindsEachKindOfFault) {
  const std::vector<std::uintptr_t> good_lists = {0, ev(5, 1), 1, UI_EVENT_NONE};
  struct Case {
    const char* what;
    std::vector<UiRuleIndexRow> index;
    std::vector<UiRule> rules;
    std::size_t own;
    std::vector<std::uintptr_t> lists;
  };
  const std::vector<Case> cases = {
      {"codes out of order", {{311, 0, 1}, {310, 1, 1}}, {{255, 0, KEEP, NONE}, {255, 0, KEEP, NONE}}, 2, good_lists},
      {"a row for 220", {{220, 0, 1}}, {{255, 0, KEEP, NONE}}, 1, good_lists},
      {"rows' rules with a gap", {{300, 0, 1}, {311, 2, 1}}, {{255, 0, KEEP, NONE}, {255, 0, KEEP, NONE}, {255, 0, KEEP, NONE}}, 3, good_lists},
      {"an empty row", {{300, 0, 0}}, {}, 0, good_lists},
      {"variable 209", {{300, 0, 1}}, {{209, 0, KEEP, NONE}}, 1, good_lists},
      {"variable 253", {{300, 0, 1}}, {{253, 0, KEEP, NONE}}, 1, good_lists},
      {"assignment to an argument", {{300, 0, 1}}, {{206, 0, 2, NONE}}, 1, good_lists},
      {"chain past the table", {{300, 0, 1}}, {{255, 0, KEEP, chain(9)}}, 1, good_lists},
      {"row past the index", {{300, 0, 1}}, {{255, 0, KEEP, row_of(3)}}, 1, good_lists},
      {"an orphan chained rule", {{300, 0, 1}}, {{255, 0, KEEP, NONE}, {255, 0, KEEP, NONE}}, 1, good_lists},
      {"a chain cycle", {{300, 0, 1}}, {{255, 0, KEEP, chain(1)}, {255, 0, KEEP, chain(2)}, {255, 0, KEEP, chain(1)}}, 1, good_lists},
      {"a row chain cycle", {{300, 0, 1}}, {{255, 0, KEEP, row_of(0)}}, 1, good_lists},
      {"list 0", {{300, 0, 1}}, {{255, 0, KEEP, list_all(0)}}, 1, good_lists},
      {"list past the area", {{300, 0, 1}}, {{255, 0, KEEP, list_all(7)}}, 1, good_lists},
      {"list without an end", {{300, 0, 1}}, {{255, 0, KEEP, list_all(1)}}, 1, {0, ev(5, 2), 1}},
      {"an empty replacing list", {{300, 0, 1}}, {{255, 0, KEEP, list_first(3)}}, 1, good_lists},
  };
  for (const Case& c : cases) {
    const TestTables t = tables_of(c.index, c.rules, c.own, c.lists);
    EXPECT_FALSE(ui_rule_tables_check(t).empty()) << c.what;
  }
  const TestTables good = tables_of({{300, 0, 1}}, {{255, 0, KEEP, list_first(1)}}, 1, good_lists);
  EXPECT_TRUE(sound(good));
}

TEST_F(RuleEngine, TheHandsetTableIsConsistent) {
  const std::vector<std::string> faults = ui_rule_tables_check(ui_rule_tables());
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

// The handset's rows the framework describes.
TEST_F(RuleEngine, KeyUpRow) {
  // * released while UI word 30 is set: its timer stops; UI words 139 and 144 go from 1 to
  // 0; UI word 85 (24 before the row) raises 1414 and becomes 62; the light timer restarts.
  ui_word(30) = 1;
  ui_word(139) = 1;
  ui_word(144) = 2;
  ui_word(85) = 24;
  key(12);
  EXPECT_EQ(ui_rules_run(UI_KEY_UP), UI_KEY_UP);
  EXPECT_EQ(ui_word(139), 0);
  EXPECT_EQ(ui_word(144), 2);
  EXPECT_EQ(ui_word(85), 62);
  EXPECT_EQ(drain(), (std::vector<Raised>{{7003, {114}}, {1414, {}}, {7002, {68, 416}}}));

  ui_word(30) = 0;
  ui_word(85) = 23;
  key(12);
  ui_rules_run(UI_KEY_UP);
  EXPECT_EQ(drain(), (std::vector<Raised>{{1414, {}}, {7002, {68, 416}}}));
  ui_word(30) = 1;
  key(5);
  ui_rules_run(UI_KEY_UP);
  EXPECT_EQ(drain(), (std::vector<Raised>{{7002, {68, 416}}})) << "UI word 85 is 62 now";
}

TEST_F(RuleEngine, KeyDownLightsAndSoftkeys) {
  for (std::uintptr_t k : {5u, 25u, 26u}) {
    key(k);
    EXPECT_EQ(ui_rules_run(UI_KEY_DOWN), UI_KEY_DOWN) << "the key goes on to the later stages";
    std::vector<Raised> want = {{7004, {}}, {7003, {68}}};
    if (k == 25) want.push_back({890, {}});
    if (k == 26) want.push_back({891, {}});
    EXPECT_EQ(drain(), want) << k;
  }
  // The light timer's expiry switches the light off.
  EXPECT_EQ(ui_rules_run(1445), 1445);
  EXPECT_EQ(drain(), (std::vector<Raised>{{7005, {}}}));
}

TEST_F(RuleEngine, SendAtACodeRequestIsItsCallKeyAndElsewhereGoesOn) {
  constexpr std::uintptr_t KEY_SEND = 14;
  struct {
    std::uint16_t application;
    std::uintptr_t key;
    std::uint16_t want;
  } cases[] = {
      {64, KEY_SEND, 880},        // the PIN request
      {97, KEY_SEND, 880},        // the security code request at SIM start
      {64, 5, UI_KEY_DOWN},       // a digit is typed into the request's query
      {8, KEY_SEND, UI_KEY_DOWN}, // the plain security code prompt dials nothing
      {2, KEY_SEND, UI_KEY_DOWN},
  };
  for (auto c : cases) {
    UiWords.fill(0);
    ui_word(UI_WORD_APPLICATION) = c.application;
    key(c.key);
    EXPECT_EQ(ui_rules_run(UI_KEY_DOWN), c.want) << c.application << " " << c.key;
    drain();
  }
}

TEST_F(RuleEngine, ResetIdleRow) {
  for (int n : {83, 64, 89, 95}) ui_word(n) = 9;
  EXPECT_EQ(ui_rules_run(UI_RESET_IDLE), UI_RESET_IDLE);
  for (int n : {83, 64, 89, 95}) EXPECT_EQ(ui_word(n), 0) << n;
  EXPECT_EQ(ui_word(87), 1);
  EXPECT_EQ(drain(), (std::vector<Raised>{{304, {}}, {2724, {2}}}));

  ui_rules_run(812);
  EXPECT_EQ(ui_word(73), 1);
  ui_rules_run(813);
  EXPECT_EQ(ui_word(73), 0);
}

// The network's service indications keep UI word 77, whatever it held, and go on unchanged.
TEST_F(RuleEngine, ServiceOnAndOffRowsSetTheServiceWord) {
  const struct {
    int before;
    std::uint16_t code;
    int after;
  } cases[] = {{0, 5005, 1}, {1, 5005, 1}, {7, 5005, 1}, {1, 5006, 0}, {0, 5006, 0}, {7, 5006, 0}};
  for (auto c : cases) {
    ui_word(77) = static_cast<std::uint16_t>(c.before);
    EXPECT_EQ(ui_rules_run(c.code), c.code);
    EXPECT_EQ(ui_word(77), c.after) << c.code << " from " << c.before;
    EXPECT_TRUE(drain().empty()) << c.code;
  }
}

TEST_F(RuleEngine, Row900GivesANoteWhileWords96And97AreSet) {
  ui_word(115) = 5;
  EXPECT_EQ(ui_rules_run(900), 900);
  EXPECT_EQ(ui_word(115), 0);
  EXPECT_TRUE(drain().empty());

  ui_word(96) = 1;
  ui_word(97) = 1;
  ui_word(115) = 5;
  EXPECT_EQ(ui_rules_run(900), 862);
  EXPECT_EQ(ui_word(115), 0) << "cleared in any case";
  const std::vector<Raised> raised = drain();
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].code, 550);
  ASSERT_EQ(raised[0].args.size(), 2u);
  EXPECT_EQ(raised[0].args[0], 0u);
  EXPECT_NE(raised[0].args[1], 0u) << "the note record's address";
}

TEST_F(RuleEngine, ApplicationStartRow) {
  static std::uint16_t soft_note = 0;
  ui_rule_guard_set(212, [] { return soft_note; });
  struct {
    std::uintptr_t app;
    int word151, word61;
    std::uint16_t note;
    std::uint16_t want;
    int word161;
  } cases[] = {
      {254, 0, 0, 0, APPL_START_CODE, 3}, {10, 0, 0, 0, APPL_START_CODE, 0},
      {136, 3, 0, 0, UI_EVENT_NONE, 0},   {136, 2, 0, 1, UI_EVENT_NONE, 0},
      {136, 2, 0, 0, APPL_START_CODE, 0}, {23, 0, 1, 0, UI_EVENT_NONE, 0},
      {23, 0, 0, 0, APPL_START_CODE, 0},  {24, 3, 5, 1, APPL_START_CODE, 0},
  };
  for (auto c : cases) {
    UiWords.fill(0);
    ui_word(151) = static_cast<std::uint16_t>(c.word151);
    ui_word(61) = static_cast<std::uint16_t>(c.word61);
    soft_note = c.note;
    key(c.app);
    EXPECT_EQ(ui_rules_run(APPL_START_CODE), c.want) << c.app;
    EXPECT_EQ(ui_word(161), c.word161) << c.app;
  }
  ui_rule_guard_set(212, nullptr);
}

}  // namespace
