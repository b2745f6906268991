// The connectionless machine in the message network of a test thread: the browser double
// opens a session and sends requests, a WTP double grants the handle, records the PDUs that
// go down and hands datagrams up as the gateway's answers.
#include "wap/wsp/wsp_cl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/objects_test_support.h"
#include "port/byte_order.h"
#include "wap/wsp/wsp_browser.h"
#include "wap/wsp/wsp_hdr.h"
#include "wap/wsp/wsp_server.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using objects_test::Probe;

// The doubles register under kBrowser and kWtp, and keys() filters the log by the receiving id.
// kHandle is what the WTP double grants, so datagrams and errors sent up by a test must carry it
// to reach the open session.
constexpr std::uint8_t kBrowser = 70, kWtp = 106, kHandle = 3;

// Flat copy of one message, made while the payload is at hand so that a test can compare it after
// delivery has finished. Status, headers and body stay zero or empty for keys that record() does
// not unpack.
struct Received {
  std::uint8_t to;
  std::uint16_t key;
  std::uint8_t transaction;
  std::uint8_t byte2;
  std::uint8_t status;
  Bytes headers, body;  // WSPHttpResp; the PDU of a WTP_UNITDATA_REQ in body
};
std::vector<Received> g_received;
// record() and from_wtp() are plain functions without access to the fixture, so SetUp leaves the
// current test's WTP double here.
Probe* g_wtp = nullptr;

// Sends to the server in the name of the WTP double. Within record() the running deliver() loop
// picks the message up; a caller outside a delivery has to run deliver() itself, as datagram()
// does.
void from_wtp(std::uint8_t* payload) {
  Object_Send(&wsp_server()->cl.head, CL_SEND_RESP, obj_word(&g_wtp->cl.head), obj_word(payload), 0);
}

// Receiver of both doubles. It logs what arrives and, for a handle request or a handle release,
// also plays WTP by sending the answer the session waits for; without the grant no request would
// get as far as a PDU.
void record(Probe* self, Object*, std::uint8_t* p, std::uint16_t key) {
  Received r{self->cl.object_id, key, p[0], ComMgr_MessageSize(p) > 2 ? p[2] : std::uint8_t{0}, 0, {}, {}};
  if (key == 0x2907 || key == 0x2909) {
    WSPHttpResp resp{};
    WSPHttpResp::UNPACK(p, &resp);
    r.status = resp.status;
    if (resp.headers) r.headers.assign(resp.headers, resp.headers + resp.header_length);
    if (resp.body) r.body.assign(resp.body, resp.body + resp.body_length);
    // The unpacked response owns its header and body blocks. They are freed once copied, or the
    // heap comparison in TearDown would fail; the unitdata branch frees u.data for the same
    // reason.
    WSPHttpResp::FREE(&resp);
  } else if (key == 0x2807) {
    MsgUnitdata u{};
    msg_unpack_unitdata(p, &u);
    r.body.assign(u.data, u.data + u.length);
    os_mem_free(u.data);
  } else if (key == 0x2801) {
    MsgWtpHandleResp ok{p[0], kHandle, WAP_BEARER_CSD, 0, 49998};
    from_wtp(msg_pack_wtp_handle_resp(WTP_HANDLE_OK_RESP, &ok));
  } else if (key == 0x2804) {
    MsgHandleTid done{0, p[2], load_be16(p + 3)};
    from_wtp(msg_pack_handle_tid(WTP_HANDLE_RELEASE_RESP, &done));
  }
  g_received.push_back(std::move(r));
}

const Bytes kStaticHeaders = {0x80, 0x94, 0xA9, 'Z', '7', 0x00};  // Accept WMLC, User-Agent

// Gives each test a freshly initialised server with the browser and WTP doubles around it. The
// phone heap is shared by the suite, so leaks are found per test by comparing the free bytes
// before SetUp's work with those after TearDown's.
class WspClTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }

  void SetUp() override {
    g_received.clear();
    WspBrowserServices b;
    b.session_mode_get = [] { return 0; };
    b.security_get = [] { return 0; };
    b.bearer_changed = [](std::uint8_t, std::uint8_t* opened, std::uint8_t* changed) {
      *opened = 1;
      *changed = 0;
      return 0;
    };
    b.bearer_load = [](WspBearerSettings* out) {
      *out = WspBearerSettings{};
      out->type = WSP_BEARER_TYPE_CSD;
      std::strcpy(out->address, "10.1.2.3");
      out->address_format = 1;
      return 0;
    };
    wsp_browser() = b;
    wsp_protocol_machines() = WspProtocolMachines{};
    wsp_cl_counts_reset();
    // The baseline is taken before the router, the registry and the server exist, so whatever they
    // allocate has to be gone again by the end of TearDown.
    heap_free_ = PhoneHeapBytesFree();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    for (Probe* p : {&browser_, &wtp_}) {
      *p = objects_test::make_probe();
      p->on_receive = record;
    }
    g_wtp = &wtp_;
    ComMgr_RegisterObject(&browser_.cl.head, kBrowser, 0x50);
    ComMgr_RegisterObject(&wtp_.cl.head, kWtp, WTP_RESOURCE);
    ASSERT_EQ(WSPServer_Initialize(0, WSP_OBJECT_ID, WSP_RESOURCE), 0);
    WSPInitReq r{};
    r.length = static_cast<std::uint16_t>(kStaticHeaders.size());
    r.data = static_cast<std::uint8_t*>(os_mem_alloc(r.length));
    std::memcpy(r.data, kStaticHeaders.data(), r.length);
    send(WSPInitReq::PACK(WSP_INIT_REQ, &r));
    ASSERT_EQ(keys(kBrowser), (std::vector<std::uint16_t>{0x2902}));
    g_received.clear();
  }
  // The order matters: pending messages run first, then the server is reset, then the messages
  // caused by that reset are delivered while the registry still exists. The heap is compared last,
  // when nothing should hold a block.
  void TearDown() override {
    deliver();
    WSPServer_Reset();
    ComMgr_DeliverLocalMessages();
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    wsp_browser() = WspBrowserServices{};
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block, buffer or reference was not released";
  }
  // Handling one message can queue further ones, so rounds repeat until one delivers nothing. The
  // bound of 1000 keeps two objects that answer each other endlessly from hanging the test.
  static void deliver() {
    for (int i = 0; i < 1000 && ComMgr_DeliverLocalMessages() > 0; ++i) {
    }
  }
  void send(std::uint8_t* payload) {
    Object_Send(&wsp_server()->cl.head, CL_SEND_REQ, obj_word(&browser_.cl.head), obj_word(payload), 0);
    deliver();
  }
  static std::uint8_t* copy(const Bytes& b) {
    if (b.empty()) return nullptr;
    auto* p = static_cast<std::uint8_t*>(os_mem_alloc(b.size()));
    std::memcpy(p, b.data(), b.size());
    return p;
  }
  // The number is the browser's own request number, not the transaction id on the wire. In the
  // reply test request 7 goes out with id 1, and the gateway's answer has to name 1.
  void get(std::uint8_t number, const std::string& uri, const Bytes& headers = {}) {
    WSPHttpReq r{};
    r.transaction = number;
    r.uri_length = static_cast<std::uint16_t>(uri.size());
    r.uri = copy(Bytes(uri.begin(), uri.end()));
    r.header_length = static_cast<std::uint16_t>(headers.size());
    r.headers = copy(headers);
    send(WSPHttpReq::PACK(WSP_HTTP_GET_REQ, &r));
  }
  // A datagram from the gateway, as WTP hands it up.
  void datagram(const Bytes& pdu, const std::uint8_t* from = nullptr) {
    MsgUnitdataInd u{};
    u.handle = kHandle;
    u.length = static_cast<std::uint16_t>(pdu.size());
    // An empty PDU still gets a one-octet block while its length stays 0, so the data pointer is
    // not null even then.
    u.data = copy(pdu.empty() ? Bytes{0} : pdu);
    if (from) {
      u.address_present = 1;
      u.peer.bearer_kind = WAP_BEARER_CSD;
      u.peer.address_kind = 1;
      u.peer.address_length = 4;
      std::memcpy(u.peer.address, from, 4);
    }
    from_wtp(msg_pack_unitdata_ind(WTP_UNITDATA_IND, &u));
    deliver();
  }
  static std::vector<std::uint16_t> keys(std::uint8_t to) {
    std::vector<std::uint16_t> k;
    for (const Received& r : g_received)
      if (r.to == to) k.push_back(r.key);
    return k;
  }
  static std::vector<Received> with(std::uint16_t key) {
    std::vector<Received> out;
    for (const Received& r : g_received)
      if (r.key == key) out.push_back(r);
    return out;
  }
  static Bytes pdu(std::uint8_t tid, std::uint8_t type, const std::string& uri, const Bytes& headers) {
    Bytes b = {tid, type, static_cast<std::uint8_t>(uri.size())};
    b.insert(b.end(), uri.begin(), uri.end());
    b.insert(b.end(), headers.begin(), headers.end());
    return b;
  }

  Probe browser_{}, wtp_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  std::size_t heap_free_ = 0;
};

TEST_F(WspClTest, RequestsCarryTheStaticHeadersMergedWithTheirOwn) {
  get(1, "http://a/b");
  get(2, "http://a/c", {0xA9, 'M', 'e', 0x00, 0x83, 0x99});  // own User-Agent and Accept-Language
  const std::vector<Received> down = with(0x2807);
  ASSERT_EQ(down.size(), 2u);
  EXPECT_EQ(down[0].body, pdu(1, 0x40, "http://a/b", kStaticHeaders)) << "the session's headers alone";
  EXPECT_EQ(down[1].body, pdu(2, 0x40, "http://a/c", {0x80, 0x94, 0xA9, 'M', 'e', 0x00, 0x83, 0x99}))
      << "the request's User-Agent replaces the session's";

  // A Post: the content type leads, the session's headers follow, then the request's others.
  WspHdrBlock h{};
  wsp_hdr_block_new(&h, 0);
  WspHdrValue v;
  v.number = 18;
  wsp_hdr_add(&h, WSP_HDR_CONTENT_TYPE, v);
  // 300 is 0x012C and too large for a short integer, so it is expected as 0x02 0x01 0x2C: two
  // octets follow, high octet first. The content type 18 fits and becomes 0x92, that is 0x80 + 18.
  v.number = 300;
  wsp_hdr_add(&h, WSP_HDR_CONTENT_LENGTH, v);
  WSPHttpExReq r{};
  r.transaction = 3;
  r.uri_length = 1;
  r.uri = copy({'u'});
  r.header_length = static_cast<std::uint16_t>(h.used);
  r.headers = h.buffer;
  r.body_length = 2;
  r.body = copy({'o', 'k'});
  send(WSPHttpExReq::PACK(WSP_HTTP_POST_REQ, &r));
  const Bytes post = with(0x2807).at(2).body;
  const Bytes headers = {0x92, 0x80, 0x94, 0xA9, 'Z', '7', 0x00, 0x8D, 0x02, 0x01, 0x2C};
  // A Post carries the header length as well, because a body follows the headers: id 3, type 0x60,
  // URI length 1, header length 11, then URI, headers and body.
  Bytes want = {3, 0x60, 1, static_cast<std::uint8_t>(headers.size()), 'u'};
  want.insert(want.end(), headers.begin(), headers.end());
  want.insert(want.end(), {'o', 'k'});
  EXPECT_EQ(post, want) << "Content-Length 300 as a long integer";
}

TEST_F(WspClTest, OnlyWholeMatchingRepliesFromTheGatewayAreDelivered) {
  get(7, "http://a/");
  ASSERT_EQ(with(0x2807).size(), 1u);
  const std::uint8_t gateway[4] = {10, 1, 2, 3}, other[4] = {10, 1, 2, 4};
  struct Case {
    const char* what;
    Bytes pdu;
    const std::uint8_t* from;
    std::uint32_t WspClCounts::*counter;
  };
  // Each entry breaks one thing. 0x09 announces nine header octets where two remain, and 0x88 has
  // its continuation bit set with no octet after it.
  const Case cases[] = {
      {"no outstanding request has this id", {9, 0x04, 0x20, 0x01, 0x94, 'x'}, gateway, &WspClCounts::unmatched},
      {"from another sender", {1, 0x04, 0x20, 0x01, 0x94, 'x'}, other, &WspClCounts::foreign},
      {"header length past the end", {1, 0x04, 0x20, 0x09, 0x94, 'x'}, gateway, &WspClCounts::malformed},
      {"ends inside its header length", {1, 0x04, 0x20, 0x88}, gateway, &WspClCounts::malformed},
      {"ends before its status", {1, 0x04}, gateway, &WspClCounts::malformed},
      {"one octet", {1}, gateway, &WspClCounts::malformed},
      {"an unknown PDU type", {1, 0x07, 0x01, 0x94}, gateway, &WspClCounts::malformed},
  };
  for (const Case& c : cases) {
    const std::uint32_t before = wsp_cl_counts().*c.counter;
    datagram(c.pdu, c.from);
    EXPECT_EQ(wsp_cl_counts().*c.counter, before + 1) << c.what;
    EXPECT_TRUE(with(0x2907).empty()) << c.what;
  }
  // The request is still outstanding: the whole reply reaches it.
  datagram({1, 0x04, 0x20, 0x02, 0x94, 0x85, 'd', 'e', 'c', 'k'}, gateway);
  // Header length 2 splits the last good datagram into the headers 0x94 0x85 and the body "deck".
  const std::vector<Received> got = with(0x2907);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].transaction, 7);
  EXPECT_EQ(got[0].status, 0x20);
  EXPECT_EQ(got[0].headers, (Bytes{0x94, 0x85}));
  EXPECT_EQ(got[0].body, (Bytes{'d', 'e', 'c', 'k'}));
  datagram({1, 0x04, 0x20, 0x01, 0x94}, gateway);
  EXPECT_EQ(with(0x2907).size(), 1u) << "a second reply finds the request answered";
}

TEST_F(WspClTest, RepliesFindTheirRequestsByIdInEitherOrder) {
  for (std::uint8_t n : {21, 22, 23}) get(n, "http://a/");
  // Requests 21, 22 and 23 hold ids 1, 2 and 3. The body octet repeats the id, so a reply handed
  // to the wrong request would show up as a wrong pair.
  for (std::uint8_t tid : {1, 3, 2}) datagram({tid, 0x04, 0x20, 0x01, 0x94, tid});
  std::vector<std::pair<std::uint8_t, std::uint8_t>> got;  // request number, body
  for (const Received& r : with(0x2907)) got.emplace_back(r.transaction, r.body.at(0));
  EXPECT_EQ(got, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{21, 1}, {23, 3}, {22, 2}}));
}

TEST_F(WspClTest, AnIdComingRoundAbortsTheRequestStillHoldingIt) {
  get(1, "http://a/");
  // Ids are eight bits wide. The first request holds 1, these 255 take 2 to 255 and then 0, so all
  // 256 ids are in use and nothing has been aborted yet.
  for (int i = 0; i < 255; ++i) get(2, "http://a/");
  EXPECT_TRUE(with(0x2918).empty());
  get(3, "http://a/");  // transaction id 1 again
  const std::vector<Received> aborts = with(0x2918);
  ASSERT_EQ(aborts.size(), 1u);
  EXPECT_EQ(aborts[0].transaction, 1);
  EXPECT_EQ(aborts[0].byte2, 2);
  datagram({1, 0x04, 0x20, 0x01, 0x94});
  ASSERT_EQ(with(0x2907).size(), 1u);
  EXPECT_EQ(with(0x2907)[0].transaction, 3) << "the reply goes to the newer request";
}

TEST_F(WspClTest, ALowerLayerFailureAbortsEveryRequestAndReleasesTheHandle) {
  get(1, "http://a/");
  get(2, "http://a/");
  get(3, "http://a/");
  MsgError e{};
  e.handle = kHandle;
  e.error_type = 2;
  e.error_code = 10;
  from_wtp(msg_pack_wtp_error(WTP_ERROR_IND, &e));
  deliver();
  std::vector<std::uint8_t> order, reasons;
  for (const Received& r : with(0x2918)) {
    order.push_back(r.transaction);
    reasons.push_back(r.byte2);
  }
  // New requests go to the head of the list, so aborting in list order reports the newest first.
  EXPECT_EQ(order, (std::vector<std::uint8_t>{3, 2, 1}));
  EXPECT_EQ(reasons, (std::vector<std::uint8_t>{0xE1, 0xE1, 0xE1}));
  EXPECT_EQ(with(0x2804).size(), 1u) << "the handle is released";
  EXPECT_EQ(wsp_server()->sessions.first, nullptr);
}

}  // namespace
