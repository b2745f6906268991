// The toolkit's intake, screening and command screens, driven by GSM 11.14 commands and
// the screens' events, with the SIM's answers, the screens and the neighbours recorded.
#include "mmi/apps/simtk/simtk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/simtk/simtk_coding.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One terminal response, flattened for comparison. Parts that the response does not carry read as
// -1 or as an empty text.
struct Answer {
  std::uint8_t type, result;
  int additional;  // -1 none
  int item;        // -1 none
  Bytes text;
  bool hidden;
};
// One raised event. The recording hook fills it by position, so the odd order of the members has
// to match the initialiser there.
struct Raised {
  std::uint16_t code;
  std::uintptr_t a, c;
  unsigned count;
  std::uintptr_t b;
};
// What the toolkit did and what its neighbours will tell it. The vectors collect calls in order;
// the plain values, such as current, emergency_call, typed and the two refusal flags, are set by a
// test before it feeds a command. Assigning a new World clears both halves.
struct World {
  std::vector<Answer> answers;
  std::vector<Raised> raised;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> timers;
  std::vector<std::pair<int, bool>> selections;
  int setup_menu_status = 0;
  std::uint16_t current = APPL_IDLE;
  // The UI words behind ui_word_get and ui_word_set. The index is not checked, so a word number
  // must stay below 200.
  std::array<std::uint16_t, 200> words{};
  bool emergency_call = false;
  std::vector<std::u16string> list_items;
  std::u16string list_title;
  int list_default = -1;
  std::vector<std::pair<int, std::u16string>> notes;
  std::vector<std::u16string> texts;
  SimtkInputSpec input{};
  std::u16string input_prompt;
  std::u16string typed;
  std::vector<std::pair<std::string, int>> calls;  // number, attempts
  std::vector<std::string> ss;
  std::vector<Bytes> ussd;
  std::vector<int> tones;
  bool call_control_refuses = false;
  std::vector<bool> sms;  // the packing flag of each SMS handed on
  std::vector<Bytes> sms_centres;  // each one's centre {type, digits}, empty for none
  bool sms_refuses = false;
};
// The hooks' lambdas capture nothing and reach the record through this one object.
World W;

// Copies up to the terminator; a null pointer reads as an empty string.
std::u16string u(const Ucs2Char* t) {
  std::u16string s;
  for (; t != nullptr && *t != 0; ++t) s.push_back(static_cast<char16_t>(*t));
  return s;
}

// Installs fresh hooks and screens that write to W. A member not assigned here, such as soft_note,
// keeps its default, and a test that needs it adds its own.
void install_world() {
  SimtkHooks h;
  h.respond = [](const SimtkCommand& c, const SimtkResponse& r, bool hidden) {
    // Of the additional information just the first byte is kept, enough to tell the causes under
    // 0x20 apart.
    W.answers.push_back({c.type, r.result, r.additional_length > 0 ? r.additional[0] : -1, r.item_present ? r.item : -1,
                         r.text_present ? Bytes(r.text.begin(), r.text.begin() + r.text_length) : Bytes{}, hidden});
  };
  h.menu_selection = [](std::uint8_t item, bool help) { W.selections.emplace_back(item, help); };
  h.setup_menu_status = [] { ++W.setup_menu_status; };
  h.event_raise = [](std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
    W.raised.push_back({code, a, c, count, b});
  };
  h.timer_start = [](std::uint16_t id, std::uint16_t ticks) { W.timers.emplace_back(id, ticks); };
  h.timer_stop = [](std::uint16_t) {};
  h.current_application = [] { return W.current; };
  h.ui_word_get = [](int n) { return W.words[static_cast<std::size_t>(n)]; };
  h.ui_word_set = [](int n, std::uint16_t v) { W.words[static_cast<std::size_t>(n)] = v; };
  h.emergency_call_active = [] { return W.emergency_call; };
  // Number 112 stands for the emergency numbers here; the address octets 0x11 0xF2 decode to it.
  h.emergency_number = [](const char* n) { return std::string(n) == "112"; };
  h.call_setup = [](const char* number, const Ucs2Char*, std::uint8_t attempts) { W.calls.emplace_back(number, attempts); };
  // True lets the request through.
  h.call_control = [](std::uint8_t, const SimtkCommand&) { return !W.call_control_refuses; };
  h.ss_send = [](const char* ss, std::uint8_t) {
    W.ss.emplace_back(ss);
    return true;
  };
  h.ussd_send = [](std::uint8_t, const std::uint8_t* data, std::size_t n, std::uint8_t) {
    W.ussd.emplace_back(data, data + n);
    return true;
  };
  h.sms_send = [](const SimtkCommand& c, bool pack) {
    // Refuses before recording, so a refused message leaves W.sms empty and a test can tell the
    // two outcomes apart.
    if (W.sms_refuses) return false;
    W.sms.push_back(pack);
    W.sms_centres.push_back(c.address.present ? Bytes{} : Bytes{});
    if (c.address.present) {
      // The type octet goes in front of the digits, so the centre compares as one string of bytes
      // such as {0x91, 0x21, 0x43}. The address length counts the digit octets alone.
      W.sms_centres.back().push_back(c.address.ton);
      W.sms_centres.back().insert(W.sms_centres.back().end(), c.address.bcd.begin(), c.address.bcd.begin() + c.address.length);
    }
    return true;
  };
  h.tone_play = [](std::uint8_t tone) { W.tones.push_back(tone); };
  h.tone_stop = [] {};
  simtk_hooks_set(h);
  SimtkScreens v;
  v.list_open = [](std::uint8_t, const Ucs2Char* title, const SimtkItemText* items, std::size_t count, std::uint8_t d,
                   std::uint16_t) {
    W.list_title = u(title);
    W.list_items.clear();
    // The texts are copied during the call, so the later checks do not depend on the toolkit's own
    // buffers.
    for (std::size_t i = 0; i < count; ++i) W.list_items.push_back(u(items[i].text));
    W.list_default = d;
    return true;
  };
  v.list_close = [](std::uint8_t) {};
  v.note_show = [](std::uint8_t kind, const Ucs2Char* text) { W.notes.emplace_back(kind, u(text)); };
  v.note_remove = [](std::uint8_t) {};
  v.text_show = [](const Ucs2Char* text, bool) { W.texts.push_back(u(text)); };
  v.input_open = [](const SimtkInputSpec& spec) {
    W.input = spec;
    W.input_prompt = u(spec.prompt);
  };
  // The pointer refers to W.typed itself, so it is good until that string is next changed.
  v.input_text = [] { return reinterpret_cast<const Ucs2Char*>(W.typed.c_str()); };
  v.view_close = [] {};
  // A language text reads "T" and its number.
  v.text_get = [](std::uint16_t id, Ucs2Char* out, std::size_t chars) {
    const std::string s = "T" + std::to_string(id);
    // Cuts the text to chars - 1 characters to leave room for the terminator. Id 1431 gives
    // "T1431", which lets a test name a text without any language table.
    std::size_t i = 0;
    for (; i < s.size() && i + 1 < chars; ++i) out[i] = static_cast<Ucs2Char>(s[i]);
    out[i] = 0;
  };
  simtk_screens_set(v);
}

class Simtk : public ::testing::Test {
 protected:
  // The heap comes first, as some tests allocate event parameters from it. The world is cleared
  // after the toolkit's reset, so nothing recorded during the reset is left in it.
  void SetUp() override {
    PhoneHeapCreate();
    simtk_reset();
    W = World{};
    // Service is on unless a test clears the world again: a new World has every word at 0.
    W.words[SIMTK_WORD_SERVICE] = 1;
    install_world();
  }
  void TearDown() override { simtk_reset(); }

  // A proactive command with the given type, qualifier and objects after the details.
  static Bytes command(std::uint8_t type, std::uint8_t qualifier, const Bytes& objects) {
    // The details object (number 1, type, qualifier), then the device identities, from the SIM to
    // the display. The objects under test follow.
    Bytes b = {0x81, 0x03, 0x01, type, qualifier, 0x82, 0x02, 0x81, 0x02};
    b.insert(b.end(), objects.begin(), objects.end());
    Bytes out = {0xD0};
    // Lengths from 0x80 on take the two-byte form with 0x81 in front.
    if (b.size() >= 0x80) out.push_back(0x81);
    out.push_back(static_cast<std::uint8_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
    return out;
  }
  // True means that the record was taken in, not that the command runs: one answered as busy is
  // also fed this way. A failed assertion here leaves this helper but does not stop the calling
  // test.
  static void feed(const Bytes& b) { ASSERT_TRUE(simtk_command_feed(b.data(), b.size())); }
  // The application the intake started, 0 for none.
  static std::uint16_t started() {
    // Takes the first start recorded, so a test that looks for a later one must clear W.raised
    // before it.
    for (const auto& r : W.raised)
      if (r.code == APPL_START) return static_cast<std::uint16_t>(r.a);
    return 0;
  }
  static std::uint16_t event(std::uint16_t (*handler)(std::uint16_t), std::uint16_t code, std::uintptr_t a = 0,
                             std::uintptr_t c = 0) {
    // A handler gets just the event code as its parameter; the arguments travel in this global. It
    // is cleared first so that nothing stays from the event before. The middle argument is 0
    // throughout.
    UiEventArgs = {};
    UiEventArgs.count = 3;
    UiEventArgs.arg = {a, 0, c};
    return handler(code);
  }
  // Needs at least one answer, so the tests check the count first.
  static const Answer& last() { return W.answers.back(); }
};

const Bytes kAlphaMenu = {0x85, 0x04, 'M', 'e', 'n', 'u'};

TEST_F(Simtk, ScreeningByScreenCallAndBrowser) {
  struct Case {
    const char* what;
    Bytes command;
    std::uint16_t current;
    bool browser, emergency;
    std::uint16_t want_app;  // 0: answered at once
    std::uint8_t result;
    int additional;
  };
  const Bytes text = {0x8D, 0x03, 0x04, 'H', 'i'};
  const Bytes tone = {0x8E, 0x01, 0x01};
  const Bytes address = {0x86, 0x02, 0x81, 0x21};
  // Neighbouring rows differ in little, so that a failure points at one rule: the first two in the
  // current application, the second and third in the qualifier's priority bit. With result 0x20
  // the additional byte gives the cause: 1 for the screen, 2 for a call.
  const std::vector<Case> cases = {
      {"DISPLAY TEXT on idle", command(SIMTK_DISPLAY_TEXT, 0x00, text), APPL_IDLE, false, false, SIMTK_APPL_DISPLAY, 0, 0},
      {"DISPLAY TEXT over another screen", command(SIMTK_DISPLAY_TEXT, 0x00, text), 5, false, false, 0, 0x20, 1},
      {"high-priority DISPLAY TEXT over another screen", command(SIMTK_DISPLAY_TEXT, 0x01, text), 5, false, false,
       SIMTK_APPL_DISPLAY, 0, 0},
      {"DISPLAY TEXT during an emergency call", command(SIMTK_DISPLAY_TEXT, 0x00, text), APPL_IDLE, false, true, 0, 0x20, 2},
      {"PLAY TONE over another screen", command(SIMTK_PLAY_TONE, 0x00, tone), 5, false, false, 0, 0x20, 1},
      {"PLAY TONE in the SIM menu", command(SIMTK_PLAY_TONE, 0x00, tone), SIMTK_APPL_MENU, false, false, SIMTK_APPL_TONE, 0, 0},
      {"PLAY TONE in a browser session", command(SIMTK_PLAY_TONE, 0x00, tone), APPL_IDLE, true, false, 0, 0x20, 1},
      {"SELECT ITEM in a browser session", command(SIMTK_SELECT_ITEM, 0x00, {0x8F, 0x03, 0x01, 'O', 'n'}), 5, true, false,
       SIMTK_APPL_SELECT, 0, 0},
      {"SET UP CALL during an emergency call", command(SIMTK_SETUP_CALL, 0x00, address), APPL_MAIN_MENU, false, true, 0,
       0x20, 2},
      {"SET UP CALL from the main menu", command(SIMTK_SETUP_CALL, 0x00, address), APPL_MAIN_MENU, false, false,
       SIMTK_APPL_CALL, 0, 0},
      {"unknown command type", command(0x40, 0x00, {}), APPL_IDLE, false, false, 0, 0x30, -1},
  };
  for (const auto& c : cases) {
    // The new world leaves the service word at 0, and SET UP CALL from the main menu still has to
    // start: the service is looked at later, when the call's screen is entered.
    simtk_reset();
    W = World{};
    install_world();
    W.current = c.current;
    W.words[SIMTK_WORD_BROWSER] = c.browser ? 1 : 0;
    W.emergency_call = c.emergency;
    feed(c.command);
    EXPECT_EQ(started(), c.want_app) << c.what;
    // Screening has two outcomes. Either the SIM is answered at once and the command let go, or an
    // application is started and the command is kept without an answer until the screen ends.
    if (c.want_app == 0) {
      ASSERT_EQ(W.answers.size(), 1u) << c.what;
      EXPECT_EQ(last().result, c.result) << c.what;
      EXPECT_EQ(last().additional, c.additional) << c.what;
      EXPECT_FALSE(simtk_command_pending()) << c.what;
    } else {
      EXPECT_TRUE(W.answers.empty()) << c.what;
      EXPECT_TRUE(simtk_command_pending()) << c.what;
    }
  }
}

// A fresh toolkit with its service on, some application current and the browser session active.
void browser_world() {
  simtk_reset();
  W = World{};
  W.words[SIMTK_WORD_SERVICE] = 1;
  install_world();
  // The same application over which a plain DISPLAY TEXT is refused in the screening test, so
  // getting through here is due to the browser word.
  W.current = 5;
  W.words[SIMTK_WORD_BROWSER] = 1;
}

// In a browser session DISPLAY TEXT and GET INPUT go to the session (2920 with the type, the
// record and, for GET INPUT, 6017), which starts the toolkit's own screen for that record; the
// command stays the toolkit's meanwhile, so a second one is busy and the session's end
// releases it. A start for another record or screen runs nothing.
TEST_F(Simtk, TheBrowserSessionStartsTheScreenOfTheCommandItWasHanded) {
  const Bytes text = {0x8D, 0x03, 0x04, 'H', 'i'};
  // The prompt "No" in 8-bit coding, then the response length: at least 1 character and at most 4.
  const Bytes input = {0x8D, 0x03, 0x04, 'N', 'o', 0x91, 0x02, 0x01, 0x04};
  struct Case {
    const char* what;
    std::uint8_t type;
    Bytes objects;
    unsigned count;
    std::uintptr_t third;
    std::uint16_t app;
  };
  const std::vector<Case> cases = {
      {"DISPLAY TEXT", SIMTK_DISPLAY_TEXT, text, 2, 0, SIMTK_APPL_DISPLAY},
      {"GET INPUT", SIMTK_GET_INPUT, input, 3, SIMTK_EV_GET_INPUT, SIMTK_APPL_INPUT},
  };
  for (const auto& c : cases) {
    browser_world();
    feed(command(c.type, 0x00, c.objects));
    ASSERT_EQ(W.raised.size(), 1u) << c.what;
    // A copy, since W.raised is cleared below while the record's address is still needed.
    const Raised handed = W.raised[0];
    EXPECT_EQ(handed.code, SIMTK_EV_BROWSER_TAKE) << c.what;
    EXPECT_EQ(handed.count, c.count) << c.what;
    EXPECT_EQ(handed.a, c.type) << c.what;
    // The session is handed the address of the toolkit's own record, which it must give back to
    // start the screen.
    EXPECT_EQ(handed.b, reinterpret_cast<std::uintptr_t>(simtk_current_command())) << c.what;
    EXPECT_EQ(handed.c, c.third) << c.what;
    EXPECT_EQ(started(), 0) << c.what;
    EXPECT_TRUE(W.answers.empty()) << c.what;

    // High priority does not help the second command: while the first one is with the session,
    // even a text that could go over another screen is answered with 0x20.
    feed(command(SIMTK_DISPLAY_TEXT, 0x01, text));
    ASSERT_EQ(W.answers.size(), 1u) << c.what << ": one command at a time";
    EXPECT_EQ(last().result, 0x20) << c.what;

    W.raised.clear();
    // Two starts that must be ignored: the right screen with an address one off the record, then
    // the right address with the other command's screen.
    simtk_browser_start(c.app, handed.b + 1, c.third);
    simtk_browser_start(c.app == SIMTK_APPL_INPUT ? SIMTK_APPL_DISPLAY : SIMTK_APPL_INPUT, handed.b, SIMTK_EV_GET_INPUT);
    EXPECT_EQ(started(), 0) << c.what << ": another record or another screen";
    // Record and screen now both match, so the start goes through, which also shows that the two
    // wrong attempts did no harm to the waiting command.
    simtk_browser_start(c.app, handed.b, c.third);
    EXPECT_EQ(started(), c.app) << c.what;
    ASSERT_FALSE(W.raised.empty());
    EXPECT_EQ(W.raised[0].c, c.third) << c.what << ": GET INPUT's screen is told which command it runs";

    // The session's end releases the record; a late start then finds nothing.
    simtk_session_end();
    EXPECT_FALSE(simtk_command_pending()) << c.what;
    // Drops the start recorded above, which started() would otherwise find again.
    W.raised.clear();
    simtk_browser_start(c.app, handed.b, c.third);
    EXPECT_EQ(started(), 0) << c.what;
  }
}

// A screen handed over by the browser session has the browser draw its page again however
// it ends (2921, once), and only while the session is active.
TEST_F(Simtk, AHandedOverScreenGivesThePageBackWhenItEnds) {
  const Bytes text = {0x8D, 0x03, 0x04, 'H', 'i'};
  const Bytes input = {0x8D, 0x03, 0x04, 'N', 'o', 0x91, 0x02, 0x01, 0x04};
  struct Case {
    const char* what;
    std::uint8_t type, qualifier;
    Bytes objects;
    std::uint16_t (*handler)(std::uint16_t);
    std::uint16_t app;
    std::uintptr_t third;
    std::uint16_t then;  // the event that ends the screen
    std::uint8_t result;
  };
  // Two ways to end each screen, by the user (1400) and by the query's idle time-out (1432). The
  // texts have bit 0x80 set, so they wait for the user and do not close on the note timer.
  const std::vector<Case> cases = {
      {"text cleared", SIMTK_DISPLAY_TEXT, 0x80, text, simtk_display_text_handler, SIMTK_APPL_DISPLAY, 0, 1400,
       SIMTK_OK},
      {"text left idle", SIMTK_DISPLAY_TEXT, 0x80, text, simtk_display_text_handler, SIMTK_APPL_DISPLAY, 0, 1432,
       SIMTK_NO_RESPONSE},
      {"input accepted", SIMTK_GET_INPUT, 0x00, input, simtk_get_input_handler, SIMTK_APPL_INPUT, SIMTK_EV_GET_INPUT,
       1400, SIMTK_OK},
      {"input left idle", SIMTK_GET_INPUT, 0x00, input, simtk_get_input_handler, SIMTK_APPL_INPUT, SIMTK_EV_GET_INPUT,
       1432, SIMTK_NO_RESPONSE},
  };
  for (const auto& c : cases) {
    browser_world();
    // Two digits lie within the 1 to 4 that the command asks for, so accepting them ends the input
    // screen.
    W.typed = u"12";
    feed(command(c.type, c.qualifier, c.objects));
    ASSERT_EQ(W.raised.size(), 1u) << c.what;
    ASSERT_EQ(W.raised[0].code, SIMTK_EV_BROWSER_TAKE) << c.what;
    simtk_browser_start(c.app, W.raised[0].b, c.third);
    ASSERT_EQ(started(), c.app) << c.what;
    // The entry carries the third argument of the start; the input handler serves two commands and
    // learns from it that this is GET INPUT.
    event(c.handler, APPL_ENTER, c.app, c.third);
    // Clears the hand-over and the start, so the count below covers just what the ending raises.
    W.raised.clear();
    EXPECT_EQ(event(c.handler, c.then), APPL_CLOSE_DONE) << c.what;
    ASSERT_EQ(W.answers.size(), 1u) << c.what;
    EXPECT_EQ(last().result, c.result) << c.what;
    // Exactly one: a missing 2921 would leave the browser's page undrawn, and a second would have
    // it drawn twice.
    EXPECT_EQ(std::count_if(W.raised.begin(), W.raised.end(), [](const Raised& r) { return r.code == 2921; }), 1)
        << c.what;
  }
}

TEST_F(Simtk, HostileRecordsAreAnsweredAndReleased) {
  // An alpha length beyond the record, then one beyond the item list, then a bare tag.
  feed({0xD0, 0x0D, 0x81, 0x03, 0x01, 0x21, 0x00, 0x82, 0x02, 0x81, 0x02, 0x8D, 0x40, 0x04, 'x'});
  // The text object claims 64 bytes where two are left. The command details before it read whole,
  // so there is a type to answer with, and the SIM gets an answer and not silence.
  ASSERT_EQ(W.answers.size(), 1u);
  EXPECT_EQ(last().result, SIMTK_INCONSISTENT);
  EXPECT_EQ(last().type, SIMTK_DISPLAY_TEXT);
  // Without the details there is no command to answer: the feed returns false, and the count of
  // answers stays at 1.
  const Bytes no_details = {0xD0, 0x02, 0x82, 0x00};
  EXPECT_FALSE(simtk_command_feed(no_details.data(), no_details.size()));
  EXPECT_EQ(W.answers.size(), 1u);
  EXPECT_FALSE(simtk_command_pending());
}

// While UI word 60 is set only the sending commands and PLAY TONE pass, none of them when the
// user confirms everything; a dismissed soft note ends the session, an accepted one runs it.
TEST_F(Simtk, LockedSoftNote) {
  struct Case {
    const char* what;
    std::uint8_t type;
    // The value of the word that makes the user confirm everything. With 1 even PLAY TONE, which
    // otherwise passes while locked, has to wait for the soft note.
    std::uint16_t confirm;
    bool noted;
    std::uintptr_t answer;
  };
  const Bytes text = {0x8D, 0x03, 0x04, 'H', 'i'};
  const std::vector<Case> cases = {
      {"DISPLAY TEXT, dismissed", SIMTK_DISPLAY_TEXT, 0, true, 2},
      {"DISPLAY TEXT, dismissed by 5", SIMTK_DISPLAY_TEXT, 0, true, 5},
      {"DISPLAY TEXT, accepted", SIMTK_DISPLAY_TEXT, 0, true, 1},
      {"PLAY TONE passes", SIMTK_PLAY_TONE, 0, false, 0},
      {"PLAY TONE while confirming", SIMTK_PLAY_TONE, 1, true, 2},
  };
  for (const auto& c : cases) {
    simtk_reset();
    W = World{};
    install_world();
    std::vector<int> notes;
    // The lambda captures nothing, so it reaches the case's vector through a static pointer. That
    // vector is new in each round, hence the pointer is set again each time.
    static std::vector<int>* seen;
    seen = &notes;
    // Starts from the screens already installed and replaces one member, so the other recorders go
    // on working.
    SimtkScreens v = simtk_screens();
    v.soft_note = [](std::uint8_t kind, std::uint16_t id) { seen->push_back(kind * 10000 + id); };
    simtk_screens_set(v);
    W.words[SIMTK_WORD_LOCKED] = 1;
    W.words[SIMTK_WORD_CONFIRM] = c.confirm;
    feed(command(c.type, 0x00, c.type == SIMTK_DISPLAY_TEXT ? text : Bytes{}));
    if (!c.noted) {
      EXPECT_TRUE(notes.empty()) << c.what;
      EXPECT_EQ(started(), SIMTK_APPL_TONE) << c.what;
      continue;
    }
    // One soft note of kind 36 with text 1338, folded into a single number. The equality also
    // proves that it was shown once, and the command has not started yet.
    EXPECT_EQ(notes, (std::vector<int>{36 * 10000 + 1338})) << c.what;
    EXPECT_EQ(started(), 0) << c.what;
    // The answer comes in by name through the router, as the soft note would send it. Values 2 and
    // 5 both end the session; 1 starts the application that was held back.
    simtk_router_call("simtk_softnote_answer", 0, c.answer, 0);
    if (c.answer == 2 || c.answer == 5) {
      ASSERT_EQ(W.answers.size(), 1u) << c.what;
      EXPECT_EQ(last().result, SIMTK_SESSION_ENDED) << c.what;
    } else {
      EXPECT_EQ(started(), SIMTK_APPL_DISPLAY) << c.what;
    }
  }
}

TEST_F(Simtk, OneCommandAtATime) {
  feed(command(SIMTK_DISPLAY_TEXT, 0x80, {0x8D, 0x03, 0x04, 'H', 'i'}));
  ASSERT_TRUE(simtk_command_pending());
  feed(command(SIMTK_PLAY_TONE, 0x00, {}));
  ASSERT_EQ(W.answers.size(), 1u);
  // The busy answer must carry the second command's type, while the record in hand stays that of
  // the first. Mixing them up would answer a text that is still on the screen.
  EXPECT_EQ(last().type, SIMTK_PLAY_TONE);
  EXPECT_EQ(last().result, SIMTK_BUSY);
  ASSERT_NE(simtk_current_command(), nullptr);
  EXPECT_EQ(simtk_current_command()->type, SIMTK_DISPLAY_TEXT);
  // The session's end releases the running one without an answer.
  simtk_router_call("simtk_command", SIMTK_EV_SESSION_END, 0, 0);
  // The count stays at 1, the busy answer from before: the end of the session frees the command
  // without telling the SIM.
  EXPECT_FALSE(simtk_command_pending());
  EXPECT_EQ(W.answers.size(), 1u);
}

TEST_F(Simtk, DisplayText) {
  struct Case {
    const char* what;
    std::uint8_t qualifier, dcs;
    // A 0 means that the entry alone must bring the answer, as for a coding that cannot be shown.
    std::uint16_t then;  // the event after entry
    std::uintptr_t key;
    std::uint8_t result;
  };
  // Coding 0x25 has the compression bit set, 0x04 is plain 8-bit data. Qualifier bit 0x80 makes
  // the text wait for the user. Without it a timer ends the text well, but with it running out of
  // time means no response.
  const std::vector<Case> cases = {
      {"compressed coding", 0x00, 0x25, 0, 0, SIMTK_BEYOND_CAPABILITY},
      {"note timer", 0x00, 0x04, SIMTK_EV_NOTE_TIMER, 0, SIMTK_OK},
      {"note time-out", 0x00, 0x04, 1433, 0, SIMTK_OK},
      {"a key", 0x00, 0x04, 200, 5, SIMTK_BACKWARD},
      {"user clear: query idle", 0x80, 0x04, 1432, 0, SIMTK_NO_RESPONSE},
      {"user clear: cleared", 0x80, 0x04, 1400, 0, SIMTK_OK},
      {"incoming call", 0x80, 0x04, SIMTK_EV_INCOMING_CALL, 0, SIMTK_BUSY},
      {"leave request", 0x80, 0x04, APPL_LEAVE_REQ, 0, SIMTK_SESSION_ENDED},
  };
  for (const auto& c : cases) {
    simtk_reset();
    W = World{};
    install_world();
    // The length 6 covers the coding byte and the five letters.
    feed(command(SIMTK_DISPLAY_TEXT, c.qualifier, {0x8D, 0x06, c.dcs, 'H', 'e', 'l', 'l', 'o'}));
    ASSERT_EQ(started(), SIMTK_APPL_DISPLAY) << c.what;
    event(simtk_display_text_handler, APPL_ENTER);
    if (c.then != 0) event(simtk_display_text_handler, c.then, c.key);
    ASSERT_EQ(W.answers.size(), 1u) << c.what;
    EXPECT_EQ(last().result, c.result) << c.what;
    if (c.then == SIMTK_EV_INCOMING_CALL) {
      // Busy alone does not say why; the 2 tells the SIM that a call is the cause.
      EXPECT_EQ(last().additional, 2) << c.what;
    }
    if (c.result == SIMTK_OK) {
      // Bit 0x80 sends the text to the read-only view, otherwise it goes to a note. The first
      // entry is looked at, as the wait note lands in the same list. With at() a text that was not
      // shown throws and fails the test.
      EXPECT_EQ(c.qualifier & 0x80 ? W.texts.at(0) : W.notes.at(0).second, u"Hello") << c.what;
      EXPECT_EQ(W.notes.back().first, 52) << c.what << ": the wait note follows";
    }
  }
}

TEST_F(Simtk, DisplayTextBackTimer) {
  feed(command(SIMTK_DISPLAY_TEXT, 0x80, {0x8D, 0x03, 0x04, 'H', 'i'}));
  event(simtk_display_text_handler, APPL_ENTER);
  // This key does not answer by itself. It starts the back timer, and the session ends when that
  // runs out.
  event(simtk_display_text_handler, 200, 26);
  EXPECT_TRUE(W.answers.empty());
  EXPECT_EQ(W.timers.back(), (std::pair<std::uint16_t, std::uint16_t>{SIMTK_TIMER_BACK, 58}));
  event(simtk_display_text_handler, SIMTK_EV_BACK_TIMER);
  ASSERT_EQ(W.answers.size(), 1u);
  EXPECT_EQ(last().result, SIMTK_SESSION_ENDED);
  // A second expiry after the answer does nothing.
  event(simtk_display_text_handler, SIMTK_EV_BACK_TIMER);
  // The first expiry has already answered and let the command go, so the count must not grow.
  EXPECT_EQ(W.answers.size(), 1u);
}

// Runs GET INPUT from the limits in the command to the text in the answer, including lengths that
// cannot be met and typed text that does not suit.
TEST_F(Simtk, GetInput) {
  struct Case {
    const char* what;
    std::uint8_t qualifier, min, max;
    std::u16string typed;
    int result;  // -1: not answered
    Bytes text;
    // The maximum that reaches the input screen after the toolkit's own cut. It is compared just
    // for the rows that open a screen; the two refused on entry have 0.
    std::uint8_t max_taken;
  };
  // Qualifier 0x01 allows the alphabet, 0x03 allows UCS2 and 0x04 hides the input. The cut depends
  // on these: 200 becomes 32 when hidden and 70 in UCS2, and 255 becomes 160 for other text. From
  // "1p2w3" the digits 123 are sent. U+0410 goes out high byte first, as 0x04 0x10.
  const std::vector<Case> cases = {
      {"maximum below minimum", 0x00, 5, 3, u"", SIMTK_INCONSISTENT, {}, 0},
      {"hidden with the alphabet", 0x05, 1, 4, u"", SIMTK_INCONSISTENT, {}, 0},
      {"digits", 0x00, 1, 5, u"12345", SIMTK_OK, {'1', '2', '3', '4', '5'}, 5},
      {"digits without p and w", 0x00, 1, 8, u"1p2w3", SIMTK_OK, {'1', '2', '3'}, 8},
      {"too few digits asks again", 0x00, 5, 5, u"12", -1, {}, 5},
      {"hidden cut to 32", 0x04, 1, 200, u"1234", SIMTK_OK, {'1', '2', '3', '4'}, 32},
      {"UCS2 cut to 70", 0x03, 1, 200, u"\u0410", SIMTK_OK, {0x04, 0x10}, 70},
      {"maximum cut to 160", 0x01, 0, 255, u"ab", SIMTK_OK, {'a', 'b'}, 160},
  };
  for (const auto& c : cases) {
    simtk_reset();
    W = World{};
    install_world();
    W.typed = c.typed;
    feed(command(SIMTK_GET_INPUT, c.qualifier, {0x8D, 0x03, 0x04, 'N', 'o', 0x91, 0x02, c.min, c.max}));
    ASSERT_EQ(started(), SIMTK_APPL_INPUT) << c.what;
    event(simtk_get_input_handler, APPL_ENTER, SIMTK_APPL_INPUT, SIMTK_EV_GET_INPUT);
    // Contradictory limits are answered on entry, before a screen opens, so there is nothing to
    // accept in those rows.
    if (W.answers.empty()) {
      EXPECT_EQ(W.input.max_length, c.max_taken) << c.what;
      EXPECT_EQ(W.input_prompt, u"No") << c.what;
      EXPECT_EQ(W.input.hidden, (c.qualifier & 0x04) != 0) << c.what;
      event(simtk_get_input_handler, 1400);
    }
    // Two digits where five are needed: the user gets a note of kind 2 and can go on typing, and
    // the SIM hears nothing yet.
    if (c.result < 0) {
      EXPECT_TRUE(W.answers.empty()) << c.what;
      EXPECT_EQ(W.notes.back().first, 2) << c.what;
      continue;
    }
    ASSERT_EQ(W.answers.size(), 1u) << c.what;
    EXPECT_EQ(last().result, c.result) << c.what;
    EXPECT_EQ(last().text, c.text) << c.what;
    // A successful hidden input is marked as such for the hook. A refusal is not, even where the
    // qualifier asked for hiding, since it carries no typed text.
    EXPECT_EQ(last().hidden, c.result == SIMTK_OK && (c.qualifier & 0x04) != 0) << c.what;
  }
}

TEST_F(Simtk, GetInkeyAnswersOneCharacter) {
  W.typed = u"7";
  // The text object is empty, and the key is asked for all the same.
  feed(command(SIMTK_GET_INKEY, 0x00, {0x8D, 0x00}));
  // GET INKEY shares its handler with GET INPUT; the last argument selects the one-key form, whose
  // maximum is a single character.
  event(simtk_get_input_handler, APPL_ENTER, SIMTK_APPL_INPUT, SIMTK_EV_GET_INKEY);
  EXPECT_TRUE(W.input.one_key);
  EXPECT_EQ(W.input.max_length, 1);
  event(simtk_get_input_handler, 1400);
  ASSERT_EQ(W.answers.size(), 1u);
  EXPECT_EQ(last().text, (Bytes{'7'}));
}

TEST_F(Simtk, PlayTone) {
  struct Case {
    const char* what;
    Bytes objects;
    int tone;
    std::uint16_t ticks;
  };
  // The duration object holds a unit (0 minutes, 1 seconds, 2 tenths) and a count. A tick is 24 ms
  // and the division drops the rest: 5000 / 24 is 208 and 200 / 24 is 8. A missing duration or an
  // unknown unit such as 7 falls back to 1500 ms, 62 ticks. Without a tone object the tone is the
  // same as for code 9.
  const std::vector<Case> cases = {
      {"code 9 without duration", {0x8E, 0x01, 0x09}, 7, 1500 / 24},
      {"dial tone for 5 s", {0x8E, 0x01, 0x01, 0x84, 0x02, 0x01, 0x05}, 57, 5000 / 24},
      {"busy for 2 tenths", {0x8E, 0x01, 0x02, 0x84, 0x02, 0x02, 0x02}, 47, 200 / 24},
      {"unit out of range", {0x8E, 0x01, 0x10, 0x84, 0x02, 0x07, 0x05}, 12, 1500 / 24},
      {"no tone object", {}, 7, 1500 / 24},
  };
  for (const auto& c : cases) {
    simtk_reset();
    W = World{};
    install_world();
    feed(command(SIMTK_PLAY_TONE, 0x00, c.objects));
    event(simtk_play_tone_handler, APPL_ENTER);
    ASSERT_EQ(W.tones.size(), 1u) << c.what;
    EXPECT_EQ(W.tones[0], c.tone) << c.what;
    EXPECT_EQ(W.timers.back(), (std::pair<std::uint16_t, std::uint16_t>{SIMTK_TIMER_TONE, c.ticks})) << c.what;
    // The expiry of the tone's timer is what completes the command; starting the tone has not
    // answered it.
    event(simtk_play_tone_handler, SIMTK_EV_TONE_TIMER);
    ASSERT_EQ(W.answers.size(), 1u) << c.what;
    EXPECT_EQ(last().result, SIMTK_OK) << c.what;
  }
}

TEST_F(Simtk, SetUpCallRedialAndConfirmation) {
  struct Case {
    const char* what;
    std::uint8_t qualifier, unit, value;
    int attempts;
  };
  // The duration limits the redialling, and the toolkit turns it into a number of attempts: 300 ms
  // gives 1, 5 s and 10 s both give 2, one minute gives 10. With qualifier 0 the duration is
  // ignored and the number is 0.
  const std::vector<Case> cases = {
      {"no redial", 0, 0, 1, 0}, {"300 ms", 1, 2, 3, 1}, {"5 s", 1, 1, 5, 2}, {"10 s", 1, 1, 10, 2},
      {"one minute", 1, 0, 1, 10},
  };
  for (const auto& c : cases) {
    simtk_reset();
    W = World{};
    W.words[SIMTK_WORD_SERVICE] = 1;
    install_world();
    feed(command(SIMTK_SETUP_CALL, c.qualifier,
                 {0x85, 0x04, 'C', 'a', 'l', 'l', 0x86, 0x03, 0x81, 0x21, 0xF3, 0x84, 0x02, c.unit, c.value}));
    ASSERT_EQ(started(), SIMTK_APPL_CALL) << c.what;
    // Handled and not closed: the screen stays up with the confirmation until the user decides.
    EXPECT_EQ(event(simtk_setup_call_handler, APPL_ENTER), APPL_HANDLED) << c.what;
    ASSERT_EQ(W.texts.size(), 1u) << c.what;
    EXPECT_EQ(W.texts[0], u"Call") << c.what << ": the confirmation text";
    EXPECT_TRUE(W.calls.empty()) << c.what << ": nothing dialled before the user accepts";
    event(simtk_setup_call_handler, 1400);
    ASSERT_EQ(W.calls.size(), 1u) << c.what;
    EXPECT_EQ(W.calls[0].first, "123") << c.what;
    EXPECT_EQ(W.calls[0].second, c.attempts) << c.what;
    // Step 2 marks a call that is with the call module. It goes back to 0 once the command is
    // answered.
    EXPECT_EQ(W.words[SIMTK_WORD_CALL_STEP], 2) << c.what;
    EXPECT_TRUE(W.answers.empty()) << c.what << ": the call module answers";
    EXPECT_EQ(simtk_redial_active(), c.attempts > 0) << c.what;
  }
  // The redial period runs out while the call still waits: 0x21, and the call module's late
  // answer is not sent a second time.
  event(simtk_setup_call_handler, SIMTK_EV_REDIAL_TIMER);
  // Goes on from the loop's last row, whose call is still waiting with redial active. A row
  // without redial put at the end would take that state away.
  ASSERT_EQ(W.answers.size(), 1u);
  EXPECT_EQ(last().result, SIMTK_NETWORK_BUSY);
  EXPECT_EQ(W.words[SIMTK_WORD_CALL_STEP], 0);
  // The command was answered when the redial period ran out, so this one must be dropped; the SIM
  // expects one response to a command.
  simtk_setup_call_answer(SIMTK_OK);
  EXPECT_EQ(W.answers.size(), 1u);
  // A call that connects is answered by the call module through the toolkit.
  feed(command(SIMTK_SETUP_CALL, 0x00, {0x86, 0x02, 0x81, 0x21}));
  event(simtk_setup_call_handler, APPL_ENTER);
  event(simtk_setup_call_handler, 1400);
  EXPECT_EQ(W.answers.size(), 1u);
  // Accepting brought no answer of its own. The result arrives through this call, which also
  // releases the command.
  simtk_setup_call_answer(SIMTK_OK);
  ASSERT_EQ(W.answers.size(), 2u);
  EXPECT_EQ(last().result, SIMTK_OK);
  EXPECT_FALSE(simtk_command_pending());
}

TEST_F(Simtk, SetUpCallWithoutServiceAndRefusals) {
  struct Case {
    const char* what;
    Bytes address;
    std::uint16_t service;
    std::uint16_t then;
    int result;  // -1: dialled
    int additional;
  };
  // The emergency row has no second event: 112 is dialled on entry, without service and without
  // asking the user. The long address has 16 digit octets with a filler in the last, 31 digits,
  // and is refused before anything is shown or dialled. Additional value 4 stands for no service.
  const std::vector<Case> cases = {
      {"no service", {0x86, 0x02, 0x81, 0x21}, 0, 0, 0x20, 4},
      {"emergency without service", {0x86, 0x03, 0x81, 0x11, 0xF2}, 0, 0, -1, 0},
      {"31 digits", {0x86, 0x11, 0x81, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0xF1}, 1, 0,
       SIMTK_INCONSISTENT, -1},
      {"user refuses", {0x86, 0x02, 0x81, 0x21}, 1, APPL_BACK, SIMTK_USER_REJECTED, -1},
      {"incoming call", {0x86, 0x02, 0x81, 0x21}, 1, SIMTK_EV_INCOMING_CALL, 0x20, 2},
  };
  for (const auto& c : cases) {
    simtk_reset();
    W = World{};
    W.words[SIMTK_WORD_SERVICE] = c.service;
    install_world();
    feed(command(SIMTK_SETUP_CALL, 0x00, c.address));
    event(simtk_setup_call_handler, APPL_ENTER);
    if (c.then != 0) event(simtk_setup_call_handler, c.then);
    if (c.result < 0) {
      ASSERT_EQ(W.calls.size(), 1u) << c.what;
      EXPECT_EQ(W.calls[0].first, "112") << c.what;
      continue;
    }
    ASSERT_EQ(W.answers.size(), 1u) << c.what;
    EXPECT_EQ(last().result, c.result) << c.what;
    EXPECT_EQ(last().additional, c.additional) << c.what;
    // Whatever the reason for the refusal, nothing may have been dialled by then.
    EXPECT_TRUE(W.calls.empty()) << c.what;
  }
}

// Neighbours not built: the SIM hears that the handset cannot do it, and nothing waits.
TEST_F(Simtk, MissingNeighboursAnswerBeyondCapability) {
  // Removes the neighbours from the hooks already installed; the other recorders stay. The toolkit
  // has to test these members before it calls them.
  simtk_hooks().call_setup = nullptr;
  simtk_hooks().ss_send = nullptr;
  simtk_hooks().sms_send = nullptr;
  // Asks for redial on purpose, so that the checks below can show that neither the redial nor the
  // call step is left on after the failure.
  feed(command(SIMTK_SETUP_CALL, 0x01, {0x86, 0x02, 0x81, 0x21, 0x84, 0x02, 0x01, 0x05}));
  event(simtk_setup_call_handler, APPL_ENTER);
  event(simtk_setup_call_handler, 1400);
  ASSERT_EQ(W.answers.size(), 1u);
  EXPECT_EQ(last().result, SIMTK_BEYOND_CAPABILITY);
  EXPECT_FALSE(simtk_redial_active());
  EXPECT_EQ(W.words[SIMTK_WORD_CALL_STEP], 0);
  // A submit without a service centre. The answer must come on acceptance even so, with no wait
  // for a centre that could not be used.
  feed(command(SIMTK_SEND_SMS, 0x00, {0x8B, 0x09, 0x01, 0x00, 0x01, 0x81, 0x01, 0x00, 0x00, 0x01, 0x41}));
  
  event(simtk_send_sms_handler, APPL_ENTER);
  event(simtk_send_sms_handler, 1400);
  ASSERT_EQ(W.answers.size(), 2u);
  EXPECT_EQ(last().type, SIMTK_SEND_SMS);
  EXPECT_EQ(last().result, SIMTK_BEYOND_CAPABILITY);
  feed(command(SIMTK_SEND_SS, 0x00, {0x89, 0x02, 0x81, 0xAA}));
  event(simtk_send_ss_handler, APPL_ENTER);
  event(simtk_send_ss_handler, 1400);
  ASSERT_EQ(W.answers.size(), 3u);
  EXPECT_EQ(last().result, SIMTK_BEYOND_CAPABILITY);
  // Three commands in a row were fed without a reset, which works just because each one was
  // released when it was answered.
  EXPECT_FALSE(simtk_command_pending());
}

TEST_F(Simtk, SendSsAndUssd) {
  // SEND SS: the string with '+' goes to the SS module; its answer reaches the SIM once.
  feed(command(SIMTK_SEND_SS, 0x00, {0x85, 0x02, 'F', 'w', 0x89, 0x06, 0x91, 0xAA, 0x12, 0x1A, 0x32, 0xFB}));
  ASSERT_EQ(started(), SIMTK_APPL_SS);
  event(simtk_send_ss_handler, APPL_ENTER);
  EXPECT_EQ(W.notes.at(0), (std::pair<int, std::u16string>{80, u"Fw"}));
  // The handler raises the accept event itself on entry. The recording hook does not deliver it,
  // so the test passes it on by hand.
  ASSERT_EQ(W.raised.back().code, 1400);
  event(simtk_send_ss_handler, 1400);
  // The octets AA 12 1A 32 FB read **21*123# with the digits swapped. The international type 0x91
  // puts the '+' in front of the number inside the string, not in front of the service code.
  ASSERT_EQ(W.ss, (std::vector<std::string>{"**21*+123#"}));
  EXPECT_EQ(simtk_ss_owner(), SIMTK_OWNER_SS);
  const std::uint8_t network[] = {0x02, 0x12};
  // Of the two network bytes the second, 0x12, becomes the additional information. The plain
  // answer after it comes too late and must not reach the SIM, which is what the owner state is
  // for.
  simtk_ss_error_answer(52, network, 2);
  simtk_ss_answer(0, network, 1);
  ASSERT_EQ(W.answers.size(), 1u);
  EXPECT_EQ(last().result, SIMTK_SS_ERROR);
  EXPECT_EQ(last().additional, 0x12);
  EXPECT_EQ(simtk_ss_owner(), SIMTK_OWNER_ANSWERED);

  // SEND USSD: an incoming call answers 0x20 with 2.
  W = World{};
  install_world();
  // There has been no toolkit reset, so this starts just because the SS command above was let go
  // with its answer.
  feed(command(SIMTK_SEND_USSD, 0x00, {0x8A, 0x04, 0x0F, 0xAA, 0x58, 0x0C}));
  ASSERT_EQ(started(), SIMTK_APPL_USSD);
  event(simtk_send_ussd_handler, APPL_ENTER);
  event(simtk_send_ussd_handler, SIMTK_EV_INCOMING_CALL);
  ASSERT_EQ(W.answers.size(), 1u);
  EXPECT_EQ(last().result, SIMTK_BUSY);
  EXPECT_EQ(last().additional, 2);

  // A USSD refused by call control answers 0x25; one let through goes to the SS module.
  for (bool refuses : {true, false}) {
    // The flag is set after the hooks are installed but before the command is fed; the hook reads
    // it when the user accepts.
    W = World{};
    install_world();
    W.call_control_refuses = refuses;
    feed(command(SIMTK_SEND_USSD, 0x00, {0x8A, 0x04, 0x0F, 0xAA, 0x58, 0x0C}));
    event(simtk_send_ussd_handler, APPL_ENTER);
    event(simtk_send_ussd_handler, 1400);
    if (refuses) {
      ASSERT_EQ(W.answers.size(), 1u);
      EXPECT_EQ(last().result, SIMTK_CONTROL_REFUSED);
    } else {
      EXPECT_TRUE(W.answers.empty());
      // The data without the coding byte 0x0F that stood in front of it, still packed as the SIM
      // gave it.
      EXPECT_EQ(W.ussd, (std::vector<Bytes>{{0xAA, 0x58, 0x0C}}));
      const std::uint8_t text[] = {'O', 'K'};
      // The network's text comes back through the same entry as an SS result, and for USSD it is
      // passed on to the SIM.
      simtk_ss_answer(1, text, 2);
      ASSERT_EQ(W.answers.size(), 1u);
      EXPECT_EQ(last().result, SIMTK_OK);
      EXPECT_EQ(last().text, (Bytes{'O', 'K'}));
    }
  }
}

TEST_F(Simtk, SetUpMenuAndSelection) {
  // Two items: the menu lists them with its title, at the default item.
  feed(command(SIMTK_SETUP_MENU, 0x00,
               {0x85, 0x04, 'M', 'e', 'n', 'u', 0x8F, 0x03, 0x05, 'O', 'n', 0x8F, 0x04, 0x09, 'T', 'w', 'o', 0x90, 0x01,
                0x09}));
  // SET UP MENU finishes during the feed: its status is reported through a hook of its own and no
  // command is left pending, though the menu itself stays for later.
  EXPECT_EQ(W.setup_menu_status, 1);
  ASSERT_TRUE(simtk_menu_present());
  EXPECT_EQ(u(simtk_menu_title()), u"Menu");
  EXPECT_FALSE(simtk_command_pending());
  EXPECT_EQ(event(simtk_menu_handler, APPL_ENTER), APPL_HANDLED);
  EXPECT_EQ(W.list_title, u"Menu");
  EXPECT_EQ(W.list_items, (std::vector<std::u16string>{u"On", u"Two"}));
  // The command names the default by its identifier 9, but the list is given a position: the
  // second item, index 1.
  EXPECT_EQ(W.list_default, 1);
  event(simtk_menu_handler, SIMTK_EV_ITEM, 9);
  // The selection carries the item's identifier, not its position, because that is what the SIM
  // knows it by. The wait note follows it.
  EXPECT_EQ(W.selections, (std::vector<std::pair<int, bool>>{{9, false}}));
  EXPECT_EQ(W.notes.back().first, 52);

  // One item named like the menu: chosen at once, no list.
  W = World{};
  install_world();
  feed(command(SIMTK_SETUP_MENU, 0x00, {0x85, 0x04, 'M', 'e', 'n', 'u', 0x8F, 0x05, 0x07, 'M', 'e', 'n', 'u'}));
  // A list with one entry that repeats its title would offer no choice. The item is selected with
  // its identifier 7, and the application closes as done.
  EXPECT_EQ(event(simtk_menu_handler, APPL_ENTER), APPL_CLOSE_DONE);
  EXPECT_TRUE(W.list_items.empty());
  EXPECT_EQ(W.selections, (std::vector<std::pair<int, bool>>{{7, false}}));

  // A menu without items takes it away; the menu application then closes at once.
  feed(command(SIMTK_SETUP_MENU, 0x00, {0x85, 0x00, 0x8F, 0x00}));
  EXPECT_FALSE(simtk_menu_present());
  // With no menu left the application steps back and does not close as done, since the user has
  // chosen nothing.
  EXPECT_EQ(event(simtk_menu_handler, APPL_ENTER), APPL_CLOSE_BACKSTEP);
}

TEST_F(Simtk, SelectItem) {
  // Title "Pic", then two items: identifier 1 with "A" and identifier 2 with "B".
  const Bytes objects = {0x85, 0x03, 'P', 'i', 'c', 0x8F, 0x02, 0x01, 'A', 0x8F, 0x02, 0x02, 'B'};
  struct Case {
    const char* what;
    std::uint8_t qualifier;
    std::uint16_t then;
    std::uintptr_t a;
    std::uint8_t result;
    int item;
  };
  const std::vector<Case> cases = {
      {"chosen", 0x00, SIMTK_EV_ITEM, 2, SIMTK_OK, 2},
      {"chosen where help is offered", 0x80, SIMTK_EV_ITEM, 1, SIMTK_OK, 1},

      {"incoming call", 0x00, SIMTK_EV_INCOMING_CALL, 0, SIMTK_BUSY, -1},
  };
  for (const auto& c : cases) {
    simtk_reset();
    W = World{};
    install_world();
    W.words[SIMTK_WORD_HIGHLIGHT] = 2;
    feed(command(SIMTK_SELECT_ITEM, c.qualifier, objects));
    ASSERT_EQ(started(), SIMTK_APPL_SELECT) << c.what;
    event(simtk_select_item_handler, APPL_ENTER);
    EXPECT_EQ(W.list_title, u"Pic") << c.what;
    // The light timer's expiry (1445) after a key is no help request, even where help is offered.
    event(simtk_select_item_handler, 1445);
    // Still unanswered, so the list stays open and the event of the row can be tried on the same
    // command.
    EXPECT_TRUE(W.answers.empty()) << c.what;
    event(simtk_select_item_handler, c.then, c.a);
    ASSERT_EQ(W.answers.size(), 1u) << c.what;
    EXPECT_EQ(last().result, c.result) << c.what;
    // An interrupted selection must not name an item, or the SIM could take it for a choice; -1
    // stands for none.
    EXPECT_EQ(last().item, c.item) << c.what;
  }
}

const Bytes kSmsCentre = {0x86, 0x03, 0x91, 0x21, 0x43};

TEST_F(Simtk, SendSmsHandsOnlySubmitsToTheServer) {
  Bytes submit = {0x8B, 0x09, 0x01, 0x00, 0x01, 0x81, 0x01, 0x00, 0x04, 0x01, 0x41};
  // The address object goes in front of the TPDU object, so the command brings its own centre and
  // the default set is not needed.
  submit.insert(submit.begin(), kSmsCentre.begin(), kSmsCentre.end());
  // The low bits of 0x02 mark a command and not a submit, which the toolkit has to notice before
  // it hands anything to the server.
  const Bytes sms_command = {0x8B, 0x09, 0x02, 0x00, 0x00, 0x01, 0x00, 0x01, 0x81, 0x01, 0x00};
  struct Case {
    const char* what;
    std::uint8_t qualifier;
    Bytes tpdu;
    bool refuses;
    int result;  // -1: handed to the server, which answers the SIM
  };
  const std::vector<Case> cases = {
      {"a submit with packing", 0x01, submit, false, -1},
      {"a submit as it stands", 0x00, submit, false, -1},
      {"an SMS-COMMAND", 0x00, sms_command, false, SIMTK_BEYOND_CAPABILITY},
      {"the server refuses", 0x00, submit, true, SIMTK_SMS_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Just the world is renewed, not the toolkit: every row must release its command, or the next
    // one would be answered as busy.
    W = World{};
    install_world();
    W.sms_refuses = c.refuses;
    feed(command(SIMTK_SEND_SMS, c.qualifier, c.tpdu));
    ASSERT_EQ(started(), SIMTK_APPL_SMS);
    event(simtk_send_sms_handler, APPL_ENTER);
    event(simtk_send_sms_handler, 1400);
    // Released in the successful rows as well: once the server has the message the toolkit no
    // longer holds the command, although the SIM has not been answered yet.
    EXPECT_FALSE(simtk_command_pending());
    if (c.result < 0) {
      EXPECT_TRUE(W.answers.empty());
      EXPECT_EQ(W.sms, (std::vector<bool>{c.qualifier == 0x01}));
      EXPECT_EQ(W.sms_centres, (std::vector<Bytes>{{0x91, 0x21, 0x43}})) << "the command's own centre";
      EXPECT_NE(std::find(W.timers.begin(), W.timers.end(), std::make_pair(SIMTK_TIMER_SMS, SIMTK_SMS_TICKS)),
                W.timers.end());
    } else {
      ASSERT_EQ(W.answers.size(), 1u);
      EXPECT_EQ(last().result, c.result);
      // Nothing recorded in either failing row: the SMS-COMMAND is stopped before the server, and
      // the refusing hook returns before it records.
      EXPECT_TRUE(W.sms.empty());
    }
  }
}

// Without a centre in the command the default set's is taken; without one there the user is
// asked, and a bad number is asked for again.
TEST_F(Simtk, SendSmsWithoutACentreTakesTheDefaultOrAsks) {
  const Bytes submit = {0x8B, 0x09, 0x01, 0x00, 0x01, 0x81, 0x01, 0x00, 0x04, 0x01, 0x41};
  // Builds the parameter set that event 3110 brings, with the centre at offset 17 as {octets,
  // type, digits}. The block comes from the phone's heap and is not freed here: it goes to the
  // handler with the event.
  auto params = [](const Bytes& centre) {
    auto* r = static_cast<std::uint8_t*>(os_mem_alloc(46));
    // Cleared first, so an empty centre leaves a length of 0, which means that the set has none.
    std::fill_n(r, 46, 0);
    r[0] = 1;
    std::copy(centre.begin(), centre.end(), r + 17);
    return reinterpret_cast<std::uintptr_t>(r);
  };
  struct Case {
    const char* what;
    Bytes centre;                    // in the default set; empty: the set has none
    bool read_fails;                 // 3109 in place of the set
    std::vector<std::u16string> typed;  // the user's numbers, in turn
    std::vector<std::u16string> notes;  // the notes they give
    Bytes sent;                      // the centre sent with, {type, digits}
  };
  // A stored centre is sent without its length byte. For a typed number the '+' selects type 0x91
  // and its absence 0x81, and an odd count gets a filler: "+35840" gives 53 48 F0. A set of {0x01,
  // 0x81} has a type but no digits, so it counts as none. An empty entry and a lone '+' give
  // different notes.
  const std::vector<Case> cases = {
      {"the default set's centre", {0x04, 0x91, 0x44, 0x97, 0x00}, false, {}, {}, {0x91, 0x44, 0x97, 0x00}},
      {"a set without one: the user's", {}, false, {u"+35840"}, {}, {0x91, 0x53, 0x48, 0xF0}},
      {"a set that cannot be read", {}, true, {u"5550"}, {}, {0x81, 0x55, 0x05}},
      {"empty, then bad, then good", {0x01, 0x81}, false, {u"", u"+", u"12"}, {u"T1107", u"T944"}, {0x81, 0x21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    W = World{};
    install_world();
    feed(command(SIMTK_SEND_SMS, 0x00, submit));
    ASSERT_EQ(started(), SIMTK_APPL_SMS);
    event(simtk_send_sms_handler, APPL_ENTER);
    event(simtk_send_sms_handler, 1400);
    // The message is held back on acceptance while the default set is fetched; the answer arrives
    // later as 3110, or as 3109 when it cannot be read.
    ASSERT_EQ(W.raised.back().code, 5223) << "the SMS server is asked for the default set";
    EXPECT_EQ(W.raised.back().a, std::uintptr_t{'f'});
    if (c.read_fails)
      event(simtk_send_sms_handler, 3109, 3);
    else
      event(simtk_send_sms_handler, 3110, params(c.centre));
    // Each pass starts with the number query open, so after a bad number the prompt has to be up
    // again. The row whose set has a centre skips this loop, as the user is not asked.
    for (const auto& number : c.typed) {
      EXPECT_EQ(W.input_prompt, u"T1431");
      ASSERT_TRUE(W.sms.empty()) << "nothing sent before a good number";
      W.typed = number;
      event(simtk_send_sms_handler, 1400);
    }
    std::vector<std::u16string> notes;
    for (const auto& n : W.notes)
      if (n.first == 2) notes.push_back(n.second);
    // Just the notes of kind 2, the complaints about the number, are compared; notes of other
    // kinds do not count here.
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(W.sms_centres, (std::vector<Bytes>{c.sent}));
    EXPECT_FALSE(simtk_command_pending());
  }
  // Backing out of the number answers the SIM, and a late set is let go.
  W = World{};
  install_world();
  feed(command(SIMTK_SEND_SMS, 0x00, submit));
  event(simtk_send_sms_handler, APPL_ENTER);
  event(simtk_send_sms_handler, 1400);
  // A set without a centre brings the user to the number query, which is where the back key is
  // pressed.
  event(simtk_send_sms_handler, 3110, params({}));
  event(simtk_send_sms_handler, APPL_BACK);
  ASSERT_EQ(W.answers.size(), 1u);
  EXPECT_EQ(last().result, SIMTK_BACKWARD);
  // This set does hold a usable centre. The command is already answered, so sending now would put
  // out a message that the user backed out of.
  event(simtk_send_sms_handler, 3110, params({0x02, 0x81, 0x21}));
  EXPECT_TRUE(W.sms.empty());
}

}  // namespace
