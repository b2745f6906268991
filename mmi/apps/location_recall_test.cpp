// The location recall over the UI task's chain: the digits typed in idle, the application's
// start and the phonebook hooks it reads through.
#include "mmi/apps/location_recall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/idle_screen.h"
#include "mmi/framework/input/multitap_keys.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/status/softkey.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_task.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/text_id.h"

namespace {

struct Raised {
  std::uint16_t code;
  std::uintptr_t a, b;
  bool operator==(const Raised&) const = default;
};

// What the phonebook was asked and answers.
struct Book {
  std::vector<std::string> asked;
  std::uint8_t status = PB_FOUND;
  const char* number = "0401234567";
  std::uint8_t memory = 1;
  std::uint8_t flag = 1;
  bool speed_dial_set = true;
};
Book g_book;
const std::uint8_t kLabel[] = {4, 0xFF, 'L', 0, '5', 0, 0, 0};

std::uint8_t answer(PbLocationRecord* r) {
  std::strcpy(reinterpret_cast<char*>(r->number.data()), g_book.number);
  r->memory = g_book.memory;
  r->flag = g_book.flag;
  return g_book.status;
}

class LocationRecall : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    UiEventRing = {};
    UiEventArgs = {};
    UiWords = {};
    g_book = Book{};
    router_reset();
    appl_table_reset();
    win_reset();
    softkey_reset();
    router_call_sink_set(nullptr);
    RouterTargets& t = router_targets();
    t.os_timer_start = [](std::uint16_t, std::uint16_t) {};
    t.os_timer_stop = [](std::uint16_t) -> std::uint16_t { return 0; };
    UiServices& s = ui_services();
    s = ui_services_default();
    s.rules_run = ui_rules_run;
    softkey_services_install(s);
    router_services_install(s);
    query_services_install(s);
    multitap_guards_install();
    idle_hooks_set({});
    idle_install();
    location_recall_install();
    os_timer_stop(127);
    os_timer_stop(118);
    run(UI_RESET_IDLE);
  }
  void TearDown() override {
    query_close();
    win_reset();
    ui_rule_guard_set(215, nullptr);
    ui_rule_guard_set(246, nullptr);
    softnote_hooks_set({});
    location_recall_hooks_set({});
    router_targets() = router_targets_default();
    ui_services() = ui_services_default();
    appl_table_reset();
    PhoneHeapDestroy();
  }
  static void hooks() {
    LocationRecallHooks h;
    h.pb_location_read = [](PbLocationRecord* r) {
      g_book.asked.push_back(std::string("location ") + reinterpret_cast<const char*>(r->digits) + " mode " +
                             std::to_string(r->mode));
      return answer(r);
    };
    h.speed_dial_get = [](std::uint8_t key, std::uint8_t* memory, std::uint16_t* location) {
      g_book.asked.push_back("speed dial " + std::to_string(key));
      *memory = 2;
      *location = 17;
      return g_book.speed_dial_set;
    };
    h.pb_entry_read = [](std::uint8_t memory, std::uint16_t location, PbLocationRecord* r) {
      g_book.asked.push_back("entry " + std::to_string(memory) + "/" + std::to_string(location));
      return answer(r);
    };
    h.location_label = [] { return static_cast<const void*>(kLabel); };
    h.pb_status_note = [](std::uint8_t status, PbLocationRecord* r) {
      g_book.asked.push_back("status note " + std::to_string(status));
      r->number[0] = 0;
    };
    location_recall_hooks_set(h);
  }
  // One event and everything it raises through the chain; the raised events are kept.
  std::vector<Raised> raised;
  void run(std::uint16_t code, std::uintptr_t arg = 0) {
    UiEventArgs = {1, {arg, 0, 0}};
    ui_chain_run(code);
    for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next()) {
      raised.push_back({next, UiEventArgs.arg[0], UiEventArgs.arg[1]});
      ui_chain_run(next);
    }
  }
  void key(std::uint8_t k) {
    run(200, k);
    run(201, k);
  }
  // "#" after the digits starts the recall (event 1000).
  void recall(const char* typed, std::uint16_t mode = 0) {
    for (const char* c = typed; *c; ++c) key(*c == '#' ? 11 : *c == '*' ? 12 : *c == '0' ? 10 : *c - '0');
    ui_word(UI_WORD_MODE) = mode;
    raised.clear();
    run(1000);
  }
  bool raised_has(Raised r) const {
    for (const Raised& x : raised)
      if (x == r) return true;
    return false;
  }
  static std::string digits() { return reinterpret_cast<const char*>(idle_digits.data()); }
};

TEST_F(LocationRecall, FiveThenHashReadsSpeedDialKeyFive) {
  hooks();
  recall("5#");
  EXPECT_EQ(g_book.asked, (std::vector<std::string>{"speed dial 5", "entry 2/17"}));
  EXPECT_EQ(appl_current(), APPL_LOCATION_RECALL);
  EXPECT_EQ(digits(), "0401234567");
  EXPECT_EQ(win_find_any(WIN_APPL_G)->content, idle_digits.data());
  EXPECT_TRUE(raised_has({7002, 50, 41}));
  // Timer 50 ends the recall.
  raised.clear();
  run(1435);
  EXPECT_TRUE(raised_has({1010, 0, 0}));
  EXPECT_EQ(appl_current(), APPL_IDLE);
}

TEST_F(LocationRecall, WhatTheDigitsRead) {
  struct Case {
    const char* typed;
    std::vector<std::string> asked;
    std::uint16_t current;  // the application afterwards
  };
  const std::vector<Case> cases = {
      {"1#", {"location 1# mode 10"}, APPL_LOCATION_RECALL},
      {"12#", {"location 12# mode 10"}, APPL_LOCATION_RECALL},
      {"9#", {"speed dial 9", "entry 2/17"}, APPL_LOCATION_RECALL},
      {"*5#", {}, APPL_IDLE},
  };
  bool first = true;
  for (const Case& c : cases) {
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    hooks();
    recall(c.typed);
    EXPECT_EQ(g_book.asked, c.asked) << c.typed;
    EXPECT_EQ(appl_current(), c.current) << c.typed;
  }
}

TEST_F(LocationRecall, EntriesWithoutANumberAndFailedReadsShowANoteAndLeave) {
  hooks();
  g_book.number = "";
  recall("12#");
  EXPECT_TRUE(raised_has({550, 0, reinterpret_cast<std::uintptr_t>(kLabel)}));
  EXPECT_EQ(appl_current(), APPL_IDLE);
  g_book = Book{};
  g_book.status = 5;
  idle_digits_clear();
  recall("12#");
  EXPECT_EQ(g_book.asked.back(), "status note 5");
  EXPECT_EQ(appl_current(), APPL_IDLE);
}

TEST_F(LocationRecall, NumberListsKeepTheNumberLongerAndLetterModeUsesTheSecondWindow) {
  hooks();
  g_book.memory = 4;
  g_book.flag = 0;
  recall("12#");
  EXPECT_TRUE(raised_has({7002, 50, 83}));
  TearDown();
  SetUp();
  hooks();
  g_book.memory = 2;
  recall("12#", 1);
  EXPECT_TRUE(raised_has({630, 1, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(idle_digits_alt.data())), "0401234567");
  EXPECT_EQ(win_find_any(WIN_APPL_I)->content, idle_digits_alt.data());
}

TEST_F(LocationRecall, UntilThePhonebookComesEveryLocationIsEmpty) {
  recall("5#");
  EXPECT_TRUE(raised_has({550, 30, reinterpret_cast<std::uintptr_t>(text_ref(1113))}));
  EXPECT_EQ(appl_current(), APPL_IDLE);
}

TEST_F(LocationRecall, AKeyEndsTheRecallAndScrollKeysGoOnToIdle) {
  hooks();
  recall("5#");
  raised.clear();
  run(200, 16);
  EXPECT_TRUE(raised_has({1502, 0, 0}));
  EXPECT_TRUE(raised_has({200, 16, 0}));
  EXPECT_EQ(appl_current(), APPL_IDLE);
}

TEST_F(LocationRecall, TheIdleDigitsReachTheSoftNotesGuard) {
  ui_word(121) = 1;
  key(11);
  EXPECT_EQ(digits(), "#");
  EXPECT_EQ(idle_hash_only(), 1);
}

}  // namespace
