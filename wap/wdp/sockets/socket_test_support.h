// What both socket-server tests share: the receive threads' posts collected in place of the
// UI task's queue and handed to the objects as the UI task would, and a UDP peer on loopback.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/objects/com_mgr.h"
#include "platform/objects/com_mmi_event.h"
#include "port/socket.h"
#include "wap/wdp/sckt_server.h"

namespace socket_test {

using Bytes = std::vector<std::uint8_t>;
inline constexpr std::uint32_t kLoopback = 0x7F000001;

struct Posted {
  std::uintptr_t tag, buffer, length;
};
inline std::mutex g_mutex;
inline std::condition_variable g_cv;
inline std::deque<Posted> g_posted;

// The receive threads' poster (any thread).
inline bool test_post(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_posted.push_back({a, b, c});
  g_cv.notify_all();
  return true;
}
inline void posted_clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_posted.clear();
}

inline void deliver() {
  for (int i = 0; i < 1000 && ComMgr_DeliverLocalMessages() > 0; ++i) {
  }
}

// Hands what the threads posted to the objects, as the UI task would; waits up to `wait`
// for at least `at_least` events. Returns how many were handed over.
inline std::size_t drain(std::chrono::milliseconds wait, std::size_t at_least = 0) {
  std::deque<Posted> got;
  {
    std::unique_lock<std::mutex> lock(g_mutex);
    g_cv.wait_for(lock, wait, [&] { return g_posted.size() >= at_least; });
    got.swap(g_posted);
  }
  for (const Posted& p : got) {
    const ObjWord args[3] = {p.tag, p.buffer, p.length};
    ComMgr_HandleMmiEvent(UI_SOCKET_DATA_IND, 3, args);
    deliver();
  }
  return got.size();
}

// A UDP socket on a loopback address; receives wait at most two seconds.
struct Peer {
  explicit Peer(const char* host = "127.0.0.1") {
    std::string err;
    EXPECT_TRUE(udp.open(host, 0, &err)) << err;
  }
  void send(std::uint16_t port, const Bytes& b) {
    std::string err;
    EXPECT_TRUE(udp.send_to(port::Endpoint{kLoopback, port}, b, &err)) << err;
  }
  Bytes receive(port::Endpoint* from = nullptr) {
    static std::uint8_t buf[70000];
    std::size_t n = 0;
    std::string err;
    if (udp.receive_from(buf, std::chrono::seconds(2), &n, from, nullptr, &err) != port::IoStatus::kOk) {
      ADD_FAILURE() << "nothing arrived in two seconds";
      return {};
    }
    return Bytes(buf, buf + n);
  }
  std::uint16_t port() const { return udp.local_port(); }
  port::UdpSocket udp;
};

}  // namespace socket_test
