#include "wap/wdp/wap_socket.h"

#include <span>
#include <string>

namespace {
std::atomic<int> g_use_count{0};

void set(const char** err, const char* text) {
  if (err) *err = text;
}
}  // namespace

int socket_use_count() { return g_use_count.load(); }

bool InetAddress_make(const char* host, std::uint16_t port, InetAddress* out, const char** err) {
  port::Endpoint e;
  std::string why;
  const std::string text = host && *host ? std::string(host).substr(0, 499) : std::string("127.0.0.1");
  if (!port::resolve_endpoint(text, port, &e, &why)) {
    set(err, kSockUnknownHost);
    return false;
  }
  out->address = e.address;
  out->port = port;
  return true;
}

void Socket::count_open() {
  if (!counted_) {
    counted_ = true;
    ++g_use_count;
  }
}

Socket::~Socket() {
  tcp_.close();
  if (counted_) --g_use_count;
}

bool Socket::open(const char* host, std::uint16_t port, const char** err) {
  InetAddress a;
  if (!InetAddress_make(host, port, &a, err)) return false;
  count_open();
  std::string why;
  if (!tcp_.connect(port::Endpoint{a.address, a.port}, std::chrono::seconds(10), &why)) {
    set(err, kSockUnableToConnect);
    return false;
  }
  return true;
}

bool Socket::send(const std::uint8_t* data, std::size_t length, std::size_t* sent, const char** err) {
  std::string why;
  if (!tcp_.is_open()) {
    set(err, kSockIllegal);
    return false;
  }
  if (!tcp_.send_all(std::span<const std::uint8_t>(data, length), &why)) {
    set(err, kSockErrorWriting);
    return false;
  }
  if (sent) *sent = length;
  return true;
}

bool Socket::close(const char**) {
  tcp_.close();
  return true;
}

DatagramSocket::~DatagramSocket() { udp_.close(); }

bool DatagramSocket::bind(std::uint16_t port, std::uint32_t peer_address, const char** err) {
  count_open();
  std::string why;
  const std::string host = inet_is_loopback(peer_address) ? "127.0.0.1" : "";
  if (!udp_.open(host, port, &why)) {
    set(err, why.find("bind") != std::string::npos ? kSockErrorBinding : kSockErrorCreating);
    return false;
  }
  return true;
}

void DatagramSocket::connect(const InetAddress& peer) {
  peer_address_.store(peer.address);
  peer_port_.store(peer.port);
  connected_.store(true);
}

bool DatagramSocket::send(const DatagramPacket& packet, const char** err) {
  if (!packet.hasDestination()) {
    set(err, kSockNoDestination);
    return false;
  }
  std::string why;
  const InetAddress& to = packet.getAddress();
  if (!udp_.send_to(port::Endpoint{to.address, to.port},
                    std::span<const std::uint8_t>(packet.getData(), packet.getLength()), &why)) {
    set(err, kSockErrorSending);
    return false;
  }
  return true;
}

bool DatagramSocket::receive(DatagramPacket* packet, const char** err, bool* truncated_out) {
  if (truncated_out) *truncated_out = false;
  for (;;) {
    std::size_t size = 0;
    port::Endpoint from;
    bool truncated = false;
    std::string why;
    const port::IoStatus st = udp_.receive_from(std::span<std::uint8_t>(packet->getData(), packet->capacity()),
                                                port::kWaitForever, &size, &from, &truncated, &why);
    if (st != port::IoStatus::kOk) {
      set(err, kSockErrorReceiving);
      return false;
    }
    const std::uint32_t only = only_from_.load();
    const bool foreign = (connected_.load() && (from.address != peer_address_.load() || from.port != peer_port_.load())) ||
                         (only != 0 && from.address != only);
    if (foreign) {
      ++foreign_dropped_;
      continue;
    }
    packet->setAddress(InetAddress{from.address, from.port});
    if (truncated) {
      if (truncated_out) *truncated_out = true;
      packet->setLength(packet->capacity());
      set(err, kSockErrorReceiving);
      return false;
    }
    packet->setLength(size);
    return true;
  }
}

bool DatagramSocket::close(const char**) {
  udp_.close();
  return true;
}
