#include "host/esim/esim_task.h"

#include <gtest/gtest.h>

#include <atomic>

#include "host/esim/esim_build.h"
#include "host/esim/esim_mbox.h"
#include "host/esim/esim_stop.h"
#include "host/services/emulator_report.h"

namespace {
EsimHandle g_box = 0;
std::atomic<int> g_received{0};
std::atomic<int> g_destroyed{0};

struct Tracked {
  ~Tracked() { ++g_destroyed; }
};

// A simulation task as the handset writes them: it loops for ever on its mailbox.
void mailbox_task(std::uintptr_t) {
  Tracked on_its_stack;
  for (;;) {
    std::uintptr_t m = 0;
    if (OSMboxRead(g_box, kEsimInfinite, &m, nullptr, nullptr, nullptr, nullptr, nullptr) == ESIM_OK) ++g_received;
  }
}

void sleeping_task(std::uintptr_t) {
  Tracked on_its_stack;
  for (;;) OSTaskSleep(10);
}

class EsimTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    esim_reset_all();
    g_received = 0;
    g_destroyed = 0;
    ASSERT_EQ(OSMboxCreate("CCMailbox", kMailboxType, &g_box), ESIM_OK);
  }
  void TearDown() override {
    esim_reset_all();
    EmulatorReportReset();
  }
  void start_threads() {
    esim_refresh_thread_start();
    esim_tasks_set_running();
    esim_tasks_create_threads();
    ASSERT_TRUE(esim_tasks_wait_started(10000));
  }
};

TEST_F(EsimTaskTest, TasksGetHandlesFromTheBaseAndThreadsOnlyWhenAsked) {
  EsimHandle h[2] = {};
  ASSERT_EQ(OSTaskCreate("cc_task", mailbox_task, 3, 26384, kTaskStatusRun, &h[0]), ESIM_OK);
  ASSERT_EQ(OSTaskCreate("nw_task", sleeping_task, 3, 26384, kTaskStatusRun, &h[1]), ESIM_OK);
  EXPECT_EQ(h[0], 2000);
  EXPECT_EQ(h[1], 2001);
  EsimTaskInfo info{};
  ASSERT_TRUE(esim_task_info(2000, &info));
  EXPECT_FALSE(info.created);

  start_threads();
  for (EsimHandle handle : h) {
    ASSERT_TRUE(esim_task_info(handle, &info));
    EXPECT_TRUE(info.created);
    EXPECT_TRUE(info.running);
    EXPECT_EQ(info.thread_priority, EsimThreadPriority::kBelowNormal);  // priority 3
  }
}

TEST_F(EsimTaskTest, PriorityMapsOntoTheThread) {
  EsimHandle h = 0;
  ASSERT_EQ(OSTaskCreate("cc_task", sleeping_task, 3, 26384, kTaskStatusRun, &h), ESIM_OK);
  start_threads();
  const struct {
    std::uint16_t priority;
    EsimThreadPriority want;
  } cases[] = {{5, EsimThreadPriority::kNormal},       {8, EsimThreadPriority::kNormal},
               {4, EsimThreadPriority::kBelowNormal},  {9, EsimThreadPriority::kBelowNormal},
               {0, EsimThreadPriority::kBelowNormal}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.priority);
    ASSERT_EQ(OSTaskSetPriority(h, c.priority), ESIM_OK);
    EsimTaskInfo info{};
    ASSERT_TRUE(esim_task_info(h, &info));
    EXPECT_EQ(info.thread_priority, c.want);
    EXPECT_EQ(info.priority, c.priority);
  }
  EXPECT_EQ(OSTaskSetPriority(1, 5), ESIM_INVALID_HANDLE);
  EXPECT_EQ(OSTaskSetPriority(2001, 5), ESIM_INVALID_HANDLE);
}

TEST_F(EsimTaskTest, BlockedTaskThreadsEndCleanlyAtShutdown) {
  ASSERT_EQ(OSTaskCreate("cc_task", mailbox_task, 3, 26384, kTaskStatusRun, nullptr), ESIM_OK);
  ASSERT_EQ(OSTaskCreate("nw_task", sleeping_task, 3, 26384, kTaskStatusRun, nullptr), ESIM_OK);
  start_threads();
  ASSERT_EQ(OSMboxWrite(g_box, 42, 0, 1), ESIM_OK);

  esim_stop_request();
  for (std::size_t i = 0; i < esim_task_count(); ++i) EXPECT_EQ(ctask_terminate(esim_task(i)), ESIM_OK);
  for (EsimHandle h : {EsimHandle{2000}, EsimHandle{2001}}) {
    EsimTaskInfo info{};
    ASSERT_TRUE(esim_task_info(h, &info));
    EXPECT_EQ(info.status, kTaskStatusTerminated);
    EXPECT_FALSE(info.running);
  }
  // Both tasks' stacks were unwound: what lived on them was destroyed.
  EXPECT_EQ(g_destroyed.load(), 2);
  EXPECT_LE(g_received.load(), 1);
  EXPECT_EQ(StopCode(), 0);
}

TEST_F(EsimTaskTest, ClockStartsSmallAndNeverGoesBack) {
  std::uint32_t a = 0, b = 0;
  ASSERT_EQ(OSQueryCurrentTime(&a), ESIM_OK);
  ASSERT_EQ(OSQueryCurrentTime(&b), ESIM_OK);
  EXPECT_LE(a, b);
  EXPECT_LT(a, 24u * 3600u * 1000u);
}

TEST_F(EsimTaskTest, TaskTableLimitIsReported) {
  for (std::size_t i = 0; i < maxTasks; ++i)
    ASSERT_EQ(OSTaskCreate("t", sleeping_task, 3, 1024, kTaskStatusRun, nullptr), ESIM_OK);
  EsimHandle h = 0;
  EXPECT_NE(OSTaskCreate("one too many", sleeping_task, 3, 1024, kTaskStatusRun, &h), ESIM_OK);
  EXPECT_EQ(esim_task_count(), maxTasks);
  EXPECT_TRUE(EmulatorFatalPending());
}
}  // namespace

#include <condition_variable>
#include <mutex>

namespace {
std::mutex g_entries_mutex;
std::condition_variable g_entries_cv;
int g_entries = 0;
void counting_task(std::uintptr_t) {
  {
    std::lock_guard<std::mutex> lock(g_entries_mutex);
    ++g_entries;
  }
  g_entries_cv.notify_all();
  for (;;) OSTaskSleep(1000);
}
// True once n entries have run (the time-out only guards against a hang).
bool entries_reach(int n) {
  std::unique_lock<std::mutex> lock(g_entries_mutex);
  return g_entries_cv.wait_for(lock, std::chrono::seconds(10), [n] { return g_entries >= n; });
}
int entries() {
  std::lock_guard<std::mutex> lock(g_entries_mutex);
  return g_entries;
}

TEST_F(EsimTaskTest, CreationStatusDecidesWhetherTheEntryRuns) {
  {
    std::lock_guard<std::mutex> lock(g_entries_mutex);
    g_entries = 0;
  }
  ASSERT_EQ(OSTaskCreate("suspended", counting_task, 3, 1024, kTaskStatusSuspended, nullptr), ESIM_OK);
  ASSERT_EQ(OSTaskCreate("running", counting_task, 3, 1024, kTaskStatusRun, nullptr), ESIM_OK);
  start_threads();
  ASSERT_TRUE(entries_reach(1));
  EsimTaskInfo info{};
  ASSERT_TRUE(esim_task_info(2000, &info));
  EXPECT_TRUE(info.created);
  EXPECT_FALSE(info.running);
  EXPECT_EQ(StopCode(), 0);

  // An unknown status is reported, and the task runs anyway.
  testing::internal::CaptureStderr();
  ASSERT_EQ(OSTaskCreate("odd", counting_task, 3, 1024, 5, nullptr), ESIM_OK);
  ctask_create_thread(esim_task(2));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Emulator error: Unsupported task status: 5\n");
  ASSERT_TRUE(entries_reach(2));
  EXPECT_EQ(entries(), 2);  // the suspended task's entry never ran
}
}  // namespace
