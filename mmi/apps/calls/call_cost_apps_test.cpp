// The call costs' screens under the UI task's chain with the real application manager, menus
// and query editor, over the SIM server's own meters: the costs menu shows the costs, the
// reset, the price and the limit ask PIN2 where the meter mode wants it and change the SIM.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "mmi/apps/calls/call_cost_apps.h"
#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/call_meters.h"
#include "mmi/apps/phonebook/pb_app_fixture.h"
#include "platform/lib/ucs2.h"
#include "platform/servers/sim/sim_image.h"
#include "platform/servers/sim/sim_sim.h"

namespace {

using pb_app_test::PbApps;

constexpr std::uint16_t APPL_PIN2_CHECK = 67;
constexpr std::uint16_t EV_PROMPT_ENDS = 9991;  // the test's PIN2 check gives its answer

int g_saves = 0;
std::uintptr_t g_pin2_result = 0;
int g_pin2_asked = 0;

// A stand-in for the PIN2 check: its result in the third argument, 0 for the right code.
std::uint16_t pin2_check(std::uint16_t code) {
  if (code == APPL_ENTER) {
    ++g_pin2_asked;
    return APPL_HANDLED;
  }
  if (code == EV_PROMPT_ENDS) {
    UiEventArgs.arg[2] = g_pin2_result;
    return APPL_CLOSE_DONE;
  }
  return code;
}

class CallCostApps : public PbApps {
 protected:
  void SetUp() override {
    PbApps::SetUp();
    g_saves = 0;
    g_pin2_asked = 0;
    shown_.clear();
    aoc_reset();
    aoc_hooks_set({});
    sim_image_reset();
    sim_sim_reset();
    // The SIM's answers reach the UI task's ring as they would through the post.
    SimHooks sim;
    sim.ui_event_post = [](std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      ui_event_raise(ui_event_word(code, count), a, b, c);
    };
    sim_hooks_set(sim);
    sim_u16_set(sim_field::LINE1_PROFILE, 1);  // advice of charge on line 1
    sim_text_set(sim_field::CURRENCY, 4, "EUR");
    meter_mode(false);
    CallCostAppHooks h;
    h.ui_settings_save = [] { ++g_saves; };
    call_cost_app_hooks_set(h);
    MenuHooks m;
    m.availability_update = menu_availability_all;
    m.value_text_show = [](std::uint16_t event, std::uintptr_t value) {
      char text[24] = {};
      if (event == 2205 && aoc_menu_cost_text(static_cast<std::uint8_t>(value), text, sizeof text)) shown_ = text;
    };
    menu_hooks_set(m);
    call_cost_apps_install();
    router_call_sink_set([](const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      if (std::string(name) == "note_show")
        note_show(static_cast<std::uint8_t>(a), reinterpret_cast<const void*>(b));
      else if (std::string(name) == "note_close")
        note_close();
      else
        phonebook_router_call(name, a, b, c);
    });
    appl_handler_set(APPL_PIN2_CHECK, pin2_check);
    Calls = CallList{};
  }
  void TearDown() override {
    call_cost_app_hooks_set({});
    sim_hooks_set({});
    sim_image_reset();
    PbApps::TearDown();
  }
  static void meter_mode(bool pin2) { sim_u16_set(sim_field::METER_VALUE, pin2 ? 0x0202 : 0x0101); }
  static std::uint32_t acm() { return sim_u32(sim_field::ACM1); }
  static std::uint32_t acm_max() { return sim_u32(sim_field::ACM_MAX); }
  static std::uint32_t price() { return sim_u32(sim_field::PUCT); }
  static std::string currency() { return sim_text(sim_field::CURRENCY, 4); }
  static void next() { run(870); }
  // Window 39 as text.
  static std::string value() {
    const WinInstance* w = win_lookup(WIN_MENU_CURRENT_TEXT, 0);
    if (w == nullptr || w->content == nullptr) return shown_;
    const auto* p = static_cast<const Ucs2Char*>(text_resolve(static_cast<const std::uint8_t*>(w->content), 1, true));
    std::string out;
    for (std::size_t i = 0; p != nullptr && p[i] != 0; ++i) out += static_cast<char>(p[i]);
    return out;
  }
  static std::string query_text() { return prompt(); }
  // The open query's prompt, in English.
  static std::string query_prompt() {
    const QueryDescriptor* d = query_is_open() ? query_descriptor_get() : nullptr;
    return d == nullptr || d->prompt == nullptr ? "<none>" : text_of(d->prompt);
  }
  // Opens the costs menu and selects its entry n (1-5).
  static void costs_entry(int n) {
    run(1504, APPL_CALL_COSTS);
    for (int i = 1; i < n; ++i) next();
    select();
  }
  static void call_up() {
    Calls.slot[0].used = true;
    Calls.slot[0].state = CALL_ACTIVE;
  }
  static inline std::string shown_;
};

// The costs menu: the last call's units (1818) and the line's ACM, in currency with a valid
// price; the third entry does not leave UI word 63 at the value that closes the PIN2 check.
TEST_F(CallCostApps, TheCostsMenuShowsUnitsOrCurrency) {
  sim_u32_set(sim_field::ACM1, 95);
  Aoc.flushed = 7;
  run(1504, APPL_CALL_COSTS);
  ASSERT_EQ(current(), APPL_CALL_COSTS);
  EXPECT_EQ(shown_, "7") << "the last call in units";
  next();
  EXPECT_EQ(shown_, "95");
  EXPECT_EQ(ui_word(63), 2);
  sim_u32_set(sim_field::PUCT, price_word({1235, -2}));
  ui_word(132) = 1;
  UiEventArgs = {};
  ui_chain_run(2205);  // the costs changed, as the display tick says
  EXPECT_EQ(value(), "EUR 1173.25");
  meter_mode(true);
  next();
  EXPECT_EQ(ui_word(63), 3);
  select();  // price per unit
  EXPECT_EQ(current(), APPL_PIN2_CHECK);
  EXPECT_NE(ui_word(63), 3) << "the PIN2 check would close at once";
}

// Resetting the costs: refused during a call; PIN2 when the meter mode asks it, a wrong one
// changes nothing; then the line's ACM is 0 once the SIM answers 130.
TEST_F(CallCostApps, ResettingTheCostsNeedsPin2AndNoCall) {
  struct Case {
    const char* name;
    bool call, pin2;
    std::uintptr_t pin2_result;
    bool reset;
  } cases[] = {{"no PIN2 needed", false, false, 0, true},
               {"the right PIN2", false, true, 0, true},
               {"a wrong PIN2", false, true, 1, false},
               {"during a call", true, false, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    note_reset();
    Calls = CallList{};
    if (c.call) call_up();
    g_saves = 0;
    g_pin2_asked = 0;
    sim_u32_set(sim_field::ACM1, 40);
    ui_word(107) = 2;
    meter_mode(c.pin2);
    costs_entry(5);
    EXPECT_EQ(g_pin2_asked, c.pin2 ? 1 : 0);
    if (c.pin2) {
      ASSERT_EQ(current(), APPL_PIN2_CHECK);
      g_pin2_result = c.pin2_result;
      run(EV_PROMPT_ENDS);
    }
    EXPECT_EQ(acm(), c.reset ? 0u : 40u);
    EXPECT_EQ(note_shown("3:" + english(686)), c.reset);
    EXPECT_EQ(ui_word(107), c.reset ? 0 : 2);
    EXPECT_EQ(g_saves, c.reset ? 1 : 0);
    if (c.call) { EXPECT_TRUE(note_shown("0:" + english(560))); }
    EXPECT_EQ(current(), APPL_CALL_COSTS) << "back in the costs menu";
    while (current() != 1 && appl_history.depth > 0) back();
  }
}

// The price per unit: a price typed with its decimals is stored rounded to the SIM's twelve
// bits with the currency typed after it; prices that cannot be stored are refused with the
// editor again; a set limit keeps its cost under the new price.
TEST_F(CallCostApps, ThePriceAndItsCurrencyReachTheSim) {
  costs_entry(3);
  ASSERT_EQ(current(), APPL_PRICE_PER_UNIT);
  select();  // "Set price"
  ASSERT_TRUE(query_is_open());
  EXPECT_EQ(query_prompt(), english(1128));
  for (const char16_t* bad : {u"0", u"0.0001", u"."}) {
    note_reset();
    type_and_select(bad);
    EXPECT_TRUE(note_shown("0:" + english(945))) << "refused";
    EXPECT_TRUE(query_is_open()) << "the editor again";
  }
  EXPECT_EQ(price(), 0u) << "nothing written";
  type_and_select(u"12.345");
  ASSERT_TRUE(query_is_open());
  EXPECT_EQ(query_text(), "EUR") << "the currency as it stands";
  EXPECT_EQ(price(), 0u) << "not before the currency";
  type_and_select(u"GBP");
  Decimal stored{};
  ASSERT_TRUE(price_from_word(price(), &stored));
  EXPECT_EQ(stored, (Decimal{1235, -2}));
  EXPECT_EQ(currency(), "GBP");
  EXPECT_EQ(ui_word(132), 1);
  EXPECT_TRUE(note_shown("3:" + english(740)));
  EXPECT_EQ(current(), APPL_CALL_COSTS);

  // A limit of 100 units at 12.35 costs 1235; at 2.5 that is 494 units.
  sim_u32_set(sim_field::ACM_MAX, 100);
  ui_word(134) = 1;
  back();
  costs_entry(3);
  select();
  type_and_select(u"2.5");
  type_and_select(u"GBP");
  EXPECT_EQ(acm_max(), 494u);
  // A price that would leave the limit no whole unit is refused.
  back();
  costs_entry(3);
  select();
  note_reset();
  type_and_select(u"4000");
  EXPECT_TRUE(note_shown("0:" + english(981)));
  EXPECT_TRUE(query_is_open());
  EXPECT_EQ(acm_max(), 494u);
}

// "Show units" takes the price away: costs are shown in units again.
TEST_F(CallCostApps, UnitsInsteadOfAPrice) {
  sim_u32_set(sim_field::PUCT, price_word({5, -1}));
  ui_word(132) = 1;
  costs_entry(3);
  next();
  select();  // "Show units"
  EXPECT_EQ(price(), 0u);
  EXPECT_EQ(currency(), "EUR") << "the currency stays";
  EXPECT_EQ(ui_word(132), 0);
  EXPECT_TRUE(note_shown("3:" + english(740)));
}

// The cost limit: typed in units, or in currency with a valid price (converted back to whole
// units); values the meter cannot hold are refused; "No limit" writes 0.
TEST_F(CallCostApps, TheCostLimitIsStoredInUnits) {
  struct Case {
    const char* name;
    std::uint32_t price;  // 0: units
    const char16_t* typed;
    bool ok;
    std::uint32_t units;
  } cases[] = {
      {"units", 0, u"250", true, 250},
      {"too many units", 0, u"16777216", false, 0},
      {"currency", price_word({25, -1}), u"100", true, 40},
      {"currency with a fraction", price_word({25, -1}), u"101.5", true, 40},
      {"less than a unit", price_word({25, -1}), u"1", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    note_reset();
    sim_u32_set(sim_field::ACM_MAX, 10);
    sim_u32_set(sim_field::PUCT, c.price);
    ui_word(132) = c.price != 0 ? 1 : 0;
    ui_word(107) = 2;
    Aoc.flushed = 5;
    costs_entry(4);
    ASSERT_EQ(current(), APPL_COST_LIMIT);
    next();
    select();  // "Set limit"
    ASSERT_TRUE(query_is_open());
    EXPECT_EQ(query_prompt(), english(c.price != 0 ? 1149 : 1075));
    EXPECT_EQ(query_text(), c.price != 0 ? "25.0" : "10") << "the limit as it stands";
    type_and_select(c.typed);
    if (c.ok) {
      EXPECT_EQ(acm_max(), c.units);
      EXPECT_EQ(ui_word(134), 1);
      EXPECT_EQ(ui_word(107), 0);
      EXPECT_EQ(aoc_units_get(0, AOC_UNITS_LAST), 0u) << "1818 starts again";
      EXPECT_TRUE(note_shown("3:" + english(740)));
    } else {
      EXPECT_EQ(acm_max(), 10u);
      EXPECT_TRUE(note_shown("0:" + english(981)));
      EXPECT_TRUE(query_is_open()) << "the editor again";
    }
    while (current() != 1 && appl_history.depth > 0) back();
  }
  costs_entry(4);
  select();  // "No limit"
  EXPECT_EQ(acm_max(), 0u);
  EXPECT_EQ(ui_word(134), 0);
  EXPECT_EQ(ui_word(133), 0);
}

// During a call neither the price nor the limit can be changed.
TEST_F(CallCostApps, NoPriceOrLimitDuringACall) {
  call_up();
  for (int entry : {3, 4}) {
    SCOPED_TRACE(entry);
    note_reset();
    costs_entry(entry);
    EXPECT_EQ(current(), APPL_CALL_COSTS);
    EXPECT_TRUE(note_shown("0:" + english(560)));
    back();
  }
}

}  // namespace
