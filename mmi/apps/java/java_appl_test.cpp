// The Java application's own rules: the key table, End with and without a call, the end report
// of a run, and what notes and calls over the MIDlet leave of its screen.
#include "mmi/apps/java/java_appl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/services/emulator_report.h"
#include "host/services/phone_heap.h"
#include "java/screen/java_screen.h"
#include "java/task/java_task.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "mmi/framework/win/win_manager.h"

namespace {

std::vector<std::string> g_infos;

class JavaApplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    g_infos.clear();
    EmulatorReportHooks hooks;
    hooks.info_box = [](const char* text) { g_infos.push_back(text); };
    EmulatorReportSetHooks(hooks);
    java_appl_install();
  }
  void TearDown() override {
    java_appl_hooks_set({});
    EmulatorReportSetHooks({});
    win_reset();  // the windows live in the phone heap
    PhoneHeapDestroy();
  }
  // Event 1988 as the Java task posts it.
  static void vm_ended(int code, const char* text) {
    UiEventArgs.count = 2;
    UiEventArgs.arg[0] = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(code));
    UiEventArgs.arg[1] = reinterpret_cast<std::uintptr_t>(text);
    java_appl_handler(JAVA_EVENT_VM_ENDED);
  }
};

TEST_F(JavaApplTest, KeyNumbersMapToJavaKeyCodes) {
  const int want[] = {0, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '#', '*', 0, -10, -11,
                      0, 0,   0,   0,   0,   0,   0,   -1,  -2,  -6,  -7,  0,   0,   0};
  for (int key = 0; key < static_cast<int>(sizeof want / sizeof want[0]); ++key)
    EXPECT_EQ(java_key_code(key), want[key]) << "key " << key;
  EXPECT_EQ(java_key_code(-1), 0);
  // Keys without a code send nothing and pass on.
  for (int key : {0, 13, 16, 22, 27})
    EXPECT_EQ(java_key_send(0, key), 0) << "key " << key;
}

TEST_F(JavaApplTest, EndStopsTheMidletOnlyWithoutACall) {
  struct Case {
    bool call;
    int state;
    int sent;
  };
  const Case cases[] = {{false, 0, 1}, {false, 1, 0}, {true, 0, 0}, {true, 1, 0}};
  static bool call = false;
  JavaApplHooks hooks;
  hooks.call_present = [] { return call; };
  java_appl_hooks_set(hooks);
  for (const Case& c : cases) {
    call = c.call;
    java_vm_start_request(nullptr, nullptr);
    EXPECT_EQ(java_key_send(c.state, 15), c.sent) << "call " << c.call << " state " << c.state;
    EXPECT_EQ(java_appl_state().end_key_exits, !c.call);
    java_ui_force_stop();
  }
}

TEST_F(JavaApplTest, TheCallStateEventDecidesWhetherEndStopsTheMidlet) {
  ui_event_hooks_init();
  java_vm_start_request(nullptr, nullptr);
  const std::pair<std::uintptr_t, int> steps[] = {{6, 0}, {4, 1}, {6, 0}, {9, 1}, {5, 1}};
  for (auto [state, sent] : steps) {
    UiEventArgs.count = 1;
    UiEventArgs.arg[0] = state;
    EXPECT_EQ(ui_event_hooks_run(JAVA_HOOK_CALL_STATE, UI_HOOK_BEFORE_APPL), JAVA_HOOK_CALL_STATE);
    EXPECT_EQ(java_key_send(0, 15), sent) << "after call state " << state;
  }
  java_ui_force_stop();
  // Once the run ended the hook is gone: the event changes nothing.
  UiEventArgs.arg[0] = 6;
  ui_event_hooks_run(JAVA_HOOK_CALL_STATE, UI_HOOK_BEFORE_APPL);
  EXPECT_TRUE(java_appl_state().end_key_exits);
}

TEST_F(JavaApplTest, OnlyAbnormalEndsAreReportedWithTheirNumberAndText) {
  vm_ended(3, "exit text");
  ASSERT_EQ(g_infos.size(), 1u);
  EXPECT_EQ(g_infos[0], "Java reported an error\nError num: 3\nError text: exit text");
  EXPECT_EQ(java_appl_state().last_exit_code, 3);
  g_infos.clear();
  for (int code : {0, 2001}) {
    vm_ended(code, "");
    EXPECT_TRUE(g_infos.empty()) << "code " << code;
  }
}

// A note over the MIDlet (554) keeps the MIDlet's refreshes in the saved copy and its end (552,
// or its time-out 1433) shows the latest picture; a call's indicator (5320) covers (0, 0) and the call's end (5321)
// gives the MIDlet's pixels back. The hooks are the Java screen's, as the handset wires them.
// While a MIDlet runs the network's indications still reach the routers: service, roaming,
// registration and lists (raw and queued) and cell changes come back unconsumed.
TEST_F(JavaApplTest, NetworkIndicationsPassTheMidletOnToTheRouters) {
  for (std::uint16_t code : {5005, 5006, 5007, 5008, 5012, 5013, 5017, 5018, 5090, 5091})
    EXPECT_EQ(java_appl_handler(code), code) << code;
}

TEST_F(JavaApplTest, NotesAndCallsGiveTheMidletsScreenBackUnharmed) {
  using gfx_test::Image;
  gfx_screen_create();
  java_overlay_clear();
  java_screen_create();
  JavaApplHooks hooks;
  hooks.screen_push = [] { java_screen_push(); };
  hooks.screen_pop = java_screen_pop;
  hooks.call_indicator = [](bool on) {
    on ? java_overlay_show(JAVA_OVERLAY_CALL) : java_overlay_hide(JAVA_OVERLAY_CALL);
  };
  java_appl_hooks_set(hooks);
  auto lcd = [] { return gfx_test::plane_of(gfx_screen_get(), 0); };
  auto draw = [](const Image& picture) {
    gfx_test::plane_fill(java_screen_bitmap(), 0, picture);
    java_screen_refresh(0, 0, JAVA_SCREEN_WIDTH, JAVA_SCREEN_HEIGHT);
  };
  const Image first = gfx_test::scatter();
  draw(first);
  ASSERT_TRUE(gfx_test::same(lcd(), first));

  // A note ends on a key (552) or on its own (1433, with no 552).
  Image latest;
  for (const std::uint16_t end : {std::uint16_t{552}, std::uint16_t{1433}}) {
    SCOPED_TRACE(end);
    java_appl_handler(554);
    Image note;
    note.rect(10, 10, 40, 20);
    gfx_test::plane_fill(gfx_screen_get(), 0, note);
    latest = Image{};
    latest.rect(0, 0, 96, 65);
    latest.rect(end == 552 ? 30 : 50, 20, 12, 9, false);
    draw(latest);
    EXPECT_TRUE(gfx_test::same(lcd(), note)) << "the MIDlet drew over the note";
    EXPECT_EQ(java_appl_handler(end), end) << "the note's end goes on to close it";
    EXPECT_TRUE(gfx_test::same(lcd(), latest)) << "the note's end did not show the latest picture";
  }

  java_appl_handler(5320);
  const Image with_call = lcd();
  bool covered = false;
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 96; ++x) {
      const bool under = x < 9 && y < 7;
      if (!under) {
        EXPECT_EQ(with_call.get(x, y), latest.get(x, y)) << "outside the indicator at " << x << "," << y;
      }
      covered = covered || (under && with_call.get(x, y) != latest.get(x, y));
    }
  EXPECT_TRUE(covered) << "no call indicator at (0, 0)";
  java_appl_handler(5321);
  EXPECT_TRUE(gfx_test::same(lcd(), latest)) << "the call's end left the indicator";
  java_screen_free();
}

}  // namespace
