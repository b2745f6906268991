/*
 * Sends and receives frames on the serial bus. bus_send copies a message into a frame and hands it
 * to bus_event, the state machine that owns both queues; start_head then sends the frame at the
 * front, and its completion, acknowledgement or timeout comes back as further bus_event codes that
 * repeat it or move on to the next. The built-in hardware stores its codes in a small ring, which
 * bus_poll must drain for sending to go on. Incoming frames pass through bus_rx_check, which
 * queues acknowledgements on the same machine. Everything works on the one global g.
 */
#include "platform/link/bus.h"

#include <array>
#include <bitset>
#include <cstring>

#include "host/services/esim_trace.h"
#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/link/link.h"
#include "platform/objects/zimlink.h"
#include "platform/router/router.h"

namespace {

// Owns the frames in it and releases them on pop. push does not test for space, so callers compare
// count with N first. The head stays in place while it is being sent.
template <std::size_t N>
struct Queue {
  std::array<std::uint8_t*, N> frames{};
  std::size_t count = 0;
  std::uint8_t* head() const { return count ? frames[0] : nullptr; }
  void push(std::uint8_t* f) { frames[count++] = f; }
  // The head leaves (released); the others move up.
  void pop() {
    if (count == 0) return;
    os_mem_free(frames[0]);
    for (std::size_t i = 1; i < count; ++i) frames[i - 1] = frames[i];
    frames[--count] = nullptr;
  }
  void clear() {
    while (count) pop();
  }
};

struct Bus {
  Queue<BUS_DATA_QUEUE> data;
  Queue<BUS_ACK_QUEUE> acks;
  // Raised once for each new frame, not for a repeat, so that the receiver can tell the two apart.
  std::uint8_t seq = 0;
  std::uint8_t state = 0;  // 1-3 sends left waiting for acknowledgement; 0x80 + sends left without
  // Set between a completed send and its acknowledgement; BUS_ACKED is ignored outside that time.
  std::uint8_t waiting = 0;
  std::array<std::uint8_t, ROUTER_DEVICES_KNOWN> last_seq{};
  // Tells a device not heard from yet from one whose last sequence number was 0.
  std::bitset<ROUTER_DEVICES_KNOWN> seen;
  std::array<std::uint8_t, BUS_SIGNAL_QUEUE> signals{};
  std::size_t signal_head = 0, signal_count = 0;
};
Bus g;
BusDrops g_drops;
void (*g_driver)(std::uint8_t, const std::uint8_t*) = nullptr;
BusTap g_tap = nullptr;

constexpr std::uint8_t kNoAck = 0x80;

std::uint16_t frame_l(const std::uint8_t* f) { return zl_frame_length(f) & 0x7FFF; }

void signal_push(std::uint8_t code) {
  if (g.signal_count == BUS_SIGNAL_QUEUE) {
    ++g_drops.signals_lost;
    return;
  }
  g.signals[(g.signal_head + g.signal_count++) % BUS_SIGNAL_QUEUE] = code;
}

// A state other than 0 means the head was sent before and goes out again unchanged, with the same
// sequence number. Otherwise a new head is numbered, summed and given its count of sends.
void start_head() {
  g.waiting = 0;
  if (g.state != 0) {
    bus_hw_signal(1);
    return;
  }
  std::uint8_t* f = g.data.head();
  if (f == nullptr) return;
  ++g.seq;
  const std::uint16_t l = frame_l(f);
  // The sequence number sits behind the l + 6 message bytes and the checksum behind that, at l +
  // 7.
  f[l + 6] = g.seq;
  // Must come before the checksum, which covers the length field too.
  if (f[ZL_TX_DEVICE] != router_own_device()) zl_frame_length_set(f, static_cast<std::uint16_t>(l | BUS_LENGTH_RELAYED));
  bus_checksum(f);
  const std::uint8_t rx = f[ZL_RX_DEVICE];
  // Queries, broadcasts and device 253 are not acknowledged: they are sent a fixed one or three
  // times. Everything else gets up to three tries.
  if (f[ZL_RESOURCE] == RES_DEVICE_QUERY)
    g.state = f[ZL_RX_OBJECT] == 1 ? kNoAck + 3 : kNoAck + 1;
  else if (rx == ZL_DEVICE_ALL || rx == 248)
    g.state = kNoAck + 3;
  else if (rx == 253)
    g.state = kNoAck + 1;
  else
    g.state = 3;
  bus_hw_signal(1);
}

void head_done() {
  g.state = 0;
  g.data.pop();
}

}  // namespace

std::uint8_t bus_checksum(std::uint8_t* frame) {
  // An acknowledgement has no length field: five bytes are covered and the sixth is the sum.
  const std::size_t n = frame[ZL_RESOURCE] == BUS_FRAME_ACK ? 5 : frame_l(frame) + 7u;
  std::uint8_t x = 0;
  for (std::size_t i = 0; i < n; ++i) x ^= frame[i];
  // Read before it is overwritten, so one function serves both the sender, who ignores the result,
  // and the receiver, who wants 0.
  const std::uint8_t before = frame[n];
  frame[n] = x;
  return static_cast<std::uint8_t>(x ^ before);
}

void bus_hw_signal(std::uint8_t kind) {
  const std::uint8_t* f = kind == 1 ? g.data.head() : kind == 2 ? g.acks.head() : nullptr;
  if (f == nullptr) return;
  if (g_driver) {
    g_driver(kind, f);
    return;
  }
  if (g_tap) g_tap(f, kind == 1 ? frame_l(f) + 8u : BUS_ACK_BYTES);
  EsimTrace("Bus %s sent: media %02X to %u from %u resource %u\n", kind == 1 ? "frame" : "acknowledgement", f[0], f[1], f[2],
            f[3]);
  // The codes are queued rather than handled here, because this runs inside bus_event and would
  // re-enter it. BUS_SENT goes first, since it sets waiting, without which BUS_ACKED is ignored.
  if (kind == 1) {
    signal_push(BUS_SENT);
    signal_push(BUS_ACKED);
  } else {
    signal_push(BUS_ACK_SENT);
  }
}

void bus_poll() {
  while (g.signal_count > 0) {
    const std::uint8_t code = g.signals[g.signal_head];
    // Taken out before it is handled, since bus_event may add new signals, which this loop then
    // drains as well.
    g.signal_head = (g.signal_head + 1) % BUS_SIGNAL_QUEUE;
    --g.signal_count;
    bus_event(code);
  }
}

void bus_event(std::uintptr_t code, std::uint8_t* frame) {
  switch (code) {
    case BUS_QUEUE_DATA:
      // For the two queue codes the frame belongs to this function: it is queued or released.
      if (frame == nullptr || g.data.count == BUS_DATA_QUEUE) return os_mem_free(frame);
      g.data.push(frame);
      // With more frames queued, the head is already under way and its completion starts the next.
      if (g.data.count == 1) start_head();
      return;
    case BUS_QUEUE_ACK:
      if (frame == nullptr || g.acks.count == BUS_ACK_QUEUE) return os_mem_free(frame);
      g.acks.push(frame);
      if (g.acks.count == 1) bus_hw_signal(2);
      return;
    case BUS_SENT:
      if (g.data.count == 0 || g.state == 0) return;
      if (g.state & kNoAck) {
        // From 0x83, three completed sends count down through 0x82 and 0x81 to 0x80, and the frame
        // is done. Until then start_head repeats it.
        if (--g.state == kNoAck) head_done();
        start_head();
      } else {
        os_timer_start(BUS_T_ACK, BUS_ACK_TICKS);
        g.waiting = 1;
      }
      return;
    case BUS_ACK_SENT:
      g.acks.pop();
      if (g.acks.count > 0) bus_hw_signal(2);
      return;
    case BUS_ACKED:
      if (!g.waiting || g.data.count == 0) return;
      os_timer_stop(BUS_T_ACK);
      // Must read the device before head_done releases the frame.
      router_dev_reachable(g.data.head()[ZL_RX_DEVICE]);
      head_done();
      start_head();
      return;
    case BUS_EXPIRY_ACK:
      if (g.data.count == 0 || g.state == 0 || (g.state & kNoAck)) return;
      // State 3 allows three sends: the first two timeouts repeat the frame and the third gives it
      // up.
      if (--g.state == 0) {
        std::uint8_t* f = g.data.head();
        ++g_drops.unacknowledged;
        // Reports only the message, without sequence number and checksum, and before the pop that
        // releases f.
        router_send_failed(f, frame_l(f) + 6u);
        router_dev_unreachable(f[ZL_RX_DEVICE]);
        g.data.pop();
      }
      start_head();
      return;
    default: return;
  }
}

bool bus_send(const std::uint8_t* msg) {
  if (g.data.count == BUS_DATA_QUEUE) {
    ++g_drops.queue_full;
    return false;
  }
  const std::size_t l = frame_l(msg);
  // Checked only for phone-heap blocks, whose size is known; it keeps the copy from reading past
  // the block.
  if (PhoneHeapValidate(msg) && l + 6 > PhoneHeapSize(msg)) {
    ++g_drops.bad_length;
    return false;
  }
  auto* f = static_cast<std::uint8_t*>(mem_try_alloc(l + 8));
  if (f == nullptr) {
    ++g_drops.no_memory;
    return false;
  }
  std::memcpy(f, msg, l + 6);
  // Placeholders: start_head fills in both when the frame reaches the front.
  f[l + 6] = f[l + 7] = 0;
  zl_frame_length_set(f, static_cast<std::uint16_t>(l));
  bus_event(BUS_QUEUE_DATA, f);
  return true;
}

bool bus_rx_check(std::uint8_t* frame) {
  const std::size_t cap = PhoneHeapValidate(frame) ? PhoneHeapSize(frame) : 0;
  // Must come before the checksum, which reads and writes up to byte l + 7. A frame that is not a
  // heap block has cap 0 and is refused.
  if (cap < 8 || frame_l(frame) + 8u > cap) {
    ++g_drops.bad_length;
    return false;
  }
  if (bus_checksum(frame) != 0) {
    ++g_drops.bad_checksum;
    return false;
  }
  const std::uint16_t l = frame_l(frame);
  const std::uint8_t sender = frame[ZL_TX_DEVICE], seq = frame[l + 6];
  // Drops the relay mark only now, since changing the length earlier would spoil the checksum.
  zl_frame_length_set(frame, l);
  if (frame[ZL_RESOURCE] == RES_DEVICE_QUERY) return true;
  // Acknowledged before the repeat test: a repeat may mean that the first acknowledgement was
  // lost, and without another the sender would go on until it gives up.
  if (g.acks.count < BUS_ACK_QUEUE) {
    if (auto* a = static_cast<std::uint8_t*>(mem_try_alloc(BUS_ACK_BYTES))) {
      a[0] = ZL_MEDIA_BUS;
      a[1] = sender;
      a[2] = frame[ZL_RX_DEVICE];
      a[3] = BUS_FRAME_ACK;
      a[4] = seq;
      a[5] = 0;
      bus_checksum(a);
      bus_event(BUS_QUEUE_ACK, a);
    } else {
      ++g_drops.no_memory;
    }
  } else {
    ++g_drops.ack_queue_full;
  }
  // The range test comes first, as it guards the index into seen and last_seq.
  if (sender >= ROUTER_DEVICES_KNOWN || (g.seen.test(sender) && g.last_seq[sender] == seq)) {
    ++g_drops.repeat;
    return false;
  }
  g.last_seq[sender] = seq;
  g.seen.set(sender);
  return true;
}

void link_router_hooks_fill(RouterHooks& hooks) {
  // The router releases its own message whatever the send answers (0 taken).
  hooks.link_send = [](std::uint8_t* block) -> std::uint8_t {
    const bool ok = link_send(block);
    os_mem_free(block);
    return ok ? 0 : 1;
  };
  hooks.bus_send = [](std::uint8_t* block) -> std::uint8_t {
    const bool ok = bus_send(block);
    os_mem_free(block);
    return ok ? 0 : 1;
  };
  // bus_event takes two parameters; the lambda supplies the null frame for codes that come without
  // one.
  hooks.bus_event = [](std::uintptr_t code) { bus_event(code); };
  hooks.bus_rx_check = bus_rx_check;
  hooks.bus_poll = bus_poll;
}

void bus_hw_replace(void (*driver)(std::uint8_t, const std::uint8_t*)) { g_driver = driver; }
void bus_tap_set(BusTap tap) { g_tap = tap; }
const BusDrops& bus_drops() { return g_drops; }

void bus_reset() {
  // Cleared first, because assigning a new Bus would only drop the pointers and leak the frames.
  g.data.clear();
  g.acks.clear();
  g = Bus{};
  g_drops = {};
  g_driver = nullptr;
  g_tap = nullptr;
}
