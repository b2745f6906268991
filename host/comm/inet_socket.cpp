#include "host/comm/inet_socket.h"

#include <chrono>

namespace {
constexpr std::chrono::seconds kConnectTimeout{10};
}

InetAddress::InetAddress(const std::string& host, std::uint16_t port) {
  std::string err;
  if (!port::resolve_endpoint(host.empty() ? "127.0.0.1" : host, port, &endpoint_, &err))
    throw UnknownHostException();
}

DatagramSocket::DatagramSocket(const std::string& host, std::uint16_t port) {
  std::string err;
  if (!socket_.open(host, port, &err)) throw IOException("Error binding socket", err);
}

std::size_t DatagramSocket::receive(DatagramPacket& packet) {
  std::size_t size = 0;
  port::Endpoint from;
  std::string err;
  auto status = socket_.receive_from(packet.data(), port::kWaitForever, &size, &from, nullptr, &err);
  if (status != port::IoStatus::kOk) throw IOException("Error receiving from socket");
  packet.set_length(size);
  packet.set_sender(from);
  return size;
}

void DatagramSocket::send(const DatagramPacket& packet) {
  if (!packet.has_destination()) throw IOException("No destination address specified");
  InetAddress to(packet.host(), packet.port());
  std::string err;
  if (!socket_.send_to(to.endpoint(), std::span(packet.data().data(), packet.length()), &err))
    throw IOException("Error sendind to socket");
}

Socket::Socket(const std::string& host, std::uint16_t port) {
  InetAddress to(host, port);
  std::string err;
  if (!socket_.connect(to.endpoint(), kConnectTimeout, &err)) throw IOException("Unable to connect");
  socket_.set_keep_alive(true, &err);
}

void Socket::send(const std::uint8_t* bytes, std::size_t length) {
  std::string err;
  if (!socket_.send_all(std::span(bytes, length), &err)) throw IOException("Error writing to socket");
}
