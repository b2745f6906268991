#include "mmi/apps/calls/call_events.h"

#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/call_test_fixture.h"
#include "mmi/apps/calls/dial_strings.h"
#include "platform/kernel/os_mem.h"
#include "platform/servers/calls/call_server.h"

#include <cstring>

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
  const auto& start = g_effects.events[events_from(APPL_START_CODE, 7)];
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
  const auto& missed = g_effects.events[events_from(671, reinterpret_cast<std::uintptr_t>(CallInfoRecordFull.number.data()))];
  EXPECT_STREQ(reinterpret_cast<const char*>(missed.a), "0509876543");
  EXPECT_EQ(g_effects.times(2640, in), 1);
  EXPECT_EQ(g_effects.times(5101, in), 1);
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
