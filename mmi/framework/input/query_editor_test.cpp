// The query editor's full texts and completion, on a buffer of the caller's.
#include "mmi/framework/input/query_editor.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"

namespace {

std::vector<std::uint8_t> g_softkeys;

class QueryEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    UiEventRing = {};
    UiEventArgs = {};
    win_reset();
    g_softkeys.clear();
    ui_services() = ui_services_default();
    ui_services().softkey_set_show = [](std::uint8_t set) { g_softkeys.push_back(set); };
    buffer.fill('x');  // no terminator: the open must not read past the maximum
  }
  void TearDown() override {
    query_close();
    win_reset();
    ui_services() = ui_services_default();
    PhoneHeapDestroy();
  }
  // Runs an event and what it raises through the query; the codes it passed on.
  std::vector<std::uint16_t> run(std::uint16_t code, std::uintptr_t arg = 0) {
    std::vector<std::uint16_t> out;
    UiEventArgs = {1, {arg, 0, 0}};
    out.push_back(query_event(code));
    for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next()) {
      if (next == 1400) completion = UiEventArgs.arg[0];
      out.push_back(query_event(next));
    }
    return out;
  }
  std::string text() const { return reinterpret_cast<const char*>(buffer.data()); }

  std::array<std::uint8_t, 8> buffer{};
  std::uintptr_t completion = 0xFF;
};

TEST_F(QueryEditor, AFullTextDropsItsFirstCharacterEndsOrRefuses) {
  struct Case {
    std::uint8_t flags6;
    const char* after;
    bool ended;
  };
  const Case cases[] = {
      {0, "123", false},
      {QUERY_F6_DROP_FIRST, "234", false},
      {QUERY_F6_END_WHEN_FULL, "123", true},
  };
  for (const Case& c : cases) {
    QueryDescriptor d{};
    d.max_length = 3;
    d.window = WIN_APPL_G;
    d.flags6 = c.flags6;
    d.flags7 = QUERY_F7_EMPTY_ON_OPEN;
    d.softkeys_empty = 10;
    d.softkeys_filled = 11;
    completion = 0xFF;
    query_open(buffer.data(), &d);
    run(QUERY_EVENT_REDRAW);
    for (char ch : std::string("1234")) run(202, static_cast<std::uint8_t>(ch));
    EXPECT_EQ(text(), c.after) << int(c.flags6);
    EXPECT_EQ(query_is_open(), !c.ended) << int(c.flags6);
    if (c.ended) {
      EXPECT_EQ(completion, 1u) << "accepted (0) after a change (+1)";
    }
    query_close();
  }
  EXPECT_EQ(g_softkeys.front(), 10);
  EXPECT_EQ(g_softkeys.back(), 11);
}

TEST_F(QueryEditor, DigitsOnlyRefusesOtherCharactersAndAClosedQueryPassesEverything) {
  QueryDescriptor d{};
  d.max_length = 5;
  d.window = WIN_APPL_G;
  d.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  d.flags8 = QUERY_F8_DIGITS_ONLY;
  query_open(buffer.data(), &d);
  for (char ch : std::string("1*2#")) run(202, static_cast<std::uint8_t>(ch));
  EXPECT_EQ(text(), "12");
  EXPECT_NE(win_find_any(WIN_APPL_G), nullptr);
  query_close();
  EXPECT_EQ(win_find_any(WIN_APPL_G), nullptr);
  EXPECT_EQ(run(202, '3').front(), 202);
  EXPECT_EQ(text(), "12");
}

}  // namespace
