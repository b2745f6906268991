// The WTLS layer object in the message network of a test thread: a user double (WSP's and
// WTP's place) sends primitives to resource 39; a WDP double on 38 grants handles, confirms
// datagrams and relays them to the terminator's server side in-process, whose answers come
// back as WDP_UNITDATA_IND; a WTP double on 40 answers the retransmission parameter. The
// message service's timers are stepped by hand; the record store is the PMM on files.
#include "wap/wtls/wtls_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/objects_test_support.h"
#include "platform/pmm/pmm_fixture.h"
#include "tests/wap/wtls_terminator/terminator_server.h"
#include "wap/crypto/wtls_random.h"
#include "wap/wtls/wtls_cache.h"
#include "wap/wtls/wtls_cert_store.h"
#include "wap/wtls/wtls_cert_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using objects_test::Probe;
using wtls_terminator::CachedSession;
using wtls_terminator::ServerConnection;
using wtls_terminator::ServerKey;
using wtls_terminator::ServerOptions;

// Object ids of the probes, compared with cl.object_id in record(). They are separate from the
// resource numbers the probes are registered under.
constexpr std::uint8_t kUser = 70, kWdp = 104, kWtp = 106, kShutdownPeer = 71;
// Keys of messages to the user. The high byte matches the resource of the WTLS object, 0x27 being
// 39, just as requests down to WDP start with 0x26 (38) and those to WTP with 0x28 (40).
constexpr std::uint16_t kCreateOk = 0x272A, kCreateFail = 0x272B, kCommitOk = 0x2730, kCommitFail = 0x2731,
                        kHandleOk = 0x2702, kHandleFail = 0x2703, kUnitOk = 0x2708, kUnitFail = 0x2709,
                        kSent = 0x270A, kErrorInd = 0x270B, kUnitInd = 0x270E, kSuspendResp = 0x2710;

// Payload and pointed-to data are copied, so a test can inspect them after the heap blocks have
// been freed.
struct Received {
  std::uint8_t to;
  std::uint16_t key;
  Bytes payload;
  Bytes data;  // what travelled by pointer
};
std::vector<Received> g_received;
std::vector<Bytes> g_datagrams;  // what WTLS sent down
std::vector<Bytes> g_server_data;
// When false, outgoing datagrams are still recorded but the server does not see them, which holds
// a handshake at its first flight.
bool g_relay = true;
// When false, the test has to send WDP's two confirmations itself.
bool g_confirm = true;
// Status in WTP's parameter answer: with 0 the stack falls back to its own interval and count,
// with 1 it takes the 240 ms and two repeats given by wtp_double().
std::uint8_t g_param_status = 0;
ServerConnection* g_server = nullptr;
Probe* g_wdp_probe = nullptr;
Probe* g_wtp_probe = nullptr;
std::vector<Bytes> g_pending_replies;

// A countdown where ticks 0 means stopped; period holds the reload value, so a started timer keeps
// firing until it is stopped or removed.
struct FakeTimer {
  std::uint16_t id;
  std::uint8_t tag;
  std::uint16_t ticks, period;
};
std::vector<FakeTimer> g_timers;
std::uint16_t g_next_timer = 5;

// New timers are stopped. The id counter is not set back between tests, so a late message for an
// earlier test's timer does not match a new one.
std::uint16_t fake_create(std::uint8_t tag, Object*) {
  g_timers.push_back({g_next_timer, tag, 0, 0});
  return g_next_timer++;
}
void fake_start(std::uint16_t id, std::uint16_t ticks) {
  for (FakeTimer& t : g_timers)
    if (t.id == id) t.ticks = t.period = ticks;
}
void fake_stop(std::uint16_t id) {
  for (FakeTimer& t : g_timers)
    if (t.id == id) t.ticks = 0;
}
void fake_remove(std::uint16_t id) {
  g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(), [id](const FakeTimer& t) { return t.id == id; }),
                 g_timers.end());
}

Object* wtls() { return wtls_self(); }

// Posts the message as if WDP had answered. The stack handles it during delivery, so a test
// calling this directly follows it with deliver().
void from_wdp(std::uint8_t* payload) {
  Object_Send(wtls(), CL_SEND_RESP, obj_word(&g_wdp_probe->cl.head), obj_word(payload), 0);
}

// The bytes travel by pointer in a phone-heap block of their own. An empty datagram still gets one
// byte, so the pointer is a real allocation.
void deliver_datagram(std::uint8_t handle, const Bytes& d) {
  MsgUnitdataInd u{};
  u.handle = handle;
  u.length = static_cast<std::uint16_t>(d.size());
  u.data = static_cast<std::uint8_t*>(os_mem_alloc(d.size() ? d.size() : 1));
  std::memcpy(u.data, d.data(), d.size());
  from_wdp(msg_pack_unitdata_ind(WDP_UNITDATA_IND, &u));
}

// Plays the transport below WTLS. It runs inside message delivery, and its answers are picked up
// by later rounds of deliver().
void wdp_double(std::uint16_t key, const std::uint8_t* p) {
  switch (key) {
    case 0x2601: {
      MsgHandleReq r{};
      msg_unpack_handle_req(p, &r);
      os_mem_free(r.entries);
      // Handle 9 is granted to every request, so tests that open a handle again within one run
      // first reset the stack. The port goes back as two bytes, 49998 being C3 4E.
      MsgHandleResp ok{r.transaction, {9, r.bearer_kind, 0, static_cast<std::uint8_t>(r.local_port >> 8),
                                       static_cast<std::uint8_t>(r.local_port)}};
      from_wdp(msg_pack_handle_resp(WDP_HANDLE_OK_RESP, &ok));
      break;
    }
    case 0x2607: {
      MsgUnitdata r{};
      msg_unpack_unitdata(p, &r);
      Bytes d(r.data, r.data + r.length);
      // The block belongs to the receiver of the request, so it is freed once copied.
      os_mem_free(r.data);
      g_datagrams.push_back(d);
      if (g_confirm) {
        MsgRef ok{};
        ok.handle = r.handle;
        // A reference of WDP's own, chosen to be recognisable: the data test checks that the user
        // is told a different one.
        ok.send_ref = 0x7777;
        // Both confirmations are queued ahead of the server's answer, the order in which a create
        // can finish at once. TheCreateWaitsForTheHelloToBeSent covers the opposite order.
        from_wdp(msg_pack_ref(WDP_UNITDATA_OK_RESP, &ok));
        from_wdp(msg_pack_ref(WDP_DATA_SENT_IND, &ok));
      }
      if (g_relay && g_server != nullptr) {
        // The server runs synchronously here and its whole flight returns as one datagram; an
        // empty reply means it had nothing to send.
        Bytes reply = g_server->handle(d, &g_server_data);
        if (!reply.empty()) deliver_datagram(r.handle, reply);
      }
      break;
    }
    case 0x2604: {
      MsgShort r{};
      msg_unpack_short(p, &r);
      from_wdp(msg_pack_short(WDP_HANDLE_RELEASE_RESP, &r));
      break;
    }
    case 0x2617: {
      MsgParamSetReq r{};
      msg_unpack_param_set_req(p, &r);
      MsgTwo out{0, r.handle, 0};
      from_wdp(msg_pack_two(WDP_PARAM_SET_RESP, &out));
      break;
    }
    case 0x260F: {
      MsgTwo r{};
      msg_unpack_two(p, &r);
      MsgRef out{};
      out.bearer_kind = WAP_BEARER_CSD;
      out.handle = r.handle;
      from_wdp(msg_pack_ref(WDP_SUSPEND_REQ_RESP, &out));
      break;
    }
    default:
      break;
  }
}

// Answers the one question WTLS puts to WTP. The value is the interval in milliseconds and b1 the
// number of repeats, which the second retransmission case relies on.
void wtp_double(std::uint16_t key, const std::uint8_t* p) {
  if (key != 0x2815) return;
  MsgTwo q{};
  msg_unpack_two(p, &q);
  MsgParamGetResp r{};
  r.handle = q.handle;
  r.status = g_param_status;
  r.param = q.second;
  r.value = 240;
  r.b1 = 2;
  Object_Send(wtls(), CL_SEND_RESP, obj_word(&g_wtp_probe->cl.head), obj_word(msg_pack_param_get_resp(WDP_PARAM_GET_RESP, &r)),
              0);
}

// Receives for all four probes. It copies the payload first, then releases what came by pointer,
// and lets the WDP or WTP double answer last, so the request stands in g_received before its
// consequences.
void record(Probe* self, Object*, std::uint8_t* payload, std::uint16_t key) {
  Received r{self->cl.object_id, key, Bytes(payload, payload + ComMgr_MessageSize(payload)), {}};
  // The user is the last owner of incoming data, so it is copied and then freed here. Data on its
  // way down is freed by wdp_double() instead.
  if (self->cl.object_id == kUser && key == kUnitInd) {
    MsgUnitdataInd u{};
    msg_unpack_unitdata_ind(payload, &u);
    if (u.data) r.data.assign(u.data, u.data + u.length);
    os_mem_free(u.data);
  }
  if (self->cl.object_id == kUser && key == 0x2745) {
    MsgCertCount n{};
    msg_unpack_cert_count(payload, &n);
    os_mem_free(n.entries);  // the requester's
  }
  g_received.push_back(r);
  if (self->cl.object_id == kWdp) wdp_double(key, payload);
  if (self->cl.object_id == kWtp) wtp_double(key, payload);
}

// One RSA key for the whole run, generated on first use. Servers keep a reference to it, which the
// static lifetime allows.
const ServerKey& anonymous_key() {
  static ServerKey key;
  return key;
}

// Builds the message network around one WTLS object for each test. A test acts through
// from_user(), from_wdp() or step() and then reads the outcome from g_received, g_datagrams and
// the PMM records.
class WtlsServerTest : public pmm_test::PmmFixture {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }

  void SetUp() override {
    PmmFixture::SetUp();
    g_received.clear();
    g_datagrams.clear();
    g_server_data.clear();
    g_timers.clear();
    g_relay = true;
    g_confirm = true;
    g_param_status = 0;
    // Saved because the next line replaces a process-wide clock source; TearDown puts it back.
    saved_sources_ = wtls_random_sources();
    wtls_random_sources().rtc_time_get = [] { return std::int32_t{0}; };  // WTLS time 2,524,608,000
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    objects_test::CaptureRouter::release_all();
    for (Probe* p : {&user_, &wdp_, &wtp_, &resource21_}) {
      *p = objects_test::make_probe();
      p->on_receive = record;
    }
    g_wdp_probe = &wdp_;
    g_wtp_probe = &wtp_;
    // The doubles are registered before WTLS starts, because start-up already sends a message to
    // the shutdown resource.
    ComMgr_RegisterObject(&user_.cl.head, kUser, 0x50);
    ComMgr_RegisterObject(&wdp_.cl.head, kWdp, WTLS_WDP_RESOURCE);
    ComMgr_RegisterObject(&wtp_.cl.head, kWtp, WTLS_WTP_RESOURCE);
    ComMgr_RegisterObject(&resource21_.cl.head, kShutdownPeer, WTLS_SHUTDOWN_RESOURCE);
    // Installed before the stack is initialised, so that its timers are the hand-stepped ones from
    // the beginning.
    wtls_timer_service() = WtlsTimerService{fake_create, fake_start, fake_stop, fake_remove};
    ASSERT_EQ(WTLSServer_Initialize(0, WTLS_SERVER_OBJECT_ID, WTLS_SERVER_RESOURCE), 0);
    deliver();
    new_server();
  }

  void TearDown() override {
    deliver();
    WTLSServer_Reset();
    ComMgr_DeliverLocalMessages();
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    // Cleared before the server is destroyed, so the WDP double has no pointer left to a dead
    // object.
    g_server = nullptr;
    server_.reset();
    wtls_random_sources() = saved_sources_;
    wtls_certstore_trust_hook_set(nullptr);
    drain();
    PmmFixture::TearDown();
  }

  // Replaces the server side but keeps cache_, so a new connection can resume a session of an
  // earlier one. The key is held by reference and must outlive the server.
  void new_server(ServerOptions options = {}, const ServerKey* key = nullptr) {
    server_ = std::make_unique<ServerConnection>(key ? *key : anonymous_key(), cache_, std::move(options));
    g_server = server_.get();
  }

  // Handling one message can queue more, so delivery repeats until a round delivers nothing. The
  // cap of 1000 rounds ends a test in which two objects keep answering each other.
  static void deliver() {
    for (int i = 0; i < 1000 && ComMgr_DeliverLocalMessages() > 0; ++i) {
    }
  }
  // Returns after the whole exchange has settled, including the doubles' and the server's answers.
  void from_user(std::uint8_t* payload) {
    Object_Send(wtls(), CL_SEND_REQ, obj_word(&user_.cl.head), obj_word(payload), 0);
    deliver();
    drain();
  }
  // Due timers are copied out before anything is sent, because handling an expiry may start, stop
  // or remove timers in g_timers. A timer started with 10 fires on the tenth tick and is reloaded
  // at once.
  void step(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      std::vector<FakeTimer> due;
      for (FakeTimer& t : g_timers)
        if (t.ticks && --t.ticks == 0) {
          t.ticks = t.period;
          due.push_back(t);
        }
      for (const FakeTimer& t : due) Object_Send(wtls(), TIMER_EXPIRED, t.id, t.tag, 0);
      deliver();
    }
  }

  std::uint8_t open_handle(std::uint8_t address_length = 4) {
    MsgHandleReq r{};
    r.transaction = 3;
    r.bearer_kind = WAP_BEARER_CSD;
    r.local_port = 49998;
    r.peer_port = 9203;
    r.address_kind = 1;
    r.address_length = address_length;
    const std::uint8_t a[4] = {127, 0, 0, 1};
    std::memcpy(r.address, a, 4);
    from_user(msg_pack_handle_req(WDP_HANDLE_REQ, &r));
    // The newest grant in g_received is used, and 0 is returned when there is none. After an
    // earlier grant, a refused request would return the old handle unless the list was cleared
    // first.
    auto ok = to(kUser, kHandleOk);
    return ok.empty() ? 0 : ok.back().payload[2];
  }
  // The terminator takes the first suite offered: anonymous RSA unless it has a certificate.
  void create(std::uint8_t handle, const Bytes& suites = {5}, const Bytes& pairs = {}) {
    // Empty lists are sent with length 0, which makes the stack offer its defaults; the
    // certificate tests pass {} for the suites for that reason.
    MsgCreateReq r{};
    r.transaction = 5;
    r.handle = handle;
    r.l1 = static_cast<std::uint8_t>(suites.size());
    std::copy(suites.begin(), suites.end(), r.s1);
    r.l2 = static_cast<std::uint8_t>(pairs.size());
    std::copy(pairs.begin(), pairs.end(), r.s2);
    from_user(msg_pack_create_req(WTLS_CREATE_REQ, &r));
  }
  void commit(std::uint8_t handle) {
    MsgHandleByte r{6, handle};
    from_user(msg_pack_handle_byte(WTLS_COMMIT_REQ, &r));
  }
  void send_data(std::uint8_t handle, const std::string& text) {
    MsgUnitdata u{};
    u.handle = handle;
    u.length = static_cast<std::uint16_t>(text.size());
    u.data = static_cast<std::uint8_t*>(os_mem_alloc(text.size()));
    std::memcpy(u.data, text.data(), text.size());
    from_user(msg_pack_unitdata(WDP_UNITDATA_REQ, &u));
  }
  // Handle, create and commit through the terminator.
  std::uint8_t connect(const Bytes& suites = {5}, const Bytes& pairs = {}) {
    const std::uint8_t h = open_handle();
    create(h, suites, pairs);
    auto ok = to(kUser, kCreateOk);
    // Byte 3 names the primitive the user must send next. It is 0 when the connection already
    // stands, as after a resumed or restored session, and a commit would then be out of place.
    if (ok.empty() || ok.back().payload[3] != WTLS_COMMIT_REQ) return h;
    commit(h);
    return h;
  }

  // A gateway whose certificate chains to a stored trusted certificate.
  void trusted_gateway() {
    using wtls_test::Ca;
    // The time the stack sees with the clock fixed at 0 in SetUp. The root is valid from 1000
    // before it and the gateway from 10 before it, so both are current.
    const std::uint32_t now = 2524608000u;
    const wtls_test::Key &ca = Ca::get().key("ca"), &server = Ca::get().key("server");
    auto spec = [](const std::string& issuer, const std::string& subject, std::uint32_t from, std::uint32_t to) {
      wtls_test::Spec s;
      s.issuer = wtls_test::text(issuer);
      s.subject = wtls_test::text(subject);
      s.not_before = from;
      s.not_after = to;
      return s;
    };
    const Bytes root = wtls_test::issue(spec("Test CA", "Test CA", now - 1000, now + 100000), ca, ca);
    std::uint8_t fail[2] = {0, 0};
    // Storing a trusted certificate empties the session caches, so this helper has to run before
    // the connection whose records a test wants to see.
    ASSERT_EQ(wtls_cert_store_request(root.data(), static_cast<std::uint16_t>(root.size()), fail),
              WTLS_CERT_STORE_OK_RESP);
    drain();
    // Must be the private half of the key certified below: the client encrypts its pre-master
    // secret to the certificate's key and this server has to decrypt it.
    gateway_key_ = std::make_unique<ServerKey>(server.pem);
    gateway_.certificate_chain =
        wtls_test::chain({wtls_test::issue(spec("Test CA", "gateway", now - 10, now + 100000), server, ca)});
    new_server(gateway_, gateway_key_.get());
  }
  // A failed query gives 0xFFFF, which matches none of the counts the tests expect.
  static std::uint16_t count(std::uint8_t group) {
    std::uint16_t n = 0;
    return pmm_record_count(group, &n) == PMM_OK ? n : 0xFFFF;
  }
  static bool peer_record_valid() {
    // PMM_NO_INDEX asks for the first record and also marks the end of the walk. The valid flag is
    // read because a record's presence alone does not say whether its session may be used.
    std::uint16_t i = PMM_NO_INDEX;
    std::uint8_t flags = 0;
    while (pmm_record_next(WTLS_PEER_GROUP, &i) == PMM_OK && i != PMM_NO_INDEX) {
      if (pmm_record_read(WTLS_PEER_GROUP, i, WTLS_PB_FLAGS, 1, &flags) == PMM_OK && (flags & WTLS_PEER_VALID)) return true;
    }
    return false;
  }

  static std::vector<Received> to(std::uint8_t id, std::uint16_t key) {
    std::vector<Received> out;
    for (const Received& r : g_received)
      if (r.to == id && r.key == key) out.push_back(r);
    return out;
  }

  Probe user_{}, wdp_{}, wtp_{}, resource21_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  // Declared ahead of server_, which holds a reference to it, so the map is destroyed later.
  std::map<Bytes, CachedSession> cache_;
  std::unique_ptr<ServerConnection> server_;
  std::unique_ptr<ServerKey> gateway_key_;
  ServerOptions gateway_;
  WtlsRandomSources saved_sources_{};
};

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST_F(WtlsServerTest, StartUpAsksForTheShutdownNotice) {
  // SetUp clears g_received before the stack is initialised, so the message sent during start-up
  // is still in the list.
  auto m = to(kShutdownPeer, 0x1501);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].payload, (Bytes{0, 1, 2, 4, 7}));
}

TEST_F(WtlsServerTest, CreateCommitAndDataBothWays) {
  const std::uint8_t h = open_handle();
  ASSERT_EQ(h, 9);
  create(h);
  ASSERT_EQ(to(kWtp, 0x2815).size(), 1u) << "the retransmission parameter is asked of WTP";
  auto created = to(kUser, kCreateOk);
  ASSERT_EQ(created.size(), 1u) << g_server->error;
  const Bytes& ok = created[0].payload;
  EXPECT_EQ(ok[0], 5);
  EXPECT_EQ(ok[2], h);
  // A full handshake stops here until the user accepts the server; only the commit lets the
  // client's finished go out.
  EXPECT_EQ(ok[3], WTLS_COMMIT_REQ);
  EXPECT_EQ(ok[10], 0) << "anonymous key exchange: no server certificate";
  EXPECT_EQ(ok[11], WTLS_SEQ_EXPLICIT);
  commit(h);
  ASSERT_EQ(to(kUser, kCommitOk).size(), 1u) << g_server->error;
  EXPECT_EQ(g_server->state, ServerConnection::State::connected);
  EXPECT_EQ(wtls_connection_by_handle(h)->state, WTLS_CS_CONNECTED);

  send_data(h, "GET /deck");
  ASSERT_EQ(g_server_data.size(), 1u);
  EXPECT_EQ(text_of(g_server_data[0]), "GET /deck");
  auto sent = to(kUser, kSent);
  // The handshake datagrams were confirmed by WDP too, yet one indication is expected:
  // confirmations of the stack's own flights stay inside WTLS.
  ASSERT_EQ(sent.size(), 1u) << "the user's data is reported sent with WTLS's own reference";
  EXPECT_EQ(to(kUser, kUnitOk).size(), 1u);
  // The reference is two bytes, high byte first. WDP's 0x7777 would mean that the lower layer's
  // reference had been passed through unchanged.
  EXPECT_NE(sent[0].payload[3] << 8 | sent[0].payload[4], 0x7777);

  deliver_datagram(h, g_server->protect(bytes_of("the deck")));
  deliver();
  auto in = to(kUser, kUnitInd);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(text_of(in[0].data), "the deck");
}

TEST_F(WtlsServerTest, WrongStatesAndUnknownHandles) {
  // No handle has been opened yet. The answer is still a create acknowledgement, not a failure, so
  // a user has to look at its fields.
  create(42);
  auto ok = to(kUser, kCreateOk);
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0].payload[2], 42);
  EXPECT_EQ(ok[0].payload[3], 0) << "an unknown handle is answered with empty fields";

  send_data(42, "x");
  auto refused = to(kUser, kUnitFail);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].payload[3], WTLS_CODE_NO_CONNECTION);

  const std::uint8_t h = open_handle();
  commit(h);
  auto failed = to(kUser, kCommitFail);
  ASSERT_EQ(failed.size(), 1u) << "a commit before any create";
  EXPECT_EQ(failed[0].payload[3], WTLS_ERRTYPE_OWN);
  EXPECT_EQ(failed[0].payload[4], WTLS_CODE_WRONG_STATE);

  // Without a server the connection stays at its hello, which makes the following data too early
  // instead of unknown.
  g_relay = false;
  create(h);
  send_data(h, "too early");
  refused = to(kUser, kUnitFail);
  // to() returns everything since the start of the test, so the refusal of handle 42 is entry 0
  // and this one is entry 1.
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[1].payload[3], WTLS_CODE_WRONG_STATE);

  // No answer at all to an authenticate request.
  const std::size_t before = g_received.size();
  MsgAuthenticateReq a{};
  a.handle = h;
  from_user(msg_pack_authenticate_req(WTLS_AUTHENTICATE_REQ, &a));
  // Messages to all four probes are counted, so the request was neither answered nor passed down.
  EXPECT_EQ(g_received.size(), before);
}

TEST_F(WtlsServerTest, HandleRefusals) {
  // Address length 0. The refusal comes from WTLS itself, as the empty list of requests at WDP
  // shows below.
  open_handle(0);
  auto f = to(kUser, kHandleFail);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].payload[3], 7) << "no peer address";
  EXPECT_EQ(f[0].payload[4], 1) << "the request had a local port";
  EXPECT_EQ(to(kWdp, 0x2601).size(), 0u);
  ASSERT_NE(open_handle(), 0);
  // Drops the earlier refusal and grant, so the size check counts only the second request to the
  // same peer.
  g_received.clear();
  open_handle();
  f = to(kUser, kHandleFail);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].payload[3], 2) << "a connection to that peer exists";
}

TEST_F(WtlsServerTest, FlightsAreRetransmittedThenTheCreateFails) {
  struct Case {
    const char* what;
    std::uint8_t status;
    std::uint16_t ticks;
    std::uint8_t limit;
  };
  // The tick counts fit a 24 ms tick rounded down: 240 ms gives 10, and 10000 ms gives 416 with a
  // remainder dropped. The last check of this test shows the floor: 10 ms would round to 0 but
  // gives 1.
  const Case cases[] = {{"no parameter: 10000 ms, 4 times", 0, 416, 4}, {"WTP's 240 ms, twice", 1, 10, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The double grants handle 9 again and the peer is the same, so the previous case's connection
    // has to go first.
    WTLSServer_Reset();
    g_received.clear();
    g_datagrams.clear();
    g_relay = false;
    g_param_status = c.status;
    const std::uint8_t h = open_handle();
    create(h);
    ASSERT_EQ(g_datagrams.size(), 1u);
    const Bytes hello = g_datagrams[0];
    // Each round stops one tick short to prove that nothing is sent early, then takes the last
    // tick. With a limit of 4 that makes five datagrams including the first.
    for (std::uint8_t n = 1; n <= c.limit; ++n) {
      step(c.ticks - 1);
      EXPECT_EQ(g_datagrams.size(), n) << "not before the interval";
      step(1);
      ASSERT_EQ(g_datagrams.size(), n + 1u);
      // The repeat is byte for byte the first hello; a new random would no longer match what the
      // server had recorded.
      EXPECT_EQ(g_datagrams.back(), hello);
    }
    EXPECT_TRUE(to(kUser, kCreateFail).empty());
    // The interval after the last repeat must also run out before the create fails, so four
    // repeats take five intervals of 416 ticks, 2080 in all.
    step(c.ticks);
    auto f = to(kUser, kCreateFail);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].payload[3], WTLS_ERRTYPE_OWN);
    EXPECT_EQ(f[0].payload[4], WTLS_CODE_RETRANSMISSIONS);
    EXPECT_EQ(g_datagrams.size(), c.limit + 1u);
    EXPECT_EQ(wtls_connection_by_handle(h)->state, WTLS_CS_NONE);
  }
  EXPECT_EQ(wtls_interval_ticks(10), 1);
}

TEST_F(WtlsServerTest, TheCreateWaitsForTheHelloToBeSent) {
  // The server's flight now arrives while WDP has not yet confirmed the hello, so the stack has to
  // hold back the create's result.
  g_confirm = false;
  const std::uint8_t h = open_handle();
  create(h);
  EXPECT_TRUE(to(kUser, kCreateOk).empty()) << "the server's hello phase came before WDP confirmed the hello";
  MsgRef ok{};
  ok.handle = h;
  // Acceptance by WDP is not enough; the create finishes with the sent indication that follows.
  from_wdp(msg_pack_ref(WDP_UNITDATA_OK_RESP, &ok));
  deliver();
  EXPECT_TRUE(to(kUser, kCreateOk).empty());
  from_wdp(msg_pack_ref(WDP_DATA_SENT_IND, &ok));
  deliver();
  EXPECT_EQ(to(kUser, kCreateOk).size(), 1u);
}

TEST_F(WtlsServerTest, SuspendDuringAHandshakeFailsItAndStillSuspends) {
  g_relay = false;
  const std::uint8_t h = open_handle();
  create(h);
  MsgTwo s{8, h, 1};
  from_user(msg_pack_two(WDP_SUSPEND_REQ, &s));
  auto f = to(kUser, kCreateFail);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].payload[3], WTLS_ERRTYPE_WDP);
  EXPECT_EQ(f[0].payload[4], WTLS_CODE_SUSPENDED);
  // Either key is accepted for the request going down, but there must be exactly one.
  EXPECT_EQ(to(kWdp, 0x270F).size() + to(kWdp, 0x260F).size(), 1u);
  EXPECT_EQ(to(kUser, kSuspendResp).size(), 1u);
}

TEST_F(WtlsServerTest, ServerFailuresReachTheUserWithTheirCodes) {
  // at_commit picks the failure to look for. A bad hello ends the create, while the server's
  // finished answers the client's and so can fail only after the commit.
  struct Case {
    const char* what;
    ServerOptions options;
    bool at_commit;
    std::uint8_t code;
    Bytes pairs;
  };
  ServerOptions long_id;
  long_id.session_id_length = 9;
  ServerOptions pair;
  pair.choose_unoffered_pair = true;
  ServerOptions finished;
  finished.wrong_finished = true;
  const Case cases[] = {
      {"9-byte session id: illegal_parameter", long_id, false, 65, {}},
      {"a pair not offered: illegal_parameter", pair, false, 65, {3, 3}},
      {"wrong finished: decrypt_error", finished, true, 70, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WTLSServer_Reset();
    g_received.clear();
    new_server(c.options);
    // When the create fails there is no acknowledgement, so connect() returns the handle without
    // sending a commit.
    const std::uint8_t h = connect({5}, c.pairs);
    auto f = to(kUser, c.at_commit ? kCommitFail : kCreateFail);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].payload[3], WTLS_ERRTYPE_OWN);
    EXPECT_EQ(f[0].payload[4], c.code);
    EXPECT_EQ(wtls_connection_by_handle(h)->state, WTLS_CS_NONE);
  }
}

TEST_F(WtlsServerTest, ResumedSessionAndRestoredStateNeedNoFullHandshake) {
  trusted_gateway();
  ServerOptions options = gateway_;
  const ServerKey& key = *gateway_key_;
  // The gateway has a certificate, so its server passes over the anonymous suites and picks an RSA
  // one.
  std::uint8_t h = connect({});  // the default offers, RSA first
  auto created = to(kUser, kCreateOk);
  ASSERT_EQ(created.size(), 1u) << g_server->error;
  EXPECT_EQ(created[0].payload[10], 1) << "trusted chain";
  ASSERT_EQ(to(kUser, kCommitOk).size(), 1u) << g_server->error;
  EXPECT_EQ(count(WTLS_PEER_GROUP), 1u);
  EXPECT_TRUE(peer_record_valid());

  // Release: the connection state goes to group 124.
  MsgShort rel{4, h, 49998 >> 8, 49998 & 0xFF};
  from_user(msg_pack_short(WDP_HANDLE_RELEASE_REQ, &rel));
  EXPECT_EQ(to(kUser, 0x2705).size(), 1u);
  EXPECT_EQ(count(WTLS_STATE_GROUP), 1u);

  // A restart of the stack: the state comes back, no handshake at all.
  WTLSServer_Reset();
  ASSERT_EQ(WTLSServer_Initialize(0, WTLS_SERVER_OBJECT_ID, WTLS_SERVER_RESOURCE), 0);
  g_received.clear();
  g_datagrams.clear();
  // g_server is deliberately not replaced: it is still connected with its old keys and sequence
  // numbers, so the data sent below is readable only if the stack restored matching ones.
  h = open_handle();
  create(h, {});
  created = to(kUser, kCreateOk);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].payload[3], 0) << "connected at once";
  EXPECT_TRUE(g_datagrams.empty()) << "no handshake message";
  g_server_data.clear();
  send_data(h, "after restore");
  ASSERT_EQ(g_server_data.size(), 1u) << g_server->error;
  EXPECT_EQ(text_of(g_server_data[0]), "after restore");

  // Without the saved state (deleted by an address change elsewhere): the session id is
  // offered and the server resumes it.
  WTLSServer_Reset();
  pmm_group_clear(WTLS_STATE_GROUP, nullptr);
  drain();
  g_received.clear();
  // The new server starts at the hello, but cache_ still holds the session stored by the first
  // one. The peer record supplies the id that the client offers.
  new_server(options, &key);
  h = open_handle();
  create(h, {});
  created = to(kUser, kCreateOk);
  ASSERT_EQ(created.size(), 1u) << g_server->error;
  EXPECT_EQ(created[0].payload[3], 0) << "abbreviated: no commit";
  EXPECT_TRUE(g_server->resumed);
  for (std::uint8_t t : g_server->handshake_types_sent) EXPECT_NE(t, 11) << "no certificate in a resumed handshake";
}

TEST_F(WtlsServerTest, CertificateStatusesTable) {
  // The chain results of the certificate check, combined for the user's acknowledgement.
  struct Case {
    std::uint8_t chain, trusted, status;
  };
  // With no trusted-side finding, chain results 0 to 3 give statuses 1 to 4. Trusted results 1 and
  // 2 on a good chain give 5 and 6, while 3 and 4 leave chain result 3 at status 4.
  const Case cases[] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 3, 4}, {3, 4, 4}, {0, 1, 5}, {0, 2, 6}};
  for (const Case& c : cases) {
    WtlsCertificate cert{};
    std::uint8_t sig = 0;
    cert.signature = &sig;
    cert.chain_status = c.chain;
    cert.trusted_status = c.trusted;
    WtlsSecurityContext ctx{};
    ctx.server_certificate = &cert;
    EXPECT_EQ(wtls_certificate_status(&ctx), c.status) << int(c.chain) << "/" << int(c.trusted);
  }
}

TEST_F(WtlsServerTest, FactoryResetAndShutdown) {
  const std::uint8_t h = connect();
  ASSERT_NE(wtls_connection_by_handle(h), nullptr);
  // Differs from the real notice in its last byte alone, 10 against 11, to prove that the stack
  // looks at that byte and not just at the message key.
  std::uint8_t* other = ComMgr_AllocMessage(3);
  other[0] = 0;
  other[1] = 11;
  other[2] = 10;
  Object_Send(wtls(), CL_RECV_MESSAGE, obj_word(&resource21_.cl.head), obj_word(other), 0x150B);
  deliver();
  EXPECT_NE(wtls_connection_by_handle(h), nullptr) << "only byte 11 is the notice";
  std::uint8_t* notice = ComMgr_AllocMessage(3);
  notice[0] = 0;
  notice[1] = 11;
  notice[2] = 11;
  Object_Send(wtls(), CL_RECV_MESSAGE, obj_word(&resource21_.cl.head), obj_word(notice), 0x150B);
  deliver();
  EXPECT_EQ(wtls_connection_by_handle(h), nullptr);
  // The shutdown resource is told that WTLS has finished, once for the two messages sent.
  EXPECT_EQ(to(kShutdownPeer, 0x1503).size(), 1u);
}

TEST_F(WtlsServerTest, AlertsWhileConnected) {
  struct Case {
    const char* what;
    std::uint8_t level;
    bool peer_kept;
  };
  const Case cases[] = {{"fatal: the peer record is invalidated", WTLS_LEVEL_FATAL, false},
                        {"critical: the peer record stays", WTLS_LEVEL_CRITICAL, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WTLSServer_Reset();
    g_received.clear();
    // Leaves no peer record from the previous case, so peer_record_valid() speaks about this
    // connection alone.
    wtls_caches_clear();
    drain();
    trusted_gateway();
    const std::uint8_t h = connect({});
    ASSERT_EQ(to(kUser, kCommitOk).size(), 1u) << g_server->error;
    ASSERT_TRUE(peer_record_valid());
    Bytes alert;
    // Written by the connected server's own record layer, so the alert is protected and carries
    // the next sequence number; an alert made by hand would fail as a broken record.
    g_server->records.write_record(alert, WTLS_CT_ALERT, {c.level, WTLS_ALERT_DECODE_ERROR, 0, 0, 0, 0});
    deliver_datagram(h, alert);
    deliver();
    auto e = to(kUser, kErrorInd);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].payload[3], WTLS_ERRTYPE_OWN);
    // The error indication has its code in byte 6, unlike the create and commit failures, where it
    // is in byte 4.
    EXPECT_EQ(e[0].payload[6], 65) << "decode_error while connected";
    EXPECT_EQ(wtls_connection_by_handle(h)->state, WTLS_CS_NONE);
    drain();
    EXPECT_EQ(peer_record_valid(), c.peer_kept);
  }
}

TEST_F(WtlsServerTest, HelloRequestWhileConnectedStartsNoHandshake) {
  const std::uint8_t h = connect();
  ASSERT_EQ(to(kUser, kCommitOk).size(), 1u) << g_server->error;
  const std::size_t sent = g_datagrams.size();
  Bytes request;
  // Type 0 with a zero length is a complete hello request, protected like any record of the
  // running session.
  g_server->records.write_record(request, WTLS_CT_HANDSHAKE, {0, 0, 0});
  deliver_datagram(h, request);
  deliver();
  EXPECT_EQ(g_datagrams.size(), sent) << "no client hello";
  EXPECT_EQ(wtls_connection_by_handle(h)->state, WTLS_CS_CONNECTED);
  EXPECT_TRUE(to(kUser, kErrorInd).empty());
}

TEST_F(WtlsServerTest, TrustChangesAndTheFactoryResetClearTheCaches) {
  trusted_gateway();
  std::uint8_t h = connect({});
  ASSERT_EQ(to(kUser, kCommitOk).size(), 1u) << g_server->error;
  MsgShort rel{4, h, 49998 >> 8, 49998 & 0xFF};
  from_user(msg_pack_short(WDP_HANDLE_RELEASE_REQ, &rel));
  ASSERT_EQ(count(WTLS_PEER_GROUP), 1u);
  ASSERT_EQ(count(WTLS_STATE_GROUP), 1u);

  // The same message with 0xFE in place of 0xFF. It goes first, while there are records that a
  // wrong reset would remove.
  std::uint8_t* ignored = ComMgr_AllocMessage(3);
  ignored[0] = 0;
  ignored[1] = 1;
  ignored[2] = 0xFE;
  Object_Send(wtls(), CL_RECV_MESSAGE, obj_word(&resource21_.cl.head), obj_word(ignored), 0x3001);
  drain();
  EXPECT_EQ(count(WTLS_PEER_GROUP), 1u) << "only 0xFF resets";
  std::uint8_t* reset = ComMgr_AllocMessage(3);
  reset[0] = 0;
  reset[1] = 1;
  reset[2] = 0xFF;
  Object_Send(wtls(), CL_RECV_MESSAGE, obj_word(&resource21_.cl.head), obj_word(reset), 0x3001);
  drain();
  EXPECT_EQ(count(WTLS_PEER_GROUP), 0u);
  EXPECT_EQ(count(WTLS_STATE_GROUP), 0u);
  EXPECT_EQ(count(WTLS_CERT_GROUP), 0u);

  // Storing a trusted certificate clears both caches.
  WTLSServer_Reset();
  g_received.clear();
  // The factory reset emptied the certificate group as well, so the root must be stored again
  // before the gateway is trusted.
  trusted_gateway();
  h = connect({});
  ASSERT_EQ(to(kUser, kCommitOk).size(), 1u) << g_server->error;
  ASSERT_EQ(count(WTLS_PEER_GROUP), 1u);
  // A certificate unrelated to the gateway's chain: a change to the trusted set clears the caches
  // even when the cached peer does not depend on it.
  const wtls_test::Key& other = wtls_test::Ca::get().key("rogue");
  wtls_test::Spec s;
  s.issuer = s.subject = wtls_test::text("Other CA");
  s.not_before = 1;
  // Together with not_before 1 this spans nearly the whole 32-bit range, so the fixed test time
  // falls inside it.
  s.not_after = 0xFFFFFFF0u;
  const Bytes cert = wtls_test::issue(s, other, other);
  std::uint8_t fail[2] = {0, 0};
  ASSERT_EQ(wtls_cert_store_request(cert.data(), static_cast<std::uint16_t>(cert.size()), fail), WTLS_CERT_STORE_OK_RESP);
  drain();
  EXPECT_EQ(count(WTLS_PEER_GROUP), 0u);
}

// A relay between the terminator and the stack changes the server's records; the stack drops
// what is broken or replayed, takes what is only out of order, and the session goes on.
TEST_F(WtlsServerTest, MutatedRecordsFromARelay) {
  const std::uint8_t h = connect();
  ASSERT_EQ(to(kUser, kCommitOk).size(), 1u) << g_server->error;
  auto received = [] {
    std::vector<std::string> out;
    for (const Received& r : to(kUser, kUnitInd)) out.push_back(text_of(r.data));
    return out;
  };
  // Both are protected before either is delivered, so they have consecutive sequence numbers and
  // can be swapped.
  const Bytes a = g_server->protect(bytes_of("first")), b = g_server->protect(bytes_of("second"));
  deliver_datagram(h, b);
  deliver_datagram(h, a);
  deliver_datagram(h, a);  // replayed
  deliver();
  EXPECT_EQ(received(), (std::vector<std::string>{"second", "first"})) << "reordered taken, replay dropped";

  struct Case {
    const char* what;
    Bytes (*mutate)(Bytes);
  };
  // A record starts with its type, two sequence bytes and two length bytes, so d[3] and d[4] are
  // the length. 0x7F there claims at least 32512 bytes. The oversized case claims 0x2000, or 8192,
  // which with the 5 header bytes fits into the 8200 supplied, leaving the size itself as the
  // reason to drop it.
  const Case cases[] = {
      {"a flipped bit", [](Bytes d) { d[d.size() - 3] ^= 0x10; return d; }},
      {"truncated", [](Bytes d) { d.erase(d.end() - 5, d.end()); return d; }},
      {"a length past the datagram", [](Bytes d) { d[3] = 0x7F; return d; }},
      {"oversized", [](Bytes d) { d.resize(8200, 0xAB); d[3] = 0x20; d[4] = 0x00; return d; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_received.clear();
    // A dropped record still uses up one of the server's sequence numbers, so the good record
    // after it arrives with a gap that the stack has to accept.
    deliver_datagram(h, c.mutate(g_server->protect(bytes_of("mutated"))));
    deliver();
    EXPECT_TRUE(received().empty());
    EXPECT_TRUE(to(kUser, kErrorInd).empty()) << "a warning at most: the session goes on";
    deliver_datagram(h, g_server->protect(bytes_of("good")));
    deliver();
    EXPECT_EQ(received(), (std::vector<std::string>{"good"}));
    ASSERT_EQ(wtls_connection_by_handle(h)->state, WTLS_CS_CONNECTED);
  }
}

TEST_F(WtlsServerTest, CertificatePrimitivesEachGetOneAnswer) {
  // Packs a certificate request whose bytes travel by pointer in a phone-heap block, as unit data
  // does.
  auto cert_message = [](std::uint8_t id, const Bytes& bytes) {
    MsgCert m{};
    m.transaction = 12;
    m.length = static_cast<std::uint16_t>(bytes.size());
    m.data = static_cast<std::uint8_t*>(os_mem_alloc(bytes.size()));
    std::memcpy(m.data, bytes.data(), bytes.size());
    return wtls_cert_msg_pack(id, &m);
  };
  const wtls_test::Key& ca = wtls_test::Ca::get().key("ca");
  wtls_test::Spec spec;
  spec.issuer = spec.subject = wtls_test::text("Test CA");
  spec.not_before = 1;
  spec.not_after = 0xFFFFFFF0u;
  const Bytes root = wtls_test::issue(spec, ca, ca);

  from_user(cert_message(WTLS_CERT_INFO_REQ, {1, 2, 3}));
  EXPECT_EQ(to(kUser, 0x2740).size(), 1u) << "undecodable";
  from_user(cert_message(WTLS_CERT_INFO_REQ, root));
  auto info = to(kUser, 0x273F);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].payload[0], 12);
  from_user(cert_message(WTLS_CERT_STORE_REQ, root));
  ASSERT_EQ(to(kUser, 0x2742).size(), 1u);
  EXPECT_EQ(count(WTLS_CERT_GROUP), 1u);
  MsgId list{13};
  from_user(msg_pack_id(WTLS_CERT_LIST_REQ, &list));
  auto listed = to(kUser, 0x2745);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].payload[2], 1) << "one stored certificate";
  // Takes the record's index straight from the PMM; the read and the delete below both address the
  // certificate by it.
  std::uint16_t index = PMM_NO_INDEX;
  ASSERT_EQ(pmm_record_next(WTLS_CERT_GROUP, &index), PMM_OK);
  MsgCertRef read{14, index};
  from_user(msg_pack_cert_ref(WTLS_CERT_READ_REQ, &read));
  EXPECT_EQ(to(kUser, 0x2747).size(), 1u);
  MsgCertRef del{15, index};
  from_user(msg_pack_cert_ref(WTLS_CERT_DELETE_REQ, &del));
  EXPECT_EQ(to(kUser, 0x274A).size(), 1u);
  EXPECT_EQ(count(WTLS_CERT_GROUP), 0u);
}

TEST_F(WtlsServerTest, AnAddressChangeGoesToWdpAndNeedsANewHandshake) {
  struct Case {
    const char* what;
    std::uint8_t flags;
    std::uint8_t state_after;
  };
  // Bit 0x40 of the flags asks to keep the session. Both cases leave the connected state, but only
  // this one remembers that a session is there to continue from.
  const Case cases[] = {{"a new session", 0x00, WTLS_CS_NONE}, {"the session kept", 0x40, WTLS_CS_ADDRESS_CHANGE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WTLSServer_Reset();
    g_received.clear();
    new_server();
    const std::uint8_t h = connect();
    ASSERT_EQ(to(kUser, kCommitOk).size(), 1u) << g_server->error;
    MsgParamSetReq r{};
    r.handle = h;
    r.param = MSG_PARAM_PEER_ADDRESS;
    r.value = 9202;
    r.b1 = c.flags;
    r.address_kind = 1;
    r.address_length = 4;
    const std::uint8_t a[4] = {127, 0, 0, 3};
    std::memcpy(r.address, a, 4);
    from_user(msg_pack_param_set_req(WDP_PARAM_SET_REQ, &r));
    auto down = to(kWdp, 0x2617);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(to(kUser, 0x2718).size(), 1u) << "WDP's answer reaches the user";
    const WtlsConnection* conn = wtls_connection_by_handle(h);
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->state, c.state_after);
    EXPECT_EQ(conn->peer.peer_port, 9202);
    EXPECT_EQ(conn->peer.key[WTLS_KEY_ADDRESS + 3], 3);
    // The rest of the request is unchanged, so the parameter alone decides. The count below
    // staying at 1 shows that nothing more went down.
    r.param = MSG_PARAM_RETRANSMISSION;
    from_user(msg_pack_param_set_req(WDP_PARAM_SET_REQ, &r));
    EXPECT_EQ(to(kWdp, 0x2617).size(), 1u) << "only the peer address is acted on";
  }
}

TEST_F(WtlsServerTest, SmsConnectionsNeverUseTheCaches) {
  EXPECT_EQ(wtls_cache_ops(WAP_BEARER_SMS).compare, nullptr);
  EXPECT_EQ(wtls_cache_ops(WAP_BEARER_SMS).save, nullptr);
  EXPECT_EQ(wtls_cache_ops(WAP_BEARER_USSD).restore, nullptr);
  // Guards the null checks above: they would also pass on a table that was empty for every bearer.
  EXPECT_NE(wtls_cache_ops(WAP_BEARER_CSD).restore, nullptr);
}

TEST_F(WtlsServerTest, NoKeyBytesInTheTraceLog) {
  // Switched on before the handshake, so the lines written while the secrets are made are searched
  // too.
  esim_switches().trace_ring = true;
  trace_ring_reset();
  trace_filter_set({"ALL"});
  trusted_gateway();
  const std::uint8_t h = connect({});
  ASSERT_EQ(to(kUser, kCommitOk).size(), 1u) << g_server->error;
  send_data(h, "traced");
  // The finished messages matched on both sides, so the client holds this same secret and the
  // server's copy can stand for it.
  const Bytes secret = g_server->records.master_secret;
  ASSERT_EQ(secret.size(), 20u);
  std::string upper, lower;
  for (std::uint8_t b : secret) {
    static const char* kHex = "0123456789ABCDEF";
    static const char* kLow = "0123456789abcdef";
    upper += kHex[b >> 4];
    upper += kHex[b & 15];
    lower += kLow[b >> 4];
    lower += kLow[b & 15];
  }
  const std::string raw(secret.begin(), secret.end());
  const auto lines = trace_ring_snapshot();
  std::string all;
  // Joined without separators, so a dump that runs on from one line to the next can still be
  // found.
  for (const std::string& l : lines) all += l;
  // An empty log would satisfy the searches below without proving anything.
  EXPECT_FALSE(all.empty()) << "the run was traced";
  // Sixteen digits are the first 8 of the secret's 20 bytes, so a shortened dump is caught as
  // well. The raw search further down uses the same 8 bytes.
  EXPECT_EQ(all.find(upper.substr(0, 16)), std::string::npos);
  EXPECT_EQ(all.find(lower.substr(0, 16)), std::string::npos);
  EXPECT_EQ(all.find(raw.substr(0, 8)), std::string::npos);
  // Filter and switch are process-wide and would otherwise carry over into the next test.
  trace_filter_set({});
  esim_switches().trace_ring = false;
}

}  // namespace
