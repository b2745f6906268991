// The link tests' kernel: the link task in slot 9 on a stepped tick, a double of the driver
// task 3 that records every frame the link hands it (and may pass it to a scripted peer), the
// router's task 8 either logging what reaches it or the real router.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/kernel/os_test_kernel.h"
#include "platform/link/bus.h"
#include "platform/link/link.h"
#include "platform/objects/zimlink.h"
#include "platform/router/router.h"

namespace link_test {

using Bytes = std::vector<std::uint8_t>;

// A message {media, rx, tx, resource, length, rx object, tx object, payload...}.
inline Bytes msg(std::uint8_t media, std::uint8_t rx, std::uint8_t tx, std::uint8_t resource, std::uint8_t rx_object,
                 std::uint8_t tx_object, const Bytes& payload = {}) {
  Bytes b = {media, rx, tx, resource, 0, 0, rx_object, tx_object};
  b.insert(b.end(), payload.begin(), payload.end());
  zl_frame_length_set(b.data(), static_cast<std::uint16_t>(b.size() - 6));
  return b;
}

// A frame as the driver hands it up: {0, 2, size - 4, 142, media, rx, tx, type, L, data,
// frames to go, sequence byte, padding behind odd data}.
inline Bytes rx_frame(std::uint8_t media, std::uint8_t rx, std::uint8_t tx, std::uint8_t type, const Bytes& data,
                      std::uint8_t to_go, std::uint8_t seq) {
  Bytes f = {0, 2, 0, LINK_KIND_RX, media, rx, tx, type, 0, 0};
  store_le16(f.data() + 8, static_cast<std::uint16_t>(data.size() + 2));
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(to_go);
  f.push_back(seq);
  if (data.size() % 2) f.push_back(0);
  f[2] = static_cast<std::uint8_t>(f.size() - 4);
  return f;
}

// The peer's acknowledgement of a frame the link sent.
inline Bytes rx_ack(const Bytes& sent) {
  const std::uint16_t l = load_le16(sent.data() + 8);
  return {0, 2, 9, LINK_KIND_RX, sent[4], sent[6], sent[5], LINK_FRAME_ACK, 0, 2, sent[7],
          static_cast<std::uint8_t>(sent[l + 9] & LINK_SEQ_MASK), 0};
}

inline std::uint16_t frame_l(const Bytes& f) { return load_le16(f.data() + 8); }
inline std::uint8_t frame_seq(const Bytes& f) { return f[frame_l(f) + 9]; }
inline bool is_ctrl(const Bytes& f) { return f.size() == LINK_CTRL_BYTES && f[3] == 'L'; }
inline bool is_ack(const Bytes& f) { return f.size() == LINK_ACK_BYTES && f[7] == LINK_FRAME_ACK; }

struct Wire {
  std::mutex mutex;
  std::vector<Bytes> frames;                       // what the link gave the driver, in order
  std::vector<std::uint64_t> ticks;                // the tick of each
  std::function<void(const Bytes&)> peer;          // runs in task 3 for each frame
};
inline Wire& wire() {
  static Wire w;
  return w;
}

// Task 3: the driver double.
inline void driver_double() {
  for (;;) {
    auto* p = reinterpret_cast<std::uint8_t*>(os_msg_receive());
    // Control messages say nothing of their size in byte 2; frames say what follows byte 3.
    const std::size_t n = p[3] == 'L' ? LINK_CTRL_BYTES : p[2] + 4u;
    Bytes b(p, p + n);
    os_mem_free(p);
    std::function<void(const Bytes&)> peer;
    {
      std::lock_guard<std::mutex> lock(wire().mutex);
      wire().frames.push_back(b);
      wire().ticks.push_back(os_tick_count());
      peer = wire().peer;
    }
    if (peer) peer(b);
  }
}

// A phone-heap copy posted to a task (fiber thread).
inline void post_copy(std::uint8_t task, const Bytes& b, bool urgent = false) {
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(b.size()));
  std::memcpy(block, b.data(), b.size());
  const std::uint8_t r = urgent ? os_msg_send_urgent(task, reinterpret_cast<OsMessage>(block))
                                : os_msg_send(task, reinterpret_cast<OsMessage>(block));
  if (r == 0) os_mem_free(block);
}

class LinkKernel : public os_test::KernelTest {
 protected:
  // real_router: task 8 runs the router with the links' hooks; else it logs what it gets.
  void start_link(bool real_router) {
    link_reset();
    bus_reset();
    router_task_reset();
    std::srand(7);
    {
      std::lock_guard<std::mutex> lock(wire().mutex);
      wire().frames.clear();
      wire().ticks.clear();
      wire().peer = nullptr;
    }
    table_[LINK_TASK] = {link_task, 20600, 59, 10, 2, 1};
    table_[ROUTER_TASK].ring = 40;
    table_[ROUTER_TASK].urgent_ring = 20;
    if (real_router) {
      RouterHooks hooks;
      link_router_hooks_fill(hooks);
      router_hooks_set(hooks);
      table_[ROUTER_TASK].entry = router_task;
    }
    os_test::harness().scripts[LINK_DRIVER_TASK] = driver_double;
    start({LINK_DRIVER_TASK, 5, ROUTER_TASK, LINK_TASK});
  }
  void TearDown() override {
    release_logged();
    {
      std::lock_guard<std::mutex> lock(wire().mutex);
      wire().peer = nullptr;
    }
    // The queues' blocks go back while the heap is there; the kernel is idle.
    if (os_kernel_started()) {
      link_reset();
      bus_reset();
    }
    KernelTest::TearDown();
    router_task_reset();
  }

  // The peer hands the link a frame (from task 5).
  void peer_sends(const Bytes& frame) {
    run_in(5, [frame] { post_copy(LINK_TASK, frame); });
  }
  // A message from the router to the link.
  void router_sends(const Bytes& m) {
    bool ok = false;
    run_in(5, [&] {
      auto* block = static_cast<std::uint8_t*>(os_mem_alloc(m.size()));
      std::memcpy(block, m.data(), m.size());
      ok = link_send(block);
      os_mem_free(block);
    });
    EXPECT_TRUE(ok);
  }

  std::vector<Bytes> frames() {
    std::lock_guard<std::mutex> lock(wire().mutex);
    return wire().frames;
  }
  std::vector<std::uint64_t> frame_ticks() {
    std::lock_guard<std::mutex> lock(wire().mutex);
    return wire().ticks;
  }
  void frames_clear() {
    std::lock_guard<std::mutex> lock(wire().mutex);
    wire().frames.clear();
    wire().ticks.clear();
  }
  // Data frames only (no control messages, no acknowledgements).
  std::vector<Bytes> data_frames() {
    std::vector<Bytes> out;
    for (const Bytes& f : frames())
      if (!is_ctrl(f) && !is_ack(f)) out.push_back(f);
    return out;
  }

  // The blocks a logging task received, as bytes by their length field.
  std::vector<Bytes> blocks(std::uint8_t task) {
    std::vector<Bytes> out;
    for (OsMessage m : received(task)) {
      if (m < OS_MSG_CODE_LIMIT) continue;
      const auto* h = reinterpret_cast<const std::uint8_t*>(m);
      out.emplace_back(h, h + zl_frame_size(h));
    }
    return out;
  }
  void release_logged() {
    for (const os_test::LogEntry& e : log())
      if (e.message >= OS_MSG_CODE_LIMIT && e.message != os_test::kStarted) os_mem_free(reinterpret_cast<void*>(e.message));
    std::lock_guard<std::mutex> lock(os_test::harness().mutex);
    os_test::harness().log.clear();
  }

  LinkView view() {
    LinkView v{};
    run_in(5, [&] { v = link_view(); });
    return v;
  }
};

}  // namespace link_test
