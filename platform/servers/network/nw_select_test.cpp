#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/servers/calls/call_server.h"
#include "platform/servers/network/nw_sim.h"
#include "platform/servers/sim/sim_image.h"

namespace {
struct Posted {
  std::uint16_t code;
  std::uintptr_t a;
};
std::vector<Posted> g_posted;

class NwSelectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  void SetUp() override {
    g_posted.clear();
    nw_signal_reset();
    CallServerHooks h;
    h.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t, std::uintptr_t) {
      g_posted.push_back({code, a});
    };
    cs_hooks_set(h);
    {
      DdiHooks d;  // the network indications are the driver interface's
      d.ui_event_post = h.ui_event_post;
      ddi_hooks_set(d);
    }
  }
  void TearDown() override {
    for (const Posted& p : g_posted) {
      if (p.code == NW_PLMN_INFO) mem_free(reinterpret_cast<void*>(p.a));
      if (p.code == NW_PLMN_LIST)
        for (auto* i = reinterpret_cast<NwPlmnItem*>(p.a); i;) {
          auto* next = i->next;
          mem_free(i);
          i = next;
        }
    }
    cs_hooks_set({});
    ddi_reset();
  }
  static std::uint8_t* plmn(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    auto* r = static_cast<std::uint8_t*>(os_mem_alloc_nowait(4));
    r[0] = a, r[1] = b, r[2] = c, r[3] = 0;
    return r;
  }
};

TEST_F(NwSelectTest, SearchAlternatesAFullAndAnEmptyList) {
  std::vector<std::size_t> lengths;
  for (int i = 0; i < 3; ++i) {
    nw_plmn_search();
    std::size_t n = 0;
    for (auto* item = reinterpret_cast<NwPlmnItem*>(g_posted.back().a); item; item = item->next) ++n;
    lengths.push_back(n);
  }
  EXPECT_EQ(lengths, (std::vector<std::size_t>{4, 0, 4}));
  const auto* first = reinterpret_cast<NwPlmnItem*>(g_posted[0].a);
  EXPECT_EQ(first->plmn[0], 0x02);
  EXPECT_EQ(first->status, 101);
  EXPECT_EQ(first->next->next->next->status, 104);
}

TEST_F(NwSelectTest, ManualSelectionRefusesTheFirstSampleNetwork) {
  struct Case {
    std::uint8_t bcd[3];
    std::uint16_t service;
    std::uint8_t status;
  };
  const Case cases[] = {{{0x02, 0xF2, 0x20}, NW_SERVICE_OFF, 3}, {{0x42, 0xF4, 0x50}, NW_SERVICE_ON, 1}};
  for (const Case& c : cases) {
    g_posted.clear();
    nw_plmn_select_manual(plmn(c.bcd[0], c.bcd[1], c.bcd[2]));
    ASSERT_EQ(g_posted.size(), 2u);
    EXPECT_EQ(g_posted[0].code, c.service);
    EXPECT_EQ(g_posted[1].code, NW_PLMN_INFO);
    const auto* r = reinterpret_cast<const std::uint8_t*>(g_posted[1].a);
    EXPECT_EQ(r[0], c.bcd[0]);
    EXPECT_EQ(r[3], c.status);
    mem_free(reinterpret_cast<void*>(g_posted[1].a));
    g_posted.clear();
  }
  nw_plmn_select_auto();
  ASSERT_EQ(g_posted.size(), 2u);
  EXPECT_EQ(g_posted[0].code, NW_SERVICE_ON);
  const auto* r = reinterpret_cast<const std::uint8_t*>(g_posted[1].a);
  EXPECT_EQ(r[0], 0x32);
  EXPECT_EQ(r[3], 1);
}

// The registration's answer: the SIM's home network unless a selection chose another; a SIM
// without a complete home network stays out of service.
TEST_F(NwSelectTest, ServiceOnRegistersOnTheSimHomeNetworkOrStaysOut) {
  struct Case {
    const char* what;
    std::uint8_t home[3];
    const std::uint8_t* chosen;  // manual selection first; null: none
    bool on;
    std::vector<std::uint16_t> posted;  // after the selection's own
    std::uint8_t served[3];
  };
  static constexpr std::uint8_t kChosen[3] = {0x42, 0xF4, 0x50};
  const Case cases[] = {
      {"the SIM's home network", {0x62, 0xF2, 0x70}, nullptr, true, {NW_SERVICE_ON, NW_PLMN_INFO}, {0x62, 0xF2, 0x70}},
      {"a two-digit MNC", {0x32, 0xF4, 0x51}, nullptr, true, {NW_SERVICE_ON, NW_PLMN_INFO}, {0x32, 0xF4, 0x51}},
      {"no home network", {0xFF, 0xFF, 0xFF}, nullptr, true, {NW_SERVICE_OFF}, {}},
      {"a home network without its MNC", {0x62, 0xF2, 0xFF}, nullptr, true, {NW_SERVICE_OFF}, {}},
      {"a chosen network", {0x62, 0xF2, 0x70}, kChosen, true, {NW_SERVICE_ON, NW_PLMN_INFO}, {0x42, 0xF4, 0x50}},
      {"a chosen network, SIM without one", {0xFF, 0xFF, 0xFF}, kChosen, true, {NW_SERVICE_ON, NW_PLMN_INFO},
       {0x42, 0xF4, 0x50}},
      {"service off", {0x62, 0xF2, 0x70}, nullptr, false, {NW_SERVICE_OFF}, {}},
  };
  const SimImage saved = sim_image;
  for (const Case& c : cases) {
    nw_signal_reset();
    std::memcpy(sim_image.data() + sim_field::HPLMN, c.home, 3);
    if (c.chosen) nw_plmn_select_manual(plmn(c.chosen[0], c.chosen[1], c.chosen[2]));
    const std::size_t from = g_posted.size();
    nw_service_state_set(c.on);
    std::vector<std::uint16_t> codes;
    for (std::size_t i = from; i < g_posted.size(); ++i) codes.push_back(g_posted[i].code);
    EXPECT_EQ(codes, c.posted) << c.what;
    if (codes.size() == 2 && codes[1] == NW_PLMN_INFO) {
      const auto* r = reinterpret_cast<const std::uint8_t*>(g_posted.back().a);
      EXPECT_EQ(std::vector<std::uint8_t>(r, r + 3), std::vector<std::uint8_t>(c.served, c.served + 3)) << c.what;
      EXPECT_EQ(r[3], 1) << c.what << ": registered";
    }
  }
  sim_image = saved;
}
}  // namespace
