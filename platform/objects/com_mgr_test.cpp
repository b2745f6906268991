// The ComMgr on the test thread, as the registry of whatever task the kernel calls current.
#include "platform/objects/com_mgr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/services/phone_heap.h"
#include "platform/objects/obj_trace.h"
#include "platform/objects/objects_test_support.h"

namespace objects_test {
namespace {

using ::testing::ElementsAre;

std::vector<std::string>& trace_lines() {
  static std::vector<std::string> lines;
  return lines;
}

struct HookCall {
  std::uint8_t code;
  std::vector<std::uint8_t> block;
};
std::vector<HookCall>& hook_calls() {
  static std::vector<HookCall> calls;
  return calls;
}
void record_hook(std::uint8_t code, const std::uint8_t* header, const std::uint8_t*) {
  hook_calls().push_back({code, std::vector<std::uint8_t>(header, header + zl_block_size(header))});
}

constexpr std::uint16_t kKeysA[] = {COMMGR_KEY_LIST, 0x3005, 0x2B01, 0};
constexpr std::uint16_t kIdsA[] = {6991, CL_STARTUP_DONE, 0};
constexpr const std::uint16_t* kFiltersA[] = {kKeysA, kIdsA, nullptr};
constexpr std::uint16_t kKeysB[] = {COMMGR_KEY_LIST, 0x3005, 0};
constexpr const std::uint16_t* kFiltersB[] = {kKeysB, nullptr};

Probe g_on_demand = make_probe();
int create_on_demand(std::uint8_t, std::uint8_t id, std::uint8_t resource) {
  g_on_demand = make_probe();
  ComMgr_RegisterObject(&g_on_demand.cl.head, id, resource);
  return 5;
}
constexpr ComMgrCreator kCreators[] = {
    {COMMGR_PHASE_ON_DEMAND, 61, 62, create_on_demand, "OnDemand"},
    {0, 0, 0, nullptr, nullptr},
};

class ComMgrTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }

  void SetUp() override {
    clear_events();
    trace_lines().clear();
    hook_calls().clear();
    obj_trace_sink_set([](const char* line) { trace_lines().push_back(line); });
    router_ = CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    CaptureRouter::refuse_with = 0;
    heap_free_ = PhoneHeapBytesFree();
    ComMgr_Init(&reg_);
    CaptureRouter::release_all();  // the start-up reports
    for (Probe* p : {&a_, &b_, &c_}) *p = make_probe();
    ComMgr_RegisterObject(&a_.cl.head, 70, 0x30);
    ComMgr_RegisterObject(&b_.cl.head, 71, 0x2B);
    ComMgr_RegisterObject(&c_.cl.head, 72, 0x30);
    ComMgr_SetTraceHook(record_hook);
    ComMgr_SetTraceMask(0xFF);
  }
  void TearDown() override {
    ComMgr_DeliverLocalMessages();
    CaptureRouter::release_all();
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block was not released";
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    obj_trace_sink_set(nullptr);
  }

  std::vector<std::uint8_t> posted_control(std::size_t i) {
    std::uint8_t* h = CaptureRouter::posted().at(i);
    return std::vector<std::uint8_t>(h, h + zl_block_size(h));
  }
  // A block as the ring brings it: header then payload.
  std::uint8_t* arrival(std::initializer_list<std::uint8_t> header, std::initializer_list<std::uint8_t> payload) {
    std::uint8_t* p = message(payload);
    std::uint8_t* h = zl_header(p);
    const std::uint16_t length = zl_length(h);
    std::memcpy(h, header.begin(), 8);
    zl_set_length(h, length);
    return h;
  }

  ComMgrRouter router_;
  std::size_t heap_free_ = 0;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, kCreators};
  Probe a_, b_, c_;
};

TEST_F(ComMgrTest, RegistrationFillsTheAddressAndTheSlot) {
  EXPECT_EQ(reg_.count, 3);
  EXPECT_EQ(a_.cl.object_id, 70);
  EXPECT_EQ(a_.cl.resource, 0x30);
  EXPECT_EQ(b_.cl.slot, 1);
  EXPECT_EQ(c_.cl.slot, 2);
  EXPECT_EQ(Object_Send0(&b_.cl.head, CL_GET_SLOT), 1u);
  EXPECT_EQ(Object_Send0(&b_.cl.head, CL_GET_ADDRESS), 71u);
  EXPECT_EQ(ComMgr_UnregisterObject(&b_.cl.head), 0);
  EXPECT_EQ(ComMgr_UnregisterObject(&b_.cl.head), COMMGR_NOT_REGISTERED);
  EXPECT_EQ(ComMgr_SetFilterList(&b_.cl.head, kFiltersB), COMMGR_NOT_REGISTERED);
  Probe d = make_probe();
  ComMgr_RegisterObject(&d.cl.head, 73, 1);
  EXPECT_EQ(d.cl.slot, 1);  // the first free entry
  ComMgr_UnregisterObject(&d.cl.head);
}

TEST_F(ComMgrTest, RegisteringPastTheCapacityIsRefusedAndTracedByName) {
  ComMgrRegistry small{2, 109, nullptr};
  ComMgr_Init(&small);
  Probe x = make_probe(), y = make_probe(), z = make_probe();
  EXPECT_EQ(ComMgr_RegisterObject(&x.cl.head, 1, 1), 0);
  EXPECT_EQ(ComMgr_RegisterObject(&y.cl.head, 2, 2), 0);
  EXPECT_EQ(ComMgr_RegisterObject(&z.cl.head, 3, 3), COMMGR_REGISTRY_FULL);
  EXPECT_EQ(small.count, 2);
  ASSERT_EQ(trace_lines().size(), 1u);
  EXPECT_THAT(trace_lines()[0], ::testing::HasSubstr("Probe"));
  EXPECT_THAT(trace_lines()[0], ::testing::HasSubstr("capacity 2"));
  ComMgr_Init(&reg_);  // back to the fixture's registry for TearDown
  CaptureRouter::release_all();
}

TEST_F(ComMgrTest, ALocalRequestWaitsForTheDeliveryAndAReplyDuringItComesInTheSameRun) {
  b_.on_receive = [](Probe* self, Object* sender, std::uint8_t*, std::uint16_t key) {
    if (key == 0x2B01) Object_Send2(sender, CL_SEND_RESP, obj_word(&self->cl.head), obj_word(message({9, 2, 42})));
  };
  Object_Send2(&b_.cl.head, CL_SEND_REQ, obj_word(&a_.cl.head), obj_word(message({9, 1})));
  EXPECT_TRUE(events_copy().empty());
  EXPECT_EQ(ComMgr_DeliverLocalMessages(), 2u);
  auto ev = events_copy();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].object_id, 71);
  EXPECT_EQ(ev[0].c, 0x2B01u);  // the receiver's resource
  EXPECT_EQ(ev[0].a, obj_word(&a_.cl.head));
  EXPECT_THAT(ev[0].header, ElementsAre(0, 0, 0, 0x2B, 4, 0, 71, 70));
  EXPECT_EQ(ev[1].object_id, 70);
  EXPECT_EQ(ev[1].c, 0x2B02u);  // a response carries the sender's resource
  EXPECT_THAT(ev[1].payload, ElementsAre(9, 2, 42));
}

TEST_F(ComMgrTest, TheSendMessagesChooseTheirResource) {
  Object_Send2(&b_.cl.head, CL_SEND_REQ, obj_word(&a_.cl.head), obj_word(message({0, 1})));
  Object_Send2(&b_.cl.head, CL_SEND_RESP, obj_word(&a_.cl.head), obj_word(message({0, 2})));
  Object_Send(&b_.cl.head, CL_SEND_WITH_RESOURCE, obj_word(&a_.cl.head), 0x61, obj_word(message({0, 3})));
  ComMgr_DeliverLocalMessages();
  std::vector<ObjWord> keys;
  for (const Event& e : events_copy()) keys.push_back(e.c);
  EXPECT_THAT(keys, ElementsAre(0x2B01u, 0x3002u, 0x6103u));
}

TEST_F(ComMgrTest, LocalAndProxyRequestsDifferOnlyInTheRoutingBytes) {
  CLProxy remote = cl_proxy(&CLProxyAuto_Class, 0x2B, 71, 0x1E, 0);
  Object_Send2(&b_.cl.head, CL_SEND_REQ, obj_word(&a_.cl.head), obj_word(message({5, 1, 7, 8})));
  Object_Send2(&remote.head, CL_SEND_REQ, obj_word(&a_.cl.head), obj_word(message({5, 1, 7, 8})));
  ASSERT_EQ(hook_calls().size(), 2u);
  const auto& local = hook_calls()[0].block;
  const auto& proxy = hook_calls()[1].block;
  EXPECT_EQ(hook_calls()[1].code, COMMGR_TRACE_SEND);
  ASSERT_EQ(local.size(), proxy.size());
  for (std::size_t i = 0; i < local.size(); ++i) {
    const bool routing = i <= 2 || i == 6 || i == 7;
    if (!routing) {
      EXPECT_EQ(local[i], proxy[i]) << i;
    }
  }
  EXPECT_EQ(proxy[ZL_MEDIA], 0x1E);
  ASSERT_EQ(CaptureRouter::posted().size(), 1u);
  EXPECT_EQ(CaptureRouter::posted()[0][ZL_RX_OBJECT], 71);
  EXPECT_EQ(CaptureRouter::posted()[0][ZL_TX_OBJECT], 70);
}

TEST_F(ComMgrTest, SubscribersGetAnIndicationInRegistryOrderAndTheBlockIsReleasedOnce) {
  ComMgr_SetFilterList(&a_.cl.head, kFiltersA);
  ComMgr_SetFilterList(&c_.cl.head, kFiltersB);
  // The first subscriber releases the payload: the second still gets it, the ComMgr frees it.
  EXPECT_EQ(ComMgr_SendToObject(&c_.cl.head, message({1, 5, 99})), 0);
  EXPECT_EQ(ComMgr_DeliverLocalMessages(), 1u);
  auto ev = events_copy();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].object_id, 70);
  EXPECT_EQ(ev[1].object_id, 72);
  for (const Event& e : ev) {
    EXPECT_EQ(e.c, 0x3005u);
    EXPECT_EQ(e.a, obj_word(&c_.cl.head));
    EXPECT_THAT(e.payload, ElementsAre(1, 5, 99));
  }
  Probe stranger = make_probe();
  EXPECT_EQ(ComMgr_SendToObject(&stranger.cl.head, message({0, 5})), COMMGR_NOT_REGISTERED);
}

TEST_F(ComMgrTest, UnregisteringDropsTheQueuedDirectedMessages) {
  Object_Send2(&b_.cl.head, CL_SEND_REQ, obj_word(&a_.cl.head), obj_word(message({0, 1})));
  Object_Send2(&b_.cl.head, CL_SEND_REQ, obj_word(&a_.cl.head), obj_word(message({0, 2})));
  Object_Send2(&a_.cl.head, CL_SEND_REQ, obj_word(&c_.cl.head), obj_word(message({0, 3})));
  EXPECT_EQ(ComMgr_UnregisterObject(&b_.cl.head), 0);
  EXPECT_EQ(ComMgr_DeliverLocalMessages(), 1u);
  ASSERT_EQ(events_copy().size(), 1u);
  EXPECT_EQ(events_copy()[0].object_id, 70);
}

TEST_F(ComMgrTest, AReplyToASenderThatUnregisteredIsDiscarded) {
  a_.on_receive = [](Probe* self, Object* sender, std::uint8_t*, std::uint16_t) {
    Object_Send2(sender, CL_SEND_RESP, obj_word(&self->cl.head), obj_word(message({0, 2})));
  };
  Object_Send2(&a_.cl.head, CL_SEND_REQ, obj_word(&b_.cl.head), obj_word(message({0, 1})));
  ComMgr_UnregisterObject(&b_.cl.head);
  EXPECT_EQ(ComMgr_DeliverLocalMessages(), 1u);
  auto ev = events_copy();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].sender_class, &CLProxyBitBucket_Class);
  EXPECT_TRUE(CaptureRouter::posted().empty());
}

TEST_F(ComMgrTest, ArrivalsAreDeliveredByIdOrToTheSubscribers) {
  ComMgr_SetFilterList(&a_.cl.head, kFiltersA);
  ComMgr_SetFilterList(&c_.cl.head, kFiltersB);
  // Directed, under the receiver's own resource: the sender reference's resource becomes 0.
  ComMgr_ForwardZimlinkMessage(arrival({0x1E, 0, 3, 0x2B, 0, 0, 71, 55}, {4, 1}));
  // To the ComMgr's own id: every subscriber of the key.
  ComMgr_ForwardZimlinkMessage(arrival({0, 0, 3, 0x30, 0, 0, 100, 55}, {4, 5}));
  auto ev = events_copy();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].object_id, 71);
  EXPECT_EQ(ev[0].sender_class, &CLProxyAuto_Class);
  EXPECT_EQ(ev[0].sender.resource, 0);
  EXPECT_EQ(ev[0].sender.object_id, 55);
  EXPECT_EQ(ev[0].sender.media, 0x1E);
  EXPECT_EQ(ev[0].sender.device, 3);
  EXPECT_EQ(ev[1].object_id, 70);
  EXPECT_EQ(ev[1].header[ZL_RX_OBJECT], 70);
  EXPECT_EQ(ev[2].object_id, 72);
  EXPECT_EQ(ev[2].sender.resource, 0x30);
  std::vector<std::uint8_t> codes;
  for (const HookCall& h : hook_calls()) codes.push_back(h.code);
  EXPECT_THAT(codes, ElementsAre(COMMGR_TRACE_ARRIVAL, COMMGR_TRACE_ARRIVAL, COMMGR_TRACE_RING_SUBSCRIBER,
                                 COMMGR_TRACE_RING_SUBSCRIBER));
}

TEST_F(ComMgrTest, AnArrivalForAnUnknownObjectIsTracedAndReleased) {
  ComMgr_ForwardZimlinkMessage(arrival({0, 0, 0, 0x2B, 0, 0, 77, 55}, {0, 1, 2, 3}));
  EXPECT_TRUE(events_copy().empty());
  EXPECT_THAT(trace_lines(), ElementsAre("*** ComMgr_ForwardZimlinkMessage: unknown... 77"));
  ASSERT_FALSE(hook_calls().empty());
  EXPECT_EQ(hook_calls().back().code, COMMGR_TRACE_UNKNOWN);
  // TearDown checks the heap is as it was.
}

TEST_F(ComMgrTest, OnDemandCreatorsRunForAnUnknownIdOrResource) {
  EXPECT_EQ(ComMgr_CreateOnDemand(kCreators, 0, 0), -1);
  EXPECT_EQ(ComMgr_CreateOnDemand(nullptr, 61, 0), -2);
  EXPECT_EQ(ComMgr_CreateOnDemand(kCreators, 60, 0), -2);
  ComMgr_ForwardZimlinkMessage(arrival({0, 0, 0, 62, 0, 0, 61, 55}, {0, 1}));
  auto ev = events_copy();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].object_id, 61);
  EXPECT_EQ(ComMgr_GetObject(62), &g_on_demand.cl.head);
  ComMgr_UnregisterObject(&g_on_demand.cl.head);
  // By resource, from ComMgr_GetObject.
  EXPECT_EQ(ComMgr_GetObject(62), &g_on_demand.cl.head);
  ComMgr_UnregisterObject(&g_on_demand.cl.head);
}

TEST_F(ComMgrTest, GetObjectGivesTheLocalObjectOrAHeapProxyToTheRoutersFirstRow) {
  EXPECT_EQ(ComMgr_GetObject(0x2B), &b_.cl.head);
  Object* proxy = ComMgr_GetObject(46);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(object_class(proxy), &CLProxy_Class);
  EXPECT_EQ(Object_Send0(proxy, CL_GET_ADDRESS), 103u);
  Object_Send0(proxy, CL_RELEASE_REF);
  Object* nowhere = ComMgr_GetObject(200);  // no row: device and object 0
  EXPECT_EQ(Object_Send0(nowhere, CL_GET_ADDRESS), 0u);
  Object_Send0(nowhere, CL_RELEASE_REF);
  // Posting to a resource of another task: the block goes to the router, the proxy is gone.
  ComMgr_PostToResource(46, &a_.cl.head, message({3, 9}));
  ASSERT_EQ(CaptureRouter::posted().size(), 1u);
  const std::uint8_t* h = CaptureRouter::posted()[0];
  EXPECT_EQ(h[ZL_RESOURCE], 46);
  EXPECT_EQ(h[ZL_RX_OBJECT], 103);
  EXPECT_EQ(h[ZL_TX_OBJECT], 70);
}

TEST_F(ComMgrTest, ProxyReferences) {
  CLProxy stack = cl_proxy(&CLProxyAuto_Class, 97, 85, 0, 0);
  EXPECT_EQ(Object_Send0(&stack.head, CL_GET_ADDRESS), 85u);
  EXPECT_EQ(Object_Send0(&stack.head, CL_IS_ALIVE), 1u);
  Object_Send0(&stack.head, CL_RELEASE_REF);  // a stack proxy: nothing
  auto* copy = word_ptr<CLProxy>(Object_Send0(&stack.head, CL_GET_REF));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->head.cls, &CLProxy_Class);
  EXPECT_EQ(copy->resource, 97);
  EXPECT_EQ(copy->object_id, 85);
  EXPECT_TRUE(PhoneHeapValidate(copy));
  Object_Send0(&copy->head, CL_RELEASE_REF);
  EXPECT_FALSE(PhoneHeapValidate(copy));
  // A real object is its own reference.
  EXPECT_EQ(Object_Send0(&a_.cl.head, CL_GET_REF), obj_word(&a_.cl.head));
  // The bit bucket releases what is sent to it, and nothing else happens.
  CLProxy bucket = cl_proxy(&CLProxyBitBucket_Class, 1, 0, 0, 0);
  Object_Send2(&bucket.head, CL_SEND_RESP, obj_word(&a_.cl.head), obj_word(message({0, 1})));
  Object_Send(&bucket.head, CL_SEND_WITH_RESOURCE, obj_word(&a_.cl.head), 5, obj_word(message({0, 1})));
  EXPECT_EQ(ComMgr_DeliverLocalMessages(), 0u);
  EXPECT_TRUE(CaptureRouter::posted().empty());
}

TEST_F(ComMgrTest, AMenuProxyOfTheOwnDeviceQueuesLocallyByTheOwnersSlot) {
  CLProxy menu = cl_proxy(&CLProxyMenu_Class, 24, 72, 0, 0);
  Object_Send2(&menu.head, CL_SEND_RESP, obj_word(&b_.cl.head), obj_word(message({0, 3})));
  EXPECT_TRUE(CaptureRouter::posted().empty());
  ComMgr_DeliverLocalMessages();
  auto ev = events_copy();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].object_id, 72);
  EXPECT_EQ(ev[0].c, 0x2B03u);  // the sender's resource
  EXPECT_EQ(ev[0].a, obj_word(&b_.cl.head));
  // Another device: posted like any proxy.
  CLProxy far = cl_proxy(&CLProxyMenu_Class, 24, 72, 0x1E, 9);
  Object_Send2(&far.head, CL_SEND_RESP, obj_word(&b_.cl.head), obj_word(message({0, 3})));
  EXPECT_EQ(CaptureRouter::posted().size(), 1u);
}

TEST_F(ComMgrTest, SubscriptionReportsGoOutOnlyWhenTheResourceSetChanges) {
  ComMgr_SetFilterList(&a_.cl.head, kFiltersA);
  ComMgr_UpdateSubscriptions();
  ASSERT_EQ(CaptureRouter::posted().size(), 1u);
  // media 0, to device 0, from the own device, resource 16, to object 0, from the ComMgr.
  EXPECT_THAT(posted_control(0), ElementsAre(0, 0, 0, 16, 7, 0, 0, 100, 0, 16, 2, 0x2B, 0x30));
  ComMgr_SetFilterList(&c_.cl.head, kFiltersB);  // 0x30 again: same set
  ComMgr_UpdateSubscriptions();
  EXPECT_EQ(CaptureRouter::posted().size(), 1u);
  ComMgr_UnregisterObject(&a_.cl.head);
  ComMgr_UnregisterObject(&c_.cl.head);
  ComMgr_UpdateSubscriptions();
  ASSERT_EQ(CaptureRouter::posted().size(), 2u);
  EXPECT_THAT(posted_control(1), ElementsAre(0, 0, 0, 16, 5, 0, 0, 100, 0, 16, 0));
}

TEST_F(ComMgrTest, MonitorsAreTakenFromPeersOnlyAndGetCopiesOfIndications) {
  ComMgr_ForwardZimlinkMessage(arrival({0, 0, 0, 16, 0, 0, 100, 109}, {0, 16, 2, 0x30, 0x40}));
  // A stranger device claiming the same object id is ignored.
  ComMgr_ForwardZimlinkMessage(arrival({0x1E, 0, 5, 16, 0, 0, 100, 109}, {0, 16, 1, 0x2B}));
  // A count running past the block is ignored too.
  ComMgr_ForwardZimlinkMessage(arrival({0, 0, 0, 16, 0, 0, 100, 109}, {0, 16, 9, 0x2B}));
  EXPECT_EQ(reg_.monitor_count, 1);
  ComMgr_SendToObject(&a_.cl.head, message({0, 5, 1}));
  ComMgr_SendToObject(&b_.cl.head, message({0, 6, 1}));
  ASSERT_EQ(CaptureRouter::posted().size(), 1u);
  const std::uint8_t* copy = CaptureRouter::posted()[0];
  EXPECT_EQ(copy[ZL_RX_OBJECT], 109);
  EXPECT_EQ(copy[ZL_RESOURCE], 0x30);
  EXPECT_EQ(copy[ZL_TX_OBJECT], 70);
  // Withdrawn with a count of 0.
  ComMgr_ForwardZimlinkMessage(arrival({0, 0, 0, 16, 0, 0, 100, 109}, {0, 16, 0}));
  EXPECT_EQ(reg_.monitor_count, 0);
}

TEST_F(ComMgrTest, ARefusedPostIsReleasedAndItsResultKept) {
  CaptureRouter::refuse_with = 2;
  ComMgr_PostToResource(46, &a_.cl.head, message({0, 1}));
  EXPECT_EQ(reg_.last_post_result, 2);
  EXPECT_TRUE(CaptureRouter::posted().empty());
}

TEST_F(ComMgrTest, BroadcastReachesTheObjectsListingTheIdInEntryOrder) {
  ComMgr_SetFilterList(&c_.cl.head, kFiltersA);
  ComMgr_SetFilterList(&a_.cl.head, kFiltersA);
  ComMgr_SetFilterList(&b_.cl.head, kFiltersB);  // a key list only
  ComMgr_Broadcast(6991, 1, 2, 3);
  ComMgr_Broadcast(6992, 1, 2, 3);
  auto ev = events_copy();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].object_id, 70);
  EXPECT_EQ(ev[1].object_id, 72);
  EXPECT_EQ(ev[1].message, 6991u);
  EXPECT_EQ(ev[1].c, 3u);
}

}  // namespace
}  // namespace objects_test

namespace objects_test {
namespace {

Probe g_phase0 = make_probe();
Probe g_phase2 = make_probe();
constexpr std::uint16_t kDoneKeys[] = {COMMGR_KEY_LIST, COMMGR_KEY_ALL_DONE, 0};
constexpr const std::uint16_t* kDoneFilters[] = {kDoneKeys, nullptr};
int create_phase0(std::uint8_t, std::uint8_t id, std::uint8_t resource) {
  ComMgr_RegisterObject(&g_phase0.cl.head, id, resource);
  return 0;
}
int create_phase2(std::uint8_t, std::uint8_t id, std::uint8_t resource) {
  ComMgr_RegisterObject(&g_phase2.cl.head, id, resource);
  ComMgr_SetFilterList(&g_phase2.cl.head, kDoneFilters);
  return 0;
}
constexpr ComMgrCreator kPhasedCreators[] = {
    {0, 30, 0, create_phase0, "Phase0"},
    {2, 32, 0, create_phase2, "Phase2"},
    {0, 0, 0, nullptr, nullptr},
};

// Two creator phases, with the peers' reports fed in as the router would bring them.
TEST_F(ComMgrTest, PhasesAdvanceWhenEveryPeerHasLeftThePreviousOne) {
  ComMgr_Exit();
  ComMgrRegistry phased{COMMGR_MAX_ENTRIES, 100, kPhasedCreators};
  g_phase0 = make_probe();
  g_phase2 = make_probe();
  clear_events();
  ComMgr_Init(&phased);
  auto report = [this](std::uint8_t from, std::uint8_t id, std::uint8_t value) {
    ComMgr_HostMessage(reinterpret_cast<OsMessage>(arrival({0, 0, 0, 16, 0, 0, 100, from}, {0, id, value})),
                       nullptr);
  };
  auto sent_controls = [] {
    std::vector<std::pair<int, int>> out;
    for (std::uint8_t* h : CaptureRouter::posted())
      if (h[ZL_RESOURCE] == 16 && h[ZL_HEADER_SIZE + 1] != COMMGR_CONTROL_SUBSCRIBE)
        out.push_back({h[ZL_HEADER_SIZE + 1], h[ZL_HEADER_SIZE + 2]});
    return out;
  };
  using C = std::pair<int, int>;
  EXPECT_THAT(sent_controls(), ElementsAre(C{32, 0}, C{48, 2}));
  EXPECT_EQ(phased.count, 1);  // only phase 0's creator ran
  for (std::uint8_t from : {100, 109}) report(from, 32, 0);
  for (std::uint8_t from : {100, 109}) report(from, 48, 2);
  EXPECT_EQ(phased.phase(), 2);  // phase 1 has no creators: skipped
  EXPECT_EQ(phased.count, 2);
  for (std::uint8_t from : {100, 109}) report(from, 32, 2);
  for (std::uint8_t from : {100, 109}) report(from, 48, 255);
  EXPECT_THAT(sent_controls(), ElementsAre(C{32, 0}, C{48, 2}, C{32, 2}, C{48, 255}));

  std::vector<std::tuple<int, ObjWord, ObjWord>> seen;  // object, a, b of every phase change
  std::vector<ObjWord> keys_of_32;
  for (const Event& e : events_copy()) {
    if (e.message == CL_PHASE_CHANGE) seen.push_back({e.object_id, e.a, e.b});
    if (e.message == CL_RECV_MESSAGE && e.object_id == 32) keys_of_32.push_back(e.c);
  }
  using T = std::tuple<int, ObjWord, ObjWord>;
  EXPECT_THAT(seen, ElementsAre(T{30, 0, 0}, T{30, 1, 0}, T{32, 0, 2}, T{32, 1, 2}));
  EXPECT_THAT(keys_of_32, ElementsAre(COMMGR_KEY_ALL_DONE));
  ComMgr_Exit();
  ComMgr_Init(&reg_);  // the fixture's registry again, for TearDown
  CaptureRouter::release_all();
}

}  // namespace
}  // namespace objects_test
