#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host/esim/esim_build.h"
#include "host/esim/esim_config.h"
#include "host/esim/esim_hw.h"
#include "host/esim/esim_mbox.h"
#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "host/services/phone_heap.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/servers/calls/call_control.h"
#include "platform/servers/calls/call_frame.h"
#include "platform/servers/calls/call_server.h"
#include "platform/servers/calls/partner_sim.h"

namespace {
struct Posted {
  std::uint16_t code;
  std::uintptr_t a, b, c;
};
std::vector<Posted> g_posted;
std::uint8_t g_next_slot = 1;

// The OS simulation's ports and mailboxes as the handset has them, with no handler bound and
// no bridge: each side is driven and read by hand.
class CallSimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  void SetUp() override {
    esim_reset_all();
    esim_build(esim_handset_config());
    esim_bridge_enable(false);
    cc_reset();
    partner_init();
    g_posted.clear();
    g_next_slot = 1;
    CallServerHooks h;
    h.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      g_posted.push_back({code, a, b, c});
    };
    h.call_slot_alloc = [] { return g_next_slot++; };
    h.call_ui_accepts_call = [] { return true; };
    cs_hooks_set(h);
    {
      DdiHooks d;  // the network indications are the driver interface's
      d.ui_event_post = h.ui_event_post;
      ddi_hooks_set(d);
    }
  }
  void TearDown() override {
    for (const Posted& p : g_posted) mem_free(reinterpret_cast<void*>(p.c));
    cs_hooks_set({});
    ddi_reset();
    drain_mailbox("CCMailbox");
    esim_reset_all();
  }
  static void drain_mailbox(const char* name) {
    std::uintptr_t m = 0;
    while (OSMboxRead(esim_mbox_find(name), 0, &m, nullptr, nullptr, nullptr, nullptr, nullptr) == ESIM_OK)
      esim_message_free(reinterpret_cast<EsimMessage*>(m));
  }
  // Frames written to a port since the last call, as {code, data...}.
  static std::vector<CallSimFrame> frames(const char* port) {
    std::vector<CallSimFrame> out;
    call_frames_drain(call_port(port), [&](const CallSimFrame& f) { out.push_back(f); });
    return out;
  }
  static std::vector<int> codes(const std::vector<CallSimFrame>& fs) {
    std::vector<int> out;
    for (const auto& f : fs) out.push_back(f.code);
    return out;
  }
  static void request(std::uint8_t code, std::vector<std::uint8_t> data) {
    cc_dispatch(esim_message_new(0, CALL_KIND_REQUEST, code, data.data(), data.size()));
  }
  static void from_network(std::uint8_t code, std::uint16_t ref, std::vector<std::uint8_t> extra = {}) {
    std::vector<std::uint8_t> d{static_cast<std::uint8_t>(ref), static_cast<std::uint8_t>(ref >> 8)};
    d.insert(d.end(), extra.begin(), extra.end());
    cc_dispatch(esim_message_new(0, CALL_KIND_FROM_NW, code, d.data(), d.size()));
  }
  static std::vector<std::vector<std::uintptr_t>> indications() {
    std::vector<std::vector<std::uintptr_t>> out;
    for (const Posted& p : g_posted)
      if (p.code == CS_CALL_INDICATION) out.push_back({p.a, p.b});
    return out;
  }
  static std::uint8_t port_byte(const std::string& name) {
    std::uint8_t b = 0;
    std::uint16_t n = 1;
    HWCheck(call_port(name.c_str()), &n, &b);
    return b;
  }
};

TEST(CallFrame, AReaderTakesOnlyFramesWhoseLengthMatchesByteFour) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool taken;
  };
  std::vector<std::uint8_t> longest(50, 0);
  longest[4] = 45;
  std::vector<std::uint8_t> too_long(51, 0);
  too_long[4] = 46;
  const Case cases[] = {
      {{}, false},           {{1, 2, 3, 4}, false},       {{1, 0, 2, 3, 0}, true}, {{1, 0, 2, 3, 1}, false},
      {{1, 0, 2, 3, 1, 9}, true}, {{1, 0, 2, 3, 2, 9}, false}, {{1, 0, 2, 3, 0, 9}, false}, {longest, true},
      {too_long, false},
  };
  for (const Case& c : cases) {
    const auto f = call_frame_decode(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(f.has_value(), c.taken) << c.bytes.size();
    if (f) {
      EXPECT_EQ(call_frame_encode(*f), c.bytes);
    }
  }
  std::vector<std::uint8_t> big(60, 7);
  EXPECT_EQ(call_frame_make(0, 0, 2, 1, big.data(), big.size()).length, CALL_FRAME_DATA_MAX);
}

TEST_F(CallSimTest, RegistrationAndCallCreateFramesCarryTheirLayouts) {
  cs_register();
  std::uintptr_t m = 0;
  ASSERT_EQ(OSMboxRead(esim_mbox_find("CCMailbox"), 0, &m, nullptr, nullptr, nullptr, nullptr, nullptr), ESIM_OK);
  cc_dispatch(reinterpret_cast<EsimMessage*>(m));
  auto out = frames("CC_MESSAGE_OUT");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, CALL_KIND_TO_NW);
  EXPECT_EQ(out[0].code, 0);
  EXPECT_EQ(out[0].length, 36);
  EXPECT_EQ(out[0].data[0], CC_OWN_NUMBER[0]);
  EXPECT_EQ(out[0].data[2], 0xFF);
  EXPECT_STREQ(reinterpret_cast<const char*>(out[0].data.data() + 3), CC_OWN_NUMBER);
  EXPECT_TRUE(cc_view().registered);

  // A BCD number of 20 digits with the second call type.
  const std::uint8_t bcd[] = {11, 0x81, 0x21, 0x43, 0x65, 0x87, 0x09, 0x21, 0x43, 0x65, 0x87, 0x09};
  std::uint8_t req[26] = {};
  const std::uint8_t* p = bcd;
  std::memcpy(req, &p, sizeof p);
  req[23] = 3;
  req[25] = 3;
  cs_call_create(req);
  ASSERT_EQ(OSMboxRead(esim_mbox_find("CCMailbox"), 0, &m, nullptr, nullptr, nullptr, nullptr, nullptr), ESIM_OK);
  const auto* msg = reinterpret_cast<EsimMessage*>(m);
  ASSERT_EQ(msg->length, 35);
  EXPECT_EQ(msg->data[0], 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(msg->data + 2), "12345678901234567890");
  cc_dispatch(reinterpret_cast<EsimMessage*>(m));
  out = frames("CC_MESSAGE_OUT");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code, 1);
  EXPECT_EQ(out[0].data[1], 2);  // the second call type
  EXPECT_STREQ(reinterpret_cast<const char*>(out[0].data.data() + 3), "12345678901234567890");

  char text[40];
  const std::uint8_t plus[] = {3, 0x91, 0x21, 0xF3};
  cs_bcd_number_to_text(plus, text, sizeof text);
  EXPECT_STREQ(text, "+123");
}

TEST_F(CallSimTest, ASwapCompletesOnceBothConfirmationsArriveInEitherOrder) {
  for (const bool hold_first : {true, false}) {
    SCOPED_TRACE(hold_first ? "hold first" : "retrieve first");
    cc_reset();
    g_posted.clear();
    g_next_slot = 2;
    request(3, {1, 1, '5', '5', '5'});
    from_network(4, 0x0101);         // call 1 proceeds
    from_network(13, 0x0101);        // and is held
    from_network(8, 0x0102, {1, 0, 2, 0, 0, 0, '7', '7'});  // call 2 comes in
    ASSERT_EQ(cc_view().active_id, 2);
    ASSERT_EQ(cc_view().held_id, 1);
    frames("CC_MESSAGE_OUT");
    g_posted.clear();
    request(9, {1});
    const auto sent = frames("CC_MESSAGE_OUT");
    EXPECT_EQ(codes(sent), (std::vector<int>{6, 7}));
    EXPECT_EQ(call_le16(sent[0].data.data()), 0x0102);
    EXPECT_EQ(call_le16(sent[1].data.data()), 0x0101);
    if (hold_first) from_network(13, 0x0102); else from_network(14, 0x0101);
    EXPECT_TRUE(cc_view().swap_pending);
    if (hold_first) from_network(14, 0x0101); else from_network(13, 0x0102);
    EXPECT_FALSE(cc_view().swap_pending);
    // Call 1 talks and call 2 is held, so the next swap or a retrieve names the right legs.
    EXPECT_EQ(cc_view().active_id, 1);
    EXPECT_EQ(cc_view().held_id, 2);
    std::size_t swaps = 0;
    for (const auto& i : indications()) swaps += i[0] == CS_CALLS_SWAPPED && i[1] == 1;
    EXPECT_EQ(swaps, 1u);
  }
}

// A call waiting beside a connected one, answered with the connected call held: the roles
// follow the calls whatever order the hold and the answer arrive in, and a released call
// leaves the other call's role alone.
TEST_F(CallSimTest, AWaitingCallAnsweredBesideAHeldOneKeepsBothRoles) {
  for (const bool hold_first : {true, false}) {
    SCOPED_TRACE(hold_first ? "hold first" : "answer first");
    cc_reset();
    g_next_slot = 2;
    request(3, {1, 1, '5', '5', '5'});
    from_network(4, 0x0101);
    from_network(6, 0x0101, {1});
    from_network(8, 0x0102, {1, 0, 2, 0, 0, 0, '7', '7'});  // waits beside call 1
    EXPECT_EQ(cc_view().active_id, 1) << "the waiting call took the connected call's role";
    if (hold_first) from_network(13, 0x0101);
    from_network(9, 0x0102, {1});
    if (!hold_first) from_network(13, 0x0101);
    EXPECT_EQ(cc_view().active_id, 2);
    EXPECT_EQ(cc_view().held_id, 1);
    frames("CC_MESSAGE_OUT");
    request(9, {1});
    const auto sent = frames("CC_MESSAGE_OUT");
    ASSERT_EQ(codes(sent), (std::vector<int>{6, 7}));
    EXPECT_EQ(call_le16(sent[0].data.data()), 0x0102) << "the swap does not hold the answered call";
    EXPECT_EQ(call_le16(sent[1].data.data()), 0x0101);
    from_network(13, 0x0102);
    from_network(14, 0x0101);
    EXPECT_EQ(cc_view().active_id, 1);
    EXPECT_EQ(cc_view().held_id, 2);
    from_network(10, 0x0101);  // the active call is released
    EXPECT_EQ(cc_view().active_id, 0);
    EXPECT_EQ(cc_view().held_id, 2);
    from_network(14, 0x0102);
    EXPECT_EQ(cc_view().active_id, 2);
    EXPECT_EQ(cc_view().held_id, 0);
  }
}

TEST_F(CallSimTest, NetworkMessagesBecomeIndications) {
  g_next_slot = 4;
  from_network(8, 0x0201, {2, 0, 1, 0, 0, 0, '1', '2', '3', '4', '5'});
  EXPECT_EQ(codes(frames("CC_MESSAGE_OUT")), (std::vector<int>{2}));
  ASSERT_FALSE(g_posted.empty());
  const Posted incoming = g_posted.back();
  ASSERT_EQ(incoming.code, CS_CALL_INDICATION);
  EXPECT_EQ(incoming.a, CS_INCOMING_CALL);
  EXPECT_EQ(incoming.b, 4u);
  const auto* r = reinterpret_cast<const CsIncomingRecord*>(incoming.c);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->number, "12345");
  EXPECT_EQ(r->second_type, 1u);
  from_network(9, 0x0201);
  from_network(17, 0x0201, {1});
  from_network(17, 0x0201, {2});
  from_network(17, 0x0999, {2});  // no call holds it
  from_network(10, 0x0201);
  std::vector<std::uint16_t> events;
  for (const Posted& p : g_posted) events.push_back(p.code == CS_CALL_INDICATION ? 10000 + p.a : p.code);
  EXPECT_EQ(events, (std::vector<std::uint16_t>{10006, 10007, CS_DTMF_SENT, 10009, CS_CALL_ID_FREED}));
  EXPECT_EQ(cc_view().refs[4], 0);

  // No free call slot: the call is released at once.
  g_posted.clear();
  g_next_slot = 0;
  from_network(8, 0x0301, {1, 0, 1, 0, 0, 0, '9'});
  EXPECT_EQ(codes(frames("CC_MESSAGE_OUT")), (std::vector<int>{4}));
  EXPECT_TRUE(indications().empty());
  // A refusal of a pending call ends it with cause 4.
  request(3, {5, 1, '9'});
  from_network(7, 0);
  ASSERT_EQ(indications(), (std::vector<std::vector<std::uintptr_t>>{{CS_CALL_ENDED, 5}}));
}

// Request 14 (the registration's answer, the service button): the network simulation's when it
// takes it, else the bare service indications.
TEST_F(CallSimTest, TheServiceStateGoesToItsHookOrBecomesTheIndications) {
  static std::vector<int> g_states;
  const struct {
    bool hooked;
    std::uint8_t state;
    std::vector<int> states;
    std::vector<std::uint16_t> events;
  } cases[] = {{false, 1, {}, {NW_SERVICE_ON}}, {false, 0, {}, {NW_SERVICE_OFF}},
               {true, 1, {1}, {}},              {true, 0, {0}, {}},
               {true, 7, {1}, {}}};
  for (const auto& c : cases) {
    g_posted.clear();
    g_states.clear();
    CallControlHooks hooks;
    if (c.hooked) hooks.service_state = [](bool on) { g_states.push_back(on ? 1 : 0); };
    cc_hooks_set(hooks);
    request(14, {c.state});
    std::vector<std::uint16_t> events;
    for (const Posted& p : g_posted) events.push_back(p.code);
    EXPECT_EQ(events, c.events) << c.hooked << " " << int(c.state);
    EXPECT_EQ(g_states, c.states) << c.hooked << " " << int(c.state);
  }
  cc_hooks_set({});
}

TEST_F(CallSimTest, PartnerIndicatorsFollowTheCallAndAnEarlyPressCancels) {
  auto message = [](std::uint8_t partner, std::uint8_t code, std::vector<std::uint8_t> d) {
    rp_dispatch(esim_message_new(partner, CALL_KIND_FROM_NW, code, d.data(), d.size()));
  };
  auto pattern = [&](int i) {
    const std::string n = std::to_string(i + 1);
    return std::string{char('0' + port_byte("CONNECTION_INDICATOR" + n)), char('0' + port_byte("CALL_COMING_INDICATOR" + n)),
                       char('0' + port_byte("CALL_GOING_INDICATOR" + n)), char(port_byte("PHONE" + n)),
                       char(port_byte("MOUTH" + n))};
  };
  message(0, 1, {'1'});
  auto sent = frames("NW_MESSAGE_IN");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0);
  EXPECT_EQ(sent[0].data[0], '1');
  EXPECT_STREQ(reinterpret_cast<const char*>(sent[0].data.data() + 3), "12345");
  message(0, 3, {1});
  EXPECT_EQ(partner_view(0).state, PARTNER_IDLE);

  struct Step {
    std::uint8_t code;
    std::vector<std::uint8_t> data;
    std::string indicators;
    std::uint8_t state;
  };
  const Step steps[] = {
      {1, {'1'}, "000CA", PARTNER_CALLING},           {4, {0x01, 0x00}, "100CA", PARTNER_CALLING},
      {5, {0x01, 0x00}, "101CA", PARTNER_FAR_ALERTING}, {6, {0x01, 0x00, 1}, "111CA", PARTNER_CONNECTED},
      {15, {0x01, 0x00}, "100CD", PARTNER_CONNECTED_SPECIAL}, {10, {0x01, 0x00}, "000AA", PARTNER_IDLE},
      {8, {0x01, 0x01, 1}, "110AA", PARTNER_RINGING},  {1, {'1'}, "111CA", PARTNER_ANSWERED},
      {9, {0x01, 0x01, 1}, "111CA", PARTNER_CONNECTED}, {12, {0x01, 0x01}, "000AA", PARTNER_IDLE},
  };
  for (const Step& s : steps) {
    message(0, s.code, s.data);
    EXPECT_EQ(pattern(0), s.indicators) << "code " << int(s.code);
    EXPECT_EQ(partner_view(0).state, s.state) << "code " << int(s.code);
  }
  EXPECT_EQ(codes(frames("NW_MESSAGE_IN")), (std::vector<int>{1, 2, 3}));

  // Pressed again while calling, before the network gave a reference: the call is cancelled
  // as soon as the reference arrives.
  message(0, 1, {'1'});
  message(0, 1, {'1'});
  EXPECT_TRUE(partner_view(0).cancel);
  EXPECT_EQ(pattern(0), "000AA");
  frames("NW_MESSAGE_IN");
  message(0, 4, {0x01, 0x00});
  const auto release = frames("NW_MESSAGE_IN");
  ASSERT_EQ(codes(release), (std::vector<int>{4}));
  EXPECT_EQ(call_le16(release[0].data.data()), 0x0001);
  EXPECT_EQ(partner_view(0).state, PARTNER_IDLE);
  EXPECT_FALSE(partner_view(0).cancel);
}
}  // namespace

namespace {
TEST(CallServerSms, ErrorAcknowledgementsNameTheirCause) {
  ASSERT_EQ(PhoneHeapCreate(), 1);
  static int acked = 0, rejected = 0;
  CallServerHooks h;
  h.sms_test_mt_acked = [] { ++acked; };
  h.sms_test_mt_rejected = [] { ++rejected; };
  cs_hooks_set(h);
    {
      DdiHooks d;  // the network indications are the driver interface's
      d.ui_event_post = h.ui_event_post;
      ddi_hooks_set(d);
    }
  trace_ring_reset();
  trace_filter_set({"ALL"});
  struct Case {
    std::uint32_t kind, cause;
    const char* text;
  };
  const Case cases[] = {{1, 50, "SMS_GSM_CAUSE/50\n"},
                        {1, 22, "SMS_GSM_CAUSE/SMS_MT_ERR_MEMORY_CAPACITY_EXC\n"},
                        {1, 111, "SMS_GSM_CAUSE/SMS_MT_ERR_PROTOCOL_ERROR\n"},
                        {0, 7, "SMS_MCU_CAUSE/7\n"},
                        {3, 7, "Unkonwn cause\n"}};
  esim_switches().trace_ring = true;
  for (const Case& c : cases) {
    trace_ring_reset();
    trace_filter_set({"ALL"});
    auto* r = static_cast<CsSmsError*>(os_mem_alloc_nowait(sizeof(CsSmsError)));
    *r = CsSmsError{c.kind, c.cause};
    cs_sms_indicate_mt_error(r);
    std::string all;
    for (const std::string& line : trace_ring_snapshot()) all += line;
    EXPECT_NE(all.find(std::string("\nCS_SMS_INDICATE_MT_ERROR: ") + c.text), std::string::npos) << all;
  }
  cs_sms_indicate_mt_ack(os_mem_alloc_nowait(16));
  EXPECT_EQ(rejected, 5);
  EXPECT_EQ(acked, 1);
  trace_ring_reset();
  esim_switches().trace_ring = false;
  cs_hooks_set({});
    ddi_reset();
}
}  // namespace

namespace {
// A button press as the shell's stand-in for the Call window makes it: the partners' button
// handler sees each pressed partner once, with its number's first character, and the release
// it writes right after reports no second press.
TEST(PartnerButtons, APressReachesThePartnerTaskOnce) {
  ASSERT_EQ(PhoneHeapCreate(), 1);
  esim_reset_all();
  partner_bind();
  esim_build(esim_handset_config());
  esim_bridge_enable(false);
  partner_init();
  const EsimHandle box = esim_mbox_find("RPMailbox");
  auto next = [&]() -> EsimMessage* {
    std::uintptr_t m = 0;
    return OSMboxRead(box, 0, &m, nullptr, nullptr, nullptr, nullptr, nullptr) == ESIM_OK
               ? reinterpret_cast<EsimMessage*>(m)
               : nullptr;
  };
  const struct {
    std::size_t partner;
    std::uint8_t first;  // of "12345" and "555222"
  } cases[] = {{1, '5'}, {0, '1'}, {1, '5'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.partner);
    partner_button_press(c.partner);
    EsimMessage* m = next();
    ASSERT_NE(m, nullptr) << "the press reached no partner";
    EXPECT_EQ(m->index, c.partner);
    EXPECT_EQ(m->kind, CALL_KIND_FROM_NW);
    EXPECT_EQ(m->code, 1);
    ASSERT_EQ(m->length, 1);
    EXPECT_EQ(m->data[0], c.first);
    esim_message_free(m);
    EXPECT_EQ(next(), nullptr) << "one press came twice";
  }
  partner_button_press(PARTNER_COUNT);
  EXPECT_EQ(next(), nullptr) << "a partner that does not exist was pressed";
  esim_reset_all();
  for (const char* name : {"rp_task", "PartnerTask", "PartnerKeyInterrupt", "rp_message_interrupt"})
    esim_config_bind(name, nullptr);
}
}  // namespace
