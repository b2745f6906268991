#include "platform/link/bus.h"

#include <gtest/gtest.h>

#include "platform/link/link_test_fixture.h"

namespace {

using namespace link_test;

constexpr std::uint8_t kPeer = 5, kOther = 7;

// The bus's checksum, written here from the frame layout: XOR of every byte before it.
std::uint8_t xor_of(const Bytes& b, std::size_t n) {
  std::uint8_t x = 0;
  for (std::size_t i = 0; i < n; ++i) x ^= b[i];
  return x;
}

// A frame as it arrives on the bus: the message, its sequence byte and the checksum.
Bytes bus_frame(std::uint8_t rx, std::uint8_t tx, std::uint8_t resource, std::uint8_t rx_object, const Bytes& payload,
                std::uint8_t seq) {
  Bytes f = msg(ZL_MEDIA_BUS, rx, tx, resource, rx_object, 9, payload);
  f.push_back(seq);
  f.push_back(xor_of(f, f.size()));
  return f;
}

struct Tap {
  std::mutex mutex;
  std::vector<Bytes> frames;
};
Tap& tap() {
  static Tap t;
  return t;
}
void tap_clear() {
  std::lock_guard<std::mutex> lock(tap().mutex);
  tap().frames.clear();
}
void tap_record(const std::uint8_t* frame, std::size_t size) {
  std::lock_guard<std::mutex> lock(tap().mutex);
  tap().frames.emplace_back(frame, frame + size);
}

// A bus driver that reports each data frame as sent and never hears an acknowledgement.
std::vector<Bytes> g_silent_sends;
void silent_driver(std::uint8_t kind, const std::uint8_t* frame) {
  if (kind == 1) {
    g_silent_sends.emplace_back(frame, frame + (zl_frame_length(frame) & 0x7FFF) + 8);
    os_msg_send(ROUTER_TASK, BUS_SENT);
  } else {
    os_msg_send(ROUTER_TASK, BUS_ACK_SENT);
  }
}

class Bus : public LinkKernel {
 protected:
  void SetUp() override {
    LinkKernel::SetUp();
    tap_clear();
    g_silent_sends.clear();
    start_link(true);
    bus_tap_set(tap_record);
  }
  std::vector<Bytes> tapped() {
    std::lock_guard<std::mutex> lock(tap().mutex);
    return tap().frames;
  }
  std::vector<Bytes> tapped_acks() {
    std::vector<Bytes> out;
    for (const Bytes& f : tapped())
      if (f.size() == BUS_ACK_BYTES && f[3] == BUS_FRAME_ACK) out.push_back(f);
    return out;
  }
  void arrives(const Bytes& frame) {
    run_in(5, [frame] { post_copy(ROUTER_TASK, frame); });
  }
  // A phone task's message through the router; its result.
  std::uint8_t task_sends(const Bytes& m) {
    std::uint8_t r = 99;
    run_in(5, [&] {
      auto* block = static_cast<std::uint8_t*>(os_mem_alloc(m.size()));
      std::memcpy(block, m.data(), m.size());
      r = router_msg_send(block);
      if (r != 0) os_mem_free(block);
    });
    return r;
  }
  std::vector<Bytes> notices() {
    std::vector<Bytes> out;
    for (const Bytes& b : blocks(5))
      if (b[ZL_RESOURCE] == RES_ERROR) out.push_back(b);
    return out;
  }
};

// Broadcasts go out three times, frames to 253 once, both without waiting; a frame for one
// device is done once the hardware reports it sent and acknowledged.
TEST_F(Bus, FramesAreSentAsOftenAsTheirReceiverNeeds) {
  router_dev_reachable(kPeer);
  struct Case {
    std::uint8_t rx, resource, rx_object;
    unsigned sends;
  } cases[] = {
      {ZL_DEVICE_ALL, 100, 9, 3},
      {253, 100, 9, 1},
      {kPeer, RES_DEVICE_QUERY, 4, 1},
      {kPeer, 100, 9, 1},
  };
  std::uint8_t seq = 0;
  for (const Case& c : cases) {
    tap_clear();
    ASSERT_EQ(task_sends(msg(ZL_MEDIA_BUS, c.rx, 0, c.resource, c.rx_object, 4, {1, 2, 3})), 0);
    const auto sent = tapped();
    ASSERT_EQ(sent.size(), c.sends) << int(c.rx);
    ++seq;
    // {message with the own device as sender, the sequence counter, the checksum}
    Bytes want = msg(ZL_MEDIA_BUS, c.rx, 0, c.resource, c.rx_object, 4, {1, 2, 3});
    want.push_back(seq);
    want.push_back(xor_of(want, want.size()));
    for (const Bytes& f : sent) EXPECT_EQ(f, want) << int(c.rx);
    EXPECT_NE(os_timer_state(BUS_T_ACK), OS_TIMER_ARMED);
  }
  EXPECT_TRUE(notices().empty());
  EXPECT_TRUE(router_dev_is_reachable(kPeer));
}

TEST_F(Bus, AFramePassedOnForAnotherDeviceCarriesTheRelayMark) {
  arrives(bus_frame(kPeer, kOther, 100, 9, {1, 2, 3, 4, 5}, 40));
  const auto sent = tapped();
  ASSERT_EQ(sent.size(), 2u);
  // Acknowledged to its sender first: {0x1F, its sender, its receiver, 127, its sequence, XOR}.
  Bytes ack = {ZL_MEDIA_BUS, kOther, kPeer, BUS_FRAME_ACK, 40};
  ack.push_back(xor_of(ack, 5));
  EXPECT_EQ(sent[0], ack);
  // Passed on: length 7 with bit 15, the sequence byte and the checksum behind the 13 bytes.
  const Bytes& f = sent[1];
  ASSERT_EQ(f.size(), 15u);
  EXPECT_EQ(load_le16(f.data() + 4), 0x8000 | 7);
  EXPECT_EQ(f[2], kOther);
  EXPECT_EQ(f[13], 1) << "the own sequence counter";
  EXPECT_EQ(f[14], xor_of(f, 14));
}

TEST_F(Bus, ARepeatIsAcknowledgedButRoutedOnce) {
  const Bytes f = bus_frame(0, kOther, 100, 4, {1, 2}, 3);
  arrives(f);
  arrives(f);
  EXPECT_EQ(blocks(5).size(), 1u);
  EXPECT_EQ(tapped_acks().size(), 2u);
  EXPECT_EQ(bus_drops().repeat, 1u);
  // The next number, and the same number from another sender, are new.
  arrives(bus_frame(0, kOther, 100, 4, {1, 2}, 4));
  arrives(bus_frame(0, kPeer, 100, 4, {1, 2}, 4));
  const auto got = blocks(5);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], msg(ZL_MEDIA_BUS, 0, kOther, 100, 4, 9, {1, 2}));
}

TEST_F(Bus, BrokenFramesAreDroppedWithoutAcknowledgement) {
  Bytes bad_sum = bus_frame(0, kOther, 100, 4, {1, 2}, 3);
  bad_sum.back() ^= 0x10;
  Bytes long_claim = bus_frame(0, kOther, 100, 4, {1, 2}, 4);
  store_le16(long_claim.data() + 4, 200);
  Bytes relay_claim = bus_frame(0, kOther, 100, 4, {1, 2}, 5);
  store_le16(relay_claim.data() + 4, 0x8000 | 200);
  for (const Bytes& f : {bad_sum, long_claim, relay_claim}) arrives(f);
  EXPECT_TRUE(blocks(5).empty());
  EXPECT_TRUE(tapped().empty());
  EXPECT_EQ(bus_drops().bad_checksum, 1u);
  EXPECT_EQ(bus_drops().bad_length, 2u);
}

TEST_F(Bus, TheTwentyFirstFrameIsRefused) {
  bus_hw_replace([](std::uint8_t, const std::uint8_t*) {});  // nothing ever leaves
  router_dev_reachable(kPeer);
  for (int i = 0; i < 21; ++i) ASSERT_EQ(task_sends(msg(ZL_MEDIA_BUS, kPeer, 0, 100, 9, 4, {1})), 0);
  const auto n = notices();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0][9], 100);
  EXPECT_EQ(n[0][10], kPeer);
  EXPECT_EQ(bus_drops().queue_full, 1u);
}

// A driver that hears no acknowledgement: the frame goes out 3 times, 8 ticks apart; then the
// sender gets one error notice and the receiver counts as unreachable.
TEST_F(Bus, AnUnacknowledgedFrameIsReportedAfterThreeSends) {
  bus_hw_replace(silent_driver);
  router_dev_reachable(kPeer);
  ASSERT_EQ(task_sends(msg(ZL_MEDIA_BUS, kPeer, 0, 100, 9, 4, {1, 2})), 0);
  EXPECT_EQ(g_silent_sends.size(), 1u);
  tick(7);
  EXPECT_EQ(g_silent_sends.size(), 1u);
  tick(1);
  EXPECT_EQ(g_silent_sends.size(), 2u);
  tick(8);
  EXPECT_EQ(g_silent_sends.size(), 3u);
  EXPECT_TRUE(notices().empty());
  tick(8);
  EXPECT_EQ(g_silent_sends.size(), 3u);
  const auto n = notices();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0][9], 100);
  EXPECT_FALSE(router_dev_is_reachable(kPeer));
  for (const Bytes& f : g_silent_sends) EXPECT_EQ(f, g_silent_sends[0]) << "the same frame each time";
}

}  // namespace
