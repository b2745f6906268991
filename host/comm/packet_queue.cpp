#include "host/comm/packet_queue.h"

void PacketQueue::push(Packet packet) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    nodes_.push_back(Node{std::time(nullptr), std::move(packet)});
    signalled_ = true;
  }
  cv_.notify_all();
}

void PacketQueue::push_pair(Packet first, Packet second) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::time_t now = std::time(nullptr);
    nodes_.push_back(Node{now, std::move(first)});
    nodes_.push_back(Node{now, std::move(second)});
    signalled_ = true;
  }
  cv_.notify_all();
}

void PacketQueue::wait(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait_for(lock, timeout, [this] { return signalled_ || !nodes_.empty(); });
  signalled_ = false;
}

std::optional<PacketQueue::Node> PacketQueue::pop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (nodes_.empty()) return std::nullopt;
  Node n = std::move(nodes_.front());
  nodes_.pop_front();
  return n;
}

std::size_t PacketQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nodes_.size();
}
