// The WTP layer in the message network of a test thread: a user double (WSP's place) sends
// WTP primitives to resource 40, a WDP double on resource 38 (and a WTLS double on 39)
// grants handles, records the datagrams WTP sends and plays the peer's datagrams, and a
// scripted transaction machine records what the packet services hand it and acts with the
// packet operations. The message service's timers are stepped by hand.
#include "wap/wtp/wtp_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/objects_test_support.h"
#include "port/byte_order.h"
#include "tests/wap/tshark_dissect.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using objects_test::Probe;

constexpr std::uint8_t kUser = 70, kOther = 71, kWdp = 104, kWtls = 105;

struct Received {
  std::uint8_t to;
  std::uint16_t key;
  Bytes payload;
};
std::vector<Received> g_received;

struct Datagram {
  std::uint8_t handle;
  Bytes bytes;
};
std::vector<Datagram> g_datagrams;  // what WTP sent down
std::vector<Bytes> g_peer_sent;     // what the scripted peer sent, for the dissector
std::uint8_t g_next_lower = 7;
std::uint16_t g_send_ref = 0;
bool g_answer_unitdata = true;
bool g_answer_sent = false;  // the lower layer also reports each datagram as sent

// The stepped timers of the message service.
struct FakeTimer {
  std::uint16_t id;
  std::uint8_t tag;
  std::uint16_t ticks;  // 0: stopped
  std::uint16_t started_with;
};
std::vector<FakeTimer> g_timers;
std::vector<std::uint16_t> g_removed;
std::uint16_t g_next_timer = 5;

// The machine: every event the packet services hand it, and what the test does with it.
struct MachineCall {
  std::uint16_t tid;
  std::uint8_t code;
  bool initiator;
};
std::vector<MachineCall> g_calls;
std::function<void(WtpTransaction*, WtpEvent*)> g_script;

void fresh_trace() {
  trace_ring_reset();
  trace_filter_set({"ALL"});
}

std::uint8_t machine(WtpTransaction* tr, WtpEvent* ev) {
  g_calls.push_back({tr->tid, ev->code, (tr->flags & WTP_TF_INITIATOR) != 0});
  if (g_script) g_script(tr, ev);
  return 0;
}

Probe* g_wdp_probe = nullptr;

void from_wdp(std::uint8_t* payload) {
  Object_Send(&wtp_server()->cl.head, CL_SEND_RESP, obj_word(&g_wdp_probe->cl.head), obj_word(payload), 0);
}

void wdp_double(std::uint16_t key, const std::uint8_t* p) {
  switch (key) {
    case 0x2601: {
      MsgHandleReq r{};
      msg_unpack_handle_req(p, &r);
      os_mem_free(r.entries);
      MsgHandleResp ok{r.transaction, {g_next_lower++, r.bearer_kind, 0, static_cast<std::uint8_t>(r.local_port >> 8),
                                       static_cast<std::uint8_t>(r.local_port)}};
      from_wdp(msg_pack_handle_resp(WDP_HANDLE_OK_RESP, &ok));
      break;
    }
    case 0x2607: {
      MsgUnitdata r{};
      msg_unpack_unitdata(p, &r);
      g_datagrams.push_back({r.handle, Bytes(r.data, r.data + r.length)});
      os_mem_free(r.data);
      if (g_answer_unitdata) {
        MsgRef ok{};
        ok.handle = r.handle;
        ok.send_ref = ++g_send_ref;
        from_wdp(msg_pack_ref(WDP_UNITDATA_OK_RESP, &ok));
        if (g_answer_sent) from_wdp(msg_pack_ref(WDP_DATA_SENT_IND, &ok));
      }
      break;
    }
    case 0x2604: {
      MsgShort r{};
      msg_unpack_short(p, &r);
      from_wdp(msg_pack_short(WDP_HANDLE_RELEASE_RESP, &r));
      break;
    }
    default:
      break;
  }
}

void record(Probe* self, Object*, std::uint8_t* payload, std::uint16_t key) {
  g_received.push_back({self->cl.object_id, key, Bytes(payload, payload + ComMgr_MessageSize(payload))});
  if (self->cl.object_id == kWdp) wdp_double(key, payload);
  // Data that travels by pointer to the user is the user's to free.
  if (self->cl.object_id == kUser && (key == 0x2884 || key == 0x2894 || key == 0x280E)) {
    if (key == 0x280E) {
      MsgUnitdataInd u{};
      msg_unpack_unitdata_ind(payload, &u);
      os_mem_free(u.data);
    } else {
      MsgTrInd t{};
      msg_unpack_tr_ind(payload, &t);
      os_mem_free(t.data);
    }
  }
}

std::uint16_t fake_create(std::uint8_t tag, Object*) {
  g_timers.push_back({g_next_timer, tag, 0, 0});
  return g_next_timer++;
}
void fake_start(std::uint16_t id, std::uint16_t ticks) {
  for (FakeTimer& t : g_timers)
    if (t.id == id) t.ticks = t.started_with = ticks;
}
void fake_remove(std::uint16_t id) {
  g_removed.push_back(id);
  g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(), [id](const FakeTimer& t) { return t.id == id; }),
                 g_timers.end());
}

class WtpServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }

  void SetUp() override {
    g_received.clear();
    g_datagrams.clear();
    g_timers.clear();
    g_removed.clear();
    g_calls.clear();
    g_script = nullptr;
    g_next_lower = 7;
    g_send_ref = 0;
    g_answer_unitdata = true;
    g_answer_sent = false;
    esim_switches().trace_ring = true;
    fresh_trace();
    heap_free_ = PhoneHeapBytesFree();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    objects_test::CaptureRouter::release_all();
    for (Probe* p : {&user_, &other_, &wdp_, &wtls_}) {
      *p = objects_test::make_probe();
      p->on_receive = record;
    }
    g_wdp_probe = &wdp_;
    ComMgr_RegisterObject(&user_.cl.head, kUser, 0x50);
    ComMgr_RegisterObject(&other_.cl.head, kOther, 0x51);
    ComMgr_RegisterObject(&wdp_.cl.head, kWdp, WDP_RESOURCE_ID);
    ComMgr_RegisterObject(&wtls_.cl.head, kWtls, WTLS_RESOURCE_ID);
    wtp_timer_service() = WtpTimerService{fake_create, fake_start, fake_remove};
    wtp_machines() = WtpMachines{machine, machine};
    ASSERT_EQ(WTPServer_Initialize(0, WTP_OBJECT_ID, WTP_RESOURCE_ID), 0);
  }

  void TearDown() override {
    deliver();
    WTPServer_Reset();
    ComMgr_DeliverLocalMessages();
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    wtp_machines() = WtpMachines{};
    g_script = nullptr;
    trace_filter_set({});
    esim_switches().trace_ring = false;
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block or buffer was not released";
  }

  static void deliver() {
    for (int i = 0; i < 1000 && ComMgr_DeliverLocalMessages() > 0; ++i) {
    }
  }
  static Object* wtp() { return &wtp_server()->cl.head; }
  void from_user(Probe* who, std::uint8_t* payload) {
    Object_Send(wtp(), CL_SEND_REQ, obj_word(&who->cl.head), obj_word(payload), 0);
    deliver();
  }
  void from_wtls(std::uint8_t* payload) {
    Object_Send(wtp(), CL_SEND_REQ, obj_word(&wtls_.cl.head), obj_word(payload), 0);
    deliver();
  }
  // One tick of the message service: every timer that runs out reaches WTP.
  void step(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      std::vector<FakeTimer> due;
      for (FakeTimer& t : g_timers)
        if (t.ticks && --t.ticks == 0) due.push_back(t);
      for (const FakeTimer& t : due) Object_Send(wtp(), TIMER_EXPIRED, t.id, t.tag, 0);
      deliver();
    }
  }

  // A handle of the user's towards 10.1.2.3:peer on the bearer; answers WTP's handle id.
  std::uint8_t open_handle(std::uint8_t bearer, std::uint16_t local, std::uint16_t peer, Probe* who = nullptr,
                           std::uint8_t flags = 0x0A, std::uint8_t transaction = 1) {
    MsgWtpHandleReq r{};
    r.transaction = transaction;
    r.bearer_kind = bearer;
    r.service_flags = flags;
    r.param = 24;
    r.local_port = local;
    r.peer_port = peer;
    r.address_kind = 1;
    r.address_length = 4;
    const std::uint8_t a[4] = {10, 1, 2, 3};
    std::memcpy(r.address, a, 4);
    const std::size_t before = g_received.size();
    from_user(who ? who : &user_, msg_pack_wtp_handle_req(WTP_HANDLE_REQ, &r));
    for (std::size_t i = before; i < g_received.size(); ++i)
      if (g_received[i].key == 0x2802) return g_received[i].payload[2];
    return 0;
  }

  // A datagram from the peer on a lower handle.
  void peer_sends(std::uint8_t lower, const Bytes& d) {
    MsgUnitdataInd u{};
    g_peer_sent.push_back(d);
    u.handle = lower;
    u.length = static_cast<std::uint16_t>(d.size());
    u.data = static_cast<std::uint8_t*>(os_mem_alloc(d.size() ? d.size() : 1));
    if (!d.empty()) std::memcpy(u.data, d.data(), d.size());
    from_wdp(msg_pack_unitdata_ind(WDP_UNITDATA_IND, &u));
    deliver();
  }

  void invoke(std::uint8_t handle, std::uint8_t number, std::size_t length, std::uint8_t flags = 2) {
    MsgInvoke r{};
    r.transaction = number;
    r.handle = handle;
    r.flags = flags;
    r.length = static_cast<std::uint32_t>(length);
    r.data = static_cast<std::uint8_t*>(os_mem_alloc(length ? length : 1));
    for (std::size_t i = 0; i < length; ++i) r.data[i] = static_cast<std::uint8_t>(i);
    from_user(&user_, msg_pack_invoke(WTP_INVOKE_REQ, &r));
  }

  static std::vector<Received> to(std::uint8_t id, std::uint16_t key) {
    std::vector<Received> out;
    for (const Received& r : g_received)
      if (r.to == id && r.key == key) out.push_back(r);
    return out;
  }
  static bool traced(const std::string& text) {
    for (const std::string& line : trace_ring_snapshot())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  Probe user_{}, other_{}, wdp_{}, wtls_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  std::size_t heap_free_ = 0;
};

constexpr std::uint16_t kHandleOk = 0x2802, kHandleFail = 0x2803, kReleaseResp = 0x2805, kErrorInd = 0x280B;

// --- handles --------------------------------------------------------------------------------

TEST_F(WtpServerTest, HandleRequestsAreGrantedOnceForTheSamePorts) {
  const std::uint8_t h = open_handle(WAP_BEARER_CSD, 49998, 9201);
  ASSERT_EQ(h, 7);
  ASSERT_EQ(to(kWdp, 0x2601).size(), 1u);
  const Bytes ok = to(kUser, kHandleOk)[0].payload;
  EXPECT_EQ(ok, (Bytes{1, WTP_HANDLE_OK_RESP, 7, WAP_BEARER_CSD, 0, 0xC3, 0x4E}));

  open_handle(WAP_BEARER_CSD, 49998, 9201, &user_, 0x0A, 2);
  ASSERT_EQ(to(kUser, kHandleFail).size(), 1u);
  EXPECT_EQ(to(kUser, kHandleFail)[0].payload, (Bytes{2, WTP_HANDLE_FAIL_RESP, 11, 3, 0, 0, 0}));
  EXPECT_TRUE(traced("Found old stuff!"));

  open_handle(WAP_BEARER_CSD, 49998, 9201, &other_);
  EXPECT_TRUE(to(kOther, kHandleOk).empty());
  EXPECT_TRUE(to(kOther, kHandleFail).empty()) << "another user's ports get no answer";
  EXPECT_EQ(to(kWdp, 0x2601).size(), 1u) << "the lower layer is asked once";
  EXPECT_EQ(wtp_counts().handles, 1u);
}

TEST_F(WtpServerTest, ReleaseReachesWdpAfterTheDisconnectTimerAndTheLastTransaction) {
  const std::uint8_t h = open_handle(WAP_BEARER_CSD, 49998, 9201);
  invoke(h, 9, 10);  // the machine does nothing with it: the transaction stays open
  ASSERT_EQ(wtp_counts().open, 1u);

  MsgHandleTid rel{5, h, 49998};
  from_user(&user_, msg_pack_handle_tid(WTP_HANDLE_RELEASE_REQ, &rel));
  ASSERT_EQ(g_timers.size(), 1u);
  EXPECT_EQ(g_timers[0].started_with, WTP_DISCONNECT_TICKS);
  step(19);
  EXPECT_TRUE(to(kWdp, 0x2604).empty());
  step(1);
  EXPECT_TRUE(to(kWdp, 0x2604).empty()) << "a transaction is still open";

  g_script = [](WtpTransaction* tr, WtpEvent*) { wtp_ps_cleanup(tr); };
  MsgAbortReq abort{0, h, 9, 0xE0};
  from_user(&user_, msg_pack_abort_req(WTP_ABORT_REQ, &abort));
  ASSERT_EQ(to(kWdp, 0x2604).size(), 1u);
  EXPECT_EQ(to(kWdp, 0x2604)[0].payload, (Bytes{5, WDP_HANDLE_RELEASE_REQ, 7, 0xC3, 0x4E}));
  ASSERT_EQ(to(kUser, kReleaseResp).size(), 1u);
  EXPECT_EQ(to(kUser, kReleaseResp)[0].payload, (Bytes{5, WTP_HANDLE_RELEASE_RESP, h, 0xC3, 0x4E}));
  EXPECT_EQ(wtp_counts().handles, 0u);
  EXPECT_EQ(wtp_counts().connections, 0u);
}

TEST_F(WtpServerTest, ParameterRequestsAnswerTheBearersRetransmissionValues) {
  const struct {
    std::uint8_t bearer;
    std::uint16_t port;
    std::uint16_t ms;
  } kRows[] = {{WAP_BEARER_SMS, 9201, 60000}, {WAP_BEARER_USSD, 9202, 40000}, {WAP_BEARER_CSD, 9203, 25000}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.bearer);
    const std::uint8_t h = open_handle(row.bearer, 49998, row.port);
    g_received.clear();
    MsgTwo q{3, h, MSG_PARAM_RETRANSMISSION};
    from_wtls(msg_pack_two(WDP_PARAM_GET_REQ, &q));
    ASSERT_EQ(to(kWtls, 0x2816).size(), 1u);
    const Bytes p = to(kWtls, 0x2816)[0].payload;
    EXPECT_EQ(p[3], h) << "status: the handle id";
    EXPECT_EQ(p[4], MSG_PARAM_RETRANSMISSION);
    EXPECT_EQ(load_be16(p.data() + 5), row.ms);
    EXPECT_EQ(p[7], 4) << "retries";
  }
  g_received.clear();
  MsgTwo q{3, 0x55, MSG_PARAM_RETRANSMISSION};
  from_wtls(msg_pack_two(WDP_PARAM_GET_REQ, &q));
  const Bytes p = to(kWtls, 0x2816).at(0).payload;
  EXPECT_EQ(p[3], 0) << "no such handle";
  EXPECT_EQ(load_be16(p.data() + 5), 25000);
}

TEST_F(WtpServerTest, TransactionTimersFollowTheBearer) {
  const struct {
    std::uint8_t bearer;
    std::uint16_t port;
    std::uint16_t timer3, timer1;
  } kRows[] = {{WAP_BEARER_CSD, 9201, 20, 208}, {WAP_BEARER_USSD, 9202, 208, 7500}, {WAP_BEARER_SMS, 9203, 208, 2500}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.bearer);
    const std::uint8_t h = open_handle(row.bearer, 49998, row.port);
    g_timers.clear();
    g_script = [](WtpTransaction* tr, WtpEvent* ev) {
      if (ev->code == WTP_EV_INVOKE_REQ) {
        wtp_timer_start(tr, 3);
        wtp_timer_start(tr, 1);
      }
    };
    invoke(h, 20, 4);
    ASSERT_EQ(g_timers.size(), 2u);
    EXPECT_EQ(g_timers[0].started_with, row.timer3);
    EXPECT_EQ(g_timers[1].started_with, row.timer1);
  }
  // An expiry reaches the transaction's machine with the timer's code.
  g_calls.clear();
  step(208);
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls[0].code, WTP_EV_TIMER);
}

TEST_F(WtpServerTest, AnExpiryOfNoRunningTimerActsOnNothing) {
  open_handle(WAP_BEARER_CSD, 49998, 9201);
  const WtpCounts before = wtp_counts();
  Object_Send(wtp(), TIMER_EXPIRED, 77, 200, 0);
  deliver();
  EXPECT_EQ(std::count(g_removed.begin(), g_removed.end(), 77), 1) << "the message service's timer is deleted";
  EXPECT_EQ(wtp_counts().handles, before.handles);
  EXPECT_TRUE(g_calls.empty());
}

// --- the send queue -------------------------------------------------------------------------

// The responder acknowledges every one-packet Invoke at once.
void ack_invokes(WtpTransaction* tr, WtpEvent* ev) {
  if (ev->code != WTP_PDU_INVOKE) return;
  if (wtp_ps_reassemble(tr, ev) != 0) return;
  if (wtp_ps_group_check(tr) == WTP_GROUP_COMPLETE) wtp_ps_send_ack(tr);
}

TEST_F(WtpServerTest, SmallPdusOnSmsAreJoinedWithinOneTickAndLeaveAloneOnCircuitData) {
  g_script = ack_invokes;
  const std::uint8_t sms = open_handle(WAP_BEARER_SMS, 49998, 9201);
  peer_sends(sms, {0x0E, 0x00, 0x01, 0x02});  // the first datagram makes the connection in use
  ASSERT_EQ(g_datagrams.size(), 1u);
  EXPECT_EQ(g_datagrams[0].bytes, (Bytes{0x18, 0x80, 0x01}));
  peer_sends(sms, {0x0E, 0x00, 0x02, 0x02});
  EXPECT_EQ(g_datagrams.size(), 1u) << "the first Ack waits for company";
  peer_sends(sms, {0x0E, 0x00, 0x03, 0x02});
  ASSERT_EQ(g_datagrams.size(), 2u);
  EXPECT_EQ(g_datagrams[1].bytes, (Bytes{0x00, 0x03, 0x18, 0x80, 0x02, 0x03, 0x18, 0x80, 0x03}));
  // Alone, a waiting Ack leaves when the concatenation timer runs out.
  peer_sends(sms, {0x0E, 0x00, 0x04, 0x02});
  EXPECT_EQ(g_datagrams.size(), 2u);
  step(1);
  ASSERT_EQ(g_datagrams.size(), 3u);
  EXPECT_EQ(g_datagrams[2].bytes, (Bytes{0x18, 0x80, 0x04}));

  g_datagrams.clear();
  const std::uint8_t csd = open_handle(WAP_BEARER_CSD, 49997, 9201);
  peer_sends(csd, {0x0E, 0x00, 0x01, 0x02});
  peer_sends(csd, {0x0E, 0x00, 0x02, 0x02});
  peer_sends(csd, {0x0E, 0x00, 0x03, 0x02});
  ASSERT_EQ(g_datagrams.size(), 3u);
  for (const Datagram& d : g_datagrams) EXPECT_EQ(d.bytes.size(), 3u);
}

TEST_F(WtpServerTest, TheQueueSendsOneDatagramAtATimeAndMovesOnPastADeadConnection) {
  g_answer_unitdata = false;
  g_script = ack_invokes;
  const std::uint8_t h = open_handle(WAP_BEARER_CSD, 49998, 9201);
  peer_sends(h, {0x0E, 0x00, 0x01, 0x02});
  peer_sends(h, {0x0E, 0x00, 0x02, 0x02});
  EXPECT_EQ(g_datagrams.size(), 1u) << "the second waits for the lower layer's answer";
  fresh_trace();
  // The connection dies under the datagram that is out; the one waiting is not sent.
  MsgError e{};
  e.handle = h;
  e.error_type = 2;
  e.error_code = 8;
  from_wdp(msg_pack_error(WDP_ERROR_IND, &e));
  deliver();
  ASSERT_EQ(to(kUser, kErrorInd).size(), 1u);
  EXPECT_EQ(to(kUser, kErrorInd)[0].payload[3], 0x83);
  EXPECT_EQ(to(kUser, kErrorInd)[0].payload[6], 2) << "connection dropped";
  MsgRef ok{};
  ok.handle = h;
  ok.send_ref = 1;
  from_wdp(msg_pack_ref(WDP_UNITDATA_OK_RESP, &ok));
  deliver();
  EXPECT_EQ(g_datagrams.size(), 1u);
  EXPECT_EQ(wtp_counts().queued, 1u) << "only the sent one, waiting for its data-sent report";
  // Another handle's datagrams still flow.
  g_answer_unitdata = true;
  const std::uint8_t other = open_handle(WAP_BEARER_SMS, 49997, 9201);  // a connection of its own
  peer_sends(other, {0x0E, 0x00, 0x01, 0x02});
  EXPECT_EQ(g_datagrams.size(), 2u);
}

TEST_F(WtpServerTest, ALowerLayerErrorEndsEveryTransactionOfItsHandle) {
  const std::uint8_t h = open_handle(WAP_BEARER_CSD, 49998, 9201);
  invoke(h, 1, 10);
  invoke(h, 2, 10);
  ASSERT_EQ(wtp_counts().open, 2u);
  MsgError e{};
  e.handle = h;
  e.error_type = 2;
  e.error_code = 3;
  from_wdp(msg_pack_error(WDP_ERROR_IND, &e));
  deliver();
  EXPECT_EQ(wtp_counts().open, 0u);
  EXPECT_EQ(to(kUser, 0x2889).size(), 2u) << "each transaction with a class is reported aborted";
  ASSERT_EQ(to(kUser, kErrorInd).size(), 1u);
  EXPECT_EQ(to(kUser, kErrorInd)[0].payload[3], 2);
  EXPECT_EQ(to(kUser, kErrorInd)[0].payload[6], 3) << "send failure";
}

TEST_F(WtpServerTest, APointerFormRequestOnAnInlineHandleIsRefused) {
  const std::uint8_t h = open_handle(WAP_BEARER_CSD, 49998, 9201);
  MsgTrInd r{};
  r.handle = h;
  r.tr_ref = 0x8001;
  const std::uint8_t body[3] = {1, 2, 3};
  r.length = 3;
  r.data = static_cast<std::uint8_t*>(os_mem_alloc(3));
  std::memcpy(r.data, body, 3);
  from_user(&user_, msg_pack_tr_ind_inline(WTP_RESULT_INLINE_REQ, &r));
  g_calls.clear();
  MsgTrInd p{};
  p.handle = h;
  p.tr_ref = 0x8001;
  p.length = 3;
  p.data = static_cast<std::uint8_t*>(os_mem_alloc(3));
  std::uint8_t* kept = p.data;
  from_user(&user_, msg_pack_tr_ind(WTP_RESULT_REQ, &p));
  ASSERT_FALSE(to(kUser, kErrorInd).empty());
  const Bytes e = to(kUser, kErrorInd).back().payload;
  EXPECT_EQ(e[3], 0x82);
  EXPECT_EQ(e[6], 1);
  EXPECT_TRUE(g_calls.empty()) << "no transaction event";
  os_mem_free(kept);  // the data stays with the sender
}

// --- segmentation and reassembly ------------------------------------------------------------

// The initiator sends a group of packets as the machine would.
void send_group(WtpTransaction* tr) {
  while (WtpPacket* p = wtp_ps_build_packet(tr)) {
    wtp_ps_send_packet(tr, p);
    if (p->flags & (WTP_PF_GROUP_END | WTP_PF_LAST)) break;
  }
}

TEST_F(WtpServerTest, AnOutgoingMessageIsCutIntoAGroupAndResentAsTheNackAsks) {
  std::uint16_t ack_answer = 0xFFFF, nack_answer = 0xFF;
  g_script = [&](WtpTransaction* tr, WtpEvent* ev) {
    if (ev->code == WTP_EV_INVOKE_REQ) send_group(tr);
    if (ev->code == WTP_PDU_NACK) {
      nack_answer = wtp_ps_nack(tr, ev);
      while (WtpPacket* p = wtp_ps_next_resend(tr))
        if (wtp_ps_rebuild_packet(tr, p)) wtp_ps_send_packet(tr, p);
    }
    if (ev->code == WTP_PDU_ACK) ack_answer = wtp_ps_ack(tr, ev);
  };
  const std::uint8_t h = open_handle(WAP_BEARER_SMS, 49998, 9201);
  invoke(h, 1, 2000);
  // Above the 1480 bytes of one SMS packet: segments of 128 bytes, the Invoke's 124 bytes of
  // data and then 124 bytes in each segment.
  ASSERT_EQ(g_datagrams.size(), 4u);
  EXPECT_EQ(g_datagrams[0].bytes.size(), 128u);
  EXPECT_EQ(Bytes(g_datagrams[0].bytes.begin(), g_datagrams[0].bytes.begin() + 4), (Bytes{0x08, 0x00, 0x01, 0x32}))
      << "class 2 with U/P, and TIDnew on the first invoke to this peer";
  EXPECT_EQ(Bytes(g_datagrams[1].bytes.begin(), g_datagrams[1].bytes.begin() + 4), (Bytes{0x28, 0x00, 0x01, 0x01}));
  EXPECT_EQ(Bytes(g_datagrams[3].bytes.begin(), g_datagrams[3].bytes.begin() + 4), (Bytes{0x2C, 0x00, 0x01, 0x03}))
      << "GTR on the fourth packet of the group";
  EXPECT_EQ(g_datagrams[1].bytes[4], 124) << "the message continues where the Invoke stopped";

  fresh_trace();
  peer_sends(7, {0x98, 0x80, 0x01, 0x19, 0x02});
  EXPECT_EQ(ack_answer, 1) << "PSN 3 was the last sent";
  EXPECT_TRUE(traced(". Bad ack."));

  peer_sends(7, {0x38, 0x80, 0x01, 0x02, 0x01, 0x02});
  EXPECT_EQ(nack_answer, 0);
  ASSERT_EQ(g_datagrams.size(), 6u);
  EXPECT_EQ(Bytes(g_datagrams[4].bytes.begin(), g_datagrams[4].bytes.begin() + 4), (Bytes{0x29, 0x00, 0x01, 0x01}))
      << "resent with RID";
  EXPECT_EQ(Bytes(g_datagrams[5].bytes.begin(), g_datagrams[5].bytes.begin() + 4), (Bytes{0x29, 0x00, 0x01, 0x02}));
  EXPECT_EQ(g_datagrams[5].bytes, [&] {
    Bytes b = g_datagrams[2].bytes;
    b[0] |= 0x01;
    return b;
  }()) << "the same packet again";

  fresh_trace();
  peer_sends(7, {0x98, 0x80, 0x01, 0x19, 0x03});
  EXPECT_EQ(ack_answer, 1) << "the last sent was PSN 2 (a resend)";
  EXPECT_TRUE(traced(". Delayed ack?"));

  // A Nack for packets beyond the group is refused.
  fresh_trace();
  peer_sends(7, {0x38, 0x80, 0x01, 0x01, 0x09});
  EXPECT_EQ(nack_answer, 1);
  EXPECT_TRUE(traced(". Bad nack."));
}

TEST_F(WtpServerTest, MissingPacketsAreNackedByTheThreeQuartersRule) {
  const struct {
    const char* name;
    std::vector<Bytes> packets;  // after the Invoke's TID 1
    Bytes nack;
  } kRows[] = {
      {"PSNs 1 and 2 missing of 4", {{0x08, 0x00, 0x01, 0x02, 'a'}, {0x2C, 0x00, 0x01, 0x03, 'd'}},
       {0x38, 0x80, 0x01, 0x02, 0x01, 0x02}},
      {"six of eight missing: three quarters", {{0x08, 0x00, 0x01, 0x02, 'a'}, {0x2C, 0x00, 0x01, 0x07, 'h'}},
       {0x38, 0x80, 0x01, 0x00}},
      {"three of five missing", {{0x08, 0x00, 0x01, 0x02, 'a'}, {0x2C, 0x00, 0x01, 0x04, 'e'}},
       {0x38, 0x80, 0x01, 0x03, 0x01, 0x02, 0x03}},
  };
  g_script = [](WtpTransaction* tr, WtpEvent* ev) {
    if (ev->code != WTP_PDU_INVOKE && ev->code != WTP_PDU_SEG_INVOKE) return;
    if (wtp_ps_reassemble(tr, ev) != 0) return;
    if (ev->pdu.flags & (WTP_GTR | WTP_TTR)) {
      if (wtp_ps_group_check(tr) == WTP_GROUP_MISSING) wtp_ps_send_nack(tr);
      else wtp_ps_send_ack(tr);
    }
  };
  std::uint16_t port = 9300;
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::uint8_t h = open_handle(WAP_BEARER_CSD, 49998, port++);
    g_datagrams.clear();
    for (const Bytes& p : row.packets) peer_sends(h, p);
    ASSERT_EQ(g_datagrams.size(), 1u);
    EXPECT_EQ(g_datagrams[0].bytes, row.nack);
  }
}

TEST_F(WtpServerTest, ASegmentedMessageIsReassembledInPsnOrder) {
  Bytes delivered;
  g_script = [&](WtpTransaction* tr, WtpEvent* ev) {
    if (ev->code != WTP_PDU_INVOKE && ev->code != WTP_PDU_SEG_INVOKE) return;
    if (wtp_ps_reassemble(tr, ev) != 0) return;
    if (wtp_ps_group_check(tr) != WTP_GROUP_COMPLETE) {
      if (ev->pdu.flags & (WTP_GTR | WTP_TTR)) wtp_ps_send_nack(tr);
      return;
    }
    wtp_ps_send_ack(tr);
    if (tr->complete) {
      delivered.assign(tr->data, tr->data + tr->length);
      wtp_ps_cleanup(tr);
    }
  };
  const std::uint8_t h = open_handle(WAP_BEARER_CSD, 49998, 9201);
  peer_sends(h, {0x08, 0x00, 0x01, 0x02, 'a', 'b'});
  peer_sends(h, {0x2C, 0x00, 0x01, 0x03, 'g'});  // group end with 1 and 2 missing
  ASSERT_EQ(g_datagrams.size(), 1u);
  EXPECT_EQ(g_datagrams[0].bytes, (Bytes{0x38, 0x80, 0x01, 0x02, 0x01, 0x02}));
  peer_sends(h, {0x28, 0x00, 0x01, 0x02, 'e', 'f'});
  fresh_trace();
  peer_sends(h, {0x28, 0x00, 0x01, 0x02, 'x', 'x'});  // a duplicate: dumped
  EXPECT_TRUE(traced("duplicate. Dumped."));
  peer_sends(h, {0x29, 0x00, 0x01, 0x01, 'c', 'd'});
  ASSERT_EQ(g_datagrams.size(), 2u);
  EXPECT_EQ(g_datagrams[1].bytes, (Bytes{0x98, 0x80, 0x01, 0x19, 0x03})) << "the group is acknowledged";
  peer_sends(h, {0x2A, 0x00, 0x01, 0x04, 'h'});  // the last packet, a group of its own
  EXPECT_EQ(std::string(delivered.begin(), delivered.end()), "abcdefgh");
  ASSERT_EQ(g_datagrams.size(), 3u);
  EXPECT_EQ(g_datagrams[2].bytes, (Bytes{0x98, 0x80, 0x01, 0x19, 0x04}));
  EXPECT_EQ(wtp_counts().open, 0u);
}

TEST_F(WtpServerTest, AProviderAbortForSegmentationSwitchesTheHandleToOnePacket) {
  std::uint8_t code = 0;
  std::uint16_t status = 0;
  bool built = true;
  g_script = [&](WtpTransaction* tr, WtpEvent* ev) {
    if (ev->code == WTP_EV_INVOKE_REQ && tr->ref == 1) send_group(tr);
    if (ev->code == WTP_PDU_ABORT) {
      code = wtp_ps_abort_code(tr, ev);
      // Restart unsegmented: the whole message again.
      tr->packets.clear();
      tr->next_psn = 0;
      tr->status = 0;
      built = wtp_ps_build_packet(tr) != nullptr;
      status = tr->status;
    }
    if (ev->code == WTP_EV_INVOKE_REQ && tr->ref != 1) send_group(tr);
  };
  const std::uint8_t h = open_handle(WAP_BEARER_SMS, 49998, 9201);
  invoke(h, 1, 2000);
  ASSERT_EQ(g_datagrams.size(), 4u) << "one group of segments";
  fresh_trace();
  peer_sends(h, {0x20, 0x80, 0x01, 0x04});
  EXPECT_EQ(code, 3) << "the peer does not implement segmentation";
  EXPECT_TRUE(traced("SAR NOT SUPPORTED BY SERVER"));
  EXPECT_NE(wtp_handle_by_id(h)->flags & WTP_HF_NON_SEG, 0u);
  EXPECT_FALSE(built) << "2000 bytes do not fit one SMS packet";
  EXPECT_EQ(status, WTP_STATUS_TOO_LONG);
  EXPECT_EQ(g_datagrams.size(), 4u);

  invoke(h, 2, 1400);
  ASSERT_EQ(g_datagrams.size(), 5u);
  EXPECT_EQ(g_datagrams[4].bytes.size(), 1404u);
  EXPECT_EQ(g_datagrams[4].bytes[0], 0x0E) << "one Invoke with GTR and TTR";
  invoke(h, 3, 2000);
  EXPECT_EQ(g_datagrams.size(), 5u);
  EXPECT_EQ(wtp_tr_by_ref(3)->status, WTP_STATUS_TOO_LONG);
}

TEST_F(WtpServerTest, AClassOneOrTwoInvokeWithTheConnectionsTidIsADuplicate) {
  g_script = [](WtpTransaction* tr, WtpEvent*) { wtp_ps_cleanup(tr); };
  const std::uint8_t h = open_handle(WAP_BEARER_CSD, 49998, 9201);
  invoke(h, 1, 4);  // this side's first TID is 1: the connection's word is now 1
  g_calls.clear();
  g_datagrams.clear();
  peer_sends(h, {0x0E, 0x00, 0x01, 0x02});
  EXPECT_TRUE(g_calls.empty()) << "no transaction";
  ASSERT_EQ(g_datagrams.size(), 1u);
  EXPECT_EQ(g_datagrams[0].bytes, (Bytes{0x20, 0x80, 0x01, 0x02})) << "provider Abort INVALIDTID";
  // A class 0 Invoke with it reaches a transaction that leaves nothing behind.
  g_script = nullptr;
  peer_sends(h, {0x0E, 0x00, 0x01, 0x00});
  EXPECT_EQ(g_calls.size(), 1u);
}

// --- hostile datagrams ----------------------------------------------------------------------

TEST_F(WtpServerTest, HostileDatagramsAreDroppedByReasonAndLeaveNothingBehind) {
  g_script = [](WtpTransaction* tr, WtpEvent* ev) {
    if (ev->code != WTP_PDU_INVOKE && ev->code != WTP_PDU_SEG_INVOKE) return;
    if (wtp_ps_reassemble(tr, ev) != 0) return;
    if (wtp_ps_group_check(tr) == WTP_GROUP_COMPLETE && tr->complete) {
      wtp_ps_invoke_ind(tr);
      wtp_ps_cleanup(tr);
    }
  };
  const std::uint8_t h = open_handle(WAP_BEARER_CSD, 49998, 9201);
  wtp_handle_by_id(h)->sdu_size = 16;
  Bytes big = {0x0E, 0x00, 0x05, 0x02};
  big.insert(big.end(), 20, 0x41);
  const struct {
    const char* name;
    std::uint8_t lower;
    Bytes datagram;
    WtpDrop why;
  } kRows[] = {
      {"short TPI past the end", h, {0x8E, 0x00, 0x02, 0x02, 0x1B, 0x01}, WTP_DROP_TPI_PAST_END},
      {"long TPI past the end", h, {0x8E, 0x00, 0x02, 0x02, 0x0C, 0x40, 0x01}, WTP_DROP_TPI_PAST_END},
      {"Nack count past the end", h, {0x38, 0x80, 0x01, 0x09, 0x01}, WTP_DROP_NACK_PAST_END},
      {"concatenation prefix past the end", h, {0x00, 0x03, 0x18, 0x80, 0x01, 0x40, 0x18}, WTP_DROP_CONCAT_PAST_END},
      {"two-byte prefix cut", h, {0x00, 0x81}, WTP_DROP_CONCAT_PAST_END},
      {"a message beyond the SDU size", h, big, WTP_DROP_SDU_SIZE},
      {"an unknown lower handle", 0x3F, {0x0E, 0x00, 0x02, 0x02}, WTP_DROP_NO_HANDLE},
      {"an empty datagram", h, {}, WTP_DROP_SHORT_HEADER},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::uint32_t before = wtp_drop_count(row.why);
    peer_sends(row.lower, row.datagram);
    EXPECT_EQ(wtp_drop_count(row.why), before + 1);
    EXPECT_EQ(wtp_counts().open, 0u);
    EXPECT_TRUE(to(kUser, 0x2884).empty()) << "nothing reached the user";
  }
  // A segment that takes the message beyond the SDU size: the transaction ends, its
  // segments are freed.
  const std::uint32_t before = wtp_drop_count(WTP_DROP_SDU_SIZE);
  peer_sends(h, {0x08, 0x00, 0x06, 0x02, 1, 2, 3, 4});
  EXPECT_EQ(wtp_counts().open, 1u);
  Bytes seg = {0x28, 0x00, 0x06, 0x01};
  seg.insert(seg.end(), 13, 0x42);
  peer_sends(h, seg);
  EXPECT_EQ(wtp_drop_count(WTP_DROP_SDU_SIZE), before + 1);
  EXPECT_EQ(wtp_counts().open, 0u);
  // The oversized messages were aborted towards the peer (MESSAGETOOLARGE).
  std::size_t aborts = 0;
  for (const Datagram& d : g_datagrams)
    if (d.bytes.size() == 4 && d.bytes[0] == 0x20 && d.bytes[3] == WTP_REASON_MESSAGETOOLARGE) ++aborts;
  EXPECT_EQ(aborts, 2u);
  EXPECT_EQ(to(kUser, 0x2889).size(), 2u) << "and the user was told";

  // A bad entry ends a concatenated datagram; the sound ones before it, and a sound PDU
  // beside a malformed one, are still read.
  g_received.clear();
  peer_sends(h, {0x00, 0x04, 0x0E, 0x00, 0x07, 0x00, 0x03, 0x8E, 0x00, 0x08, 0x05, 0x0E, 0x00, 0x09, 0x00, 0x41});
  EXPECT_EQ(to(kUser, 0x2884).size(), 2u);
  EXPECT_EQ(wtp_drop_count(WTP_DROP_SHORT_HEADER), 2u) << "the Invoke cut to three bytes";
}

TEST_F(WtpServerTest, AConcatenatedDatagramWithA200BytePduIsSplit) {
  std::vector<std::size_t> sizes;
  g_script = [&](WtpTransaction* tr, WtpEvent* ev) {
    sizes.push_back(ev->length);
    wtp_ps_cleanup(tr);
  };
  const std::uint8_t h = open_handle(WAP_BEARER_SMS, 49998, 9201);
  Bytes d = {0x00, 0x80, 0xC8, 0x0E, 0x00, 0x11, 0x00};
  d.insert(d.end(), 196, 0x33);
  d.insert(d.end(), {0x04, 0x0E, 0x00, 0x12, 0x00});
  peer_sends(h, d);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{200, 4}));
}

// --- the initiator machine against a scripted peer ----------------------------------------------

// One case: the handle, the invoke, what the peer and the user do, and what must have happened.
struct InitiatorCase {
  const char* name;
  std::uint8_t bearer;
  std::uint8_t service_flags;  // class 2, with or without user acknowledgement (0x08)
  std::size_t length;
  std::function<void(WtpServerTest&, std::uint8_t handle)> run;
};

class WtpInitiatorTest : public WtpServerTest {
 public:
  using WtpServerTest::from_user;
  using WtpServerTest::invoke;
  using WtpServerTest::open_handle;
  using WtpServerTest::peer_sends;
  using WtpServerTest::step;
  using WtpServerTest::to;
  Probe& user() { return user_; }
};

Bytes keys_to_user() {
  Bytes k;
  for (const Received& r : g_received)
    if (r.to == kUser && (r.key >> 8) == 0x28 && (r.key & 0x80)) k.push_back(static_cast<std::uint8_t>(r.key));
  return k;
}
std::vector<Bytes> pdus_of_type(std::uint8_t type) {
  std::vector<Bytes> out;
  for (const Datagram& d : g_datagrams)
    if (!d.bytes.empty() && ((d.bytes[0] >> 3) & 0x0F) == type) out.push_back(d.bytes);
  return out;
}

TEST_F(WtpInitiatorTest, InitiatorTransactionsAgainstAScriptedPeer) {
  const Bytes result{0x16, 0x80, 0x01, 'o', 'k'};  // Result, GTR and TTR, the responder's TID 1
  const std::vector<InitiatorCase> cases = {
      {"a Result before any Ack: invoke cnf, result ind, and the final Ack after timer 3", WAP_BEARER_CSD, 0x02, 10,
       [result](WtpServerTest& t, std::uint8_t h) {
         auto& w = static_cast<WtpInitiatorTest&>(t);
         w.peer_sends(h, result);
         EXPECT_EQ(keys_to_user(), (Bytes{0x82, 0x86, 0x94})) << "invoke req resp, invoke cnf, result ind";
         EXPECT_TRUE(pdus_of_type(WTP_PDU_ACK).empty()) << "no Ack before timer 3";
         w.step(20);
         ASSERT_EQ(pdus_of_type(WTP_PDU_ACK).size(), 1u);
         EXPECT_EQ(pdus_of_type(WTP_PDU_ACK)[0], (Bytes{0x18, 0x00, 0x01}));
         w.step(20833);
         EXPECT_EQ(wtp_counts().open + wtp_counts().finished, 0u) << "timer 7 frees it";
       }},
      {"with user acknowledgement the final Ack follows WTP_RESULT_RES", WAP_BEARER_CSD, 0x0A, 10,
       [result](WtpServerTest& t, std::uint8_t h) {
         auto& w = static_cast<WtpInitiatorTest&>(t);
         w.peer_sends(h, result);
         EXPECT_EQ(keys_to_user(), (Bytes{0x82, 0x86, 0x94}));
         w.step(5);
         EXPECT_TRUE(pdus_of_type(WTP_PDU_ACK).empty());
         MsgTrRes res{};
         res.handle = h;
         res.tr_ref = 9;
         w.from_user(&w.user(), msg_pack_tr_res(WTP_RESULT_RES, &res));
         ASSERT_EQ(pdus_of_type(WTP_PDU_ACK).size(), 1u);
       }},
      {"an Ack with Tve is answered with Tok before the Result is taken", WAP_BEARER_CSD, 0x0A, 10,
       [result](WtpServerTest& t, std::uint8_t h) {
         auto& w = static_cast<WtpInitiatorTest&>(t);
         w.peer_sends(h, Bytes{0x1C, 0x80, 0x01});
         ASSERT_EQ(pdus_of_type(WTP_PDU_ACK).size(), 1u);
         EXPECT_EQ(pdus_of_type(WTP_PDU_ACK)[0], (Bytes{0x1C, 0x00, 0x01})) << "Tok";
         w.peer_sends(h, result);
         EXPECT_EQ(keys_to_user(), (Bytes{0x82, 0x86, 0x94}));
       }},
      {"Abort reason 4: the whole invoke goes again, unsegmented", WAP_BEARER_SMS, 0x0A, 1000,
       [](WtpServerTest& t, std::uint8_t h) {
         auto& w = static_cast<WtpInitiatorTest&>(t);
         ASSERT_EQ(pdus_of_type(WTP_PDU_INVOKE).size(), 1u);
         w.peer_sends(h, Bytes{0x20, 0x80, 0x01, WTP_REASON_NOTIMPLEMENTEDSAR});
         const auto invokes = pdus_of_type(WTP_PDU_INVOKE);
         ASSERT_EQ(invokes.size(), 2u);
         EXPECT_EQ(invokes[1].size(), invokes[0].size()) << "the whole message in one packet";
         EXPECT_TRUE(pdus_of_type(WTP_PDU_SEG_INVOKE).empty());
         EXPECT_NE(wtp_handle_by_id(h)->flags & WTP_HF_NON_SEG, 0u);
         EXPECT_TRUE(w.to(kUser, 0x2889).empty()) << "no abort for the user";
       }},
      {"Abort reason 4 on a segmented invoke too long for one packet: the user hears 0x8003", WAP_BEARER_SMS, 0x0A,
       2000,
       [](WtpServerTest& t, std::uint8_t h) {
         auto& w = static_cast<WtpInitiatorTest&>(t);
         w.peer_sends(h, Bytes{0x20, 0x80, 0x01, WTP_REASON_NOTIMPLEMENTEDSAR});
         ASSERT_EQ(w.to(kUser, 0x2889).size(), 1u);
         const Bytes a = w.to(kUser, 0x2889)[0].payload;
         EXPECT_EQ(Bytes(a.end() - 2, a.end()), (Bytes{0x80, 0x03}));
         EXPECT_EQ(wtp_counts().open + wtp_counts().finished, 0u);
       }},
      {"no Result within timer 5: Abort with status 0x100", WAP_BEARER_CSD, 0x0A, 10,
       [](WtpServerTest& t, std::uint8_t h) {
         auto& w = static_cast<WtpInitiatorTest&>(t);
         w.peer_sends(h, Bytes{0x18, 0x80, 0x01});
         EXPECT_EQ(keys_to_user(), (Bytes{0x82, 0x86})) << "the Ack confirms the invoke";
         w.step(8333);
         ASSERT_EQ(pdus_of_type(WTP_PDU_ABORT).size(), 1u);
         EXPECT_EQ(pdus_of_type(WTP_PDU_ABORT)[0], (Bytes{0x20, 0x00, 0x01, 0x00}));
         ASSERT_EQ(w.to(kUser, 0x2889).size(), 1u);
         const Bytes a = w.to(kUser, 0x2889)[0].payload;
         EXPECT_EQ(Bytes(a.end() - 2, a.end()), (Bytes{0x01, 0x00}));
       }},
  };
  for (const InitiatorCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    g_answer_sent = true;
    wtp_machines() = WtpMachines{nullptr, wtp_mo_state_machine};
    const std::uint8_t h = open_handle(c.bearer, 49998, 9201, nullptr, c.service_flags);
    ASSERT_NE(h, 0);
    invoke(h, 9, c.length);
    ASSERT_FALSE(g_datagrams.empty());
    EXPECT_EQ(g_datagrams[0].bytes[0] & 0x78, 0x08) << "an Invoke";
    EXPECT_EQ(g_datagrams[0].bytes[3] & 0x23, 0x22) << "class 2 with TIDnew";
    c.run(*this, h);
  }
}

// --- the responder machine against a scripted peer ----------------------------------------------

// The states the responder's runs passed through, in order (the run's entry line names the
// state it resumes in).
std::vector<std::string> no_states() {
  std::vector<std::string> out;
  const std::string mark = "WTP::NO Statemachine ";
  for (const std::string& line : trace_ring_snapshot()) {
    const std::size_t at = line.find(mark);
    if (at == std::string::npos) continue;
    const std::size_t arrow = line.find(" -> ", at);
    const std::size_t paren = line.find('(', arrow);
    if (arrow == std::string::npos || paren == std::string::npos) continue;
    std::string to = line.substr(arrow + 4, paren - arrow - 4);
    if (!to.empty()) out.push_back(to);
  }
  return out;
}

struct ResponderCase {
  const char* name;
  Bytes invoke;  // the peer's first PDU
  std::function<void(WtpInitiatorTest&, std::uint8_t handle)> run;
};

TEST_F(WtpInitiatorTest, ResponderTransactionsAgainstAScriptedPeer) {
  // CSD timers: 3 provider ack 20, 1 result ack 208, 6 user ack 20833, 7 hold 20833 ticks.
  const std::vector<ResponderCase> cases = {
      {"class 0: delivered without an Ack, freed by timer 7", {0x0E, 0x00, 0x01, 0x00, 'h', 'i'},
       [](WtpInitiatorTest& w, std::uint8_t) {
         EXPECT_EQ(no_states(), (std::vector<std::string>{"NO_IDLE", "NO_WAIT_INVOKE", "NO_WI", "NO_INV_DUP",
                                                          "NO_CK_TVE", "NO_RAS", "NO_RAS_SEL_RETRANS", "NO_ACK_TIMER",
                                                          "NO_COMPLETE", "NO_TA_COMPLETE"}));
         const auto ind = w.to(kUser, 0x2884);
         ASSERT_EQ(ind.size(), 1u);
         EXPECT_EQ(load_be16(ind[0].payload.data() + 3), 0x8001) << "the peer's TID with bit 15";
         EXPECT_TRUE(g_datagrams.empty()) << "no Ack for class 0";
         EXPECT_EQ(wtp_counts().finished, 1u);
         w.step(20832);
         EXPECT_EQ(wtp_counts().finished, 1u);
         w.step(1);
         EXPECT_EQ(wtp_counts().open + wtp_counts().finished, 0u);
       }},
      {"class 2 with user acknowledgement: timer 6 runs out, no Ack, freed after timer 7",
       {0x0E, 0x00, 0x01, 0x12, 'u', 'p'},
       [](WtpInitiatorTest& w, std::uint8_t) {
         ASSERT_EQ(w.to(kUser, 0x2884).size(), 1u);
         EXPECT_EQ(no_states().back(), "NO_WAIT_USER_ACK");
         w.step(20833);
         EXPECT_EQ(no_states().back(), "NO_FAILED_TA");
         EXPECT_TRUE(g_datagrams.empty()) << "no Ack";
         EXPECT_EQ(wtp_counts().open, 1u);
         w.step(20833);
         EXPECT_EQ(wtp_counts().open + wtp_counts().finished, 0u);
       }},
      {"class 1: the Ack after timer 3, then a retransmitted Invoke gets the stored Ack",
       {0x0E, 0x00, 0x01, 0x01, 'p', 'u', 's', 'h'},
       [](WtpInitiatorTest& w, std::uint8_t h) {
         ASSERT_EQ(w.to(kUser, 0x2884).size(), 1u);
         EXPECT_TRUE(g_datagrams.empty());
         w.step(20);
         ASSERT_EQ(pdus_of_type(WTP_PDU_ACK).size(), 1u);
         EXPECT_EQ(pdus_of_type(WTP_PDU_ACK)[0], (Bytes{0x18, 0x80, 0x01}));
         EXPECT_EQ(no_states().back(), "NO_TA_COMPLETE");
         w.peer_sends(h, {0x0F, 0x00, 0x01, 0x01, 'p', 'u', 's', 'h'});
         ASSERT_EQ(pdus_of_type(WTP_PDU_ACK).size(), 2u);
         EXPECT_EQ(pdus_of_type(WTP_PDU_ACK)[1], (Bytes{0x19, 0x80, 0x01})) << "the stored Ack, with RID";
         EXPECT_EQ(w.to(kUser, 0x2884).size(), 1u) << "delivered once";
       }},
      {"class 1 with user acknowledgement: the user's invoke response sends the Ack",
       {0x0E, 0x00, 0x01, 0x11, 'p'},
       [](WtpInitiatorTest& w, std::uint8_t h) {
         ASSERT_EQ(w.to(kUser, 0x2884).size(), 1u);
         w.step(25);
         EXPECT_TRUE(g_datagrams.empty()) << "no provider Ack while the user is asked";
         MsgTrRes res{};
         res.handle = h;
         res.tr_ref = 0x8001;
         w.from_user(&w.user(), msg_pack_tr_res(WTP_INVOKE_RES, &res));
         ASSERT_EQ(pdus_of_type(WTP_PDU_ACK).size(), 1u);
         EXPECT_EQ(pdus_of_type(WTP_PDU_ACK)[0], (Bytes{0x18, 0x80, 0x01}));
       }},
      {"class 2: the Result is resent on timer 1 until the count ends in an Abort",
       {0x0E, 0x00, 0x01, 0x02, 'g', 'e', 't'},
       [](WtpInitiatorTest& w, std::uint8_t h) {
         MsgTrInd p{};
         p.transaction = 4;
         p.handle = h;
         p.tr_ref = 0x8001;
         p.flags = 2;
         p.length = 2;
         p.data = static_cast<std::uint8_t*>(os_mem_alloc(2));
         p.data[0] = 'o';
         p.data[1] = 'k';
         w.from_user(&w.user(), msg_pack_tr_ind(WTP_RESULT_REQ, &p));
         EXPECT_EQ(w.to(kUser, 0x2892).size(), 1u) << "WTP_RESULT_REQ_RESP";
         ASSERT_EQ(pdus_of_type(WTP_PDU_RESULT).size(), 1u);
         EXPECT_EQ(pdus_of_type(WTP_PDU_RESULT)[0], (Bytes{0x16, 0x80, 0x01, 'o', 'k'}));
         for (int i = 0; i < 3; ++i) w.step(208);
         const auto results = pdus_of_type(WTP_PDU_RESULT);
         ASSERT_EQ(results.size(), 4u);
         for (std::size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i][0], 0x17) << "resent with RID";
         EXPECT_TRUE(pdus_of_type(WTP_PDU_ABORT).empty());
         w.step(208);
         ASSERT_EQ(pdus_of_type(WTP_PDU_ABORT).size(), 1u);
         EXPECT_EQ(pdus_of_type(WTP_PDU_ABORT)[0], (Bytes{0x20, 0x80, 0x01, 0x00}));
         EXPECT_EQ(w.to(kUser, 0x2889).size(), 1u) << "WTP_ABORT_IND_IND";
         EXPECT_EQ(pdus_of_type(WTP_PDU_RESULT).size(), 4u);
         w.step(20833);
         EXPECT_EQ(wtp_counts().open + wtp_counts().finished, 0u);
       }},
      {"class 2: the peer's Ack of the Result confirms it to the user", {0x0E, 0x00, 0x01, 0x02, 'g'},
       [](WtpInitiatorTest& w, std::uint8_t h) {
         MsgTrInd p{};
         p.handle = h;
         p.tr_ref = 0x8001;
         p.flags = 2;
         p.length = 1;
         p.data = static_cast<std::uint8_t*>(os_mem_alloc(1));
         p.data[0] = 'r';
         w.from_user(&w.user(), msg_pack_tr_ind(WTP_RESULT_REQ, &p));
         ASSERT_EQ(pdus_of_type(WTP_PDU_RESULT).size(), 1u);
         w.peer_sends(h, {0x18, 0x00, 0x01});
         EXPECT_EQ(w.to(kUser, 0x2896).size(), 1u) << "WTP_RESULT_CNF_IND";
         EXPECT_TRUE(w.to(kUser, 0x2889).empty());
         EXPECT_EQ(no_states().back(), "NO_TA_COMPLETE");
       }},
      {"a TID far ahead of the counter is verified with Tve before the user sees the Invoke",
       {0x0E, 0x00, 0x20, 0x01, 'v'},
       [](WtpInitiatorTest& w, std::uint8_t h) {
         ASSERT_EQ(pdus_of_type(WTP_PDU_ACK).size(), 1u);
         EXPECT_EQ(pdus_of_type(WTP_PDU_ACK)[0], (Bytes{0x1C, 0x80, 0x20})) << "Ack with Tve";
         EXPECT_TRUE(w.to(kUser, 0x2884).empty());
         w.peer_sends(h, {0x1C, 0x00, 0x20});
         EXPECT_EQ(w.to(kUser, 0x2884).size(), 1u) << "the Tok lets it through";
       }},
  };
  std::vector<Bytes> capture;
  g_peer_sent.clear();
  for (const ResponderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    g_answer_sent = true;
    wtp_machines() = WtpMachines{wtp_no_state_machine, wtp_mo_state_machine};
    // The peer's datagrams are recorded beside the responder's for the dissector.
    const std::uint8_t h = open_handle(WAP_BEARER_CSD, 49998, 9201, nullptr, 0x0A);
    ASSERT_NE(h, 0);
    fresh_trace();
    peer_sends(h, c.invoke);
      c.run(*this, h);
    for (const Datagram& d : g_datagrams) capture.push_back(d.bytes);
  }
  for (const Bytes& d : g_peer_sent) capture.push_back(d);
  // tshark reads both sides' PDUs as WTP (WSP above switched off) without a malformed mark.
  char dir[] = "/tmp/z7k4_wtp_no_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string text = tshark_test::dissect(dir, capture, 9201,
                                                "--disable-protocol wsp -T fields -e wtp.pdu_type -e _ws.malformed "
                                                "2>/dev/null");
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
  std::size_t lines = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    ++lines;
    EXPECT_EQ(line.find('\t'), line.size() - 1) << "malformed or not WTP: " << line;
  }
  EXPECT_EQ(lines, capture.size()) << text;
}

}  // namespace
