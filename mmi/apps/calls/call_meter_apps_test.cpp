// The call meters' screens under the UI task's chain with the real application manager, menus
// and query editor: the timers menu shows the stored durations, clearing them asks the
// security code, and the warranty screen shows the product data and takes the purchase date
// once.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>

#include "mmi/apps/calls/call_guards.h"
#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/call_meter_apps.h"
#include "mmi/apps/calls/call_timers.h"
#include "mmi/apps/calls/dial_strings.h"
#include "mmi/apps/idle_screen.h"
#include "mmi/apps/phonebook/pb_app_fixture.h"
#include "platform/lib/ucs2.h"

namespace {

using pb_app_test::PbApps;

constexpr std::uint16_t APPL_CODE_PROMPT = 8;
constexpr std::uint16_t EV_PROMPT_ENDS = 9990;  // the test's code prompt gives its answer

std::map<std::pair<std::uint16_t, std::uint8_t>, std::array<std::uint8_t, 4>> g_vars;
std::map<std::uint8_t, std::string> g_records;
int g_saves = 0;
std::uintptr_t g_prompt_value = 0;

// A stand-in for the code prompt: it answers as the right or a wrong code would.
std::uint16_t code_prompt(std::uint16_t code) {
  if (code == APPL_ENTER) return APPL_HANDLED;
  if (code == EV_PROMPT_ENDS) {
    UiEventArgs.arg[2] = g_prompt_value;
    return g_prompt_value == 32 ? APPL_CLOSE_DONE : APPL_CLOSE;
  }
  return code;
}

class CallMeterApps : public PbApps {
 protected:
  void SetUp() override {
    PbApps::SetUp();
    g_vars.clear();
    g_records.clear();
    g_saves = 0;
    shown_.clear();
    CallTimerHooks t;
    t.var_read = [](std::uint16_t id, std::uint8_t element, std::uint8_t* bytes, std::size_t n) {
      const auto it = g_vars.find({id, element});
      if (it == g_vars.end()) return false;
      std::memcpy(bytes, it->second.data(), n);
      return true;
    };
    t.var_write = [](std::uint16_t id, std::uint8_t element, const std::uint8_t* bytes, std::size_t n) {
      auto& v = g_vars[{id, element}];
      v.fill(0);
      std::memcpy(v.data(), bytes, n);
      return true;
    };
    call_timer_hook_set(t);
    CallMeterAppHooks h;
    h.product_record_read = [](std::uint8_t record, char* out, std::size_t capacity) -> std::uint8_t {
      const auto it = g_records.find(record);
      if (it == g_records.end()) return PRODUCT_RECORD_NOT_SET;
      std::strncpy(out, it->second.c_str(), capacity - 1);
      out[capacity - 1] = 0;
      return PRODUCT_RECORD_OK;
    };
    h.product_record_write = [](std::uint8_t record, const char* text) -> std::uint8_t {
      g_records[record] = text;
      return PRODUCT_RECORD_OK;
    };
    h.ui_settings_save = [] { ++g_saves; };
    call_meter_app_hooks_set(h);
    MenuHooks m;
    m.availability_update = menu_availability_all;
    m.value_text_show = [](std::uint16_t event, std::uintptr_t value) {
      if (!warranty_value_show(event, value) && event == 2200)
        shown_ = "timer " + std::to_string(call_timer_shown_seconds(static_cast<std::uint8_t>(value)));
    };
    menu_hooks_set(m);
    call_meter_apps_install();
    // The router hands the notes raised to the note stack.
    router_call_sink_set([](const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      if (std::string(name) == "note_show")
        note_show(static_cast<std::uint8_t>(a), reinterpret_cast<const void*>(b));
      else if (std::string(name) == "note_close")
        note_close();
      else
        phonebook_router_call(name, a, b, c);
    });
    appl_handler_set(APPL_CODE_PROMPT, code_prompt);
    Calls = CallList{};
    CallTimers = CallTimersState{};
  }
  void TearDown() override {
    call_meter_app_hooks_set({});
    call_timer_hook_set({});
    PbApps::TearDown();
  }
  static void call_timer_hook_set(const CallTimerHooks& h) { call_timer_hooks_set(h); }

  static void store(std::uint16_t id, std::uint8_t line, std::uint8_t h, std::uint8_t m, std::uint8_t s) {
    g_vars[{id, line}] = {h, m, s, 0};
  }
  static std::array<std::uint8_t, 3> stored(std::uint16_t id, std::uint8_t line) {
    const auto& v = g_vars[{id, line}];
    return {v[0], v[1], v[2]};
  }
  // Window 39 as text: an inline value or a text by id.
  static std::string value() {
    const WinInstance* w = win_lookup(WIN_MENU_CURRENT_TEXT, 0);
    if (w == nullptr || w->content == nullptr) return shown_;
    const auto* p = static_cast<const Ucs2Char*>(text_resolve(static_cast<const std::uint8_t*>(w->content), 1, true));
    std::string out;
    for (std::size_t i = 0; p != nullptr && p[i] != 0; ++i) out += static_cast<char>(p[i]);
    return out;
  }
  static void next() { run(870); }
  // A second of a call: 2200 without arguments.
  static void second() {
    UiEventArgs = {};
    ui_chain_run(2200);
  }
  static inline std::string shown_;
};

// The timers menu reads the stored durations of the current line; Select on an entry or a
// second of a call shows its value again.
TEST_F(CallMeterApps, TheTimersMenuShowsTheCurrentLinesDurations) {
  store(VAR_LAST_CALL, 0, 0, 1, 5);
  store(VAR_ALL_CALLS, 0, 2, 0, 0);
  store(VAR_LAST_CALL, 1, 0, 0, 9);
  ui_word(112) = 1;
  run(1504, APPL_CALL_TIMERS);
  ASSERT_EQ(current(), APPL_CALL_TIMERS);
  EXPECT_EQ(ui_word(112), 0);
  EXPECT_EQ(shown_, "timer 65") << "last call 00:01:05 on line 1";
  next();
  EXPECT_EQ(shown_, "timer 7200");
  EXPECT_EQ(ui_word(63), 2) << "the highlighted entry";
  select();
  EXPECT_EQ(shown_, "timer 7200") << "Select shows the entry again";
  second();
  EXPECT_EQ(value(), "02:00:00");
  ui_word(123) = 1;  // line 2
  second();
  EXPECT_EQ(value(), "00:00:00") << "line 2 has no calls in all";
}

// Clearing asks the code; the right code zeroes the line's four durations and leaves the life
// timer and the other line; a wrong one, or a call in progress, clears nothing.
TEST_F(CallMeterApps, ClearingTimersNeedsTheCodeAndNoCall) {
  auto fill = [] {
    for (std::uint16_t id : {VAR_LAST_CALL, VAR_RECEIVED, VAR_DIALLED, VAR_ALL_CALLS}) {
      store(id, 0, 1, 2, 3);
      store(id, 1, 4, 5, 6);
    }
    g_vars[{VAR_LIFE_TIMER, 0}] = {10, 0, 30, 0};
  };
  const std::array<std::uint8_t, 3> zero{0, 0, 0}, line1{1, 2, 3}, line2{4, 5, 6};
  struct Case {
    const char* name;
    std::uintptr_t answer;
    bool call;
    bool cleared;
  } cases[] = {{"right code", 32, false, true}, {"wrong code", 0, false, false}, {"during a call", 32, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill();
    g_saves = 0;
    note_reset();
    Calls = CallList{};
    if (c.call) {
      Calls.slot[0].used = true;
      Calls.slot[0].state = CALL_ACTIVE;
    }
    run(1504, APPL_CALL_TIMERS);
    for (int i = 0; i < 4; ++i) next();
    select();  // "Clear timers"
    if (c.call) {
      EXPECT_NE(current(), APPL_CODE_PROMPT) << "no code is asked during a call";
      EXPECT_TRUE(note_shown("0:" + english(560)));
    } else {
      ASSERT_EQ(current(), APPL_CODE_PROMPT);
      g_prompt_value = c.answer;
      run(EV_PROMPT_ENDS);
    }
    for (std::uint16_t id : {VAR_LAST_CALL, VAR_RECEIVED, VAR_DIALLED, VAR_ALL_CALLS}) {
      EXPECT_EQ(stored(id, 0), c.cleared ? zero : line1) << id;
      EXPECT_EQ(stored(id, 1), line2) << id;
    }
    EXPECT_EQ((g_vars[{VAR_LIFE_TIMER, 0}][2]), 30) << "the life timer keeps its count";
    EXPECT_EQ(note_shown("3:" + english(1605)), c.cleared);
    EXPECT_EQ(g_saves, c.cleared ? 1 : 0);
    while (current() != 1 && appl_history.depth > 0) back();
  }
}

TEST(WarrantyRules, PurchaseDatesAgainstTheManufacturingDate) {
  const struct {
    const char* typed;
    const char* made;  // null: none known
    bool valid;
  } cases[] = {
      {"0305", "0105", true},   {"0105", "0305", false},  // the same year: not before the month made
      {"0305", "0305", true},   {"1305", "0105", false}, {"0005", "0105", false},
      {"0175", "0105", true},   {"0176", "0105", false},  // within 70 years after
      {"0195", "0199", false},  {"0102", "0172", false}, {"0101", "0172", true},  // a century's turn
      {"0512", nullptr, true},  {"1312", nullptr, false}, {"05a2", "0105", false}, {"051", "0105", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(purchase_date_valid(c.typed, c.made), c.valid) << c.typed << " made " << (c.made ? c.made : "-");
  EXPECT_EQ(life_timer_text({0, 0, 0}), "00:00");
  EXPECT_EQ(life_timer_text({7, 5, 59}), "07:05");
  EXPECT_EQ(life_timer_text({9999, 59, 59}), "9999:59");
}

// The warranty screen: the product data and the life timer by entry, the purchase date asked
// only while it is not set, a wrong date refused with the editor again.
TEST_F(CallMeterApps, TheWarrantyScreenTakesThePurchaseDateOnce) {
  g_records[PRODUCT_MADE] = "0405";
  g_vars[{VAR_LIFE_TIMER, 0}] = {0x0F, 0x01, 7, 0};  // 271 hours 7 minutes
  run(1504, APPL_WARRANTY);
  ASSERT_EQ(current(), APPL_WARRANTY);
  EXPECT_EQ(value(), english(27)) << "no serial number";
  next();
  EXPECT_EQ(value(), "0405");
  next();
  EXPECT_EQ(value(), english(27)) << "the purchase date is not set";
  select();
  ASSERT_TRUE(query_is_open()) << "the purchase date is asked";
  EXPECT_EQ(prompt(), "") << "an empty date to type";
  type_and_select(u"0305");
  EXPECT_TRUE(note_shown("0:" + english(21))) << "bought before it was made";
  EXPECT_TRUE(query_is_open()) << "the editor again";
  EXPECT_EQ(g_records.count(PRODUCT_PURCHASED), 0u);
  note_reset();
  type_and_select(u"0605");
  EXPECT_TRUE(note_shown("3:" + english(28)));
  run(1433);  // the note's time
  EXPECT_TRUE(notes().empty()) << testing::PrintToString(notes());
  EXPECT_EQ(g_records[PRODUCT_PURCHASED], "0605");
  EXPECT_FALSE(query_is_open());
  EXPECT_EQ(value(), "0605");
  select();
  EXPECT_FALSE(query_is_open()) << "entered once only";
  EXPECT_EQ(value(), "0605");
  next();
  EXPECT_EQ(value(), english(27)) << "no repair date";
  next();
  EXPECT_EQ(value(), "271:07");
}

// The warranty code typed in idle opens the screen; elsewhere, or with a call, the digits stay.
TEST_F(CallMeterApps, TheWarrantyCodeOpensTheScreenFromIdleOnly) {
  std::strcpy(reinterpret_cast<char*>(idle_digits.data()), "*#31847150");
  ui_word(UI_WORD_APPLICATION) = 2;
  EXPECT_EQ(calls_service_code_hook(QUERY_EVENT_CHANGED), QUERY_EVENT_CHANGED);
  ui_word(UI_WORD_APPLICATION) = 1;
  EXPECT_EQ(calls_service_code_hook(QUERY_EVENT_CHANGED), UI_EVENT_NONE);
  const std::uint16_t next = ui_event_ring_next();
  ASSERT_EQ(next, APPL_START);
  EXPECT_EQ(UiEventArgs.arg[0], APPL_WARRANTY);
}

}  // namespace
