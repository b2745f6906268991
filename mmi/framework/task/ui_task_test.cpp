#include "mmi/framework/task/ui_task.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/objects/com_timer.h"

namespace {

struct Seen {
  std::string stage;
  std::uint16_t code;
  std::uint8_t count;
  std::uintptr_t a, b, c;
  bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* os) {
  *os << s.stage << ' ' << s.code << " n=" << int(s.count) << ' ' << s.a << ' ' << s.b << ' ' << s.c;
}

std::mutex g_mutex;
std::vector<Seen> g_seen;

void note(const char* stage, std::uint16_t code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_seen.push_back({stage, code, UiEventArgs.count, UiEventArgs.arg[0], UiEventArgs.arg[1], UiEventArgs.arg[2]});
}

template <const char* Name>
std::uint16_t stage(std::uint16_t code) {
  note(Name, code);
  return code;
}

constexpr char kRules[] = "rules", kMenu[] = "menu", kQuery[] = "query", kEditor[] = "editor", kPb[] = "pb",
               kRouterA[] = "router_a", kHook1[] = "hook1", kHook2[] = "hook2", kHook4[] = "hook4", kAppl[] = "appl",
               kEnd[] = "end";

// Codes the test uses to make the task do things inside itself.
constexpr std::uint16_t kAddHooks = 7000;
constexpr std::uint16_t kRaise = 7001;
constexpr std::uint16_t kRaised = 7002;
constexpr std::uint16_t kShow = 7003;
constexpr std::uint16_t kBurst = 7004;
const char kText[] = "text";
int g_draws = 0;

std::uint16_t rules(std::uint16_t code) {
  if (code == kShow) {
    win_show(WIN_SOFTKEY_A, kText);
    return code;
  }
  if (code == kBurst) {
    // Queued from inside the task, so all three wait behind this pass.
    for (int i = 0; i < 3; ++i) ui_event_post(ui_event_word(kShow, 0));
    return code;
  }
  note(kRules, code);
  if (code == kAddHooks) {
    static const UiEventHookEntry hooks[] = {{kRaise, UI_HOOK_BEFORE_RULES, stage<kHook1>},
                                             {kRaised, UI_HOOK_BEFORE_RULES, stage<kHook1>},
                                             {kRaise, UI_HOOK_BEFORE_APPL, stage<kHook2>},
                                             {kRaise, UI_HOOK_BEFORE_ROUTERS, stage<kHook4>}};
    ui_event_hooks_add(hooks, 4);
  }
  return code;
}

std::uint16_t application(std::uint16_t code) {
  note(kAppl, code);
  if (code == kRaise) {
    ui_event_raise(ui_event_word(kRaised, 2), 11, 22);
    return code;
  }
  return appl_stand_in(code);
}

// Router b turns the event into another one: router a must not see that.
std::uint16_t router_b(std::uint16_t code) {
  note("router_b", code);
  return 1234;
}

class UiTaskTest : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    ComMgr_TimerReset();
    g_seen.clear();
    appl_table_reset();
    appl_handler_set(APPL_IDLE, application);
    UiServices& s = ui_services();
    s = ui_services_default();
    s.rules_run = rules;
    s.menu_event = stage<kMenu>;
    s.query_event = stage<kQuery>;
    s.editor_event = stage<kEditor>;
    s.pb_namelist_event = stage<kPb>;
    s.event_router_b = router_b;
    s.event_router_a = stage<kRouterA>;
    s.call_deferred_event = [](std::uint16_t, std::uint16_t) { note(kEnd, 0); };
    os_test::harness().scripts[UI_TASK] = ui_task;
    g_draws = 0;
    WinPainterTable.fill(nullptr);
    WinPainterTable[1] = [](std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (w != nullptr && (kind == WIN_PAINT_DRAW || kind == WIN_PAINT_REDRAW)) ++g_draws;
    };
    table_[UI_TASK].ring = 40;
  }
  void TearDown() override {
    KernelTest::TearDown();
    WinPainterTable.fill(nullptr);
    WinMan = {};  // its instances went with the phone heap
    ui_java_screen = false;
    ui_services() = ui_services_default();
    appl_table_reset();
    ComMgr_TimerReset();
  }
  void post(UiEvent word, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
    {
      OsIntLevelScope level;
      ASSERT_EQ(ui_event_post(word, a, b, c), 1);
    }
    ASSERT_TRUE(os_quiescent_wait());
  }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Seen> out = g_seen;
    g_seen.clear();
    return out;
  }
  void boot() {
    start({UI_TASK});
    post(ui_event_word(UI_RESET_IDLE, 0));
    post(ui_event_word(kAddHooks, 0));
    seen();
  }
};

TEST_F(UiTaskTest, APostedEventPassesEveryStageInOrderWithItsArguments) {
  boot();
  post(ui_event_word(4321, 3), 1, 2, 3);
  const std::vector<Seen> expected = {
      {"rules", 4321, 3, 1, 2, 3}, {"appl", 4321, 3, 1, 2, 3},     {"menu", 4321, 3, 1, 2, 3},
      {"query", 4321, 3, 1, 2, 3}, {"editor", 4321, 3, 1, 2, 3},   {"pb", 4321, 3, 1, 2, 3},
      {"router_b", 4321, 3, 1, 2, 3}, {"router_a", 4321, 3, 1, 2, 3}, {"end", 0, 3, 1, 2, 3}};
  EXPECT_EQ(seen(), expected);
  // Without count bits the stages read zeros whatever the poster passed.
  post(ui_event_word(4322, 0), 9, 9, 9);
  EXPECT_EQ(seen().front(), (Seen{"rules", 4322, 0, 0, 0, 0}));
}

TEST_F(UiTaskTest, AnEventRaisedInAPassRunsAfterItWithoutTheFirstHooks) {
  boot();
  post(ui_event_word(kRaise, 1), 5);
  const std::vector<Seen> expected = {
      {"hook1", kRaise, 1, 5, 0, 0},      {"rules", kRaise, 1, 5, 0, 0},    {"hook2", kRaise, 1, 5, 0, 0},
      {"appl", kRaise, 1, 5, 0, 0},       {"menu", kRaise, 1, 5, 0, 0},     {"query", kRaise, 1, 5, 0, 0},
      {"editor", kRaise, 1, 5, 0, 0},     {"pb", kRaise, 1, 5, 0, 0},       {"hook4", kRaise, 1, 5, 0, 0},
      {"router_b", kRaise, 1, 5, 0, 0},   {"router_a", kRaise, 1, 5, 0, 0},
      {"rules", kRaised, 2, 11, 22, 0},   {"appl", kRaised, 2, 11, 22, 0},  {"menu", kRaised, 2, 11, 22, 0},
      {"query", kRaised, 2, 11, 22, 0},   {"editor", kRaised, 2, 11, 22, 0}, {"pb", kRaised, 2, 11, 22, 0},
      {"router_b", kRaised, 2, 11, 22, 0}, {"router_a", kRaised, 2, 11, 22, 0}, {"end", 0, 2, 11, 22, 0}};
  EXPECT_EQ(seen(), expected);
  EXPECT_EQ(UiEventRing.read, 0);
  EXPECT_EQ(UiEventRing.write, 0);
}

TEST_F(UiTaskTest, AComMgrTimerExpiryNeverReachesTheChain) {
  boot();
  post(ui_event_word(2302, 0));
  EXPECT_EQ(seen(), (std::vector<Seen>{{"end", 0, 0, 0, 0, 0}}));
}

TEST_F(UiTaskTest, ALazyRefreshDrawsABurstOnceAndTheJavaScreenNotAtAll) {
  boot();
  auto burst = [this] {
    post(ui_event_word(kBurst, 0));
    std::lock_guard<std::mutex> lock(g_mutex);
    const int draws = g_draws;
    g_draws = 0;
    return draws;
  };
  EXPECT_EQ(burst(), 3);
  win_lazy_refresh_set(true);
  EXPECT_EQ(burst(), 1);
  ui_java_screen = true;
  EXPECT_EQ(burst(), 0);
}

TEST_F(UiTaskTest, ResetGoesToTheIdleApplication) {
  start({UI_TASK});
  post(ui_event_word(UI_RESET_IDLE, 0));
  EXPECT_EQ(appl_current(), APPL_IDLE);
  std::vector<Seen> s = seen();
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s[1], (Seen{"appl", UI_RESET_IDLE, 0, 0, 0, 0}));
}

}  // namespace
