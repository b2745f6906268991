// The WDP entity in the message network of a test thread: a user double (WTP's place) opens
// handles and sends datagrams, an SMS-server double on resource 2 records what WDP sends it,
// and the two bearers are recording doubles.
#include "wap/wdp/wdp_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/objects_test_support.h"
#include "port/byte_order.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using objects_test::Probe;

constexpr std::uint8_t kUser = 106, kSmsServer = 30;

struct Received {
  std::uint8_t to;
  std::uint16_t key;
  Bytes payload;
};
std::vector<Received> g_received;
std::vector<Bytes> g_sms_datagrams;

void record(Probe* self, Object*, std::uint8_t* payload, std::uint16_t key) {
  g_received.push_back({self->cl.object_id, key, Bytes(payload, payload + ComMgr_MessageSize(payload))});
}

class WdpServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }

  void SetUp() override {
    g_received.clear();
    g_sms_datagrams.clear();
    heap_free_ = PhoneHeapBytesFree();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    for (Probe* p : {&user_, &sms_}) {
      *p = objects_test::make_probe();
      p->on_receive = record;
    }
    ComMgr_RegisterObject(&user_.cl.head, kUser, 40);
    ComMgr_RegisterObject(&sms_.cl.head, kSmsServer, WDP_SMS_SERVER_RESOURCE);
    WdpBearers b;
    b.sms_unitdata = [](WdpHandle*, MsgUnitdata* r, Object* sender) {
      g_sms_datagrams.emplace_back(r->data, r->data + r->length);
      os_mem_free(r->data);
      Object_Send0(sender, CL_RELEASE_REF);
    };
    wdp_bearers() = b;
    ASSERT_EQ(WDPServer_Initialize(0, WDP_OBJECT_ID, WDP_RESOURCE), 0);
  }
  void TearDown() override {
    deliver();
    WDPServer_Reset();
    wdp_bearers() = WdpBearers{};
    ComMgr_DeliverLocalMessages();
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block or buffer was not released";
  }
  static void deliver() {
    for (int i = 0; i < 1000 && ComMgr_DeliverLocalMessages() > 0; ++i) {
    }
  }
  void from_user(std::uint8_t* payload) {
    Object_Send(wdp_self(), CL_SEND_REQ, obj_word(&user_.cl.head), obj_word(payload), 0);
    deliver();
  }
  Bytes handle_req(std::uint8_t bearer, std::uint16_t port, std::uint8_t tid = 1) {
    MsgHandleReq r{};
    r.transaction = tid;
    r.bearer_kind = bearer;
    r.local_port = port;
    r.peer_port = 9200;
    r.address_kind = 1;
    r.address_length = 4;
    r.address[0] = 10;
    const std::size_t before = g_received.size();
    from_user(msg_pack_handle_req(WDP_HANDLE_REQ, &r));
    return g_received.size() > before ? g_received.back().payload : Bytes{};
  }
  void unitdata(std::uint8_t handle, std::uint8_t bearer_flags, bool inline_form) {
    MsgUnitdata r{};
    msg_clear_unitdata(&r);
    r.handle = handle;
    r.peer.bearer_kind = bearer_flags;
    r.length = 3;
    r.data = static_cast<std::uint8_t*>(os_mem_alloc(3));
    std::memcpy(r.data, "abc", 3);
    from_user(inline_form ? msg_pack_unitdata_inline(WDP_UNITDATA_INLINE_REQ, &r) : msg_pack_unitdata(WDP_UNITDATA_REQ, &r));
    if (inline_form) os_mem_free(r.data);
  }

  Probe user_{}, sms_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  std::size_t heap_free_ = 0;
};

TEST_F(WdpServerTest, PortsAreChosenFrom65000DownAndNumbersFrom1Up) {
  EXPECT_EQ(handle_req(WAP_BEARER_SMS, 0), (Bytes{1, WDP_HANDLE_OK_RESP, 1, WAP_BEARER_SMS, 0, 0xFD, 0xE8}));
  EXPECT_EQ(handle_req(WAP_BEARER_SMS, 0, 2), (Bytes{2, WDP_HANDLE_OK_RESP, 2, WAP_BEARER_SMS, 0, 0xFD, 0xE7}));
  // Bearer flags name one bearer: SMS first.
  EXPECT_EQ(handle_req(WAP_BEARER_SMS | WAP_BEARER_USSD, 0, 3)[3], WAP_BEARER_SMS);
}

TEST_F(WdpServerTest, APortIsOpenOncePerBearer) {
  WdpHandle* csd = wdp_handle_alloc(WAP_BEARER_CSD, 9200);
  ASSERT_NE(csd, nullptr);
  EXPECT_EQ(csd->number, 1);
  const Bytes ok = handle_req(WAP_BEARER_SMS, 9200);
  EXPECT_EQ(ok, (Bytes{1, WDP_HANDLE_OK_RESP, 2, WAP_BEARER_SMS, 0, 0x23, 0xF0}));
  EXPECT_EQ(handle_req(WAP_BEARER_SMS, 9200, 4), (Bytes{4, WDP_HANDLE_FAIL_RESP, WAP_BEARER_SMS, 2, 1, 0x23, 0xF0}));
  EXPECT_EQ(wdp_handles().size(), 2u);
  // A chosen port avoids every bearer's ports.
  WdpHandle* top = wdp_handle_alloc(WAP_BEARER_CSD, 65000);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(load_be16(handle_req(WAP_BEARER_SMS, 0, 5).data() + 5), 64999);
}

TEST_F(WdpServerTest, DatagramsAreRoutedByBearer) {
  handle_req(WAP_BEARER_SMS, 9200);
  g_received.clear();
  unitdata(1, 0, false);
  unitdata(0, WAP_BEARER_SMS, true);
  EXPECT_EQ(g_sms_datagrams.size(), 2u);
  // USSD datagrams are not served: the inline form is dropped, the pointer form refused.
  unitdata(0, WAP_BEARER_USSD, true);
  EXPECT_TRUE(g_received.empty());
  unitdata(0, WAP_BEARER_USSD, false);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].payload, (Bytes{0, WDP_UNITDATA_FAIL_RESP, 0, WDP_CAUSE_NOT_SERVED}));
  // An unknown handle: the same.
  g_received.clear();
  unitdata(9, 0, true);
  EXPECT_TRUE(g_received.empty());
  unitdata(9, 0, false);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].payload, (Bytes{0, WDP_UNITDATA_FAIL_RESP, 9, WDP_CAUSE_NOT_SERVED}));
  EXPECT_EQ(g_sms_datagrams.size(), 2u);
}

TEST_F(WdpServerTest, ReleaseSuspendResumeAndParameters) {
  handle_req(WAP_BEARER_SMS, 9200);
  g_received.clear();
  MsgShort unknown{3, 7, 0, 0};
  from_user(msg_pack_short(WDP_HANDLE_RELEASE_REQ, &unknown));
  EXPECT_TRUE(g_received.empty()) << "no handle 7: no answer";

  // The mode byte (2) as a peer that sets it would send it.
  from_user(objects_test::message({0, WDP_SUSPEND_REQ, 1, 2}));
  MsgByte resume{0, 1};
  from_user(msg_pack_byte(WDP_RESUME_REQ, &resume));
  ASSERT_EQ(g_received.size(), 3u);
  EXPECT_EQ(g_received[0].key, 0x2610);
  EXPECT_EQ(g_received[1].to, kSmsServer) << "the SMS server hears of the resume first";
  EXPECT_EQ(g_received[1].payload, (Bytes{0, WDP_SMS_RESUME_ID}));
  EXPECT_EQ(g_received[2].key, 0x2612);
  EXPECT_EQ(g_received[2].payload, (Bytes{0, WDP_RESUME_REQ_RESP, WAP_BEARER_SMS, 1, 0}));

  MsgParamSetReq p{};
  p.handle = 1;
  p.param = MSG_PARAM_PEER_ADDRESS;
  p.value = 9203;
  p.address[0] = 0x7F;
  from_user(msg_pack_param_set_req(WDP_PARAM_SET_REQ, &p));
  EXPECT_EQ(wdp_handle_by_number(1)->remote_port, 9203);
  EXPECT_EQ(g_received.back().key, 0x2618);

  g_received.clear();
  MsgShort rel{5, 1, 0x23, 0xF0};
  from_user(msg_pack_short(WDP_HANDLE_RELEASE_REQ, &rel));
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].payload, (Bytes{5, WDP_HANDLE_RELEASE_RESP, 1, 0x23, 0xF0}));
  EXPECT_TRUE(wdp_handles().empty());
}

TEST_F(WdpServerTest, WithoutACircuitDataBearerAHandleIsRefused) {
  EXPECT_EQ(handle_req(WAP_BEARER_CSD, 0), (Bytes{1, WDP_HANDLE_FAIL_RESP, WAP_BEARER_CSD, WDP_CAUSE_LINK_LOST, 1, 0, 0}));
  EXPECT_TRUE(wdp_handles().empty());
}

}  // namespace
