/*
 * Drives the dialogue state and both USSD screens through their public functions and checks the
 * effects in order. SetUp installs hooks that write one line of text for each effect, such as a
 * tone, a note, a sent request or a started application, and keep running timers in a map. Most
 * checks compare the whole list, so an extra, missing or misplaced effect fails. The tests clear
 * the list after the steps that only prepare a case. The dialogue state is static in the module,
 * so TearDown has to empty it between tests.
 */
#include "mmi/apps/ss/ussd_dialogue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mmi/apps/ss/ss_request.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"

namespace {

// The hooks are plain function pointers, so their lambdas cannot capture the fixture and reach its
// members through these pointers.
std::vector<std::string>* g_lines;
std::map<std::uint16_t, int>* g_timers;
bool g_typing = false;
// Not the array of the same name in ussd_dialogue.cpp, as both have internal linkage. The editor
// hook points this one at that array, so writing here acts as typing.
Ucs2Char* g_reply = nullptr;

// Cuts each character down to a char, so it suits ASCII texts only.
std::string narrow(const std::vector<Ucs2Char>& t) { return {t.begin(), t.end()}; }

class UssdDialogueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { os_heap_init(); }
  void SetUp() override {
    g_lines = &lines;
    g_timers = &timers;
    g_typing = false;
    SsRequestHooks h;
    h.timer_start = [](std::uint16_t id, std::uint16_t t) { (*g_timers)[id] = t; };
    // A stopped timer leaves the map, so a count of 0 means that it is not running.
    h.timer_stop = [](std::uint16_t id) { g_timers->erase(id); };
    ss_request_hooks_set(h);
    ss_request_reset();
    ss_requester_set(SS_REQUESTER_NONE);
    UssdUiHooks u;
    u.attention_tone = [] { g_lines->push_back("tone"); };
    u.idle_digits_typed = [] { return g_typing; };
    u.note_text_show = [](std::uint8_t kind, const std::vector<Ucs2Char>& t) {
      g_lines->push_back("note " + std::to_string(kind) + " " + narrow(t));
    };
    u.softnote_set = [](std::uint8_t type, const std::vector<Ucs2Char>& t) {
      g_lines->push_back("softnote " + std::to_string(type) + " " + narrow(t));
    };
    u.softnote_clear = [](std::uint8_t type) { g_lines->push_back("clear " + std::to_string(type)); };
    u.app_start = [](std::uint16_t app, std::uintptr_t arg) {
      g_lines->push_back("app " + std::to_string(app) + " " + std::to_string(arg));
    };
    ussd_ui_hooks_set(u);
    UssdHooks s;
    // The hook owns the posted record and has to free it after noting it.
    s.request_post = [](UssdRequestRecord* r) {
      g_lines->push_back("sent kind " + std::to_string(r->kind) + " length " + std::to_string(r->length));
      ussd_record_free(r);
    };
    ussd_hooks_set(s);
    h.note_show = [](std::uint8_t kind, std::uint16_t text, std::uint16_t) {
      g_lines->push_back("note " + std::to_string(kind) + " " + std::to_string(text));
    };
    h.event_raise = [](std::uint16_t code, std::uintptr_t, std::uintptr_t) {
      // The two mode events are left out of the list, so these tests do not check them.
      if (code != 812 && code != 813) g_lines->push_back("raise " + std::to_string(code));
    };
    ss_request_hooks_set(h);
    UssdScreenHooks v;
    v.view_open = [](const std::vector<Ucs2Char>& t, std::uint8_t softkeys) {
      g_lines->push_back("view " + narrow(t) + " " + std::to_string(softkeys));
    };
    v.editor_open = [](Ucs2Char* buffer, std::size_t max) {
      g_reply = buffer;
      g_lines->push_back("editor " + std::to_string(max));
    };
    ussd_screen_hooks_set(v);
  }
  void TearDown() override {
    // Runs while the hooks are still set: a leftover reply request is released here, which posts a
    // record through request_post.
    ussd_dialogue_close(4);
    ss_request_hooks_set({});
    ussd_ui_hooks_set({});
    ussd_hooks_set({});
    ussd_screen_hooks_set({});
  }
  // "hellohello" packed, in a record of the given kind and coding.
  static std::unique_ptr<UssdReceived> record(std::uint8_t kind, std::uint8_t coding = 0x0F) {
    auto r = std::make_unique<UssdReceived>();
    r->kind = kind;
    r->coding = coding;
    // Ten 7-bit characters take 70 bits, hence nine octets with two bits to spare.
    const std::uint8_t text[] = {0xe8, 0x32, 0x9b, 0xfd, 0x46, 0x97, 0xd9, 0xec, 0x37};
    std::copy(std::begin(text), std::end(text), r->text.begin());
    r->length = sizeof text;
    return r;
  }
  std::vector<std::string> lines;
  std::map<std::uint16_t, int> timers;
};

TEST_F(UssdDialogueTest, NoticeByWhatIsInFront) {
  const struct {
    const char* name;
    std::uint16_t application;
    bool typing;
    std::vector<std::string> lines;
  } rows[] = {
      {"idle, nothing typed: the soft note only", 1, false, {"tone", "softnote 29 hellohello"}},
      {"idle with digits typed", 1, true, {"tone", "note 3 hellohello", "softnote 29 hellohello"}},
      {"another application", 40, false, {"tone", "note 3 hellohello", "softnote 29 hellohello"}},
      {"the dialogue screen itself", USSD_DIALOGUE_SCREEN, false, {"tone", "app 113 0"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    lines.clear();
    ui_word(UI_WORD_CURRENT_APPLICATION) = row.application;
    g_typing = row.typing;
    // From the second row on, this replaces the previous row's notification. That one wanted no
    // reply, so no release comes before the tone.
    ASSERT_TRUE(ussd_received_take(record(USSD_RX_NOTIFICATION)));
    ussd_notice_show(0);
    EXPECT_EQ(lines, row.lines);
    EXPECT_EQ(timers.count(USSD_REPLY_TIMER), 0u);  // a notification wants no reply
  }
}

TEST_F(UssdDialogueTest, RequestForAReplyAndItsTimeOut) {
  ASSERT_TRUE(ussd_received_take(record(USSD_RX_ASKS_REPLY)));
  EXPECT_EQ(timers.at(USSD_REPLY_TIMER), USSD_REPLY_TICKS);
  ASSERT_NE(ussd_current(), nullptr);
  EXPECT_EQ(narrow(ussd_text()), "hellohello");
  lines.clear();
  ussd_timeout();
  EXPECT_TRUE(ussd_timed_out());
  EXPECT_EQ(ussd_current(), nullptr);
  // The requester is none, so the SIM toolkit result adds no line.
  EXPECT_EQ(lines, (std::vector<std::string>{"sent kind 1 length 0"}));  // the dialogue is released
}

TEST_F(UssdDialogueTest, TextsThatAreNotShown) {
  // 8-bit data asking for a reply: released at once, nothing current.
  EXPECT_FALSE(ussd_received_take(record(USSD_RX_ASKS_REPLY, 0x44)));
  // No tone either, since it sounds only after the text has been decoded.
  EXPECT_EQ(lines, (std::vector<std::string>{"sent kind 1 length 0"}));
  EXPECT_EQ(ussd_current(), nullptr);
  // A new record replaces a current one that asked for a reply: that dialogue is released.
  ASSERT_TRUE(ussd_received_take(record(USSD_RX_ASKS_REPLY)));
  lines.clear();
  ASSERT_TRUE(ussd_received_take(record(USSD_RX_END)));
  // The release comes before the tone because take closes the old dialogue before it looks at the
  // new text.
  EXPECT_EQ(lines, (std::vector<std::string>{"sent kind 1 length 0", "tone"}));
  // The network ended the dialogue of a reply request: its soft note goes.
  ASSERT_TRUE(ussd_received_take(record(USSD_RX_ASKS_REPLY)));
  lines.clear();
  // The stored reply request survives this call, so TearDown is what releases it.
  EXPECT_FALSE(ussd_received_take(nullptr));
  EXPECT_EQ(lines, (std::vector<std::string>{"clear 29"}));
}

TEST_F(UssdDialogueTest, DialogueAndReplyScreens) {
  // The network asks for a reply: the dialogue offers it, the entry sends it packed.
  ASSERT_TRUE(ussd_received_take(record(USSD_RX_ASKS_REPLY)));
  lines.clear();
  EXPECT_EQ(ussd_dialogue_screen(APPL_ENTER), APPL_HANDLED);
  // Event 1400 on a reply request opens the entry and is consumed (220), so the dialogue stays
  // behind it.
  EXPECT_EQ(ussd_dialogue_screen(1400), 220);
  EXPECT_EQ(ussd_reply_screen(APPL_ENTER), APPL_HANDLED);
  EXPECT_EQ(ussd_reply_screen(1400), APPL_LEAVE_OK);  // empty: nothing goes out
  ussd_reply_screen(APPL_ENTER);
  // APPL_ENTER has just wiped the buffer, so the zero after these two characters ends the text at
  // length 2.
  g_reply[0] = '1';
  g_reply[1] = '2';
  EXPECT_EQ(ussd_reply_screen(1400), APPL_LEAVE_OK);
  const std::vector<std::string> expect = {"view hellohello 58", "app 53 0", "editor 182", "editor 182",
                                           "sent kind 1 length 2", "app 79 1"};
  // Two 7-bit characters are 14 bits, sent as two octets. The first, empty entry leaves only its
  // "editor 182" line.
  EXPECT_EQ(lines, expect);
  // A notification is read only; no reply within 50 seconds ends a reply request.
  ASSERT_TRUE(ussd_received_take(record(USSD_RX_ASKS_REPLY)));
  lines.clear();
  // Entering sets the screen's reply flag, which decides whether the time-out below releases the
  // dialogue or just forgets it.
  ussd_dialogue_screen(APPL_ENTER);
  EXPECT_EQ(ussd_dialogue_screen(EV_USSD_REPLY_TIMEOUT), APPL_CLOSE_BACKSTEP);
  EXPECT_EQ(lines, (std::vector<std::string>{"view hellohello 58", "note 3 1550", "sent kind 1 length 0"}));
  ASSERT_TRUE(ussd_received_take(record(USSD_RX_NOTIFICATION)));
  lines.clear();
  ussd_dialogue_screen(APPL_ENTER);
  EXPECT_EQ(ussd_dialogue_screen(1400), APPL_CLOSE_BACKSTEP);
  // Softkeys 59 instead of 58, and no "sent" line: leaving a notification tells the network
  // nothing.
  EXPECT_EQ(lines, (std::vector<std::string>{"view hellohello 59"}));
  EXPECT_EQ(ussd_current(), nullptr);
}

TEST_F(UssdDialogueTest, ThePowerUpForgetsTheRecordWithoutReleasingTheDialogue) {
  ASSERT_TRUE(ussd_received_take(record(USSD_RX_ASKS_REPLY)));
  lines.clear();
  EXPECT_EQ(ussd_dialogue_screen(1506), 1506) << "passed on, so that the power-up round goes on";
  EXPECT_EQ(ussd_current(), nullptr);
  EXPECT_TRUE(lines.empty()) << "nothing goes to the network";
}

}  // namespace
