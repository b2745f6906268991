#include "platform/servers/network/nw_sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
struct Seen {
  std::uint32_t at;
  std::uint8_t slot;
  std::uint8_t code;
  std::vector<std::uint8_t> data;
};
std::vector<Seen> g_seen;
std::uint32_t g_now = 0;

// The network's messages as a subscriber sends them, and the clock the test moves.
class NwTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nw_reset();
    g_seen.clear();
    g_now = 0;
    nw_observer_set([](const NwSent& s) { g_seen.push_back({g_now, s.slot, s.code, s.data}); });
  }
  void TearDown() override { nw_observer_set(nullptr); }

  static void deliver(std::uint16_t code, std::vector<std::uint8_t> data) {
    nw_dispatch(esim_message_new(0, CALL_KIND_TO_NW, code, data.data(), data.size()));
  }
  static std::vector<std::uint8_t> numbered(std::vector<std::uint8_t> head, const std::string& number) {
    head.resize(3, 0);
    head.resize(36, 0);
    std::memcpy(head.data() + 3, number.data(), std::min<std::size_t>(number.size(), 32));
    return head;
  }
  // Registers and lets the answer arrive; the slot number.
  static std::uint8_t reg(const std::string& number, std::uint8_t mask = 1) {
    deliver(0, numbered({static_cast<std::uint8_t>(number[0]), 0, mask}, number));
    advance(2000);
    return g_seen.back().code == 3 ? g_seen.back().data[0] : 0;
  }
  static void call(std::uint8_t from, const std::string& number, std::uint8_t type = 1) {
    deliver(1, numbered({from, type, 0}, number));
  }
  static void leg(std::uint16_t code, std::uint16_t id, std::vector<std::uint8_t> extra = {}) {
    std::vector<std::uint8_t> d{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8)};
    d.insert(d.end(), extra.begin(), extra.end());
    deliver(code, d);
  }
  static void advance(std::uint32_t ms) {
    // In steps, as the task's passes do.
    while (ms) {
      const std::uint32_t step = std::min<std::uint32_t>(ms, 100);
      g_now += step;
      nw_advance(step);
      ms -= step;
    }
  }
  // Codes sent since mark, as {slot, code, time since mark}.
  static std::vector<std::vector<std::uint32_t>> since(std::size_t mark, std::uint32_t t0) {
    std::vector<std::vector<std::uint32_t>> out;
    for (std::size_t i = mark; i < g_seen.size(); ++i) out.push_back({g_seen[i].slot, g_seen[i].code, g_seen[i].at - t0});
    return out;
  }
  static std::uint16_t word(const Seen& s) { return static_cast<std::uint16_t>(s.data[0] | s.data[1] << 8); }
};

TEST_F(NwTest, RegistrationAnswersAfterTwoSecondsAndReusesTheSlotOfTheSameNumber) {
  deliver(0, numbered({'1', 0, 1}, "12345"));
  advance(1900);
  EXPECT_TRUE(g_seen.empty());
  advance(100);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].code, 3);
  EXPECT_EQ(g_seen[0].data, std::vector<std::uint8_t>{1});
  EXPECT_EQ(reg("555222"), 2);
  EXPECT_EQ(reg("12345"), 1);
  for (int i = 3; i <= 10; ++i) EXPECT_EQ(reg("7" + std::to_string(i)), i);
  const std::size_t before = g_seen.size();
  deliver(0, numbered({'8', 0, 1}, "8888"));  // all ten in use: no answer
  advance(3000);
  EXPECT_EQ(g_seen.size(), before);
}

TEST_F(NwTest, RefusalsComeAfterTheirDelay) {
  const std::uint8_t a = reg("12345"), c = reg("777");
  reg("555222");
  reg("888", 2);
  struct Case {
    const char* what;
    std::uint8_t caller;
    std::string number;
  };
  // b is made alerting on one leg first.
  call(a, "555222");
  advance(1300);
  ASSERT_EQ(g_seen.back().code, 8);
  leg(2, word(g_seen.back()));
  const Case cases[] = {{"unregistered number", c, "4444"},
                        {"callee alerting on a leg", c, "555222"},
                        {"service mask shares no bit", c, "888"},
                        {"network command", c, "99911"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::size_t mark = g_seen.size();
    const std::uint32_t t0 = g_now;
    call(k.caller, k.number);
    advance(1200);
    EXPECT_EQ(g_seen.size(), mark);
    advance(100);
    EXPECT_EQ(since(mark, t0), (std::vector<std::vector<std::uint32_t>>{{k.caller, 7, 1300}}));
  }
}

TEST_F(NwTest, ACallRunsThroughAlertingAnswerHoldRetrieveAndRelease) {
  const std::uint8_t a = reg("12345"), b = reg("555222");
  std::size_t mark = g_seen.size();
  std::uint32_t t0 = g_now;
  call(a, "555222");
  advance(1300);
  ASSERT_EQ(since(mark, t0), (std::vector<std::vector<std::uint32_t>>{{a, 4, 0}, {b, 8, 1300}}));
  const Seen incoming = g_seen.back();
  ASSERT_EQ(incoming.data.size(), 42u);
  const std::uint16_t a_leg = word(g_seen[mark]), b_leg = word(incoming);
  EXPECT_EQ(a_leg, 0x0001);
  EXPECT_EQ(b_leg, 0x0002);
  EXPECT_EQ(incoming.data[2], 1);  // call type
  EXPECT_EQ(incoming.data[4], 1);  // line of leg 0
  EXPECT_STREQ(reinterpret_cast<const char*>(incoming.data.data() + 8), "12345");
  EXPECT_EQ(incoming.data[41], 0);

  mark = g_seen.size();
  leg(2, b_leg);
  leg(3, b_leg, {1});
  leg(6, a_leg);
  leg(6, a_leg);  // held already: ignored
  leg(7, a_leg);
  leg(4, b_leg);
  leg(5, a_leg);
  std::vector<std::vector<std::uint32_t>> codes;
  for (std::size_t i = mark; i < g_seen.size(); ++i) codes.push_back({g_seen[i].slot, g_seen[i].code});
  EXPECT_EQ(codes, (std::vector<std::vector<std::uint32_t>>{
                       {a, 5}, {a, 6}, {b, 9}, {a, 13}, {b, 15}, {a, 14}, {b, 16}, {b, 10}, {a, 11}, {a, 12}}));
  EXPECT_EQ(g_seen.back().data.size(), 14u);
  EXPECT_EQ(nw_slot_view(a).leg_state[0], NW_LEG_FREE);
  EXPECT_EQ(nw_slot_view(b).leg_state[0], NW_LEG_FREE);
}

TEST_F(NwTest, ReleasingAnOfferedCallMakesTheLaterAlertingAnswerEleven) {
  const std::uint8_t a = reg("12345"), b = reg("555222");
  call(a, "555222");
  const std::uint16_t a_leg = word(g_seen.back());
  advance(1300);
  const std::uint16_t b_leg = word(g_seen.back());
  const std::size_t mark = g_seen.size();
  leg(4, a_leg);
  leg(2, b_leg);
  leg(5, b_leg);
  std::vector<std::vector<std::uint32_t>> codes;
  for (std::size_t i = mark; i < g_seen.size(); ++i) codes.push_back({g_seen[i].slot, g_seen[i].code, word(g_seen[i])});
  EXPECT_EQ(codes, (std::vector<std::vector<std::uint32_t>>{{a, 10, a_leg}, {b, 11, b_leg}, {b, 12, b_leg}}));
}

TEST_F(NwTest, NineNineNineCommandsSetDelaysAndTheDtmfInterval) {
  const std::uint8_t a = reg("12345");
  reg("555222");
  std::array<std::uint32_t, NW_DELAY_CODES> start{};
  for (std::size_t c = 0; c < NW_DELAY_CODES; ++c) start[c] = nw_delay_ms(c);
  call(a, "9991222030");  // code 20 is out of range
  call(a, "999122080");   // a field with a digit missing
  for (std::size_t c = 0; c < NW_DELAY_CODES; ++c) EXPECT_EQ(nw_delay_ms(c), start[c]) << c;
  call(a, "9991220805");
  EXPECT_EQ(nw_delay_ms(8), 500u);
  call(a, "9991220700x122");
  EXPECT_EQ(nw_delay_ms(7), 0u);

  // Digits after a number: applied to that subscriber, then the call goes on to it.
  const std::size_t mark = g_seen.size();
  call(a, "5552229992512");
  advance(500);
  ASSERT_EQ(g_seen.size(), mark + 2);
  EXPECT_EQ(g_seen[mark + 1].code, 8);
  EXPECT_EQ(nw_slot_view(2).params[7], 2);
  const std::uint16_t a_leg = word(g_seen[mark]), b_leg = word(g_seen[mark + 1]);
  leg(2, b_leg);
  leg(3, b_leg, {1});
  std::vector<std::uint8_t> states;
  for (int i = 0; i < 4; ++i) {
    leg(8, a_leg, {'5'});
    states.push_back(g_seen.back().data[2]);
  }
  EXPECT_EQ(states, (std::vector<std::uint8_t>{1, 2, 1, 2}));
}

TEST_F(NwTest, TheSmsRelayStoresDeliversFreesAndAnswersAFullStore) {
  const std::uint8_t b = reg("555222");
  auto sms = [](std::uint8_t kind, std::uint8_t tag, const char* dest) {
    std::vector<std::uint8_t> d(4 + NW_SMS_RECORD, 0);
    d[0] = kind;
    d[4] = 0x55;           // the record's first word, replaced on delivery
    d[4 + 4] = tag;
    d[4 + 8] = tag;
    std::memcpy(d.data() + 4 + NW_SMS_DEST_OFFSET, dest, std::strlen(dest));
    return d;
  };
  for (std::uint8_t i = 0; i < NW_SMS_SLOTS; ++i) deliver(11, sms(0, i, "555222"));
  EXPECT_EQ(nw_sms_stored(), NW_SMS_SLOTS);
  const Seen delivered = g_seen.back();
  EXPECT_EQ(delivered.slot, b);
  EXPECT_EQ(delivered.code, 19);
  ASSERT_EQ(delivered.data.size(), NW_SMS_RECORD);
  EXPECT_EQ((std::vector<std::uint8_t>(delivered.data.begin(), delivered.data.begin() + 5)),
            (std::vector<std::uint8_t>{2, 0, 0, 0, 9}));
  deliver(11, sms(0, 99, "555222"));
  const Seen full = g_seen.back();
  EXPECT_EQ(full.code, 19);
  EXPECT_EQ(full.data, [] { std::vector<std::uint8_t> e(NW_SMS_RECORD, 0); e[0] = 3; return e; }());
  deliver(11, sms(2, 4, ""));
  EXPECT_EQ(nw_sms_stored(), NW_SMS_SLOTS - 1);
  deliver(11, sms(2, 4, ""));  // gone already
  EXPECT_EQ(nw_sms_stored(), NW_SMS_SLOTS - 1);
}

TEST(NwSignal, BarCountRules) {
  struct Step {
    std::int8_t level;
    int bars_after;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  std::vector<Step> lowering;
  for (int i = 0; i < 5; ++i) lowering.push_back({-95, 4});
  lowering.push_back({-95, 3});
  for (int i = 0; i < 5; ++i) lowering.push_back({-95, 3});
  lowering.push_back({-95, 2});
  lowering.push_back({-88, 3});  // more bars: at once
  const std::vector<Case> cases = {
      {"five weaker readings, then a step", lowering},
      {"level 0 sets 0 at once", {{0, 0}, {-84, 4}}},
      {"thresholds", {{0, 0}, {-105, 0}, {-104, 0}, {-100, 1}, {-94, 2}, {-89, 3}, {-84, 4}, {-50, 4}}},
      {"readings of no bars are not counted",
       {{-110, 4}, {-110, 4}, {-110, 4}, {-110, 4}, {-110, 4}, {-110, 4}, {-110, 4}}},
      {"counted readings let -110 lower", {{-95, 4}, {-95, 4}, {-95, 4}, {-95, 4}, {-95, 4}, {-110, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nw_signal_reset();
    EXPECT_EQ(nw_signal_bars_get(), 4);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      nw_signal_rssi_set(c.steps[i].level);
      EXPECT_EQ(nw_signal_bars_get(), c.steps[i].bars_after) << "reading " << i;
    }
  }
  nw_signal_reset();
}
}  // namespace
