// The object world on the real kernel: the three hosting tasks as fibers on a stepped tick,
// messages between them through a router double that posts to the tasks' rings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/objects/com_hosts.h"
#include "platform/objects/com_mmi_event.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/objects_test_support.h"
#include "platform/objects/wmls_task.h"

namespace objects_test {
namespace {

using ::testing::ElementsAre;

// The control messages (resource 16) each task posted: {task, control id, value}.
struct Control {
  std::uint8_t task, id, value;
  bool operator==(const Control&) const = default;
};
std::vector<Control>& controls() {
  static std::vector<Control> c;
  return c;
}
std::uint8_t logging_send(std::uint8_t* h) {
  if (h[ZL_RESOURCE] == COMMGR_RESOURCE_CONTROL) {
    std::lock_guard<std::mutex> lock(log_mutex());
    controls().push_back({os_current_task(), h[ZL_HEADER_SIZE + 1], h[ZL_HEADER_SIZE + 2]});
  }
  return TaskRouter::send(h);
}

// The UI task's own handling of its kernel timers' expiry records.
void ui_event(OsMessage m) {
  if (m >= OS_MSG_CODE_LIMIT) {
    const auto* r = reinterpret_cast<const OsTimerRecord*>(m);
    if (r->cls == 1) ComMgr_HandleMmiEvent(static_cast<std::uint16_t>(r->word & 0x1FFF), 0, nullptr);
  }
  os_mem_free(reinterpret_cast<void*>(m));  // constant records are ignored
}

// A hosting task's loop, which also runs the test's commands in the task.
void host_loop(ComMgrEventHandler on_event) {
  for (;;) {
    OsMessage m = os_msg_receive();
    const std::function<void()>* command = nullptr;
    {
      std::lock_guard<std::mutex> lock(os_test::harness().mutex);
      auto* p = reinterpret_cast<const void*>(m);
      if (os_test::harness().commands.count(p)) command = static_cast<const std::function<void()>*>(p);
    }
    if (command)
      (*command)();
    else
      ComMgr_HostMessage(m, on_event);
  }
}

Probe g_ui_probe = make_probe();
Probe g_ui_second = make_probe();
Probe g_script_server = make_probe();
constexpr std::uint16_t kStartupIds[] = {static_cast<std::uint16_t>(CL_STARTUP_DONE), 0};
constexpr std::uint16_t kAllDoneKeys[] = {COMMGR_KEY_LIST, COMMGR_KEY_ALL_DONE, 0};
constexpr const std::uint16_t* kStartupFilters[] = {kStartupIds, kAllDoneKeys, nullptr};

int create_ui_probe(std::uint8_t, std::uint8_t id, std::uint8_t resource) {
  g_ui_probe = make_probe();
  ComMgr_RegisterObject(&g_ui_probe.cl.head, id, resource);
  ComMgr_SetFilterList(&g_ui_probe.cl.head, kStartupFilters);
  return 0;
}
int create_script_server(std::uint8_t, std::uint8_t id, std::uint8_t resource) {
  g_script_server = make_probe();
  ComMgr_RegisterObject(&g_script_server.cl.head, id, resource);
  ComMgr_SetFilterList(&g_script_server.cl.head, kStartupFilters);
  return 0;
}

class ObjectsKernelTest : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    clear_events();
    controls().clear();
    ComMgr_TimerReset();
    router_ = TaskRouter::router();
    router_.send = logging_send;
    ComMgr_SetRouter(&router_);
    auto& h = os_test::harness();
    h.scripts[COMMGR_UI_TASK] = [] {
      ComMgr_TimerInit(COMMGR_UI_KERNEL_TIMERS, COMMGR_UI_KERNEL_TIMER_COUNT);
      ComMgr_Init(&com_ui_registry());
      host_loop(ui_event);
    };
    h.scripts[COMMGR_JAVA_TASK] = [] {
      ComMgr_TimerInit(nullptr, 0);
      ComMgr_Init(&com_java_registry());
      host_loop(nullptr);
    };
    table_[COMMGR_WMLS_TASK].entry = wmls_task;
    table_[COMMGR_UI_TASK].ring = 40;
  }
  void TearDown() override {
    KernelTest::TearDown();
    com_ui_creator_set("IndicatorApp", nullptr);
    wmls_script_server_creator_set(nullptr);
    ComMgr_SetRouter(nullptr);
  }
  void start_hosts() { start({COMMGR_UI_TASK, COMMGR_JAVA_TASK, COMMGR_WMLS_TASK}); }

  std::vector<std::uint32_t> messages_of(std::uint8_t object_id) {
    std::vector<std::uint32_t> out;
    for (const Event& e : events_copy())
      if (e.object_id == object_id) out.push_back(e.message == CL_RECV_MESSAGE ? 0x10000u | e.c : e.message);
    return out;
  }
  std::vector<Control> controls_of(std::uint8_t task) {
    std::lock_guard<std::mutex> lock(log_mutex());
    std::vector<Control> out;
    for (const Control& c : controls())
      if (c.task == task) out.push_back(c);
    return out;
  }

  ComMgrRouter router_;
};

TEST_F(ObjectsKernelTest, EachHostingTaskGoesThroughTheStartUpPhasesInOrder) {
  com_ui_creator_set("IndicatorApp", create_ui_probe);
  wmls_script_server_creator_set(create_script_server);
  start_hosts();
  // Each reports phase 0 reached, then that no phase follows; the tasks whose probe listens
  // for key 0x1040 then report their subscription to resource 16 (a count of 1).
  for (std::uint8_t task : {COMMGR_UI_TASK, COMMGR_WMLS_TASK})
    EXPECT_THAT(controls_of(task), ElementsAre(Control{task, 32, 0}, Control{task, 48, 255}, Control{task, 16, 1}))
        << int(task);
  EXPECT_THAT(controls_of(COMMGR_JAVA_TASK),
              ElementsAre(Control{COMMGR_JAVA_TASK, 32, 0}, Control{COMMGR_JAVA_TASK, 48, 255}));
  // Once both peers (100 and 109) have reported, the objects of phase 0 hear it, then that
  // phase 0 is left, then (subscribers of 0x1040) that every peer has finished.
  const std::vector<std::uint32_t> order = {CL_PHASE_CHANGE, CL_STARTUP_DONE, CL_PHASE_CHANGE,
                                            0x10000u | COMMGR_KEY_ALL_DONE};
  EXPECT_EQ(messages_of(194), order);
  EXPECT_EQ(messages_of(103), order);
  std::vector<std::pair<ObjWord, ObjWord>> changes;
  for (const Event& e : events_copy())
    if (e.object_id == 194 && e.message == CL_PHASE_CHANGE) changes.push_back({e.a, e.b});
  EXPECT_THAT(changes, ElementsAre(std::pair<ObjWord, ObjWord>{0, 0}, std::pair<ObjWord, ObjWord>{1, 0}));
  EXPECT_EQ(ComMgr_ForTask(COMMGR_UI_TASK)->count, 2);  // the MessageParser and the probe
  EXPECT_EQ(ComMgr_ForTask(COMMGR_WMLS_TASK)->count, 1);
}

// The UI task's object hands a request to the script server in the WMLScript task through a
// proxy; the server answers through the sender reference it got.
TEST_F(ObjectsKernelTest, AMessageThroughAProxyReachesTheOtherTaskAndItsAnswerComesBack) {
  wmls_script_server_creator_set(create_script_server);
  start_hosts();
  g_script_server.on_receive = [](Probe* self, Object* sender, std::uint8_t* payload, std::uint16_t key) {
    if (key != 0x2E01) return;
    // Kept beyond the call: a heap reference, released after the answer.
    Object* ref = word_ptr<Object>(Object_Send0(sender, CL_GET_REF));
    Object_Send2(ref, CL_SEND_RESP, obj_word(&self->cl.head), obj_word(message({payload[0], 2, 0x77})));
    Object_Send0(ref, CL_RELEASE_REF);
  };
  clear_events();
  const std::size_t free_before = PhoneHeapBytesFree();
  run_in(COMMGR_UI_TASK, [] {
    g_ui_second = make_probe();
    ComMgr_RegisterObject(&g_ui_second.cl.head, 70, 0);
    ComMgr_PostToResource(46, &g_ui_second.cl.head, message({9, 1, 0x55}));
  });
  auto ev = events_copy();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].task, COMMGR_WMLS_TASK);
  EXPECT_EQ(ev[0].object_id, 103);
  EXPECT_EQ(ev[0].sender.object_id, 70);
  EXPECT_THAT(ev[0].payload, ElementsAre(9, 1, 0x55));
  EXPECT_EQ(ev[1].task, COMMGR_UI_TASK);
  EXPECT_EQ(ev[1].object_id, 70);
  EXPECT_EQ(ev[1].c, 0x2E02u);  // the server's resource, its answer's id
  EXPECT_EQ(ev[1].sender.object_id, 103);
  EXPECT_THAT(ev[1].payload, ElementsAre(9, 2, 0x77));
  EXPECT_EQ(PhoneHeapBytesFree(), free_before);
  g_script_server.on_receive = nullptr;
}

TEST_F(ObjectsKernelTest, AMessageToAnUnknownReceiverLeavesTheHeapAsItWas) {
  start_hosts();  // no script server: object 103 does not exist
  const std::size_t free_before = PhoneHeapBytesFree();
  run_in(COMMGR_UI_TASK, [] { ComMgr_PostToResource(46, nullptr, message({0, 1, 2, 3})); });
  ASSERT_TRUE(os_quiescent_wait());
  EXPECT_TRUE(events_copy().empty());
  EXPECT_EQ(PhoneHeapBytesFree(), free_before);
}

TEST_F(ObjectsKernelTest, AnEventMessageToTheWmlScriptTaskIsReleasedUnread) {
  wmls_script_server_creator_set(create_script_server);
  start_hosts();
  clear_events();
  const std::size_t free_before = PhoneHeapBytesFree();
  auto* event = static_cast<std::uint8_t*>(os_mem_alloc(16));
  std::memset(event, 0, 16);
  event[0] = 1;
  event[ZL_RX_OBJECT] = 103;  // would reach the server if it were routed
  ASSERT_EQ(os_msg_send(COMMGR_WMLS_TASK, reinterpret_cast<OsMessage>(event)), 1);
  ASSERT_TRUE(os_quiescent_wait());
  EXPECT_TRUE(events_copy().empty());
  EXPECT_EQ(PhoneHeapBytesFree(), free_before);
}

// Fifty periodic timers of different periods, started in one pass: each fires on exactly the
// ticks its period gives, 10,000 ticks long.
TEST_F(ObjectsKernelTest, FiftyPeriodicTimersFireOnTheirExactTicks) {
  start_hosts();
  static std::array<std::uint16_t, 50> periods;
  for (std::size_t i = 0; i < periods.size(); ++i) periods[i] = static_cast<std::uint16_t>(3 + (i * 37) % 211);
  static std::uint64_t started_at;
  run_in(COMMGR_UI_TASK, [] {
    g_ui_second = make_probe();
    started_at = os_tick_count();
    for (std::size_t i = 0; i < periods.size(); ++i) {
      const std::uint16_t id = ComMgr_TimerCreate(COMMGR_TIMER_PERIODIC, static_cast<std::uint8_t>(i), &g_ui_second.cl.head);
      ComMgr_TimerStart(id, periods[i]);
    }
  });
  clear_events();
  tick(10000);
  std::map<ObjWord, std::vector<std::uint64_t>> fired;
  for (const Event& e : events_copy())
    if (e.message == TIMER_EXPIRED) fired[e.b].push_back(e.tick - started_at);
  ASSERT_EQ(fired.size(), periods.size());
  for (std::size_t i = 0; i < periods.size(); ++i) {
    std::vector<std::uint64_t> want;
    for (std::uint64_t t = periods[i]; t <= 10000; t += periods[i]) want.push_back(t);
    EXPECT_EQ(fired[i], want) << "timer " << i << " period " << periods[i];
  }
}

class ComTimerTest : public ObjectsKernelTest {
 protected:
  void SetUp() override {
    ObjectsKernelTest::SetUp();
    start_hosts();
    run_in(COMMGR_UI_TASK, [] {
      g_ui_second = make_probe();
      g_ui_probe = make_probe();
    });
    clear_events();
  }
  // (tick since start, tag) of every expiry.
  std::vector<std::pair<std::uint64_t, ObjWord>> expiries(std::uint64_t since) {
    std::vector<std::pair<std::uint64_t, ObjWord>> out;
    for (const Event& e : events_copy())
      if (e.message == TIMER_EXPIRED) out.push_back({e.tick - since, e.b});
    return out;
  }
  std::uint64_t now() { return os_tick_count(); }
  static std::uint16_t create(std::uint8_t kind, std::uint8_t tag) {
    return ComMgr_TimerCreate(kind, tag, &g_ui_second.cl.head);
  }
};

TEST_F(ComTimerTest, PeriodicRepeatsAndOneShotFiresOnceAndStaysAllocated) {
  static std::uint16_t periodic, one_shot;
  const std::uint64_t t0 = now();
  run_in(COMMGR_UI_TASK, [] {
    periodic = create(COMMGR_TIMER_PERIODIC, 1);
    one_shot = create(COMMGR_TIMER_ONE_SHOT, 2);
    ComMgr_TimerStart(periodic, 10);
    ComMgr_TimerStart(one_shot, 15);
  });
  tick(35);
  using P = std::pair<std::uint64_t, ObjWord>;
  EXPECT_THAT(expiries(t0), ElementsAre(P{10, 1}, P{15, 2}, P{20, 1}, P{30, 1}));
  static std::uint8_t restarted;
  run_in(COMMGR_UI_TASK, [] { restarted = ComMgr_TimerStart(one_shot, 1); });
  EXPECT_EQ(restarted, 1);  // still allocated
  tick(1);
  EXPECT_EQ(expiries(t0).back(), (P{36, 2}));
}

TEST_F(ComTimerTest, TimersOfTheSameTickFireInStartOrderAndAStopInsideAPassIsHonoured) {
  static std::uint16_t ids[4];
  const std::uint64_t t0 = now();
  run_in(COMMGR_UI_TASK, [] {
    for (std::uint8_t i = 0; i < 4; ++i) ids[i] = create(COMMGR_TIMER_ONE_SHOT, static_cast<std::uint8_t>(10 + i));
    ComMgr_TimerStart(ids[2], 8);
    ComMgr_TimerStart(ids[0], 8);
    ComMgr_TimerStart(ids[1], 8);
    ComMgr_TimerStart(ids[3], 8);
    // The first to fire stops the last of the same pass.
    g_ui_second.on_timer = [](Probe*, ObjWord, ObjWord tag) {
      if (tag == 12) ComMgr_TimerStop(ids[3]);
    };
  });
  tick(12);
  using P = std::pair<std::uint64_t, ObjWord>;
  EXPECT_THAT(expiries(t0), ElementsAre(P{8, 12}, P{8, 10}, P{8, 11}));
  run_in(COMMGR_UI_TASK, [] { g_ui_second.on_timer = nullptr; });
}

TEST_F(ComTimerTest, RemainingCountsDownAndRestartsReorderTheList) {
  static std::uint16_t a, b;
  static std::uint16_t remaining[3];
  const std::uint64_t t0 = now();
  run_in(COMMGR_UI_TASK, [] {
    a = create(COMMGR_TIMER_ONE_SHOT_1, 1);
    b = create(COMMGR_TIMER_ONE_SHOT, 2);
    ComMgr_TimerStart(a, 50);
    ComMgr_TimerStart(b, 70);
  });
  tick(20);
  run_in(COMMGR_UI_TASK, [] {
    remaining[0] = ComMgr_TimerRemaining(a);
    remaining[1] = ComMgr_TimerRemaining(b);
    ComMgr_TimerStart(a, 5);  // restarted ahead of its old time
    ComMgr_TimerStart(b, 3);  // and b before it
    remaining[2] = ComMgr_TimerRemaining(a);
  });
  EXPECT_EQ(remaining[0], 30);
  EXPECT_EQ(remaining[1], 50);
  EXPECT_EQ(remaining[2], 5);
  tick(60);
  using P = std::pair<std::uint64_t, ObjWord>;
  EXPECT_THAT(expiries(t0), ElementsAre(P{23, 2}, P{25, 1}));
}

TEST_F(ComTimerTest, TheTableHasAHundredTimersAndBadIdsDoNothing) {
  static std::vector<std::uint16_t> ids;
  static std::uint16_t refused, bad_kind, reused;
  static std::uint8_t results[5];
  run_in(COMMGR_UI_TASK, [] {
    ids.clear();
    for (int i = 0; i < 100; ++i) ids.push_back(create(COMMGR_TIMER_ONE_SHOT, 0));
    refused = create(COMMGR_TIMER_ONE_SHOT, 0);
    bad_kind = ComMgr_TimerCreate(3, 0, &g_ui_second.cl.head);
    results[0] = ComMgr_TimerDelete(0);
    results[1] = ComMgr_TimerDelete(105);
    results[2] = ComMgr_TimerDelete(ids[40]);
    results[3] = ComMgr_TimerDelete(ids[40]);  // now free
    results[4] = ComMgr_TimerStart(4, 10);
    reused = create(COMMGR_TIMER_PERIODIC, 0);
    for (std::uint16_t id : ids) ComMgr_TimerDelete(id);
  });
  EXPECT_EQ(ids.front(), 5);
  EXPECT_EQ(ids.back(), 104);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(bad_kind, 0);
  EXPECT_THAT(results, ElementsAre(0, 0, 1, 0, 0));
  EXPECT_EQ(reused, ids[40]);  // the lowest free slot
}

// Deleted from another task, a running timer still leaves the list that holds it, so its slot
// can be taken again safely.
TEST_F(ComTimerTest, DeletingARunningTimerFromAnotherTaskUnlinksIt) {
  static std::uint16_t a, b, c;
  const std::uint64_t t0 = now();
  run_in(COMMGR_UI_TASK, [] {
    a = create(COMMGR_TIMER_ONE_SHOT, 1);
    b = create(COMMGR_TIMER_ONE_SHOT, 2);
    ComMgr_TimerStart(a, 10);
    ComMgr_TimerStart(b, 20);
  });
  static std::uint8_t deleted;
  run_in(COMMGR_JAVA_TASK, [] { deleted = ComMgr_TimerDelete(a); });
  EXPECT_EQ(deleted, 1);
  run_in(COMMGR_UI_TASK, [] {
    c = create(COMMGR_TIMER_ONE_SHOT, 3);
    ComMgr_TimerStart(c, 30);
  });
  EXPECT_EQ(c, a);  // the same slot
  tick(40);
  using P = std::pair<std::uint64_t, ObjWord>;
  EXPECT_THAT(expiries(t0), ElementsAre(P{20, 2}, P{30, 3}));
}

TEST_F(ComTimerTest, TimerEventsFromTheMmiSideRunTheObjectTimersButFireNothingEarly) {
  static std::uint16_t id;
  const std::uint64_t t0 = now();
  run_in(COMMGR_UI_TASK, [] {
    id = create(COMMGR_TIMER_ONE_SHOT, 7);
    ComMgr_TimerStart(id, 10);
  });
  tick(3);
  run_in(COMMGR_UI_TASK, [] { ComMgr_HandleMmiEvent(2302, 0, nullptr); });
  EXPECT_TRUE(expiries(t0).empty());
  tick(7);
  using P = std::pair<std::uint64_t, ObjWord>;
  EXPECT_THAT(expiries(t0), ElementsAre(P{10, 7}));
  // The same event with a timer due runs the expiry: stop the kernel timer so the head is due.
  run_in(COMMGR_UI_TASK, [] {
    ComMgr_TimerStart(id, 5);
    os_timer_stop(COMMGR_UI_KERNEL_TIMERS[0]);
    ComMgr_HandleMmiEvent(2302, 0, nullptr);
  });
  EXPECT_EQ(expiries(t0).size(), 2u);
}

TEST_F(ObjectsKernelTest, MmiEventsAreBroadcastToTheObjectsListingThem) {
  start_hosts();
  static constexpr std::uint16_t kIds[] = {6991, 0};
  static constexpr const std::uint16_t* kFilters[] = {kIds, nullptr};
  run_in(COMMGR_UI_TASK, [] {
    g_ui_second = make_probe();
    ComMgr_RegisterObject(&g_ui_second.cl.head, 78, 43);
    ComMgr_SetFilterList(&g_ui_second.cl.head, kFilters);
    const ObjWord args[3] = {0x1111, 0x2222, 0x3333};
    ComMgr_HandleMmiEvent(6991, 2, args);
    ComMgr_HandleMmiEvent(6992, 1, args);  // nobody listed it
    ComMgr_HandleMmiEvent(6991, 4, args);  // more arguments than an event has
  });
  auto ev = events_copy();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].message, 6991u);
  EXPECT_EQ(ev[0].a, 0x1111u);
  EXPECT_EQ(ev[0].b, 0x2222u);
  EXPECT_EQ(ev[0].c, 0u);
}

}  // namespace
}  // namespace objects_test
