// The router, the cable link and the bus together on the kernel, with a scripted peer device
// behind the driver double of task 3.
#include <gtest/gtest.h>

#include "platform/link/link_test_fixture.h"

namespace {

using namespace link_test;

constexpr std::uint8_t kPeer = 5;

// The peer on the cable: acknowledges what wants it (unless silent), puts segmented messages
// together by its own reading of the frame layout, and answers a message of resource 100.
struct Peer {
  // peer_hears and the test body both use this state, hence the lock. seq is 255 until the peer
  // has sent its first frame.
  std::mutex mutex;
  bool silent = false;
  std::vector<Bytes> messages;
  Bytes partial;
  std::uint8_t seq = 255;
};
Peer& peer() {
  static Peer p;
  return p;
}

// Numbers the peer's frames as the link numbers its own: the restart bit with 0 first, then 1 to
// 7, then 0 again.
std::uint8_t peer_next_seq() {
  std::lock_guard<std::mutex> lock(peer().mutex);
  Peer& p = peer();
  const std::uint8_t s = p.seq == 255 ? LINK_SEQ_RESTART : p.seq;
  p.seq = static_cast<std::uint8_t>(p.seq == 255 ? 1 : (p.seq + 1) % 8);
  return s;
}

// Task 3.
void peer_hears(const Bytes& f) {
  if (is_ctrl(f) || is_ack(f)) return;
  const std::uint16_t l = frame_l(f);
  // Both bytes stand directly behind the segment data, so their places follow from the length
  // field.
  const std::uint8_t to_go = f[l + 8], s = f[l + 9];
  bool silent = false, answer = false;
  {
    // The lock ends with this block, because peer_next_seq below takes the same mutex and would
    // otherwise block on it.
    std::lock_guard<std::mutex> lock(peer().mutex);
    Peer& p = peer();
    silent = p.silent;
    if (s & LINK_SEQ_FIRST) p.partial.assign(f.begin() + 4, f.begin() + 10);
    p.partial.insert(p.partial.end(), f.begin() + 10, f.begin() + 10 + (l - 2));
    if (to_go == 1) {
      // The head was copied from the first frame, which gives that frame's length only. For a
      // 300-byte message it says 122 here until it is replaced by 294.
      store_le16(p.partial.data() + 4, static_cast<std::uint16_t>(p.partial.size() - 6));
      p.messages.push_back(p.partial);
      answer = !silent && p.partial[ZL_RESOURCE] == 100;
    }
  }
  // A silent peer still records what it hears, so each retry adds to messages.
  if (silent) return;
  if (!(s & LINK_SEQ_NO_ACK)) post_copy(LINK_TASK, rx_ack(f));
  if (answer)
    post_copy(LINK_TASK, rx_frame(ZL_MEDIA_CABLE, 0, kPeer, 100, {4, 9, 0x55, 0x66}, 1, LINK_SEQ_FIRST | peer_next_seq()));
}

class LinkSystem : public LinkKernel {
 protected:
  void SetUp() override {
    LinkKernel::SetUp();
    {
      // The peer object outlives each test, so its state is put back before the link starts and
      // can send to it.
      std::lock_guard<std::mutex> lock(peer().mutex);
      peer().silent = false;
      peer().messages.clear();
      peer().partial.clear();
      peer().seq = 255;
    }
    start_link(true);
    std::lock_guard<std::mutex> lock(wire().mutex);
    wire().peer = peer_hears;
  }
  std::vector<Bytes> peer_messages() {
    std::lock_guard<std::mutex> lock(peer().mutex);
    return peer().messages;
  }
  std::uint8_t task_sends(const Bytes& m) {
    // 99 remains if the lambda never ran, so a missed run cannot pass for success.
    std::uint8_t r = 99;
    run_in(5, [&] {
      auto* block = static_cast<std::uint8_t*>(os_mem_alloc(m.size()));
      std::memcpy(block, m.data(), m.size());
      r = router_msg_send(block);
      // The block stays with the sender only when the router refuses it.
      if (r != 0) os_mem_free(block);
    });
    return r;
  }
};

std::vector<Bytes> g_bus_sent;
void bus_record(const std::uint8_t* f, std::size_t n) { g_bus_sent.emplace_back(f, f + n); }

TEST_F(LinkSystem, TheStartUpAnnouncementsPassBothLinksWithoutWaiting) {
  g_bus_sent.clear();
  bus_tap_set(bus_record);
  run_in(5, [] { router_start(); });
  ASSERT_EQ(g_bus_sent.size(), 3u);
  // Seven bytes are compared, which leaves out the sequence counter and the checksum behind them.
  for (const Bytes& f : g_bus_sent) EXPECT_EQ(Bytes(f.begin(), f.begin() + 7), (Bytes{ZL_MEDIA_BUS, 255, 0, 208, 1, 0, 1}));
  const auto sent = data_frames();
  ASSERT_EQ(sent.size(), 1u);
  // One data byte gives length 3 (1 + 2) and a size byte of 10 (1 + 1 padding + 8).
  EXPECT_EQ(sent[0], (Bytes{0, 2, 10, LINK_KIND_SEND, ZL_MEDIA_CABLE, 255, 0, 208, 3, 0, 1, 1,
                            LINK_SEQ_RESTART | LINK_SEQ_FIRST | LINK_SEQ_NO_ACK, 0}));
  // Broadcasts want no acknowledgement, so their frames leave the queue once handed to the driver.
  EXPECT_EQ(view().tx_queued, 0u);
  EXPECT_NE(os_timer_state(BUS_T_ACK), OS_TIMER_ARMED);
  EXPECT_NE(os_timer_state(LINK_T_ACK), OS_TIMER_ARMED);
}

TEST_F(LinkSystem, AMessageCrossesTheCableAndTheAnswerComesBack) {
  // The peer asks who is there; the router answers it over the cable.
  peer_sends(rx_frame(ZL_MEDIA_CABLE, 0, kPeer, RES_DEVICE_QUERY, {4, 1}, 1, LINK_SEQ_FIRST | peer_next_seq()));
  ASSERT_EQ(peer_messages().size(), 1u);
  EXPECT_EQ(peer_messages()[0], (Bytes{ZL_MEDIA_CABLE, kPeer, 0, RES_DEVICE_QUERY, 2, 0, 5, 1}));

  Bytes body(294);
  // The pattern repeats only after 256 bytes, so swapped or doubled segments would show in the
  // comparison.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 13 + 1);
  const Bytes m = msg(ZL_MEDIA_CABLE, kPeer, 0, 100, 9, 4, Bytes(body.begin() + 2, body.end()));
  ASSERT_EQ(m.size(), 300u);
  ASSERT_EQ(task_sends(m), 0);
  const auto got = peer_messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], m);
  // One frame answered the query; the 294 bytes behind the head took three (120 + 120 + 54).
  EXPECT_EQ(data_frames().size(), 1u + 3u);
  // The peer's answer reaches the sending task (object 4).
  const auto to5 = blocks(5);
  ASSERT_EQ(to5.size(), 1u);
  EXPECT_EQ(to5[0], (Bytes{ZL_MEDIA_CABLE, 0, kPeer, 100, 4, 0, 4, 9, 0x55, 0x66}));
  EXPECT_EQ(view().tx_queued, 0u);

  // Now the peer is silent: one notice, naming the message's resource, after the retries.
  {
    std::lock_guard<std::mutex> lock(peer().mutex);
    peer().silent = true;
  }
  ASSERT_EQ(task_sends(msg(ZL_MEDIA_CABLE, kPeer, 0, 101, 9, 4, {7, 7, 7})), 0);
  // Three time-outs of 21 ticks, one after each send on the cable, with 2 ticks to spare.
  tick(3 * 21 + 2);
  auto notices = blocks(5);
  // The earlier answer is still counted, so the notice is the second block.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1][ZL_RESOURCE], RES_ERROR);
  EXPECT_EQ(notices[1][ZL_RX_OBJECT], 4);
  EXPECT_EQ(notices[1][9], 101);
  EXPECT_EQ(notices[1][10], kPeer);
  // A long further wait shows that the failed message was removed and is not reported twice.
  tick(100);
  EXPECT_EQ(blocks(5).size(), 2u);
}

}  // namespace
