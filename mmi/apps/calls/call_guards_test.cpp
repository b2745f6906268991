// SEND and END through the handset's rule table with the calls' guards in place: what the
// key becomes for each screen, call state and typed text, and the END guard's releases.
#include "mmi/apps/calls/call_guards.h"

#include "mmi/apps/calls/call_events.h"
#include "mmi/apps/calls/call_requests.h"
#include "mmi/apps/calls/call_test_fixture.h"
#include "mmi/apps/calls/calls_install.h"
#include "mmi/apps/calls/dial_strings.h"
#include "mmi/apps/idle_screen.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/lib/ui_key_events.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t KEY_SEND = 14, KEY_END = 15;
constexpr std::uint8_t G_QUERY_FILL = 246;

// Read by the fdn_count and fdn_number hooks at each call, so a test can change the list without
// setting the hooks again.
std::vector<std::string> g_fdn;  // the fixed-dialling entries
bool g_emergency_112 = true;

// Runs keys through the real hook and rule table, with the dialler's outside lookups replaced by
// small fakes. Every test starts with an empty dialler, no idle digits and an empty event ring.
class CallKeysTest : public CallListTest {
 protected:
  void SetUp() override {
    CallListTest::SetUp();
    Dial = DialState{};
    idle_digits.fill(0);
    UiEventArgs = {};
    // Events left in the ring by earlier work would otherwise carry over into this test.
    drain();
    g_fdn.clear();
    DialHooks h;
    h.emergency_number = [](const char* n) { return g_emergency_112 && std::strcmp(n, "112") == 0; };
    // Location 5 is the one typed location.
    h.location_parse = [](const char* t) -> std::uint8_t {
      // Zero means the location was found, so "5" and "5#" succeed while "7#" gives PB_NO_LOCATION
      // and ends up as a network string.
      return std::strcmp(t, "5#") == 0 || std::strcmp(t, "5") == 0 ? 0 : PB_NO_LOCATION;
    };
    h.fdn_count = [] { return g_fdn.size(); };
    h.fdn_number = [](std::size_t i, char* out, std::size_t cap) {
      std::strncpy(out, g_fdn[i].c_str(), cap - 1);
      return true;
    };
    dial_hooks_set(h);
    call_event_hooks_set(CallEventHooks{});
    // The guards go in after the dialler hooks, so no guard can be evaluated against hooks of an
    // earlier test.
    calls_guards_install();
    // The idle query's fill state, as the query editor answers it.
    ui_rule_guard_set(G_QUERY_FILL, [] { return std::uint16_t(idle_digits[0] != 0 ? 2 : 1); });
  }
  // Undoes SetUp: the guard table and the dialler hooks are global, and would otherwise leak into
  // tests of other fixtures.
  void TearDown() override {
    calls_guards_remove();
    ui_rule_guard_set(G_QUERY_FILL, nullptr);
    dial_hooks_set(DialHooks{});
    drain();
    CallListTest::TearDown();
  }
  // Takes events off the ring and discards them until it reports empty; none of them is
  // dispatched.
  static void drain() {
    while (ui_event_ring_next() != UI_QUEUE_EMPTY) {
    }
  }
  static void type(const char* text) {
    // Clearing first supplies the terminator and removes the tail of a longer earlier text: "5"
    // after "0401" must not read as "5401".
    idle_digits.fill(0);
    std::memcpy(idle_digits.data(), text, std::strlen(text));
  }
  // A key message through the hook in front of the rules, then the rules.
  static std::uint16_t press(std::uint8_t key) {
    UiEventArgs = {};
    UiEventArgs.count = 1;
    UiEventArgs.arg[0] = key;
    const std::uint16_t code = calls_send_key_hook(UI_KEY_DOWN);
    // A consumed key never reaches the rules, so UI_EVENT_NONE here means the hook itself handled
    // it.
    return code == UI_EVENT_NONE ? code : ui_rules_run(code);
  }
};

// Each row sets the screen, call state, fixed dialling and typed text, presses one key and checks
// the event code that comes out. A result of 200 means that no row turned the key into a call
// event.
TEST_F(CallKeysTest, KeysBecomeTheirCallEvents) {
  struct Case {
    const char* what;
    std::uint16_t application;
    std::uint16_t word66;  // the call state word
    bool fdn_on;
    bool last_number;
    const char* typed;
    std::uint8_t key;
    std::uint16_t want;
    std::uintptr_t want_arg1;  // checked when want is 2606, 3000 or 550
  };
  const Case cases[] = {
      {"a number dials as typed", 1, 0, false, false, "0401112222", KEY_SEND, 2606, 2},
      {"a digit and # is a network string", 1, 0, false, false, "*#21#", KEY_SEND, 3000, 0},
      {"two digits in idle are a network string", 1, 0, false, false, "22", KEY_SEND, 3000, 0},
      {"two digits beginning with 1 are a number", 1, 0, false, false, "12", KEY_SEND, 2606, 2},
      {"a post-dial number dials", 1, 0, false, false, "0401p12", KEY_SEND, 2606, 2},
      {"a location goes to the request", 1, 0, false, false, "5#", KEY_SEND, 2606, 2},
      {"a location not there is a network string", 1, 0, false, false, "7#", KEY_SEND, 3000, 0},
      // The request sends the stored number round again, and fixed dialling judges that.
      {"fixed dialling leaves a location to the request", 1, 0, true, false, "5", KEY_SEND, 2606, 2},
      {"nothing typed, a last number: the dialled list", 1, 0, false, true, "", KEY_SEND, 640, 0},
      {"nothing typed, no last number: the key goes on", 1, 0, false, false, "", KEY_SEND, 200, 0},
      {"fixed dialling keeps a number out", 1, 0, true, false, "0298", KEY_SEND, 550, 0},
      {"fixed dialling lets a listed prefix in", 1, 0, true, false, "0198", KEY_SEND, 2606, 2},
      {"fixed dialling lets an emergency number in", 1, 0, true, false, "112", KEY_SEND, 2606, 2},
      {"fixed dialling leaves network strings alone", 1, 0, true, false, "*#21#", KEY_SEND, 3000, 0},
      {"SEND answers the incoming call", 89, 0, false, false, "", KEY_SEND, 2625, 0},
      {"END rejects the incoming call", 89, 0, false, false, "", KEY_END, 2673, 0},
      {"END while a call is set up ends the calls", 7, 3, false, false, "", KEY_END, 2605, 0},
      {"END in idle during a call ends the calls", 1, 1, false, false, "", KEY_END, 2605, 0},
      {"END without calls goes on", 1, 0, false, false, "0401", KEY_END, 200, 0},
      {"SEND elsewhere goes on", 2, 0, false, false, "0401", KEY_SEND, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The words are cleared before the row's own are set, so a value from the previous row cannot
    // select a rule.
    UiWords.fill(0);
    Dial = DialState{};
    ui_word(76) = c.application;
    ui_word(66) = c.word66;
    ui_word(127) = c.fdn_on ? 1 : 0;
    // The entry "01?" admits "0198" as a prefix match, while "0298" is refused with 550. "112"
    // also passes, though it matches no entry, because the emergency hook accepts it.
    g_fdn = {"01?"};
    Dial.last_number_exists = c.last_number;
    type(c.typed);
    EXPECT_EQ(press(c.key), c.want);
    // For 2606 the first argument is expected to be 2; for 3000 it is 0, so the event carries no
    // string of its own.
    if (c.want == 2606 || c.want == 3000) {
      EXPECT_EQ(UiEventArgs.arg[0], c.want_arg1);
    }
    if (c.want == 550) {
      // The refusal carries its note as a pointer in the second argument. The text number follows
      // the kind byte, high byte first, so 197 is stored as 0, 197.
      const auto* note = reinterpret_cast<const std::uint8_t*>(UiEventArgs.arg[1]);
      ASSERT_NE(note, nullptr);
      EXPECT_EQ(note[0], 4) << "a text reference";
      EXPECT_EQ(note[1] << 8 | note[2], 197) << "Not allowed";
    }
    // Holds for refused numbers and empty text too: the hook copies the digits before the rules
    // decide anything.
    if (c.application == 1 && c.key == KEY_SEND) {
      EXPECT_STREQ(Dial.buffer.data(), c.typed) << "the typed digits are dialled";
    }
    drain();
  }
}

// Checks both outcomes of SEND with an active and a held call: a recognised string is consumed by
// the hook, and a full number goes on to the rules as a new call.
TEST_F(CallKeysTest, SendDuringCallsCarriesOutTheSendStringFirst) {
  const std::uint8_t active = open_call(CALL_ACTIVE);
  const std::uint8_t held = open_call(CALL_HELD);
  ASSERT_EQ(Calls.current, active);
  ASSERT_EQ(Calls.held, held);
  ui_word(76) = 1;
  type("2");
  EXPECT_EQ(press(KEY_SEND), UI_EVENT_NONE) << "2 SEND swaps and ends there";
  EXPECT_EQ(g_effects.times(CALL_EVENT_OPERATION, CALL_OP_SWAP), 1) << "one swap";

  // Forgets the swap just counted, so the second key press starts from clean records.
  g_effects = CallEffects{};
  type("0401112222");
  EXPECT_EQ(press(KEY_SEND), 2606) << "a number is a new call";
  EXPECT_STREQ(Dial.buffer.data(), "0401112222");
}

// Builds a call list per row, runs event 2605 through the rules and compares the release
// operations with the expected ones. The guard also has to let the event continue.
TEST_F(CallKeysTest, EndReleasesWhatTheCallsHold) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> states;
    std::uint8_t disconnecting_cause;
    std::vector<std::uintptr_t> want_ops;  // (2762 code, its first argument) pairs
    bool terminate;                        // 5410 for the disconnecting call
  };
  const Case cases[] = {
      {"the active call", {CALL_ACTIVE}, 0, {CALL_OP_RELEASE_ACTIVE, 1}, false},
      {"the active one before the held", {CALL_ACTIVE, CALL_HELD}, 0, {CALL_OP_RELEASE_ACTIVE, 1}, false},
      {"a held call alone", {CALL_HELD}, 0, {CALL_OP_RELEASE_ONE, 1}, false},
      {"a disconnecting call is terminated", {CALL_ACTIVE, CALL_DISCONNECTING}, 1, {CALL_OP_RELEASE_ACTIVE, 1}, true},
      {"a terminated call is completed", {CALL_DISCONNECTING}, CALL_CAUSE_TERMINATED, {5, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Calls = CallList{};
    UiWords.fill(0);
    g_effects = CallEffects{};
    // Both low bits are set so that the check below can tell keeping bit 1 from clearing
    // everything or nothing.
    Dial.flags = 3;
    for (std::uint8_t state : c.states) {
      const std::uint8_t s = open_call(state);
      if (state == CALL_DISCONNECTING) {
        call_slot(s)->cause = c.disconnecting_cause;
        // Set to 1 beforehand, otherwise the later check for 0 would pass even if the guard never
        // cleared it.
        call_slot(s)->report_end = 1;
      }
    }
    // Opening the calls may record effects of its own; only those caused by END should be counted.
    g_effects = CallEffects{};
    EXPECT_EQ(ui_rules_run(2605), 2605) << "the event goes on";
    std::vector<std::uintptr_t> ops;
    bool terminate = false;
    for (const auto& e : g_effects.events) {
      if (e.code == CALL_EVENT_OPERATION) {
        // Code and first argument are flattened into one list, so the comparison covers order and
        // extras as well. With an active and a held call the list must be just
        // CALL_OP_RELEASE_ACTIVE, 1: no second operation for the held one.
        ops.push_back(e.a);
        ops.push_back(e.b);
      }
      terminate = terminate || e.code == 5410;
    }
    EXPECT_EQ(ops, c.want_ops);
    EXPECT_EQ(terminate, c.terminate);
    EXPECT_EQ(Dial.flags, 2) << "only bit 1 stays";
    for (const UiCallSlot& s : Calls.slot)
      if (s.used && s.state == CALL_DISCONNECTING) {
        EXPECT_EQ(s.report_end, 0);
      }
  }
}

// The dial request and the typed network string as the calls take them before the routers.
// (The binary's heap environment is in call_events_test.cpp.)
TEST_F(CallKeysTest, DialEventsReachTheRequestAndTheNetworkString) {
  dial_text_set(Dial.buffer, "0401112222");
  UiEventArgs = {};
  UiEventArgs.count = 1;
  UiEventArgs.arg[0] = CALL_DIAL_BUFFER;
  // Calls the event hook directly, without the rule table, and expects the code back unchanged so
  // that the event continues.
  EXPECT_EQ(calls_event_hook(2606), 2606);
  ASSERT_EQ(g_effects.events.size(), 1u);
  EXPECT_EQ(g_effects.events[0].code, CALL_EVENT_OPERATION);
  EXPECT_EQ(g_effects.events[0].a, 30u);
  // The create record travels as a pointer inside an integer argument. The test takes it from the
  // recorded event and has to free it itself below.
  auto* record = reinterpret_cast<std::uint8_t*>(g_effects.events[0].b);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record[CCR_TYPE], 1) << "a voice call (UI word 67 is 0)";
  EXPECT_EQ(record[CCR_LINE], 3);
  EXPECT_STREQ(Dial.last_number.data(), "0401112222");
  call_create_record_free(record);

  dial_text_set(Dial.buffer, "*#21#");
  UiEventArgs = {};
  // The first argument is zero here, and the hook is expected to fill in the text of the dialling
  // buffer.
  UiEventArgs.count = 1;
  EXPECT_EQ(calls_event_hook(3000), 3000);
  EXPECT_STREQ(reinterpret_cast<const char*>(UiEventArgs.arg[0]), "*#21#");
  const char* other = "*#67#";
  UiEventArgs.arg[0] = reinterpret_cast<std::uintptr_t>(other);
  calls_event_hook(3000);
  // Compares addresses, not text: an argument that is already set must be passed on untouched.
  EXPECT_EQ(UiEventArgs.arg[0], reinterpret_cast<std::uintptr_t>(other)) << "a string of its own is kept";
}

}  // namespace

namespace {

// Lives outside the test so that the hook lambda can set it without a capture.
bool g_digits_cleared = false;

// What a note's inline text {4, 255, UCS-2} says, in 8 bits.
std::string inline_note_text(const void* content) {
  const auto* p = static_cast<const std::uint8_t*>(content);
  // The marker text matches no expected note, so a wrong reference kind shows up as a readable
  // mismatch.
  if (p == nullptr || p[0] != 4 || p[1] != 255) return "(not inline)";
  std::string out;
  for (const auto* c = reinterpret_cast<const Ucs2Char*>(p + 2); *c != 0; ++c) out += static_cast<char>(*c);
  return out;
}

// The service codes answer as the digits change in idle; anywhere else, with a call, or for
// any other text the change goes on.
TEST_F(CallKeysTest, ServiceCodesTypedInIdleShowTheirNotes) {
  // The first two rows differ from the rest in having a note. "*#06" appears three times: it is
  // answered in application 1 without a call, but goes on when a call exists or another
  // application is shown.
  const struct {
    const char* typed;
    std::uint16_t application;
    bool call;
    const char* note;  // null: the change goes on
  } cases[] = {{"*#06", 1, false, "350000123456789"},
               {"*#5151", 1, false, "V 05.04\n27-11-02\nKXR-2\n(c) Orvel\n"},
               {"*#0", 1, false, nullptr},
               {"*#06", 1, true, nullptr},
               {"*#06", 2, false, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " in " + std::to_string(c.application) + (c.call ? " with a call" : ""));
    g_effects = CallEffects{};
    Calls = CallList{};
    if (c.call) open_call(CALL_ACTIVE);
    ui_word(UI_WORD_APPLICATION) = c.application;
    type(c.typed);
    // Reset for each row, since a clear recorded by an earlier row would hide a missing one.
    g_digits_cleared = false;
    CallEventHooks h;
    h.idle_digits_clear = [] { g_digits_cleared = true; };
    call_event_hooks_set(h);
    const std::uint16_t code = calls_service_code_hook(QUERY_EVENT_CHANGED);
    // The hooks are put back before the checks, because a failing ASSERT leaves the test at once.
    call_event_hooks_set(CallEventHooks{});
    const bool cleared = g_digits_cleared;
    if (c.note == nullptr) {
      EXPECT_EQ(code, QUERY_EVENT_CHANGED);
      // When the change goes on, nothing may have happened on the way: no note and no cleared
      // digits.
      EXPECT_TRUE(g_effects.content_notes.empty());
      EXPECT_FALSE(cleared);
      continue;
    }
    EXPECT_EQ(code, UI_EVENT_NONE);
    ASSERT_EQ(g_effects.content_notes.size(), 1u);
    EXPECT_EQ(inline_note_text(g_effects.content_notes[0].first), c.note);
    EXPECT_TRUE(cleared) << "the digits stay";
    // SetUp left the dialling buffer empty, so an empty buffer here shows that the hook restored
    // it after classifying the code.
    EXPECT_EQ(std::strlen(Dial.buffer.data()), 0u) << "the dialling buffer took the code";
  }
}

}  // namespace
