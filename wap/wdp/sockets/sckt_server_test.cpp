// The UDP socket bearer against loopback peers written here: requests from an owner double
// (WDP's place), real receive threads, and a poster double that queues what the threads post
// for the test thread, which hands it on as the UI task's MMI-event broadcast would.
#include "wap/wdp/sckt_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/services/emulator_report.h"
#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mmi_event.h"
#include "platform/objects/objects_test_support.h"
#include "port/byte_order.h"
#include "wap/wdp/sockets/socket_test_support.h"

namespace {

using namespace socket_test;
using objects_test::Probe;


struct Received {
  std::uint16_t key;
  Bytes payload;
};
std::vector<Received> g_received;
void record(Probe*, Object*, std::uint8_t* payload, std::uint16_t key) {
  g_received.push_back({key, Bytes(payload, payload + ComMgr_MessageSize(payload))});
}
std::vector<std::string> g_infos;


class ScktServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override {
    g_received.clear();
    g_infos.clear();
    posted_clear();
    esim_switches().trace_ring = true;
    trace_ring_reset();
    trace_filter_set({"ALL"});
    EmulatorReportHooks hooks;
    hooks.info_box = [](const char* text) { g_infos.emplace_back(text); };
    EmulatorReportSetHooks(hooks);
    sckt_poster() = test_post;
    sckt_receive_limit() = SCKT_RECEIVE_BUFFER;
    heap_free_ = PhoneHeapBytesFree();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    owner_ = objects_test::make_probe();
    owner_.on_receive = record;
    ComMgr_RegisterObject(&owner_.cl.head, 104, 38);
    ASSERT_EQ(ScktWSServer_Initialize(0, SCKT_OBJECT_ID, SCKT_RESOURCE), 0);
  }
  void TearDown() override {
    ScktWSServer_Reset();
    drain(std::chrono::milliseconds(0));  // what the threads posted before they ended
    deliver();
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    EmulatorReportSetHooks(EmulatorReportHooks{});
    trace_filter_set({});
    esim_switches().trace_ring = false;
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_);
  }
  void request(std::initializer_list<std::uint8_t> bytes, const Bytes& tail = {}) {
    std::uint8_t* p = ComMgr_AllocMessage(static_cast<std::uint16_t>(bytes.size() + tail.size()));
    std::memcpy(p, bytes.begin(), bytes.size());
    if (!tail.empty()) std::memcpy(p + bytes.size(), tail.data(), tail.size());
    Object_Send(sckt_self(), CL_SEND_REQ, obj_word(&owner_.cl.head), obj_word(p), 0);
    deliver();
  }
  Bytes last(std::uint16_t key) {
    for (auto it = g_received.rbegin(); it != g_received.rend(); ++it)
      if (it->key == key) return it->payload;
    return {};
  }
  std::uint8_t open() {
    request({1, SCKT_OPEN_REQ, 0, 2, 0, 2, SCKT_PROTOCOL_UDP, 0});
    const Bytes r = last(0x2B00 | SCKT_OPEN_CNF);
    return r.size() == 4 && r[2] == 0 ? r[3] : 0;
  }
  static Bytes ipv4(std::uint16_t port, std::uint32_t address) {
    Bytes b = {SCKT_ITEM_IPV4, 6, static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port),
               static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
               static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
    return b;
  }
  std::uint8_t connect(std::uint8_t h, std::uint16_t port) {
    request({2, SCKT_CONNECT_REQ, h, 1}, ipv4(port, kLoopback));
    return last(0x2B00 | SCKT_CONNECT_CNF).at(2);
  }
  void arm(std::uint8_t h, std::uint8_t tid = 200) { request({tid, SCKT_RECEIVE_REQ, h, 0, 0xFF, 0xFF, 0x05, 0xDC}); }
  static bool traced(const std::string& text) {
    for (const std::string& line : trace_ring_snapshot())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  Probe owner_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  std::size_t heap_free_ = 0;
};

TEST_F(ScktServerTest, HandlesAreTheSmallestFreeAndOnlyUdpOpens) {
  EXPECT_EQ(open(), 1);
  EXPECT_EQ(open(), 2);
  request({9, SCKT_CLOSE_REQ, 1});
  EXPECT_EQ(last(0x2B00 | SCKT_CLOSE_CNF), (Bytes{9, SCKT_CLOSE_CNF, 0}));
  EXPECT_EQ(open(), 1);
  request({4, SCKT_OPEN_REQ, 0, 2, 0, 1, 6, 0});
  EXPECT_EQ(last(0x2B00 | SCKT_OPEN_CNF), (Bytes{4, SCKT_OPEN_CNF, 1, 0}));
  EXPECT_EQ(sckt_records().size(), 2u);
  request({5, SCKT_CLOSE_REQ, 7});
  EXPECT_EQ(last(0x2B00 | SCKT_CLOSE_CNF), (Bytes{5, SCKT_CLOSE_CNF, 1}));
}

TEST_F(ScktServerTest, ConnectChoosesThePortAndSendsReachThePeer) {
  Peer gateway;
  const std::uint8_t h = open();
  request({3, SCKT_SEND_REQ, h, 0, 1, 2, 3});
  EXPECT_EQ(last(0x2B00 | SCKT_SEND_CNF), (Bytes{3, SCKT_SEND_CNF, 1, 0, 0})) << "not connected";
  // Only a phone number and a modem init string: no address.
  Bytes items(SCKT_ITEM_PHONE_BYTES + SCKT_ITEM_MODEM_BYTES, 0);
  items[0] = SCKT_ITEM_PHONE_NUMBER;
  items[1] = 13;
  items[SCKT_ITEM_PHONE_BYTES] = SCKT_ITEM_MODEM_INIT;
  request({2, SCKT_CONNECT_REQ, h, 2}, items);
  EXPECT_EQ(last(0x2B00 | SCKT_CONNECT_CNF), (Bytes{2, SCKT_CONNECT_CNF, 1}));

  bool port_free = false;
  {
    port::UdpSocket probe;
    std::string err;
    port_free = probe.open("127.0.0.1", 49153, &err);
  }
  ASSERT_EQ(connect(h, gateway.port()), 0);
  if (port_free) EXPECT_EQ(sckt_records()[0]->local_port, 49153) << "the first chosen port";
  else EXPECT_GT(sckt_records()[0]->local_port, 49153) << "49153 is another program's: the next one";
  request({3, SCKT_SEND_REQ, h, 0, 1, 2, 3});
  EXPECT_EQ(last(0x2B00 | SCKT_SEND_CNF), (Bytes{3, SCKT_SEND_CNF, 0, 0, 0}));
  EXPECT_EQ(gateway.receive(), (Bytes{1, 2, 3}));
}

TEST_F(ScktServerTest, DatagramsOfEverySizeReachAnArmedReceiveAndTheThreadGoesOn) {
  Peer gateway;
  const std::uint8_t h = open();
  request({1, SCKT_BIND_REQ, h, 1}, ipv4(0, kLoopback));
  ASSERT_EQ(last(0x2B00 | SCKT_BIND_CNF), (Bytes{1, SCKT_BIND_CNF, 0}));
  ASSERT_EQ(connect(h, gateway.port()), 0);
  const std::uint16_t port = sckt_records()[0]->local_port;

  Bytes forty(40);
  for (std::size_t i = 0; i < forty.size(); ++i) forty[i] = static_cast<std::uint8_t>(i);
  arm(h, 201);
  gateway.send(port, forty);
  ASSERT_EQ(drain(std::chrono::seconds(2), 1), 1u);
  Bytes ind = last(0x2B00 | SCKT_RECEIVE_IND);
  ASSERT_EQ(ind.size(), 43u);
  EXPECT_EQ(ind[0], 201);
  EXPECT_EQ(ind[2], 0);
  EXPECT_EQ(Bytes(ind.begin() + 3, ind.end()), forty);
  EXPECT_TRUE(traced("SOCK_SRV:: Received 40 bytes from socket 1:\n"
                     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f...\n"));

  for (std::size_t size : {std::size_t{12600}, SCKT_RECEIVE_BUFFER}) {
    SCOPED_TRACE(size);
    Bytes big(size, 0x5A);
    big.back() = 0x01;
    arm(h);
    gateway.send(port, big);
    ASSERT_EQ(drain(std::chrono::seconds(2), 1), 1u);
    ind = last(0x2B00 | SCKT_RECEIVE_IND);
    ASSERT_EQ(ind.size(), size + 3) << "whole";
    EXPECT_EQ(ind.back(), 0x01);
  }

  // Above the handset's limit: dropped and counted; the thread goes on.
  sckt_receive_limit() = 2000;
  g_received.clear();
  arm(h);
  gateway.send(port, Bytes(3000, 0x33));
  gateway.send(port, {0x42});
  ASSERT_EQ(drain(std::chrono::seconds(2), 1), 1u);
  EXPECT_EQ(last(0x2B00 | SCKT_RECEIVE_IND), (Bytes{200, SCKT_RECEIVE_IND, 0, 0x42}));
  EXPECT_EQ(sckt_counts().too_large, 1u);

  // Without an armed receive, a datagram is dropped.
  g_received.clear();
  gateway.send(port, {0x43});
  ASSERT_EQ(drain(std::chrono::seconds(2), 1), 1u);
  EXPECT_TRUE(g_received.empty());
  EXPECT_EQ(sckt_counts().not_armed, 1u);
}

TEST_F(ScktServerTest, AConnectedSocketHearsOnlyItsGateway) {
  Peer gateway("127.0.0.1"), stranger("127.0.0.3");
  const std::uint8_t h = open();
  ASSERT_EQ(connect(h, gateway.port()), 0);
  const std::uint16_t port = sckt_records()[0]->local_port;
  arm(h);
  stranger.send(port, {0xEE});
  gateway.send(port, {0x01});
  ASSERT_EQ(drain(std::chrono::seconds(2), 1), 1u);
  EXPECT_EQ(last(0x2B00 | SCKT_RECEIVE_IND), (Bytes{200, SCKT_RECEIVE_IND, 0, 0x01}));
  EXPECT_EQ(drain(std::chrono::milliseconds(50)), 0u) << "the stranger's datagram never reached the UI task";
  EXPECT_EQ(sckt_counts().foreign, 1u);
}

TEST_F(ScktServerTest, AnUnconnectedSocketTakesOnlyTheConfiguredGateway) {
  Peer gateway("127.0.0.1"), stranger("127.0.0.3");
  const std::uint8_t h = open();
  request({1, SCKT_BIND_REQ, h, 1}, ipv4(0, kLoopback));  // the gateway's address with the port
  ASSERT_EQ(last(0x2B00 | SCKT_BIND_CNF), (Bytes{1, SCKT_BIND_CNF, 0}));
  const std::uint16_t port = sckt_records()[0]->local_port;
  stranger.send(port, {0xEE});
  gateway.send(port, {0x01});
  ASSERT_EQ(drain(std::chrono::seconds(2), 1), 1u);
  EXPECT_EQ(drain(std::chrono::milliseconds(50)), 0u) << "only the gateway's datagram was posted";
  EXPECT_EQ(sckt_counts().foreign, 1u);
}

TEST_F(ScktServerTest, ASendFailureIsReportedOnceAndTheSocketStaysUsable) {
  Peer gateway;
  const std::uint8_t h = open();
  ASSERT_EQ(connect(h, gateway.port()), 0);
  request({3, SCKT_SEND_REQ, h, 0}, Bytes(65520, 0x11));  // above the largest UDP payload
  EXPECT_EQ(last(0x2B00 | SCKT_SEND_CNF).at(2), 1);
  ASSERT_EQ(g_infos.size(), 1u);
  EXPECT_NE(g_infos[0].find("Winsock exception: Error sendind to socket"), std::string::npos) << g_infos[0];
  request({4, SCKT_SEND_REQ, h, 0, 7});
  EXPECT_EQ(last(0x2B00 | SCKT_SEND_CNF).at(2), 0);
  EXPECT_EQ(gateway.receive(), (Bytes{7}));
}

TEST_F(ScktServerTest, OpenCloseAndReceiveInALoopLeaveNothingBehind) {
  Peer gateway;
  for (int round = 0; round < 20; ++round) {
    const std::uint8_t h = open();
    ASSERT_EQ(connect(h, gateway.port()), 0);
    const std::uint16_t port = sckt_records().back()->local_port;
    arm(h);
    for (int i = 0; i < 5; ++i) gateway.send(port, Bytes(100 + i, static_cast<std::uint8_t>(i)));
    if (round % 2) drain(std::chrono::milliseconds(5));
    request({9, SCKT_CLOSE_REQ, h});
    // Datagrams posted before the close find no socket: their buffers are freed.
    drain(std::chrono::milliseconds(0));
  }
  EXPECT_TRUE(sckt_records().empty());
}

}  // namespace
