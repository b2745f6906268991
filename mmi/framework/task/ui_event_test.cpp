#include "mmi/framework/task/ui_event.h"

#include <gtest/gtest.h>

#include <vector>

#include "mmi/framework/task/ui_event_hooks.h"
#include "platform/kernel/os_timer.h"

namespace {

struct Popped {
  std::uint16_t code;
  std::uint8_t count;
  std::uintptr_t a, b, c;
  bool operator==(const Popped&) const = default;
};

std::vector<Popped> drain() {
  std::vector<Popped> out;
  for (std::uint16_t code = ui_event_ring_next(); code != UI_QUEUE_EMPTY; code = ui_event_ring_next())
    out.push_back({code, UiEventArgs.count, UiEventArgs.arg[0], UiEventArgs.arg[1], UiEventArgs.arg[2]});
  return out;
}

class UiEventRingTest : public ::testing::Test {
 protected:
  void SetUp() override { UiEventRing = {}; }
};

TEST_F(UiEventRingTest, RaisedEventsComeBackInOrderWithExactlyTheirArguments) {
  const std::uintptr_t pointer = reinterpret_cast<std::uintptr_t>(this);
  ASSERT_TRUE(ui_event_raise(ui_event_word(1000, 0), 7, 8, 9));  // count 0: arguments dropped
  ASSERT_TRUE(ui_event_raise(ui_event_word(2761, 2), 0x12345678u, pointer, 99));
  ASSERT_TRUE(ui_event_raise(ui_event_word(200, 3), 1, 2, 3));
  ASSERT_TRUE(ui_event_raise(ui_event_word(UI_EVENT_NONE, 1), 5));  // dropped
  EXPECT_EQ(drain(), (std::vector<Popped>{{1000, 0, 0, 0, 0}, {2761, 2, 0x12345678u, pointer, 0}, {200, 3, 1, 2, 3}}));
  EXPECT_EQ(UiEventRing.read, 0);
  EXPECT_EQ(UiEventRing.write, 0);
}

TEST_F(UiEventRingTest, AnEventThatDoesNotFitIsRefusedWholeAndTheRestSurvive) {
  // Three-argument events: each takes one slot and three argument runs.
  const unsigned per_event = 1 + 3 * UI_EVENT_ARG_SLOTS;
  unsigned accepted = 0;
  while (ui_event_raise(ui_event_word(static_cast<std::uint16_t>(500 + accepted), 3), accepted, accepted + 1, accepted + 2))
    ++accepted;
  EXPECT_EQ(accepted, (UI_EVENT_RING_SLOTS - 1) / per_event);
  std::vector<Popped> out = drain();
  ASSERT_GE(out.size(), accepted);
  for (unsigned i = 0; i < accepted; ++i)
    EXPECT_EQ(out[i], (Popped{static_cast<std::uint16_t>(500 + i), 3, i, i + 1, i + 2})) << i;
}

TEST_F(UiEventRingTest, EventsWrapRoundTheEndWithoutLosingArguments) {
  // Keep the ring half full while pushing many times its size through it.
  std::vector<Popped> expected, got;
  unsigned n = 0;
  for (int round = 0; round < 60; ++round) {
    for (int k = 0; k < 3; ++k, ++n) {
      ASSERT_TRUE(ui_event_raise(ui_event_word(static_cast<std::uint16_t>(n % 8000), n % 4), n, n * 3, n * 7));
      const unsigned c = n % 4;
      expected.push_back({static_cast<std::uint16_t>(n % 8000), static_cast<std::uint8_t>(c), c >= 1 ? n : 0u,
                          c >= 2 ? n * 3 : 0u, c >= 3 ? n * 7 : 0u});
    }
    for (int k = 0; k < 2; ++k) {
      std::uint16_t code = ui_event_ring_next();
      ASSERT_NE(code, UI_QUEUE_EMPTY);
      got.push_back({code, UiEventArgs.count, UiEventArgs.arg[0], UiEventArgs.arg[1], UiEventArgs.arg[2]});
    }
    if (round % 10 == 9)
      for (const Popped& p : drain()) got.push_back(p);
  }
  for (const Popped& p : drain()) got.push_back(p);
  EXPECT_EQ(got, expected);
}

// Hooks record their calls and may turn the event into another.
std::vector<std::pair<char, std::uint16_t>> g_calls;
template <char Name, std::uint16_t Result>
std::uint16_t hook(std::uint16_t code) {
  g_calls.emplace_back(Name, code);
  return Result == 0 ? code : Result;
}

class UiEventHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_event_hooks_init();
    g_calls.clear();
  }
};

TEST_F(UiEventHooksTest, HooksRunInRegistrationOrderForTheirStagesOnly) {
  const UiEventHookEntry entries[] = {{3113, 2, hook<'a', 0>}, {3114, 2, hook<'x', 0>}, {3113, 4, hook<'b', 0>},
                                      {3113, 6, hook<'c', 0>}};
  ui_event_hooks_add(entries, 4);
  EXPECT_EQ(ui_event_hooks_run(3113, 2), 3113);
  EXPECT_EQ(g_calls, (std::vector<std::pair<char, std::uint16_t>>{{'a', 3113}, {'c', 3113}}));
  g_calls.clear();
  EXPECT_EQ(ui_event_hooks_run(3113, 1), 3113);
  EXPECT_EQ(ui_event_hooks_run(100, 7), 100);
  EXPECT_EQ(ui_event_hooks_run(5000, 7), 5000);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(UiEventHooksTest, AChangedCodeRunsOnlyTheLaterHooksOfTheNewCode) {
  // 'e' of 2000 was registered before the change and must not run; 'g' after it runs.
  const UiEventHookEntry first[] = {{2000, 2, hook<'e', 0>}};
  const UiEventHookEntry rest[] = {{1988, 2, hook<'f', 2000>}, {2000, 2, hook<'g', 0>}};
  ui_event_hooks_add(first, 1);
  ui_event_hooks_add(rest, 2);
  EXPECT_EQ(ui_event_hooks_run(1988, 2), 2000);
  EXPECT_EQ(g_calls, (std::vector<std::pair<char, std::uint16_t>>{{'f', 1988}, {'g', 2000}}));
}

TEST_F(UiEventHooksTest, HooksThatTurnCodesIntoEachOtherEnd) {
  const UiEventHookEntry entries[] = {{10, 2, hook<'p', 11>}, {11, 2, hook<'q', 10>}, {10, 2, hook<'r', 11>}};
  ui_event_hooks_add(entries, 3);
  EXPECT_EQ(ui_event_hooks_run(10, 2), 11);
  EXPECT_EQ(g_calls, (std::vector<std::pair<char, std::uint16_t>>{{'p', 10}, {'q', 11}, {'r', 10}}));
}

TEST_F(UiEventHooksTest, AConsumingHookStopsTheStage) {
  const UiEventHookEntry entries[] = {{3230, 2, hook<'a', UI_EVENT_NONE>}, {3230, 2, hook<'b', 0>}};
  ui_event_hooks_add(entries, 2);
  EXPECT_EQ(ui_event_hooks_run(3230, 2), UI_EVENT_NONE);
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(UiEventHooksTest, RemovingDropsOnlyRegisteredEntriesAndKeepsTheSentinels) {
  const UiEventHookEntry six[] = {{3113, 2, hook<'a', 0>}, {3114, 2, hook<'a', 0>}, {2760, 2, hook<'a', 0>},
                                  {1988, 2, hook<'a', 0>}, {3231, 2, hook<'a', 0>}, {3230, 2, hook<'a', 0>}};
  for (int round = 0; round < 30; ++round) ui_event_hooks_add(six, 6);  // grows past its first capacity
  EXPECT_EQ(ui_event_hooks.count, 2u + 180u);
  const UiEventHookEntry stranger[] = {{3113, 4, hook<'a', 0>}, {3113, 2, hook<'z', 0>}};
  ui_event_hooks_remove(stranger, 2);
  EXPECT_EQ(ui_event_hooks.count, 182u);
  for (int round = 0; round < 30; ++round) ui_event_hooks_remove(six, 6);
  EXPECT_EQ(ui_event_hooks.count, 2u);
  EXPECT_EQ(ui_event_hooks.entries.front().code, UI_HOOK_SENTINEL_FIRST);
  EXPECT_EQ(ui_event_hooks.entries[1].code, UI_HOOK_SENTINEL_LAST);
  EXPECT_EQ(ui_event_hooks_run(3113, 2), 3113);
  EXPECT_TRUE(g_calls.empty());
  ui_event_hooks_add(six, 1);
  EXPECT_EQ(ui_event_hooks_run(3113, 2), 3113);
  EXPECT_EQ(g_calls.size(), 1u);
}

}  // namespace

namespace {

// Every UI timer expires as a constant 4-byte record; half of them sit at addresses that are
// not 8-byte aligned, which the undefined-behaviour sanitizer stops on if they are read as a
// whole message.
TEST(UiEventUnpack, EveryUiTimersRecordUnpacksToItsEventWithoutArguments) {
  const OsTimerTable& table = os_timer_table();
  for (std::uint16_t id = 44; id <= 129; ++id) {
    const auto* record = reinterpret_cast<const OsTimerRecord*>(table[id].expiry);
    ASSERT_EQ(record->cls, EVENT_MESSAGE_CLASS) << id;
    auto* message = reinterpret_cast<EventMessage*>(const_cast<OsTimerRecord*>(record));
    EXPECT_EQ(ui_event_message_word(message), record->word) << id;
    EXPECT_EQ(ui_event_unpack(message), ui_event_code(record->word)) << id;
    EXPECT_EQ(UiEventArgs.count, 0) << id;
  }
}

}  // namespace
