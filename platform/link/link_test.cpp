#include "platform/link/link.h"

#include <gtest/gtest.h>

#include "platform/link/link_test_fixture.h"

namespace {

using namespace link_test;

constexpr std::uint8_t kPeer = 5;

Bytes payload(std::size_t n, std::uint8_t seed = 0) {
  Bytes p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return p;
}

class Link : public LinkKernel {
 protected:
  void SetUp() override {
    LinkKernel::SetUp();
    start_link(false);
  }
  // The peer makes itself known on a medium with a frame that wants no acknowledgement.
  void peer_heard(std::uint8_t media) {
    peer_sends(rx_frame(media, 0, kPeer, 100, {9, 1}, 1, LINK_SEQ_RESTART | LINK_SEQ_FIRST | LINK_SEQ_NO_ACK));
    ASSERT_EQ(view().medium, media);
    release_logged();
    frames_clear();
  }
  // Error notices (resource 213) that reached the router.
  std::vector<Bytes> notices() {
    std::vector<Bytes> out;
    for (const Bytes& b : blocks(ROUTER_TASK))
      if (b[ZL_RESOURCE] == RES_ERROR) out.push_back(b);
    return out;
  }
};

// Frames of a message: 120 data bytes each but the last, padded to an even count, the first
// marked, frames to go counting down, sequence numbers running on from the link's start.
TEST_F(Link, MessagesAreCutIntoNumberedFrames) {
  const std::size_t lengths[] = {120, 121, 1, 240, 300};
  unsigned number = 0;
  for (std::size_t length : lengths) {
    frames_clear();
    // 2 of the bytes are the objects in the header.
    Bytes m = msg(ZL_MEDIA_CABLE, ZL_DEVICE_ALL, 0, 100, 9, 4, payload(length, static_cast<std::uint8_t>(length)));
    m.resize(6 + length);
    zl_frame_length_set(m.data(), static_cast<std::uint16_t>(length));
    router_sends(m);
    tick(5);
    const auto sent = data_frames();
    const std::size_t n = (length + 119) / 120;
    ASSERT_EQ(sent.size(), n) << length;
    Bytes joined;
    for (std::size_t k = 0; k < n; ++k) {
      const Bytes& f = sent[k];
      const std::size_t d = k + 1 < n || length % 120 == 0 ? 120 : length % 120;
      ASSERT_EQ(f.size(), d + d % 2 + 12) << length << " frame " << k;
      EXPECT_EQ(f[1], 2);
      EXPECT_EQ(f[2], f.size() - 4);
      EXPECT_EQ(f[3], LINK_KIND_SEND);
      EXPECT_EQ(Bytes(f.begin() + 4, f.begin() + 8), Bytes(m.begin(), m.begin() + 4));
      EXPECT_EQ(frame_l(f), d + 2);
      EXPECT_EQ(f[10 + d], n - k) << "frames to go";
      std::uint8_t want = static_cast<std::uint8_t>(number % 8) | LINK_SEQ_NO_ACK;
      if (number == 0) want |= LINK_SEQ_RESTART;
      if (k == 0) want |= LINK_SEQ_FIRST;
      EXPECT_EQ(f[11 + d], want) << length << " frame " << k;
      if (d % 2) {
        EXPECT_EQ(f[12 + d], 0);
      }
      joined.insert(joined.end(), f.begin() + 10, f.begin() + 10 + static_cast<std::ptrdiff_t>(d));
      ++number;
    }
    EXPECT_EQ(joined, Bytes(m.begin() + 6, m.end())) << length;
    EXPECT_EQ(view().tx_queued, 0u);
  }
}

TEST_F(Link, OnlyFramesForOnePeerWaitForAnAcknowledgement) {
  struct Case {
    std::uint8_t rx, resource;
    bool waits;
  } cases[] = {{253, 100, false}, {255, 100, false}, {kPeer, 0, false}, {kPeer, 100, true}};
  peer_heard(ZL_MEDIA_CABLE);
  for (const Case& c : cases) {
    frames_clear();
    router_sends(msg(ZL_MEDIA_CABLE, c.rx, 0, c.resource, 9, 4, payload(300)));
    const auto sent = data_frames();
    // Waiting: the first frame only, kept until its acknowledgement.
    ASSERT_EQ(sent.size(), c.waits ? 1u : 3u) << int(c.rx) << " " << int(c.resource);
    EXPECT_EQ((frame_seq(sent[0]) & LINK_SEQ_NO_ACK) == 0, c.waits);
    EXPECT_EQ(view().tx_queued, c.waits ? 3u : 0u);
    EXPECT_EQ(os_timer_state(LINK_T_ACK) == OS_TIMER_ARMED, c.waits);
  }
}

TEST_F(Link, AcknowledgedFramesGoOutOneAtATime) {
  peer_heard(ZL_MEDIA_CABLE);
  router_sends(msg(ZL_MEDIA_CABLE, kPeer, 0, 100, 9, 4, payload(298)));
  auto sent = data_frames();
  ASSERT_EQ(sent.size(), 1u);
  // An acknowledgement of another frame type changes nothing.
  Bytes wrong = rx_ack(sent[0]);
  wrong[10] = 101;
  peer_sends(wrong);
  EXPECT_EQ(data_frames().size(), 1u);
  for (std::size_t k = 0; k < 3; ++k) {
    sent = data_frames();
    ASSERT_EQ(sent.size(), k + 1);
    peer_sends(rx_ack(sent[k]));
  }
  EXPECT_EQ(data_frames().size(), 3u);
  EXPECT_EQ(view().tx_queued, 0u);
  EXPECT_NE(os_timer_state(LINK_T_ACK), OS_TIMER_ARMED);
  tick(70);
  EXPECT_EQ(data_frames().size(), 3u) << "nothing is sent again";
  EXPECT_TRUE(notices().empty());
}

// Without acknowledgements a frame goes out 3 times on cable and 11 on infrared, 20 or 21
// ticks apart; then the sender gets one error notice and the message's frames are dropped.
TEST_F(Link, MissingAcknowledgementsEndInOneErrorNotice) {
  for (std::uint8_t media : {ZL_MEDIA_CABLE, ZL_MEDIA_IR}) {
    const unsigned sends = media == ZL_MEDIA_CABLE ? 3 : 11;
    peer_heard(media);
    router_sends(msg(media, kPeer, 0, 100, 9, 4, payload(130, 3)));
    tick(20 * sends - 1);
    EXPECT_TRUE(notices().empty());
    tick(sends + 2);
    const auto sent = data_frames();
    const auto at = frame_ticks();
    ASSERT_EQ(sent.size(), sends) << int(media);
    for (unsigned i = 1; i < sends; ++i) {
      EXPECT_EQ(sent[i], sent[0]) << "the same frame again";
      const std::uint64_t gap = at[i] - at[i - 1];
      EXPECT_TRUE(gap == 20 || gap == 21) << gap;
    }
    const auto n = notices();
    ASSERT_EQ(n.size(), 1u) << int(media);
    // {media, the sender device, 240, 213, length, its sender object, 0, 5, resource, receiver
    // device, receiver object, media, the first 8 payload bytes}
    const Bytes p = payload(130, 3);
    Bytes want = {media, 0, ZL_DEVICE_UNSET, RES_ERROR, 15, 0, 4, 0, 5, 100, kPeer, 9, media};
    want.insert(want.end(), p.begin(), p.begin() + 8);
    EXPECT_EQ(n[0], want);
    EXPECT_EQ(view().tx_queued, 0u);
    tick(50);
    EXPECT_EQ(notices().size(), 1u);
    EXPECT_EQ(data_frames().size(), sends);
  }
}

TEST_F(Link, ARepeatedFrameIsAcknowledgedAgainButDeliveredOnce) {
  const Bytes first = rx_frame(ZL_MEDIA_CABLE, 0, kPeer, 100, {9, 1, 0xAA}, 1, LINK_SEQ_RESTART | LINK_SEQ_FIRST);
  const Bytes second = rx_frame(ZL_MEDIA_CABLE, 0, kPeer, 100, {9, 1, 0xBB}, 1, LINK_SEQ_FIRST | 1);
  for (const Bytes& f : {first, second, second}) peer_sends(f);
  const auto got = blocks(ROUTER_TASK);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (Bytes{ZL_MEDIA_CABLE, 0, kPeer, 100, 3, 0, 9, 1, 0xAA}));
  EXPECT_EQ(got[1], (Bytes{ZL_MEDIA_CABLE, 0, kPeer, 100, 3, 0, 9, 1, 0xBB}));
  std::vector<Bytes> acks;
  for (const Bytes& f : frames())
    if (is_ack(f)) acks.push_back(f);
  ASSERT_EQ(acks.size(), 3u);
  EXPECT_EQ(acks[0], (Bytes{0, 2, 9, LINK_KIND_SEND, ZL_MEDIA_CABLE, kPeer, 0, LINK_FRAME_ACK, 0, 2, 100, 0, 0}));
  EXPECT_EQ(acks[1][11], 1);
  // The repeat is not the number expected: its acknowledgement says so.
  EXPECT_EQ(acks[2][11], 0x81);
  EXPECT_EQ(link_drops().repeat, 1u);
}

// Segmented messages from the peer: whole ones are reassembled byte for byte; a sequence gap
// or a frames-to-go count that does not fall by one loses only that message.
TEST_F(Link, ReassemblyLosesOnlyTheMessageWithAGap) {
  const Bytes whole = payload(250, 1);  // 120 + 120 + 10, objects included
  auto segment = [&](std::size_t k, std::uint8_t to_go, std::uint8_t seq) {
    const std::size_t from = 120 * k, n = std::min<std::size_t>(120, whole.size() - from);
    return rx_frame(ZL_MEDIA_CABLE, 0, kPeer, 100,
                    Bytes(whole.begin() + static_cast<std::ptrdiff_t>(from),
                          whole.begin() + static_cast<std::ptrdiff_t>(from + n)),
                    to_go, seq);
  };
  struct Case {
    const char* what;
    std::vector<Bytes> frames;
    bool delivered;
  } cases[] = {
      {"whole", {segment(0, 3, LINK_SEQ_RESTART | LINK_SEQ_FIRST), segment(1, 2, 1), segment(2, 1, 2)}, true},
      {"a number skipped", {segment(0, 3, LINK_SEQ_FIRST | 4), segment(2, 1, 6)}, false},
      {"to go not falling by one", {segment(0, 3, LINK_SEQ_FIRST | 0), segment(1, 1, 1)}, false},
      {"whole after a gap", {segment(0, 3, LINK_SEQ_FIRST | 3), segment(1, 2, 4), segment(2, 1, 5)}, true},
  };
  for (const Case& c : cases) {
    release_logged();
    for (const Bytes& f : c.frames) peer_sends(f);
    // A one-frame message right behind it always arrives.
    const std::uint8_t next = static_cast<std::uint8_t>((frame_seq(c.frames.back()) + 1) & LINK_SEQ_MASK);
    peer_sends(rx_frame(ZL_MEDIA_CABLE, 0, kPeer, 101, {9, 1}, 1, LINK_SEQ_FIRST | next));
    const auto got = blocks(ROUTER_TASK);
    ASSERT_EQ(got.size(), c.delivered ? 2u : 1u) << c.what;
    if (c.delivered) {
      Bytes want = {ZL_MEDIA_CABLE, 0, kPeer, 100, 250, 0};
      want.insert(want.end(), whole.begin(), whole.end());
      EXPECT_EQ(got[0], want) << c.what;
    }
    EXPECT_EQ(got.back()[ZL_RESOURCE], 101) << c.what;
    EXPECT_EQ(view().rx_queued, 0u);
  }
  EXPECT_EQ(link_drops().gap, 2u);
}

TEST_F(Link, MalformedFramesAreDroppedAndCounted) {
  auto with = [](Bytes f, std::size_t at, std::uint8_t v) {
    f[at] = v;
    return f;
  };
  const Bytes good = rx_frame(ZL_MEDIA_CABLE, 0, kPeer, 100, {9, 1, 7}, 1, LINK_SEQ_RESTART | LINK_SEQ_FIRST);
  Bytes unpadded = good;
  unpadded.pop_back();
  unpadded[2] = static_cast<std::uint8_t>(unpadded.size() - 4);
  Bytes short_ack = {0, 2, 5, LINK_KIND_RX, ZL_MEDIA_CABLE, 0, kPeer, LINK_FRAME_ACK, 0};
  struct Case {
    const char* what;
    Bytes frame;
  } cases[] = {
      {"shorter than a head", {0, 2, 4, LINK_KIND_RX, ZL_MEDIA_CABLE, 0, kPeer}},
      {"L below 2", with(good, 8, 1)},
      {"L past the frame", with(good, 8, 40)},
      {"odd data without padding", unpadded},
      {"byte 2 past the block", with(good, 2, 200)},
      {"frames to go 0", with(good, 13, 0)},
      {"a short acknowledgement", short_ack},
  };
  for (const Case& c : cases) peer_sends(c.frame);
  EXPECT_EQ(link_drops().malformed, std::size(cases));
  EXPECT_TRUE(blocks(ROUTER_TASK).empty());
  EXPECT_TRUE(frames().empty()) << "no acknowledgement";
  peer_sends(good);
  EXPECT_EQ(blocks(ROUTER_TASK).size(), 1u);
}

// Infrared: the handshake's random numbers settle which phone becomes device 127.
TEST_F(Link, TheHandshakeSettlesTheDeviceNumbers) {
  struct Case {
    std::uint8_t own, theirs;
    std::uint8_t own_device, peer_device;
  } cases[] = {{17, 200, ROUTER_DEVICE_TEST, 0}, {200, 17, 0, ROUTER_DEVICE_TEST}};
  for (const Case& c : cases) {
    bool ok = false;
    run_in(5, [&] { ok = link_mode_set(ZL_MEDIA_IR, 0, 0); });
    ASSERT_TRUE(ok);
    ASSERT_EQ(view().connecting, 1);
    // The peer's announcement is answered with a handshake once the control hold is over.
    frames_clear();
    peer_sends(rx_frame(ZL_MEDIA_IR, ZL_DEVICE_ALL, 0, RES_DEVICE_QUERY, {1}, 1,
                        LINK_SEQ_RESTART | LINK_SEQ_FIRST | LINK_SEQ_NO_ACK));
    tick(5);
    std::vector<Bytes> sent;
    for (const Bytes& f : data_frames())
      if (f[7] == 215) sent.push_back(f);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][10], 2);
    EXPECT_EQ(sent[0][11], view().handshake);
    EXPECT_NE(view().handshake, 0);
    run_in(5, [&] { link_handshake_number_set(c.own); });
    peer_sends(rx_frame(ZL_MEDIA_IR, ZL_DEVICE_ALL, 0, 215, {2, c.theirs}, 1, LINK_SEQ_FIRST | LINK_SEQ_NO_ACK | 1));
    EXPECT_EQ(router_own_device(), c.own_device);
    const LinkView v = view();
    EXPECT_EQ(v.peer_device, c.peer_device);
    EXPECT_EQ(v.medium, ZL_MEDIA_IR);
    EXPECT_EQ(v.connecting, 0);
    EXPECT_EQ(v.handshake, 0);
    // The phone that became 127 tells its peer at once.
    const auto logged = blocks(ROUTER_TASK);
    if (c.own_device == ROUTER_DEVICE_TEST) {
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_EQ(logged[0], (Bytes{ZL_MEDIA_IR, 0, ZL_DEVICE_UNSET, RES_SIGNAL, 2, 0, 0, 0}));
    } else {
      EXPECT_TRUE(logged.empty());
    }
    release_logged();
  }
}

TEST_F(Link, EqualHandshakeNumbersAreSentAgain) {
  run_in(5, [] { link_mode_set(ZL_MEDIA_IR, 0, 0); });
  tick(5);
  frames_clear();
  run_in(5, [] { link_handshake_number_set(50); });
  peer_sends(rx_frame(ZL_MEDIA_IR, ZL_DEVICE_ALL, 0, 215, {2, 50}, 1, LINK_SEQ_RESTART | LINK_SEQ_FIRST | LINK_SEQ_NO_ACK));
  // Paused: the new handshake waits for the active phase (with the announcement).
  tick(20);
  std::vector<Bytes> sent;
  for (const Bytes& f : data_frames())
    if (f[7] == 215) sent.push_back(f);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][11], view().handshake);
  EXPECT_EQ(view().connecting, 1) << "still undecided";
  EXPECT_EQ(router_own_device(), 0);
}

// The search alternates paused (20 ticks) and active (62 ticks) phases until a peer is heard.
TEST_F(Link, TheInfraredSearchAlternatesUntilAPeerIsHeard) {
  run_in(5, [] { link_mode_set(ZL_MEDIA_IR, 0, 0); });
  const std::uint64_t t0 = os_tick_count();
  tick(20 + 62 + 20 + 62 + 20 + 10);
  std::vector<std::pair<std::uint64_t, std::uint8_t>> ctrl;
  const auto f = frames();
  const auto at = frame_ticks();
  for (std::size_t i = 0; i < f.size(); ++i)
    if (is_ctrl(f[i])) ctrl.push_back({at[i] - t0, f[i][5]});
  const std::vector<std::pair<std::uint64_t, std::uint8_t>> want = {
      {0, 0x32}, {20, 0x22}, {82, 51}, {102, 0x22}, {164, 51}, {184, 0x22}};
  EXPECT_EQ(ctrl, want);
  // Heard in the active phase: the search ends.
  peer_sends(rx_frame(ZL_MEDIA_IR, 0, kPeer, 100, {9, 1}, 1, LINK_SEQ_RESTART | LINK_SEQ_FIRST | LINK_SEQ_NO_ACK));
  EXPECT_EQ(view().connecting, 0);
  frames_clear();
  tick(150);
  for (const Bytes& b : frames()) EXPECT_FALSE(is_ctrl(b));
}

// The phone with device 0 sends a keep-alive each 158 ticks; after eleven unanswered ones the
// peer is dropped and the link falls back to the idle cable.
TEST_F(Link, ASilentPeerIsDroppedAfterElevenKeepAlives) {
  peer_heard(ZL_MEDIA_IR);
  EXPECT_TRUE(router_dev_is_reachable(kPeer));
  auto keep_alives = [&] {
    unsigned n = 0;
    for (const Bytes& b : blocks(ROUTER_TASK)) n += b[ZL_RESOURCE] == RES_SIGNAL && b[ZL_RX_DEVICE] == kPeer;
    return n;
  };
  tick(157);
  EXPECT_EQ(keep_alives(), 0u);
  tick(1);
  EXPECT_EQ(keep_alives(), 1u);
  tick(158 * 10);
  EXPECT_EQ(keep_alives(), 11u);
  EXPECT_EQ(view().medium, ZL_MEDIA_IR);
  tick(158);
  EXPECT_EQ(keep_alives(), 11u);
  const LinkView v = view();
  EXPECT_EQ(v.medium, 0);
  EXPECT_EQ(v.peer_device, 0);
  EXPECT_FALSE(router_dev_is_reachable(kPeer));
  // The idle cable: its control message and announcement.
  const auto f = frames();
  bool cable_ctrl = false;
  for (const Bytes& b : f) cable_ctrl |= is_ctrl(b) && b[5] == 0 && b[6] == 1;
  EXPECT_TRUE(cable_ctrl);
}

TEST_F(Link, DriverErrorsEndTheCableConnection) {
  peer_heard(ZL_MEDIA_CABLE);
  // Each report counts its three bits: 30 of them make 90 events.
  for (int i = 0; i < 29; ++i) peer_sends({0, 2, 1, LINK_KIND_STATUS, 7});
  EXPECT_EQ(view().medium, ZL_MEDIA_CABLE);
  EXPECT_EQ(view().errors_a, 29);
  peer_sends({0, 2, 1, LINK_KIND_STATUS, 7});
  EXPECT_EQ(view().medium, 0);
  EXPECT_EQ(view().errors_a, 0);
}

TEST_F(Link, ModeSetRefusesBadArguments) {
  bool r[3] = {true, true, true};
  run_in(5, [&] {
    r[0] = link_mode_set(0x1D, 0, 0);
    r[1] = link_mode_set(ZL_MEDIA_CABLE, 2, 0);
    r[2] = link_mode_set(ZL_MEDIA_CABLE, 1, 0);
  });
  EXPECT_FALSE(r[0]);
  EXPECT_FALSE(r[1]);
  EXPECT_TRUE(r[2]);
  EXPECT_EQ(router_own_device(), ROUTER_DEVICE_TEST);
  // The test device announces nothing on connecting: only the control message goes out.
  tick(5);
  ASSERT_EQ(frames().size(), 1u);
  EXPECT_TRUE(is_ctrl(frames()[0]));
}

}  // namespace

namespace {

using namespace link_test;

class LinkPcFrames : public LinkKernel {
 protected:
  void SetUp() override {
    LinkKernel::SetUp();
    start_link(false);
  }
};

// The PC test link's resource carries its message length big-endian; the frames' own length
// stays little-endian.
TEST_F(LinkPcFrames, TheirMessageLengthStaysBigEndianAcrossTheLink) {
  Bytes m = msg(ZL_MEDIA_CABLE, ZL_DEVICE_ALL, 0, ZL_RESOURCE_PC_LINK, 1, 1, {100, 1, 2});
  ASSERT_EQ(m[4], 0);
  ASSERT_EQ(m[5], 5);
  router_sends(m);
  const auto sent = data_frames();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(frame_l(sent[0]), 7);
  EXPECT_EQ(Bytes(sent[0].begin() + 10, sent[0].begin() + 15), Bytes(m.begin() + 6, m.end()));

  peer_sends(rx_frame(ZL_MEDIA_CABLE, 0, 5, ZL_RESOURCE_PC_LINK, {1, 1, 100, 1, 2}, 1,
                      LINK_SEQ_RESTART | LINK_SEQ_FIRST | LINK_SEQ_NO_ACK));
  const auto got = blocks(ROUTER_TASK);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Bytes{ZL_MEDIA_CABLE, 0, 5, ZL_RESOURCE_PC_LINK, 0, 5, 1, 1, 100, 1, 2}));
}

}  // namespace
