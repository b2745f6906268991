// The connection-oriented session against a scripted WTP peer: a double on resource 40 grants
// the handle and takes every invoke; the test answers with results, invokes and aborts as the
// gateway would, and reads what the layer sends down and up.
#include "wap/wsp/wsp_co.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/objects_test_support.h"
#include "wap/wsp/wsp_browser.h"
#include "wap/wsp/wsp_pdu.h"
#include "wap/wsp/wsp_server.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using objects_test::Probe;

// One message as a probe got it. payload is a byte copy, so a test can index it long after
// delivery; data is filled for key 0x2881 alone and the two abort fields for key 0x2888, and for
// other keys they stay empty or zero.
struct Received {
  std::uint8_t to;
  std::uint16_t key;
  Bytes payload;
  Bytes data;  // an invoke's PDU
  std::uint16_t abort_ref = 0;
  std::uint8_t abort_reason = 0;
};
// A function static, because record() is a free function without access to the fixture. It
// outlives a single test, so SetUp has to clear it.
std::vector<Received>& received() {
  static std::vector<Received> r;
  return r;
}
constexpr std::uint8_t kBrowser = 70, kPush = 72, kWtp = 106, kHandle = 9;

// Runs for each message delivered to one of the three probes. The raw bytes are copied first; the
// unpacking after that reads out fields the tests compare and releases what a message carries
// beyond its own bytes.
void record(Probe* self, Object*, std::uint8_t* payload, std::uint16_t key) {
  Received r{self->cl.object_id, key, Bytes(payload, payload + ComMgr_MessageSize(payload)), {}, 0, 0};
  if (key == 0x2907) {
    // Unpacked just to be freed: the tests look at the raw payload, but what the response holds
    // would otherwise stay allocated and fail the heap check in TearDown.
    WSPHttpResp resp{};
    if (WSPHttpResp::UNPACK(payload, &resp)) WSPHttpResp::FREE(&resp);
  }
  if (key == 0x2888) {
    MsgAbortReq a{};
    if (msg_unpack_abort_req(payload, &a)) {
      r.abort_ref = a.tr_ref;
      r.abort_reason = a.reason;
    }
  }
  if (key == 0x2881) {
    MsgInvoke in{};
    if (msg_unpack_invoke(payload, &in)) {
      // The unpacked data is a separate heap block that belongs to the receiver, so it is copied
      // into the vector and then freed here.
      r.data.assign(in.data, in.data + in.length);
      os_mem_free(in.data);
    }
  }
  received().push_back(std::move(r));
}

// Global so that the captureless bearer_load hook can read it. SetUp rebuilds it, which keeps a
// change in one test from reaching the next.
WspBearerSettings g_bearer;

class WspCoTest : public ::testing::Test {
 public:
  // One heap serves the whole suite, so the free byte counts taken in SetUp and TearDown refer to
  // the same heap.
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }

  // Also called by hand from the table tests, once per row, and so must bring the fixture back to
  // a fresh state without relying on a newly constructed object.
  void SetUp() override {
    received().clear();
    g_bearer = WspBearerSettings{};
    g_bearer.type = 1;
    std::strcpy(g_bearer.address, "10.1.2.3");
    g_bearer.address_format = 1;
    WspBrowserServices b;
    b.session_mode_get = [] { return 1; };
    b.security_get = [] { return 0; };
    b.bearer_changed = [](std::uint8_t, std::uint8_t* opened, std::uint8_t* changed) {
      *opened = 1;
      *changed = 0;
      return 0;
    };
    b.bearer_load = [](WspBearerSettings* out) {
      *out = g_bearer;
      return 0;
    };
    wsp_browser() = b;
    wsp_protocol_machines() = WspProtocolMachines{};
    // The order matters: the machine table is emptied, the install fills in both machine and
    // loader, and the loader is taken out afterwards. Clearing co_load before the install would be
    // undone by it.
    wsp_co_install();
    wsp_protocol_machines().co_load = nullptr;  // no persistent memory here
    // The baseline for the leak check. It is read before the registry and the server are set up,
    // so whatever they allocate has to be given back by the end of TearDown.
    heap_free_ = PhoneHeapBytesFree();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    objects_test::CaptureRouter::release_all();
    // The probes are members and survive from one table row to the next, so each is rebuilt before
    // it is registered again.
    for (Probe* p : {&browser_, &push_, &wtp_}) {
      *p = objects_test::make_probe();
      p->on_receive = record;
    }
    // Browser and push application share resource 0x50 and differ by object id; that id is what
    // record() stores in Received::to.
    ComMgr_RegisterObject(&browser_.cl.head, kBrowser, 0x50);
    ComMgr_RegisterObject(&push_.cl.head, kPush, 0x50);
    ComMgr_RegisterObject(&wtp_.cl.head, kWtp, WTP_RESOURCE);
    ASSERT_EQ(WSPServer_Initialize(0, WSP_OBJECT_ID, WSP_RESOURCE), 0);
  }
  // Pending messages are delivered first, then the server is reset, and a second delivery takes
  // what the reset itself sent. The heap is compared last, after captured messages and the
  // registry are gone; an earlier comparison would count blocks still in use.
  void TearDown() override {
    deliver();
    WSPServer_Reset();
    ComMgr_DeliverLocalMessages();
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    wsp_browser() = WspBrowserServices{};
    wsp_protocol_machines() = WspProtocolMachines{};
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block, buffer or reference was not released";
  }
  // Handling a message can send further ones, so delivery repeats until a round delivers nothing.
  // The limit of 1000 rounds keeps two objects that answer each other endlessly from hanging the
  // test.
  static void deliver() {
    for (int i = 0; i < 1000 && ComMgr_DeliverLocalMessages() > 0; ++i) {
    }
  }
  Object* wsp() { return &wsp_server()->cl.head; }
  // Sends as an upper layer user and delivers at once, so the layer's reactions are already in
  // received() on return.
  void from_browser(Probe* who, std::uint8_t* payload) {
    Object_Send(wsp(), CL_SEND_REQ, obj_word(&who->cl.head), obj_word(payload), 0);
    deliver();
  }
  // The counterpart from below: CL_SEND_RESP marks the message as coming up from WTP.
  void from_wtp(std::uint8_t* payload) {
    Object_Send(wsp(), CL_SEND_RESP, obj_word(&wtp_.cl.head), obj_word(payload), 0);
    deliver();
  }
  // The pointers lead into the received() vector. They hold until the next message is recorded,
  // since a push_back may move the elements; take values out before sending anything more.
  std::vector<const Received*> sent(std::uint8_t to, std::uint16_t key) {
    std::vector<const Received*> out;
    for (const Received& r : received())
      if (r.to == to && r.key == key) out.push_back(&r);
    return out;
  }
  // Looks at the first session in the server's list and gives null when there is none or it is not
  // connection-oriented. methods() and pushes() do not check for null, so they need a live
  // session.
  tWSP_COSession* co() {
    auto* s = reinterpret_cast<tWSP_Session*>(wsp_server()->sessions.first);
    return s && s->mode == WSP_MODE_CO ? wsp_co(s) : nullptr;
  }
  std::size_t methods() {
    std::size_t n = 0;
    for (tWSP_Node* x = co()->methods.first; x; x = x->next) ++n;
    return n;
  }
  std::size_t pushes() {
    std::size_t n = 0;
    for (tWSP_Node* x = co()->pushes.first; x; x = x->next) ++n;
    return n;
  }
  // The session asks for its handle; the double grants it and takes the Connect invoke.
  // Answers the WTP id given to the Connect.
  std::uint16_t start() {
    WSPInitReq r{};
    r.length = 2;
    r.data = static_cast<std::uint8_t*>(os_mem_alloc(2));
    r.data[0] = 0x81;
    r.data[1] = 0xEA;
    from_browser(&browser_, WSPInitReq::PACK(WSP_INIT_REQ, &r));
    const auto reqs = sent(kWtp, 0x2801);
    // EXPECT and an explicit return, because the ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(reqs.size(), 1u);
    if (reqs.empty()) return 0;
    // The first payload byte of the request is echoed, so the grant answers that very request.
    // kHandle is the handle later indications must carry.
    MsgWtpHandleResp ok{reqs[0]->payload[0], kHandle, 8, 0, 49998};
    from_wtp(msg_pack_wtp_handle_resp(WTP_HANDLE_OK_RESP, &ok));
    return accept_invoke();
  }
  // WTP's answer to the latest invoke: its WTP id is the WSP transaction id.
  std::uint16_t accept_invoke() {
    const auto inv = sent(kWtp, 0x2881);
    // A transaction id is one byte here, so 0xFFFF cannot be mistaken for a real one.
    if (inv.empty()) return 0xFFFF;
    const std::uint8_t tid = inv.back()->payload[0];
    // The same number fills two roles: first the transaction being answered, last the WTP id
    // assigned to it. Tests can therefore pass the returned value straight to result() or
    // abort_from_peer().
    MsgHandleTid r{tid, kHandle, tid};
    from_wtp(msg_pack_handle_tid(WTP_INVOKE_REQ_RESP, &r));
    return tid;
  }
  void result(std::uint16_t wtp_tid, const Bytes& pdu) {
    MsgTrInd r{};
    r.handle = kHandle;
    r.tr_ref = wtp_tid;
    r.flags = 2;
    r.length = static_cast<std::uint32_t>(pdu.size());
    // An empty PDU still gets a one-byte block, so data is a real pointer while length stays 0.
    // The test does not free the block after sending; the heap check in TearDown shows whether the
    // receiving side did.
    r.data = static_cast<std::uint8_t*>(os_mem_alloc(pdu.empty() ? 1 : pdu.size()));
    if (!pdu.empty()) std::memcpy(r.data, pdu.data(), pdu.size());
    from_wtp(msg_pack_result_ind(WTP_RESULT_IND_CONS, &r));
  }
  // A transaction begun by the gateway. cls is the WTP class, carried in flags: the tests use 0
  // for Disconnect and Push and 1 for a confirmed push.
  void invoke_from_peer(std::uint16_t ref, std::uint8_t cls, const Bytes& pdu) {
    MsgTrInd r{};
    r.handle = kHandle;
    r.tr_ref = ref;
    r.flags = cls;
    r.length = static_cast<std::uint32_t>(pdu.size());
    r.data = static_cast<std::uint8_t*>(os_mem_alloc(pdu.empty() ? 1 : pdu.size()));
    if (!pdu.empty()) std::memcpy(r.data, pdu.data(), pdu.size());
    from_wtp(msg_pack_tr_ind(WTP_INVOKE_IND_CONS, &r));
  }
  void abort_from_peer(std::uint16_t ref, std::uint8_t type, std::uint8_t reason) {
    MsgAbortInd a{0, kHandle, ref, type, reason};
    from_wtp(msg_pack_abort_ind(WTP_ABORT_IND_IND, &a));
  }
  // number is the browser's own transaction number, separate from the WTP id that accept_invoke()
  // returns. The URI is four bytes with no terminator; its length travels beside it.
  void get(std::uint8_t number) {
    WSPHttpReq r{};
    r.transaction = number;
    r.uri_length = 4;
    r.uri = static_cast<std::uint8_t*>(os_mem_alloc(4));
    std::memcpy(r.uri, "/a.w", 4);
    from_browser(&browser_, WSPHttpReq::PACK(WSP_HTTP_GET_REQ, &r));
  }
  // The WTP abort requests sent down, as (WTP id, reason).
  std::vector<std::pair<std::uint16_t, std::uint8_t>> aborts() {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> out;
    for (const Received* r : sent(kWtp, 0x2888)) out.emplace_back(r->abort_ref, r->abort_reason);
    return out;
  }
  // Builds type, session id, capability length, header length, then the two blocks.
  // connect_reply(7, {0x02, 0x80, 0x00}) gives the type octet followed by 07 03 00 02 80 00.
  static Bytes connect_reply(std::uint32_t id, const Bytes& caps, const Bytes& headers = {}) {
    Bytes p{WSP_PDU_CONNECT_REPLY};
    p.push_back(static_cast<std::uint8_t>(id));  // ids below 128
    // Both lengths are written as a single uintvar octet, so each block must stay below 128 bytes
    // as well.
    p.push_back(static_cast<std::uint8_t>(caps.size()));
    p.push_back(static_cast<std::uint8_t>(headers.size()));
    p.insert(p.end(), caps.begin(), caps.end());
    p.insert(p.end(), headers.begin(), headers.end());
    return p;
  }

  Probe browser_{}, push_{}, wtp_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  std::size_t heap_free_ = 0;
};

// What the gateway answers the Connect with, and where the session ends.
struct ConnectCase {
  const char* name;
  Bytes reply;
  bool connected;
  // In the rows that do not connect these are 1400, the values in force before any negotiation.
  std::uint32_t client_sdu, server_sdu;
  std::uint8_t options, mop;
  // An int, so that -1 lies outside the range of a reason octet.
  int abort_reason;  // -1: the result is acknowledged, no abort
};

TEST_F(WspCoTest, TheConnectResultSetsTheSessionAsTheTableSays) {
  // A capability is a length, an identifier and a value, the length covering the last two: 03 80
  // 87 68 is three octets, identifier 0x80, value 7 * 128 + 0x68 = 1000. In the row with length 9
  // just two octets follow, so the proposal of 100000 stands. The Redirect row must stay last,
  // because the check after the loop reads the messages it leaves behind.
  const std::vector<ConnectCase> cases = {
      {"no capabilities: the client's proposal stands", connect_reply(7, {}), true, 100000, 100000, 0x40, 1, -1},
      {"Client-SDU-Size 0: the handset's own limit, never unbounded", connect_reply(7, {0x02, 0x80, 0x00}), true,
       WSP_CLIENT_SDU_OWN_LIMIT, 100000, 0x40, 1, -1},
      {"Protocol Options 0xFF keeps 0xF0", connect_reply(7, {0x02, 0x82, 0xFF}), true, 100000, 100000, 0xF0, 1, -1},
      {"two Client-SDU-Size: the first counts", connect_reply(7, {0x03, 0x80, 0x87, 0x68, 0x02, 0x80, 0x10}), true,
       1000, 100000, 0x40, 1, -1},
      {"Push-MOR and Server-SDU-Size", connect_reply(7, {0x02, 0x84, 0x03, 0x03, 0x81, 0x87, 0x68}), true, 100000,
       1000, 0x40, 3, -1},
      {"a capability length past the list: the rest is not read", connect_reply(7, {0x09, 0x80, 0x10}), true, 100000,
       100000, 0x40, 1, -1},
      {"a six-octet uintvar length", connect_reply(7, {0x81, 0x81, 0x81, 0x81, 0x81, 0x01, 0x80}), true, 100000,
       100000, 0x40, 1, -1},
      {"a ConnectReply whose lengths run past its end", Bytes{0x02, 0x07, 0x20, 0x00}, false, 1400, 1400, 0, 1, 0xE0},
      {"a Get PDU instead: protocol error", Bytes{0x40, 0x01, 0x41}, false, 1400, 1400, 0, 1, 0xE0},
      {"a Redirect: the session manager follows it", Bytes{0x03, 0x00, 0x04, 10, 1, 2, 4}, false, 1400, 1400, 0, 1,
       -1},
  };
  for (const ConnectCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the SetUp of the framework or of the previous row, which also runs the leak check for
    // each row. The framework's own TearDown closes the last one.
    TearDown();
    SetUp();
    const std::uint16_t connect = start();
    ASSERT_EQ(sent(kWtp, 0x2881).size(), 1u);
    // A reference into received(), so it is used up before result() below records more messages.
    const Bytes& pdu = sent(kWtp, 0x2881)[0]->data;
    // Four leading octets plus the 13 of capabilities; the ranges compared next would otherwise
    // run past the end.
    ASSERT_GE(pdu.size(), 17u);
    EXPECT_EQ(Bytes(pdu.begin(), pdu.begin() + 4), (Bytes{0x01, 0x10, 0x0D, 0x02})) << "Connect, 13 octets of capabilities";
    EXPECT_EQ(Bytes(pdu.begin() + 4, pdu.begin() + 17), Bytes(wsp_client_caps, wsp_client_caps + 13));
    result(connect, c.reply);
    ASSERT_NE(co(), nullptr);
    // Compares two truth values: a row that fails to connect may end in whichever other state.
    EXPECT_EQ(co()->protocol_state == WSP_CO_CONNECTED, c.connected);
    EXPECT_EQ(co()->client_sdu_size, c.client_sdu);
    EXPECT_EQ(co()->server_sdu_size, c.server_sdu);
    EXPECT_EQ(co()->protocol_options, c.options);
    EXPECT_EQ(co()->mop, c.mop);
    if (c.abort_reason < 0) {
      EXPECT_EQ(sent(kWtp, 0x2895).size(), 1u) << "the result is acknowledged";
      EXPECT_TRUE(aborts().empty());
    } else {
      ASSERT_EQ(aborts().size(), 1u);
      EXPECT_EQ(aborts()[0].second, c.abort_reason);
    }
    if (c.connected) {
      EXPECT_EQ(co()->session_id, 7u);
    }
  }
  // After the Redirect, the session manager points the handle at the new address.
  const auto param = sent(kWtp, 0x2817);
  ASSERT_EQ(param.size(), 1u) << "a parameter-set request for the redirect";
}

// Events after the session is connected (MOP 1, push and confirmed push negotiated).
TEST_F(WspCoTest, EventsOfAConnectedSessionEndAsTheTableSays) {
  struct Case {
    const char* name;
    // Both steps receive the fixture as a parameter, since the table is built once and the lambdas
    // capture nothing. A failing ASSERT inside one leaves that lambda alone, and the loop goes on.
    std::function<void(WspCoTest&)> act;
    std::function<void(WspCoTest&)> check;
  };
  // Protocol Options 0xC0 is confirmed push 0x80 plus push 0x40. No Push-MOR is sent, so the limit
  // remains 1.
  const Bytes caps{0x02, 0x82, 0xC0};
  const std::vector<Case> cases = {
      {"a Get's Reply reaches the browser and is acknowledged",
       [](WspCoTest& t) {
         t.get(3);
         const std::uint16_t id = t.accept_invoke();
         // A Reply with status 0x20, one octet of headers (0x94) and the body "hi", six octets in
         // total.
         t.result(id, Bytes{0x04, 0x20, 0x01, 0x94, 'h', 'i'});
       },
       [](WspCoTest& t) {
         ASSERT_EQ(t.sent(kBrowser, 0x2907).size(), 1u);
         EXPECT_EQ(t.sent(kWtp, 0x2895).size(), 1u) << "the Get's result is acknowledged";
         EXPECT_EQ(t.methods(), 0u);
       }},
      {"a result above the client SDU size: 0xE6 to both sides",
       [](WspCoTest& t) {
         // Set directly in the session after negotiation: the six-octet Reply is then two over the
         // limit.
         t.co()->client_sdu_size = 4;
         t.get(3);
         t.result(t.accept_invoke(), Bytes{0x04, 0x20, 0x01, 0x94, 'h', 'i'});
       },
       [](WspCoTest& t) {
         ASSERT_EQ(t.aborts().size(), 1u);
         EXPECT_EQ(t.aborts()[0].second, 0xE6);
         ASSERT_EQ(t.sent(kBrowser, 0x2918).size(), 1u);
         // Octet 2 of this message to the browser holds the abort reason.
         EXPECT_EQ(t.sent(kBrowser, 0x2918)[0]->payload[2], 0xE6);
         EXPECT_EQ(t.methods(), 0u);
       }},
      {"WTP stopped reassembling at the handset's limit: 0xE6 to the browser",
       [](WspCoTest& t) {
         t.get(3);
         t.abort_from_peer(t.accept_invoke(), 1, 9);
       },
       [](WspCoTest& t) {
         ASSERT_EQ(t.sent(kBrowser, 0x2918).size(), 1u);
         EXPECT_EQ(t.sent(kBrowser, 0x2918)[0]->payload[2], 0xE6);
         EXPECT_EQ(t.methods(), 0u);
         // The abort ends the one method and leaves the session connected.
         EXPECT_EQ(t.co()->protocol_state, WSP_CO_CONNECTED);
       }},
      {"a Reply whose lengths run past its end: 0xE0",
       [](WspCoTest& t) {
         t.get(3);
         // The header length 0x40 announces 64 octets and none follow.
         t.result(t.accept_invoke(), Bytes{0x04, 0x20, 0x40});
       },
       [](WspCoTest& t) {
         ASSERT_EQ(t.aborts().size(), 1u);
         EXPECT_EQ(t.aborts()[0].second, 0xE0);
         EXPECT_EQ(t.methods(), 0u);
       }},
      {"TR abort type 4 reason 0xE1 resets the session, the method aborted with 0xE1",
       [](WspCoTest& t) {
         t.get(3);
         // The abort names the Get's transaction, not the Connect's, and still takes the whole
         // session down because of its type and reason.
         t.abort_from_peer(t.accept_invoke(), 4, 0xE1);
       },
       [](WspCoTest& t) {
         ASSERT_EQ(t.sent(kBrowser, 0x2918).size(), 1u);
         EXPECT_EQ(t.sent(kBrowser, 0x2918)[0]->payload[2], 0xE1);
         ASSERT_NE(t.co(), nullptr);
         EXPECT_NE(t.co()->protocol_state, WSP_CO_CONNECTED);
         EXPECT_EQ(t.sent(kWtp, 0x2804).size(), 1u) << "the handle is released";
       }},
      {"a Disconnect for another session id is ignored",
       [](WspCoTest& t) { t.invoke_from_peer(0x8001, 0, Bytes{0x05, 0x08}); },
       [](WspCoTest& t) {
         // The PDU named session 8, while the ConnectReply had given this one 7.
         EXPECT_EQ(t.co()->protocol_state, WSP_CO_CONNECTED);
         EXPECT_TRUE(t.sent(kWtp, 0x2804).empty());
       }},
      {"a Disconnect for this session ends it",
       [](WspCoTest& t) { t.invoke_from_peer(0x8001, 0, Bytes{0x05, 0x07}); },
       [](WspCoTest& t) { EXPECT_EQ(t.sent(kWtp, 0x2804).size(), 1u) << "the handle is released"; }},
      {"MOP 1: a second confirmed push is refused with 0xE7 and never reaches the push application",
       [](WspCoTest& t) {
         // Nobody answers the first push, so it is still outstanding when the second arrives.
         t.invoke_from_peer(0x8001, 1, Bytes{0x07, 0x01, 0x94, 'a'});
         t.invoke_from_peer(0x8002, 1, Bytes{0x07, 0x01, 0x94, 'b'});
       },
       [](WspCoTest& t) {
         ASSERT_EQ(t.aborts().size(), 1u);
         // The abort must carry the reference of the second push; 0x8001 would kill the accepted
         // one.
         EXPECT_EQ(t.aborts()[0], (std::pair<std::uint16_t, std::uint8_t>{0x8002, 0xE7}));
         EXPECT_EQ(t.pushes(), 1u);
         EXPECT_EQ(t.co()->outstanding_pushes, 1u);
       }},
      {"a Push while 0x40 was not negotiated is ignored",
       [](WspCoTest& t) {
         // Leaves confirmed push on and removes 0x40, the bit that allows a plain Push.
         t.co()->protocol_options = 0x80;
         t.invoke_from_peer(0x8001, 0, Bytes{0x06, 0x01, 0x94, 'a'});
       },
       [](WspCoTest& t) {
         EXPECT_TRUE(t.aborts().empty());
         EXPECT_EQ(t.co()->protocol_state, WSP_CO_CONNECTED);
       }},
      {"an invoke above the client SDU size is aborted with 0xE6",
       [](WspCoTest& t) {
         t.co()->client_sdu_size = 2;
         t.invoke_from_peer(0x8001, 1, Bytes{0x07, 0x01, 0x94, 'a'});
       },
       [](WspCoTest& t) {
         ASSERT_EQ(t.aborts().size(), 1u);
         EXPECT_EQ(t.aborts()[0].second, 0xE6);
         EXPECT_EQ(t.pushes(), 0u);
       }},
      {"the browser's abort: 0xE8 to the gateway, 0xEA to the browser",
       [](WspCoTest& t) {
         t.get(3);
         t.accept_invoke();
         // The browser names the Get by its own number, the 3 given to get().
         WSPHttpAbortReq r{3};
         t.from_browser(&t.browser_, WSPHttpAbortReq::PACK(WSP_HTTP_ABORT_REQ, &r));
       },
       [](WspCoTest& t) {
         ASSERT_EQ(t.aborts().size(), 1u);
         EXPECT_EQ(t.aborts()[0].second, 0xE8);
         ASSERT_EQ(t.sent(kBrowser, 0x2918).size(), 1u);
         EXPECT_EQ(t.sent(kBrowser, 0x2918)[0]->payload[2], 0xEA);
         EXPECT_EQ(t.methods(), 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::uint16_t connect = start();
    result(connect, connect_reply(7, caps));
    ASSERT_EQ(co()->protocol_state, WSP_CO_CONNECTED);
    ASSERT_EQ(co()->protocol_options, 0xC0);
    // Checked before the clear below, which would remove the answer.
    ASSERT_EQ(sent(kBrowser, 0x2902).size(), 1u) << "the initialization is answered";
    // Drops the traffic of the connection phase, so the counts in check() cover the event alone.
    // Without it the first row would find two acknowledgements, the Connect's and the Get's.
    received().clear();
    c.act(*this);
    c.check(*this);
  }
}

}  // namespace
