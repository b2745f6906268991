// PacketQueue: the comm manager's queue of key events and received packets, worked off in
// order by one consumer. Producers are the UI thread, the simulation main thread, the receive
// threads and the consumer itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>

#include "host/comm/packets.h"

class PacketQueue {
 public:
  struct Node {
    std::time_t time;  // when it was queued, in seconds
    Packet packet;
  };

  // Any thread. Now the queue owns the packet.
  void push(Packet packet);
  // Any thread: both packets go in together, nothing can come between them.
  void push_pair(Packet first, Packet second);
  // Consumer: waits up to `timeout` for the queue to be signalled, so a missed signal costs at
  // most one time-out.
  void wait(std::chrono::milliseconds timeout);
  // Consumer: unlinks the first node; the caller handles it without the lock held.
  std::optional<Node> pop();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Node> nodes_;
  bool signalled_ = false;
};
