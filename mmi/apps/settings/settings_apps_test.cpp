// Restore factory settings behind the security code, and the clearing of the recent-call lists.
#include "mmi/apps/settings/settings_apps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/settings/settings_defaults.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

// The hooks are plain function pointers, so their lambdas cannot capture anything; they reach the
// log through this function's static. It outlives a test, which is why SetUp and the case loops
// clear it.
std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}

class SettingsApps : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiWords = {};
    UiEventRing = {};
    UiEventArgs = {};
    calls().clear();
    SettingsHooks s;
    s.profiles_factory_reset = [] { calls().push_back("profiles_factory_reset"); };
    s.pb_lists_clear_all = [] { calls().push_back("pb_lists_clear_all"); };
    settings_hooks_set(s);
    SettingsAppHooks a;
    a.pb_list_clear = [](std::uint8_t list) { calls().push_back("pb_list_clear " + std::to_string(list)); };
    a.pb_missed_seen = [] { calls().push_back("pb_missed_seen"); };
    settings_app_hooks_set(a);
  }
  void TearDown() override {
    // The hook structs are globals of the modules under test. Emptying them keeps a later test
    // from calling into this log.
    settings_hooks_set({});
    settings_app_hooks_set({});
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  // The raised events as "code" or "550 text" for notes.
  static std::vector<std::string> raised() {
    std::vector<std::string> out;
    // Taking the events empties the ring, so a step's events can be read once; tests that check
    // more than one thing keep the returned vector. UiEventArgs is read before the next event is
    // taken.
    for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next()) {
      // For 550 the second argument is a pointer, and the text number sits big-endian in bytes 1
      // and 2: 0x04 0x1D gives 4 * 256 + 29, "550 1053".
      if (c == 550)
        out.push_back("550 " + std::to_string(load_be16(reinterpret_cast<const std::uint8_t*>(UiEventArgs.arg[1]) + 1)));
      else
        out.push_back(std::to_string(c) + (c == APPL_START ? " " + std::to_string(UiEventArgs.arg[0]) : ""));
    }
    return out;
  }
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

TEST_F(SettingsApps, RestoreRunsOnlyAfterTheCodeIsAccepted) {
  EXPECT_EQ(factory_restore_handler(APPL_ENTER), APPL_HANDLED);
  // Whole-vector equality: entering must start application 8 and raise nothing else, so no restore
  // has begun yet.
  EXPECT_EQ(raised(), std::vector<std::string>{"1504 8"});
  struct Case {
    std::uintptr_t reason;
    bool restored;
  };
  const Case cases[] = {{APPL_RESUME_BACKSTEP, false}, {APPL_RESUME_EXIT, false}, {APPL_RESUME_DONE, true}};
  for (const Case& c : cases) {
    calls().clear();
    // Setting 46 is UI word 37. Its row carries the restore flag, so 2 turns into 6 when the
    // restore runs and stays 2 otherwise.
    ui_word(setting_word(46)) = 2;  // a restored row (factory 6)
    ui_word(setting_word(30)) = 7;  // the language choice, kept
    ui_word(14) = 1;                // the phonebook memory in use survives the restore
    UiEventArgs.arg[0] = c.reason;
    EXPECT_EQ(factory_restore_handler(APPL_RESUME), APPL_CLOSE);
    // Drained in every round, or the 1053 note of one case could be found in the next.
    const auto events = raised();
    EXPECT_EQ(ui_word(setting_word(46)), c.restored ? 6 : 2) << c.reason;
    EXPECT_EQ(ui_word(setting_word(30)), 7);
    EXPECT_EQ(ui_word(14), 1);
    EXPECT_EQ(has(events, "550 1053"), c.restored) << c.reason;
    EXPECT_EQ(calls().size(), c.restored ? 2u : 0u) << c.reason;  // the restore's own reset and the app's
  }
}

TEST_F(SettingsApps, ClearingTheRecentCallLists) {
  EXPECT_EQ(call_lists_clear_handler(APPL_ENTER), APPL_HANDLED);
  EXPECT_EQ(calls(), std::vector<std::string>{"pb_lists_clear_all"});
  EXPECT_TRUE(has(raised(), "550 458"));
  struct Case {
    std::uint8_t list;
    std::vector<std::string> calls;
    std::string note;
  };
  // List 6 is the case with a second call, and the order counts: the list is cleared before
  // pb_missed_seen.
  const Case cases[] = {{4, {"pb_list_clear 4"}, "550 971"},
                        {5, {"pb_list_clear 5"}, "550 1214"},
                        {6, {"pb_list_clear 6", "pb_missed_seen"}, "550 1057"}};
  for (const Case& c : cases) {
    calls().clear();
    // As the application manager starts it: the application's number, then the list.
    UiEventArgs.arg[0] = APPL_CALL_LIST_CLEAR;
    UiEventArgs.arg[1] = c.list;
    EXPECT_EQ(call_list_clear_handler(APPL_ENTER), APPL_CLOSE);
    EXPECT_EQ(calls(), c.calls);
    // A search, not an equality: other events beside the note are accepted here.
    EXPECT_TRUE(has(raised(), c.note)) << int(c.list);
  }
}

}  // namespace
