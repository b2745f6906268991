#include "mmi/apps/calls/call_events.h"

#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/call_dialler.h"
#include "mmi/apps/calls/call_screens.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/apps/calls/call_test_fixture.h"
#include "mmi/apps/calls/dial_strings.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/servers/calls/call_server.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

class HeapEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { os_heap_init(); }
};
const auto* const kHeap = ::testing::AddGlobalTestEnvironment(new HeapEnvironment);

class CallEventsTest : public CallListTest {
 protected:
  void SetUp() override {
    CallListTest::SetUp();
    CallInfoRecordFull = CallInfo{};
    call_event_hooks_set(CallEventHooks{});
  }
  // Runs the in-call operations the handler raised (as the rule table hands 2762 back to
  // it), until none is left; the others stay recorded.
  void pump() {
    for (std::size_t i = handled_; i < g_effects.events.size(); ++i) {
      const CallEffects::Event e = g_effects.events[i];
      if (e.code == CALL_EVENT_OPERATION) call_event_handle(e.code, e.count, e.a, e.b, e.c);
    }
    handled_ = g_effects.events.size();
  }
  void indicate(std::uint8_t code, std::uint8_t slot, void* record = nullptr) {
    call_event_handle(CALL_EVENT_INDICATION, record ? 3 : 2, code, slot, reinterpret_cast<std::uintptr_t>(record));
    pump();
  }
  void operate(std::uint8_t code, std::uintptr_t a = 0, unsigned count = 1) {
    call_event_handle(CALL_EVENT_OPERATION, count, code, a, 0);
    pump();
  }
  std::size_t events_from(std::uint16_t code, std::uintptr_t a) const {
    for (std::size_t i = 0; i < g_effects.events.size(); ++i)
      if (g_effects.events[i].code == code && g_effects.events[i].a == a) return i;
    return g_effects.events.size();
  }
  std::size_t handled_ = 0;
};

TEST_F(CallEventsTest, ANewCallHoldsTheActiveOneFirst) {
  const std::uint8_t active = open_call(CALL_ACTIVE);
  std::uint8_t* record = call_create_record_build("0401112222", 2, 0, -1, 1, 3);
  ASSERT_NE(record, nullptr);
  operate(30, reinterpret_cast<std::uintptr_t>(record), 2);
  EXPECT_EQ(g_effects.times(5426, active), 1) << "the active call is held first";
  EXPECT_EQ(g_effects.times(APPL_START_CODE, 7), 0) << "no outgoing screen before the hold is confirmed";
  indicate(CI_HELD, active);
  EXPECT_EQ(call_slot(active)->state, CALL_HELD);
  ASSERT_EQ(g_effects.times(APPL_START_CODE, 7), 1);
  const CallEffects::Event start = g_effects.events[events_from(APPL_START_CODE, 7)];
  EXPECT_EQ(start.b, reinterpret_cast<std::uintptr_t>(record)) << "the postponed record goes on";
  EXPECT_EQ(Calls.operation.op, CALL_OP_NONE);
  call_create_record_free(record);
}

TEST_F(CallEventsTest, SwapWaitsForTheNetworkAndAFailureKeepsTheStates) {
  const std::uint8_t a = open_call(CALL_ACTIVE), h = open_call(CALL_HELD);
  EXPECT_EQ(send_string_handle("2"), 1);
  pump();
  EXPECT_EQ(g_effects.times(5423, h), 1);
  EXPECT_EQ(call_slot(a)->state, CALL_ACTIVE) << "nothing changes before the confirmation";
  indicate(CI_SWAPPED, h);
  EXPECT_EQ(call_slot(a)->state, CALL_HELD);
  EXPECT_EQ(call_slot(h)->state, CALL_ACTIVE);
  EXPECT_EQ(Calls.current, h);

  EXPECT_EQ(send_string_handle("2"), 1);
  pump();
  indicate(CI_FAILED, 255);
  EXPECT_EQ(call_slot(a)->state, CALL_HELD);
  EXPECT_EQ(call_slot(h)->state, CALL_ACTIVE);
  ASSERT_FALSE(g_effects.notes.empty());
  EXPECT_EQ(g_effects.notes.back().first, 1227);
  EXPECT_EQ(Calls.operation.op, CALL_OP_NONE);
}

TEST_F(CallEventsTest, SendOneXNamesACallByItsNumber) {
  open_call(CALL_ACTIVE);
  open_call(CALL_ACTIVE);
  const std::uint8_t third = open_call(CALL_HELD);
  EXPECT_EQ(send_string_handle("13"), 1);
  ASSERT_FALSE(g_effects.notes.empty());
  EXPECT_EQ(g_effects.notes.back().first, 1113) << "call 3 is held";
  call_state_set(third, CALL_ACTIVE, 0);
  g_effects = CallEffects{};
  handled_ = 0;
  EXPECT_EQ(send_string_handle("13"), 1);
  pump();
  EXPECT_EQ(g_effects.times(5402, third), 1) << "call 3 is released";
  EXPECT_EQ(send_string_handle("4"), 0) << "not a SEND string";
}

TEST_F(CallEventsTest, AnIncomingCallDuringReleaseAllIsReleasedQuietly) {
  const std::uint8_t a = open_call(CALL_ACTIVE);
  operate(CALL_OP_RELEASE_ALL);
  call_op_start(CALL_OP_RELEASE_ALL, 255, CI_RELEASED, 0, CALL_OP_NONE, 0);
  const std::uint8_t in = call_slot_alloc();
  auto* r = static_cast<CsIncomingRecord*>(os_mem_alloc(sizeof(CsIncomingRecord)));
  *r = CsIncomingRecord{in, "0509876543", 0, ""};
  indicate(CI_INCOMING, in, r);
  EXPECT_EQ(g_effects.times(5402, in), 1);
  EXPECT_EQ(g_effects.times(5402, a), 1);
  EXPECT_TRUE(g_effects.notes.empty());
  EXPECT_EQ(g_effects.times(1840, 1), 0) << "no waiting-call tone";
}

TEST_F(CallEventsTest, AnUnansweredCallEndsAsAMissedCall) {
  const std::uint8_t in = call_slot_alloc();
  auto* r = static_cast<CsIncomingRecord*>(os_mem_alloc(sizeof(CsIncomingRecord)));
  *r = CsIncomingRecord{in, "0509876543", 0, ""};
  indicate(CI_INCOMING, in, r);
  EXPECT_EQ(g_effects.times(APPL_START_CODE, 89), 1) << "the incoming-call screen starts";
  auto* end = static_cast<CsCauseRecord*>(os_mem_alloc(sizeof(CsCauseRecord)));
  *end = CsCauseRecord{in, 16};
  indicate(CI_TERMINATE, in, end);
  ASSERT_TRUE(g_effects.raised(671));
  const CallEffects::Event missed = g_effects.events[events_from(671, reinterpret_cast<std::uintptr_t>(CallInfoRecordFull.number.data()))];
  EXPECT_STREQ(reinterpret_cast<const char*>(missed.a), "0509876543");
  EXPECT_EQ(g_effects.times(2640, in), 1);
  EXPECT_EQ(g_effects.times(5101, in), 0) << "the call server frees the id itself";
}

// A slot that held a dialled call takes an incoming call: answered, it is a received call on
// line 1 (word 184), never the dialled call the slot held before.
TEST_F(CallEventsTest, AnAnsweredCallInAFormerlyDialledSlotIsReceived) {
  const std::uint8_t in = call_slot_alloc();
  call_slot(in)->call_kind = 3;  // what the slot's dialled call left
  auto* r = static_cast<CsIncomingRecord*>(os_mem_alloc(sizeof(CsIncomingRecord)));
  *r = CsIncomingRecord{in, "0509876543", 0, ""};
  indicate(CI_INCOMING, in, r);
  indicate(CI_INCOMING_CONNECTED, in);
  EXPECT_EQ(call_slot(in)->call_kind, 0);
  EXPECT_EQ(ui_word(184), 1) << "a received call on line 1";
  EXPECT_EQ(ui_word(185), 0);
  EXPECT_EQ(ui_word(186), 0) << "not a received call on line 2";
}

std::vector<int> g_icon_flags;

TEST_F(CallEventsTest, TheCipheringByteSetsTheIconWhileACallIsUpOrWhenItSaysTwo) {
  struct Case {
    std::uint16_t w66;
    std::uint8_t byte;
    int icon;  // the flag handed to the icon, -1 none
  };
  const Case cases[] = {{0, 0, -1}, {0, 1, -1}, {4, 0, 0}, {5, 1, 1}, {0, 2, 2}, {3, 0, -1}};
  CallEventHooks h;
  h.ciphering_icon = [](std::uint8_t flag) { g_icon_flags.push_back(flag); };
  call_event_hooks_set(h);
  for (const Case& c : cases) {
    g_icon_flags.clear();
    ui_word(66) = c.w66;
    EXPECT_EQ(call_event_handle(CALL_EVENT_INDICATION, 2, CI_CIPHERING, c.byte, 0), 0);
    EXPECT_EQ(call_ciphering_byte(), c.byte);
    EXPECT_EQ(g_icon_flags, c.icon < 0 ? std::vector<int>{} : std::vector<int>{c.icon}) << c.w66 << " " << int(c.byte);
  }
  call_event_hooks_set(CallEventHooks{});
}

TEST_F(CallEventsTest, IndicationsForUnknownSlotsAreDropped) {
  for (std::uint8_t slot : {0, 3, 5, 9}) {
    auto* r = static_cast<CsCauseRecord*>(os_mem_alloc(sizeof(CsCauseRecord)));
    EXPECT_EQ(call_event_handle(CALL_EVENT_INDICATION, 3, CI_TERMINATE, slot, reinterpret_cast<std::uintptr_t>(r)), 0);
  }
  EXPECT_TRUE(g_effects.events.empty());
}

TEST_F(CallEventsTest, AcceptsCallsExceptInApplication97) {
  ui_word(UI_WORD_APPLICATION) = 97;
  EXPECT_FALSE(call_ui_accepts_call());
  ui_word(UI_WORD_APPLICATION) = 1;
  EXPECT_TRUE(call_ui_accepts_call());
}

}  // namespace

namespace {

// The call server's own indications (its records as it builds them) reach the handler as
// the UI task gets them.
std::vector<CallEffects::Event> g_posted;

class CallServerIndicationsTest : public CallEventsTest {
 protected:
  void SetUp() override {
    CallEventsTest::SetUp();
    g_posted.clear();
    CallServerHooks h;
    h.ui_event_post = [](std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      g_posted.push_back({code, count, a, b, c});
    };
    h.call_slot_alloc = call_slot_alloc;
    h.call_ui_accepts_call = call_ui_accepts_call;
    cs_hooks_set(h);
    CallEventHooks events;
    events.name_by_number = [](const char* number, Ucs2Char* name) {
      if (std::strcmp(number, "1234567") != 0) return false;
      const char16_t anna[] = u"Anna";
      for (std::size_t i = 0; i < 5; ++i) name[i] = anna[i];
      return true;
    };
    call_event_hooks_set(events);
  }
  void TearDown() override { cs_hooks_set({}); }
  // Hands what the call server posted to the handler, as the UI task would.
  void deliver() {
    for (const auto& p : g_posted)
      if (p.code == CS_CALL_INDICATION) call_event_handle(p.code, p.count, p.a, p.b, p.c);
    g_posted.clear();
    pump();
  }
};

TEST_F(CallServerIndicationsTest, AnsweredCallFromAKnownNumber) {
  const std::uint8_t id = ui_cs_call_id_alloc();
  ASSERT_EQ(id, 1);
  ASSERT_TRUE(ui_cs_incoming_call(id, "1234567", false));
  deliver();
  EXPECT_EQ(call_slot(id)->state, CALL_INCOMING);
  EXPECT_EQ(line(0), "Anna") << "the caller's name from the phonebook";
  EXPECT_EQ(g_effects.times(APPL_START_CODE, 89), 1);
  ui_cs_answered_connected(id);
  deliver();
  EXPECT_EQ(call_slot(id)->state, CALL_ACTIVE);
  EXPECT_EQ(call_slot(id)->answered, 1);
  EXPECT_EQ(ui_word(66), 4);
  EXPECT_TRUE(g_effects.raised(681)) << "logged as received";
  EXPECT_FALSE(g_effects.raised(671));

  // A second call while connected waits with its tone; the first stays active.
  const std::uint8_t second = ui_cs_call_id_alloc();
  ASSERT_TRUE(ui_cs_incoming_call(second, "0509876543", false));
  deliver();
  EXPECT_EQ(g_effects.times(1840, 1), 1);
  EXPECT_EQ(Calls.incoming, second);
  EXPECT_EQ(Calls.current, id);
  EXPECT_TRUE(call_send_string_allowed(1)) << "SEND can take the waiting call";

  ui_cs_call_ended(id, 16);
  deliver();
  EXPECT_EQ(g_effects.times(2640, id), 1);
}

TEST_F(CallServerIndicationsTest, ApplicationNinetySevenRefusesACall) {
  ui_word(UI_WORD_APPLICATION) = 97;
  const std::uint8_t id = ui_cs_call_id_alloc();
  EXPECT_FALSE(ui_cs_incoming_call(id, "1234567", false));
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_posted[0].code, CS_CALL_REFUSED_EVENT);
}

}  // namespace

namespace {

// Runs an event through a screen with its arguments where the screen reads them.
std::uint16_t screen(std::uint16_t (*handler)(std::uint16_t), std::uint16_t code, std::uintptr_t a1 = 0,
                     std::uintptr_t a2 = 0) {
  UiEventArgs.count = 2;
  UiEventArgs.arg = {a1, a2, 0};
  return handler(code);
}

// The windows the outgoing screen shows: the content and the window it stands below, by window.
struct ShownWindow {
  const void* content = nullptr;
  std::uint8_t below = 0;
  bool open = false;
};
std::array<ShownWindow, 256> g_windows;

TEST_F(CallServerIndicationsTest, DiallingThroughTheOutgoingScreenUntilConnected) {
  g_windows = {};
  DiallerHooks windows;
  windows.window_show = [](std::uint8_t w, const void* content, std::uint8_t below) { g_windows[w] = {content, below, true}; };
  windows.window_close = [](std::uint8_t w) { g_windows[w] = {}; };
  dialler_hooks_set(windows);
  dial_text_set(Dial.buffer, "1234567");
  call_dial_request(CALL_DIAL_TYPED);
  pump();
  ASSERT_EQ(g_effects.times(APPL_START_CODE, APPL_OUTGOING_CALL), 1) << "no call: the screen starts at once";
  auto* record = reinterpret_cast<std::uint8_t*>(g_effects.events[events_from(APPL_START_CODE, APPL_OUTGOING_CALL)].b);
  // A start answered otherwise is closed again by the application manager.
  EXPECT_EQ(screen(outgoing_call_screen, APPL_ENTER, APPL_OUTGOING_CALL, reinterpret_cast<std::uintptr_t>(record)),
            APPL_HANDLED);
  EXPECT_EQ(g_windows[89].content, text_ref(831)) << "\"Calling\" while call control decides";
  ASSERT_TRUE(g_effects.raised(6028)) << "the SIM's call control lets the call through";
  const CallEffects::Event allowed = g_effects.events[events_from(6028, 0)];
  screen(outgoing_call_screen, 6028, allowed.a, allowed.b);
  ASSERT_TRUE(g_effects.raised(2720));
  screen(outgoing_call_screen, 2720);
  ASSERT_TRUE(g_effects.raised(5400));
  auto* placed = reinterpret_cast<std::uint8_t*>(g_effects.events[events_from(5400, allowed.b)].a);
  ASSERT_NE(placed, nullptr);
  const std::uint8_t slot = placed[CCR_SLOT];
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(call_slot(slot)->state, CALL_DIALLING);
  EXPECT_EQ(outgoing_call_record(), nullptr) << "the call server owns the request now";
  EXPECT_EQ(g_windows[89].content, text_ref(831));
  ASSERT_TRUE(g_windows[91].open) << "the number below the calling line";
  EXPECT_STREQ(static_cast<const char*>(g_windows[91].content), "1234567");
  EXPECT_EQ(g_windows[91].below, 89);
  EXPECT_FALSE(g_windows[88].open) << "the emergency line is for emergency calls";
  call_create_record_free(placed);  // as the router does after the call server's request

  ui_cs_outgoing_connected(slot, "1234567");
  deliver();
  EXPECT_EQ(call_slot(slot)->state, CALL_ACTIVE);
  EXPECT_EQ(line(0), "Anna");
  static int digits_cleared;
  digits_cleared = 0;
  CallEventHooks events;
  events.idle_digits_clear = [] { ++digits_cleared; };
  call_event_hooks_set(events);
  EXPECT_EQ(screen(outgoing_call_screen, 5002), APPL_CLOSE_DONE);
  EXPECT_EQ(digits_cleared, 1) << "the number typed for the call stayed in idle";
  for (std::uint8_t w = 88; w <= 91; ++w) EXPECT_FALSE(g_windows[w].open) << "window " << int(w) << " left open";
  dialler_hooks_set(DiallerHooks{});
}

// Every way out of the outgoing screen takes its windows with it, or the calling line and
// number would stay over the next screen.
TEST_F(CallServerIndicationsTest, OutgoingScreenClosesItsWindowsOnEveryExit) {
  DiallerHooks windows;
  windows.window_close = [](std::uint8_t w) { g_windows[w] = {}; };
  dialler_hooks_set(windows);
  for (std::uint16_t code : {2623, 5002, 1507, 5000, 2672, 5003, 5004, 5100, 6033, 6844}) {
    for (std::uint8_t w = 88; w <= 91; ++w) g_windows[w] = {&g_windows, 0, true};
    EXPECT_NE(screen(outgoing_call_screen, code), UI_EVENT_NONE) << code << " does not leave";
    for (std::uint8_t w = 88; w <= 91; ++w) EXPECT_FALSE(g_windows[w].open) << "event " << code << ", window " << int(w);
  }
  dialler_hooks_set(DiallerHooks{});
}

// The network refuses a number being dialled: the call server reports the end with cause 4,
// the handler raises the events the calling screen leaves on, and the cause note depends on
// whether the handset knows of network service (cause 4 itself has no text).
TEST_F(CallServerIndicationsTest, ARefusedNumberEndsTheCallingScreen) {
  const struct {
    std::uint16_t service;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> notes;
  } cases[] = {{0, {{1109, 13}}}, {1, {}}};
  for (const auto& c : cases) {
    SetUp();
    ui_word(77) = c.service;
    const std::uint8_t slot = open_call(CALL_DIALLING);
    Calls.outgoing_pending = slot;
    ASSERT_EQ(ui_word(66), 3);
    g_effects = CallEffects{};
    handled_ = 0;
    ui_cs_call_ended(slot, 4);
    deliver();
    EXPECT_EQ(g_effects.notes, c.notes) << "service " << c.service;
    std::vector<std::uint16_t> leaves;
    for (const auto& e : g_effects.events)
      if (e.code == 2672 || e.code == 5004) {
        leaves.push_back(e.code);
        EXPECT_EQ(e.a, 4u) << "the cause";
        // 2672 carries the state the call was in; 5004 comes once the end has begun.
        EXPECT_EQ(e.c, e.code == 2672 ? CALL_DIALLING : CALL_DISCONNECTING) << e.code;
      }
    EXPECT_EQ(leaves, (std::vector<std::uint16_t>{2672, 5004})) << "service " << c.service;
    EXPECT_EQ(g_effects.times(2640, slot), 1) << "the slot ends";
    for (std::uint16_t code : leaves) EXPECT_EQ(screen(outgoing_call_screen, code), APPL_CLOSE_BACKSTEP) << code;
    TearDown();
  }
}

TEST_F(CallServerIndicationsTest, IncomingScreenAnswersOnce) {
  const std::uint8_t id = ui_cs_call_id_alloc();
  ASSERT_TRUE(ui_cs_incoming_call(id, "0509876543", false));
  deliver();
  EXPECT_EQ(screen(incoming_call_screen, APPL_ENTER, APPL_INCOMING_CALL), APPL_HANDLED);
  EXPECT_EQ(call_slot(id)->state, CALL_PRESENTED);
  EXPECT_EQ(ui_word(66), 1);
  screen(incoming_call_screen, 2625);
  EXPECT_EQ(screen(incoming_call_screen, 2604), APPL_CLOSE_DONE);
  EXPECT_EQ(screen(incoming_call_screen, 2604), APPL_CLOSE_DONE);
  pump();
  int answers = 0;
  for (const auto& e : g_effects.events)
    if (e.code == 5401) {
      ++answers;
      EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(e.a)[4], id) << "the call server reads the id at byte 4";
    }
  EXPECT_EQ(answers, 1) << "answered once";
  EXPECT_EQ(ui_word(66), 2);
}

}  // namespace

namespace {

// The caller windows of the incoming-call screen, by window, and their placements.
struct Attached {
  std::uint8_t window, other, relation;
  bool operator==(const Attached&) const = default;
};
std::vector<Attached> g_attached;

std::u16string inline_text(const void* content) {
  const auto* ref = static_cast<const std::uint8_t*>(content);
  std::u16string out;
  if (ref == nullptr || ref[0] != 4 || ref[1] != 255) return out;
  for (const auto* c = reinterpret_cast<const Ucs2Char*>(ref + 2); *c != 0; ++c) out += static_cast<char16_t>(*c);
  return out;
}

class CallerDisplayTest : public CallServerIndicationsTest {
 protected:
  void SetUp() override {
    CallServerIndicationsTest::SetUp();
    g_windows = {};
    g_attached.clear();
    DiallerHooks windows;
    windows.window_show = [](std::uint8_t w, const void* content, std::uint8_t below) { g_windows[w] = {content, below, true}; };
    windows.window_close = [](std::uint8_t w) { g_windows[w] = {}; };
    windows.window_attach = [](std::uint8_t w, std::uint8_t other, std::uint8_t relation) {
      g_attached.push_back({w, other, relation});
    };
    dialler_hooks_set(windows);
  }
  void TearDown() override {
    dialler_hooks_set(DiallerHooks{});
    CallServerIndicationsTest::TearDown();
  }
};

// The screen shows the caller as it starts: the call-kind line (by number present, call mode
// and party flag), the incoming icon, and the name, the number or the withheld text placed
// between them; it takes them away when it closes.
TEST_F(CallerDisplayTest, TheIncomingScreenShowsTheCaller) {
  constexpr std::uint8_t KIND = 84, ICON = 81, NUMBER = 82, NAME = 83;
  const struct {
    const char* number;
    std::uint8_t call_mode, party_flag;
    std::uint16_t kind_text;
    std::uint8_t caller_window;
    const char* shows;  // the name, the number, or "624" for the withheld text
  } cases[] = {
      {"1234567", 0, 0, 937, NAME, "Anna"},         // in the phonebook
      {"0509876543", 0, 0, 937, NUMBER, "0509876543"},
      {"0509876543", 0, 1, 938, NUMBER, "0509876543"},  // the party flag's kind
      {"0509876543", 1, 0, 941, NUMBER, "0509876543"},  // call mode 1 (a data call)
      {"0509876543", 2, 1, 942, NUMBER, "0509876543"},  // call mode 2 before the party flag
      {"", 0, 0, 550, NAME, "624"},                  // withheld: no number
  };
  for (const auto& c : cases) {
    SetUp();
    const std::uint8_t id = ui_cs_call_id_alloc();
    ASSERT_TRUE(ui_cs_incoming_call(id, c.number, false));
    deliver();
    call_slot(id)->call_mode = c.call_mode;
    call_slot(id)->party_flag = c.party_flag;
    EXPECT_EQ(screen(incoming_call_screen, APPL_ENTER, APPL_INCOMING_CALL), APPL_HANDLED);
    EXPECT_EQ(g_windows[KIND].content, text_ref(c.kind_text)) << c.number << " mode " << int(c.call_mode);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_windows[ICON].content), 76u) << "the incoming icon";
    const std::uint8_t other = c.caller_window == NAME ? NUMBER : NAME;
    EXPECT_FALSE(g_windows[other].open) << c.number;
    ASSERT_TRUE(g_windows[c.caller_window].open) << c.number;
    const void* shown = g_windows[c.caller_window].content;
    if (std::string(c.shows) == "624")
      EXPECT_EQ(shown, text_ref(624)) << "withheld";
    else if (c.caller_window == NAME)
      EXPECT_EQ(inline_text(shown), u"Anna");
    else
      EXPECT_STREQ(static_cast<const char*>(shown), c.shows);
    // One chain from the top (the window manager moves a window related a second time on the
    // same axis): the caller below the icon, the kind line below the caller.
    EXPECT_EQ(g_attached, (std::vector<Attached>{{c.caller_window, ICON, 4}, {KIND, c.caller_window, 4}}))
        << "the icon, the caller, the kind line";
    EXPECT_EQ(screen(incoming_call_screen, 5001), APPL_CLOSE_DONE);
    for (std::uint8_t w : {ICON, NUMBER, NAME, KIND}) EXPECT_FALSE(g_windows[w].open) << "window " << int(w) << " left";
    TearDown();
  }
}

// A call waiting during a call is shown as notes instead: the kind line in note mode (one
// further along its table), then the name or the number.
TEST_F(CallerDisplayTest, AWaitingCallIsShownAsNotes) {
  const std::uint8_t first = ui_cs_call_id_alloc();
  ASSERT_TRUE(ui_cs_incoming_call(first, "0509876543", false));
  deliver();
  ui_cs_answered_connected(first);
  deliver();
  g_effects = CallEffects{};
  handled_ = 0;
  const std::uint8_t second = ui_cs_call_id_alloc();
  ASSERT_TRUE(ui_cs_incoming_call(second, "1234567", false));
  deliver();
  EXPECT_EQ(g_effects.notes, (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{939, 40}}));
  ASSERT_EQ(g_effects.content_notes.size(), 1u);
  EXPECT_EQ(inline_text(g_effects.content_notes[0].first), u"Anna");
  EXPECT_EQ(g_effects.content_notes[0].second, 42);
  EXPECT_FALSE(g_windows[84].open) << "no incoming-call windows over the call";
}

}  // namespace

namespace {

// An outgoing call that connects names the party in a note: text 636 with the phonebook's name
// or, for a number the phonebook does not know, the number in place of its mark; none while
// the wide call display (UI word 75) is on.
TEST_F(CallServerIndicationsTest, AConnectedCallNamesThePartyInANote) {
  const struct {
    const char* number;
    std::uint16_t wide;
    const char16_t* note;  // null: no note
  } cases[] = {
      {"1234567", 0, u"Connected to Anna"},
      {"0509876543", 0, u"Connected to 0509876543"},
      {"123456789012345678901234", 0, u"Connected to 123456789012345678901234"},  // longer than a name
      {"1234567", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    SetUp();
    CallUiHooks h = call_ui_hooks();
    h.text = [](std::uint16_t id, Ucs2Char* out, std::size_t cap) {
      const std::u16string t = id == 636 ? u"Connected to %0U" : u"";
      std::size_t n = 0;
      for (; n + 1 < cap && n < t.size(); ++n) out[n] = t[n];
      out[n] = 0;
    };
    call_ui_hooks_set(h);
    ui_word(75) = c.wide;
    const std::uint8_t slot = open_call(CALL_DIALLING);
    ui_cs_outgoing_connected(slot, c.number);
    deliver();
    EXPECT_EQ(call_slot(slot)->state, CALL_ACTIVE);
    std::vector<std::u16string> notes;
    for (const auto& [content, kind] : g_effects.content_notes)
      if (kind == 3) notes.push_back(inline_text(content));
    if (c.note != nullptr)
      EXPECT_EQ(notes, std::vector<std::u16string>{c.note});
    else
      EXPECT_TRUE(notes.empty());
    ui_word(75) = 0;
    TearDown();
  }
}

}  // namespace

namespace {

// SEND on the incoming screen while another call is connected: the connected call is held
// first and the waiting one answered only once the network has held it, so the network never
// has two calls connected at once.
TEST_F(CallServerIndicationsTest, AWaitingCallIsAnsweredAfterTheCurrentOneIsHeld) {
  const std::uint8_t first = ui_cs_call_id_alloc();
  ASSERT_TRUE(ui_cs_incoming_call(first, "0509876543", false));
  deliver();
  screen(incoming_call_screen, APPL_ENTER, APPL_INCOMING_CALL);
  screen(incoming_call_screen, 2625);
  screen(incoming_call_screen, 2604);
  pump();
  ui_cs_answered_connected(first);
  deliver();
  pump();
  ASSERT_EQ(call_slot(first)->state, CALL_ACTIVE);
  const std::uint8_t second = ui_cs_call_id_alloc();
  ASSERT_TRUE(ui_cs_incoming_call(second, "0501234567", false));
  deliver();
  pump();
  g_effects = CallEffects{};
  handled_ = 0;
  EXPECT_EQ(screen(incoming_call_screen, APPL_ENTER, APPL_INCOMING_CALL), APPL_HANDLED);
  EXPECT_EQ(Calls.incoming, second) << "the presented waiting call is the incoming one";
  EXPECT_EQ(g_effects.times(1504, 89), 0) << "presenting it announced it again";
  screen(incoming_call_screen, 2625);
  EXPECT_EQ(screen(incoming_call_screen, 2604), APPL_CLOSE_DONE);
  pump();
  auto answered = [] {
    int n = 0;
    for (const auto& e : g_effects.events) n += e.code == 5401 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(g_effects.times(5426, first), 1) << "the connected call is held";
  EXPECT_EQ(answered(), 0) << "answered before the hold was confirmed";
  ui_cs_call_held(first);
  deliver();
  pump();
  EXPECT_EQ(answered(), 1) << "the waiting call is answered once held";
  EXPECT_EQ(call_slot(first)->state, CALL_HELD);
}

}  // namespace

namespace {

// A connect plays the post-dial part of the number dialled: 2632 with the call's slot starts
// the continuation, and only a number with a 'p', 'w' or '+' after it has one.
TEST_F(CallServerIndicationsTest, AConnectStartsThePostDialPartOfTheNumberDialled) {
  const struct {
    const char* last_number;
    bool part;
  } cases[] = {
      {"5552229992511p12", true}, {"555w34", true}, {"555+", true},
      {"555222", false},          {"+445551", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last_number);
    SetUp();
    Dial = DialState{};
    ASSERT_TRUE(dial_text_set(Dial.last_number, c.last_number));
    const std::uint8_t slot = open_call(CALL_DIALLING);
    ui_cs_outgoing_connected(slot, "5552229992511");
    deliver();
    ASSERT_EQ(call_slot(slot)->state, CALL_ACTIVE);
    EXPECT_EQ(g_effects.times(2632, slot), c.part ? 1 : 0);
    // The call is active by the time the continuation starts.
    const std::size_t at = events_from(2632, slot), connected = events_from(5002, 0);
    if (c.part) {
      EXPECT_LT(connected, at);
    }
    TearDown();
  }
}

}  // namespace
