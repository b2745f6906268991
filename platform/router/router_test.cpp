#include "platform/router/router.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/drivers/power_up.h"
#include "platform/drivers/rtc.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/objects/zimlink.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kPeer = 3;

// Recorders in place of the cable/infrared link's and the serial bus's sends: each keeps a copy
// of what it was given and releases the block.
struct LinkDoubleSend {
  bool bus;
  Bytes bytes;
};
std::mutex g_sends_mutex;  // the tests read from their own thread
std::vector<LinkDoubleSend> g_sends;

std::uint8_t record(std::uint8_t* block, bool bus) {
  {
    std::lock_guard<std::mutex> lock(g_sends_mutex);
    g_sends.push_back({bus, Bytes(block, block + zl_frame_size(block))});
  }
  os_mem_free(block);
  return 0;
}
std::uint8_t link_record(std::uint8_t* block) { return record(block, false); }
std::uint8_t bus_record(std::uint8_t* block) { return record(block, true); }
std::vector<LinkDoubleSend> link_double_sends() {
  std::lock_guard<std::mutex> lock(g_sends_mutex);
  return g_sends;
}
void link_double_reset() {
  std::lock_guard<std::mutex> lock(g_sends_mutex);
  g_sends.clear();
}

bool g_peer_calls = false;
bool g_link_fails = false;

// A message block {media, rx, tx, resource, length, rx object, tx object, payload...}; the
// length is counted from the block's size unless claimed.
Bytes msg(std::uint8_t media, std::uint8_t rx, std::uint8_t tx, std::uint8_t resource, std::uint8_t rx_object,
          std::uint8_t tx_object, Bytes payload = {}, int claimed = -1) {
  Bytes b = {media, rx, tx, resource, 0, 0, rx_object, tx_object};
  b.insert(b.end(), payload.begin(), payload.end());
  store_le16(b.data() + ZL_LENGTH, static_cast<std::uint16_t>(claimed >= 0 ? claimed : b.size() - 6));
  return b;
}

Bytes call(std::uint8_t tx, std::uint8_t index, std::uint8_t result, std::uint8_t args, Bytes arg_bytes = {}) {
  Bytes p = {index, result, args};
  p.insert(p.end(), arg_bytes.begin(), arg_bytes.end());
  return msg(ZL_MEDIA_BUS, 0, tx, RES_REMOTE_CALL, 0, 9, p);
}

class Router : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    router_task_reset();
    link_double_reset();
    g_peer_calls = false;
    g_link_fails = false;
    RouterHooks hooks;
    hooks.link_send = [](std::uint8_t* b) -> std::uint8_t {
      if (!g_link_fails) return link_record(b);
      os_mem_free(b);
      return 1;
    };
    hooks.bus_send = bus_record;
    hooks.peer_calls_allowed = [] { return g_peer_calls; };
    router_hooks_set(hooks);
    table_[ROUTER_TASK].entry = router_task;
    start({5, 13, ROUTER_TASK});
  }
  void TearDown() override {
    release_received();
    router_task_reset();
    link_double_reset();
    KernelTest::TearDown();
  }

  // Posts a copy of the bytes to the router as a phone-heap block, from task 5.
  void to_router(const Bytes& b) {
    run_in(5, [b] {
      auto* block = static_cast<std::uint8_t*>(os_mem_alloc(b.size()));
      std::memcpy(block, b.data(), b.size());
      ASSERT_EQ(os_msg_send(ROUTER_TASK, reinterpret_cast<OsMessage>(block)), 1);
    });
    ASSERT_TRUE(os_quiescent_wait());
  }

  // The blocks a test task received, as bytes by their length field.
  std::vector<Bytes> blocks(std::uint8_t task) {
    std::vector<Bytes> out;
    for (OsMessage m : received(task)) {
      const auto* h = reinterpret_cast<const std::uint8_t*>(m);
      out.emplace_back(h, h + zl_frame_size(h));
    }
    return out;
  }
  void release_received() {
    for (std::uint8_t t : {5, 13})
      for (OsMessage m : received(t)) os_mem_free(reinterpret_cast<void*>(m));
    std::lock_guard<std::mutex> lock(os_test::harness().mutex);
    os_test::harness().log.clear();
  }
};

TEST_F(Router, UnknownReceiverObjectIsReleasedWithoutAnswer) {
  to_router(msg(ZL_MEDIA_BUS, 0, kPeer, 100, 99, 7, {1, 2}));
  EXPECT_TRUE(blocks(5).empty());
  EXPECT_TRUE(link_double_sends().empty());
  EXPECT_EQ(router_drops().unknown_object, 1u);
  // Heard from: reachable, over the bus.
  EXPECT_TRUE(router_dev_is_reachable(kPeer));
  EXPECT_EQ(router_dev_media(kPeer), ZL_MEDIA_BUS);
}

TEST_F(Router, DistributionCopiesPerResourceRow) {
  to_router(msg(ZL_MEDIA_BUS, 0, kPeer, 16, 0, 7, {1, 2, 3}));
  const auto to5 = blocks(5), to13 = blocks(13);
  ASSERT_EQ(to5.size(), 1u);
  ASSERT_EQ(to13.size(), 1u);
  EXPECT_EQ(to5[0][ZL_RX_OBJECT], 100);
  EXPECT_EQ(to13[0][ZL_RX_OBJECT], 109);
  EXPECT_EQ(Bytes(to5[0].begin() + 8, to5[0].end()), (Bytes{1, 2, 3}));
  EXPECT_EQ(Bytes(to13[0].begin() + 8, to13[0].end()), (Bytes{1, 2, 3}));
  EXPECT_NE(received(5)[0], received(13)[0]);
}

TEST_F(Router, AFailedDeliveryGivesOneErrorNoticeAndAFailedNoticeNone) {
  g_link_fails = true;
  router_dev_reachable(kPeer);
  Bytes m = msg(ZL_MEDIA_CABLE, kPeer, 0, 100, 9, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  run_in(5, [m] {
    auto* block = static_cast<std::uint8_t*>(os_mem_alloc(m.size()));
    std::memcpy(block, m.data(), m.size());
    ASSERT_EQ(router_msg_send(block), 0);
  });
  ASSERT_TRUE(os_quiescent_wait());
  const auto to5 = blocks(5);
  ASSERT_EQ(to5.size(), 1u);
  // {media, the sender device, own, 213, 8 + 7, its sender object, 0, 5, resource, receiver
  // device, receiver object, media, the first 8 payload bytes}
  EXPECT_EQ(to5[0], (Bytes{ZL_MEDIA_LOCAL, 0, 0, RES_ERROR, 15, 0, 4, 0, 5, 100, kPeer, 9, ZL_MEDIA_CABLE, 1, 2, 3,
                           4, 5, 6, 7, 8}));
  EXPECT_EQ(router_drops().send_failed, 1u);

  // An error notice that fails is dropped without another.
  release_received();
  to_router(msg(ZL_MEDIA_CABLE, kPeer, 0, RES_ERROR, 9, 4, {5}));
  EXPECT_TRUE(blocks(5).empty());
  EXPECT_EQ(router_drops().send_failed, 2u);
  // A peer that never was heard from is not reachable: the send is refused at once.
  Bytes far = msg(ZL_MEDIA_CABLE, 50, 0, 100, 9, 4);
  std::uint8_t r = 0;
  run_in(5, [&] { r = router_msg_send(far.data()); });
  EXPECT_EQ(r, 4);
}

TEST_F(Router, MalformedRemoteCallsAreReleasedWithoutACall) {
  g_peer_calls = true;
  const std::uint8_t before = reset_reason_get();
  struct Case {
    const char* what;
    Bytes m;
  } cases[] = {
      {"index 104", call(kPeer, 104, 0, 0)},
      {"an empty entry", call(kPeer, 50, 0, 0)},
      {"sender object 0", msg(ZL_MEDIA_BUS, 0, kPeer, RES_REMOTE_CALL, 0, 0, {27, 0, 1, 9})},
      {"wrong argument shape", call(kPeer, 27, 0, 2, {0, 9})},
      {"wrong result shape", call(kPeer, 27, 1, 1, {9})},
      {"argument missing", call(kPeer, 27, 0, 1)},
      {"no index", msg(ZL_MEDIA_BUS, 0, kPeer, RES_REMOTE_CALL, 0, 9, {27, 0})},
      {"length past the block", msg(ZL_MEDIA_BUS, 0, kPeer, RES_REMOTE_CALL, 0, 9, {27, 0, 1, 9}, 40)},
      {"dsp write longer than sent", call(kPeer, 22, 1, 6, {20, 1, 2})},
  };
  for (const Case& c : cases) {
    to_router(c.m);
    EXPECT_EQ(reset_reason_get(), before) << c.what;
  }
  // Only the DSP write ran (and refused its short data): its answer is a 0.
  const auto sent = link_double_sends();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes[8], 22);
  EXPECT_EQ(sent[0].bytes[10], 0);
  EXPECT_EQ(router_drops().bad_call, 7u);
  EXPECT_EQ(router_drops().bad_length, 1u);
  // A well-formed call does run.
  to_router(call(kPeer, 27, 0, 1, {9}));
  EXPECT_EQ(reset_reason_get(), 9);
  reset_reason_set(before);
}

TEST_F(Router, WithoutThePcTestLinkAPeersCallNeverRuns) {
  std::uint8_t watchdog = watchdog_register();
  for (bool allowed : {false, true}) {
    g_peer_calls = allowed;
    link_double_reset();
    to_router(call(kPeer, 98, 1, 0));  // battery_percent_get
    EXPECT_EQ(link_double_sends().size(), allowed ? 1u : 0u);
  }
  g_peer_calls = false;
  to_router(call(kPeer, 37, 0, 1, {2}));  // phone_reset
  EXPECT_EQ(watchdog_register(), watchdog);
  EXPECT_EQ(router_drops().refused_call, 2u);
}

TEST_F(Router, NullResultsAnswerTheirMarkers) {
  struct Case {
    std::uint8_t shape;
    Bytes result;
  } cases[] = {
      {3, {'Z', 'L', '_', 'N', 'U', 'L', 'L', 0}},
      {8, {0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF}},
  };
  for (const Case& c : cases) {
    release_received();
    const Bytes req = msg(ZL_MEDIA_LOCAL, 0, 0, RES_REMOTE_CALL, 0, 4);
    run_in(5, [&] { router_remote_answer(req.data(), 7, c.shape, 0); });
    const auto to5 = blocks(5);
    ASSERT_EQ(to5.size(), 1u);
    Bytes want = {ZL_MEDIA_LOCAL, 0, 0, RES_REMOTE_ANSWER, static_cast<std::uint8_t>(4 + c.result.size()), 0, 4, 0, 7,
                  c.shape};
    want.insert(want.end(), c.result.begin(), c.result.end());
    EXPECT_EQ(to5[0], want);
  }
}

TEST_F(Router, TheRemoteTableShapesMatchWhatTheCallsTake) {
  // Shapes of a few entries a PC tool relies on.
  EXPECT_EQ(router_remote_shape(0).result, 3);
  EXPECT_EQ(router_remote_shape(98).result, 1);
  EXPECT_EQ(router_remote_shape(104).args, 255);
  for (std::uint8_t i : {50, 66, 73, 75, 76, 77, 78, 79, 100, 101, 103}) EXPECT_EQ(router_remote_shape(i).args, 255) << int(i);
  for (std::uint8_t i : {14, 16, 17, 26, 31, 33, 34, 37}) EXPECT_TRUE(router_remote_shape(i).guarded) << int(i);
  // Every other index has its function.
  const std::set<int> empty = {50, 66, 73, 75, 76, 77, 78, 79, 100, 101, 103};
  for (int i = 0; i < 104; ++i)
    if (!empty.count(i)) {
      EXPECT_NE(router_remote_shape(static_cast<std::uint8_t>(i)).args, 255) << i;
    }
}

// The clock's 32-bit answers go out big-endian; without the shell's clock the elapsed value is
// 255, and no alarm reads as the no-alarm time of day.
TEST_F(Router, TheClockWrappersAnswerTheirWords) {
  g_peer_calls = true;
  struct Case {
    std::uint8_t index;
    Bytes result;
  } cases[] = {
      {40, {0, 0, 0, 255}},
      {42, {static_cast<std::uint8_t>(RTC_ALARM_TOD_NONE >> 24), static_cast<std::uint8_t>(RTC_ALARM_TOD_NONE >> 16),
            static_cast<std::uint8_t>(RTC_ALARM_TOD_NONE >> 8), static_cast<std::uint8_t>(RTC_ALARM_TOD_NONE)}},
  };
  for (const Case& c : cases) {
    link_double_reset();
    to_router(call(kPeer, c.index, 4, 0));
    const auto sent = link_double_sends();
    ASSERT_EQ(sent.size(), 1u) << int(c.index);
    ASSERT_GE(sent[0].bytes.size(), 4u);
    EXPECT_EQ(Bytes(sent[0].bytes.end() - 4, sent[0].bytes.end()), c.result) << int(c.index);
  }
  g_peer_calls = false;
}

// The whole subsystem: the router on the kernel with the serial-bus double as the peer.
TEST_F(Router, APeerOnTheBusQueriesCallsAndHearsTheAnnouncements) {
  g_peer_calls = true;
  to_router(msg(ZL_MEDIA_BUS, 0, kPeer, RES_DEVICE_QUERY, 4, 1));
  to_router(call(kPeer, 0, 3, 0));
  to_router(call(kPeer, 98, 1, 0));
  run_in(5, [] { router_start(); });
  const auto sent = link_double_sends();
  ASSERT_EQ(sent.size(), 5u);
  // The query's answer, to the peer's object 5.
  EXPECT_TRUE(sent[0].bus);
  EXPECT_EQ(sent[0].bytes[ZL_RX_DEVICE], kPeer);
  EXPECT_EQ(sent[0].bytes[ZL_TX_DEVICE], 0);
  EXPECT_EQ(sent[0].bytes[ZL_RX_OBJECT], 5);
  EXPECT_TRUE(router_dev_is_reachable(kPeer));
  // Index 0: the software version text.
  const std::string version(reinterpret_cast<const char*>(sent[1].bytes.data() + 10));
  EXPECT_EQ(version, sw_version_text_get());
  EXPECT_EQ(sent[1].bytes[ZL_RESOURCE], RES_REMOTE_ANSWER);
  EXPECT_EQ(sent[1].bytes[ZL_RX_OBJECT], 9);
  // Index 98: the battery level.
  EXPECT_EQ(sent[2].bytes, (Bytes{ZL_MEDIA_BUS, kPeer, 0, RES_REMOTE_ANSWER, 5, 0, 9, 0, 98, 1, 49}));
  // The start-up announcements, once per medium.
  EXPECT_TRUE(sent[3].bus);
  EXPECT_FALSE(sent[4].bus);
  EXPECT_EQ(sent[3].bytes, (Bytes{ZL_MEDIA_BUS, ZL_DEVICE_ALL, 0, RES_DEVICE_QUERY, 1, 0, 1}));
  EXPECT_EQ(sent[4].bytes, (Bytes{ZL_MEDIA_CABLE, ZL_DEVICE_ALL, 0, RES_DEVICE_QUERY, 1, 0, 1}));
}

TEST(RouterFrames, LengthByteOrderByResource) {
  struct Case {
    std::uint8_t resource;
    std::uint8_t b4, b5;
  } cases[] = {{64, 0x01, 0x02}, {66, 0x01, 0x02}, {65, 0x02, 0x01}, {100, 0x02, 0x01}};
  for (const Case& c : cases) {
    std::uint8_t h[8] = {0, 0, 0, c.resource};
    zl_frame_length_set(h, 0x0102);
    EXPECT_EQ(h[4], c.b4) << int(c.resource);
    EXPECT_EQ(h[5], c.b5);
    EXPECT_EQ(zl_frame_length(h), 0x0102);
  }
}

}  // namespace

namespace {

TEST(RouterRemoteArgs, ShapesTakeOnlyWhatTheRequestHolds) {
  struct Case {
    std::uint8_t shape;
    Bytes bytes;
    bool ok;
    std::uint32_t a, b;
    std::size_t p_at, p_bytes;  // p as an offset; p_at 99 for no pointer
  } cases[] = {
      {0, {}, true, 0, 0, 99, 0},
      {1, {}, false, 0, 0, 99, 0},
      {2, {0x12, 0x34}, true, 0x1234, 0, 99, 0},
      {2, {0x12}, false, 0, 0, 99, 0},
      {3, {7, 8}, true, 0, 0, 0, 2},
      {5, {1, 0x12, 0x34}, true, 1, 0x1234, 99, 0},
      {6, {4, 9, 9}, true, 4, 0, 1, 2},
      {7, {0x12, 0x34, 5}, true, 0x1234, 5, 99, 0},
      {8, {0, 1, 0, 2}, true, 1, 2, 99, 0},
      {8, {0, 1, 0}, false, 0, 0, 99, 0},
      {9, {0, 3, 1}, true, 3, 0, 2, 1},
      {10, {'a', 'b', 0, 7}, true, 0, 7, 0, 3},
      {10, {'a', 'b', 0}, false, 0, 0, 99, 0},       // no byte after the string
      {10, {'a', 'b', 'c'}, false, 0, 0, 99, 0},     // unterminated
      {11, {'a', 0, 0x01, 0x02}, true, 0, 0x0102, 0, 2},
      {11, {'a', 0, 0x01}, false, 0, 0, 99, 0},
      {12, {'a', 0, 5, 6}, true, 0, 2, 0, 2},
      {12, {'a', 0}, false, 0, 0, 99, 0},
      {13, {1}, false, 0, 0, 99, 0},
  };
  for (const Case& c : cases) {
    RouterRemoteArgs x;
    EXPECT_EQ(router_remote_args_parse(c.shape, c.bytes.data(), c.bytes.size(), &x), c.ok) << int(c.shape);
    if (!c.ok) continue;
    EXPECT_EQ(x.a, c.a) << int(c.shape);
    EXPECT_EQ(x.b, c.b) << int(c.shape);
    if (c.p_at == 99) {
      EXPECT_EQ(x.p, nullptr) << int(c.shape);
    } else {
      EXPECT_EQ(x.p, c.bytes.data() + c.p_at) << int(c.shape);
      EXPECT_EQ(x.p_bytes, c.p_bytes) << int(c.shape);
    }
  }
}

}  // namespace
