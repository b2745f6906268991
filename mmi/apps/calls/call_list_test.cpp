/*
 * Drives the call list through its own functions and compares slots, UI words, display lines and
 * raised events with fixed expectations. The recorder g_effects collects the events and notes,
 * while Calls and ui_word are read directly. Single rules have a test each; longer sequences are
 * Script tables that run_step plays, with the visible state compared after each step. In the
 * scripts a call takes a slot, then a number, then a state, and gives the slot back after going
 * idle.
 */
#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/call_test_fixture.h"
#include "mmi/apps/calls/calls_install.h"
#include "mmi/framework/notes/softi.h"

#include <cstring>

namespace {

// A free slot ages by one with each allocation made elsewhere, and the oldest is taken. Slots 3
// and 2 are freed with no allocation between them, so they tie and 2 wins whatever the order of
// the frees. That allocation ages slot 3, which then beats the freshly freed 2.
TEST_F(CallListTest, AllocationPrefersTheLongestFreeSlotAndRefusesAFifth) {
  for (std::uint8_t n = 1; n <= 4; ++n) EXPECT_EQ(call_slot_alloc(), n);
  EXPECT_EQ(call_slot_alloc(), 0) << "four calls fill the list";
  ASSERT_TRUE(call_slot_free(3));
  ASSERT_TRUE(call_slot_free(2));
  EXPECT_EQ(call_slot_alloc(), 2) << "equal ages go to the lower slot";
  ASSERT_TRUE(call_slot_free(2));
  EXPECT_EQ(call_slot_alloc(), 3) << "slot 3 has waited one allocation longer";
  EXPECT_EQ(call_slot_alloc(), 2);
  EXPECT_EQ(call_slot_alloc(), 0);
  // Slot numbers run from 1 to 4, with 0 for none, so the values just outside both ends are
  // refused.
  EXPECT_FALSE(call_slot_free(0));
  EXPECT_FALSE(call_slot_free(5));
  call_state_set(9, CALL_ACTIVE, 0);  // out of range: nothing changes
  // The four slots are taken by now but still have state 0, since allocation alone sets no state.
  // Anything else here would come from the call for slot 9.
  for (const auto& slot : Calls.slot) EXPECT_EQ(slot.state, 0);
}

TEST_F(CallListTest, OrdersWrapAfter254AndTheTerminatedSlotStays) {
  const std::uint8_t a = call_slot_alloc();
  // Setting the order by hand saves 253 allocations. The next call then gets 1, not 255, and so
  // counts as the older of the two although it was opened later.
  call_slot(a)->order = 254;
  const std::uint8_t b = call_slot_alloc();
  EXPECT_EQ(call_slot(b)->order, 1);
  std::uint8_t newest = 0;
  EXPECT_EQ(call_list_query(12, &newest), 1);
  EXPECT_EQ(newest, a) << "the highest order is the newest";
  // With this cause the slot stays taken while the call is disconnecting. The same free succeeds
  // once the state is idle.
  call_state_set(b, CALL_DISCONNECTING, CALL_CAUSE_TERMINATED);
  EXPECT_FALSE(call_slot_free(b));
  call_state_set(b, CALL_IDLE, 0);
  EXPECT_TRUE(call_slot_free(b));
  EXPECT_TRUE(g_effects.raised(2622));
  EXPECT_FALSE(call_slot_free(b)) << "a free slot is not freed twice";
}

TEST_F(CallListTest, CallNumbersTakeTheLowestFree) {
  const std::uint8_t a = open_call(CALL_ACTIVE), b = open_call(CALL_HELD), c = open_call(CALL_INCOMING);
  EXPECT_EQ(call_slot(a)->call_number, 1);
  EXPECT_EQ(call_slot(b)->call_number, 2);
  EXPECT_EQ(call_slot(c)->call_number, 3);
  // Going idle and freeing the slot give number 2 back while 1 and 3 stay with their calls, so the
  // next call becomes 2 and not 4.
  call_state_set(b, CALL_IDLE, 0);
  call_slot_free(b);
  const std::uint8_t d = open_call(CALL_DIALLING);
  EXPECT_EQ(call_slot(d)->call_number, 2);
}

// One step of a scripted sequence: an action and what the list shows after it.
struct Step {
  // The kind picks the branch of run_step. FAIL takes no operand and FREE only the slot in a, so
  // the tables fill the rest with 0.
  enum Kind { OPEN, STATE, OP, INDICATION, FAIL, FREE } kind;
  std::uint8_t a, b, c;   // OPEN state; STATE slot, state, cause; OP op, slot, awaited; INDICATION code, slot
  // One character a slot from slot 1: "50--" is an active call, an idle one whose slot is still
  // taken, and two free slots.
  const char* states;     // slot states, '-' for a free slot
  // Slot numbers, 0 for none. A conference makes current 254, and held then names a call outside
  // it.
  std::uint8_t current, held;
  // In the scripts 4 goes with a current call and 5 with none, even while a held or incoming call
  // remains.
  std::uint16_t word66;
  // Newest first, 0 after the last, a conference being one entry: "556-" gives 3, 254, 0, 0. A
  // single call gone idle drops out before its slot is freed.
  std::array<std::uint8_t, 4> order;  // display order
  const char* first_line;
};

struct Script {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::uint16_t> notes;  // notes shown over the whole script
};

void run_step(const Step& s) {
  switch (s.kind) {
    case Step::OPEN: {
      // The result is not checked for 0, so a script must not need more than four slots at once.
      const std::uint8_t n = call_slot_alloc();
      call_number_assign(n);
      call_state_set(n, s.a, 0);
      break;
    }
    case Step::STATE: call_state_set(s.a, s.b, s.c); break;
    // Only the swap carries a success note, 1500, which appears when the awaited indication comes.
    // The other operations pass 0 and expect no note.
    case Step::OP: call_op_start(s.a, s.b, s.c, s.a == CALL_OP_SWAP ? 1500 : 0, CALL_OP_NONE, 0); break;
    case Step::INDICATION:
      // As the call event handler does: the awaited indication performs the operation.
      if (call_op_awaited_check(s.a)) {
        call_op_transitions_apply(s.b, true);
        call_indicators_refresh();
      }
      break;
    // A finish with 1 is a failure: the states stay as they were and note 1227 comes instead of
    // the swap's 1500.
    case Step::FAIL: call_op_finish(1); break;
    case Step::FREE:  // as the router does on the call server's 5101
      if (call_slot_free(s.a)) call_indicators_refresh();
      break;
  }
}

// CallListTest is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class CallScriptTest : public CallListTest, public ::testing::WithParamInterface<Script> {};

TEST_P(CallScriptTest, SlotStatesAndLinesFollowTheIndications) {
  const Script& script = GetParam();
  for (std::size_t i = 0; i < script.steps.size(); ++i) {
    const Step& s = script.steps[i];
    // The checks follow every step and not just the last, which shows that starting an operation
    // moves no call: the states change with the indication.
    run_step(s);
    SCOPED_TRACE(testing::Message() << script.name << " step " << i);
    EXPECT_EQ(states(), s.states);
    EXPECT_EQ(Calls.current, s.current);
    EXPECT_EQ(Calls.held, s.held);
    EXPECT_EQ(ui_word(66), s.word66);
    EXPECT_EQ(Calls.display_order, s.order);
    EXPECT_EQ(line(0), s.first_line);
  }
  // The whole sequence is compared, so an extra, repeated or misplaced note fails as a missing one
  // does.
  std::vector<std::uint16_t> notes;
  for (const auto& n : g_effects.notes) notes.push_back(n.first);
  EXPECT_EQ(notes, script.notes);
  EXPECT_EQ(Calls.operation.op, CALL_OP_NONE) << "every script ends with the latch closed";
  EXPECT_EQ(g_effects.times(1415, 2), g_effects.times(1415, 0)) << "each opened latch is closed once";
}

using S = Step;
// A row gives the step, its operands, then what the list must show. In "hold", indication 12
// changes nothing while 17 is awaited; 17 turns state 5 into 6, so slot 1 moves from current to
// held. "release all" gets no indication: its latch must be closed by the time calls 1 and 2 are
// idle, although incoming call 3 remains. The shrinking conference keeps its label until the ended
// member's slot is freed.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CallScriptTest,
    ::testing::Values(
        Script{"hold",
               {{S::OPEN, CALL_ACTIVE, 0, 0, "5---", 1, 0, 4, {1, 0, 0, 0}, "Call 1"},
                {S::OP, CALL_OP_HOLD, 1, 17, "5---", 1, 0, 4, {1, 0, 0, 0}, "Call 1"},
                {S::INDICATION, 12, 1, 0, "5---", 1, 0, 4, {1, 0, 0, 0}, "Call 1"},  // not the awaited one
                {S::INDICATION, 17, 1, 0, "6---", 0, 1, 5, {1, 0, 0, 0}, "Call 1"}},
               {}},
        Script{"swap",
               {{S::OPEN, CALL_ACTIVE, 0, 0, "5---", 1, 0, 4, {1, 0, 0, 0}, "Call 1"},
                {S::OPEN, CALL_HELD, 0, 0, "56--", 1, 2, 4, {2, 1, 0, 0}, "Call 2"},
                {S::OP, CALL_OP_SWAP, 1, 12, "56--", 1, 2, 4, {2, 1, 0, 0}, "Call 2"},
                {S::INDICATION, 12, 1, 0, "65--", 2, 1, 4, {2, 1, 0, 0}, "Call 2"}},
               {1500}},  // the success note once
        Script{"failed swap",
               {{S::OPEN, CALL_ACTIVE, 0, 0, "5---", 1, 0, 4, {1, 0, 0, 0}, "Call 1"},
                {S::OPEN, CALL_HELD, 0, 0, "56--", 1, 2, 4, {2, 1, 0, 0}, "Call 2"},
                {S::OP, CALL_OP_SWAP, 1, 12, "56--", 1, 2, 4, {2, 1, 0, 0}, "Call 2"},
                {S::FAIL, 0, 0, 0, "56--", 1, 2, 4, {2, 1, 0, 0}, "Call 2"}},
               {1227}},
        Script{"conference of two plus one held",
               {{S::OPEN, CALL_HELD, 0, 0, "6---", 0, 1, 5, {1, 0, 0, 0}, "Call 1"},
                {S::OPEN, CALL_HELD, 0, 0, "66--", 0, 1, 5, {2, 1, 0, 0}, "Call 2"},
                {S::STATE, 1, CALL_ACTIVE, 0, "56--", 1, 2, 4, {2, 1, 0, 0}, "Call 2"},
                {S::OP, CALL_OP_CONFERENCE, 1, 14, "56--", 1, 2, 4, {2, 1, 0, 0}, "Call 2"},
                {S::INDICATION, 14, 1, 0, "55--", 254, 0, 4, {254, 0, 0, 0}, "Conference"},
                {S::OPEN, CALL_HELD, 0, 0, "556-", 254, 3, 4, {3, 254, 0, 0}, "Call 3"}},
               {}},
        Script{"conference shrinking to one",
               {{S::OPEN, CALL_ACTIVE, 0, 0, "5---", 1, 0, 4, {1, 0, 0, 0}, "Call 1"},
                {S::OPEN, CALL_HELD, 0, 0, "56--", 1, 2, 4, {2, 1, 0, 0}, "Call 2"},
                {S::OP, CALL_OP_CONFERENCE, 1, 14, "56--", 1, 2, 4, {2, 1, 0, 0}, "Call 2"},
                {S::INDICATION, 14, 1, 0, "55--", 254, 0, 4, {254, 0, 0, 0}, "Conference"},
                {S::STATE, 2, CALL_IDLE, 0, "50--", 254, 0, 4, {254, 0, 0, 0}, "Conference"},
                {S::FREE, 2, 0, 0, "5---", 1, 0, 4, {1, 0, 0, 0}, "Call 1"}},
               {}},
        Script{"release all while a new call arrives",
               {{S::OPEN, CALL_ACTIVE, 0, 0, "5---", 1, 0, 4, {1, 0, 0, 0}, "Call 1"},
                {S::OPEN, CALL_HELD, 0, 0, "56--", 1, 2, 4, {2, 1, 0, 0}, "Call 2"},
                {S::OP, CALL_OP_RELEASE_ALL_BUT_INCOMING, 0, 9, "56--", 1, 2, 4, {2, 1, 0, 0}, "Call 2"},
                {S::OPEN, CALL_INCOMING, 0, 0, "561-", 1, 2, 4, {3, 2, 1, 0}, "Call 3"},
                {S::STATE, 1, CALL_IDLE, 0, "061-", 0, 2, 5, {3, 2, 0, 0}, "Call 3"},
                {S::FREE, 1, 0, 0, "-61-", 0, 2, 5, {3, 2, 0, 0}, "Call 3"},
                {S::STATE, 2, CALL_IDLE, 0, "-01-", 0, 0, 5, {3, 0, 0, 0}, "Call 3"}},
               {}}),
    [](const ::testing::TestParamInfo<Script>& info) {
      // gtest allows only letters, digits and underscores in these names, so "failed swap" becomes
      // "failed_swap". The cast keeps isalnum defined for negative char values.
      std::string n;
      for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

TEST_F(CallListTest, ConferenceMembersByCallNumberAndTheSingleMemberRule) {
  const std::uint8_t a = open_call(CALL_ACTIVE), b = open_call(CALL_ACTIVE), c = open_call(CALL_ACTIVE);
  // The flag is written straight into the slots, so the list needs the refresh below to turn three
  // active calls into one conference.
  for (std::uint8_t s : {a, b, c}) call_slot(s)->multiparty = 1;
  call_indicators_refresh();
  EXPECT_EQ(call_conference_members_list(), 3);
  EXPECT_EQ(Calls.members, (std::array<std::uint8_t, 4>{c, b, a, 0}));
  EXPECT_EQ(Calls.current, CALL_CONFERENCE);
  std::uint8_t target = 0;
  EXPECT_EQ(call_list_query(16, &target), 1);
  EXPECT_EQ(target, a) << "in-call requests go to the oldest member";
}

TEST_F(CallListTest, AnIncomingCallIsAnnouncedOnlyWithoutHeldOrEndingCalls) {
  const std::uint8_t held = open_call(CALL_HELD);
  open_call(CALL_INCOMING);
  EXPECT_FALSE(g_effects.raised(1504)) << "a waiting call is the options' business";
  // The incoming call's own state does not change here; the end of the held call is what lets
  // application 89 start for it.
  call_state_set(held, CALL_IDLE, 0);
  EXPECT_EQ(g_effects.times(1504, 89), 1);
  EXPECT_TRUE(g_effects.raised(5000));
}

TEST_F(CallListTest, SendStringConditions) {
  struct Case {
    // Each digit is a state as a character, so "56" opens an active call and then a held one.
    const char* calls;  // states of the calls opened in turn
    std::array<bool, 7> allowed;  // kinds 1..7
  };
  const Case cases[] = {
      {"5", {true, false, true, true, true, false, false}},
      {"56", {true, true, true, true, true, false, true}},
      {"3", {false, false, true, true, false, false, false}},
      {"6", {true, true, true, false, true, false, false}},
      {"1", {true, true, false, false, false, false, false}},
      {"7", {true, false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    // gtest runs SetUp once for the whole test, so without this call the earlier cases' calls
    // would still be in the list.
    SetUp();
    for (const char* p = c.calls; *p; ++p) open_call(static_cast<std::uint8_t>(*p - '0'));
    for (std::uint8_t k = 1; k <= 7; ++k)
      EXPECT_EQ(call_send_string_allowed(k), c.allowed[k - 1]) << "calls " << c.calls << " kind " << int(k);
  }
}

TEST_F(CallListTest, ReleaseAsksTheServerOnceAndStopsDtmf) {
  const std::uint8_t s = open_call(CALL_ACTIVE);
  // A non-zero word gives the release something to stop, so the 0 expected below is a real change.
  ui_word(91) = 1;
  call_release(s, 0);
  EXPECT_TRUE(g_effects.raised(5404));
  EXPECT_EQ(ui_word(91), 0);
  EXPECT_EQ(g_effects.times(5402, s), 1);
  call_release(s, 0);
  EXPECT_EQ(g_effects.times(5402, s), 1) << "a release already asked is not asked again";
  EXPECT_EQ(call_slot(s)->report_end, 0);
}

TEST_F(CallListTest, DeferredEventWaitsForIdleOrNumberEntry) {
  call_deferred_event(1, 0);
  // Kind 1 has armed the event, but with application 89 in front kind 7 raises nothing and keeps
  // it pending. Once application 1 is in front the first kind 7 raises 2761 with 25 and uses it
  // up, so the second adds nothing.
  ui_word(UI_WORD_APPLICATION) = 89;
  call_deferred_event(7, 0);
  EXPECT_FALSE(g_effects.raised(2761));
  ui_word(UI_WORD_APPLICATION) = 1;
  call_deferred_event(7, 0);
  call_deferred_event(7, 0);
  EXPECT_EQ(g_effects.times(2761, 25), 1);
  call_deferred_event(0, 77);
  call_deferred_event(4, 0);  // disarmed: the batch end passes it by, kind 5 still raises it
  call_deferred_event(7, 0);
  EXPECT_EQ(g_effects.times(2761, 26), 0);
  call_deferred_event(5, 0);
  EXPECT_EQ(g_effects.times(2761, 26), 1);
}

TEST_F(CallListTest, CauseNotes) {
  struct Case {
    std::uint8_t cause, reason;
    bool service;
    std::uint16_t text;
  } cases[] = {{17, 0, true, 1637}, {20, 0, true, 0},   {29, 3, true, 705},  {29, 0, true, 1423},
               {57, 3, true, 1423}, {87, 6, true, 701}, {55, 1, true, 700},  {1, 0, true, 1628},
               {34, 0, true, 1077}, {255, 0, true, 0},  {17, 0, false, 1109}, {29, 7, true, 1423}};
  // The text depends on all three inputs: cause 17 gives 1637 with service and 1109 without, and
  // cause 29 gives 705 for reason 3 but 1423 for reasons 0 and 7. A text of 0 means no note.
  for (const Case& c : cases)
    EXPECT_EQ(call_cause_text(c.cause, c.reason, c.service), c.text) << int(c.cause) << "/" << int(c.reason);
}

// The words of an inline text reference: its UCS-2 after the two marks.
std::string inline_words(const void* content) {
  if (content == nullptr) return "(none)";
  const auto* p = static_cast<const std::uint8_t*>(content);
  std::string out;
  for (std::size_t i = 2;; i += 2) {
    Ucs2Char c;
    // The characters sit in a byte array that need not be aligned for Ucs2Char, so they are copied
    // out instead of read through a cast pointer.
    std::memcpy(&c, p + i, sizeof c);
    if (c == 0) break;
    out += static_cast<char>(c);
  }
  return out;
}

// The call lines reach soft indicators 12-14 as icon and words, and go when the calls do; the
// hook leaves indicators that are not the calls' alone.
TEST_F(CallListTest, CallLinesGoToTheirSoftIndicators) {
  Softi = SoftiState{};
  // The present hooks are copied and one member replaced, so the others the fixture relies on stay
  // in place.
  CallUiHooks h = call_ui_hooks();
  h.softi_line = call_softi_line;
  call_ui_hooks_set(h);
  const std::uint8_t a = open_call(CALL_ACTIVE);
  const std::uint8_t b = open_call(CALL_HELD);
  call_lines_show();
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::uint8_t n = static_cast<std::uint8_t>(12 + i);
    ASSERT_TRUE(Softi.set[n]);
    EXPECT_EQ(inline_words(Softi.content[n][1]), line(i));
    // Content 0 holds the icon's number in the pointer itself, so it is compared as an integer and
    // must not be dereferenced.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Softi.content[n][0]), Calls.line_icon[i]) << "the line's icon picture";
  }
  // Both calls by their labels, the held one with its own icon, in the display order.
  EXPECT_EQ(line(0) + "," + line(1), "Call 2,Call 1");
  EXPECT_EQ(Calls.line_icon[0], 75) << "the held call's icon";
  EXPECT_EQ(Calls.line_icon[1], 74) << "the current call's icon";
  EXPECT_FALSE(Softi.set[14]) << "no third call";
  for (std::uint8_t s : {a, b}) {
    call_state_set(s, CALL_IDLE, 0);
    call_slot_free(s);
  }
  // The indicators follow only when the lines are shown again, here with an empty list.
  call_lines_show();
  for (std::uint8_t n : {10, 12, 13, 14}) EXPECT_FALSE(Softi.set[n]) << int(n) << " after the calls";
  const Ucs2Char words[] = {'x', 0};
  call_softi_line(15, words, 0);
  call_softi_line(7, words, 0);
  EXPECT_FALSE(Softi.set[15] || Softi.set[7]) << "only the calls' indicators";
}

// UI words 184-187 say whether a call of each kind is up: the dialled and received timers
// count by them, so they follow the list as its calls come, are answered and go.
TEST_F(CallListTest, CallTypeWordsFollowTheCalls) {
  struct Case {
    std::uint8_t kind, answered;
    int word;  // the one word set; the others stay 0
  } cases[] = {{3, 0, 185}, {4, 0, 187}, {0, 1, 184}, {1, 1, 186}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << ", answered " << int(c.answered));
    const std::uint8_t s = call_slot_alloc();
    ASSERT_NE(s, 0);
    // Kind and answered go in before the state, because the words are expected right after the
    // state change with no refresh in between.
    call_slot(s)->call_kind = c.kind;
    call_slot(s)->answered = c.answered;
    call_number_assign(s);
    call_state_set(s, CALL_ACTIVE, 0);
    for (int w = 184; w <= 187; ++w) EXPECT_EQ(ui_word(w), w == c.word ? 1 : 0) << "word " << w << " while up";
    call_state_set(s, CALL_IDLE, 0);
    call_slot_free(s);
    call_indicators_refresh();
    for (int w = 184; w <= 187; ++w) EXPECT_EQ(ui_word(w), 0) << "word " << w << " after the call";
  }
  // An incoming call not answered yet is no received call.
  const std::uint8_t s = call_slot_alloc();
  // The same kind 0 set word 184 in the third case, where the call was answered.
  call_slot(s)->call_kind = 0;
  call_state_set(s, CALL_INCOMING, 0);
  EXPECT_EQ(ui_word(184), 0);
}

}  // namespace
