#include "mmi/apps/calls/call_meters.h"

#include "mmi/apps/calls/call_test_fixture.h"

#include <string>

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

// The unit counter runs in 10 ms counts; the test steps phone time in 24 ms ticks and fires
// the calls' unit timers when they expire.
std::uint32_t g_counts = 0;
std::array<std::int64_t, 4> g_expiry_tick{-1, -1, -1, -1};
std::int64_t g_tick = 0;
std::uint32_t g_acm = 0, g_acm_max = 0;

class AocTest : public CallListTest {
 protected:
  void SetUp() override {
    CallListTest::SetUp();
    aoc_reset();
    g_counts = 0;
    g_tick = 0;
    g_expiry_tick.fill(-1);
    g_acm = g_acm_max = 0;
    AocHooks h;
    h.counter_elapsed = [] { return g_counts; };
    h.unit_timer_start = [](std::uint8_t i, std::uint16_t ticks) { g_expiry_tick[i] = g_tick + ticks; };
    h.unit_timer_stop = [](std::uint8_t i) { g_expiry_tick[i] = -1; };
    h.acm = [] { return g_acm; };
    h.acm_max = [] { return g_acm_max; };
    h.acm_increment = [](std::uint32_t units) { g_acm += units; };
    aoc_hooks_set(h);
  }
  void TearDown() override {
    aoc_hooks_set(AocHooks{});
    CallListTest::TearDown();
  }
  static void run_seconds(double seconds) {
    const auto ticks = static_cast<std::int64_t>(seconds / 0.024);
    for (std::int64_t k = 0; k < ticks; ++k) {
      ++g_tick;
      g_counts = static_cast<std::uint32_t>(g_tick * 24 / 10);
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
  EXPECT_EQ(g_acm, 3u);
  EXPECT_EQ(g_expiry_tick[slot - 1], -1) << "the unit timer is stopped";
}

TEST_F(AocTest, ReachingAcmMaxReleasesTheCall) {
  g_acm = 95;
  g_acm_max = 100;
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

}  // namespace
