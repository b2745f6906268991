/*
 * Drives the menu-side string builders and their entry screens through fake hooks, then compares
 * an ordered log of what came out: built strings, queries, notes and application starts. The hooks
 * capture nothing, so they reach the running test through file-level variables that the fixture
 * fills in. A test starts a string, sends a menu row and, where a number or password is still
 * needed, calls the screen itself, writes into the buffer the screen opened and passes the
 * completion event back. Order matters throughout, since the builders keep the begun string
 * between calls.
 */
#include "mmi/apps/ss/ss_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mmi/apps/ss/ss_parse.h"
#include "mmi/apps/ss/ss_request.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"

namespace {

// Points at the running fixture's log, because the hooks capture nothing. SetUp must set it before
// a hook can fire.
std::vector<std::string>* g_lines;
// The buffer of the query opened last. A screen must have opened one before type() is called.
std::uint8_t* g_buffer;
// What the idle digits hook returns. The hook gives out a pointer into this string, so change it
// only between screen calls.
std::string g_idle;
// Stands in for the settings store, keyed by setting id. It outlives a single test, so tests that
// depend on its content clear it first.
std::map<std::uint16_t, std::vector<std::uint8_t>> g_settings;

class SsBuildersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines = &lines;
    SsRequestHooks h;
    h.note_show = [](std::uint8_t kind, std::uint16_t text, std::uint16_t) {
      g_lines->push_back("note " + std::to_string(kind) + " " + std::to_string(text));
    };
    h.event_raise = [](std::uint16_t code, std::uintptr_t a, std::uintptr_t) {
      // Only a built string is logged. Other events would otherwise have to appear in each
      // expected list.
      if (code != EV_SS_BUILT_STRING) return;
      auto s = ss_built_string_adopt(a);
      // The prefix puts the password flag into the log, so a right text with a wrong flag still
      // fails the comparison.
      g_lines->push_back(std::string(s->carries_password ? "secret " : "send ") + s->text);
    };
    ss_request_hooks_set(h);
    SsScreenHooks s;
    s.query_open = [](std::uint8_t* buffer, std::uint16_t prompt, std::uint16_t completion, bool masked) {
      g_buffer = buffer;
      g_lines->push_back("ask " + std::to_string(prompt) + " " + std::to_string(completion) + (masked ? " masked" : ""));
    };
    s.error_signal = [] { g_lines->push_back("410"); };
    s.idle_digits = [] { return reinterpret_cast<const std::uint8_t*>(g_idle.c_str()); };
    h.setting_read = [](std::uint16_t id, std::uint8_t* b, std::size_t n) {
      auto it = g_settings.find(id);
      // A stored value of another size counts as absent, so a read either fills all n bytes or
      // leaves the buffer as it was.
      if (it == g_settings.end() || it->second.size() != n) return false;
      std::memcpy(b, it->second.data(), n);
      return true;
    };
    h.setting_write = [](std::uint16_t id, const std::uint8_t* b, std::size_t n) {
      g_settings[id].assign(b, b + n);
      return true;
    };
    // The earlier call passed h before the two setting hooks were assigned. This one passes it
    // with them.
    ss_request_hooks_set(h);
    s.app_start = [](std::uint16_t app, std::uintptr_t arg) {
      g_lines->push_back("app " + std::to_string(app) + " " + std::to_string(arg));
    };
    ss_screen_hooks_set(s);
    // These words are global and would carry a line or service choice over from another test.
    for (int w : {111, 121, 45, 54}) ui_word(w) = 0;
  }
  void TearDown() override {
    // The log is a member of the fixture and is destroyed with it, so the hooks that write to it
    // must not stay installed.
    ss_request_hooks_set({});
    ss_screen_hooks_set({});
  }
  // Plays the user's entry by overwriting what the query holds. The text and its terminator must
  // fit the buffer the screen passed.
  static void type(const char* text) { std::strcpy(reinterpret_cast<char*>(g_buffer), text); }
  std::vector<std::string> lines;
};

// Each row makes one menu choice from start to finish and states its whole log. A choice that
// needs nothing more gives a string at once, while one that lacks a number or password gives an
// application start instead.
TEST_F(SsBuildersTest, MenuStrings) {
  struct Row {
    const char* name;
    void (*act)();
    std::vector<std::string> lines;
  };
  // The start argument picks the code: 0 gives 21, 1 gives 67, 2 gives 61 and 3 gives 62. Word 111
  // picks the service suffix, so start 2 and send 2 with word 111 at 2 give "##61**13#", while
  // value 1 gives suffix 20 and value 0 gives 11. With words 121 and 45 both at 1 the suffix is
  // 89.
  const Row rows[] = {
      {"interrogate unconditional (voice)", [] { ss_forwarding_string_start(0); ss_forwarding_string_send(5); },
       {"send *#21**11#"}},
      {"check status: no voice suffix", [] { ss_forwarding_string_start(1); ss_forwarding_string_send(3); },
       {"send *#67#"}},
      {"erase no-reply (fax)", [] { ui_word(111) = 2; ss_forwarding_string_start(2); ss_forwarding_string_send(2); },
       {"send ##61**13#"}},
      {"data", [] { ui_word(111) = 1; ss_forwarding_string_start(3); ss_forwarding_string_send(3); },
       {"send *#62**20#"}},
      {"line 2", [] { ui_word(121) = 1; ui_word(45) = 1; ss_forwarding_string_start(0); ss_forwarding_string_send(5); },
       {"send *#21**89#"}},
      {"cancel all", [] { ss_forwarding_string_start(9); }, {"send ##002#"}},
      {"register asks the number", [] { ss_forwarding_string_start(0); ss_forwarding_string_send(1); }, {"app 81 1"}},
      {"barring status", [] { ss_barring_string_start(3); ss_barring_string_send(2); }, {"send *#35#"}},
      {"barring asks the password", [] { ss_barring_string_start(1); ss_barring_string_send(0); }, {"app 82 0"}},
      {"cancel all barring", [] { ss_barring_string_start(7); }, {"app 82 0"}},
      {"waiting on", [] { ss_waiting_string_send(0); }, {"send *43#"}},
      {"waiting off", [] { ss_waiting_string_send(1); }, {"send #43#"}},
      {"waiting status", [] { ss_waiting_string_send(2); }, {"send *#43#"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    lines.clear();
    // All rows share one fixture, so a word set by one row must not reach the next.
    for (int w : {111, 121, 45}) ui_word(w) = 0;
    row.act();
    EXPECT_EQ(lines, row.lines);
  }
  // Each built string parses as the request it stands for.
  for (const char* s : {"*#21**11#", "*#67#", "##61**13#", "*#62**20#", "*#21**89#", "##002#", "*#35#", "*43#", "#43#", "*#43#"}) {
    SsRequest r;
    EXPECT_TRUE(ss_string_decode(s, &r)) << s;
  }
}

// An entry is accepted only if it has four characters and all are digits. "123" fails on length
// and "12a4" on its letter, and each failure sounds the error signal, shows note 1160 and opens
// the query again.
TEST_F(SsBuildersTest, BarringPasswordTakesExactlyFourDigits) {
  ss_barring_string_start(0);
  ss_barring_string_send(0);
  // Drops the "app 82 0" line that the send has just logged, so the list below starts with the
  // screen's first query.
  lines.clear();
  EXPECT_EQ(ss_barring_password_screen(APPL_ENTER), APPL_HANDLED);
  type("123");
  EXPECT_EQ(ss_barring_password_screen(EV_SS_PASSWORD_ENTERED), APPL_HANDLED);
  type("12a4");
  ss_barring_password_screen(EV_SS_PASSWORD_ENTERED);
  type("1234");
  EXPECT_EQ(ss_barring_password_screen(EV_SS_PASSWORD_ENTERED), APPL_LEAVE_OK);
  // Three queries appear, the first one and one after each refusal. Start 0 gave code 33, and the
  // accepted entry completes it as "*33*1234#", marked secret.
  const std::vector<std::string> expect = {"ask 1158 3006 masked", "410", "note 0 1160", "ask 1158 3006 masked",
                                           "410", "note 0 1160", "ask 1158 3006 masked", "secret *33*1234#"};
  EXPECT_EQ(lines, expect);
  EXPECT_EQ(g_buffer[0], 0);  // the entry is wiped
  // The builder must keep nothing of a string that carried a password once it has been sent.
  EXPECT_TRUE(ss_string_built().empty());
}

// Three entries run in turn: old password, new one, and the new one repeated, each with its own
// completion event. A mismatch goes back to the second step only, so the old password "1111" has
// to survive the retry.
TEST_F(SsBuildersTest, PasswordChangeAsksTheNewOneAgainOnAMismatch) {
  EXPECT_EQ(ss_password_change_screen(APPL_ENTER), APPL_HANDLED);
  type("1111");
  ss_password_change_screen(EV_SS_PASSWORD_ENTERED);
  type("2222");
  ss_password_change_screen(EV_SS_NEW_PASSWORD);
  type("2223");
  ss_password_change_screen(EV_SS_PASSWORD_REPEAT);  // differs: the new one again
  type("3333");
  ss_password_change_screen(EV_SS_NEW_PASSWORD);
  type("3333");
  EXPECT_EQ(ss_password_change_screen(EV_SS_PASSWORD_REPEAT), APPL_LEAVE_OK);
  // "2222" against "2223" gives the signal, the note and prompt 1080 again, not 1123. The final
  // string holds the old password once and the new one twice.
  const std::vector<std::string> expect = {
      "ask 1123 3006 masked", "ask 1080 3008 masked", "ask 1641 3009 masked", "410", "note 0 1160",
      "ask 1080 3008 masked", "ask 1641 3009 masked", "secret **03*330*1111*3333*3333#"};
  EXPECT_EQ(lines, expect);
  SsRequest r;
  ASSERT_TRUE(ss_string_decode("**03*330*1111*3333*3333#", &r));
  EXPECT_EQ(r.operation, SS_REGISTER_PASSWORD);
}

TEST_F(SsBuildersTest, ForwardedToNumberCompletesTheRegistration) {
  // The remembered number is kept in the settings, so the rows must start from an empty store.
  g_settings.clear();
  // The time for code 61. It appears as the last field in "**61*+358401*11*25#", while strings
  // with code 21 do not carry it.
  ui_word(54) = 25;
  // The rows depend on their order: the third has no idle digits and expects "+358401", which the
  // second row left as the remembered number.
  const struct {
    const char* name;
    std::uint8_t kind;  // forwarding menu kind: 0 code 21, 2 code 61
    const char* idle;
    const char* offered;             // the entry's text on opening
    std::vector<std::string> typed;  // entries in turn
    std::vector<std::string> lines;
  } rows[] = {
      {"idle digits, unconditional", 0, "0401234567", "0401234567", {"0401234567"}, {"app 81 0", "ask 0 1400", "send **21*0401234567*11#"}},
      {"no reply: the time follows", 2, "+358401", "+358401", {"+358401"}, {"app 81 0", "ask 0 1400", "send **61*+358401*11*25#"}},
      // nothing typed in idle: the number remembered last is offered
      {"an invalid number is asked again", 0, "", "+358401", {"12a", "", "0409"},
       {"app 81 0", "ask 0 1400", "note 0 944", "ask 0 1400", "ask 0 1400", "send **21*0409*11#"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    lines.clear();
    g_idle = row.idle;
    ss_forwarding_string_start(row.kind);
    // This logs "app 81 0" but starts nothing, as the hook only writes to the log. The screen is
    // therefore entered by hand on the next line.
    ss_forwarding_string_send(0);
    ss_forward_number_screen(APPL_ENTER);
    EXPECT_STREQ(reinterpret_cast<const char*>(g_buffer), row.offered);
    std::uint16_t last = 0;
    for (const std::string& t : row.typed) {
      type(t.c_str());
      // 1400 is the completion event the query was opened with. In the third row "12a" brings note
      // 944 and a new query, the empty entry brings a new query without a note, and "0409" is
      // sent.
      last = ss_forward_number_screen(1400);
    }
    EXPECT_EQ(last, APPL_LEAVE_OK);
    EXPECT_EQ(lines, row.lines);
  }
  // The number is remembered for line 1 and offered when nothing is typed.
  g_idle.clear();
  ss_forwarding_string_start(0);
  ss_forwarding_string_send(0);
  ss_forward_number_screen(APPL_ENTER);
  EXPECT_STREQ(reinterpret_cast<const char*>(g_buffer), "0409");
}


// Without an argument application 81 forwards to the mailbox number of the line in use.
std::string g_mailbox_answer;
bool g_operator_b = false;

TEST_F(SsBuildersTest, WithoutAnArgumentTheMailboxNumberIsTheForwardedToNumber) {
  // number_request only logs and fills the number. The answer itself comes as an event that the
  // test passes to the screen by hand, as it would arrive later on the handset.
  SsMailboxHooks m;
  m.number_request = [](bool line2, char* number) {
    g_lines->push_back(std::string("mailbox line ") + (line2 ? "2" : "1"));
    std::strcpy(number, line2 ? "" : g_mailbox_answer.c_str());
  };
  m.operator_b = [] { return g_operator_b; };
  // Cuts at the first 'p', so "0401234567p12" becomes "0401234567".
  m.number_cut = [](char* n) {
    if (char* p = std::strchr(n, 'p')) *p = 0;
  };
  ss_mailbox_hooks_set(m);
  SsScreenHooks s;  // the fixture's, with the idle digits' clearing seen
  s.query_open = [](std::uint8_t* buffer, std::uint16_t prompt, std::uint16_t completion, bool) {
    g_buffer = buffer;
    g_lines->push_back("ask " + std::to_string(prompt) + " " + std::to_string(completion));
  };
  s.idle_digits = [] { return reinterpret_cast<const std::uint8_t*>(g_idle.c_str()); };
  s.idle_digits_clear = [] { g_lines->push_back("idle cleared"); };
  s.app_start = [](std::uint16_t app, std::uintptr_t arg) {
    g_lines->push_back("app " + std::to_string(app) + " " + std::to_string(arg));
  };
  ss_screen_hooks_set(s);
  // Emptied here so that the check after the rows proves that none of them stored a number.
  g_settings.clear();
  g_idle = "0409";  // not taken: the mailbox is asked
  const struct {
    const char* name;
    bool line2, operator_b;
    const char* mailbox;
    std::uint16_t answer;
    std::vector<std::string> lines;
    std::uint16_t result;
  } rows[] = {
      {"the number without its post-dial part", false, false, "0401234567p12", SS_EV_MAILBOX_NUMBER,
       {"mailbox line 1", "send **21*0401234567*11#"}, APPL_LEAVE_OK},
      {"an invalid number is offered for editing", false, false, "12a", SS_EV_MAILBOX_NUMBER,
       {"mailbox line 1", "note 0 944", "ask 0 1400"}, APPL_HANDLED},
      {"no number: its entry", false, false, "", SS_EV_NO_MAILBOX_NUMBER,
       {"mailbox line 1", "note 2 1110", "idle cleared", "app 60 0"}, APPL_HANDLED},
      {"an empty number counts as none", false, false, "", SS_EV_MAILBOX_NUMBER,
       {"mailbox line 1", "note 2 1110", "idle cleared", "app 60 0"}, APPL_HANDLED},
      {"line 2 of operator B asks for line 1", true, true, "0409", SS_EV_NO_MAILBOX_NUMBER,
       {"mailbox line 2", "mailbox line 1"}, APPL_HANDLED},
      {"line 2 of another operator: its entry", true, false, "0409", SS_EV_NO_MAILBOX_NUMBER,
       {"mailbox line 2", "note 2 1110", "idle cleared", "app 60 0"}, APPL_HANDLED},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    lines.clear();
    // Set before the screen is entered, because the hook copies it at the moment the screen asks.
    g_mailbox_answer = row.mailbox;
    g_operator_b = row.operator_b;
    ui_word(121) = row.line2 ? 1 : 0;
    ui_word(45) = row.line2 ? 1 : 0;
    ss_forwarding_string_start(0);
    ss_forwarding_string_send(0);  // "**21", then application 81 without an argument
    lines.clear();
    // The start was only logged, so its argument has to be put in place by hand before the screen
    // is entered.
    UiEventArgs.arg[1] = 0;
    EXPECT_EQ(ss_forward_number_screen(APPL_ENTER), APPL_HANDLED);
    EXPECT_EQ(ss_forward_number_screen(row.answer), row.result);
    EXPECT_EQ(lines, row.lines);
    // Rows that end in APPL_HANDLED have not left the screen, so it is told to leave before the
    // next row enters it.
    ss_forward_number_screen(APPL_LEAVE_REQ);
  }
  EXPECT_TRUE(g_settings.empty()) << "a mailbox number is not remembered as a typed one";
  // Back from the entry, the next resume completes as an entered number: the query asks.
  ui_word(121) = ui_word(45) = 0;
  g_mailbox_answer.clear();
  ss_forwarding_string_start(0);
  ss_forwarding_string_send(0);
  UiEventArgs.arg[1] = 0;
  ss_forward_number_screen(APPL_ENTER);
  ss_forward_number_screen(SS_EV_NO_MAILBOX_NUMBER);
  // Only what the resume itself brings is to be compared.
  lines.clear();
  EXPECT_EQ(ss_forward_number_screen(APPL_RESUME), APPL_HANDLED);
  EXPECT_EQ(lines, std::vector<std::string>{"ask 0 1400"});
  // An answer that comes unasked is not this screen's.
  EXPECT_EQ(ss_forward_number_screen(SS_EV_MAILBOX_NUMBER), SS_EV_MAILBOX_NUMBER);
  // TearDown does not reset the mailbox hooks, so the test that sets them must.
  ss_mailbox_hooks_set({});
}

}  // namespace
