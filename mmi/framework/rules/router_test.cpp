#include "mmi/framework/rules/router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_task.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/objects/com_timer.h"

namespace {

std::vector<std::string> g_calls;

std::string call_text(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  return std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")";
}

struct Raised {
  std::uint16_t code;
  std::vector<std::uintptr_t> args;
  bool operator==(const Raised&) const = default;
};

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    g_calls.clear();
    UiEventRing = {};
    UiEventArgs = {};
    UiWords = {};
    router_reset();
    appl_table_reset();
    win_reset();
    router_call_sink_set([](const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      g_calls.push_back(call_text(name, a, b, c));
    });
    RouterTargets& t = router_targets();
    t.os_timer_start = [](std::uint16_t id, std::uint16_t ticks) { g_calls.push_back(call_text("os_timer_start", id, ticks, 0)); };
    t.os_timer_stop = [](std::uint16_t id) {
      g_calls.push_back(call_text("os_timer_stop", id, 0, 0));
      return std::uint16_t{0};
    };
    t.dev_request_6 = [] { g_calls.push_back("dev_request_6"); };
    t.dev_request_7 = [] { g_calls.push_back("dev_request_7"); };
    t.dev_request_11 = [] { g_calls.push_back("dev_request_11"); };
    t.dev_request_22 = [] { g_calls.push_back("dev_request_22"); };
    t.mem_free = [](void* block) { g_calls.push_back(call_text("mem_free", reinterpret_cast<std::uintptr_t>(block), 0, 0)); };
    t.sim_read = [] { g_calls.push_back(call_text("sim_read", 0, 0, 0)); };
    t.sim_write = [] { g_calls.push_back(call_text("sim_write", 0, 0, 0)); };
    t.sim_security = [](std::size_t request, std::uintptr_t a, std::uintptr_t b) {
      static constexpr const char* kNames[9] = {
          "sim_pin_verify_start",  "sim_pin_change_start",  "sim_pin_disable_start",
          "sim_pin_enable_start",  "sim_unblock_start",     "sim_reject",
          "sim_pin2_verify_start", "sim_pin2_change_start", "sim_pin2_unblock_start"};
      g_calls.push_back(call_text(kNames[request], a, b, 0));
    };
    t.pb_lists_load = [] { g_calls.push_back(call_text("pb_lists_load", 0, 0, 0)); };
    t.emergency_number_check = [](const char* text) {
      g_calls.push_back(call_text("emergency_number_check", reinterpret_cast<std::uintptr_t>(text), 0, 0));
      return false;
    };
    t.call_server = [](const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      g_calls.push_back(call_text(name, a, b, c));
    };
    UiServices& s = ui_services();
    s = ui_services_default();
    s.status_mode_set = [](std::uint16_t mode) { g_calls.push_back(call_text("status_mode_set", mode, 0, 0)); };
    s.menu_deactivate = [] { g_calls.push_back("menu_deactivate"); };
  }
  void TearDown() override {
    router_call_sink_set(nullptr);
    router_targets() = router_targets_default();
    ui_services() = ui_services_default();
    win_reset();
    appl_table_reset();
    PhoneHeapDestroy();
  }
  static void run(std::uint16_t code, std::vector<std::uintptr_t> args = {}) {
    UiEventArgs = {};
    UiEventArgs.count = static_cast<std::uint8_t>(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) UiEventArgs.arg[i] = args[i];
    event_router_b(code);
    event_router_a(code);
  }
  static std::vector<Raised> raised() {
    std::vector<Raised> out;
    for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next()) {
      Raised r{c, {}};
      for (std::size_t i = 0; i < UiEventArgs.count; ++i) r.args.push_back(UiEventArgs.arg[i]);
      out.push_back(r);
    }
    return out;
  }
};

TEST_F(RouterTest, EventsReachTheirFunctionsWithTheirArguments) {
  struct Case {
    std::uint16_t code;
    std::vector<std::uintptr_t> args;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {7002, {89, 100}, {"os_timer_start(89,100,0)"}},
      {7003, {89}, {"os_timer_stop(89,0,0)"}},
      {640, {}, {"pb_list_open(4,10,0)"}},
      {671, {0x100, 0x200}, {"pb_missed_count_show(0,0,0)"}},
      {680, {0x100, 0x200}, {"dial_string_classify(256,0,0)", "pb_store_request(680,256,512)"}},
      {400, {7, 200}, {"tone_play(0,200,7)"}},
      {412, {1, 2, 3}, {"tone_play(1,2,3)"}},
      {573, {0x0502}, {"softi_mode_set(2,5,0)"}},
      {553, {0x1234}, {"note_remove(52,0,0)"}},
      {904, {}, {"menu_deactivate"}},
      {1305, {0x0109}, {"status_item_flag_set(9,1,0)"}},
      {1940, {}, {"dev_request_6"}},
      {1949, {}, {"dev_request_11"}},
      {303, {}, {"dev_request_22"}},
      {7006, {}, {"os_timer_stop(48,0,0)"}},
      {304, {}, {"status_mode_set(8,0,0)", "settings_validate(0,0,0)", "profile_current_apply(0,0,0)",
                 "tones_init(0,0,0)", "softnote_reset(0,0,0)", "pb_lists_load(0,0,0)", "call_meters_clear(0,0,0)",
                 "call_list_clear(0,0,0)", "menus_prepare(0,0,0)"}},
      {302, {}, {"sms_client_init(0,0,0)", "ss_request_reset(0,0,0)", "sim_read(0,0,0)", "indicators_reset(0,0,0)",
                 "display_mode_from_language(0,0,0)"}},
      {5219, {11, 22}, {"sms_mt_receive(11,22,0)"}},
      {5504, {3, 4}, {"sim_unblock_start(3,4,0)"}},
      {5426, {6}, {"cs_call_hold(6,0,0)"}},
      {5400, {0}, {"cs_call_create(0,0,0)", "mem_free(0,0,0)"}},
      {3272, {0}, {"mem_free(0,0,0)"}},
      {3159, {}, {"softnote_clear(16,4,0)"}},
      {1220, {}, {"countdown_expired(0,0,0)"}},
      {6300, {}, {"stopwatch_refresh(0,0,0)"}},
      {6850, {}, {"net_time_apply(0,0,0)"}},
      {3021, {5}, {}},  // starts an application: nothing called
      {5, {1}, {}},     // no router lists it
      {7009, {}, {}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    run(c.code, c.args);
    raised();
    EXPECT_EQ(g_calls, c.calls) << "code " << c.code;
  }
}

// The start-up's end starts the command line's MIDlet only once the display is on: before the
// power-up has switched it on, text draws nothing and the MIDlet's pictures are lost.
TEST_F(RouterTest, TheCommandLinesMidletWaitsForTheDisplay) {
  static int starts;
  static std::uint8_t power;
  RouterTargets& t = router_targets();
  t.kvm_start = [] { return ++starts; };
  t.power_state = [] { return power; };
  const struct {
    std::uint8_t power_at_end;
    int started_at_end;
  } cases[] = {{2, 0}, {3, 1}, {7, 1}, {1, 0}};
  for (const auto& c : cases) {
    router_reset();
    starts = 0;
    power = c.power_at_end;
    run(1403);
    EXPECT_EQ(starts, c.started_at_end) << "power state " << int(c.power_at_end);
    power = 3;
    run(1845);
    run(1845);
    EXPECT_EQ(starts, 1) << "power state " << int(c.power_at_end) << ": once, by the power-up's end at the latest";
  }
}

TEST_F(RouterTest, EventsRaiseTheirFollowers) {
  struct Case {
    std::uint16_t code;
    std::vector<std::uintptr_t> args;
    std::vector<Raised> raised;
  };
  const std::vector<Case> cases = {
      {202, {0x44}, {{APPL_CLOSE_TO, {3, 1, 0}}, {211, {0x44}}}},
      {203, {0x45}, {{APPL_CLOSE_TO, {3, 1, 1}}, {212, {0x45}}}},
      {406, {}, {{409, {}}}},
      {410, {}, {{7001, {0, 255}}}},
      {620, {}, {{642, {}}, {APPL_START, {6, 0}}}},
      {605, {}, {{APPL_START, {108}}}},
      {714, {}, {{APPL_START, {19, 2}}}},
      {2632, {9}, {{APPL_START, {22, 9}}}},
      {3011, {9}, {{APPL_START, {79, 2}}}},
      {6710, {}, {{APPL_START, {116, 8}}}},
      {1001, {}, {{1188, {6}}}},
      {1515, {}, {{APPL_BACK, {}}}},
      {6703, {}, {{501, {}}}},
  };
  for (const Case& c : cases) {
    run(c.code, c.args);
    EXPECT_EQ(raised(), c.raised) << "code " << c.code;
  }
}

TEST_F(RouterTest, TheApplicationWalkEndsInTheIdleApplication) {
  ui_word(UI_WORD_APPLICATION) = 256;
  run(1506);
  EXPECT_EQ(ui_word(UI_WORD_APPLICATION), 257);
  EXPECT_EQ(raised(), (std::vector<Raised>{{1506, {}}}));
  run(1506);
  EXPECT_EQ(appl_current(), APPL_IDLE);
  EXPECT_EQ(raised(), (std::vector<Raised>{{303, {}}}));
}

TEST_F(RouterTest, AKeyDownIsNotedAndRemovesPendingNotes) {
  Router.note_removal_pending = true;
  run(UI_KEY_DOWN, {7});
  EXPECT_EQ(ui_word(85), 7);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"os_timer_stop(110,0,0)", "note_remove(81,0,0)", "note_remove(82,0,0)"}));
  EXPECT_FALSE(Router.note_removal_pending);
  g_calls.clear();
  run(UI_KEY_DOWN, {8});
  EXPECT_TRUE(g_calls.empty());
  // During a soft note of kind 23, END also raises 1224.
  router_targets().softnote_kind = [] { return std::uint8_t{23}; };
  run(UI_KEY_DOWN, {15});
  EXPECT_EQ(raised(), (std::vector<Raised>{{1224, {}}}));
}

TEST_F(RouterTest, TheWindowRowsShowAndCloseWindows) {
  static const char text[] = "x";
  run(1300, {WIN_NOTE, reinterpret_cast<std::uintptr_t>(text)});
  const WinInstance* w = win_find_any(WIN_NOTE);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->content, text);
  run(1301, {WIN_NOTE});
  w = win_find_any(WIN_NOTE);
  EXPECT_TRUE(w == nullptr || w->content == nullptr);
  run(2606);
  EXPECT_NE(win_find_any(WIN_RF_BAR), nullptr);
  EXPECT_NE(win_find_any(WIN_BATTERY_BAR), nullptr);
}

TEST_F(RouterTest, RouterBListsExactlyItsCodes) {
  const std::string list =
      "200 302 304 433 470-472 563 564 568 575 604 610 660 713 860 930 1000 1001 1220 1306 1315 1350 1403 1416 1436 "
      "1461 1506 1509 1522 1701 1706 1729 1840 1842 1845 1890-1893 1903-1908 1911 1912 1941 1948 1950 2000 2201 2202 "
      "2206 2207 2211-2214 2220 2224 2230 2231 2240 2241 2250 2264 2400 2500 2504 2505 2606 2611 2622 2624 2627 2628 "
      "2630 2632 2640 2680 2681 2702 2703 2705 2706 2724 2746 2751-2753 2760 2782-2784 2801 2802 2805-2808 2817 2818 "
      "2900 2906 2916 3000-3005 3011 3014 3015 3017 3020 3021 3023 3025 3030-3034 3050 3100 3103 3113-3115 3130 3152 "
      "3156 3158 3159 3165-3167 3175 3186 3210 3211 3213 3216 3272 3350-3353 3527 3528 3802 3803 4000 4005 4006 4010 "
      "4500-4503 5005 5007 5008 5012 5013 5017 5018 5040-5044 5047 5060-5066 5068 5069 5074-5076 5090 5091 5093 5101 "
      "5110 5112-5114 5116-5118 5120-5123 5126-5128 5130-5132 5140 5170 5171 5180-5183 5190 5191 5202-5204 5209-5213 "
      "5215-5219 5221-5235 5240 5241 5300-5302 5304 5307 5310 5311 5330-5333 5350 5400-5404 5410 5412 5420 5421 5423 "
      "5426 5500-5508 6000 6001 6003-6005 6007-6010 6012-6014 6016-6018 6020 6021 6024 6026 6029 6036 6037 6039 6300 "
      "6411-6413 6520-6522 6540-6542 6557-6559 6577-6579 6620-6622 6701 6703 6710 6835 6850 6851 7500";
  std::set<int> codes;
  std::istringstream in(list);
  for (std::string item; in >> item;) {
    const auto dash = item.find('-');
    const int first = std::stoi(item.substr(0, dash));
    const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
    for (int c = first; c <= last; ++c) codes.insert(c);
  }
  for (int c = 0; c <= UI_EVENT_CODE_MASK; ++c)
    EXPECT_EQ(router_b_handles(static_cast<std::uint16_t>(c)), codes.count(c) == 1) << "code " << c;
}

TEST_F(RouterTest, InstallPointsTheChainAtBothRouters) {
  UiServices s = ui_services_default();
  router_services_install(s);
  EXPECT_EQ(s.event_router_a, &event_router_a);
  EXPECT_EQ(s.event_router_b, &event_router_b);
}

// The applications' power-up round, run by the UI task as the start-up runs it: 304 from a
// posted message, the chain and its ring until they are empty, then the next message.
namespace round_test {

constexpr std::uint16_t kPosted = 7100;  // posted to the UI task by application 100's step
constexpr std::uint16_t kRaised = 7101;  // raised by application 37's step
struct Seen {
  std::uint16_t application, code;
  bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* os) { *os << "application " << s.application << " got " << s.code; }

std::mutex g_mutex;
std::vector<Seen> g_seen;
int g_dev_requests_22 = 0;

std::uint16_t application(std::uint16_t code) {
  const std::uint16_t me = appl_current();
  if (code == 1506 || code == kPosted || code == kRaised) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_seen.push_back({me, code});
  }
  if (code == 1506 && me == 100) ui_event_post(ui_event_word(kPosted, 0));
  if (code == 1506 && me == 37) ui_event_raise(ui_event_word(kRaised, 0));
  return appl_stand_in(code);
}

class PowerUpRound : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    ComMgr_TimerReset();
    g_seen.clear();
    g_dev_requests_22 = 0;
    UiWords = {};
    router_reset();
    appl_table_reset();
    for (std::uint16_t n = 1; n <= ROUTER_APPL_LAST; ++n) appl_handler_set(n, application);
    UiServices& s = ui_services();
    s = ui_services_default();
    router_services_install(s);
    RouterTargets& t = router_targets();
    t.pb_lists_load = [] {};
    t.sim_read = [] {};
    t.dev_request_22 = [] {
      std::lock_guard<std::mutex> lock(g_mutex);
      ++g_dev_requests_22;
    };
    os_test::harness().scripts[UI_TASK] = ui_task;
  }
  void TearDown() override {
    KernelTest::TearDown();
    WinMan = {};  // its instances went with the phone heap
    router_targets() = router_targets_default();
    ui_services() = ui_services_default();
    appl_table_reset();
    ComMgr_TimerReset();
  }
  void post(std::uint16_t code) {
    {
      OsIntLevelScope level;
      ASSERT_EQ(ui_event_post(ui_event_word(code, 0)), 1);
    }
    ASSERT_TRUE(os_quiescent_wait()) << "the UI task never settled after " << code;
  }
  static std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_seen;
  }
};

TEST_F(PowerUpRound, EveryApplicationTakesItsStepOnceInOrderAndIdleEndsIt) {
  start({UI_TASK});
  post(UI_RESET_IDLE);
  post(304);
  std::vector<Seen> steps;
  for (const Seen& s : seen())
    if (s.code == 1506) steps.push_back(s);
  std::vector<Seen> expected;
  for (std::uint16_t n = 1; n <= ROUTER_APPL_LAST; ++n) expected.push_back({n, 1506});
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(appl_current(), APPL_IDLE);
  std::lock_guard<std::mutex> lock(g_mutex);
  EXPECT_EQ(g_dev_requests_22, 1) << "one 303 at the round's end";
}

TEST_F(PowerUpRound, EventsThatComeDuringTheRoundAreStillHandled) {
  start({UI_TASK});
  post(UI_RESET_IDLE);
  post(304);
  const std::vector<Seen> all = seen();
  const auto at = [&](const Seen& s) { return std::find(all.begin(), all.end(), s) - all.begin(); };
  // A raised event runs inside the round, where the round has moved on to the next application.
  EXPECT_LT(at({38, kRaised}), at({38, 1506}));
  EXPECT_GT(at({38, kRaised}), at({37, 1506}));
  // A posted one waits for the round to end and reaches idle.
  ASSERT_LT(at({APPL_IDLE, kPosted}), static_cast<std::ptrdiff_t>(all.size())) << "the posted event was lost";
  EXPECT_GT(at({APPL_IDLE, kPosted}), at({ROUTER_APPL_LAST, 1506}));
  EXPECT_EQ(std::count(all.begin(), all.end(), Seen{APPL_IDLE, kPosted}), 1);
}

}  // namespace round_test

}  // namespace
