/*
 * Runs the cable and infrared link as one task around one shared state record. link_task takes
 * driver frames, timer expiries and outgoing messages from its ring; link_send posts copies there,
 * message_send cuts them into queued frames, and tx_next gives those to the driver, stopping at
 * each one that wants an acknowledgement. Received frames pass frame_fits, then rx_frame, which
 * settles device numbers, acknowledges, orders segments and gives whole messages to the router. A
 * lost peer is handled by peer_reset and then idle, in that order. The queues hold raw heap
 * blocks, so they must be cleared before the state record is overwritten.
 */
#include "platform/link/link.h"

#include <cstdlib>
#include <cstring>
#include <deque>

#include "host/services/esim_trace.h"
#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_task.h"
#include "platform/kernel/os_timer.h"
#include "platform/objects/zimlink.h"
#include "platform/router/router.h"

namespace {

// Frame offsets behind the driver's 4 bytes.
constexpr std::size_t F_SIZE = 2, F_KIND = 3, F_MEDIA = 4, F_RX = 5, F_TX = 6, F_TYPE = 7, F_LENGTH = 8,
                      F_DATA = 10;
constexpr std::uint8_t kCable = ZL_MEDIA_CABLE, kIr = ZL_MEDIA_IR;
constexpr std::uint8_t kPaused = 4;
constexpr std::uint8_t kHandshake = 215;
constexpr std::uint8_t kAnnounce = RES_DEVICE_QUERY;

// tx_seq is the next number to send and rx_seq the next one expected; 255 in either means none
// yet. rx_state is 1 while no message is being reassembled. peer_device equal to the own device
// number stands for no peer.
struct Link {
  std::uint8_t medium = 0, requested = 0, test_device = 0, connecting = 0, peer_device = 0, peer_medium = 0;
  std::uint8_t state = 0, tx_ready = 1, tx_seq = 255, rx_seq = 255, rx_state = 1, rx_expect = 0;
  std::uint8_t errors_a = 0, errors_b = 0, errors_c = 0, retries = 0, probes = 0, handshake = 0;
  std::uint16_t search_timeout = 0;
  std::size_t rx_bytes = 0;        // segment data of the message being reassembled
  std::deque<std::uint8_t*> tx;    // frames to send, in order; phone-heap blocks
  std::deque<std::uint8_t*> rx;    // segments of the message being reassembled
};
Link g;
volatile std::uint8_t g_mode_busy = 0;  // set and cleared under the interrupt lock
LinkDrops g_drops;

// Gives 0 for a pointer that is no phone-heap block, so the size tests in link_task all fail for
// it.
std::size_t capacity(const std::uint8_t* block) { return PhoneHeapValidate(block) ? PhoneHeapSize(block) : 0; }

// The length counts the segment data plus the two bytes behind it. With 5 data bytes it is 7, so
// frames to go is at byte 15 and the sequence byte at 16. Received frames must pass frame_fits
// before these offsets are used.
std::uint16_t frame_l(const std::uint8_t* f) { return load_le16(f + F_LENGTH); }
std::uint8_t frames_to_go(const std::uint8_t* f) { return f[frame_l(f) + 8]; }
std::uint8_t seq_byte(const std::uint8_t* f) { return f[frame_l(f) + 9]; }

void clear(std::deque<std::uint8_t*>& q) {
  for (std::uint8_t* f : q) os_mem_free(f);
  q.clear();
}
void rx_clear() {
  clear(g.rx);
  g.rx_state = 1;
  g.rx_bytes = 0;
}
void queues_clear() {
  clear(g.tx);
  rx_clear();
}

// Posts never wait for the driver: a full ring loses the frame as a line would, and the
// acknowledgement time-out sends it again.
void to_driver(const std::uint8_t* bytes, std::size_t n) {
  // The driver gets its own copy, because a queued frame must stay here for a retry or a failure
  // report.
  auto* copy = static_cast<std::uint8_t*>(os_mem_alloc_nowait(n));
  if (copy == nullptr) {
    ++g_drops.no_memory;
    return;
  }
  std::memcpy(copy, bytes, n);
  // A result of 0 means the ring refused the copy, so it is still owned here and must be freed.
  if (os_msg_send(LINK_DRIVER_TASK, reinterpret_cast<OsMessage>(copy)) == 0) {
    ++g_drops.driver_full;
    os_mem_free(copy);
  }
}

// Up to 14 ms of random spread is added before the whole-number division into ticks.
std::uint16_t ack_ticks() { return static_cast<std::uint16_t>((500 + std::rand() % 15) / OS_PHONE_MS_PER_TICK); }
std::uint16_t hold_ticks() { return static_cast<std::uint16_t>((100 + std::rand() % 15) / OS_PHONE_MS_PER_TICK); }
// Device 0 is the side that sends the keep-alive signal; the other side's period is 4 ticks
// longer, which gives that signal time to arrive before a silent period is counted.
std::uint16_t probe_ticks() { return router_own_device() == 0 ? 158 : 162; }

// Clears tx_ready until the hold timer expires, so message_send only queues frames meanwhile; that
// expiry in link_task then starts them.
void ctrl_send(std::uint8_t configuration, std::uint8_t option) {
  std::uint8_t c[LINK_CTRL_BYTES] = {0, 0, 4, 'L', 0, configuration, option, 10};
  store_le16(c, 2);
  to_driver(c, sizeof c);
  os_timer_start(LINK_T_HOLD, hold_ticks());
  g.tx_ready = 0;
}

// --- sending ---

void tx_next() {
  // Acknowledged frames carry 1 in byte 0 and stand at the head of the queue until their whole
  // message is done, so they are stepped over here.
  std::size_t at = 0;
  while (at < g.tx.size() && g.tx[at][0] == 1) ++at;
  while (at < g.tx.size()) {
    std::uint8_t* f = g.tx[at];
    const std::uint16_t l = frame_l(f);
    EsimTrace("Link frame to driver: media %02X to %u from %u type %u sequence %02X\n", f[F_MEDIA], f[F_RX], f[F_TX],
              f[F_TYPE], seq_byte(f));
    to_driver(f, l + (l % 2) + 10u);
    // At most one frame waits for an acknowledgement at a time. Frames that want none are freed
    // once handed over, and the loop goes on to the next.
    if (!(seq_byte(f) & LINK_SEQ_NO_ACK)) {
      os_timer_start(LINK_T_ACK, ack_ticks());
      return;
    }
    os_mem_free(f);
    g.tx.erase(g.tx.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

// m holds size bytes, its length field + 6 of them.
bool message_send(std::uint8_t* m, std::size_t size) {
  // Once a medium is in use, the message goes out on it whatever medium its sender named.
  if (g.medium != 0 && m[ZL_MEDIA] != g.medium) m[ZL_MEDIA] = g.medium;
  // Must be worked out before frames are queued. If older frames are waiting, an acknowledgement
  // or a timer drives the queue and starting here would send out of turn.
  const bool start = g.tx.empty() && g.tx_ready == 1;
  const std::size_t length = size - 6;
  if (length == 0) return true;
  // Rounded up: 294 bytes make 3 segments of 120, 120 and 54, with frames to go counting 3, 2, 1.
  const std::size_t n = (length + LINK_SEGMENT_BYTES - 1) / LINK_SEGMENT_BYTES;
  const bool no_ack = m[ZL_RESOURCE] == 0 || m[ZL_RX_DEVICE] == 253 || m[ZL_RX_DEVICE] == ZL_DEVICE_ALL;
  for (std::size_t i = n; i >= 1; --i) {
    const std::size_t k = n - i;
    std::size_t f = LINK_SEGMENT_BYTES;
    if (i == 1 && length % LINK_SEGMENT_BYTES != 0) f = length % LINK_SEGMENT_BYTES;
    const std::size_t pad = f % 2;
    auto* fr = static_cast<std::uint8_t*>(mem_try_alloc(f + pad + LINK_FRAME_OVERHEAD));
    if (fr == nullptr) {
      ++g_drops.no_memory;
      clear(g.tx);
      return false;
    }
    fr[0] = 0;
    fr[1] = 2;
    // Counts the bytes from byte 4 on: a 54-byte segment gives 62 in a block of 66.
    fr[F_SIZE] = static_cast<std::uint8_t>(f + pad + 8);
    fr[F_KIND] = LINK_KIND_SEND;
    std::memcpy(fr + F_MEDIA, m, 6);
    store_le16(fr + F_LENGTH, static_cast<std::uint16_t>(f + 2));
    std::memcpy(fr + F_DATA, m + 6 + LINK_SEGMENT_BYTES * k, f);
    fr[F_DATA + f] = static_cast<std::uint8_t>(i);
    std::uint8_t s;
    // The first frame after a reset carries number 0 with the restart bit, which makes the
    // receiver start counting afresh. Later frames run 1 to 7 and then 0 again.
    if (g.tx_seq == 255) {
      s = LINK_SEQ_RESTART;
      g.tx_seq = 0;
    } else {
      s = g.tx_seq;
    }
    g.tx_seq = static_cast<std::uint8_t>((g.tx_seq + 1) % 8);
    if (i == n) s |= LINK_SEQ_FIRST;
    if (no_ack) s |= LINK_SEQ_NO_ACK;
    fr[F_DATA + f + 1] = s;
    if (pad) fr[F_DATA + f + 2] = 0;
    g.tx.push_back(fr);
  }
  if (start && g.state == 0) tx_next();
  return true;
}

// A fixed message of the link itself, through its own segmenting.
void fixed_send(std::uint8_t medium, std::uint8_t resource, std::initializer_list<std::uint8_t> data) {
  // Room for the 6-byte head and at most two data bytes. Being addressed to all devices, these
  // messages are sent without acknowledgement.
  std::uint8_t m[8] = {medium, ZL_DEVICE_ALL, 0, resource, 0, 0};
  std::size_t n = 6;
  for (std::uint8_t b : data) m[n++] = b;
  zl_set_length(m, static_cast<std::uint16_t>(n - 6));
  message_send(m, n);
}
void announce(std::uint8_t medium) { fixed_send(medium, kAnnounce, {1}); }
void handshake_send(std::uint8_t medium) {
  // Draws 1 to 254, which leaves 0 free to mean that no number has been sent.
  g.handshake = static_cast<std::uint8_t>(std::rand() % 254 + 1);
  fixed_send(medium, kHandshake, {2, g.handshake});
}

// The message of the frames from the head of q up to the one with 1 to go; null when q ends
// first, the message would pass the length field, or without memory.
std::uint8_t* reassemble(const std::deque<std::uint8_t*>& q) {
  std::size_t sum = 0, last = q.size();
  for (std::size_t i = 0; i < q.size(); ++i) {
    sum += frame_l(q[i]) - 2u;
    if (frames_to_go(q[i]) == 1) {
      last = i;
      break;
    }
  }
  // Without a frame that has 1 to go, the message is incomplete.
  if (last == q.size() || sum > LINK_MESSAGE_MAX) return nullptr;
  auto* m = static_cast<std::uint8_t*>(mem_try_alloc(sum + 6));
  if (m == nullptr) {
    ++g_drops.no_memory;
    return nullptr;
  }
  // The head comes from the first frame, whose length field covers that frame alone, so it is
  // replaced by the sum.
  std::memcpy(m, q[0] + F_MEDIA, 6);
  zl_frame_length_set(m, static_cast<std::uint16_t>(sum));
  std::size_t at = 6;
  for (std::size_t i = 0; i <= last; ++i) {
    const std::size_t d = frame_l(q[i]) - 2u;
    std::memcpy(m + at, q[i] + F_DATA, d);
    at += d;
  }
  return m;
}

// Bytes 10 and 11 name the type and sequence number of the acknowledged frame. The first
// unacknowledged match in queue order is taken; an acknowledgement that matches nothing changes
// nothing.
void ack_rx(const std::uint8_t* p) {
  for (std::uint8_t* f : g.tx) {
    if (f[0] == 1 || f[F_TYPE] != p[10] || (seq_byte(f) & LINK_SEQ_MASK) != (p[11] & LINK_SEQ_MASK)) continue;
    os_timer_stop(LINK_T_ACK);
    f[0] = 1;
    g.retries = 0;
    // Frames are released only when the last one of the message is acknowledged. Until then
    // ack_timeout may need the earlier segments to rebuild the whole message for its failure
    // report.
    if (frames_to_go(f) == 1)
      while (!g.tx.empty() && g.tx.front()[0] == 1) {
        os_mem_free(g.tx.front());
        g.tx.pop_front();
      }
    if (!g.tx.empty()) tx_next();
    return;
  }
}

void ack_timeout() {
  // With neither medium in use the limit is 0, so the first time-out already gives the message up.
  const std::uint8_t limit = g.medium == kCable ? LINK_CABLE_RETRIES : g.medium == kIr ? LINK_IR_RETRIES : 0;
  if (g.retries < limit) {
    ++g.retries;
    tx_next();
    return;
  }
  // The report must be built before the frames are freed. If it cannot be, the message is dropped
  // without one.
  if (std::uint8_t* m = reassemble(g.tx)) {
    router_send_failed(m, zl_frame_size(m));
    os_mem_free(m);
  }
  // Removes just the failed message, up to its frame with 1 to go, so that messages queued behind
  // it still get their turn.
  while (!g.tx.empty()) {
    std::uint8_t* f = g.tx.front();
    const bool end = frames_to_go(f) == 1;
    os_mem_free(f);
    g.tx.pop_front();
    if (end) break;
  }
  g.retries = 0;
  tx_next();
}

// --- connecting ---

void connect(std::uint8_t state, bool ir) {
  g.state = state;
  g.errors_a = g.errors_b = g.errors_c = 0;
  // Own number as peer means nobody has been heard yet.
  g.peer_device = router_own_device();
  g.peer_medium = 0;
  g.connecting = 1;
  if (ir) {
    g.probes = 0;
    ctrl_send(static_cast<std::uint8_t>((state * 4) | 0x22), 0);
  } else {
    ctrl_send(static_cast<std::uint8_t>(state * 4), 1);
  }
  // ctrl_send has just cleared tx_ready, so the announcement waits in the queue until the hold
  // timer expires.
  if (router_own_device() == 0) announce(ir ? kIr : kCable);
}

// A requested kind other than 0, cable or infrared connects nothing. Infrared begins paused for 20
// ticks, and ir_step takes over from there.
void mode_apply() {
  if (g.test_device)
    router_own_dev_test();
  else
    router_own_dev_normal();
  g.medium = 0;
  if (g.requested == 0 || g.requested == kCable) {
    connect(0, false);
  } else if (g.requested == kIr) {
    connect(kPaused, true);
    os_timer_start(LINK_T_IR_STEP, 20);
  }
  if (g.requested != 0 && g.search_timeout != 0)
    os_timer_start(LINK_T_SEARCH, static_cast<std::uint16_t>(g.search_timeout / OS_PHONE_MS_PER_TICK));
}

// The peer is marked unreachable before its number is overwritten. The hold timer is left running.
void peer_reset() {
  for (std::uint16_t t : {LINK_T_IR_STEP, LINK_T_PROBE, LINK_T_ACK, LINK_T_SEARCH}) os_timer_stop(t);
  router_dev_unreachable(g.peer_device);
  g.medium = 0;
  g.peer_device = router_own_device();
  g.peer_medium = 0;
  g.requested = 0;
  g.connecting = 0;
  queues_clear();
  router_own_dev_normal();
}

// Configures the cable again but clears connecting afterwards, so rx_frame does not look for
// handshakes in this state.
void idle() {
  connect(0, false);
  g.medium = 0;
  g.connecting = 0;
}

// Runs for each frame accepted from the peer. It ends the search, makes the frame's medium the one
// in use and, on infrared, starts the silence count again.
void peer_seen(std::uint8_t medium, std::uint8_t device) {
  os_timer_stop(LINK_T_SEARCH);
  os_timer_stop(LINK_T_IR_STEP);
  // Frames queued for or partly received from the former peer must not reach the new one, so both
  // queues are emptied.
  if ((medium == kCable || medium == kIr) && device != g.peer_device) {
    queues_clear();
    if (g.peer_device != router_own_device()) router_dev_unreachable(g.peer_device);
    g.errors_a = g.errors_b = g.errors_c = 0;
    g.peer_device = device;
    router_dev_reachable(device);
  }
  if (medium != g.medium) {
    if (medium == kIr) os_timer_stop(LINK_T_PROBE);
    g.medium = medium;
  }
  g.connecting = 0;
  g.requested = medium;
  if (medium == kIr) {
    os_timer_start(LINK_T_PROBE, probe_ticks());
    g.probes = 0;
  }
}

// The lower number takes the test device number and the higher one becomes device 0. With 40 sent
// here and 90 received, this side turns into the test device, with device 0 as its peer. Equal
// numbers decide nothing, so a new one is drawn.
void handshake_rx(const std::uint8_t* p) {
  if (p[10] != 2) return;
  const std::uint8_t theirs = p[11];
  if (theirs == g.handshake) {
    handshake_send(p[F_MEDIA]);
    return;
  }
  // The other side needs a number from here to compare with, so one is sent before deciding.
  if (g.handshake == 0 && g.connecting) handshake_send(p[F_MEDIA]);
  if (g.handshake < theirs) {
    router_own_dev_test();
    peer_seen(p[F_MEDIA], 0);
    router_signal_send(kIr, 0, 0);
  } else {
    router_own_dev_normal();
    peer_seen(p[F_MEDIA], ROUTER_DEVICE_TEST);
  }
  g.handshake = 0;
}

// Alternates 62 ticks of searching with 20 ticks of pause until peer_seen stops the timer.
void ir_step() {
  if (g.state == kPaused) {
    connect(0, true);
    os_timer_start(LINK_T_IR_STEP, 62);
    return;
  }
  g.state = kPaused;
  ctrl_send(51, 2);
  rx_clear();
  os_timer_stop(LINK_T_PROBE);
  os_timer_stop(LINK_T_ACK);
  os_timer_start(LINK_T_IR_STEP, 20);
}

// Only device 0 sends a signal; the other side just counts its silent periods. peer_seen sets the
// count back to 0.
void probe_timer() {
  if (router_own_device() == 0) {
    if (g.requested != g.medium) {
      announce(kIr);
      return;
    }
    // Counts 0 to 10 pass, so the twelfth expiry in a row without an accepted frame drops the
    // peer.
    if (g.probes <= LINK_PROBES_MAX) {
      router_signal_send(kIr, g.peer_device, 0);
      os_timer_start(LINK_T_PROBE, 158);
      ++g.probes;
      return;
    }
  } else if (g.probes <= LINK_PROBES_MAX) {
    os_timer_start(LINK_T_PROBE, 162);
    ++g.probes;
    return;
  }
  peer_reset();
  idle();
}

// --- reception ---

void ack_send(const std::uint8_t* p, std::uint8_t s) {
  std::uint8_t a[LINK_ACK_BYTES] = {0, 2, 9, LINK_KIND_SEND, p[F_MEDIA], p[F_TX], p[F_RX], LINK_FRAME_ACK, 0, 2,
                                    p[F_TYPE], static_cast<std::uint8_t>(s & LINK_SEQ_MASK), 0};
  // Marks an acknowledgement whose frame number is not the expected one. Nothing is marked before
  // a first number is known or on a restart.
  if (g.rx_seq != 255 && (s & LINK_SEQ_MASK) != g.rx_seq && !(s & LINK_SEQ_RESTART)) a[11] |= 0x80;
  to_driver(a, sizeof a);
}

void forward_one(const std::uint8_t* p, std::uint16_t l) {
  // A message that fits in one frame is copied straight from it and skips the receive queue.
  const std::size_t d = l - 2u;
  auto* m = static_cast<std::uint8_t*>(mem_try_alloc(d + 6));
  if (m == nullptr) {
    ++g_drops.no_memory;
    return;
  }
  std::memcpy(m, p + F_MEDIA, 6);
  zl_frame_length_set(m, static_cast<std::uint16_t>(d));
  std::memcpy(m + 6, p + F_DATA, d);
  router_forward(m, d + 6);
}

bool rx_append(const std::uint8_t* p) {
  // link_task frees the driver's block after this call, so a segment has to be copied to outlive
  // it. Without memory the whole partial message is given up.
  const std::size_t n = p[F_SIZE] + 4u;
  auto* copy = static_cast<std::uint8_t*>(mem_try_alloc(n));
  if (copy == nullptr) {
    ++g_drops.no_memory;
    rx_clear();
    return false;
  }
  std::memcpy(copy, p, n);
  g.rx.push_back(copy);
  g.rx_bytes += frame_l(p) - 2u;
  return true;
}

// The frame's lengths against its block: L of 2 or more, segment data, frames to go, the
// sequence byte and padding behind odd data inside byte 2's count, and that inside the block.
// An acknowledgement is read at fixed places.
bool frame_fits(const std::uint8_t* p, std::size_t cap) {
  const std::size_t size = p[F_SIZE] + 4u;
  if (size < F_DATA + 2 || size > cap) return false;
  if (p[F_TYPE] == LINK_FRAME_ACK) return true;
  const std::uint16_t l = frame_l(p);
  if (l < 2) return false;
  const std::size_t d = l - 2u;
  // Has to hold before frames_to_go reads behind the data. With 5 data bytes, 10 + 5 + 2 + 1 = 18
  // bytes are needed.
  if (F_DATA + d + 2 + d % 2 > size) return false;
  // A count of 0 would wrap to 255 when the next expected count is worked out.
  return frames_to_go(p) != 0;
}

void rx_frame(const std::uint8_t* p) {
  const std::uint16_t l = frame_l(p);
  const std::size_t data = p[F_TYPE] == LINK_FRAME_ACK ? 0 : l - 2u;
  // While connecting, numbers are not settled yet, so frames that would fail the receiver check
  // below are first searched for handshakes and announcements.
  if (g.connecting) {
    bool screen = false;
    if (router_own_device() == ROUTER_DEVICE_TEST) {
      if (p[F_RX] == 0)
        router_own_dev_normal();
      else if (p[F_RX] == ZL_DEVICE_ALL)
        screen = true;
    } else if (router_own_device() == 0) {
      screen = p[F_TX] == 0 && (p[F_RX] == ROUTER_DEVICE_TEST || p[F_RX] == ZL_DEVICE_ALL);
    }
    if (screen) {
      if (p[F_TYPE] == kHandshake && data >= 2 && p[10] == 2) {
        handshake_rx(p);
        return;
      }
      if (p[F_TYPE] == kAnnounce && data >= 1 && p[10] == 1) {
        handshake_send(kIr);
        return;
      }
    }
  }
  if (p[F_RX] != router_own_device() || g.state == kPaused) {
    ++g_drops.not_for_us;
    return;
  }
  peer_seen(p[F_MEDIA], p[F_TX]);
  g.peer_device = p[F_TX];
  g.peer_medium = p[F_MEDIA];
  if (p[F_TYPE] == LINK_FRAME_ACK) {
    ack_rx(p);
    return;
  }
  const std::uint8_t s = seq_byte(p), left = frames_to_go(p);
  // Must come before ack_send and the repeat check, since both compare with rx_seq.
  if (s & LINK_SEQ_RESTART) {
    g.rx_seq = 0;
    rx_clear();
  }
  // Repeats are acknowledged too; otherwise a sender whose acknowledgement got lost would go on
  // until it reports a failure.
  if (!(s & LINK_SEQ_NO_ACK)) ack_send(p, s);
  if (s & LINK_SEQ_FIRST) rx_clear();
  const std::uint8_t e = g.rx_seq;
  // A repeat carries the number just before the expected one: with 0 expected that is 7. While
  // rx_seq is 255 no number from 0 to 7 can match.
  const bool repeat = !(s & LINK_SEQ_RESTART) && (s & LINK_SEQ_MASK) == (e == 0 ? 7 : e - 1);
  if (repeat) {
    ++g_drops.repeat;
  } else if (g.rx_state == 1 && (s & LINK_SEQ_FIRST)) {
    if (left == 1) {
      forward_one(p, l);
    } else if (rx_append(p)) {
      g.rx_state = left;
      g.rx_expect = static_cast<std::uint8_t>(left - 1);
    }
  } else if (g.rx_state != 1 && !(s & LINK_SEQ_FIRST)) {
    // A segment must match both the expected number and the expected count, since either alone
    // could hide a lost frame.
    if ((s & LINK_SEQ_MASK) != e || left != g.rx_expect) {
      ++g_drops.gap;
      rx_clear();
    } else if (g.rx_bytes + data > LINK_MESSAGE_MAX) {
      ++g_drops.too_long;
      rx_clear();
    } else if (rx_append(p)) {
      g.rx_expect = static_cast<std::uint8_t>(left - 1);
      if (left == 1) {
        if (std::uint8_t* m = reassemble(g.rx)) router_forward(m, zl_frame_size(m));
        rx_clear();
      }
    }
  } else {
    ++g_drops.gap;
  }
  // Follows the number just received even after a gap, so the next message can be taken in order.
  g.rx_seq = static_cast<std::uint8_t>(((s & LINK_SEQ_MASK) + 1) % 8);
}

// One report can raise all three counters, so 30 reports with all three bits set reach the cable's
// limit of 90.
void status_report(const std::uint8_t* p) {
  const std::uint8_t bits = p[4];
  if (bits & 1) ++g.errors_a;
  if (bits & 2) ++g.errors_b;
  if (bits & 4) ++g.errors_c;
  const unsigned sum = g.errors_a + g.errors_b + g.errors_c;
  if ((g.medium == kCable && sum >= LINK_CABLE_ERRORS_MAX) || (g.medium == kIr && sum >= LINK_IR_ERRORS_MAX)) {
    peer_reset();
    idle();
  }
}

void init() {
  queues_clear();
  const std::uint8_t mode_busy = g_mode_busy;
  g = Link{};
  g_mode_busy = mode_busy;
}

void cable_stop() {
  for (std::uint16_t t : {LINK_T_ACK, LINK_T_SEARCH, LINK_T_HOLD}) os_timer_stop(t);
  queues_clear();
}

// Relies on the five timer numbers being consecutive.
void ir_stop() {
  for (std::uint16_t t = LINK_T_ACK; t <= LINK_T_HOLD; ++t) os_timer_stop(t);
  queues_clear();
  g.connecting = 0;
}

}  // namespace

// Values below OS_MSG_CODE_LIMIT are codes; anything else is a block this task owns and frees
// after handling, so handlers must copy what they keep.
void link_task() {
  for (;;) {
    const OsMessage m = os_msg_receive();
    if (m < OS_MSG_CODE_LIMIT) {
      switch (m) {
        case LINK_EXPIRY_FIRST: ack_timeout(); break;
        case LINK_EXPIRY_FIRST + 1: probe_timer(); break;
        case LINK_EXPIRY_FIRST + 2:
          os_timer_stop(LINK_T_PROBE);
          peer_reset();
          idle();
          break;
        case LINK_EXPIRY_FIRST + 3: ir_step(); break;
        case LINK_EXPIRY_FIRST + 4:
          g.tx_ready = 1;
          tx_next();
          break;
        case OS_MSG_START: init(); break;
        default: break;
      }
      continue;
    }
    auto* p = reinterpret_cast<std::uint8_t*>(m);
    const std::size_t cap = capacity(p);
    // Tells outgoing messages from driver frames by their first byte, which holds the medium. The
    // 7 bytes cover the resource and length fields that message_send reads.
    if (cap >= 7 && (p[0] == kCable || p[0] == kIr)) {
      // link_send's copy: its size was checked there.
      message_send(p, cap < zl_frame_size(p) ? cap : zl_frame_size(p));
    } else if (cap >= 5 && p[F_KIND] == LINK_KIND_STATUS) {
      status_report(p);
    } else if (cap >= 4 && p[F_KIND] == LINK_KIND_RX) {
      if (frame_fits(p, cap))
        rx_frame(p);
      else
        ++g_drops.malformed;
    }
    os_mem_free(p);
  }
}

bool link_send(const std::uint8_t* msg) {
  const std::size_t n = zl_frame_size(msg);
  // Only a heap block has a known size to compare with; for other memory the length field is taken
  // as it stands.
  if (PhoneHeapValidate(msg) && n > PhoneHeapSize(msg)) return false;
  auto* copy = static_cast<std::uint8_t*>(mem_try_alloc(n));
  if (copy == nullptr) return false;
  std::memcpy(copy, msg, n);
  if (os_msg_send(LINK_TASK, reinterpret_cast<OsMessage>(copy)) != 0) return true;
  os_mem_free(copy);
  return false;
}

bool link_mode_set(std::uint8_t kind, std::uint8_t test_device, std::uint16_t search_timeout_ms) {
  if (kind != 0 && kind != LINK_MODE_IDLE && kind != kIr && kind != kCable) return false;
  if (test_device > 1) return false;
  os_int_lock();
  // Testing and setting the flag under one lock lets a single caller through; a second one gets
  // false at once.
  const bool busy = g_mode_busy != 0;
  g_mode_busy = 1;
  os_int_unlock();
  if (busy) return false;
  // The medium being connected, or the one in use.
  const std::uint8_t in_use = g.connecting ? g.requested : g.medium;
  // The medium in use had to be read first, because requested is overwritten here.
  g.test_device = test_device;
  g.search_timeout = search_timeout_ms;
  g.requested = kind;
  bool ok = true;
  if (in_use == 0 || in_use == kCable)
    cable_stop();
  else if (in_use == kIr)
    ir_stop();
  else
    ok = false;
  if (ok) mode_apply();
  os_int_lock();
  g_mode_busy = 0;
  os_int_unlock();
  return ok;
}

LinkView link_view() {
  return {g.medium,   g.requested, g.connecting, g.peer_device, g.peer_medium, g.state,     g.tx_ready,
          g.tx_seq,   g.rx_seq,    g.rx_state,   g.retries,     g.probes,      g.handshake, g.errors_a,
          g.errors_b, g.errors_c,  g.tx.size(),  g.rx.size()};
}

void link_handshake_number_set(std::uint8_t number) { g.handshake = number; }

const LinkDrops& link_drops() { return g_drops; }

void link_reset() {
  // Frees the queued blocks while the queues still point to them.
  queues_clear();
  g = Link{};
  g_mode_busy = 0;
  g_drops = {};
}
