// The WSP layer in the message network of a test thread: a browser double sends the
// browser's primitives to resource 41, a WTP double on resource 40 (and a WTLS double on 39)
// records what the layer sends down and answers as each test's script says.
#include "wap/wsp/wsp_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/objects_test_support.h"
#include "wap/wsp/wsp_browser.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using objects_test::Probe;

struct Received {
  std::uint8_t to;  // the receiving double's object id
  std::uint16_t key;
  Bytes payload;
};

std::vector<Received>& received() {
  static std::vector<Received> r;
  return r;
}
// What the WTP and WTLS doubles do with a message; none: only record it.
std::function<void(std::uint16_t key, const std::uint8_t* payload)>& script() {
  static std::function<void(std::uint16_t, const std::uint8_t*)> s;
  return s;
}

void record(Probe* self, Object*, std::uint8_t* payload, std::uint16_t key) {
  received().push_back({self->cl.object_id, key, Bytes(payload, payload + ComMgr_MessageSize(payload))});
  if (self->cl.resource != 0x50 && script()) script()(key, payload);
}

WspBearerSettings g_bearer;
int g_mode = 0, g_security = 0;
std::vector<std::string> g_written;

constexpr std::uint8_t kBrowserA = 70, kBrowserB = 71, kWtp = 106, kWtls = 105;

class WspServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }

  void SetUp() override {
    received().clear();
    script() = nullptr;
    g_written.clear();
    g_mode = 0;
    g_security = 0;
    g_bearer = WspBearerSettings{};
    g_bearer.type = 1;
    std::strcpy(g_bearer.address, "10.1.2.3");
    std::strcpy(g_bearer.service_number, "+4412345");
    std::strcpy(g_bearer.user_name, "wap");
    std::strcpy(g_bearer.password, "pw");
    g_bearer.address_format = 1;
    WspBrowserServices b;
    b.session_mode_get = [] { return g_mode; };
    b.security_get = [] { return g_security; };
    b.bearer_changed = [](std::uint8_t, std::uint8_t* opened, std::uint8_t* changed) {
      *opened = 1;
      *changed = 0;
      return 0;
    };
    b.bearer_load = [](WspBearerSettings* out) {
      *out = g_bearer;
      return 0;
    };
    b.field_text_ids = [](std::uint16_t ids[3]) {
      ids[0] = 11;
      ids[1] = 12;
      ids[2] = 13;
      return 0;
    };
    b.text_write = [](const char* text, std::uint16_t id, std::uint16_t) {
      g_written.push_back(std::to_string(id) + ":" + text);
      return 0;
    };
    wsp_browser() = b;
    wsp_protocol_machines() = WspProtocolMachines{};

    heap_free_ = PhoneHeapBytesFree();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    objects_test::CaptureRouter::release_all();
    for (Probe* p : {&browser_a_, &browser_b_, &wtp_, &wtls_}) {
      *p = objects_test::make_probe();
      p->on_receive = record;
    }
    ComMgr_RegisterObject(&browser_a_.cl.head, kBrowserA, 0x50);
    ComMgr_RegisterObject(&browser_b_.cl.head, kBrowserB, 0x50);
    ComMgr_RegisterObject(&wtp_.cl.head, kWtp, WTP_RESOURCE);
    ComMgr_RegisterObject(&wtls_.cl.head, kWtls, WTLS_RESOURCE);
    ASSERT_EQ(WSPServer_Initialize(0, WSP_OBJECT_ID, WSP_RESOURCE), 0);
  }

  void TearDown() override {
    deliver();
    WSPServer_Reset();
    ComMgr_DeliverLocalMessages();
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    wsp_browser() = WspBrowserServices{};
    wsp_protocol_machines() = WspProtocolMachines{};
    script() = nullptr;
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block, buffer or reference was not released";
  }

  static void deliver() {
    for (int i = 0; i < 1000 && ComMgr_DeliverLocalMessages() > 0; ++i) {
    }
  }
  Object* wsp() { return &wsp_server()->cl.head; }
  void from_browser(Probe* who, std::uint8_t* payload) {
    Object_Send(wsp(), CL_SEND_REQ, obj_word(&who->cl.head), obj_word(payload), 0);
    deliver();
  }
  // From a lower layer, with its resource in the key.
  static void from_below(Probe* who, std::uint8_t* payload) {
    Object_Send(&wsp_server()->cl.head, CL_SEND_RESP, obj_word(&who->cl.head), obj_word(payload), 0);
  }
  void init(Probe* who, std::uint8_t flags, const char* headers = "\x81\xEA") {
    WSPInitReq r{};
    if (headers) {
      r.length = static_cast<std::uint16_t>(std::strlen(headers));
      r.data = static_cast<std::uint8_t*>(os_mem_alloc(r.length));
      std::memcpy(r.data, headers, r.length);
    }
    r.flags = flags;
    from_browser(who, WSPInitReq::PACK(WSP_INIT_REQ, &r));
  }
  void get(Probe* who, std::uint8_t number, const char* uri = "http://a.b/") {
    WSPHttpReq r{};
    r.transaction = number;
    r.uri_length = static_cast<std::uint16_t>(std::strlen(uri));
    r.uri = static_cast<std::uint8_t*>(os_mem_alloc(r.uri_length));
    std::memcpy(r.uri, uri, r.uri_length);
    from_browser(who, WSPHttpReq::PACK(WSP_HTTP_GET_REQ, &r));
  }
  static std::vector<Received> to(std::uint8_t id, std::uint16_t key) {
    std::vector<Received> out;
    for (const Received& r : received())
      if (r.to == id && r.key == key) out.push_back(r);
    return out;
  }
  static std::vector<std::uint16_t> keys_to(std::uint8_t id) {
    std::vector<std::uint16_t> out;
    for (const Received& r : received())
      if (r.to == id) out.push_back(r.key);
    return out;
  }
  // The WTP double grants every handle request (handle 3) and confirms releases and
  // parameter changes.
  static void grant_handles(std::uint16_t key, const std::uint8_t* p) {
    if (key == 0x2801) {
      MsgWtpHandleResp ok{p[0], 3, WAP_BEARER_CSD, 0, 49998};
      from_below(wtp_probe(), msg_pack_wtp_handle_resp(WTP_HANDLE_OK_RESP, &ok));
    } else if (key == 0x2804) {
      MsgHandleTid done{0, p[2], load_be16(p + 3)};
      from_below(wtp_probe(), msg_pack_handle_tid(WTP_HANDLE_RELEASE_RESP, &done));
    } else if (key == 0x2817) {
      MsgTwo done{0, p[2], 0};
      from_below(wtp_probe(), msg_pack_two(WTP_PARAM_SET_RESP, &done));
    } else if (key == 0x2729) {
      MsgCreateOk ok{};
      ok.handle = p[2];
      ok.next_request = 0;
      ok.l1 = 3;
      std::memcpy(ok.s1, "CN=", 3);
      from_below(wtls_probe(), msg_pack_create_ok(WTLS_CREATE_OK_RESP, &ok));
    }
  }
  static Probe* wtp_probe() { return self_->wtp(); }
  static Probe* wtls_probe() { return self_->wtls(); }
  Probe* wtp() { return &wtp_; }
  Probe* wtls() { return &wtls_; }
  tWSP_Session* first_session() { return reinterpret_cast<tWSP_Session*>(wsp_server()->sessions.first); }

  std::vector<std::string> permanent_redirect_to(std::uint16_t port);

  static WspServerTest* self_;
  Probe browser_a_{}, browser_b_{}, wtp_{}, wtls_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  std::size_t heap_free_ = 0;

 public:
  WspServerTest() { self_ = this; }
};
WspServerTest* WspServerTest::self_ = nullptr;

constexpr std::uint16_t kInitOk = 0x2902, kInitFail = 0x2933, kAbortInd = 0x2918, kErrorInd = 0x291B;

TEST_F(WspServerTest, TwoInitializationsAreAnsweredInOrderAfterTheSessionStarts) {
  init(&browser_a_, 0);
  init(&browser_b_, 0);
  ASSERT_EQ(to(kWtp, 0x2801).size(), 1u) << "one session for the active set";
  EXPECT_TRUE(to(kBrowserA, kInitOk).empty());
  EXPECT_TRUE(to(kBrowserB, kInitOk).empty()) << "the second waits for the first";

  const Bytes req = to(kWtp, 0x2801)[0].payload;
  EXPECT_EQ(req[0], 0) << "connectionless, plain: transaction number 0";
  EXPECT_EQ(req[2], WAP_BEARER_CSD);
  EXPECT_EQ(req[3], 0x00);
  EXPECT_EQ(load_be16(req.data() + 4), 24);
  EXPECT_EQ(load_be16(req.data() + 6), 49998);
  EXPECT_EQ(load_be16(req.data() + 8), 9200);
  EXPECT_EQ(req[11], 5) << "service number: octet count";
  EXPECT_EQ(req[12], 0x91);
  EXPECT_EQ(req[13], 0x44);
  EXPECT_EQ(req[23], 1);
  EXPECT_EQ(Bytes(req.begin() + 24, req.begin() + 29), (Bytes{4, 10, 1, 2, 3}));
  EXPECT_EQ(req[29], 0) << "no second address";
  EXPECT_EQ(req[30], 1) << "one dial entry";
  EXPECT_EQ(req[31], 1);
  EXPECT_EQ(req[34], 32) << "analogue speed 0";

  script() = grant_handles;
  grant_handles(0x2801, req.data());
  deliver();
  ASSERT_EQ(to(kBrowserA, kInitOk).size(), 1u);
  ASSERT_EQ(to(kBrowserB, kInitOk).size(), 1u);
  std::size_t a_at = 0, b_at = 0;
  for (std::size_t i = 0; i < received().size(); ++i) {
    if (received()[i].to == kBrowserA && received()[i].key == kInitOk) a_at = i;
    if (received()[i].to == kBrowserB && received()[i].key == kInitOk) b_at = i;
  }
  EXPECT_LT(a_at, b_at);
  EXPECT_EQ(to(kWtp, 0x2801).size(), 1u) << "the working session serves the second request";
  EXPECT_EQ(wsp_server()->initializing, 0);
}

TEST_F(WspServerTest, AnInitializationWithFlag2IsAnsweredTwice) {
  script() = grant_handles;
  init(&browser_a_, 0);
  ASSERT_EQ(to(kBrowserA, kInitOk).size(), 1u);
  ASSERT_NE(first_session(), nullptr);
  received().clear();
  init(&browser_a_, WSP_INIT_ANSWER_AT_ONCE);
  const std::vector<std::uint16_t> keys = keys_to(kBrowserA);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], kInitOk);
  EXPECT_EQ(keys[1], kInitOk);
  EXPECT_EQ(to(kWtp, 0x2804).size(), 1u) << "the open session is closed";
  EXPECT_EQ(first_session(), nullptr);
}

TEST_F(WspServerTest, AMethodDuringAnInitializationIsRefusedWithReason1) {
  init(&browser_a_, 0);  // the WTP double does not answer
  get(&browser_b_, 9);
  const auto aborts = to(kBrowserB, kAbortInd);
  ASSERT_EQ(aborts.size(), 1u);
  EXPECT_EQ(aborts[0].payload, (Bytes{9, WSP_HTTP_ABORT_IND, 1}));
  EXPECT_EQ(keys_to(kWtp), (std::vector<std::uint16_t>{0x2801})) << "nothing reaches WTP";
}

TEST_F(WspServerTest, AMethodWithoutASessionGetsTheLayersLastError) {
  get(&browser_b_, 4);
  const auto errors = to(kBrowserB, kErrorInd);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].payload[2], WSP_NO_ERROR_CLASS);
  EXPECT_EQ(errors[0].payload[3], WSP_NO_ERROR_CODE);
}

// The connection-oriented machine's part, as a double: the first request stays open, the
// others are done at once; an abort goes to the gateway and to the requester.
void co_double(tWSP_Session* s, Object* sender, std::uint16_t event, void* data) {
  if (event == S_CONNECT_REQ) {
    wsp_co(s)->protocol_state = 3;
    auto* cnf = static_cast<WSPSConnectCnf*>(os_mem_alloc(sizeof(WSPSConnectCnf)));
    *cnf = WSPSConnectCnf{};
    send_SConnectCnf(s, cnf);
  } else if (event == S_METHOD_INVOKE_REQ) {
    const auto* invoke = static_cast<WSPSMethodInvokeReq*>(data);
    if (invoke->request_number != 1) {
      Object_Send0(sender, CL_RELEASE_REF);
      return;
    }
    auto* m = static_cast<tWSP_Method*>(os_mem_alloc(sizeof(tWSP_Method)));
    *m = tWSP_Method{};
    m->wsp_tid = invoke->tid;
    m->wtp_tid = 0x0100 | invoke->tid;
    m->requester = sender;
    m->request_number = invoke->request_number;
    wsp_co(s)->methods.wsp_list_add_head(&m->node);
  } else if (event == S_METHOD_ABORT_REQ) {
    const auto* abort = static_cast<WSPSMethodAbortReq*>(data);
    for (tWSP_Node* n = wsp_co(s)->methods.first; n; n = n->next) {
      auto* m = reinterpret_cast<tWSP_Method*>(n);
      if (m->request_number != abort->request_number) continue;
      send_TRAbortReq(s->handle, m->wtp_tid, WSP_ABORT_USERREQ);
      send_SMethodAbortInd(m->requester, m->request_number, WSP_ABORT_USERDCR);
      m->node.wsp_node_unlink();
      os_mem_free(m);
      break;
    }
  }
}

TEST_F(WspServerTest, ACounterWrapOntoAnOpenMethodAbortsItFirst) {
  g_mode = 1;
  wsp_protocol_machines().co = co_double;
  script() = grant_handles;
  init(&browser_a_, 0);
  ASSERT_EQ(to(kBrowserA, kInitOk).size(), 1u);
  const Bytes req = to(kWtp, 0x2801)[0].payload;
  EXPECT_EQ(req[0], 2) << "connection-oriented, plain: transaction number 2";
  EXPECT_EQ(req[3], 0x0A);
  EXPECT_EQ(load_be16(req.data() + 8), 9201);

  get(&browser_a_, 1);
  const std::uint8_t held = wsp_server()->transaction_counter;
  for (int i = 0; i < 255; ++i) get(&browser_b_, 2);
  EXPECT_TRUE(to(kWtp, 0x2888).empty());
  EXPECT_TRUE(to(kBrowserA, kAbortInd).empty());
  received().clear();
  get(&browser_b_, 3);  // the counter is back at the open method's id
  EXPECT_EQ(wsp_server()->transaction_counter, held);
  const auto aborts = to(kWtp, 0x2888);
  ASSERT_EQ(aborts.size(), 1u);
  EXPECT_EQ(aborts[0].payload, (Bytes{0, WTP_ABORT_REQ, 3, 0x01, held, WSP_ABORT_USERREQ}));
  const auto told = to(kBrowserA, kAbortInd);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].payload, (Bytes{1, WSP_HTTP_ABORT_IND, WSP_ABORT_USERDCR}));
  EXPECT_EQ(to(kBrowserB, 0x2934).size(), 1u) << "then the new request goes on";
}

// Redirects reach the session manager from the connection-oriented machine.
WSPSDisconnectInd* redirect(std::uint8_t reason, const Bytes& addresses) {
  auto* ind = static_cast<WSPSDisconnectInd*>(os_mem_alloc(sizeof(WSPSDisconnectInd)));
  *ind = WSPSDisconnectInd{};
  ind->reason = reason;
  ind->addresses_length = static_cast<std::uint32_t>(addresses.size());
  ind->addresses = static_cast<std::uint8_t*>(os_mem_alloc(addresses.size()));
  std::memcpy(ind->addresses, addresses.data(), addresses.size());
  return ind;
}
WSPSConnectCnf* connected() {
  auto* cnf = static_cast<WSPSConnectCnf*>(os_mem_alloc(sizeof(WSPSConnectCnf)));
  *cnf = WSPSConnectCnf{};
  return cnf;
}

int g_connects = 0;
void connecting_double(tWSP_Session*, Object*, std::uint16_t event, void*) {
  if (event == S_CONNECT_REQ) ++g_connects;
}

TEST_F(WspServerTest, ARedirectUsesTheFirstAddressThatFitsTheBearer) {
  g_mode = 1;
  g_connects = 0;
  wsp_protocol_machines().co = connecting_double;
  script() = grant_handles;
  init(&browser_a_, 0);
  ASSERT_EQ(g_connects, 1);
  tWSP_Session* s = first_session();
  ASSERT_NE(s, nullptr);
  const Bytes addresses = {
      0x85, 0x03, 0x05, 0x91, 0x44, 0x22, 0xF1,  // GSM SMS bearer: needs bearer type 0
      0x03, 10, 0, 0,                            // an IP address of three octets
      0x44, 0x23, 0xF1, 10, 0, 0, 9,             // port 9201, 10.0.0.9
  };
  wsp_ses_state_machine(s, nullptr, S_DISCONNECT_IND, redirect(WSP_REDIRECT_TEMPORARY, addresses));
  deliver();
  const auto sets = to(kWtp, 0x2817);
  ASSERT_EQ(sets.size(), 1u);
  const Bytes& p = sets[0].payload;
  EXPECT_EQ(p[3], MSG_PARAM_PEER_ADDRESS);
  EXPECT_EQ(load_be16(p.data() + 4), 9201);
  EXPECT_EQ(p[6], 0x00) << "a temporary redirect";
  EXPECT_EQ(p[7], 1);
  EXPECT_EQ(p[8], 4);
  EXPECT_EQ(Bytes(p.begin() + 10, p.begin() + 14), (Bytes{10, 0, 0, 9}));
  EXPECT_EQ(g_connects, 2) << "connects again at the new address";
  EXPECT_STREQ(bearer_text(s->bearer->address), "10.0.0.9");
  wsp_ses_state_machine(s, nullptr, S_CONNECT_CNF, connected());
  EXPECT_TRUE(g_written.empty()) << "a temporary redirect is not stored";
  EXPECT_EQ(s->needs_init, 0);
}

TEST_F(WspServerTest, ARedirectWithoutAUsableAddressFailsTheSecureInitialization) {
  g_mode = 1;
  g_security = 1;
  g_connects = 0;
  wsp_protocol_machines().co = connecting_double;
  script() = grant_handles;
  init(&browser_a_, 0);
  ASSERT_EQ(to(kWtls, 0x2729).size(), 1u) << "a secure session is created on WTLS first";
  const auto acks = to(kBrowserA, 0x2930);
  ASSERT_EQ(acks.size(), 1u);
  WSPUserAckInf answer{0, 0};
  from_browser(&browser_a_, WSPUserAckInf::PACK(WSP_USER_ACK_INF, &answer));
  ASSERT_EQ(g_connects, 1);
  tWSP_Session* s = first_session();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->remote_port, 9203);
  const Bytes addresses = {0x84, 0x01, 0x05, 0x02, 10, 0, 0x43, 1, 2, 3};
  wsp_ses_state_machine(s, nullptr, S_DISCONNECT_IND, redirect(WSP_REDIRECT_TEMPORARY, addresses));
  deliver();
  EXPECT_TRUE(to(kWtp, 0x2817).empty());
  EXPECT_EQ(to(kWtp, 0x2804).size(), 1u) << "the handle is released";
  EXPECT_EQ(first_session(), nullptr);
  EXPECT_EQ(to(kBrowserA, kInitFail).size(), 1u);
  EXPECT_EQ(to(kBrowserA, kInitOk).size(), 1u) << "and the initialization completes";
}

// A permanent redirect to port, followed and connected; what it wrote into the connection set.
std::vector<std::string> WspServerTest::permanent_redirect_to(std::uint16_t port) {
  g_mode = 1;
  g_connects = 0;
  wsp_protocol_machines().co = connecting_double;
  script() = grant_handles;
  init(&browser_a_, 0);
  tWSP_Session* s = first_session();
  EXPECT_NE(s, nullptr);
  if (!s) return {"no session"};
  const Bytes addresses = {0x44, static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port), 10, 0, 0, 9};
  wsp_ses_state_machine(s, nullptr, S_DISCONNECT_IND, redirect(WSP_REDIRECT_PERMANENT_REASON, addresses));
  deliver();
  const auto sets = to(kWtp, 0x2817);
  EXPECT_EQ(sets.size(), 1u);
  if (sets.size() != 1u) return {"no parameter set"};
  EXPECT_EQ(load_be16(sets[0].payload.data() + 4), port) << "followed";
  EXPECT_EQ(sets[0].payload[6], 0x80) << "a permanent redirect";
  EXPECT_EQ(g_connects, 2);
  wsp_ses_state_machine(s, nullptr, S_CONNECT_CNF, connected());
  EXPECT_EQ(s->remote_port, port);
  EXPECT_EQ(s->redirect_reason, 0);
  return g_written;
}

TEST_F(WspServerTest, APermanentRedirectToAnotherPortIsFollowedButNotStored) {
  EXPECT_TRUE(permanent_redirect_to(9999).empty());
}

TEST_F(WspServerTest, APermanentRedirectAtTheStandardPortIsStored) {
  EXPECT_EQ(permanent_redirect_to(9201), (std::vector<std::string>{"13:10.0.0.9"}));
}

std::vector<std::uint16_t> g_cl_events;
void cl_double(tWSP_Session*, Object* sender, std::uint16_t event, void*) {
  g_cl_events.push_back(event);
  if (event == S_UNIT_METHOD_INVOKE_REQ || event == WSP_E_CL_ABORT_REQ) Object_Send0(sender, CL_RELEASE_REF);
}

// While the secure session is being set up, nothing makes it work without security: a method
// request is refused, a bearer error waits until the security steps are done.
TEST_F(WspServerTest, EventsDuringTheSecuritySetUpNeverSkipIt) {
  g_security = 1;
  g_cl_events.clear();
  wsp_protocol_machines().cl = cl_double;
  script() = [](std::uint16_t key, const std::uint8_t* p) {
    if (key != 0x2729) grant_handles(key, p);  // WTLS keeps the session waiting
  };
  init(&browser_a_, 0);
  tWSP_Session* s = first_session();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(to(kWtls, 0x2729).size(), 1u);
  const std::uint8_t securing = s->state;

  WSPSMethodInvokeReq invoke{};
  wsp_ses_state_machine(s, &browser_b_.cl.head, S_METHOD_INVOKE_REQ, &invoke);
  deliver();
  EXPECT_EQ(to(kBrowserB, kErrorInd).size(), 1u);
  EXPECT_EQ(s->state, securing);

  MsgError e{};
  e.handle = s->handle;
  e.error_type = 0x82;
  e.error_code = 3;
  from_below(&wtp_, msg_pack_wtp_error(WTP_ERROR_IND, &e));
  deliver();
  EXPECT_EQ(s->state, securing);
  EXPECT_TRUE(g_cl_events.empty()) << "the connectionless machine hears nothing yet";

  MsgCreateOk ok{};
  ok.handle = s->handle;
  ok.next_request = WTLS_COMMIT_REQ;
  from_below(&wtls_, msg_pack_create_ok(WTLS_CREATE_OK_RESP, &ok));
  deliver();
  ASSERT_EQ(to(kBrowserA, 0x2930).size(), 1u) << "the user is asked";
  WSPUserAckInf answer{0, WTLS_COMMIT_REQ};
  from_browser(&browser_a_, WSPUserAckInf::PACK(WSP_USER_ACK_INF, &answer));
  ASSERT_EQ(to(kWtls, 0x272F).size(), 1u) << "commit";
  MsgByte committed{0, s->handle};
  from_below(&wtls_, msg_pack_handle_byte(WTLS_COMMIT_OK_RESP, &committed));
  deliver();
  EXPECT_EQ(g_cl_events, (std::vector<std::uint16_t>{WSP_E_CL_ABORT})) << "the error reaches the working session";
  EXPECT_EQ(to(kBrowserA, kInitOk).size(), 1u);
}

// A connectionless machine that answers every request at once.
void answering_cl(tWSP_Session*, Object* sender, std::uint16_t event, void* data) {
  if (event != S_UNIT_METHOD_INVOKE_REQ) return;
  const auto* invoke = static_cast<WSPSUnitMethodInvokeReq*>(data);
  WSPSMethodResultInd result{invoke->request_number, 0x20, nullptr, 0, nullptr, 0, invoke->pdu_type};
  send_SUnitMethodResultInd(sender, &result);
}

TEST_F(WspServerTest, AGetIsAnsweredWithId7AndItsRequestNumber) {
  wsp_protocol_machines().cl = answering_cl;
  script() = grant_handles;
  init(&browser_a_, 0);
  get(&browser_b_, 42);
  const std::vector<std::uint16_t> keys = keys_to(kBrowserB);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], 0x2934) << "the icon first";
  EXPECT_EQ(keys[1], 0x2907);
  const Bytes resp = to(kBrowserB, 0x2907)[0].payload;
  EXPECT_EQ(resp[0], 42);
  EXPECT_EQ(resp.back(), 0x20) << "the WSP status";
}

TEST_F(WspServerTest, ARefusedDatagramOnAnIpSessionResetsIt) {
  wsp_protocol_machines().cl = cl_double;
  g_cl_events.clear();
  script() = grant_handles;
  init(&browser_a_, 0);
  tWSP_Session* s = first_session();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->needs_init, 0);
  MsgFail refused{0, s->handle, 1};
  from_below(&wtp_, msg_pack_fail(WTP_UNITDATA_FAIL_RESP, &refused));
  deliver();
  EXPECT_EQ(s->needs_init, 1);
  EXPECT_EQ(s->opened_for_real, 0);
  EXPECT_EQ(wsp_server()->error_class, 0x82);
  EXPECT_EQ(wsp_server()->error_code, 1);
  EXPECT_EQ(g_cl_events, (std::vector<std::uint16_t>{WSP_E_CL_ABORT}));
}

TEST_F(WspServerTest, ADeInitIsAnsweredWhenTheHandleIsReleased) {
  script() = grant_handles;
  init(&browser_a_, 0);
  ASSERT_NE(first_session(), nullptr);
  WSPDeInitReq r{0, 0};
  from_browser(&browser_b_, WSPDeInitReq::PACK(WSP_DE_INIT_REQ, &r));
  EXPECT_EQ(to(kWtp, 0x2804).size(), 1u) << "the IP session's handle is released";
  EXPECT_EQ(to(kBrowserB, 0x2932).size(), 1u);
  EXPECT_EQ(first_session(), nullptr);
  EXPECT_EQ(wsp_server()->deinit_pending, 0);
}

TEST_F(WspServerTest, ASecondPushRegistrationReplacesTheFirst) {
  init(&browser_a_, WSP_INIT_PUSH_CO, nullptr);
  EXPECT_EQ(wsp_server()->push_application, &browser_a_.cl.head);
  init(&browser_b_, WSP_INIT_PUSH_CL, nullptr);
  EXPECT_EQ(wsp_server()->push_application, &browser_b_.cl.head);
  const auto requests = to(kWtp, 0x2801);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].payload[0], 4) << "listener on 49999";
  EXPECT_EQ(load_be16(requests[0].payload.data() + 6), 49999);
  EXPECT_EQ(requests[1].payload[0], 8) << "listener on 2948";
  EXPECT_EQ(load_be16(requests[1].payload.data() + 6), 2948);
  EXPECT_EQ(load_be16(requests[1].payload.data() + 4), 2);
  EXPECT_EQ(requests[1].payload[2], WAP_BEARER_SMS);
}

TEST_F(WspServerTest, AFactoryResetActsOnlyOnItsMarker) {
  static std::vector<std::uint8_t> cleared;
  cleared.clear();
  const WspGroupClear saved = wsp_group_clear();
  wsp_group_clear() = [](std::uint8_t group) -> std::uint8_t {
    cleared.push_back(group);
    return 0;
  };
  Object_Send(wsp(), CL_SEND_WITH_RESOURCE, obj_word(&browser_a_.cl.head), 0x30, obj_word(objects_test::message({0, 1, 0x00})));
  deliver();
  EXPECT_TRUE(cleared.empty());
  Object_Send(wsp(), CL_SEND_WITH_RESOURCE, obj_word(&browser_a_.cl.head), 0x30, obj_word(objects_test::message({0, 1, 0xFF})));
  deliver();
  EXPECT_EQ(cleared, (std::vector<std::uint8_t>{109, 108, 107}));
  wsp_group_clear() = saved;
}

TEST_F(WspServerTest, ADeInitWithoutAHandleIsAnsweredAtOnce) {
  WSPDeInitReq r{0, 0};
  from_browser(&browser_a_, WSPDeInitReq::PACK(WSP_DE_INIT_REQ, &r));
  EXPECT_EQ(to(kBrowserA, 0x2932).size(), 1u);
  EXPECT_EQ(wsp_server()->deinit_pending, 0);
}

TEST_F(WspServerTest, ShortAndUnknownMessagesAreDropped) {
  from_browser(&browser_a_, objects_test::message({0, WSP_HTTP_GET_REQ, 1}));
  from_browser(&browser_a_, objects_test::message({0, WSP_INIT_REQ}));
  from_browser(&browser_a_, objects_test::message({0, 0x77}));
  from_below(&wtp_, objects_test::message({0, WTP_HANDLE_OK_RESP}));
  from_below(&wtp_, objects_test::message({0, WTP_UNITDATA_IND, 5}));
  deliver();
  EXPECT_TRUE(received().empty());
  EXPECT_EQ(first_session(), nullptr);
}

}  // namespace
