#include "mmi/apps/calls/call_meters.h"

#include "mmi/apps/calls/call_test_fixture.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mmi/framework/notes/softi.h"
#include "platform/servers/sim/sim_image.h"
#include "platform/servers/sim/sim_sim.h"

namespace {

TEST(CallDurations, AddAndSubtractWrapAtAHundredHours) {
  EXPECT_EQ(duration_add(Duration{99, 59, 59}, 1), (Duration{0, 0, 0}));
  EXPECT_EQ(duration_add(Duration{1, 59, 30}, 45), (Duration{2, 0, 15}));
  EXPECT_EQ(duration_sub(Duration{2, 0, 15}, Duration{1, 59, 30}), (Duration{0, 0, 45}));
  EXPECT_EQ(duration_sub(Duration{0, 0, 0}, Duration{0, 0, 1}), (Duration{99, 59, 59}));
  EXPECT_EQ(life_timer_add(LifeTimer{9999, 59, 58}, 5), (LifeTimer{9999, 59, 59})) << "the life timer stops";
  EXPECT_EQ(life_timer_add(LifeTimer{99, 59, 59}, 1), (LifeTimer{100, 0, 0}));
}

TEST(CallPrices, PriceTextsBecomeTheSimsDecimal) {
  struct Case {
    const char* text;
    bool ok;
    Decimal price;
  } cases[] = {{"12.345", true, {1235, -2}}, {"0.5", true, {5, -1}}, {"4095", true, {4095, 0}},
               {"4096", true, {410, 1}},     {"0", false, {}},       {"0.00", false, {}},
               {"1.2.3", false, {}},         {"", false, {}},        {"abc", false, {}},
               {"99999999999", false, {}}};
  for (const Case& c : cases) {
    Decimal d{};
    EXPECT_EQ(price_parse(c.text, &d), c.ok) << c.text;
    if (c.ok) { EXPECT_EQ(d, c.price) << c.text; }
  }
  Decimal r{};
  ASSERT_TRUE(decimal_multiply({95, 0}, {1235, -2}, &r));
  EXPECT_EQ(r, (Decimal{117325, -2})) << "95 units at 12.35";
  ASSERT_TRUE(decimal_multiply({12, 0}, {5, 1}, &r));
  EXPECT_EQ(r, (Decimal{600, 0})) << "a positive exponent is scaled into the mantissa";
  EXPECT_FALSE(decimal_multiply({4000000001u, 0}, {3, 0}, &r)) << "a product beyond 32 bits is refused";
  ASSERT_TRUE(decimal_divide({100, 0}, {25, -1}, &r));
  EXPECT_EQ(r, (Decimal{4, 1}));
}

// The unit counter counts 10 ms steps down from its reload and, run out, raises 2802 (the
// test restarts it as the event would); the test steps phone time in 24 ms ticks and fires
// the calls' unit timers when they expire. The SIM's meters are the SIM server's own.
std::uint32_t g_counts = 0;       // 10 ms counts since the test began
std::uint32_t g_counter_start = 0;  // g_counts when the counter was last loaded
std::uint16_t g_counter_reload = 0;
std::array<std::int64_t, 4> g_expiry_tick{-1, -1, -1, -1};
std::int64_t g_tick = 0;
std::map<std::uint16_t, std::array<std::uint8_t, 4>> g_vars;  // element 0 only
std::vector<std::uint8_t> g_sim_answers;  // results of the ACM answers (event 5128)

std::uint16_t counter_left() {
  const std::uint32_t gone = g_counts - g_counter_start;
  return static_cast<std::uint16_t>(gone >= g_counter_reload ? 0 : g_counter_reload - gone);
}

class AocTest : public CallListTest {
 protected:
  void SetUp() override {
    CallListTest::SetUp();
    aoc_reset();
    g_counts = g_counter_start = 0;
    g_counter_reload = 0;
    g_tick = 0;
    g_expiry_tick.fill(-1);
    g_vars.clear();
    g_sim_answers.clear();
    AocHooks h;
    h.counter_start = [](std::uint16_t reload) {
      g_counter_reload = reload;
      g_counter_start = g_counts;
    };
    h.counter_value = counter_left;
    h.unit_timer_start = [](std::uint8_t i, std::uint16_t ticks) { g_expiry_tick[i] = g_tick + ticks; };
    h.unit_timer_stop = [](std::uint8_t i) { g_expiry_tick[i] = -1; };
    h.var_read = [](std::uint16_t id, std::uint8_t, std::uint8_t* bytes, std::size_t n) {
      const auto it = g_vars.find(id);
      if (it == g_vars.end()) return false;
      std::memcpy(bytes, it->second.data(), n);
      return true;
    };
    h.var_write = [](std::uint16_t id, std::uint8_t, const std::uint8_t* bytes, std::size_t n) {
      std::memcpy(g_vars[id].data(), bytes, n);
      return true;
    };
    h.last_sim = [] { return g_last_sim; };
    aoc_hooks_set(h);
    sim_image_reset();
    sim_sim_reset();
    SimHooks sim;
    sim.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t, std::uintptr_t) {
      if (code == 5128) g_sim_answers.push_back(static_cast<std::uint8_t>(a));
    };
    sim_hooks_set(sim);
    // Line 1's service profile offers advice of charge.
    sim_u16_set(sim_field::LINE1_PROFILE, 1);
    softi_reset();
  }
  void TearDown() override {
    aoc_hooks_set(AocHooks{});
    sim_hooks_set(SimHooks{});
    sim_image_reset();
    CallListTest::TearDown();
  }
  static inline bool g_last_sim = false;
  static std::uint32_t acm() { return sim_u32(sim_field::ACM1); }
  static void acm_set(std::uint32_t v) { sim_u32_set(sim_field::ACM1, v); }
  static void acm_max_set(std::uint32_t v) { sim_u32_set(sim_field::ACM_MAX, v); }
  static void run_seconds(double seconds) {
    const auto ticks = static_cast<std::int64_t>(seconds / 0.024);
    for (std::int64_t k = 0; k < ticks; ++k) {
      ++g_tick;
      g_counts = static_cast<std::uint32_t>(g_tick * 24 / 10);
      if (g_counter_reload != 0 && counter_left() == 0) aoc_counter_wrap();
      for (std::uint8_t i = 0; i < 4; ++i)
        if (g_expiry_tick[i] == g_tick) {
          g_expiry_tick[i] = -1;
          aoc_call_resume(i);
        }
    }
  }
  static AocParams params(std::uint16_t e1, std::uint16_t e2, std::uint16_t e3, std::uint16_t e4, std::uint16_t e7) {
    AocParams p;
    p.e = {e1, e2, e3, e4, 0, 0, e7};
    for (std::size_t i = 0; i < 7; ++i)
      if (p.e[i] != 0) p.flags |= static_cast<std::uint16_t>(1u << i);
    return p;
  }
};

// GSM 02.24: units = e4·e3 at the start, e1·e3 at the end of the initial time e7, then e1·e3
// per completed interval e2 (times in tenths of seconds, e1 and e4 in tenths, e3 hundredths).
double reference_units(double t, double e1, double e2, double e3, double e4, double e7) {
  double u = e4 / 10 * e3 / 100;
  double rest = t;
  if (e7 != 0) {
    if (t < e7 / 10) return u;
    u += e1 / 10 * e3 / 100;
    rest = t - e7 / 10;
  }
  if (e2 != 0) u += static_cast<int>(rest / (e2 / 10)) * e1 / 10 * e3 / 100;
  return u;
}

TEST_F(AocTest, UnitsFollowTheChargeParameters) {
  struct Case {
    std::uint16_t e1, e2, e3, e4, e7;
    double seconds;
  } cases[] = {{10, 100, 100, 0, 0, 35}, {10, 100, 100, 20, 0, 35}, {10, 50, 200, 0, 0, 21},
               {10, 100, 100, 0, 300, 45}, {10, 100, 100, 0, 300, 25}, {5, 100, 100, 0, 0, 61}};
  for (const Case& c : cases) {
    SetUp();
    const std::uint8_t slot = open_call(CALL_ACTIVE);
    aoc_call_start(slot, params(c.e1, c.e2, c.e3, c.e4, c.e7));
    run_seconds(c.seconds);
    const double want = reference_units(c.seconds, c.e1, c.e2, c.e3, c.e4, c.e7);
    EXPECT_EQ(Aoc.call[slot - 1].units, static_cast<std::uint32_t>(want * 1000 + 0.5))
        << "e1=" << c.e1 << " e2=" << c.e2 << " e3=" << c.e3 << " e4=" << c.e4 << " e7=" << c.e7 << " t=" << c.seconds;
  }
}

TEST_F(AocTest, ThreeUnitsAfter35SecondsAreAddedToTheAcm) {
  const std::uint8_t slot = open_call(CALL_ACTIVE);
  aoc_call_start(slot, params(10, 100, 100, 0, 0));
  run_seconds(35);
  EXPECT_EQ(aoc_units_total(), 3u);
  aoc_call_clear(slot);
  EXPECT_EQ(acm(), 3u);
  EXPECT_EQ(g_expiry_tick[slot - 1], -1) << "the unit timer is stopped";
}

TEST_F(AocTest, ReachingAcmMaxReleasesTheCall) {
  acm_set(95);
  acm_max_set(100);
  const std::uint8_t slot = open_call(CALL_ACTIVE);
  aoc_call_start(slot, params(10, 100, 100, 0, 0));
  run_seconds(45);
  EXPECT_EQ(g_effects.times(5402, slot), 0) << "four units leave one";
  run_seconds(10);
  EXPECT_EQ(g_effects.times(5402, slot), 1);
  ASSERT_FALSE(g_effects.notes.empty());
  EXPECT_EQ(g_effects.notes.back().first, 1099);
  EXPECT_EQ(ui_word(107), 2);
  EXPECT_EQ(Aoc.call[slot - 1].state, AOC_LIMIT);
  // A new charged call with the limit reached is released at once.
  const std::uint8_t next = open_call(CALL_ACTIVE);
  aoc_call_start(next, params(10, 100, 100, 0, 0));
  EXPECT_EQ(g_effects.times(5402, next), 1);
}

TEST_F(AocTest, UnchargeableParametersCountNothing) {
  const std::uint8_t slot = open_call(CALL_ACTIVE);
  EXPECT_FALSE(aoc_params_chargeable(params(10, 100, 0, 0, 0)));
  aoc_call_start(slot, params(10, 100, 0, 0, 0));
  run_seconds(30);
  EXPECT_EQ(aoc_units_total(), 0u);
}

// The indicator's text as characters: the inline reference's UCS-2 after its two marks.
std::string cost_indicator() {
  if (!Softi.set[15]) return "(cleared)";
  const auto* p = static_cast<const std::uint8_t*>(Softi.content[15][0]);
  std::string out;
  for (std::size_t i = 2;; i += 2) {
    Ucs2Char c;
    std::memcpy(&c, p + i, sizeof c);
    if (c == 0) break;
    out += c == 1 ? '|' : static_cast<char>(c);
  }
  return out;
}

// The price word keeps the GSM price bytes; what cannot be stored is refused.
TEST(CallPrices, ThePriceWordHoldsTheGsmPriceBytes) {
  EXPECT_EQ(price_word({1235, -2}), 0x4D53u) << "EPPU 0x4D3, exponent -2";
  EXPECT_EQ(price_word({5, 1}), 0x0025u);
  EXPECT_EQ(price_word({4095, 3}), 0xFF6Fu);
  struct Case {
    std::uint32_t word;
    bool valid;
    Decimal price;
  } words[] = {{0x4D53, true, {1235, -2}}, {0x0025, true, {5, 1}}, {0x0000, false, {}},
               {0x0090, false, {}} /* exponent 4 */, {0x00F1, false, {}} /* exponent -7 */};
  for (const Case& c : words) {
    Decimal d{};
    EXPECT_EQ(price_from_word(c.word, &d), c.valid) << std::hex << c.word;
    if (c.valid) { EXPECT_EQ(d, c.price) << std::hex << c.word; }
  }
  struct Norm {
    Decimal in;
    bool ok;
    Decimal out;
  } norms[] = {{{10, -4}, true, {1, -3}}, {{1, -4}, false, {}}, {{5, 4}, true, {50, 3}},
               {{4000, 4}, false, {}},   {{12, 0}, true, {12, 0}}};
  for (const Norm& n : norms) {
    Decimal d = n.in;
    EXPECT_EQ(price_normalize(&d), n.ok) << n.in.mantissa << "e" << int(n.in.exponent);
    if (n.ok) { EXPECT_EQ(d, n.out); }
  }
  EXPECT_EQ(decimal_text({117325, -2}, 2), "1173.25");
  EXPECT_EQ(decimal_text({5, -3}, 2), "0.00") << "digits beyond the price's decimals are cut";
  EXPECT_EQ(decimal_text({12, 1}, 0), "120");
  EXPECT_EQ(decimal_text({7, -1}, 3), "0.700");
}

// At SIM ready the limit and the price come from the SIM; the last call's units survive only
// with the SIM used last.
TEST_F(AocTest, TheSimReadyReadsTheLimitAndThePrice) {
  struct Case {
    const char* name;
    bool last_sim;
    std::uint32_t acm, acm_max, price;
    std::uint16_t acm_max_set, price_valid, limit_reached;
    std::uint32_t last_call;
  } cases[] = {
      {"a new SIM with a limit", false, 10, 100, 0, 1, 0, 0, 0},
      {"the same SIM keeps its limit state, priced", true, 10, 0, 0x4D53, 0, 1, 2, 7},
      {"the limit used up", true, 100, 100, 0x0000, 1, 0, 2, 7},
      {"a price out of range", false, 0, 0, 0x0090, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    g_last_sim = c.last_sim;
    g_vars[VAR_AOC_FLUSHED] = {7, 0, 0, 0};
    ui_word(107) = 2;
    acm_set(c.acm);
    acm_max_set(c.acm_max);
    sim_u32_set(sim_field::PUCT, c.price);
    aoc_init();
    EXPECT_EQ(ui_word(133), c.acm_max_set);
    EXPECT_EQ(ui_word(132), c.price_valid);
    EXPECT_EQ(ui_word(107), c.limit_reached);
    EXPECT_EQ(aoc_units_get(0, AOC_UNITS_LAST), c.last_call);
    EXPECT_TRUE(g_effects.raised(2205));
    EXPECT_TRUE(g_effects.raised(2200));
  }
  g_last_sim = false;
}

// A long call: the unit counter runs out and starts again (2802) without losing a count; the
// display's fifth ticks hand the units to the SIM; after the call the limit counts only what
// the SIM holds.
TEST_F(AocTest, ALongCallReachesTheSimThroughTheDisplayTicks) {
  acm_max_set(1000);
  aoc_init();
  const std::uint8_t slot = open_call(CALL_ACTIVE);
  aoc_call_start(slot, params(10, 100, 100, 0, 0));
  EXPECT_TRUE(g_effects.raised(2240));
  // Over 700 s (712 display ticks of 41 phone ticks): the counter (655.35 s a run) wraps once.
  for (int tick = 0; tick < 712; ++tick) {
    run_seconds(1);
    aoc_display_tick();
  }
  EXPECT_GE(Aoc.wraps, 1u);
  EXPECT_EQ(aoc_units_total(), 70u) << "one unit each 10 s";
  EXPECT_GE(acm(), 60u) << "flushed on the fifth ticks";
  EXPECT_EQ(aoc_units_left(), 930u) << "what is not flushed yet still counts";
  EXPECT_FALSE(g_sim_answers.empty());
  for (std::uint8_t r : g_sim_answers) EXPECT_EQ(r, 129);
  aoc_call_clear(slot);
  EXPECT_EQ(acm(), 70u);
  EXPECT_EQ(aoc_units_get(0, AOC_UNITS_LAST), 70u) << "1818 keeps the last call";
  EXPECT_EQ(aoc_units_left(), 930u) << "nothing is counted twice once the call is over";
  EXPECT_EQ((g_vars[VAR_AOC_FLUSHED][0]), 70);
}

// Indicator 15: the units left under a limit, or the line's ACM; the cost with a valid price;
// few units left are framed as highlighted and warned of once per level.
TEST_F(AocTest, TheCostIndicatorShowsUnitsOrCurrency) {
  sim_text_set(sim_field::CURRENCY, 4, "EUR");
  sim_image[sim_field::UNIT_THRESHOLD] = 10;
  struct Case {
    const char* name;
    std::uint32_t acm, acm_max, price;
    const char* shown;
  } cases[] = {
      {"units, no limit", 42, 0, 0, "42"},
      {"units left", 42, 100, 0, "58"},
      {"cost of the ACM", 95, 0, 0x4D53, "EUR 1173.25"},
      {"few left", 95, 100, 0, "|5|"},
      {"none left", 100, 100, 0, "|0|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    acm_set(c.acm);
    acm_max_set(c.acm_max);
    sim_u32_set(sim_field::PUCT, c.price);
    Aoc.warning = 0;
    aoc_init();
    g_effects = CallEffects{};
    aoc_cost_display_update();
    EXPECT_EQ(cost_indicator(), c.shown);
  }
  // The warning: once at the threshold, once more at 0.
  acm_set(95);
  acm_max_set(100);
  sim_u32_set(sim_field::PUCT, 0);
  Aoc.warning = 0;
  aoc_init();
  g_effects = CallEffects{};
  aoc_cost_display_update();
  aoc_cost_display_update();
  EXPECT_EQ(g_effects.times(410, 0), 1);
  acm_set(100);
  aoc_cost_display_update();
  aoc_cost_display_update();
  EXPECT_EQ(g_effects.times(410, 0), 2);
  // Without advice of charge on the line the indicator is cleared.
  sim_u16_set(sim_field::LINE1_PROFILE, 0);
  aoc_cost_display_update();
  EXPECT_EQ(cost_indicator(), "(cleared)");
}

// The SIM's answers: a meter that would overflow stops the calls and is filled up; a
// communication failure ends all calls; an increment asks for the costs again.
TEST_F(AocTest, SimResultsOfTheMeter) {
  acm_set(0xFFFFF0);
  acm_max_set(0);
  const std::uint8_t slot = open_call(CALL_ACTIVE);
  aoc_call_start(slot, params(10, 100, 100, 200, 0));  // 20 units at once
  aoc_acm_flush();
  ASSERT_EQ(g_sim_answers.size(), 1u);
  EXPECT_EQ(g_sim_answers[0], 159) << "the SIM refuses the increment";
  EXPECT_EQ(acm(), 0xFFFFF0u);
  aoc_sim_result(159);
  EXPECT_EQ(g_effects.times(5402, slot), 1) << "the call is released";
  EXPECT_EQ(acm(), 0xFFFFFFu) << "the meter is filled up";
  ASSERT_FALSE(g_effects.notes.empty());
  EXPECT_EQ(g_effects.notes.back().first, 1308);
  g_effects = CallEffects{};
  aoc_sim_result(105);
  EXPECT_TRUE(g_effects.raised(2605));
  EXPECT_EQ(g_effects.notes.back().first, 1309);
  aoc_sim_result(129);
  EXPECT_TRUE(g_effects.raised(2205));
}

// Resetting the costs writes 0 to the line's ACM (the SIM answers 130); without advice of
// charge the answer comes at once without the SIM.
TEST_F(AocTest, ResettingTheCostsZeroesTheLinesMeter) {
  std::vector<std::pair<std::uint16_t, std::uint8_t>> answers;
  static std::vector<std::pair<std::uint16_t, std::uint8_t>>* seen;
  seen = &answers;
  SimHooks sim;
  sim.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t, std::uintptr_t) {
    seen->emplace_back(code, static_cast<std::uint8_t>(a));
  };
  sim_hooks_set(sim);
  acm_set(55);
  g_vars[VAR_AOC_FLUSHED] = {9, 0, 0, 0};
  Aoc.flushed = 9;
  aoc_acm_reset(0);
  EXPECT_EQ(acm(), 0u);
  EXPECT_EQ(aoc_units_get(0, AOC_UNITS_LAST), 0u);
  EXPECT_EQ((g_vars[VAR_AOC_FLUSHED][0]), 0);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], (std::pair<std::uint16_t, std::uint8_t>{5117, 130}));
  sim_u16_set(sim_field::LINE1_PROFILE, 0);
  acm_set(55);
  aoc_acm_reset(0);
  EXPECT_EQ(acm(), 55u) << "no advice of charge: the SIM is not asked";
  EXPECT_EQ(g_effects.times(5117, 130), 1);
}

}  // namespace
