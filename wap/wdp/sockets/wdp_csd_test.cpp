// The circuit-data bearer against the real UDP socket bearer and a loopback gateway written
// here: WDP's user double opens a bearer-8 handle and sends datagrams; the socket requests WDP
// makes are watched on their way to the socket server.
#include "wap/wdp/wdp_csd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mmi_event.h"
#include "platform/objects/objects_test_support.h"
#include "port/byte_order.h"
#include "wap/wdp/sckt_server.h"
#include "wap/wdp/sockets/socket_test_support.h"

namespace {

using namespace socket_test;
using objects_test::Probe;


struct Received {
  std::uint16_t key;
  Bytes payload;
};
std::vector<Received> g_user;  // what WDP answered its user
std::vector<std::uint8_t> g_socket_requests;  // ids of the requests WDP sent the socket server
std::vector<Bytes> g_connects;
std::vector<std::uint16_t> g_timer;  // the inactivity timer's starts (0: stopped)

void record_user(Probe*, Object*, std::uint8_t* payload, std::uint16_t key) {
  g_user.push_back({key, Bytes(payload, payload + ComMgr_MessageSize(payload))});
  if (key == 0x260E) {
    MsgUnitdataInd u{};
    msg_unpack_unitdata_ind(payload, &u);
    g_user.back().payload.assign(u.data, u.data + u.length);
    os_mem_free(u.data);
  }
}
void watch(std::uint8_t code, const std::uint8_t* header, const std::uint8_t* payload) {
  if (code != COMMGR_TRACE_SEND || header[ZL_RX_OBJECT] != SCKT_OBJECT_ID) return;
  g_socket_requests.push_back(payload[1]);
  if (payload[1] == SCKT_CONNECT_REQ) g_connects.emplace_back(payload, payload + load_le16(header + 4) - 2);
}


class WdpCsdTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override {
    g_user.clear();
    g_socket_requests.clear();
    g_connects.clear();
    g_timer.clear();
    posted_clear();
    sckt_poster() = test_post;
    csd_timer_start() = [](std::uint16_t ticks) { g_timer.push_back(ticks); };
    heap_free_ = PhoneHeapBytesFree();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    ComMgr_SetTraceHook(watch);
    ComMgr_SetTraceMask(0xFF);
    user_ = objects_test::make_probe();
    user_.on_receive = record_user;
    ComMgr_RegisterObject(&user_.cl.head, 106, 40);
    ASSERT_EQ(ScktWSServer_Initialize(0, SCKT_OBJECT_ID, SCKT_RESOURCE), 0);
    ASSERT_EQ(WDPServer_Initialize(0, WDP_OBJECT_ID, WDP_RESOURCE), 0);
    wdp_bearers() = WdpBearers{};
    wdp_csd_install();
  }
  void TearDown() override {
    wdp_csd_reset();
    WDPServer_Reset();
    ScktWSServer_Reset();
    drain(std::chrono::milliseconds(0));
    deliver();
    wdp_bearers() = WdpBearers{};
    objects_test::CaptureRouter::release_all();
    ComMgr_SetTraceHook(nullptr);
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_);
  }
  void from_user(std::uint8_t* payload) {
    Object_Send(wdp_self(), CL_SEND_REQ, obj_word(&user_.cl.head), obj_word(payload), 0);
    deliver();
  }
  std::uint8_t open_handle(std::uint8_t speed) {
    MsgHandleReq r{};
    r.transaction = 5;
    r.bearer_kind = WAP_BEARER_CSD;
    r.peer_port = gateway_.udp.local_port();
    r.address_kind = 1;
    r.address_length = 4;
    store_be32(r.address, kLoopback);
    r.service_number[0] = 3;
    r.service_number[1] = 0x81;
    r.service_number[2] = 0x21;
    MsgDialEntry e{};
    e.kind = 1;
    e.call_type = 0;
    e.speed = speed;
    e.user_length = 3;
    std::memcpy(e.user, "wap", 3);
    e.password_length = 2;
    std::memcpy(e.password, "pw", 2);
    r.entry_count = 1;
    r.entries = &e;
    from_user(msg_pack_handle_req(WDP_HANDLE_REQ, &r));
    for (const Received& x : g_user)
      if (x.key == 0x2602) return x.payload[2];
    return 0;
  }
  void send(std::uint8_t handle, const Bytes& d) {
    MsgUnitdata u{};
    msg_clear_unitdata(&u);
    u.handle = handle;
    u.length = static_cast<std::uint16_t>(d.size());
    u.data = static_cast<std::uint8_t*>(os_mem_alloc(d.size()));
    std::memcpy(u.data, d.data(), d.size());
    from_user(msg_pack_unitdata(WDP_UNITDATA_REQ, &u));
  }
  std::vector<std::uint16_t> user_keys() const {
    std::vector<std::uint16_t> k;
    for (const Received& r : g_user) k.push_back(r.key);
    return k;
  }
  // A reply of the socket server as if it came from it.
  void from_socket_server(std::initializer_list<std::uint8_t> bytes) {
    Object_Send(wdp_self(), CL_SEND_RESP, obj_word(sckt_self()), obj_word(objects_test::message(bytes)), 0);
    deliver();
  }

  Peer gateway_;
  Probe user_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  std::size_t heap_free_ = 0;
};

TEST_F(WdpCsdTest, OpeningLogsInAndTheFirstDatagramDials) {
  const std::uint8_t h = open_handle(34);
  ASSERT_NE(h, 0);
  EXPECT_EQ(g_socket_requests, (std::vector<std::uint8_t>{SCKT_OPEN_REQ, SCKT_BIND_REQ, SCKT_ADDR_SET_REQ}));
  EXPECT_EQ(user_keys(), (std::vector<std::uint16_t>{0x2602})) << "granted only after the login";
  EXPECT_TRUE(g_connects.empty()) << "no call before the first datagram";

  g_socket_requests.clear();
  send(h, {1, 2, 3});
  EXPECT_EQ(g_socket_requests, (std::vector<std::uint8_t>{SCKT_CONNECT_REQ, SCKT_SEND_REQ, SCKT_RECEIVE_REQ}));
  ASSERT_EQ(g_connects.size(), 1u);
  // The modem init item follows the address and phone items.
  const Bytes& c = g_connects[0];
  const std::size_t modem = 4 + SCKT_ITEM_IPV4_BYTES + SCKT_ITEM_PHONE_BYTES;
  ASSERT_GE(c.size(), modem + SCKT_ITEM_MODEM_BYTES);
  EXPECT_EQ(c[modem], SCKT_ITEM_MODEM_INIT);
  EXPECT_EQ(c[modem + 1], 27);
  EXPECT_EQ(std::string(c.begin() + modem + 4, c.begin() + modem + 4 + 25), "+CBST=0,0,1;+CHSN=2,0,0,0");
  EXPECT_EQ(c[4 + SCKT_ITEM_IPV4_BYTES + 2], 3) << "the number to dial";
  EXPECT_EQ(gateway_.receive(), (Bytes{1, 2, 3}));
  const std::vector<std::uint16_t> keys = user_keys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 0x2608), 1);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 0x260A), 1);
  EXPECT_EQ(g_timer.back(), CSD_INACTIVITY_TICKS);
}

TEST_F(WdpCsdTest, ASecondDatagramWaitsForTheSendConfirmAndAnswersComeBack) {
  const std::uint8_t h = open_handle(0);
  send(h, {1});
  gateway_.receive();
  // Hold the socket server's send confirm back: the second datagram is queued.
  CsdConnection* c = wdp_csd_connections().at(0);
  c->status = CSD_LINK_BUSY;
  send(h, {2});
  EXPECT_EQ(c->queue.size(), 1u);
  c->status = CSD_LINK_CONNECTED;
  c->state = 4;
  c->awaited_tid = 77;
  from_socket_server({77, SCKT_SEND_CNF, 0, 0, 0});
  EXPECT_EQ(gateway_.receive(), (Bytes{2}));

  // The gateway's answer reaches the user as a datagram.
  port::Endpoint from;
  std::string err;
  const std::uint16_t port = sckt_records().at(0)->local_port;
  ASSERT_TRUE(gateway_.udp.send_to(port::Endpoint{kLoopback, port}, Bytes{0xAB, 0xCD}, &err));
  ASSERT_EQ(drain(std::chrono::seconds(2), 1), 1u);
  ASSERT_FALSE(g_user.empty());
  EXPECT_EQ(g_user.back().key, 0x260E);
  EXPECT_EQ(g_user.back().payload, (Bytes{0xAB, 0xCD}));
}

TEST_F(WdpCsdTest, IdleTicksCloseAndReopenTheLink) {
  const std::uint8_t h = open_handle(0);
  send(h, {1});
  gateway_.receive();
  ASSERT_EQ(g_timer.back(), CSD_INACTIVITY_TICKS);
  g_socket_requests.clear();
  // The 10000 ticks have run out.
  Object_Send(wdp_self(), TIMER_EXPIRED, wdp_timer_id(WDP_TIMER_INACTIVITY), WDP_TIMER_INACTIVITY, 0);
  deliver();
  ASSERT_FALSE(g_user.empty());
  EXPECT_EQ(g_user.back().key, 0x260B);
  EXPECT_EQ(g_user.back().payload[6], 10) << "code 10";
  EXPECT_EQ(g_socket_requests,
            (std::vector<std::uint8_t>{SCKT_CLOSE_REQ, SCKT_OPEN_REQ, SCKT_BIND_REQ, SCKT_ADDR_SET_REQ}));
  EXPECT_EQ(sckt_records().size(), 1u) << "a socket of its own again";
  EXPECT_EQ(wdp_csd_connections().at(0)->status, CSD_LINK_OPEN);
  EXPECT_NE(wdp_handle_by_number(h), nullptr) << "the handle stays";
}

TEST_F(WdpCsdTest, ALostLinkAndRepeatedSendFailuresFailTheDatagram) {
  const std::uint8_t h = open_handle(0);
  send(h, {1});
  gateway_.receive();
  CsdConnection* c = wdp_csd_connections().at(0);
  // Above the largest UDP payload every send fails: three more tries after the first, then
  // cause 3, and the link stays connected.
  g_socket_requests.clear();
  send(h, Bytes(65520, 0x11));
  EXPECT_EQ(std::count(g_socket_requests.begin(), g_socket_requests.end(), SCKT_SEND_REQ), 4);
  ASSERT_EQ(g_user.back().key, 0x2609);
  EXPECT_EQ(g_user.back().payload, (Bytes{0, WDP_UNITDATA_FAIL_RESP, h, WDP_CAUSE_NOT_SENT}));
  EXPECT_EQ(c->state, 3);
  EXPECT_EQ(c->status, CSD_LINK_CONNECTED);
  send(h, {2});
  EXPECT_EQ(gateway_.receive(), (Bytes{2})) << "the link still carries datagrams";

  // A lost link under a held datagram: cause 8, and the socket is opened again.
  c->state = 4;
  c->status = CSD_LINK_BUSY;
  c->datagram = static_cast<std::uint8_t*>(os_mem_alloc(1));
  c->datagram_length = 1;
  // The socket server gives the link up (its timer): the socket goes, WDP hears of it.
  Object_Send(sckt_self(), TIMER_EXPIRED, 0, 1, 0);
  deliver();
  EXPECT_EQ(g_user.back().payload, (Bytes{0, WDP_UNITDATA_FAIL_RESP, h, WDP_CAUSE_LINK_LOST}));
  EXPECT_EQ(c->state, 5) << "re-opened, bound and logged in";
  EXPECT_EQ(c->status, CSD_LINK_OPEN);
}

TEST_F(WdpCsdTest, AFailedLoginRefusesTheHandleAndClosesItsSocket) {
  // A socket set-up that fails refuses the handle with cause 2 and leaves no socket behind.
  ASSERT_NE(open_handle(0), 0);
  g_user.clear();
  CsdConnection* c = wdp_csd_connections().at(0);
  c->state = 12;
  c->awaited_tid = 150;
  from_socket_server({150, SCKT_ADDR_SET_CNF, 1});
  ASSERT_FALSE(g_user.empty());
  EXPECT_EQ(g_user.back().key, 0x2603);
  EXPECT_EQ(g_user.back().payload[3], 2) << "cause 2";
  EXPECT_TRUE(sckt_records().empty()) << "the socket was closed";
  EXPECT_TRUE(wdp_csd_connections().empty());
  EXPECT_TRUE(wdp_handles().empty());
}

TEST_F(WdpCsdTest, ReleaseClosesTheSocketAndFreesTheHandle) {
  const std::uint8_t h = open_handle(0);
  MsgShort rel{9, h, 0, 0};
  from_user(msg_pack_short(WDP_HANDLE_RELEASE_REQ, &rel));
  ASSERT_EQ(g_user.back().key, 0x2605);
  EXPECT_EQ(g_user.back().payload[0], 9);
  EXPECT_TRUE(wdp_csd_connections().empty());
  EXPECT_TRUE(wdp_handles().empty());
  EXPECT_TRUE(sckt_records().empty());
}

}  // namespace
