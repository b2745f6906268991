// The port layer on a real kernel with a stepped tick: the heap's ladder of tries, the event
// ring and queue, delayed events, the clock across its 60 s period and the key tables.
#include "java/port/java_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "java/port/java_msg.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/kernel/os_timer.h"

namespace {

// ---- the heap ----
std::size_t g_largest = 0;
std::vector<std::size_t> g_tries;
// The reserve request succeeds without being recorded, so g_tries shows only the heap's own
// ladder. Subtracting 3 removes the alignment bytes, but the limit applies to the full request:
// with 33000, the try of 30720 asks for 30723 and passes.
void* fake_alloc(std::size_t n) {
  if (n == JAVA_HEAP_RESERVE) return std::malloc(n);
  g_tries.push_back(n - 3);
  return n <= g_largest ? std::malloc(n) : nullptr;
}
void fake_free(void* p) { std::free(p); }

TEST(JavaHeap, LowersTheSizeInStepsDownToTheFloor) {
  struct Case {
    std::uint32_t wanted;
    std::size_t largest;  // the largest block the phone heap gives
    std::vector<std::size_t> tries;
    std::uint32_t reached;
  };
  // In the second case 30723 bytes exceed 30000, and 30720 is not above the floor, so the ladder
  // ends there. The third goes on to 25760 because 30880 is still above the floor.
  const Case cases[] = {
      {40960, 33000, {40960, 35840, 30720}, 30720},
      {40960, 30000, {40960, 35840, 30720}, 0},
      {36000, 20000, {36000, 30880, 25760}, 0},
      {163840, 200000, {163840}, 163840},
  };
  java_heap_allocator_set(fake_alloc, fake_free);
  for (const Case& c : cases) {
    g_largest = c.largest;
    g_tries.clear();
    std::uint32_t size = c.wanted;
    // A value other than null shows that a failed allocation really writes null here.
    void* raw = reinterpret_cast<void*>(1);
    void* start = java_heap_alloc(&size, &raw);
    EXPECT_EQ(g_tries, c.tries) << c.wanted << " of " << c.largest;
    EXPECT_EQ(size, c.reached) << c.wanted << " of " << c.largest;
    if (c.reached == 0) {
      EXPECT_EQ(start, nullptr);
      EXPECT_EQ(raw, nullptr);
      continue;
    }
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % 4, 0u);
    const auto* bytes = static_cast<const std::uint8_t*>(start);
    for (std::uint32_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    java_heap_free(raw);
  }
  // The allocator is global to the program, so later tests need the phone heap put back.
  java_heap_allocator_set(nullptr, nullptr);
}

// ---- key tables ----
TEST(JavaKeyTables, GameActionsNamesAndSystemKeys) {
  struct Row {
    std::int32_t code;
    std::int32_t action;
    const char* name;
    std::int32_t system;
  };
  // The last two codes, -3 and 'A', are in no table and check the answers for unknown keys: -1,
  // null and 0.
  const Row rows[] = {
      {'0', 0, "0", 0},   {'2', 1, "2", 0},   {'3', 0, "3", 0},        {'4', 2, "4", 0},
      {'5', 8, "5", 0},   {'6', 5, "6", 0},   {'7', 9, "7", 0},        {'8', 6, "8", 0},
      {'9', 10, "9", 0},  {'*', 11, "*", 0},  {'#', 12, "#", 0},       {-1, 1, "UP", 0},
      {-2, 6, "DOWN", 0}, {-5, 8, "SELECT", 0}, {-6, 8, "SOFT1", 0},   {-7, 0, "SOFT2", 0},
      {-10, 8, "SEND", 2}, {-11, 0, "END", 3}, {-12, 0, "POWER", 1},  {-3, -1, nullptr, 0},
      {'A', -1, nullptr, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(java_game_action(r.code), r.action) << r.code;
    if (r.name)
      EXPECT_STREQ(java_key_name(r.code), r.name) << r.code;
    else
      EXPECT_EQ(java_key_name(r.code), nullptr) << r.code;
    EXPECT_EQ(java_system_key(r.code), r.system) << r.code;
  }
  // Action 3 belongs to no key and must give 0.
  const std::pair<std::int32_t, std::int32_t> actions[] = {{1, '2'}, {2, '4'}, {5, '6'}, {6, '8'}, {8, '5'},
                                                            {9, '7'}, {10, '9'}, {11, '*'}, {12, '#'}, {3, 0}};
  for (auto [action, code] : actions) EXPECT_EQ(java_key_for_action(action), code) << action;
}

// ---- events on the kernel ----
class JavaPortKernel : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    start({JAVA_TASK});
  }
  // Runs fn in the Java task.
  void java(std::function<void()> fn) { run_in(JAVA_TASK, std::move(fn)); }
  // The integers the queue gives now.
  static std::vector<std::int32_t> drain() {
    // Reading pulls the next ring event whenever the queue runs empty, so this empties the ring as
    // well as the queue.
    std::vector<std::int32_t> out;
    std::int32_t v;
    while (java_event_read_int(&v)) out.push_back(v);
    return out;
  }
};

TEST_F(JavaPortKernel, KeyPressAndReleaseBecomeTwoKeyEvents) {
  std::vector<std::int32_t> got;
  java([&] {
    java_events_reset();
    java_msg_send(JAVA_MSG_KEY, java_msg_pack(0, '5'));
    java_msg_send(JAVA_MSG_KEY, java_msg_pack(1, '5'));
    java_msg_send(JAVA_MSG_KEY, java_msg_pack(0, -7));
    // The three messages are already in the mailbox, so a deadline of 0 takes them all without
    // blocking. Each becomes three integers: the type 1, then 1 for a press or 2 for a release,
    // then the key.
    java_vm_wait(true, 0);
    got = drain();
  });
  EXPECT_EQ(got, (std::vector<std::int32_t>{1, 1, '5', 1, 2, '5', 1, 1, -7}));
}

TEST_F(JavaPortKernel, ATimerEventComesAtTheNextWaitOrAfterItsTicks) {
  std::vector<std::int32_t> got;
  java([&] {
    java_events_reset();
    java_event_post(JAVA_EVENT_TIMER, 3, 0);
    java_vm_wait(true, 0);
    got = drain();
  });
  EXPECT_EQ(got, (std::vector<std::int32_t>{4, 3}));

  // 100 ms is 4 ticks; a second delayed post before the expiry replaces the first.
  std::atomic<bool> woke{false};
  // The command blocks inside the wait, so it is posted and not run to its end. Deadline -1 starts
  // no wait timer, which leaves the delayed event to end the wait.
  post_command(JAVA_TASK, [&] {
    java_event_post(JAVA_EVENT_TIMER, 1, 100);
    java_event_post(JAVA_EVENT_TIMER, 2, 100);
    java_vm_wait(false, -1);
    woke = true;
  });
  // The task must have started its timer and be waiting before ticks are counted.
  ASSERT_TRUE(os_quiescent_wait());
  tick(3);
  EXPECT_FALSE(woke);
  tick(1);
  EXPECT_TRUE(woke);
  java([&] { got = drain(); });
  EXPECT_EQ(got, (std::vector<std::int32_t>{4, 2}));
}

TEST_F(JavaPortKernel, AFullQueueAndAFullRingDropTheNewEntry) {
  std::size_t queued = 0, ring = 0;
  bool last_put = true;
  java([&] {
    java_events_reset();
    const std::int32_t key[] = {1, '1'};
    // Six events fill 18 of the 20 places, and the seventh would need 21.
    for (int i = 0; i < 7; ++i) java_event_write(JAVA_QUEUE_KEY, 2, key);
    queued = java_queue_count();
    java_events_reset();
    // Nineteen puts fill the ring, because one slot stays free; the next put must fail.
    for (std::size_t i = 0; i + 1 < JAVA_EVENT_RING; ++i) java_ring_put(JAVA_EVENT_KEY_PRESSED, '2');
    last_put = java_ring_put(JAVA_EVENT_KEY_PRESSED, '3');
    ring = java_ring_count();
  });
  EXPECT_EQ(queued, 18u);  // six events of three integers; the seventh does not fit
  EXPECT_FALSE(last_put);
  EXPECT_EQ(ring, JAVA_EVENT_RING - 1);
}

TEST_F(JavaPortKernel, TheClockStepsBy24MsAndStaysContinuousAcrossItsPeriod) {
  std::atomic<bool> stop{false};
  std::int64_t t0 = 0;
  java([&] {
    java_clock_tick(true);
    t0 = java_clock_now_ms();
  });
  // Unset, the handset's clock counts from 1 January 2001.
  EXPECT_EQ(t0, 978307200000LL);
  // The Java task waits, so the clock's own expiry reaches the port.
  post_command(JAVA_TASK, [&] {
    while (!stop) java_vm_wait(false, -1);
  });
  ASSERT_TRUE(os_quiescent_wait());
  // The marks lie on both sides of the first expiry at tick 2500 and just past the second at 5000,
  // where an error in moving the base would show as a jump.
  const unsigned marks[] = {1, 2499, 2500, 2501, 5001};
  unsigned done = 0;
  for (unsigned m : marks) {
    // The marks are totals, so only the difference is ticked: 1, 2498, 1, 1 and 2500.
    tick(m - done);
    done = m;
    EXPECT_EQ(java_clock_now_ms() - t0, 24LL * m) << "after " << m << " ticks";
  }
  // The flag is set before the wake is sent. In the other order the task could wake, still see
  // false and block again with nothing left to end the wait.
  stop = true;
  java_msg_send(JAVA_MSG_WAKE);
  ASSERT_TRUE(os_quiescent_wait());
  // The clock timer restarts itself through each tick message, so the test stops it.
  java([] { os_timer_stop(JAVA_TIMER_CLOCK); });
}

}  // namespace
