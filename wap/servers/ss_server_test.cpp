// The supplementary-services server in the message network of a test thread: a requester, a
// subscriber of resource 6, a WDP double, the network's SS interface (resource 3) and the
// network-state service (resource 9) are probes; the MMI's SS module is a recording double.
#include "wap/servers/ss_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"
#include "platform/objects/objects_test_support.h"
#include "port/byte_order.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using objects_test::Probe;

// Object ids the probes register under; to() picks the recorded messages apart by them.
constexpr std::uint8_t kRequester = 70, kSubscriber = 71, kWdp = 104, kNetwork = 40, kState = 41;

// One message as a probe received it. The payload is a copy, so it can be examined after delivery
// has finished.
struct Got {
  std::uint8_t to;
  std::uint16_t key;
  Bytes payload;
};
std::vector<Got> g_got;
std::vector<std::string> g_module;  // the SS module's calls
std::vector<std::string> g_timer;   // the timer's starts and stops

// Shared receive hook of the five probes: the receiver's id tells the entries apart, and the
// length comes from the message itself.
void record(Probe* self, Object*, std::uint8_t* payload, std::uint16_t key) {
  g_got.push_back({self->cl.object_id, key, Bytes(payload, payload + ComMgr_MessageSize(payload))});
}

// A key holds the resource in its high byte and the message id in its low byte, so 0x0603 is
// message 3 on resource 6. The list opens with COMMGR_KEY_LIST and ends with 0.
constexpr std::uint16_t kResults[] = {COMMGR_KEY_LIST, 0x0602, 0x0603, 0x0605, 0x0606, 0x0608, 0x060A, 0};
constexpr const std::uint16_t* kSubscriberFilters[] = {kResults, nullptr};

class SsServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override {
    g_got.clear();
    g_module.clear();
    g_timer.clear();
    // Taken before the router, registry and server exist, so that TearDown can demand exactly this
    // amount back.
    heap_free_ = PhoneHeapBytesFree();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    const struct {
      Probe* p;
      std::uint8_t id, resource;
    } probes[] = {{&requester_, kRequester, 0x50}, {&subscriber_, kSubscriber, 0x51}, {&wdp_, kWdp, 0x26},
                  {&network_, kNetwork, SS_NETWORK_RESOURCE}, {&state_, kState, SS_STATE_RESOURCE}};
    for (const auto& pr : probes) {
      *pr.p = objects_test::make_probe();
      pr.p->on_receive = record;
      ComMgr_RegisterObject(&pr.p->cl.head, pr.id, pr.resource);
    }
    ComMgr_SetFilterList(&subscriber_.cl.head, kSubscriberFilters);
    // The timer double hands out id 9 and only logs starts and stops. It never fires, so no test
    // here reaches a timeout.
    ss_timer() = SsTimer{[](Object*) -> std::uint16_t { return 9; },
                         [](std::uint16_t, std::uint16_t t) { g_timer.push_back("start " + std::to_string(t)); },
                         [](std::uint16_t) { g_timer.push_back("stop"); }, [](std::uint16_t) {}};
    SsModule m;
    m.reset = [] { g_module.push_back("reset"); };
    // The code is logged in decimal: 0x0021 from operation() shows up as "start 33".
    m.start = [](std::uint8_t, const SsOperation* op) { g_module.push_back("start " + std::to_string(op->code)); };
    m.ussd = [](std::uint8_t code, const SsUssd* u) {
      g_module.push_back("ussd " + std::to_string(code) + " " + std::to_string(u->length));
    };
    // Always the same five characters, whatever the operation; the network test counts on this
    // length.
    m.request_string = [](const SsOperation*, char* out, std::size_t) -> std::size_t {
      std::strcpy(out, "*#21#");
      return 5;
    };
    ss_module() = m;
    ASSERT_EQ(SS_Server_Initialize(0, SS_OBJECT_ID, SS_RESOURCE), 0);
    ComMgr_UpdateSubscriptions();
    // Calls the server made while initialising are dropped, so each test sees only its own.
    g_module.clear();
  }
  // Order matters: outstanding messages are delivered while the server and probes still exist,
  // then the server gives up its pending request, and the heap is compared only once the router
  // and registry are done with.
  void TearDown() override {
    deliver();
    SS_Server_Reset();
    ss_module() = SsModule{};
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block or buffer was not released";
  }
  // Runs until a round delivers nothing, since handling one message may send another. The limit of
  // 100 rounds keeps objects that go on answering each other from hanging the test.
  static void deliver() {
    for (int i = 0; i < 100 && ComMgr_DeliverLocalMessages() > 0; ++i) {
    }
  }
  static std::uint8_t* block(const Bytes& b) {
    std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(b.size()));
    std::memcpy(m, b.data(), b.size());
    return m;
  }
  // Clears only g_got, so the messages seen afterwards belong to this request. g_module and
  // g_timer keep growing until a test clears them.
  void request(const Bytes& b, Probe* from = nullptr) {
    g_got.clear();
    Object_Send(&ss_server()->cl.head, CL_SEND_REQ, obj_word(&(from ? from : &requester_)->cl.head), obj_word(block(b)),
                0);
    deliver();
  }
  void state_says(std::uint8_t id, std::uint8_t value) {
    g_got.clear();
    ComMgr_SendToObject(&state_.cl.head, block({0, id, SS_STATE_RESOURCE, value}));
    deliver();
  }
  // Goes in as CL_SEND_RESP with the network probe as sender, unlike request(), which uses
  // CL_SEND_REQ.
  void network_answers(const Bytes& b) {
    g_got.clear();
    Object_Send(&ss_server()->cl.head, CL_SEND_RESP, obj_word(&network_.cl.head), obj_word(block(b)), 0);
    deliver();
  }
  // Returns copies in order of arrival, so a result stays valid when the next request clears
  // g_got.
  static std::vector<Got> to(std::uint8_t id) {
    std::vector<Got> out;
    for (const Got& g : g_got)
      if (g.to == id) out.push_back(g);
    return out;
  }
  // Operation 4, code 0x0021 with the high byte first, a zero byte, then info type 2 with its four
  // value bytes 0, 0, 0, 1.
  static Bytes operation(std::uint8_t tid) { return {tid, SS_MSG_OPERATION, 4, 0x00, 0x21, 0, 2, 0, 0, 0, 1}; }

  Probe requester_{}, subscriber_{}, wdp_{}, network_{}, state_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  std::size_t heap_free_ = 0;
};

// The rows share one server and run in order. The USSD row is accepted although the operation
// before it was never released, because the double leaves busy unset and that counts as not busy.
TEST_F(SsServerTest, RequestsAndTheirAnswers) {
  const struct {
    const char* name;
    Bytes request;
    Bytes published;  // to the subscriber; empty: nothing
    Bytes to_requester;
    std::vector<std::string> module;
    std::vector<std::string> timer;
  } rows[] = {
      {"a release with nothing pending", {5, SS_MSG_RELEASE}, {5, 3, 1, SS_CODE_RELEASED, 0, 0}, {}, {"reset"}, {"stop"}},
      {"an SS operation goes to the MMI module", operation(6), {6, 8, 0}, {}, {"start 33"}, {"start 1250"}},
      {"a USSD string from an object", {7, SS_MSG_USSD, 0x0F, 0, 2, 0xAA, 0x18}, {7, 8, 1}, {}, {"ussd 1 2"},
       {"start 1250"}},
      {"an unknown message", {8, 0x33}, {}, {8, SS_MSG_NOT_SUPPORTED}, {}, {}},
      {"an operation cut short", {9, SS_MSG_OPERATION, 4, 0, 0x21, 0, 1, 1, 2}, {}, {9, SS_MSG_NOT_SUPPORTED}, {}, {}},
      {"a USSD length past the message", {10, SS_MSG_USSD, 0x0F, 0, 9, 1}, {}, {10, SS_MSG_NOT_SUPPORTED}, {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    g_module.clear();
    g_timer.clear();
    request(row.request);
    const auto pub = to(kSubscriber), back = to(kRequester);
    EXPECT_EQ(pub.empty() ? Bytes{} : pub[0].payload, row.published);
    EXPECT_LE(pub.size(), 1u);
    EXPECT_EQ(back.empty() ? Bytes{} : back[0].payload, row.to_requester);
    EXPECT_LE(back.size(), 1u);
    EXPECT_EQ(g_module, row.module);
    EXPECT_EQ(g_timer, row.timer);
    EXPECT_TRUE(to(kNetwork).empty());
  }
}

// Follows a request held back for the network: it is sent as an SS string, blocks a second one,
// and reaches the module only after an answer without a failure element.
TEST_F(SsServerTest, WhileTheNetworkAsksRequestsGoThereExceptTid99) {
  state_says(0xEF, 30);
  ASSERT_TRUE(ss_network_flag());
  request(operation(99));
  EXPECT_TRUE(to(kNetwork).empty()) << "tid 99 stays local";
  EXPECT_EQ(g_module, (std::vector<std::string>{"start 33"}));
  // Ends the local request before the network path is tried; the log is cleared because a release
  // calls the module's reset.
  request({99, SS_MSG_RELEASE});
  g_module.clear();

  request(operation(5));
  const auto net = to(kNetwork);
  ASSERT_EQ(net.size(), 1u);
  const Bytes& m = net[0].payload;
  // Twelve bytes of header and an element of 128, although the text needs only 10.
  ASSERT_EQ(m.size(), 12u + 128u);
  EXPECT_EQ(Bytes(m.begin(), m.begin() + 12), (Bytes{0, 7, 1, 3, 0, 0, 1, 7, 0xFF, 0xFF, 0, 1}));
  EXPECT_EQ(m[12], 11) << "the SS string element";
  EXPECT_EQ(m[15], 10) << "five UCS-2 characters";
  EXPECT_EQ(load_be16(&m[16]), '*');
  // The text starts at 16 with two bytes a character, so the fifth one is at 16 + 4 * 2 = 24.
  EXPECT_EQ(load_be16(&m[24]), '#');
  EXPECT_EQ(ss_pending_kind(), 1);
  EXPECT_TRUE(g_module.empty());
  request(operation(6));
  ASSERT_EQ(to(kSubscriber).size(), 1u);
  // The refusal leaves the first request in place: the network's answer below is still published
  // with tid 5.
  EXPECT_EQ(to(kSubscriber)[0].payload[3], SS_CODE_BUSY) << "a request is pending";

  // The network's answer without a failure element starts the operation.
  network_answers({0, 5, 0, 0});
  ASSERT_EQ(to(kSubscriber).size(), 1u);
  // The tid is that of the stored request, 5, not the 0 in the network's answer.
  EXPECT_EQ(to(kSubscriber)[0].payload, (Bytes{5, 8, 0}));
  EXPECT_EQ(g_module, (std::vector<std::string>{"start 33"}));
  EXPECT_EQ(ss_pending_kind(), 0);

  // A USSD string, and an answer with element 15: the failure status.
  request({7, SS_MSG_USSD, 0x0F, 0, 2, 0x31, 0x19});
  ASSERT_EQ(to(kNetwork).size(), 1u);
  network_answers({0, 5, 0, 1, 15, 0, 8, 0, 0, 0, 0, 0});
  const auto failed = to(kSubscriber);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(Bytes(failed[0].payload.begin(), failed[0].payload.begin() + 4), (Bytes{7, 3, 1, SS_CODE_NETWORK_FAILED}));
  // An answer when nothing is pending does nothing.
  network_answers({0, 5, 0, 0});
  EXPECT_TRUE(g_got.empty());
}

TEST_F(SsServerTest, NetworkStateIndications) {
  state_says(0x59, 46);
  EXPECT_TRUE(ss_network_flag());
  state_says(0x59, 3);
  EXPECT_FALSE(ss_network_flag());
  state_says(0xEF, 30);
  EXPECT_TRUE(ss_network_flag());
  state_says(0xEF, 11);
  EXPECT_TRUE(ss_network_flag()) << "11 changes no flag";
  ASSERT_EQ(to(kState).size(), 1u);
  // Value 11 leaves the flag as it was but makes the server send this message to the state
  // service.
  EXPECT_EQ(to(kState)[0].payload, (Bytes{0, 88, 9}));
  state_says(0xEF, 31);
  EXPECT_FALSE(ss_network_flag());
}

TEST_F(SsServerTest, TheModulesEventsGoToWdpOrArePublished) {
  // Leaves 6 as the tid of the latest request; it returns below in the results for requester 7 and
  // in the published data message.
  request(operation(6));
  g_got.clear();
  // The event carries only the record's address, so the record has to outlive the broadcast.
  SsStatusRecord st{1, 8, 0};
  ComMgr_Broadcast(0xBD3, obj_word(&st), 0, 0);
  deliver();
  ASSERT_EQ(to(kWdp).size(), 1u);
  EXPECT_EQ(to(kWdp)[0].payload, (Bytes{252, 3, 1, 8, 0, 0}));
  // The module's short result {requester, code, two values}: codes 3 and 4 carry both.
  for (const auto& [code, expect] : {std::pair<std::uint8_t, Bytes>{3, {6, 3, 1, 3, 0x12, 0x34}},
                                     std::pair<std::uint8_t, Bytes>{4, {6, 3, 1, 4, 0x12, 0x34}},
                                     std::pair<std::uint8_t, Bytes>{1, {6, 3, 1, 1, 0, 0}}}) {
    // Both values are set for every code, so the row with code 1 shows that they are replaced by
    // zeros there.
    SsStatusRecord v{7, code, {0x12, 0x34}};
    g_got.clear();
    ComMgr_Broadcast(0xBD3, obj_word(&v), 0, 0);
    deliver();
    ASSERT_EQ(to(kWdp).size(), 1u);
    EXPECT_EQ(to(kWdp)[0].payload, expect);
  }
  g_got.clear();
  ComMgr_Broadcast(0xBD3, obj_word(&st), 0, 0);
  deliver();
  SsUssdResultRecord u{};
  u.fields = {1, 2, 3, 4};
  u.string[0] = 'x';
  ComMgr_Broadcast(0xBD1, obj_word(&u), 0, 0);
  deliver();
  const auto at_wdp = to(kWdp);
  // g_got is not cleared between the two events, so the status comes first and the USSD result
  // second.
  ASSERT_EQ(at_wdp.size(), 2u);
  const Bytes& m = at_wdp[1].payload;
  // Two bytes of tid and message id plus the 164-byte record; the text therefore starts at 2 + 4 =
  // 6.
  ASSERT_EQ(m.size(), 166u);
  EXPECT_EQ(m[0], 253);
  EXPECT_EQ(m[1], SS_MSG_USSD_RESULT);
  EXPECT_EQ(m[6], 'x');
  SsDataRecord d{};
  d.length = 2;
  d.data = {7, 8};
  ComMgr_Broadcast(0xBD5, obj_word(&d), 0, 0);
  deliver();
  ASSERT_EQ(to(kSubscriber).size(), 1u);
  // Only the two bytes counted by the length are sent, not the whole 255-byte array.
  EXPECT_EQ(to(kSubscriber)[0].payload, (Bytes{6, SS_MSG_DATA, 2, 7, 8}));
}

TEST(UssdTextDecode, CodingSchemesAndTheFinalCarriageReturn) {
  // Reference packing: septets least significant bit first.
  auto pack = [](const std::string& s) {
    // Rounded up to whole bytes: eight characters are 56 bits and fill 7 bytes, five are 35 bits
    // and take 5.
    Bytes out((s.size() * 7 + 7) / 8, 0);
    for (std::size_t i = 0; i < s.size(); ++i)
      for (int b = 0; b < 7; ++b)
        if ((static_cast<unsigned char>(s[i]) >> b) & 1) out[(i * 7 + b) / 8] |= static_cast<std::uint8_t>(1u << ((i * 7 + b) % 8));
    return out;
  };
  Ucs2Char out[200];
  // Seven letters use 49 of the 56 bits in 7 bytes. The CR fills the spare septet, which would
  // otherwise decode as an eighth character.
  const Bytes seven = pack(std::string("ABCDEFG") + '\r');
  ASSERT_EQ(seven.size(), 7u);
  ASSERT_EQ(ussd_text_decode(0x0F, seven.data(), seven.size(), out, 200), 7u) << "the padding CR is dropped";
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(out[6], 'G');
  const Bytes six = pack("*100#");
  EXPECT_EQ(ussd_text_decode(0x0F, six.data(), six.size(), out, 200), 5u);
  EXPECT_EQ(out[4], '#');
  const Bytes wide = {0x04, 0x1F, 0x00, 0x21};
  // Scheme 0x48 reads two bytes a character, high byte first, so four bytes give two characters.
  ASSERT_EQ(ussd_text_decode(0x48, wide.data(), wide.size(), out, 200), 2u);
  EXPECT_EQ(out[0], 0x041F);
  // For these schemes no text is produced, and the count is 0 even though the data is not empty.
  for (std::uint8_t dcs : {0x60, 0xF4, 0x44}) EXPECT_EQ(ussd_text_decode(dcs, six.data(), six.size(), out, 200), 0u);
}

}  // namespace
