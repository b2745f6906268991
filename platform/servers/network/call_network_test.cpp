// The call simulation as a whole: cc_task, nw_task, rp_task and PartnerTask on their threads,
// joined by the port bridge, with the MMI's call slots as a double.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/esim/esim_build.h"
#include "host/esim/esim_config.h"
#include "host/esim/esim_hw.h"
#include "host/esim/esim_mbox.h"
#include "host/esim/esim_stop.h"
#include "host/esim/esim_task.h"
#include "host/services/phone_heap.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/servers/calls/call_control.h"
#include "platform/servers/calls/call_server.h"
#include "platform/servers/calls/partner_sim.h"
#include "platform/servers/network/nw_sim.h"

namespace {
using namespace std::chrono_literals;

struct Posted {
  std::uint16_t code;
  std::uintptr_t a, b, c;
};
std::mutex g_mutex;
std::vector<Posted> g_posted;
std::uint8_t g_next_slot = 1;

class CallNetworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  void SetUp() override {
    esim_reset_all();
    cc_bind();
    partner_bind();
    nw_bind();
    esim_build(esim_handset_config());
    cc_reset();
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_posted.clear();
      g_next_slot = 1;
    }
    CallServerHooks h;
    h.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_posted.push_back({code, a, b, c});
    };
    h.call_slot_alloc = [] {
      std::lock_guard<std::mutex> lock(g_mutex);
      return g_next_slot++;
    };
    h.call_ui_accepts_call = [] { return true; };
    cs_hooks_set(h);
    {
      DdiHooks d;  // the network indications are the driver interface's
      d.ui_event_post = h.ui_event_post;
      ddi_hooks_set(d);
    }
    esim_refresh_thread_start();
    esim_tasks_set_running();
    esim_tasks_create_threads();
    ASSERT_TRUE(esim_tasks_wait_started(10000)) << "the simulation tasks did not start";
  }
  void TearDown() override {
    esim_tasks_reset();
    esim_stop_clear();
    for (const char* box : {"CCMailbox", "RPMailbox", "NWMailbox"}) {
      std::uintptr_t m = 0;
      while (OSMboxRead(esim_mbox_find(box), 0, &m, nullptr, nullptr, nullptr, nullptr, nullptr) == ESIM_OK)
        esim_message_free(reinterpret_cast<EsimMessage*>(m));
    }
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      for (const Posted& p : g_posted) mem_free(reinterpret_cast<void*>(p.c));
      g_posted.clear();
    }
    cs_hooks_set({});
    ddi_reset();
    esim_reset_all();
    for (const char* name : {"cc_task", "nw_task", "rp_task", "PartnerTask", "message_interrupt", "funct_keyb_interrupt",
                             "ServStateInterrupt", "PartnerKeyInterrupt", "rp_message_interrupt", "nw_message_interrupt"})
      esim_config_bind(name, nullptr);
  }

  // Waits (bounded) for a post matching want; the post.
  static Posted wait_post(const std::function<bool(const Posted&)>& want, const char* what,
                          std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::size_t seen = 0;
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (; seen < g_posted.size(); ++seen)
          if (want(g_posted[seen])) return g_posted[seen];
      }
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no " << what << " within " << limit.count() << " ms";
    return Posted{0, 0, 0, 0};
  }
  static Posted wait_indication(std::uint8_t sub) {
    return wait_post([sub](const Posted& p) { return p.code == CS_CALL_INDICATION && p.a == sub; },
                     ("call indication " + std::to_string(sub)).c_str());
  }
  static bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }
  static std::uint8_t port_byte(const std::string& name) {
    std::uint8_t b = 0;
    std::uint16_t n = 1;
    HWCheck(call_port(name.c_str()), &n, &b);
    return b;
  }
  // A press and release of a partner's call button, as the Call window writes them.
  static void press(int partner) {
    const std::string port = "CALL_BUTTON" + std::to_string(partner);
    const std::size_t parent = hw_port_index("PARTNER_CALL_BUTTONS");
    for (const std::uint8_t b : {std::uint8_t{1}, std::uint8_t{0}}) {
      const std::uint16_t n = 1;
      HWOutput(call_port(port.c_str()), &n, &b);
      hw_port_raise(parent);
    }
  }
  // The set of values a port shows while the time passes.
  static std::set<std::uint8_t> watch(const std::string& port, std::chrono::milliseconds span) {
    std::set<std::uint8_t> seen;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      seen.insert(port_byte(port));
      std::this_thread::sleep_for(20ms);
    }
    return seen;
  }
};

TEST_F(CallNetworkTest, PartnersCallTheHandsetAndTheHandsetCallsAPartner) {
  cs_register();
  press(1);
  press(2);
  wait_post([](const Posted& p) { return p.code == NW_SERVICE_ON; }, "service on");
  EXPECT_NE(cc_view().subscriber, 0);  // the slot depends on which registration came first
  ASSERT_TRUE(wait_for([] { return partner_view(0).state == PARTNER_IDLE && partner_view(1).state == PARTNER_IDLE; }))
      << "the partners did not register";

  // Partner 1 calls the handset.
  press(1);
  const Posted incoming = wait_indication(CS_INCOMING_CALL);
  ASSERT_NE(incoming.c, 0u);
  EXPECT_STREQ(reinterpret_cast<const CsIncomingRecord*>(incoming.c)->number, "12345");
  const auto id = static_cast<std::uint8_t>(incoming.b);
  ASSERT_TRUE(wait_for([] { return partner_view(0).state == PARTNER_FAR_ALERTING; }));
  std::uint8_t answer[8] = {};
  answer[4] = id;
  cs_call_answer(answer);
  EXPECT_EQ(wait_indication(CS_ANSWERED_CONNECTED).b, id);
  ASSERT_TRUE(wait_for([] { return partner_view(0).state == PARTNER_CONNECTED; }));
  EXPECT_EQ(port_byte("CONNECTION_INDICATOR1"), 1);
  EXPECT_EQ(port_byte("CALL_COMING_INDICATOR1"), 1);
  EXPECT_EQ(port_byte("CALL_GOING_INDICATOR1"), 1);
  EXPECT_EQ(port_byte("PHONE1"), 'C');
  EXPECT_GE(watch("MOUTH1", 1500ms).size(), 3u) << "the connected partner's mouth does not move";
  cs_call_release(id);
  EXPECT_EQ(wait_indication(CS_CALL_RELEASED).b, id);
  EXPECT_TRUE(wait_for([] { return partner_view(0).state == PARTNER_IDLE; })) << "partner 1 did not go idle";
  EXPECT_EQ(port_byte("PHONE1"), 'A');

  // The handset calls partner 2.
  const std::uint8_t bcd[] = {4, 0x81, 0x55, 0x25, 0x22};
  std::uint8_t req[26] = {};
  const std::uint8_t* p = bcd;
  std::memcpy(req, &p, sizeof p);
  req[23] = 2;
  req[25] = 1;
  cs_call_create(req);
  ASSERT_TRUE(wait_for([] { return partner_view(1).state == PARTNER_RINGING; })) << "partner 2 does not ring";
  const auto rings = watch("PHONE2", 2000ms);
  EXPECT_TRUE(rings.count('A') && rings.count('B')) << "the ringing partner's phone does not alternate";
  press(2);
  const Posted connected = wait_indication(CS_OUTGOING_CONNECTED);
  EXPECT_EQ(connected.b, 2u);
  ASSERT_NE(connected.c, 0u);
  EXPECT_STREQ(reinterpret_cast<const CsConnectedRecord*>(connected.c)->number, "555222");
}

// The handset talks to partner 2 when partner 1 calls: the waiting call is answered with
// partner 2 held, "2 SEND" swaps back, END releases partner 1 and the held call is taken back,
// so every request names a leg in the state the network expects.
TEST_F(CallNetworkTest, AfterAnsweringAWaitingCallAndSwappingTheHeldCallComesBack) {
  cs_register();
  press(1);
  press(2);
  ASSERT_TRUE(wait_for([] { return partner_view(0).state == PARTNER_IDLE && partner_view(1).state == PARTNER_IDLE; }))
      << "the partners did not register";
  wait_post([](const Posted& p) { return p.code == NW_SERVICE_ON; }, "service on");
  const std::uint8_t bcd[] = {4, 0x81, 0x55, 0x25, 0x22};
  std::uint8_t req[26] = {};
  const std::uint8_t* p = bcd;
  std::memcpy(req, &p, sizeof p);
  req[23] = 1;
  req[25] = 1;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_next_slot = 2;
  }
  cs_call_create(req);
  ASSERT_TRUE(wait_for([] { return partner_view(1).state == PARTNER_RINGING; })) << "partner 2 does not ring";
  press(2);
  ASSERT_EQ(wait_indication(CS_OUTGOING_CONNECTED).b, 1u);

  press(1);
  const Posted waiting = wait_indication(CS_INCOMING_CALL);
  ASSERT_EQ(waiting.b, 2u);
  ASSERT_TRUE(wait_for([] { return partner_view(0).state == PARTNER_FAR_ALERTING; }));
  cs_call_hold(1);
  std::uint8_t answer[8] = {};
  answer[4] = 2;
  cs_call_answer(answer);
  ASSERT_EQ(wait_indication(CS_CALL_HELD).b, 1u);
  ASSERT_EQ(wait_indication(CS_ANSWERED_CONNECTED).b, 2u);

  cs_call_swap(1);
  ASSERT_EQ(wait_indication(CS_CALLS_SWAPPED).b, 1u);
  EXPECT_TRUE(wait_for([] { return partner_view(0).state == PARTNER_CONNECTED_SPECIAL; })) << "partner 1 was never held";

  cs_call_release(1);
  ASSERT_EQ(wait_indication(CS_CALL_RELEASED).b, 1u);
  cs_call_retrieve(2);
  // The swap's own retrieve was of call 1; this one is call 2's.
  wait_post([](const Posted& p) { return p.code == CS_CALL_INDICATION && p.a == CS_CALL_RETRIEVED && p.b == 2; },
            "the held call taken back");
  cs_call_release(2);
  EXPECT_TRUE(wait_for([] { return partner_view(0).state == PARTNER_IDLE && partner_view(1).state == PARTNER_IDLE; }))
      << "the calls did not end";
}
}  // namespace
